/*
 * Tests the movie host against a fake control that records each call in a log shared with the
 * test. The fixture writes a small movie file into a temporary folder, makes that the current
 * folder, and installs a string table and a factory that returns the fake. Each test sets the
 * log's answers or the settings, runs Create and then reads the log, which outlives the control
 * because both sides hold it by shared pointer. TearDown takes the global hooks out again.
 */
#include "core/app/moviehost.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/base/settings.h"
#include "core/files/stringtable.h"
#include "harness/test_env.h"

namespace {

// What the fake control saw, shared with the test after the host took the control.
struct ControlLog {
  std::vector<std::string> calls;
  std::map<std::string, std::string> variables;
  int version = 0x00090000;  // major 9
  std::string textVarNames;
  bool playing = true;
  // Set by the fake's destructor, which is how a test sees that the host has let go of the control
  // it owns.
  bool destroyed = false;
};

class FakeControl : public TMovieControl {
 public:
  explicit FakeControl(std::shared_ptr<ControlLog> log) : log_(std::move(log)) {}
  ~FakeControl() override { log_->destroyed = true; }
  bool CallMethod(const char* name, const char* first, const char* second,
                  std::string* out) override {
    std::string n = name;
    // Only the first argument is logged, as in "GetVariable(textvarnames)"; the text given to
    // "SetVariable" goes to the variables map instead.
    log_->calls.push_back(n + (first ? std::string("(") + first + ")" : ""));
    if (n == "GetVariable" && first && std::string(first) == "textvarnames" && out) {
      *out = log_->textVarNames;
    }
    if (n == "SetVariable") log_->variables[first] = second ? second : "";
    return true;
  }
  bool CallMethodInt(const char* name, int* out) override {
    log_->calls.push_back(name);
    *out = log_->version;
    return true;
  }
  bool SetProperty(const char* name, const std::string& value) override {
    log_->calls.push_back(std::string(name) + "=" + value);
    return true;
  }
  bool SetPropertyBool(const char* name, bool value) override {
    log_->calls.push_back(std::string(name) + "=" + (value ? "true" : "false"));
    return true;
  }
  bool GetPropertyBool(const char* name, bool* out) override {
    log_->calls.push_back(std::string("get ") + name);
    *out = log_->playing;
    return true;
  }

 private:
  std::shared_ptr<ControlLog> log_;
};

class MovieHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearSettings();
    wd_ = tbtest::MakeTempDir("movies");
    ASSERT_TRUE(tbtest::WriteFile(wd_ + "/assets/intro.swf", "movie"));
    ASSERT_NE(getcwd(old_, sizeof(old_)), nullptr);
    // The host looks for "assets/intro.swf" by a relative name, so the current folder must be the
    // one that holds it.
    ASSERT_EQ(chdir(wd_.c_str()), 0);
    const char* sheet =
        "<Workbook><Row><Data>title</Data><Data>Tansy Brook</Data></Row>"
        "<Row><Data>body</Data><Data>Grow flowers</Data></Row>"
        "<Row><Data>FLASH_caption</Data><Data>Welcome</Data></Row></Workbook>";
    strings_.LoadFromBuffer(sheet, std::strlen(sheet));
    SetMovieStringTableForTesting(&strings_);
    log_ = std::make_shared<ControlLog>();
    // The lambda captures the fixture and the table pointer refers to a member of it, so TearDown
    // must remove both before the fixture goes away.
    SetMovieControlFactory([this](int, int, bool) {
      ++made_;
      return std::unique_ptr<TMovieControl>(new FakeControl(log_));
    });
  }
  void TearDown() override {
    SetMovieControlFactory(nullptr);
    SetMovieStringTableForTesting(nullptr);
    EXPECT_EQ(chdir(old_), 0);
    ClearSettings();
  }

  // Matches a whole log entry, so "Play" does not match "Playing" or an entry with arguments.
  bool Called(const std::string& call) const {
    for (const std::string& c : log_->calls) {
      if (c == call) return true;
    }
    return false;
  }

  std::string wd_;
  char old_[4096];
  TStringTable strings_;
  std::shared_ptr<ControlLog> log_;
  int made_ = 0;
};

