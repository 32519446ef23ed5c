#include "platform/instance.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

TEST(InstanceLockTest, FileStemIsSafeAndDistinct) {
  std::string a = platform::InstanceFileStem("homeusergamesbintansybrook_MUTEX");
  std::string b = platform::InstanceFileStem("homeusergamesbintansybrooK_MUTEX");
  EXPECT_NE(a, b);
  std::string odd = platform::InstanceFileStem("../../x y\n/z" + std::string(300, 'q'));
  EXPECT_EQ(odd.find('/'), std::string::npos);
  EXPECT_EQ(odd.find(' '), std::string::npos);
  EXPECT_LT(odd.size(), 80u);
}

TEST(InstanceLockTest, SecondHolderIsRefusedAndRaiseReachesTheFirst) {
  const std::string name = "instance-test-lock";
  ASSERT_TRUE(platform::AcquireInstanceLock(name));
  EXPECT_FALSE(platform::PollRaiseRequest());
  // Another process cannot take the lock, and its raise request arrives here.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    bool second = platform::AcquireInstanceLock(name);
    bool sent = platform::SendRaiseRequest(name);
    _exit(!second && sent ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_TRUE(platform::PollRaiseRequest());
  EXPECT_FALSE(platform::PollRaiseRequest());
  platform::ReleaseInstanceLock();
  EXPECT_FALSE(platform::SendRaiseRequest(name));  // nobody listens any more
  ASSERT_TRUE(platform::AcquireInstanceLock(name));
  platform::ReleaseInstanceLock();
}

}  // namespace
