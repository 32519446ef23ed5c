/*
 * Covers result conversion, failure reports and the default fatal exit of the script calls. The
 * fixture swaps the fatal handler for one that records names, so several failures can be observed
 * in one process; the exit test stands outside the fixture to keep the default handler.
 */
#include "src/game/scriptcall.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/script/script.h"
#include "platform/platform.h"

namespace {

class ScriptCallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The handler captures this fixture, so TearDown has to remove it before the fixture is
    // destroyed.
    SetFatalScriptHandler([this](const str& name) { fatal_.push_back(name.ToStdString()); });
  }
  void TearDown() override { SetFatalScriptHandler(nullptr); }
  TScript script_;
  std::vector<std::string> fatal_;
};

TEST_F(ScriptCallTest, IntResultsAreTruncatedTowardZero) {
  script_.DoLuaString(
      "function Nothing(t) end function Twelve(t) return '12' end"
      " function Up(t) return 3.9 end function Down(t) return -3.9 end"
      " function Echo(t) return tonumber(t) end function Word(t) return 'x' end");
  // A missing result and the word 'x' both give 0, while the string '12' is converted to 12.
  struct Case {
    const char* name;
    const char* text;
    int result;
  } cases[] = {{"Nothing", "", 0}, {"Twelve", "", 12}, {"Up", "", 3},
               {"Down", "", -3},  {"Echo", "41", 41}, {"Word", "", 0}};
  for (const Case& c : cases) {
    int top = lua_gettop(script_.GetState());
    EXPECT_EQ(ScriptCallIntWithText(&script_, c.name, c.text), c.result) << c.name;
    // The single result must have been popped, even when the function returned nothing.
    EXPECT_EQ(lua_gettop(script_.GetState()), top) << c.name;
  }
  EXPECT_TRUE(fatal_.empty());
}

TEST_F(ScriptCallTest, MissingAndFailingFunctionsAreFatal) {
  script_.DoLuaString(
      "function Fails() error('no') end function Fine() done = 1 end"
      " function Take(t) taken = t end");
  int top = lua_gettop(script_.GetState());
  // Failing calls come first, so the later successes show that the script still works after them.
  ScriptCallGlobal(&script_, "Missing");
  ScriptCallGlobal(&script_, "Fails");
  EXPECT_EQ(ScriptCallIntWithText(&script_, "AlsoMissing", "x"), 0);
  ScriptCallWithString(&script_, "Fails", "x");
  ScriptCallWithString(&script_, "Take", "options");
  ScriptCallGlobal(&script_, "Fine");
  // Names are reported in call order, and a function that fails twice is listed twice.
  EXPECT_EQ(fatal_, (std::vector<std::string>{"Missing", "Fails", "AlsoMissing", "Fails"}));
  EXPECT_EQ(script_.GetGlobalNumber("done"), 1);
  EXPECT_EQ(script_.GetGlobalString("taken"), "options");
  EXPECT_EQ(lua_gettop(script_.GetState()), top);
}

TEST(ScriptCallFatalTest, TheDefaultShowsTheErrorAndEndsWithCodeOne) {
  // The statement runs in a child process, and the expected text is matched against its stderr.
  // That is why the box handler prints there what it would have shown.
  EXPECT_EXIT(
      {
        std::string shown;
        platform::SetMessageBoxHandler([&](const std::string& text, const std::string& caption, unsigned) {
          shown = caption + ": " + text;
          std::fputs(shown.c_str(), stderr);
          return 1;
        });
        TScript script;
        ScriptCallGlobal(&script, "NoSuchFunction");
      },
      ::testing::ExitedWithCode(1), "Error: Cannot run function: NoSuchFunction\n");
}

}  // namespace
