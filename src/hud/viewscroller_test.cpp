/*
 * Drives GVPortScroller by hand through its mouse handlers and OnTimer and checks the view
 * positions, the speed and the reported tutorial actions. The scroller tests give it three
 * standalone managers' viewports and a style written as a Lua table; after that a test is a run of
 * mouse events and ticks, so no real time passes. The last test puts the scroller on a level
 * screen beside GGameCtrl and checks how a drag affects the zoom click. The scroll limit flag
 * belongs to the whole program, so the fixture clears it before each scroller test.
 */
#include "src/hud/viewscroller.h"

#include <gtest/gtest.h>

#include <memory>

#include "src/game/gamecore_test_util.h"
#include "src/gv/gvmanager.h"
#include "src/hud/hud_windows_fixture.h"

namespace hudtest {
namespace {

// Holds one scroller over three views that start at (400, 300) in bounds of 1600 by 1200. The
// farthest right position is 800, so a test has 400 pixels to scroll either way before it meets a
// limit.
class ScrollerTest : public HudFixture {
 protected:
  void SetUp() override {
    HudFixture::SetUp();
    // The flag is static and outlives a scroller: left set by an earlier test, it would keep the
    // first report of this one from coming.
    GVPortScroller::ResetScrollLimitReported();
    hub.SetTutorialProcessor(std::make_unique<TestTutorial>());
    for (GVManager* m : {&field, &moved, &arrows}) {
      m->Viewport().maxX = 1600;
      m->Viewport().maxY = 1200;
      m->Viewport().ClampPosition(TVec2(400, 300));
    }
  }
  void TearDown() override {
    // The scroller goes first because its end takes CPP_SetScrollBlocked out of the script, which
    // must still be there.
    scroller.reset();
    hub.SetTutorialProcessor(nullptr);
    HudFixture::TearDown();
  }
  // Runs the style chunk and builds the scroller from the table it returns. The rectangle is set
  // before Init because the borders are measured from its sides. A second Make in a test starts
  // with fresh mouse and speed state, but the views stay where they were; the new scroller is
  // constructed before the old one is destroyed.
  void Make(const char* style) {
    scroller = std::make_unique<GVPortScroller>();
    scroller->SetRect(TRect(0, 0, 800, 600));
    host.script.DoLuaString(style, -1, 1);
    TLuaTable table(host.script.GetState());
    TWindowStyle s(&table);
    scroller->Init(s);
    scroller->SetViewports(&field.Viewport(), &moved.Viewport(), &arrows.Viewport());
  }
  // One OnTimer call is one scrolling step, so speeds in these tests are pixels per tick.
  void Ticks(int n) {
    for (int i = 0; i < n; ++i) scroller->OnTimer();
  }
  float X() { return field.Viewport().left; }
  float Y() { return field.Viewport().top; }
  // Counts the whole lines that match since Calls() was last cleared, so the numbers add up over a
  // test, across scrollers too.
  int Reports(const std::string& action) {
    int n = 0;
    for (const std::string& c : Calls()) n += c == "tutorial.Action - " + action;
    return n;
  }

