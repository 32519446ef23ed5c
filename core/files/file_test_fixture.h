#pragma once
// A fresh working folder for file-layer tests: <tmp>/assets, user, common and desktop folders,
// the log in <tmp>/log, an empty asset index and pack table. The process's current folder is
// the working folder while the test runs.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <string>

#include "core/base/debuglog.h"
#include "core/files/file.h"
#include "core/files/packfile.h"
#include "core/base/settings.h"
#include "harness/test_env.h"

// A nearly full disk for this process while it lives: writes that would make a file longer than
// the limit fail (EFBIG) instead of raising SIGXFSZ.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &old_);
    rlimit limit = old_;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
    oldHandler_ = ::signal(SIGXFSZ, SIG_IGN);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    ::signal(SIGXFSZ, oldHandler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit old_{};
  sighandler_t oldHandler_ = SIG_DFL;
};

class FileLayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = tbtest::MakeTempDir("files");
    ASSERT_FALSE(root_.empty());
    char buf[4096];
    oldCwd_ = ::getcwd(buf, sizeof buf) ? buf : "/";
    ASSERT_EQ(::chdir(root_.c_str()), 0);
    tbtest::WriteFile(root_ + "/assets/.keep", "");
    tbtest::WriteFile(root_ + "/user/.keep", "");
    tbtest::WriteFile(root_ + "/common/.keep", "");
    tbtest::WriteFile(root_ + "/desktop/.keep", "");
    ::unlink((root_ + "/assets/.keep").c_str());
    ::unlink((root_ + "/user/.keep").c_str());
    ::unlink((root_ + "/common/.keep").c_str());
    ::unlink((root_ + "/desktop/.keep").c_str());
    LogOpen((root_ + "/log").c_str());
    ClearAssetIndex();
    ResetPackTableForTesting();
    SetFileFolders(str((root_ + "/user").c_str()), str((root_ + "/common").c_str()),
                   str((root_ + "/desktop").c_str()));
    SetFirstPeek(false);
  }

  void TearDown() override {
    SetSaveHookForTesting(nullptr);
    ClearAssetIndex();
    ResetPackTableForTesting();
    SetFileFolders(str(), str(), str());
    LogOpen(nullptr);
    if (::chdir(oldCwd_.c_str()) != 0) {
    }
  }

  // Writes a file below the working folder.
  void Put(const std::string& relative, const std::string& bytes) {
    ASSERT_TRUE(tbtest::WriteFile(root_ + "/" + relative, bytes)) << relative;
  }
  std::string Get(const std::string& relative) { return tbtest::ReadFile(root_ + "/" + relative); }
  bool Exists(const std::string& relative) { return ::access((root_ + "/" + relative).c_str(), F_OK) == 0; }
  std::string LogText() { return tbtest::ReadFile(root_ + "/log/logfile.txt"); }

  // Reads a whole engine file ("" when it does not open).
  static std::string ReadEngineFile(const str& path, int mode = kFileReadBinary) {
    TFile f;
    if (!f.Open(path, mode)) return "<closed>";
    std::string out;
    char buf[512];
    int n;
    while ((n = f.Read(buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    return out;
  }

  std::string root_;
  std::string oldCwd_;
};
