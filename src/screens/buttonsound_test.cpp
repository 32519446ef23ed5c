// The buttons' press sound on the game's screens: the default style of the screens
// (assets/scripts/styles.lua) gives every visual-object button the "click" event of the
// effects, which a press sends through the level hub.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness/test_env.h"
#include "src/game/gamemain.h"
#include "src/gv/gvcontrols.h"
#include "src/screens/screens_test_fixture.h"

namespace {

class ButtonSoundTest : public screentest::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    InstallGameControlHooks();
    std::string styles = tbtest::ReadFile(std::string(TB_SOURCE_ROOT) + "/assets/scripts/styles.lua");
    ASSERT_FALSE(styles.empty());
    Run(styles);
  }
  void TearDown() override {
    SetGVControlHost(nullptr);
    ScreenTest::TearDown();
  }
};

TEST_F(ButtonSoundTest, APressSendsTheButtonsSoundEvent) {
  struct Case {
    const char* button;  // the Lua of the button, inside the dialog
    bool enabled;
    std::vector<std::string> sent;
  };
  const Case cases[] = {
      {"GVButton{ name = 'b', funcs = { press = function() end } }", true, {"click 0.000"}},
      {"GVCheckBox{ name = 'b', funcs = { press_ch = function() end } }", true, {"click 0.000"}},
      {"GVBlinkButton{ name = 'b', funcs = { press = function() end } }", true, {"click 0.000"}},
      {"GVButton{ name = 'b', press_sound = 'coins', funcs = { press = function() end } }", true, {"coins 0.000"}},
      {"GVButton{ name = 'b', press_sound = '', funcs = { press = function() end } }", true, {}},
      {"GVButton{ name = 'b', funcs = { press = function() end } }", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    if (GVButton* old = Find<GVButton>("b")) delete old;
    Build(c.button);
    GVButton* button = Find<GVButton>("b");
    ASSERT_NE(button, nullptr);
    button->SetEnabled(c.enabled, false);
    events.clear();
    button->Press(TVec2(1, 1));
    EXPECT_EQ(events, c.sent);
  }
}

}  // namespace
