// Interface layers built by scripts, driven by mouse events through the window manager:
// topmost-first hits and fall-through, hover, buttons and check boxes, drag and drop, the
// script functions by name (per layer and through the dispatcher), re-initialisation after a
// tutorial change, and what a layer forgets when controls or layers go.
#include "src/gv/gvlayer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/gv/gv_control_fixture.h"
#include "src/gv/gvmanager.h"
#include "src/gv/gvobject.h"
#include "src/gv/gvtextobject.h"

namespace gvtest {
namespace {

std::vector<std::string>* g_drops = nullptr;

// A dragable button that logs its drag operations.
class LoggingDragButton : public GVDragableButton {
 public:
  static TWindow* Create() { return new LoggingDragButton(); }
  void OnDragBegin(TVec2 p) override { Rec("begin", p); }
  void OnDrag(TVec2 p) override {
    Rec("drag", p);
    GVDragableButton::OnDrag(p);
  }
  void OnDrop(TVec2 p) override {
    Rec("drop", p);
    GVDragableButton::OnDrop(p);
  }
  void OnDropTarget(GVInterfaceControl* dragged, TVec2 p) override {
    Rec("target(" + dragged->GetName().ToStdString() + ")", p);
  }
  bool Press(TVec2 p) override {
    Rec("press", p);
    return GVDragableButton::Press(p);
  }

