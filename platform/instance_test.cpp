#include "platform/instance.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "harness/test_env.h"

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

// Without XDG_RUNTIME_DIR the lock lives in a folder of the temporary folder (a test's own
// TMPDIR here); the environment is restored afterwards.
class RuntimeFallbackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* runtime = getenv("XDG_RUNTIME_DIR");
    const char* tmp = getenv("TMPDIR");
    if (runtime) runtime_ = runtime;
    if (tmp) tmp_ = tmp;
    base_ = tbtest::MakeTempDir("runtime");
    unsetenv("XDG_RUNTIME_DIR");
    setenv("TMPDIR", base_.c_str(), 1);
    folder_ = base_ + "/tansybrook-" + std::to_string(static_cast<unsigned long>(geteuid()));
  }
  void TearDown() override {
    platform::ReleaseInstanceLock();
    if (!runtime_.empty()) setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
    if (tmp_.empty()) {
      unsetenv("TMPDIR");
    } else {
      setenv("TMPDIR", tmp_.c_str(), 1);
    }
  }
  std::string runtime_, tmp_, base_, folder_;
};

TEST_F(RuntimeFallbackTest, TheFolderIsMadePrivate) {
  mode_t old = umask(0);
  EXPECT_EQ(platform::RuntimeFolder(), folder_);
  umask(old);
  struct stat st;
  ASSERT_EQ(lstat(folder_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // A folder of this user that others may enter is closed first.
  ASSERT_EQ(chmod(folder_.c_str(), 0777), 0);
  EXPECT_EQ(platform::RuntimeFolder(), folder_);
  ASSERT_EQ(lstat(folder_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_TRUE(platform::AcquireInstanceLock("fallback-lock"));
}

TEST_F(RuntimeFallbackTest, AFolderPlacedByAnotherUserIsPassedOver) {
  // A link to another folder in its place.
  std::string elsewhere = base_ + "/elsewhere";
  ASSERT_EQ(mkdir(elsewhere.c_str(), 0700), 0);
  ASSERT_EQ(symlink(elsewhere.c_str(), folder_.c_str()), 0);
  // The lock goes to a private folder in the user's cache folder instead: nothing is written
  // through the link, and the game still starts.
  setenv("XDG_CACHE_HOME", (base_ + "/cache").c_str(), 1);
  ASSERT_EQ(mkdir((base_ + "/cache").c_str(), 0700), 0);
  std::string own = base_ + "/cache/tansybrook-runtime";
  EXPECT_EQ(platform::RuntimeFolder(), own);
  EXPECT_TRUE(platform::AcquireInstanceLock("fallback-lock"));
  platform::ReleaseInstanceLock();
  struct stat st;
  EXPECT_NE(stat((elsewhere + "/" + platform::InstanceFileStem("fallback-lock") + ".lock").c_str(), &st), 0);
  ASSERT_EQ(lstat(own.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // A folder owned by another user (only root can make one here).
  ASSERT_EQ(unlink(folder_.c_str()), 0);
  ASSERT_EQ(mkdir(folder_.c_str(), 0700), 0);
  if (chown(folder_.c_str(), geteuid() + 4242, getegid()) != 0) GTEST_SKIP() << "needs root";
  EXPECT_EQ(platform::RuntimeFolder(), own);
  EXPECT_TRUE(platform::AcquireInstanceLock("fallback-lock"));
  // With nowhere private to go, no lock is taken.
  unsetenv("XDG_CACHE_HOME");
  setenv("HOME", "relative", 1);
  EXPECT_EQ(platform::RuntimeFolder(), "");
  unsetenv("XDG_CACHE_HOME");
}

}  // namespace
