// Interface controls built by scripts in a dialog: style keys, control events and their
// results, the tutorial block, attaching child controls' objects, and controls without an
// object.
#include "src/gv/gvcontrol.h"

#include <gtest/gtest.h>

#include <string>

#include "src/gv/gv_control_fixture.h"
#include "src/gv/gvchilds.h"
#include "src/gv/gvmanager.h"
#include "src/gv/gvobject.h"

namespace gvtest {
namespace {

class GVBaseControlTest : public GVControlTest {};

TEST_F(GVBaseControlTest, StyleKeysPlaceTheObjectAndADownStateAloneTakesNoHover) {
  Run("gLog = '' "
      "GVImage{ name = 'img', xml_anim = 'ctlbutton', vx = 30, vy = 40, scale = 2, "
      "  rotate = 90, center = { 5 }, states = { down = 'pressed', up = 7, bad = {} } }()");
  GVBaseInterfaceControl* c = Find("img");
  ASSERT_NE(c, nullptr);
  ASSERT_NE(c->GetObject(), nullptr);
  GVObject* o = c->GetObject();
  EXPECT_FLOAT_EQ(o->deltaX, 30);
  EXPECT_FLOAT_EQ(o->deltaY, 40);
  EXPECT_FLOAT_EQ(o->scaling, 2);
  // The style gives degrees and the object holds radians: 90 * 3.1415927 / 180 = 1.5707964.
  EXPECT_FLOAT_EQ(o->rotate, 1.5707964f);
  EXPECT_FLOAT_EQ(o->centerX, 5);
  EXPECT_FLOAT_EQ(o->centerY, 0);  // a missing element keeps its default
  // A numeric state name is mapped through its text, so 7 and '7' give the same key.
  EXPECT_EQ(c->MappedState("up"), GVStateKey(str("7")).Get());
  // The empty table is neither text nor a number, so Init skips it and the lookup gives 0.
  EXPECT_EQ(c->MappedState("bad"), 0u);
  EXPECT_TRUE(c->OnDown(TVec2(0, 0)));
  EXPECT_EQ(StateOf(c), "pressed");
  EXPECT_FALSE(c->OnMove(TVec2(0, 0)));
  // The object already shows pressed; the result reports that a state was mapped, not that it
  // changed.
  EXPECT_EQ(c->OnControlEvent(kGVEventDown), kGVStateOnly);
}

TEST_F(GVBaseControlTest, ResultsSayWhatWasMappedAndANormalFunctionRunsOnceInInit) {
  Run("gLog = '' "
      "GVImage{ name = 'img', xml_anim = 'ctlbutton', "
      "  states = { down = 'pressed', enter = 'hover' }, "
      "  funcs = { normal = function() gLog = gLog .. 'normal;' end, "
      "            down = function() gLog = gLog .. 'down;' end, "
      "            leave = function() gLog = gLog .. 'leave;' end, up = 'not a function' } }()");
  GVBaseInterfaceControl* c = Find("img");
  ASSERT_NE(c, nullptr);
  // Logged before any event is sent from here: Init fires the normal event once, after the
  // functions are stored.
  EXPECT_EQ(Global("gLog"), "normal;");
  // Enter has only a state and leave only a function. The string given for up is not a function,
  // so Init drops it, and blink is mapped nowhere; both give kGVNothing.
  struct Case {
    int event;
    int result;
    const char* log;
  } cases[] = {
      {kGVEventDown, kGVStateAndFunction, "down;"},
      {kGVEventEnter, kGVStateOnly, ""},
      {kGVEventLeave, kGVFunctionOnly, "leave;"},
      {kGVEventUp, kGVNothing, ""},
      {kGVEventBlink, kGVNothing, ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(GVControlEventName(k.event));
    Run("gLog = ''");
    EXPECT_EQ(c->OnControlEvent(k.event), k.result);
    EXPECT_EQ(Global("gLog"), k.log);
  }
  EXPECT_FALSE(c->HasFunction("up"));
}

TEST_F(GVBaseControlTest, ATutorialBlockRefusesEveryEventButNormalAndMove) {
  Run("gLog = '' "
      "GVImage{ name = 'shop', xml_anim = 'ctlbutton', "
      "  states = { normal = 'normal', down = 'pressed', move = 'hover', enter = 'on' }, "
      "  funcs = { move = function() gLog = gLog .. 'move;' end } }()");
  GVBaseInterfaceControl* c = Find("shop");
  ASSERT_NE(c, nullptr);
  // The block goes by the control's name and is asked for again on each event, so it takes effect
  // on a control already built.
  controls.blocked.insert("shop");
  for (int e : {kGVEventDown, kGVEventUp, kGVEventEnter, kGVEventLeave, kGVEventPress, kGVEventDisable,
                kGVEventReinit, kGVEventNormalChecked}) {
    SCOPED_TRACE(GVControlEventName(e));
    EXPECT_EQ(c->OnControlEvent(e), kGVNothing);
    // Down and enter have mapped states, so for them an object still in normal shows that the
    // block stops the state change and not just the result.
    EXPECT_EQ(StateOf(c), "normal");
  }
  EXPECT_EQ(c->OnControlEvent(kGVEventMove), kGVStateAndFunction);
  EXPECT_EQ(StateOf(c), "hover");
  EXPECT_EQ(c->OnControlEvent(kGVEventNormal), kGVStateOnly);
  EXPECT_EQ(StateOf(c), "normal");
  EXPECT_EQ(Global("gLog"), "move;");
}

// One control names a reference the factory cannot make, the other gives none. Both end up without
// an object, but only the failed one loses its visible flag.
TEST_F(GVBaseControlTest, AMissingOrBrokenObjectLeavesAnInertControlWhoseFunctionsStillRun) {
  Run("gLog = '' "
      "GVButton{ name = 'broken', xml_anim = 'nosuchfile@nothing', states = { down = 'pressed' }, "
      "  funcs = { down = function() gLog = gLog .. 'down;' end } }() "
      "GVImage{ name = 'none', funcs = { down = function() gLog = gLog .. 'none;' end } }()");
  GVBaseInterfaceControl* broken = Find("broken");
  GVBaseInterfaceControl* none = Find("none");
  ASSERT_NE(broken, nullptr);
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(broken->GetObject(), nullptr);
  EXPECT_FALSE(broken->GetVisibleField());  // the factory made nothing: invisible
  EXPECT_TRUE(none->GetVisibleField());     // no reference: left as it was
  // A mapped state counts as set even with no object to show it; the second control maps no state,
  // so it reports the function alone.
  EXPECT_EQ(broken->OnControlEvent(kGVEventDown), kGVStateAndFunction);
  EXPECT_EQ(none->OnControlEvent(kGVEventDown), kGVFunctionOnly);
  EXPECT_EQ(Global("gLog"), "down;none;");
  // Without an object the position and scale are only remembered, while SetVisible returns before
  // it stores anything.
  broken->SetPosition(TVec2(1, 2));
  broken->SetVisible(true);
  broken->SetScale(3);
  EXPECT_EQ(broken->SetAnimState(GVStateKey(str("pressed"))), 0);
  EXPECT_FALSE(broken->GetVisibleField());  // without an object visibility stays
}

TEST_F(GVBaseControlTest, ChildControlsBorrowTheirParentsObjectAndOnlyInsideControls) {
  GVManager outside;
  GVFactory::Instance().currentManager = &outside;
  Run("GVImage{ name = 'parent', xml_anim = 'ctlpanel', vx = 10, vy = 10, "
      "  GVButton{ name = 'kid', xml_anim = 'ctlbutton', vx = 5, vy = 6 } }() "
      "Window{ name = 'plain', GVButton{ name = 'loose', xml_anim = 'ctlbutton' } }()");
  GVBaseInterfaceControl* parent = Find("parent");
  GVBaseInterfaceControl* kid = Find("kid");
  GVBaseInterfaceControl* loose = Find("loose");
  ASSERT_NE(parent, nullptr);
  ASSERT_NE(kid, nullptr);
  ASSERT_NE(loose, nullptr);
  ASSERT_NE(kid->GetObject(), nullptr);
  EXPECT_TRUE(kid->IsBorrowed());
  EXPECT_EQ(kid->GetObject()->parent, parent->GetObject());
  EXPECT_EQ(parent->GetObject()->ChildCount(), 1);
  // Inside a window that is not a control: nothing attached, the object stays where it was made.
  EXPECT_FALSE(loose->IsBorrowed());
  EXPECT_EQ(loose->GetObject()->parent, nullptr);
  EXPECT_EQ(loose->GetObject()->GetManager(0), &outside);
  // Deleting the parent deletes the borrowed object with its own; the child does not again.
  delete parent;
  EXPECT_EQ(Find("kid"), nullptr);
  // The factory outlives this test, so it must not keep a pointer to the local manager.
  GVFactory::Instance().currentManager = nullptr;
}

TEST_F(GVBaseControlTest, AChildControlDeletedOnItsOwnTakesBackItsObject) {
  Run("GVImage{ name = 'parent', xml_anim = 'ctlpanel', "
      "  GVButton{ name = 'kid', xml_anim = 'ctlbutton' } }()");
  GVBaseInterfaceControl* parent = Find("parent");
  GVBaseInterfaceControl* kid = Find("kid");
  ASSERT_NE(kid, nullptr);
  ASSERT_TRUE(kid->IsBorrowed());
  delete kid;  // detached first, then its object deleted by itself
  // The destructor goes through the parent's RemoveChild, which takes the object out of the
  // children list and the window out of the parent's.
  EXPECT_EQ(parent->GetObject()->ChildCount(), 0);
  EXPECT_EQ(parent->Children().size(), 0u);
}

// Control b has no object, so the script is passed along the window tree and not along the
// objects.
TEST_F(GVBaseControlTest, SetScriptReachesControlsThroughUnbrokenChainsOnly) {
  Run("GVImage{ name = 'a', xml_anim = 'ctlpanel', "
      "  GVImage{ name = 'b', Window{ name = 'w', GVImage{ name = 'c' } } } }()");
  GVBaseInterfaceControl* a = Find("a");
  ASSERT_NE(a, nullptr);
  TScript* s = ws;
  a->SetScript(s);
  EXPECT_EQ(Find("b")->GetScript(), s);
  // The walk stops at w, a plain window, so c below it is never reached.
  EXPECT_EQ(Find("c")->GetScript(), nullptr);
}

}  // namespace
}  // namespace gvtest
