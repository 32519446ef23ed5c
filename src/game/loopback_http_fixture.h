/*
 * Serves connections one at a time on a background thread and passes each request's first line to
 * the test thread through a vector guarded by a mutex. The constructor binds, listens and starts
 * the thread; the destructor sets a flag, joins the thread and only then closes the listening
 * socket. A line is stored after the reply is sent, so a client can have its answer shortly before
 * WaitFor or Count sees the request.
 */
#pragma once
// A loopback HTTP server for the tests: it answers every request with an empty 200 and keeps
// the request lines.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace gametest {

class LoopbackHttp {
 public:
  LoopbackHttp() {
    listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
    ::listen(listen_, 8);
    // The port was left at zero, so the system chose a free one; reading the address back is how
    // Base learns it.
    socklen_t len = sizeof(addr);
    ::getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { Run(); });
  }
  ~LoopbackHttp() {
    stop_ = true;
    thread_.join();
    ::close(listen_);
  }
  std::string Base() const { return "http://127.0.0.1:" + std::to_string(port_) + "/portal/"; }
  // Waits (at most ten seconds) until n requests arrived.
  std::vector<std::string> WaitFor(size_t n) {
    for (int i = 0; i < 1000; ++i) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (lines_.size() >= n) return lines_;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // After the timeout the caller gets fewer than n lines, so it has to check the size.
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
  }
  size_t Count() {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_.size();
  }

 private:
  void Run() {
    while (!stop_) {
      // The 20 ms limit lets the loop notice stop_ soon when no client connects.
      pollfd p{listen_, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      int fd = ::accept(listen_, nullptr, nullptr);
      if (fd < 0) continue;
      std::string request;
      char buf[2048];
      // Reading stops at the blank line after the headers; a body is not waited for.
      while (request.find("\r\n\r\n") == std::string::npos) {
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        request.append(buf, static_cast<size_t>(n));
      }
      const char reply[] = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
      ::send(fd, reply, sizeof reply - 1, MSG_NOSIGNAL);
      ::close(fd);
      std::lock_guard<std::mutex> lock(mutex_);
      lines_.push_back(request.substr(0, request.find("\r\n")));
    }
  }
  int listen_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

}  // namespace gametest
