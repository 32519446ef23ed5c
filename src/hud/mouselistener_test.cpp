/*
 * Drives the listener with made-up moves and leaves and counts what the registered windows are
 * told. The fixture builds one screen with two counting windows, one nested in a panel and one
 * directly on the screen, plus a listener that has captured the mouse. Tests call the listener
 * directly, while one sends events through the window manager to check that they arrive.
 */
#include "src/hud/mouselistener.h"

#include <gtest/gtest.h>

#include "src/hud/hud_windows_fixture.h"

namespace hudtest {
namespace {

// A window that counts the leave signals it gets.
class LeaveProbe : public TWindow {
 public:
  LeaveProbe(TWindow* parent, const char* name, const TRect& rect) {
    SetName(name);
    SetRect(rect);
    parent->AddChild(this);
  }
  bool OnMouseLeave() override {
    ++leaves;
    return true;
  }
  int leaves = 0;
};

class MouseListenerTest : public HudWindowsFixture {
 protected:
  void SetUp() override {
    HudWindowsFixture::SetUp();
    screen = PushScreen("screen");
    panel = Plain(screen, "panel", TRect(50, 50, 400, 400));
    a = new LeaveProbe(panel, "a", TRect(50, 50, 150, 150));  // screen 100,100 .. 200,200
    b = new LeaveProbe(screen, "b", TRect(500, 100, 600, 200));
    listener = new GMouseEventListener();
    // Placed at the origin, so the points given to Move match screen positions after the
    // listener's LocalToGlobal.
    listener->SetRect(TRect(0, 0, 800, 600));
    screen->AddChild(listener);
    TWindowStyle none(nullptr);
    listener->Init(none);
  }
  // A mouse move as the window manager hands it to the capturing listener.
  void Move(int x, int y) { listener->OnMouseMove(TPoint{x, y}); }

