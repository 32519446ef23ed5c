/*
 * Drives the playfield control through its own event handlers and checks the view origin, the
 * scale and the calls the fixture records. A test builds a screen with Make, sets a known view
 * with a zero-step ZoomTo where it needs one, sends input, and then steps the animation by hand
 * with Ticks. The control, the level and the hub share state, so the order of calls inside a test
 * matters. Tests that go on after the screen is gone delete wnd themselves and set it to null.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "core/base/event.h"

#include "core/ui/ui_test_fixture.h"
#include "src/game/cheats.h"
#include "src/gv/gvmanager.h"
#include "src/level/cheathost.h"
#include "src/hud/hud_test_fixture.h"

namespace hudtest {
namespace {

class GameCtrlTest : public HudFixture {
 protected:
  void Make(int level) {
    MakeScreen(level, [&] {
      ctrl = new GGameCtrl();
      // The name has to be set before the window looks up its children: GGameWnd::FindChildren
      // finds the control as "game_ctrl", and the assertion below fails without it.
      ctrl->SetName("game_ctrl");
      wnd->AddChild(ctrl);
    });
    ASSERT_EQ(wnd->GetGameCtrl(), ctrl);
  }
  TVec2 Origin() { return ctrl->GetFieldOffset(); }
  // Calls the timer handler directly, one animation step a call, so no real time passes and a test
  // can look at the view between two steps.
  void Ticks(int n) {
    for (int i = 0; i < n; ++i) ctrl->OnTimer();
  }
  // Keeps the recorded calls that start with the prefix, in their order, so a test can check one
  // kind of call and ignore the rest.
  std::vector<std::string> CallsWith(const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& c : Calls()) {
      if (c.compare(0, prefix.size(), prefix) == 0) out.push_back(c);
    }
    return out;
  }
  GGameCtrl* ctrl = nullptr;
};

TEST_F(GameCtrlTest, AClickReachesTheLevelInFieldAndWorldPoints) {
  Make(1);
  ASSERT_NE(Level(), nullptr);
  hub.SetFieldScale(0.75f);
  GVViewport& view = ctrl->GetFieldManager()->Viewport();
  // The fractions show that points are cut, not rounded: 10 + 200.7 gives 210 and 20 + 150.2 gives
  // 170. Divided by the scale of 0.75 the same click is the world point 280,226.
  view.left = 200.7f;
  view.top = 150.2f;
  Level()->SetPositionEditing(true);
  Calls().clear();
  EXPECT_TRUE(ctrl->OnMouseDown(TPoint{10, 20}));
  EXPECT_EQ(CallsWith("hit"), std::vector<std::string>{"hit 210,170"});
  EXPECT_EQ(CallsWith("drag"), std::vector<std::string>{"drag 280,226"});
  Calls().clear();
  ctrl->OnMouseMove(TPoint{5, 6});
  // The origin is still 200.7,150.2, so the move to 5,6 lands on 205,156 of the field.
  EXPECT_EQ(CallsWith("hit"), std::vector<std::string>{"hit 205,156"});
  TVec2 mouse = ctrl->GetMouseScreenPosition();
  EXPECT_EQ(mouse.x, 5);
  EXPECT_EQ(mouse.y, 6);
}

TEST_F(GameCtrlTest, WithoutALevelTheMouseFallsThrough) {
  Make(7);
  EXPECT_FALSE(ctrl->OnMouseDown(TPoint{1, 1}));
  EXPECT_FALSE(ctrl->OnMouseUp(TPoint{1, 1}));
  EXPECT_FALSE(ctrl->OnMouseMove(TPoint{1, 1}));
  EXPECT_FALSE(ctrl->OnKeyDown('A', 0));
}

TEST_F(GameCtrlTest, ZoomToClampsTheTargetAndTheViewport) {
  Make(1);
  // Zoomed in, the world is 1600 wide and the view 800, so x stops at 800; the negative y is
  // raised to 0. The target is already clamped before the first tick.
  ctrl->ZoomTo(TPoint{900, -5}, true, 4);
  EXPECT_EQ(ctrl->GetTargetOrigin().x, 800);
  EXPECT_EQ(ctrl->GetTargetOrigin().y, 0);
  Ticks(4);
  EXPECT_EQ(Origin().x, 800);
  EXPECT_EQ(Origin().y, 0);
  EXPECT_FLOAT_EQ(hub.GetScaleInfo(), 1.0f);
  // Not zoomed, the scaled world is 1200 x 900: the view stops at 400.
  ctrl->ZoomTo(TPoint{900, -5}, false, 0);
  EXPECT_EQ(Origin().x, 400);
  EXPECT_EQ(Origin().y, 0);
  EXPECT_FLOAT_EQ(hub.GetScaleInfo(), 0.75f);
}

TEST_F(GameCtrlTest, ZoomingStepsTheOriginAndTheScale) {
  Make(1);
  // Zero steps apply the view at once, which gives the animation below a known start.
  ctrl->ZoomTo(TPoint{0, 0}, false, 0);
  ctrl->ZoomTo(TPoint{400, 200}, true, 4);
  Ticks(1);
  // One of four steps: 400 / 4 = 100 and 200 / 4 = 50 for the origin, and 0.75 + 0.25 / 4 = 0.8125
  // for the scale.
  EXPECT_EQ(Origin().x, 100);
  EXPECT_EQ(Origin().y, 50);
  EXPECT_FLOAT_EQ(hub.GetScaleInfo(), 0.8125f);
  Ticks(3);
  EXPECT_EQ(Origin().x, 400);
  EXPECT_FLOAT_EQ(hub.GetScaleInfo(), 1.0f);
  EXPECT_TRUE(ctrl->IsZoomed());
}

TEST_F(GameCtrlTest, ZoomingOutCentresTheWorld) {
  Make(1);
  ctrl->ZoomTo(TPoint{700, 500}, true, 0);
  ctrl->SetZoomed(false);
  Ticks(5);
  // The scaled world is 1200 x 900, so the centred view starts at (1200 - 800) / 2 = 200 and (900
  // - 600) / 2 = 150, wherever the zoomed view stood.
  EXPECT_EQ(Origin().x, 200);
  EXPECT_EQ(Origin().y, 150);
  EXPECT_FLOAT_EQ(hub.GetScaleInfo(), 0.75f);
}

TEST_F(GameCtrlTest, RightClickTogglesTheZoomUnlessBlockedOrAfterADrag) {
  Make(1);
  ctrl->ZoomTo(TPoint{0, 0}, false, 0);
  struct Case {
    bool blocked, drag, toggles;
  } cases[] = {{false, false, true}, {true, false, false}, {false, true, false}};
  for (const Case& c : cases) {
    // The zoom carries over from case to case, so each case compares with the state it started
    // from and not with a fixed value.
    bool before = ctrl->IsZoomed();
    ctrl->SetZoomBlocked(c.blocked);
    ctrl->SetDragJustEnded(c.drag);
    // Code 1 is the press and code 0 the release; both count as handled even when the zoom is
    // blocked.
    EXPECT_TRUE(ctrl->OnMouseButton(TPoint{400, 300}, 1));
    EXPECT_TRUE(ctrl->OnMouseButton(TPoint{400, 300}, 0));
    EXPECT_EQ(ctrl->IsZoomed() != before, c.toggles) << c.blocked << c.drag;
  }
  // A release without a press (the mouse left in between) does nothing.
  ctrl->SetZoomBlocked(false);
  bool before = ctrl->IsZoomed();
  ctrl->OnMouseButton(TPoint{1, 1}, 1);
  ctrl->OnMouseLeave();
  ctrl->OnMouseButton(TPoint{1, 1}, 0);
  EXPECT_EQ(ctrl->IsZoomed(), before);
  EXPECT_FALSE(ctrl->OnMouseButton(TPoint{1, 1}, kButtonMiddleDown));
}

// A help popup about an object (the dry water pump's) scrolls the view to it at the zoom it
// has and opens once the view is there; other zooms wait for it, and the remembered view comes
// back after it.
TEST_F(GameCtrlTest, APopupAboutAnObjectScrollsToItAtItsZoomAndTheViewComesBack) {
  Make(1);
  GGameObject* thing = nullptr;
  ASSERT_TRUE(Level()->FindAnyObject("thing_1", &thing));
  thing->SetPosition(TVec2(1000, 700));
  for (bool zoomed : {false, true}) {
    SCOPED_TRACE(zoomed ? "zoomed" : "not zoomed");
    ctrl->ZoomTo(TPoint{120, 90}, zoomed, 0);
    const float scale = hub.GetScaleInfo();
    ctrl->ScrollToObject(thing, 5, -1, 3, true);
    EXPECT_EQ(ctrl->GetPendingPopup(), 3);
    ctrl->ZoomTo(TPoint{800, 600}, !zoomed, 0);  // refused while the popup is pending
    // The five steps bring the view to the object, and only the tick after them opens the popup
    // and clears the pending number.
    Ticks(5);
    EXPECT_EQ(ctrl->GetPendingPopup(), 3) << "the popup waits for the scroll";
    Ticks(1);
    EXPECT_EQ(ctrl->GetPendingPopup(), 0);
    const TPoint at = ctrl->CenterToOrigin(TVec2(1000, 700), -1);
    // At 0.75 the origin is 1000 * 0.75 - 400 = 350 and 700 * 0.75 - 300 = 225; zoomed in it is
    // 600 and 400. The limits are the furthest origins the view can have at each zoom.
    EXPECT_EQ(Origin().x, std::min(at.x, zoomed ? 800 : 400));
    EXPECT_EQ(Origin().y, std::min(at.y, zoomed ? 600 : 300));
    EXPECT_EQ(ctrl->IsZoomed(), zoomed);
    EXPECT_FLOAT_EQ(hub.GetScaleInfo(), scale);
    ctrl->RestoreView();
    Ticks(10);
    EXPECT_EQ(Origin().x, 120);
    EXPECT_EQ(Origin().y, 90);
  }
  // Without an object there is nothing to scroll to, so no popup may stay pending: a pending one
  // would refuse later zooms.
  ctrl->ScrollToObject(nullptr, 3, 1, 3, true);
  EXPECT_EQ(ctrl->GetPendingPopup(), 0);
}

// The wheel and the keys zoom in and back out, each only one way; blocked, they do nothing.
TEST_F(GameCtrlTest, TheWheelAndTheKeysZoomInAndBackOut) {
  Make(1);
  ctrl->ZoomTo(TPoint{0, 0}, false, 0);
  struct Case {
    const char* what;
    std::function<bool()> input;
    bool blocked, zoomedAfter;
  } cases[] = {
      {"wheel away", [&] { return ctrl->OnMouseButton(TPoint{400, 300}, kButtonWheelAway); }, false, true},
      {"wheel away again", [&] { return ctrl->OnMouseButton(TPoint{400, 300}, kButtonWheelAway); }, false, true},
      {"wheel towards", [&] { return ctrl->OnMouseButton(TPoint{400, 300}, kButtonWheelTowards); }, false, false},
      {"+", [&] { return ctrl->OnChar('+'); }, false, true},
      {"-", [&] { return ctrl->OnChar('-'); }, false, false},
      {"=", [&] { return ctrl->OnChar('='); }, false, true},
      {"- blocked", [&] { return ctrl->OnChar('-'); }, true, true},
  };
  for (const Case& c : cases) {
    ctrl->SetZoomBlocked(c.blocked);
    // The input counts as handled even when it changes nothing, as in the repeated wheel step and
    // the blocked key.
    EXPECT_TRUE(c.input()) << c.what;
    // Enough ticks to finish the zoom, so the next case starts from a view at rest.
    Ticks(6);
    EXPECT_EQ(ctrl->IsZoomed(), c.zoomedAfter) << c.what;
    EXPECT_FLOAT_EQ(hub.GetScaleInfo(), c.zoomedAfter ? 1.0f : 0.75f) << c.what;
  }
  ctrl->SetZoomBlocked(false);
  EXPECT_FALSE(ctrl->OnChar('x'));
  // Zoomed out the world is centred again.
  ctrl->OnChar('-');
  Ticks(6);
  EXPECT_EQ(Origin().x, 200);
  EXPECT_EQ(Origin().y, 150);
}

// A scroll that remembers the player's view gives it back, zoomed in or not; a second scroll
// before that keeps the first view to return to.
TEST_F(GameCtrlTest, AScrollThatRemembersTheViewGivesItBackInBothZooms) {
  for (bool zoomed : {false, true}) {
    SCOPED_TRACE(zoomed ? "zoomed" : "not zoomed");
    Make(1);
    GGameObject* thing = nullptr;
    ASSERT_TRUE(Level()->FindAnyObject("thing_1", &thing));
    thing->SetPosition(TVec2(1000, 700));
    ctrl->ZoomTo(TPoint{100, 50}, zoomed, 0);
    ctrl->ScrollToObject(thing, 5, -1, 0, true);
    Ticks(7);
    // Makes sure the view really left its place; otherwise the return below would prove nothing.
    EXPECT_NE(Origin().x, 100);
    ctrl->ScrollToObject(thing, 5, -1, 0, true);
    Ticks(7);
    ctrl->RestoreView();
    Ticks(7);
    EXPECT_EQ(Origin().x, 100);
    EXPECT_EQ(Origin().y, 50);
    EXPECT_EQ(ctrl->IsZoomed(), zoomed);
    // The next round builds a new screen, so this one has to go first.
    delete wnd;
    wnd = nullptr;
  }
}

// The arrow keys move the view by steps within its bounds; a view the player moved is not
// taken back by a remembered scroll.
TEST_F(GameCtrlTest, TheArrowKeysScrollTheView) {
  Make(1);
  ctrl->ZoomTo(TPoint{100, 50}, true, 0);
  const uint8_t left = 0x82, right = 0x83, up = 0x80, down = 0x81;
  EXPECT_TRUE(ctrl->OnKeyDown(right, 0));
  // A key press moves the view by 40: 100 + 40 = 140 across, and 50 + 40 = 90 down.
  EXPECT_EQ(Origin().x, 140);
  EXPECT_TRUE(ctrl->OnKeyDown(down, 0));
  EXPECT_EQ(Origin().y, 90);
  // Ten steps would go 400 to the left of 140, so the view must stop at 0.
  for (int i = 0; i < 10; ++i) ctrl->OnKeyDown(left, 0);
  EXPECT_EQ(Origin().x, 0);
  EXPECT_TRUE(ctrl->OnKeyDown(up, 0));
  EXPECT_EQ(Origin().y, 50);
  GGameObject* thing = nullptr;
  ASSERT_TRUE(Level()->FindAnyObject("thing_1", &thing));
  thing->SetPosition(TVec2(1000, 700));
  ctrl->ScrollToObject(thing, 5, -1, 0, true);
  Ticks(7);
  // The key press after the scroll makes the current view the player's own, so RestoreView has
  // nothing to give back.
  ctrl->OnKeyDown(left, 0);
  const TVec2 chosen = Origin();
  ctrl->RestoreView();
  Ticks(7);
  EXPECT_EQ(Origin().x, chosen.x);
  EXPECT_EQ(Origin().y, chosen.y);
}

TEST_F(GameCtrlTest, TheScriptFunctionsDriveTheZoomAndGoWithTheControl) {
  Make(1);
  // The fractions are cut on the way to the whole-number parameters: 300.9 becomes 300 and 100.2
  // becomes 100.
  host.script.DoLuaString("CPP_ZoomTo(300.9, 100.2, true, 0)");
  EXPECT_EQ(Origin().x, 300);
  EXPECT_EQ(Origin().y, 100);
  host.script.DoLuaString("CPP_SetZoomBlocked(true) CPP_ToggleZoom()");
  EXPECT_TRUE(ctrl->IsZoomed());
  host.script.DoLuaString("CPP_SetZoomBlocked(false) CPP_SetZoomed(false)");
  EXPECT_FALSE(ctrl->IsZoomed());
  delete wnd;
  wnd = nullptr;
  // The bound functions point at the control, so they have to leave the script state when it is
  // deleted.
  for (const char* name : {"CPP_ZoomTo", "CPP_ScrollToStrObject", "CPP_SetZoomed", "CPP_ToggleZoom", "CPP_SetZoomBlocked"}) {
    EXPECT_EQ(Lua(std::string("type(") + name + ")"), "nil") << name;
  }
}

TEST_F(GameCtrlTest, CenterToOriginUsesTheZoomScale) {
  Make(1);
  // The origin is the scaled point less half the view: 800 * 0.75 - 400 = 200 and 600 * 0.75 - 300
  // = 150. Zoom 2 counts as zoomed in and gives 800 - 400 = 400.
  EXPECT_EQ(ctrl->CenterToOrigin(TVec2(800, 600), 0).x, 200);
  EXPECT_EQ(ctrl->CenterToOrigin(TVec2(800, 600), 0).y, 150);
  EXPECT_EQ(ctrl->CenterToOrigin(TVec2(800, 600), 2).x, 400);
  EXPECT_EQ(ctrl->CenterToOrigin(TVec2(800, 600), -1).x, ctrl->IsZoomed() ? 400 : 200);
}

TEST_F(GameCtrlTest, MovingModesDrawARedFrame) {
  uitest::FakeHost windows;
  uitest::RecordingFront front;
  windows.manager = new TWindowManager();
  SetWindowHost(&windows);
  windows.manager->SetDrawFront(&front);
  Make(1);
  for (int mode : {3, 8, 9, 10, 11, 12}) {
    front.calls.clear();
    Level()->SetGameMode(static_cast<GGameMode>(mode));
    ctrl->Draw();
    std::vector<std::string> expected;
    // Only modes 9 to 11 draw the frame: four strips 7 pixels thick along the edges of the 800 x
    // 600 view, so the right one starts at 793 and the lower one at 593.
    if (mode >= 9 && mode <= 11) expected = {"fill:0,0,7,600", "fill:0,0,800,7", "fill:793,0,800,600", "fill:0,593,800,600"};
    EXPECT_EQ(front.calls, expected) << mode;
  }
  // The screen goes before the window host is reset and its manager deleted, as its windows may
  // still need them while they are destroyed.
  delete wnd;
  wnd = nullptr;
  SetWindowHost(nullptr);
  delete windows.manager;
}

TEST_F(GameCtrlTest, KeysGoToTheCheatsWhenCheatModeIsOn) {
  struct Case {
    int cheatMode;
    int money;
  } cases[] = {{1, 50}, {0, 0}};
  for (const Case& c : cases) {
    hub.OnRunEnd();
    CheatHostMaker() = &MakeLevelCheatHost;
    host.script.DoLuaString(str::Format("gCheatMode = %d", c.cheatMode));
    Make(1);
    ASSERT_NE(Level()->GetLevelStats(), nullptr);
    int before = Level()->GetLevelStats()->GetMoney();
    EXPECT_EQ(ctrl->OnKeyDown('S', 0), c.cheatMode == 1) << c.cheatMode;
    EXPECT_EQ(Level()->GetLevelStats()->GetMoney() - before, c.money) << c.cheatMode;
    // A key without a cheat falls through to the level, which takes none.
    EXPECT_FALSE(ctrl->OnKeyDown('5', 0));
    delete wnd;
    wnd = nullptr;
  }
  hub.OnRunEnd();
  // The maker is shared by the whole process, so it is cleared to keep cheats out of the tests
  // that follow.
  CheatHostMaker() = nullptr;
}

}  // namespace
}  // namespace hudtest
