/*
 * Checks the non-modal manager and the level loader against a real Lua script from the fixture.
 * Time is not waited for: the tests call Step or OnTimer themselves and then read Lua globals, the
 * records or the log of script calls.
 */
#include <gtest/gtest.h>

#include "core/base/task.h"
#include "src/hud/hud_test_fixture.h"
#include "src/hud/nonmodal.h"

namespace hudtest {
namespace {

class NonModalTest : public HudFixture {
 protected:
  void SetUp() override {
    HudFixture::SetUp();
    // Passing a list keeps the constructor from asking the window host for its frame tasks.
    manager = new GNonModalWindowManager(&tasks);
  }
  void TearDown() override {
    // The manager goes first, while the fixture's script and the task list are still there for its
    // destructor.
    delete manager;
    HudFixture::TearDown();
  }
  TTaskList tasks;
  GNonModalWindowManager* manager = nullptr;
};

TEST_F(NonModalTest, QueuedTextsRunOnTheNextTickAsOneChunk) {
  host.script.DoLuaString("n = 0");
  manager->PushLuaBuf("n = n + 1;");
  // The second text comes in through the Lua binding, so both ways in share one queue and keep
  // their order.
  host.script.DoLuaString("CPP_PushLuaBuf('n = n * 10')");
  EXPECT_EQ(Lua("n"), "0");
  manager->Step();
  // "n = n + 1;" then "n = n * 10" on the next line: 10, not a parse error.
  EXPECT_EQ(Lua("n"), "10");
  EXPECT_TRUE(manager->Queue().empty());
  manager->Step();
  EXPECT_EQ(Lua("n"), "10");
}

TEST_F(NonModalTest, TextsWithoutSeparatorsDoNotRunTogether) {
  manager->PushLuaBuf("a = 1");
  manager->PushLuaBuf("b = 2");
  manager->Step();
  EXPECT_EQ(Lua("a .. ' ' .. b"), "1 2");
}

TEST_F(NonModalTest, AFailingChunkIsNotRetriedAndTextsQueuedDuringARunWait) {
  host.script.DoLuaString("runs = 0");
  manager->PushLuaBuf("runs = runs + 1; error('boom')");
  manager->Step();
  manager->Step();
  EXPECT_EQ(Lua("runs"), "1");
  // Step swaps the queue out before running it, so a text pushed by the running chunk lands in the
  // new queue and runs one tick later.
  manager->PushLuaBuf("CPP_PushLuaBuf('later = true')");
  manager->Step();
  EXPECT_EQ(Lua("later"), "nil");
  manager->Step();
  EXPECT_EQ(Lua("later"), "true");
}

TEST_F(NonModalTest, ClosingAnUnknownWindowChangesNothing) {
  GNonModalWindowManager::Record r;
  r.id = 4;
  // State 2 marks the record as open without Step having opened a window.
  r.state = 2;
  manager->AddRecord(r);
  host.script.DoLuaString("CPP_CloseNonModalWindow(9)");
  EXPECT_EQ(manager->Records().front().state, 2);
  // The binding turns 4.7 into the int 4, which matches the record.
  host.script.DoLuaString("CPP_CloseNonModalWindow(4.7)");
  EXPECT_EQ(manager->Records().front().state, 3);
  manager->Step();
  // Without a parent and a window the record stays, closed.
  EXPECT_EQ(manager->Records().front().state, 4);
}

TEST_F(NonModalTest, TheManagerIsAHundredMillisecondFrameTask) {
  EXPECT_TRUE(tasks.Contains(manager));
  EXPECT_EQ(manager->mPeriod, 100);
  EXPECT_EQ(Lua("type(CPP_PushLuaBuf)"), "function");
  delete manager;
  manager = nullptr;
  tasks.Update();  // the list let go of it: nothing dangles
  EXPECT_EQ(Lua("type(CPP_PushLuaBuf)"), "nil");
  EXPECT_EQ(Lua("type(CPP_CloseNonModalWindow)"), "nil");
  // TearDown deletes the manager again, so it gets a new one.
  manager = new GNonModalWindowManager(&tasks);
}

class LevelLoaderTest : public HudFixture {};

TEST_F(LevelLoaderTest, LoadsTheNamedLevelThroughTheLevelScreenAndClosesOnce) {
  // The screen exists but holds no level yet, so the level found below can only come from the
  // loader.
  MakeScreen(0);
  EXPECT_EQ(Level(), nullptr);
  host.script.DoLuaString("gLevelNum = 1");
  ClearScriptCalls();
  GLevelLoaderWnd loader;
  TWindowStyle none(nullptr);
  loader.PostCreate(none);
  ASSERT_NE(Level(), nullptr);
  EXPECT_EQ(Level()->GetLevelNumber(), 1);
  EXPECT_EQ(wnd->GetLoadingFrames(), 0);
  EXPECT_FALSE(loader.OnTimer());
  // The load's script calls come from PostCreate, ahead of the pop made by OnTimer.
  EXPECT_EQ(ScriptCalls(), "SetLevelNum 1|OnLoadLevel 1|PopModal level_loading");
}

TEST_F(LevelLoaderTest, WithoutALevelScreenItOnlyCloses) {
  host.script.DoLuaString("gLevelNum = 1");
  GLevelLoaderWnd loader;
  TWindowStyle none(nullptr);
  loader.PostCreate(none);
  EXPECT_EQ(Level(), nullptr);
  EXPECT_FALSE(loader.OnTimer());
  EXPECT_EQ(ScriptCalls(), "PopModal level_loading");
}

}  // namespace
}  // namespace hudtest