  TModalWindow* screen = nullptr;
  TWindow* panel = nullptr;
  LeaveProbe* a = nullptr;
  LeaveProbe* b = nullptr;
  GMouseEventListener* listener = nullptr;
};

TEST_F(MouseListenerTest, RegistersByNameAtAnyDepthThroughTheScriptFunctions) {
  EXPECT_TRUE(listener->IsCaptured());
  EXPECT_EQ(wm->GetCaptures().size(), 1u);
  EXPECT_EQ(Lua("CPP_AddMouseLeaveListener('a')"), "true");
  EXPECT_EQ(Lua("CPP_AddMouseLeaveListener('nobody')"), "false");
  EXPECT_EQ(listener->GetEntryCount(), 1u);
  // The name b is found on the screen but was not registered, so the removal fails.
  EXPECT_EQ(Lua("CPP_RemoveMouseLeaveListener('b')"), "false");
  EXPECT_EQ(Lua("CPP_RemoveMouseLeaveListener('a')"), "true");
  EXPECT_EQ(Lua("CPP_RemoveMouseLeaveListener('a')"), "false");
  EXPECT_FALSE(listener->AddWindow(nullptr));
  // The fraction is dropped on the way to the int parameter, so 2.9 adds 2.
  Lua("CPP_IncIgnoreMouseLeave(2.9)");
  EXPECT_EQ(listener->GetIgnoreCount(), 2);
  // Deleting the listener takes its script functions away, so their names read as nil, and ends
  // its capture.
  delete listener;
  EXPECT_EQ(Lua("CPP_AddMouseLeaveListener"), "nil");
  EXPECT_EQ(Lua("CPP_IncIgnoreMouseLeave"), "nil");
  EXPECT_TRUE(wm->GetCaptures().empty());
}

TEST_F(MouseListenerTest, LeavingAWindowTellsItOnceAndTheRightAndBottomEdgesAreOutside) {
  ASSERT_TRUE(listener->AddByName("a"));
  ASSERT_TRUE(listener->AddByName("b"));
  struct Step {
    int x, y, aLeaves, bLeaves;
  } steps[] = {
      {10, 10, 0, 0},    // outside both: nothing was inside yet
      {150, 150, 0, 0},  // into a
      {199, 199, 0, 0},  // still in a
      {200, 150, 1, 0},  // the right edge is outside
      {150, 150, 1, 0},
      {150, 200, 2, 0},  // the bottom edge too
      {300, 300, 2, 0},
      {100, 100, 2, 0},  // the top-left corner is inside
      {550, 150, 3, 0},  // out of a into b
      {700, 150, 3, 1},
  };
  // The expected counts are running totals: a window's count goes up only on the first move
  // outside after one inside.
  for (const Step& s : steps) {
    Move(s.x, s.y);
    EXPECT_EQ(a->leaves, s.aLeaves) << s.x << "," << s.y;
    EXPECT_EQ(b->leaves, s.bLeaves) << s.x << "," << s.y;
  }
}

TEST_F(MouseListenerTest, AWindowRegisteredTwiceIsToldTwice) {
  ASSERT_TRUE(listener->AddByName("a"));
  ASSERT_TRUE(listener->AddWindow(a));
  // Both entries of a go inside and then out, each with its own flag, which gives two signals.
  Move(150, 150);
  Move(10, 10);
  EXPECT_EQ(a->leaves, 2);
  // Removing drops one entry.
  ASSERT_TRUE(listener->RemoveWindow(a));
  Move(150, 150);
  Move(10, 10);
  EXPECT_EQ(a->leaves, 3);
}

TEST_F(MouseListenerTest, LeavingTheGameWindowTellsAllUnlessIgnoredAndCapturesAgainOnTheNextMove) {
  ASSERT_TRUE(listener->AddByName("a"));
  ASSERT_TRUE(listener->AddByName("b"));
  Lua("CPP_IncIgnoreMouseLeave(2)");
  // Each pass uses up one ignored leave. The capture is still given up and the move takes it back,
  // so ignoring affects only the signals.
  for (int i = 0; i < 2; ++i) {
    EXPECT_TRUE(listener->OnMouseLeave());
    EXPECT_FALSE(listener->IsCaptured());
    EXPECT_TRUE(wm->GetCaptures().empty());
    EXPECT_EQ(a->leaves + b->leaves, 0) << i;
    Move(10, 10);
    EXPECT_TRUE(listener->IsCaptured());
    EXPECT_EQ(wm->GetCaptures().size(), 1u);
  }
  EXPECT_EQ(listener->GetIgnoreCount(), 0);
  // The count is at 0, so this leave reaches both windows though neither held the mouse.
  listener->OnMouseLeave();
  EXPECT_EQ(a->leaves, 1);
  EXPECT_EQ(b->leaves, 1);
}

TEST_F(MouseListenerTest, ALeaveFromTheWindowManagerReachesTheListener) {
  ASSERT_TRUE(listener->AddByName("a"));
  wm->HandleEvent(uitest::Ev(kEventMouseMove, 0, 150, 150));
  wm->HandleEvent(uitest::Ev(kEventMouseMove, 0, 250, 150));
  EXPECT_EQ(a->leaves, 1);
  // The move to x 250 had already put the mouse outside a, yet leaving the game window tells it
  // again.
  wm->HandleEvent(uitest::Ev(kEventMouseLeft));
  EXPECT_EQ(a->leaves, 2);
  EXPECT_FALSE(listener->IsCaptured());
}

TEST_F(MouseListenerTest, ADestroyedWindowDropsOutOfTheList) {
  ASSERT_TRUE(listener->AddByName("a"));
  ASSERT_TRUE(listener->AddByName("b"));
  ASSERT_TRUE(listener->AddByName("a"));
  Move(150, 150);
  delete a;
  // Two of the three entries belonged to a, and both go with it; only the one for b stays.
  EXPECT_EQ(listener->GetEntryCount(), 1u);
  // The mouse was inside a when it was deleted, so an entry left behind would make this move call
  // a freed window.
  Move(10, 10);
  listener->OnMouseLeave();
  EXPECT_EQ(b->leaves, 1);
  // Its parent going takes the children with it.
  delete screen->FindChild("b");
  EXPECT_EQ(listener->GetEntryCount(), 0u);
  listener->OnMouseLeave();
}

// A leave handler that removes the windows from the listener while it is being told.
class SelfRemover : public LeaveProbe {
 public:
  using LeaveProbe::LeaveProbe;
  bool OnMouseLeave() override {
    LeaveProbe::OnMouseLeave();
    listener->RemoveWindow(other);
    listener->RemoveWindow(this);
    return true;
  }
  GMouseEventListener* listener = nullptr;
  TWindow* other = nullptr;
};

TEST_F(MouseListenerTest, AHandlerMayChangeTheListWhileTheListenerWalksIt) {
  auto* c = new SelfRemover(screen, "c", TRect(0, 0, 800, 600));
  c->listener = listener;
  c->other = b;
  listener->AddWindow(c);
  listener->AddWindow(b);
  // c was added first, so it is told first. It removes b and itself, and the key copied for b then
  // finds no entry.
  listener->OnMouseLeave();
  EXPECT_EQ(c->leaves, 1);
  EXPECT_EQ(b->leaves, 0);
  EXPECT_EQ(listener->GetEntryCount(), 0u);
}

}  // namespace
}  // namespace hudtest