  // The scroller keeps plain pointers to these viewports. Members are destroyed in reverse order,
  // so the managers outlive it.
  GVManager field, moved, arrows;
  std::unique_ptr<GVPortScroller> scroller;
};

// With the mouse inside, depth is the distance past the inner edge divided by the border's width:
// x = 25 gives -(50 - 25) / 50 = -0.5. With the mouse outside, the left and right edges move in by
// 200, from 50 to 250 and from 770 to 570, and the depth is measured over the wider zone.
TEST_F(ScrollerTest, TheZoneIsOutsideTheInnerRectangleNarrowedWhileTheMouseIsOutside) {
  Make("return { borders = { left = 50, top = 10, right = 30, bottom = 20 } }");
  EXPECT_EQ(RectText(scroller->GetInnerRect()), "50,10,770,580");
  struct Case {
    int x, y;
    bool inside;  // mouse inside (after a move) or not
    bool zone;
    float dx, dy;
  } cases[] = {
      {25, 300, true, true, -0.5f, 0},
      {50, 300, true, false, 0, 0},    // the edge belongs to the free rectangle
      {785, 300, true, true, 0.5f, 0},  // (785 - 770) / 30
      {400, 0, true, true, 0, -1},
      {400, 590, true, true, 0, 0.5f},
      {801, 300, true, false, 0, 0},   // outside the window
      {-1, 300, true, false, 0, 0},
      {100, 300, false, true, -0.6f, 0},  // -(250 - 100) / 250
      {300, 300, false, false, 0, 0},
      {700, 300, false, true, 0.565f, 0},  // (700 - 570) / (800 - 570)
  };
  // Whether the mouse counts as inside carries over from case to case, so each case sets it again
  // before asking.
  for (const Case& c : cases) {
    if (c.inside) {
      scroller->OnMouseMove(TPoint{c.x + 1, c.y});
      scroller->OnMouseMove(TPoint{c.x, c.y});
    } else {
      scroller->OnMouseLeave();
    }
    // Seeded outside the -1 .. 1 range, so a depth that was not written cannot pass for a right
    // one.
    TVec2 d(9, 9);
    EXPECT_EQ(scroller->InScrollZone(TPoint{c.x, c.y}, &d), c.zone) << c.x << "," << c.y;
    if (c.zone) {
      EXPECT_NEAR(d.x, c.dx, 0.01f) << c.x << "," << c.y;
      EXPECT_NEAR(d.y, c.dy, 0.01f) << c.x << "," << c.y;
    }
  }
  // Without "borders" the inner rectangle is the window.
  Make("return {}");
  EXPECT_EQ(RectText(scroller->GetInnerRect()), "0,0,800,600");
}

// At x = 25 the depth is 0.5, so the speed limit is 20 * 0.5 = 10. With an acceleration of 1 the
// speed runs 1, 2 .. 10 and stays there; 14 ticks move the view 45 + 50 = 95 pixels, from 400 to
// 305, well short of the left limit.
TEST_F(ScrollerTest, EdgeScrollingAcceleratesToTheDepthLimitAndMovesTheThreeViews) {
  Make("return { borders = { left = 50 }, scroll_accel = 1, scroll_max_vel = 20, scroll_leave_rect_friction = 0.5 }");
  scroller->OnMouseMove(TPoint{25, 300});
  EXPECT_TRUE(scroller->IsEdgeScrolling());
  float expected = 400;
  for (int tick = 1; tick <= 14; ++tick) {
    Ticks(1);
    float v = tick < 10 ? float(tick) : 10.0f;
    EXPECT_FLOAT_EQ(scroller->GetVelocity().x, -v) << tick;
    EXPECT_FLOAT_EQ(scroller->GetVelocity().y, 0) << tick;
    expected -= v;
    EXPECT_FLOAT_EQ(X(), expected) << tick;
  }
  EXPECT_FLOAT_EQ(moved.Viewport().left, expected);
  EXPECT_FLOAT_EQ(arrows.Viewport().left, expected);
  EXPECT_FLOAT_EQ(Y(), 300);
  // Back in the free rectangle the speed coasts down with the friction and stops below 1.
  scroller->OnMouseMove(TPoint{400, 300});
  Ticks(1);
  EXPECT_FALSE(scroller->IsEdgeScrolling());
  EXPECT_FLOAT_EQ(scroller->GetVelocity().x, -5);
  Ticks(3);  // -2.5, -1.25, then 0
  EXPECT_FLOAT_EQ(scroller->GetVelocity().x, 0);
  float stopped = X();
  Ticks(2);
  EXPECT_FLOAT_EQ(X(), stopped);
}

TEST_F(ScrollerTest, AfterTheMouseLeavesScrollingGoesOnTowardThatSideUntilTheLimit) {
  Make("return { borders = { right = 50 }, scroll_accel = 5, scroll_max_vel = 40, scroll_leave_wnd_friction = 0.5 }");
  scroller->OnMouseMove(TPoint{790, 300});
  scroller->OnMouseLeave();
  EXPECT_TRUE(scroller->IsEdgeScrolling());
  Ticks(200);
  EXPECT_FLOAT_EQ(X(), 800);  // the right limit of the 1600 bounds
  EXPECT_EQ(Reports("scroll_limit"), 1);
  // Leaving from a point inside the narrowed rectangle only coasts.
  field.Viewport().ClampPosition(TVec2(400, 300));
  scroller->OnMouseMove(TPoint{700, 300});
  scroller->OnMouseMove(TPoint{790, 300});
  Ticks(3);
  EXPECT_GT(scroller->GetVelocity().x, 0);
  // The free rectangle ends at 750 while the mouse is inside and at 550 once it has left. 500 is
  // clear of both, whereas leaving from 700 would count as the right zone.
  scroller->OnMouseMove(TPoint{500, 300});
  scroller->OnMouseLeave();
  Ticks(1);
  EXPECT_FALSE(scroller->IsEdgeScrolling());
  float v = scroller->GetVelocity().x;
  Ticks(1);
  // A speed that friction brings below 1 becomes 0, so anything under 2 stops on this tick.
  EXPECT_FLOAT_EQ(scroller->GetVelocity().x, v < 2 ? 0 : v * 0.5f);
}

TEST_F(ScrollerTest, TheScrollLimitIsReportedOnceUntilAMoveSucceeds) {
  Make("return { borders = { left = 50, right = 50 }, scroll_accel = 2, scroll_max_vel = 20 }");
  field.Viewport().ClampPosition(TVec2(800, 300));
  scroller->OnMouseMove(TPoint{790, 300});
  Ticks(10);
  EXPECT_FLOAT_EQ(X(), 800);
  EXPECT_EQ(Reports("scroll_limit"), 1);
  // Turning back: a successful move clears the report, the limit reports again.
  scroller->OnMouseMove(TPoint{10, 300});
  Ticks(20);
  EXPECT_LT(X(), 800);
  EXPECT_EQ(Reports("scroll_limit"), 1);
  scroller->OnMouseMove(TPoint{790, 300});
  Ticks(200);
  EXPECT_EQ(Reports("scroll_limit"), 2);
  // The flag is one for the program: a second scroller at the limit stays quiet.
  std::unique_ptr<GVPortScroller> first = std::move(scroller);
  Make("return { borders = { right = 50 }, scroll_accel = 2, scroll_max_vel = 20 }");
  field.Viewport().ClampPosition(TVec2(800, 300));
  scroller->OnMouseMove(TPoint{790, 300});
  Ticks(5);
  // The second scroller is still pushing against the limit, so the unchanged count comes from the
  // shared flag and not from a scroller at rest.
  EXPECT_GT(scroller->GetVelocity().x, 1);
  EXPECT_EQ(Reports("scroll_limit"), 2);
}

// Three ticks at speeds 1, 2 and 3 bring the view to 394. Blocking zeroes the speed in the call
// itself, before another tick, and the view must then stay at 394.
TEST_F(ScrollerTest, BlockingStopsARunningScrollAtOnce) {
  Make("return { borders = { left = 50 }, scroll_accel = 1, scroll_max_vel = 20 }");
  scroller->OnMouseMove(TPoint{25, 300});
  Ticks(3);
  float at = X();
  Lua("CPP_SetScrollBlocked(true)");
  EXPECT_TRUE(scroller->IsBlocked());
  EXPECT_FLOAT_EQ(scroller->GetVelocity().x, 0);
  Ticks(5);
  EXPECT_FLOAT_EQ(X(), at);
  // Dragging is blocked too.
  scroller->OnMouseDown(TPoint{100, 100});
  // Unblocked, this drag of 100 pixels to the right would pull the view left to 294.
  scroller->OnMouseMove(TPoint{200, 100});
  Ticks(1);
  EXPECT_FLOAT_EQ(X(), at);
  Lua("CPP_SetScrollBlocked(false)");
  scroller->OnMouseUp(TPoint{200, 100});
  scroller->OnMouseMove(TPoint{25, 300});
  Ticks(1);
  EXPECT_LT(X(), at);
  scroller.reset();
  // The Lua function exists only as long as the scroller that registered it.
  EXPECT_EQ(Lua("CPP_SetScrollBlocked"), "nil");
  // A style can start blocked; without a field view nothing moves.
  Make("return { scroll_is_blocked = true }");
  EXPECT_TRUE(scroller->IsBlocked());
  scroller->SetViewports(nullptr, nullptr, nullptr);
  scroller->SetBlocked(false);
  scroller->OnMouseMove(TPoint{0, 0});
  Ticks(3);
}

// The view moves against the mouse: from (300, 300) to (250, 280) is -50, -20, so it goes from
// (400, 300) to (450, 320). These styles have no borders, so edge scrolling adds nothing. The
// handlers return false, which lets the event go on to other windows.
TEST_F(ScrollerTest, DraggingPullsTheViewWithEitherButton) {
  struct Case {
    const char* style;
    bool right;  // drag with the right button
    bool drags;
  } cases[] = {
      {"return {}", false, true},
      {"return {}", true, true},
      {"return { scroll_by_drag_left = false }", false, false},
      {"return { scroll_by_drag_right = false }", true, false},
  };
  for (const Case& c : cases) {
    Calls().clear();
    for (GVManager* m : {&field, &moved, &arrows}) m->Viewport().ClampPosition(TVec2(400, 300));
    Make(c.style);
    if (c.right) {
      // For the right button, code 1 is the press and 0 the release.
      EXPECT_FALSE(scroller->OnMouseButton(TPoint{300, 300}, 1));
    } else {
      EXPECT_FALSE(scroller->OnMouseDown(TPoint{300, 300}));
    }
    EXPECT_FALSE(scroller->OnMouseMove(TPoint{250, 280}));
    Ticks(1);
    EXPECT_FLOAT_EQ(X(), c.drags ? 450 : 400) << c.style;
    EXPECT_FLOAT_EQ(Y(), c.drags ? 320 : 300) << c.style;
    EXPECT_FLOAT_EQ(arrows.Viewport().left, c.drags ? 450 : 400) << c.style;
    // Asked while dragging, the flag stays.
    EXPECT_EQ(scroller->TakeDragged(), c.drags);
    EXPECT_EQ(scroller->TakeDragged(), c.drags);
    if (c.right) {
      EXPECT_FALSE(scroller->OnMouseButton(TPoint{250, 280}, 0));
    } else {
      EXPECT_FALSE(scroller->OnMouseUp(TPoint{250, 280}));
    }
    EXPECT_EQ(Reports("scroll_by_drag_end"), c.drags ? 1 : 0) << c.style;
    // The drag is over, so this call still gets the answer but clears it, and the next one finds
    // false.
    EXPECT_EQ(scroller->TakeDragged(), c.drags);
    EXPECT_FALSE(scroller->TakeDragged());
  }
  // The mouse leaving ends a drag too.
  Calls().clear();
  scroller.reset();
  Make("return {}");
  scroller->OnMouseDown(TPoint{300, 300});
  EXPECT_TRUE(scroller->OnMouseLeave());
  EXPECT_FALSE(scroller->IsDragging());
  EXPECT_EQ(Reports("scroll_by_drag_end"), 1);
}

// The strips are 4 pixels wide and lie just inside the inner rectangle 50,10,770,580: the left one
// spans x 50 to 54, the top one y 10 to 14. At (25, 5) the mouse is in the left and top zones, so
// the right and bottom strips are not drawn.
TEST_F(ScrollerTest, BordersAreDrawnTowardTheScrollingSides) {
  uitest::FakeHost windows;
  uitest::RecordingFront front;
  windows.manager = new TWindowManager();
  SetWindowHost(&windows);
  windows.manager->SetDrawFront(&front);
  Make("return { borders = { left = 50, top = 10, right = 30, bottom = 20 }, scroll_draw_borders = true,"
       " scroll_accel = 1, scroll_max_vel = 20 }");
  scroller->Draw();
  EXPECT_TRUE(front.calls.empty());
  scroller->OnMouseMove(TPoint{25, 5});
  Ticks(2);
  scroller->Draw();
  EXPECT_EQ(front.calls, (std::vector<std::string>{"fill:50,10,54,580", "fill:50,10,770,14"}));
  scroller.reset();
  // The host is global while windows is a local, so it is unset before the manager is deleted and
  // the local goes away.
  SetWindowHost(nullptr);
  delete windows.manager;
}

// --- on the level screen ------------------------------------------------------------------

class LevelScrollerTest : public HudFixture {};

TEST_F(LevelScrollerTest, TheLevelScreenHandsOverTheViewsAndADragSuppressesTheNextZoom) {
  GGameCtrl* ctrl = nullptr;
  GVPortScroller* scroller = nullptr;
  MakeScreen(1, [&] {
    ctrl = new GGameCtrl();
    ctrl->SetName("game_ctrl");
    wnd->AddChild(ctrl);
    scroller = new GVPortScroller();
    scroller->SetName("viewport_scroller");
    wnd->AddChild(scroller);
  });
  ASSERT_EQ(wnd->GetGameCtrl(), ctrl);
  // Starting zoomed in makes a right click that takes effect visible: IsZoomed turns false.
  ctrl->ZoomTo(TPoint{0, 0}, true, 0);
  GVViewport& view = ctrl->GetFieldManager()->Viewport();
  view.ClampPosition(TVec2(400, 300));
  scroller->OnMouseDown(TPoint{300, 300});
  scroller->OnMouseMove(TPoint{260, 300});
  scroller->OnTimer();
  // The test does not call SetViewports itself, so the move from 400 to 440 shows that the screen
  // connected the field view.
  EXPECT_FLOAT_EQ(view.left, 440);
  scroller->OnMouseUp(TPoint{260, 300});
  // The right click after the drag does not zoom; the next one does.
  ctrl->OnMouseButton(TPoint{260, 300}, 1);
  ctrl->OnMouseButton(TPoint{260, 300}, 0);
  EXPECT_TRUE(ctrl->IsZoomed());
  ctrl->OnMouseButton(TPoint{260, 300}, 1);
  ctrl->OnMouseButton(TPoint{260, 300}, 0);
  EXPECT_FALSE(ctrl->IsZoomed());
}

}  // namespace
}  // namespace hudtest