 private:
  void Rec(const std::string& what, TVec2 p) {
    g_drops->push_back(GetName().ToStdString() + "." + what + "@" + std::to_string(static_cast<int>(p.x)) + "," +
                       std::to_string(static_cast<int>(p.y)));
  }
};

// Functions that append "name.event;" to gLog, and a button style mapping every event.
const char kPrelude[] =
    "gLog = '' "
    "function Rec(s) return function() gLog = gLog .. s .. ';' end end "
    "function Logged(n) return { down = Rec(n .. '.down'), up = Rec(n .. '.up'), "
    "  enter = Rec(n .. '.enter'), leave = Rec(n .. '.leave'), press = Rec(n .. '.press') } end ";

class GVLayerTest : public GVControlTest {
 protected:
  void SetUp() override {
    GVControlTest::SetUp();
    g_drops = &drops;
    ws->RegisterWindowType("LogDrag", &LoggingDragButton::Create);
    Run(kPrelude);
  }
  void TearDown() override {
    g_drops = nullptr;
    GVControlTest::TearDown();
  }
  GVInterfaceLayer* Layer(const char* name = "main") { return GVInterfaceLayer::From(dialog->FindChild(name, -1)); }
  std::string LogAndClear() {
    std::string s = Global("gLog");
    Run("gLog = ''");
    return s;
  }
  std::vector<std::string> drops;
};

// Two buttons side by side (100..120 and 200..220, rows 100..120).
const char kTwoButtons[] =
    "GVInterfaceLayer{ name = 'main', w = 800, h = 600, xml_anim = 'ctlpanel', "
    "  GVButton{ name = 'a', xml_anim = 'ctlbutton', vx = 100, vy = 100, funcs = Logged('a'), "
    "    states = { normal = 'normal', enter = 'hover', down = 'pressed', leave = 'normal' } }, "
    "  GVButton{ name = 'b', xml_anim = 'ctlbutton', vx = 200, vy = 100, funcs = Logged('b') }, "
    "}()";

TEST_F(GVLayerTest, PressAndReleaseClickTheButtonAndReportTheTutorialAction) {
  Run(kTwoButtons);
  GVInterfaceLayer* layer = Layer();
  ASSERT_NE(layer, nullptr);
  ASSERT_EQ(layer->Controls().size(), 2u);
  GVButton* a = Find<GVButton>("a");
  Move(110, 110);
  EXPECT_EQ(LogAndClear(), "a.enter;");
  EXPECT_EQ(StateOf(a), "hover");
  Down(110, 110);
  EXPECT_EQ(StateOf(a), "pressed");
  Up(110, 110);
  EXPECT_EQ(LogAndClear(), "a.down;a.enter;a.press;");
  EXPECT_EQ(StateOf(a), "hover");
  EXPECT_EQ(controls.pressed, (std::vector<std::string>{"pressed_a"}));
  // The layer's object does not take part; the edge of the button does.
  Move(99, 110);
  EXPECT_EQ(LogAndClear(), "a.leave;");
  EXPECT_EQ(layer->GetHover(), nullptr);
  Move(119, 119);
  EXPECT_EQ(LogAndClear(), "a.enter;");
  Move(120, 110);
  EXPECT_EQ(LogAndClear(), "a.leave;");
}

// A button drawn scaled down (as the shop's Buy buttons are) takes a click where it is drawn,
// its middle among them, and none where only its unscaled picture would reach.
TEST_F(GVLayerTest, AScaledButtonIsHitWhereItIsDrawn) {
  Run("GVInterfaceLayer{ name = 'main', w = 800, h = 600, xml_anim = 'ctlpanel', "
      "  GVButton{ name = 'buy', xml_anim = 'ctlbutton', w = 15, h = 15, vx = 100, vy = 100, scale = 0.76, "
      "    funcs = Logged('buy') }, "
      "}()");
  struct Case {
    int x, y;
    bool pressed;
  } cases[] = {
      {107, 107, true},   // the drawn middle (the picture is 20 x 20, drawn 15.2 x 15.2)
      {100, 100, true},   // the drawn top left
      {114, 114, true},   // inside the drawn bottom right
      {116, 107, false},  // right of the drawn picture, inside the unscaled one
      {107, 117, false},  // below it
      {99, 107, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    Move(c.x, c.y);
    Down(c.x, c.y);
    Up(c.x, c.y);
    const std::string log = LogAndClear();
    EXPECT_EQ(log.find("buy.press;") != std::string::npos, c.pressed) << log;
    Move(300, 300);
    LogAndClear();
  }
}

TEST_F(GVLayerTest, WithoutAPressFunctionNoTutorialActionIsReported) {
  Run("GVInterfaceLayer{ name = 'main', w = 800, h = 600, xml_anim = 'ctlpanel', "
      "  GVButton{ name = 'quiet', xml_anim = 'ctlbutton', vx = 100, vy = 100, states = { press = 'on' } } }()");
  GVButton* b = Find<GVButton>("quiet");
  Down(105, 105);
  Up(105, 105);
  EXPECT_EQ(StateOf(b), "on");
  EXPECT_TRUE(controls.pressed.empty());
  EXPECT_FALSE(b->Press(TVec2(105, 105)));
}

TEST_F(GVLayerTest, AReleaseWithoutAPressOnTheButtonFiresUp) {
  Run(kTwoButtons);
  // Pressed elsewhere, released over a.
  Down(150, 150);
  Move(110, 110);
  Up(110, 110);
  EXPECT_EQ(LogAndClear(), "a.enter;a.up;");
  // Pressed on a, out and back in, released: the press was cancelled by "leave".
  Down(110, 110);
  Move(300, 300);
  Move(111, 111);
  Up(111, 111);
  EXPECT_EQ(LogAndClear(), "a.down;a.leave;a.enter;a.up;");
  EXPECT_TRUE(controls.pressed.empty());
}

TEST_F(GVLayerTest, HoverMovesFromControlToControlAndARepeatedPointDoesNothing) {
  Run(kTwoButtons);
  GVInterfaceLayer* layer = Layer();
  Move(110, 110);
  Move(112, 112);  // within a
  EXPECT_EQ(LogAndClear(), "a.enter;");
  Move(205, 105);
  EXPECT_EQ(LogAndClear(), "a.leave;b.enter;");
  EXPECT_EQ(layer->GetHover(), Find("b"));
  EXPECT_FALSE(layer->OnMouseMove(TPoint{205, 105}));  // the same point
  EXPECT_TRUE(layer->OnMouseMove(TPoint{206, 105}));
  EXPECT_EQ(LogAndClear(), "");
}

TEST_F(GVLayerTest, TheTopmostControlTakesThePressOrLetsItFallToTheOneBelow) {
  auto* below = new uitest::Probe("below", &log, TRect(0, 0, 800, 600));
  below->handles.insert("OnMouseDown");
  dialog->AddChild(below);
  Run("GVInterfaceLayer{ name = 'main', w = 800, h = 600, xml_anim = 'ctlpanel', "
      "  GVImage{ name = 'under', xml_anim = 'ctldisc', vx = 100, vy = 100, funcs = { down = Rec('under.down') } }, "
      "  GVImage{ name = 'over', xml_anim = 'ctldisc', vx = 110, vy = 110, funcs = { up = Rec('over.up') } }, "
      "  GVButton{ name = 'top', xml_anim = 'ctlbutton', vx = 300, vy = 100, funcs = Logged('top') }, "
      "}()");
  GVInterfaceLayer* layer = Layer();
  ASSERT_EQ(layer->Controls().size(), 3u);
  log.clear();
  EXPECT_LT(Find("under")->GetDepth(), Find("over")->GetDepth());
  Down(120, 120);  // both discs: the upper one has nothing for "down"
  EXPECT_EQ(LogAndClear(), "under.down;");
  Up(120, 120);
  EXPECT_EQ(LogAndClear(), "over.up;");
  auto belowLog = [&] {
    uitest::Log out;
    for (const std::string& l : log)
      if (l.rfind("below.", 0) == 0) out.push_back(l);
    return out;
  };
  EXPECT_TRUE(belowLog().empty());
  Down(500, 500);  // no control: the window below gets it
  EXPECT_EQ(belowLog(), (uitest::Log{"below.OnMouseDown((500,500))"}));
}

TEST_F(GVLayerTest, ADisabledOrBlockedButtonSwallowsTheClick) {
  Run("GVInterfaceLayer{ name = 'main', w = 800, h = 600, xml_anim = 'ctlpanel', "
      "  GVButton{ name = 'a', xml_anim = 'ctlbutton', vx = 100, vy = 100, "
      "    funcs = { press = Rec('a.press'), disable = Rec('a.disable'), normal = Rec('a.normal') }, "
      "    states = { normal = 'normal', disable = 'grey', down = 'pressed' } } }()");
  GVButton* a = Find<GVButton>("a");
  EXPECT_EQ(LogAndClear(), "a.normal;");
  a->SetEnabled(false, true);
  a->SetEnabled(false, true);
  EXPECT_EQ(LogAndClear(), "a.disable;");
  EXPECT_EQ(StateOf(a), "grey");
  Down(105, 105);
  Up(105, 105);
  EXPECT_EQ(LogAndClear(), "");
  EXPECT_EQ(StateOf(a), "grey");
  a->SetEnabled(true, true);
  EXPECT_EQ(LogAndClear(), "a.normal;");
  EXPECT_EQ(StateOf(a), "normal");
  // Blocked by the tutorial: the press shows nothing, the release clicks nothing.
  controls.blocked.insert("a");
  Down(105, 105);
  EXPECT_EQ(StateOf(a), "normal");
  Up(105, 105);
  EXPECT_EQ(LogAndClear(), "");
  EXPECT_TRUE(controls.pressed.empty());
}

TEST_F(GVLayerTest, ACheckBoxTogglesAndShowsTheTickedVariants) {
  Run("GVInterfaceLayer{ name = 'main', w = 800, h = 600, xml_anim = 'ctlpanel', "
      "  GVCheckBox{ name = 'sound', xml_anim = 'ctlbutton', vx = 100, vy = 100, "
      "    states = { normal = 'normal', enter = 'hover', normal_ch = 'on', enter_ch = 'on_hover', "
      "               down = 'pressed', down_ch = 'pressed' }, "
      "    funcs = { press = Rec('press'), press_ch = Rec('press_ch') } } }()");
  GVCheckBox* box = Find<GVCheckBox>("sound");
  ASSERT_NE(box, nullptr);
  Move(105, 105);
  Down(105, 105);
  Up(105, 105);
  EXPECT_TRUE(box->IsTicked());
  EXPECT_EQ(StateOf(box), "hover");  // "enter" fired before the toggle
  Down(105, 105);
  Up(105, 105);
  EXPECT_FALSE(box->IsTicked());
  EXPECT_EQ(LogAndClear(), "press_ch;press;");  // "press" is fired once the box changed
  EXPECT_EQ(controls.pressed, (std::vector<std::string>{"pressed_sound", "pressed_sound"}));
  box->SetTicked(true);
  EXPECT_EQ(StateOf(box), "on");
  // The mapping of event indexes, both ways; blink and reinit stay.
  struct Case {
    bool ticked;
    int given;
    const char* state;
  } cases[] = {{true, kGVEventDown, "pressed"}, {false, kGVEventDown + kGVEventNormalChecked, "pressed"},
               {true, kGVEventEnter, "on_hover"}, {false, kGVEventEnter + kGVEventNormalChecked, "hover"},
               {true, kGVEventNormal + kGVEventNormalChecked, "on"}};
  for (const Case& k : cases) {
    box->SetTicked(!k.ticked);
    box->SetTicked(k.ticked);
    EXPECT_NE(box->OnControlEvent(k.given), kGVNothing) << k.given;
    EXPECT_EQ(StateOf(box), k.state) << k.given;
  }
}

TEST_F(GVLayerTest, DragAndDropMoveADragableButtonAndRestoreItsDepth) {
  Run("GVInterfaceLayer{ name = 'main', w = 800, h = 600, xml_anim = 'ctlpanel', vx = 10, vy = 20, "
      "  GVButton{ name = 'fixed', xml_anim = 'ctlbutton', vx = 300, vy = 100, dragable = false }, "
      "  LogDrag{ name = 'd', xml_anim = 'ctlbutton', vx = 100, vy = 100, dragable = true, "
      "    funcs = { press = Rec('d.press') } } }()");
  GVInterfaceLayer* layer = Layer();
  GVBaseInterfaceControl* d = Find("d");
  ASSERT_EQ(layer->Controls().size(), 2u);
  const float depth = d->GetDepth();
  // The layer's object sits at (10, 20): the button covers 110..130 x 120..140 on screen.
  Down(115, 125);
  Move(150, 160);
  EXPECT_TRUE(layer->IsDragging());
  EXPECT_FLOAT_EQ(d->GetDepth(), depth + 100);
  Move(160, 170);
  Move(115, 125);
  Up(115, 125);  // over itself: a click first, then the drop, then the target
  EXPECT_EQ(drops, (std::vector<std::string>{"d.begin@140,140", "d.drag@150,150", "d.drag@105,105",
                                             "d.press@115,125", "d.drop@105,105", "d.target(d)@105,105"}));
  EXPECT_FLOAT_EQ(d->GetDepth(), depth);
  EXPECT_FALSE(layer->IsDragging());
  EXPECT_EQ(layer->GetDragCandidate(), nullptr);
  EXPECT_FLOAT_EQ(d->GetPosition().x, 105);
  // A control that is not dragable: drag begins are asked for and refused, no drop.
  GVBaseInterfaceControl* fixed = Find("fixed");
  Down(315, 125);
  Move(400, 400);
  Move(410, 410);
  EXPECT_FALSE(layer->IsDragging());
  Up(410, 410);
  EXPECT_FLOAT_EQ(fixed->GetPosition().x, 300);
}

TEST_F(GVLayerTest, ScriptFunctionsSetStatesAndTextsByNamePerLayerAndAcrossLayers) {
  Run("GVInterfaceLayer{ name = 'one', w = 800, h = 600, xml_anim = 'ctlpanel', "
      "  GVButton{ name = 'ok', xml_anim = 'ctlbutton' }, GVText{ name = 'ok' }, "
      "  GVText{ name = 'score' } }() "
      "GVInterfaceLayer{ name = 'two', w = 800, h = 600, xml_anim = 'ctlpanel', "
      "  GVButton{ name = 'ok', xml_anim = 'ctlbutton' }, "
      "  GVImage{ name = 'holder', xml_anim = 'ctlpanel', GVButton{ name = 'ok', xml_anim = 'ctlbutton' } } }()");
  GVInterfaceLayer* one = Layer("one");
  GVInterfaceLayer* two = Layer("two");
  ASSERT_NE(one, nullptr);
  ASSERT_NE(two, nullptr);
  auto okOf = [](GVInterfaceLayer* l, bool text) {
    for (TWindow* w : l->Children())
      if (w->GetName() == "ok" && (GVText::From(w) != nullptr) == text) return static_cast<GVBaseInterfaceControl*>(w);
    return static_cast<GVBaseInterfaceControl*>(nullptr);
  };
  GVBaseInterfaceControl* nested = dynamic_cast<GVBaseInterfaceControl*>(two->FindChild("holder")->FindChild("ok"));
  ASSERT_NE(nested, nullptr);
  Run("CPP_SetChildAnimState('ok', 'pressed')");
  EXPECT_EQ(StateOf(okOf(one, false)), "pressed");  // the text of that name is skipped
  EXPECT_EQ(StateOf(okOf(two, false)), "normal");   // later layers are not searched
  Run("CPP_SetChildAnimState_two('ok', 'hover')");
  EXPECT_EQ(StateOf(okOf(two, false)), "hover");
  EXPECT_EQ(StateOf(nested), "hover");  // every match in the layer's subtree
  EXPECT_EQ(StateOf(okOf(one, false)), "pressed");
  Run("CPP_SetChildTextLabel('ok', '#7') CPP_SetChildTextLabel_one('score', 12) CPP_SetChildTextLabel('none', 'x')");
  auto* text = dynamic_cast<GVTextObject*>(okOf(one, true)->GetObject());
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->GetText(), "7");
  EXPECT_EQ(dynamic_cast<GVTextObject*>(Find("score")->GetObject())->GetText(), "12");
}

TEST_F(GVLayerTest, ReinitShowsEachButtonsBlockedOrUnblockedLook) {
  Run("GVInterfaceLayer{ name = 'main', w = 800, h = 600, xml_anim = 'ctlpanel', "
      "  GVButton{ name = 'map', xml_anim = 'ctlbutton', states = { normal = 'normal', disable = 'grey' } }, "
      "  GVButton{ name = 'shop', xml_anim = 'ctlbutton', states = { normal = 'normal', disable = 'grey' } }, "
      "  GVButton{ name = 'off', xml_anim = 'ctlbutton', states = { normal = 'normal', disable = 'grey' } } }()");
  Find<GVButton>("off")->SetEnabled(false, true);
  controls.blocked.insert("map");
  GVChildDispatcher::Instance().ReinitControls();
  EXPECT_EQ(StateOf(Find("map")), "grey");
  EXPECT_EQ(StateOf(Find("shop")), "normal");
  EXPECT_EQ(StateOf(Find("off")), "grey");
  controls.blocked.clear();
  GVChildDispatcher::Instance().ReinitControls();
  EXPECT_EQ(StateOf(Find("map")), "normal");
  EXPECT_EQ(StateOf(Find("off")), "grey");  // still disabled
}

TEST_F(GVLayerTest, ALayersGlobalsGoWithItButNotThoseAnotherLayerOfItsNameBound) {
  Run("GVInterfaceLayer{ name = 'bar', xml_anim = 'ctlpanel' }()");
  GVInterfaceLayer* first = Layer("bar");
  Run("GVInterfaceLayer{ name = 'solo', xml_anim = 'ctlpanel' }()");
  EXPECT_EQ(Global("CPP_SetChildAnimState_solo"), "<function>");
  delete Layer("solo");
  EXPECT_EQ(Global("CPP_SetChildAnimState_solo"), "<nil>");
  EXPECT_EQ(Global("CPP_SetChildTextLabel_solo"), "<nil>");
  // A second layer of the same name binds the globals anew; the first one leaving keeps them.
  Run("GVInterfaceLayer{ name = 'bar', xml_anim = 'ctlpanel', GVButton{ name = 'x', xml_anim = 'ctlbutton' } }()");
  delete first;
  EXPECT_EQ(Global("CPP_SetChildAnimState_bar"), "<function>");
  Run("CPP_SetChildAnimState_bar('x', 'pressed')");
  EXPECT_EQ(StateOf(Find("x")), "pressed");
  EXPECT_EQ(GVChildDispatcher::Instance().Layers().size(), 1u);
  EXPECT_EQ(Global("CPP_SetChildAnimState"), "<function>");
}

TEST_F(GVLayerTest, ARemovedControlLeavesTheListAndIsNoLongerHovered) {
  Run(kTwoButtons);
  GVInterfaceLayer* layer = Layer();
  Move(110, 110);
  Down(110, 110);
  ASSERT_EQ(layer->GetHover(), Find("a"));
  delete Find("a");
  EXPECT_EQ(layer->GetHover(), nullptr);
  EXPECT_EQ(layer->GetDragCandidate(), nullptr);
  EXPECT_EQ(layer->Controls().size(), 1u);
  Move(205, 105);
  Up(205, 105);
  EXPECT_EQ(LogAndClear(), "a.enter;a.down;b.enter;b.up;");
  // Gathering from the tree takes every control below, objects or not.
  Run("GVImage{ name = 'late' }()");
  layer->CollectControls();
  EXPECT_EQ(layer->Controls().size(), 1u);  // 'late' was made in the dialog, not the layer
}

TEST_F(GVLayerTest, GatheredControlsBelowARemovedOneLeaveWithIt) {
  Run("GVInterfaceLayer{ name = 'main', w = 800, h = 600, xml_anim = 'ctlpanel', "
      "  GVImage{ name = 'holder', xml_anim = 'ctlpanel', vx = 100, vy = 100, "
      "    GVButton{ name = 'kid', xml_anim = 'ctlbutton', funcs = Logged('kid') } }, "
      "  GVButton{ name = 'other', xml_anim = 'ctlbutton', vx = 300, vy = 300 } }()");
  GVInterfaceLayer* layer = Layer();
  layer->CollectControls();
  ASSERT_EQ(layer->Controls().size(), 3u);  // holder, kid, other
  Move(105, 105);
  EXPECT_EQ(layer->GetHover(), Find("kid"));
  delete Find("holder");
  EXPECT_EQ(layer->Controls().size(), 1u);
  EXPECT_EQ(layer->GetHover(), nullptr);
  Move(106, 106);
  Down(106, 106);
  Up(106, 106);
  EXPECT_EQ(LogAndClear(), "kid.enter;");
}

TEST_F(GVLayerTest, LayerOptionsAndTheSeparateLayer) {
  Run("GVInterfaceLayer{ name = 'own', xml_anim = 'ctlpanel', draw_delay = 40 }() "
      "GVInterfaceLayer{ name = 'adopted', xml_anim = 'ctlpanel', adopt_to_platform = true }() "
      "GSeparateLayer{ name = 'sep' }()");
  EXPECT_EQ(Layer("own")->GetManager()->GetOwnerWindow(), Layer("own"));
  EXPECT_EQ(Layer("adopted")->GetManager()->GetOwnerWindow(), nullptr);
  EXPECT_TRUE(Layer("own")->OnTimer());  // the redraw timer keeps running
  auto* sep = dynamic_cast<GSeparateLayer*>(dialog->FindChild("sep"));
  ASSERT_NE(sep, nullptr);
  ASSERT_NE(sep->GetManager(), nullptr);
  EXPECT_EQ(sep->GetManager()->GetOwnerWindow(), sep);
  // The factory's manager is back as it was once the layers are made.
  EXPECT_EQ(GVFactory::Instance().currentManager, nullptr);
}

TEST_F(GVLayerTest, FunctionsRunInsideTheSuspendedMainCoroutine) {
  Run(kTwoButtons);
  Run("wakes = 0 return function() while true do WaitForMessage() wakes = wakes + 1 end end");
  ASSERT_TRUE(ws->IsYielded());
  Move(110, 110);
  EXPECT_EQ(Global("gLog"), "a.enter;");
  EXPECT_EQ(Global("wakes"), "1");
  EXPECT_TRUE(ws->IsYielded());
}

}  // namespace
}  // namespace gvtest
