// Test helper for code that must not block on a FIFO: runs the work on a thread and, when it
// has not finished in time, fails the test and opens the FIFOs for writing, which releases an
// open() waiting on one, so that the test ends instead of hanging.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace vesktest {

inline bool MakeFifo(const std::string& path) { return ::mkfifo(path.c_str(), 0644) == 0; }

inline void RunWithoutBlockingOn(const std::vector<std::string>& fifos,
                                 const std::function<void()>& work) {
  std::atomic<bool> done{false};
  std::thread worker([&] {
    work();
    done = true;
  });
  for (int i = 0; i < 300 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (!done) ADD_FAILURE() << "blocked on a FIFO";
  while (!done) {
    for (const std::string& f : fifos) {
      int fd = ::open(f.c_str(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0) ::close(fd);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  worker.join();
}

}  // namespace vesktest