TEST_F(MovieHostTest, WithoutAPlayerCreateFailsCleanly) {
  // Replaces the fixture's factory with an empty one, so control_ stays null and the calls below
  // run without a control.
  SetMovieControlFactory(nullptr);
  TFlashHost host("intro.swf");
  EXPECT_FALSE(host.Create(false, true, true));
  EXPECT_FALSE(host.IsPlaying());
  EXPECT_EQ(host.GetFlashVersion(), 0);
  host.Stop();
}

TEST_F(MovieHostTest, DxBrokenRefusesTheMovieBeforeAnyControlIsMade) {
  SetSetting("dxbroken", "1");
  TFlashHost host("intro.swf");
  EXPECT_FALSE(host.Create(false, true, false));
  EXPECT_EQ(made_, 0);
}

TEST_F(MovieHostTest, TheVersionRule) {
  struct Case {
    int major;
    bool start;
    const char* configured;
    bool accepted;
  };
  // The limit is 4, or 6 with start, unless the setting is higher. Major 5 fails with start (5 <
  // 6) and passes without it; "8" refuses 5 either way, and "2" leaves the limit at 4.
  const Case cases[] = {
      {5, true, "", false}, {5, false, "", true}, {6, true, "", true},
      {5, false, "8", false}, {5, true, "8", false}, {8, true, "8", true},
      {3, false, "", false}, {5, false, "2", true},
  };
  for (const Case& c : cases) {
    SetSetting("flashmajorversion", c.configured);
    // The low 16 bits are filled to show that they are ignored: major 5 gives 0x51234, and
    // shifting that right by 16 gives 5 again.
    log_->version = c.major << 16 | 0x1234;
    TFlashHost host("intro.swf");
    EXPECT_EQ(host.Create(false, c.start, false), c.accepted)
        << c.major << " " << c.start << " " << c.configured;
    if (!c.accepted) {
      EXPECT_TRUE(log_->destroyed);
    }
    log_->destroyed = false;
  }
  // The last case left the setting at "2", which is below 6 and so changes nothing.
  EXPECT_EQ(TFlashHost::RequiredVersion(true), 6);
}

TEST_F(MovieHostTest, TextVariablesComeFromTheStringTable) {
  log_->textVarNames = "title;body;tail";
  TFlashHost host("intro.swf");
  ASSERT_TRUE(host.Create(false, true, false));
  EXPECT_EQ(log_->variables["title"], "Tansy Brook");
  EXPECT_EQ(log_->variables["body"], "Grow flowers");
  EXPECT_EQ(log_->variables.count("tail"), 0u);  // no final ";"
  EXPECT_EQ(log_->variables["caption"], "Welcome");
  // The failure message shows entry 1 because entry 0 is the "FlashVersion" query that Create
  // makes before it loads the file.
  EXPECT_TRUE(Called("Movie=" + wd_ + "/assets/intro.swf")) << log_->calls[1];
  EXPECT_TRUE(Called("Loop=false"));
  EXPECT_TRUE(Called("Play"));
  EXPECT_TRUE(host.IsPlaying());
  host.Stop();
  EXPECT_TRUE(log_->destroyed);
  // The fake would still answer that it is playing; the result is false because Stop dropped the
  // control.
  EXPECT_FALSE(host.IsPlaying());
}

TEST_F(MovieHostTest, WithoutStartTheMovieIsOnlyLoaded) {
  TFlashHost host("intro.swf");
  ASSERT_TRUE(host.Create(true, false, false));
  EXPECT_TRUE(Called("Loop=true"));
  // Play returns right after setting "Loop" when start is false, so neither the text variables nor
  // the "Play" call is reached.
  EXPECT_FALSE(Called("Play"));
  EXPECT_TRUE(log_->variables.empty());
}

TEST_F(MovieHostTest, AMissingMovieFileFails) {
  TFlashHost host("missing.swf");
  EXPECT_FALSE(host.Create(false, true, false));
  // The file is looked for after the control is made and its version accepted, so the failed
  // Create has a control to release.
  EXPECT_TRUE(log_->destroyed);
}

}  // namespace
