// The script host as the engine entry wires it: the main window script and the game state.
#include <gtest/gtest.h>

#include "core/app/gamestate.h"
#include "core/app/test_platform.h"
#include "core/ui/windowmanager.h"
#include "core/ui/windowscript.h"

namespace {

TEST(PlatformScriptTest, TheMainWindowScriptSharesTheGameState) {
  bool ran = false;
  tbtest::RunInPlatform("options=a=1", [&](TPlatform* platform) {
    ran = true;
    TWindowScript* script = platform->GetWindowManager()->GetScript();
    ASSERT_NE(script, nullptr);
    ASSERT_NE(script->GetState(), nullptr);
    TGameState* state = GetGameState();
    ASSERT_NE(state, nullptr);
    // Start-up values stored by the entry.
    EXPECT_NE(state->StoredValue("cmdline").Find("options=a=1"), -1);
    EXPECT_FALSE(state->StoredValue("userdatadir").IsEmpty());
    EXPECT_FALSE(state->StoredValue("commondatadir").IsEmpty());
    script->DoLuaString(
        "_SetState('level', '7') _SetState('++level', 'x') level = GetState('level')\n"
        "muted = QueryMuteGame() and 1 or 0 t = GetTimer()");
    EXPECT_EQ(script->GetGlobalString("level").ToStdString(), "8");
    EXPECT_EQ(state->StoredValue("level").ToStdString(), "8");
    EXPECT_EQ(script->GetGlobalNumber("muted"), 0);
    state->SetState("mute", "1");
    script->DoLuaString("muted = QueryMuteGame() and 1 or 0");
    EXPECT_EQ(script->GetGlobalNumber("muted"), 1);
    state->SetState("mute", "0");
  });
  EXPECT_TRUE(ran);
  // Torn down with the platform.
  EXPECT_EQ(GetGameState(), nullptr);
}

}  // namespace
