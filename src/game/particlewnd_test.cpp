/*
 * Runs the particle windows against a clock moved by hand and checks their loci, visibility and
 * Lua state. The fixture attaches a script first, because emitters bind CPP_OnPrtInitComplete in
 * it, and then makes a root window. Add puts a window under the root and initialises it from a Lua
 * style; Tick moves the clock and runs the root's tasks, which sets off the window timers. FX_fly
 * takes Lua text as well as a path, so the tests pass small scripts that record what happens to
 * them.
 */
#include "src/game/particlewnd.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/script/luawrap.h"
#include "core/ui/ui_test_fixture.h"
#include "core/ui/windowstyle.h"
#include "src/game/levelparts.h"
#include "src/game/mediator.h"

namespace {

// An effect script that logs every value given to gActive ("true,false,").
const char* kLoggingEffect =
    "gActive = nil; local store = {};"
    "setmetatable(_G, {__newindex = function(t, k, v)"
    "  if k == 'gActive' then rawset(t, 'log', (rawget(t, 'log') or '') .. tostring(v) .. ',');"
    "    store[k] = v else rawset(t, k, v) end end,"
    " __index = function(t, k) return store[k] end})";

class Source : public GFinishMobileLstnr {
 public:
  // Keeps the steps in order, so a test sees both how many ticks arrived and how long each was.
  void Update(int ms) override { steps.push_back(ms); }
  void OnMoveFinished() override {}
  TLuaParticleSystem* GetParticleSystem() override { return &system; }
  std::vector<int> steps;
  TLuaParticleSystem system;
};

class FieldView : public GParticleFieldView {
 public:
  TVec2 GetFieldOffset() const override { return offset; }
  float GetFieldScale() const override { return scale; }
  TVec2 offset{0, 0};
  float scale = 1.0f;
};

class ParticleWndTest : public uitest::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    wm->AttachScript(new uitest::RecordingScript());
    MakeRoot();
  }
  void TearDown() override {
    for (TLuaTable* t : tables_) delete t;
    tables_.clear();
    // The view can be a local of the test that has just ended, so the global pointer must not
    // outlive it.
    SetParticleFieldView(nullptr);
    UiTest::TearDown();
  }
  TWindowStyle Style(const std::string& lua) {
    TScript* s = wm->GetScript();
    s->DoLuaString(str(("__style = " + lua).c_str()));
    TLuaTable* t = s->GetGlobalTable("__style");
    // The fixture keeps the table until TearDown, so it outlives the TWindowStyle built on it.
    tables_.push_back(t);
    return TWindowStyle(t);
  }
  template <class W>
  W* Add(W* window, const std::string& style, TRect rect = TRect(0, 0, 200, 100)) {
    // Set before Init, because TPRoaming::Init takes the radius of its start circle from the
    // window's size.
    window->SetRect(rect);
    root->AddChild(window, true);
    TWindowStyle st = Style(style);
    window->Init(st);
    return window;
  }
  // Advances the clock and runs the root screen's timers.
  void Tick(unsigned ms) {
    Advance(ms);
    root->RunTasks(0);
  }
  // The logging script keeps gActive in a local store and not in _G, so each assignment reaches
  // __newindex and is added to the log, even when the value repeats.
  static std::string Log(TLuaParticleSystem* system) {
    return system->GetScript()->GetGlobalString("log").ToStdString();
  }
  // Goes through Lua, so the binding is tested along with the function.
  void InitComplete() { wm->GetScript()->DoLuaString("CPP_OnPrtInitComplete()"); }
  bool InitCompleteBound() {
    // Turns the nil test into 1 or 0, which can be read back as a number.
    wm->GetScript()->DoLuaString("__bound = CPP_OnPrtInitComplete ~= nil and 1 or 0");
    return wm->GetScript()->GetGlobalNumber("__bound") == 1;
  }

  std::vector<TLuaTable*> tables_;
};

TEST_F(ParticleWndTest, ALayerRunsItsSourcesAtTwoThirdsOfRealTime) {
  // 225 ms gives exactly 150, the longest step kept, while 227 gives 151 and falls back to 16. 10
  // ms gives 20 / 3, cut to 6. A clock that reads 5 after 10 wraps to a huge difference and also
  // ends at 16.
  struct Case {
    unsigned now, last, step;
  } cases[] = {{30, 0, 20}, {300, 0, 16}, {225, 0, 150}, {227, 0, 16}, {1010, 1000, 6}, {5, 10, 16}};
  for (const Case& c : cases) EXPECT_EQ(particle_layer::TickStep(c.now, c.last), c.step) << c.now;

  auto* layer = Add(new particle_layer(), "{name = 'fx'}");
  Source a, b;
  particle_layerLocus la, lb;
  layer->AddSource(&a, &la);
  // A null source is ignored, so the count below stays at two.
  layer->AddSource(nullptr, nullptr);
  layer->AddSource(&b, &lb);
  EXPECT_EQ(layer->Sources().size(), 2u);
  Tick(30);
  // 300 ms would give 200, which is over the limit, so the second step is 16.
  Tick(300);
  EXPECT_EQ(a.steps, (std::vector<int>{20, 16}));
  EXPECT_EQ(b.steps, a.steps);
  // The source's system got the locus and went quiet.
  a.system.GetScript()->DoLuaString("__a = gActive == false and 1 or 0");
  EXPECT_EQ(a.system.GetScript()->GetGlobalNumber("__a"), 1);
  EXPECT_EQ(a.system.GetRegistered().size(), 1u);
}

TEST_F(ParticleWndTest, ASecondLayerOfTheSameNameLeavesTheFirstRegistered) {
  auto* first = Add(new particle_layer(), "{name = 'fx'}");
  auto* second = Add(new particle_layer(), "{name = 'fx'}");
  EXPECT_EQ(particle_layer::FindParticleLayer("fx"), first);
  // The second layer has no entry, so only deleting the first may empty the registry.
  delete second;
  EXPECT_EQ(particle_layer::FindParticleLayer("fx"), first);
  delete first;
  EXPECT_EQ(particle_layer::FindParticleLayer("fx"), nullptr);
}

TEST_F(ParticleWndTest, LaunchShowsTheEmitterForItsSteps) {
  auto* layer = Add(new particle_layer(), "{name = 'fx'}");
  // The long brackets carry the script into the style without escaping its quotes.
  auto* one = Add(new GFlyEmitter(), "{RenderTo = 'fx', FX_fly = [[" + std::string(kLoggingEffect) + "]]}");
  auto* five = Add(new GFlyEmitter(), "{RenderTo = 'fx', FX_fly = [[" + std::string(kLoggingEffect) + "]]}");
  EXPECT_FALSE(one->IsVisible());
  InitComplete();
  ASSERT_EQ(one->GetRenderLayer(), layer);
  EXPECT_EQ(layer->Sources().size(), 2u);

  one->Launch(1);
  // The effect script loads last and starts with gActive = nil, so the log is still empty before
  // the launch. A launch of one step finishes inside Start, so OnMoveFinished logs false before
  // Launch logs true, and the window is hidden again.
  EXPECT_EQ(Log(one->GetParticleSystem()), "false,true,");
  EXPECT_FALSE(one->IsVisible());

  five->Launch(5);
  EXPECT_TRUE(five->IsVisible());
  EXPECT_EQ(Log(five->GetParticleSystem()), "true,");
  // Launch takes the first of the five steps itself, so three ticks leave the window visible and
  // the fourth hides it.
  for (int tick = 1; tick <= 3; ++tick) {
    // 15 ms is longer than the layer's 10 ms period, so each call gives one layer tick.
    Tick(15);
    EXPECT_TRUE(five->IsVisible()) << tick;
  }
  Tick(15);
  EXPECT_FALSE(five->IsVisible());
  EXPECT_EQ(Log(five->GetParticleSystem()), "true,false,");
  // It can be launched again.
  five->Launch(2);
  EXPECT_TRUE(five->IsVisible());
}

TEST_F(ParticleWndTest, StartAndFlyPositionsAddTheOffset) {
  auto* e = Add(new GFlyEmitter(), "{}");
  e->mOffsetX = 5;
  e->mOffsetY = -2;
  // The mover keeps 10.7, but SetFlyPosition receives the whole number 10, and 10 + 5 = 15. In the
  // same way 20.2 becomes 20 and 20 - 2 = 18.
  e->SetStart(10.7f, 20.2f);
  EXPECT_EQ(e->GetRect().left, 15);
  EXPECT_EQ(e->GetRect().top, 18);
  EXPECT_FLOAT_EQ(e->GetLocus().mX, 15);
  EXPECT_FLOAT_EQ(e->GetLocus().mY, 18);
  EXPECT_FLOAT_EQ(e->mX, 15);
  EXPECT_FLOAT_EQ(e->GetMover().mX, 10.7f);
}

TEST_F(ParticleWndTest, TheInitFunctionIsBoundWhileEmittersExist) {
  EXPECT_FALSE(InitCompleteBound());
  auto* a = Add(new GFlyEmitter(), "{}");
  auto* b = Add(new GFlyEmitter(), "{}");
  EXPECT_TRUE(InitCompleteBound());
  // The emitter that made the binding goes first, and the binding must last until the other one is
  // gone.
  delete a;
  EXPECT_TRUE(InitCompleteBound());
  delete b;
  EXPECT_FALSE(InitCompleteBound());
  EXPECT_TRUE(GFlyEmitter::LiveEmitters().empty());
}

TEST_F(ParticleWndTest, AnEmitterFindsALayerMadeLater) {
  auto* e = Add(new GFlyEmitter(), "{RenderTo = 'late'}");
  // With no layer of that name the emitter stays unattached, and the second call has to search
  // again.
  InitComplete();
  EXPECT_EQ(e->GetRenderLayer(), nullptr);
  auto* layer = Add(new particle_layer(), "{name = 'late'}");
  InitComplete();
  EXPECT_EQ(e->GetRenderLayer(), layer);
  // The locus starts at the window's corner when the layer is found.
  EXPECT_FLOAT_EQ(e->GetLocus().mX, static_cast<float>(e->GetRect().left));
  InitComplete();  // found once: not added again
  EXPECT_EQ(layer->Sources().size(), 1u);
}

TEST_F(ParticleWndTest, DestroyedEmittersAndLayersForgetEachOther) {
  auto* layer = Add(new particle_layer(), "{name = 'fx'}");
  auto* a = Add(new GFlyEmitter(), "{RenderTo = 'fx'}");
  auto* b = Add(new GFlyEmitter(), "{RenderTo = 'fx'}");
  InitComplete();
  a->Launch(10);
  b->Launch(10);
  // The destructor must take the launched emitter out of the layer, or the next Tick would update
  // a deleted source.
  delete a;  // launched and listed
  ASSERT_EQ(layer->Sources().size(), 1u);
  Tick(15);
  // Now the layer goes first. ForgetLayer clears the pointer, so deleting b does not reach the
  // deleted layer.
  delete layer;
  EXPECT_EQ(b->GetRenderLayer(), nullptr);
  delete b;
  EXPECT_TRUE(GFlyEmitter::LiveEmitters().empty());
}

TEST_F(ParticleWndTest, ASimpleEffectStepsByItsUpdateTime) {
  auto* fx = Add(new TPSimple(),
                 "{FX_LocalPos_X = 12, FX_LocalPos_Y = 34, update_time = 40, PlayFX_OnShow = true,"
                 " FX_fly = [[function Start() started = 1 end function Update(s) total = (total or 0) + s end]]}");
  EXPECT_FLOAT_EQ(fx->GetLocus().mX, 12);
  EXPECT_FLOAT_EQ(fx->GetLocus().mY, 34);
  TScript* s = fx->GetParticleSystem()->GetScript();
  // Init calls the script's own Start because PlayFX_OnShow is true.
  EXPECT_EQ(s->GetGlobalNumber("started"), 1);
  Tick(40);
  Tick(100);  // one fixed step per tick
  // The script receives seconds, so two steps of 40 ms add 0.04 each, although 140 ms have passed.
  EXPECT_DOUBLE_EQ(s->GetGlobalNumber("total"), 0.08);

  // The script switches itself on while loading. PlayFX_OnShow defaults to false and there is no
  // End function, so Init sets gActive to false afterwards.
  auto* quiet = Add(new TPSimple(), "{FX_fly = [[gActive = true]]}");
  quiet->GetParticleSystem()->GetScript()->DoLuaString("__a = gActive == false and 1 or 0");
  EXPECT_EQ(quiet->GetParticleSystem()->GetScript()->GetGlobalNumber("__a"), 1);
  EXPECT_EQ(quiet->GetUpdateTime(), 16);
}

TEST_F(ParticleWndTest, ParticleWindowsTakeNoInput) {
  auto* fx = Add(new TPSimple(), "{}");
  auto* e = Add(new GFlyEmitter(), "{}");
  for (TWindow* w : std::vector<TWindow*>{fx, e}) {
    EXPECT_FALSE(w->OnMouseDown(TPoint{1, 1}));
    EXPECT_FALSE(w->OnMouseUp(TPoint{1, 1}));
    EXPECT_FALSE(w->OnKeyDown('A', 0));
  }
}

TEST_F(ParticleWndTest, RoamStepsFollowTheirRules) {
  // The smaller side of 100 gives a limit of 37.5, so with radius 10 the cross product must reach
  // 375. From 50 right, a step straight up gives 500 and passes, while one straight left gives 0.
  // From (215, 50) the step (-6, 8) comes closer and gives 115 * 8 = 920, so it is taken although
  // it ends outside.
  const float w = 200, h = 100, r = 10;
  const TVec2 centre(100, 50);
  struct Case {
    const char* what;
    TVec2 roam, step;
    bool accepted;
  } cases[] = {
      {"10 from the centre, farther out", TVec2(110, 50), TVec2(10, 0), true},
      {"10 from the centre, sideways out", TVec2(110, 50), TVec2(0, 10), true},
      {"10 from the centre, inward", TVec2(110, 50), TVec2(-10, 0), false},
      {"50 right, straight left", TVec2(150, 50), TVec2(-10, 0), false},
      {"50 right, straight right", TVec2(150, 50), TVec2(10, 0), false},
      {"50 right, straight up", TVec2(150, 50), TVec2(0, -10), true},
      {"50 right, straight down", TVec2(150, 50), TVec2(0, 10), true},
      {"leaving the rectangle outward", TVec2(150, 5), TVec2(0, -10), false},
      {"outside, coming closer sideways", TVec2(215, 50), TVec2(-6, 8), true},
      {"outside, coming closer straight", TVec2(215, 50), TVec2(-10, 0), false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TPRoaming::AcceptRoamStep(c.roam, c.step, w, h, r), c.accepted) << c.what;

  // Driven by the window: no accepted step ends outside unless it came closer to the centre.
  auto* fx = Add(new TPRoaming(), "{roam_radius = 10, time_to_roam = 0}");
  // Replaces the seed taken from the application time, so the walk is the same on each run.
  fx->Random().Seed(12345);
  TVec2 before(fx->GetRoamLocus().mX, fx->GetRoamLocus().mY);
  int moves = 0;
  for (int i = 0; i < 3000; ++i) {
    Tick(16);
    TVec2 now(fx->GetRoamLocus().mX, fx->GetRoamLocus().mY);
    // Refused steps leave the point where it was, so only real moves are checked.
    if (now.x != before.x || now.y != before.y) {
      ++moves;
      // An accepted step is roam_radius long in whatever direction it goes.
      EXPECT_NEAR(std::hypot(now.x - before.x, now.y - before.y), 10.0, 1e-3);
      bool inside = now.x > 0 && now.x < w && now.y > 0 && now.y < h;
      if (!inside) {
        EXPECT_LT(std::hypot(now.x - centre.x, now.y - centre.y),
                  std::hypot(before.x - centre.x, before.y - centre.y));
      }
    }
    before = now;
  }
  // Without this the loop would also pass if the point never moved.
  EXPECT_GT(moves, 100);
}

TEST_F(ParticleWndTest, TheRoamPointStartsOnACircleAroundTheLocus) {
  auto* fx = Add(new TPRoaming(), "{FX_LocalPos_X = 100, FX_LocalPos_Y = 50}");
  // Read before any tick, since OnTimer can move both points.
  float dx = fx->GetRoamLocus().mX - 100, dy = fx->GetRoamLocus().mY - 50;
  EXPECT_NEAR(std::hypot(dx, dy), 50.0, 1e-3);  // the smaller half of 200 x 100
}

TEST_F(ParticleWndTest, AFieldEffectStaysOnItsFieldPoint) {
  FieldView view;
  SetParticleFieldView(&view);
  auto* fx = Add(new TPTiedToField(), "{}", TRect(30, 40, 130, 140));
  fx->SetFieldPoint(TVec2(300, 200));
  Tick(16);
  EXPECT_FLOAT_EQ(fx->GetLocus().mX, 300 - 30);
  EXPECT_FLOAT_EQ(fx->GetLocus().mY, 200 - 40);
  // The offset is subtracted, so 25 moves the locus left to 245 and -10 moves it down to 170.
  view.offset = TVec2(25, -10);
  Tick(16);
  EXPECT_FLOAT_EQ(fx->GetLocus().mX, 300 - 30 - 25);
  EXPECT_FLOAT_EQ(fx->GetLocus().mY, 200 - 40 + 10);
  view.scale = 2;
  Tick(16);
  // Only the field point is doubled: 600 - 55 = 545.
  EXPECT_FLOAT_EQ(fx->GetLocus().mX, 600 - 30 - 25);
}

// The game's view is the level hub's: its playfield control's offset and its scale.
TEST_F(ParticleWndTest, TheLevelViewIsTheHubsOffsetAndScale) {
  class Control : public GGameCtrlBase {
   public:
    TVec2 GetFieldOffset() override { return TVec2(25, -10); }
  } control;
  GLogicalMediator& hub = GLogicalMediator::Instance();
  SetParticleFieldView(LevelFieldView());
  auto* fx = Add(new TPTiedToField(), "{}", TRect(30, 40, 130, 140));
  fx->SetFieldPoint(TVec2(300, 200));
  Tick(16);
  EXPECT_FLOAT_EQ(fx->GetLocus().mX, 300 - 30);  // no level screen: no offset, scale 1
  // The hub now reports the control's offset, which the view passes on without being installed
  // again.
  hub.SetGameCtrl(&control);
  hub.SetFieldScale(2);
  Tick(16);
  EXPECT_FLOAT_EQ(fx->GetLocus().mX, 600 - 30 - 25);
  EXPECT_FLOAT_EQ(fx->GetLocus().mY, 400 - 40 + 10);
  // The hub is shared by the whole process, so the local control and the scale of 2 must not reach
  // later tests.
  hub.ClearWindows();
  hub.SetFieldScale(1);
}

TEST_F(ParticleWndTest, AContouredEffectWithoutAnObjectReportsEveryPointOutside) {
  auto* fx = Add(new TPVOContoured(), "{}");
  PHitTester* tester = fx->GetHitTester();
  ASSERT_NE(tester, nullptr);
  // Init alone creates and registers the tester, without a call to SetVisualObject.
  EXPECT_EQ(fx->GetParticleSystem()->GetRegistered().size(), 2u);  // dHitTest, dLocus
  TParticleState particle;
  float data[4] = {5, 5, 0, 0};
  // One slot of two floats is the least that PHitTester would read as a position. With no object
  // set it is not looked at, and the result is 1.
  uint8_t widths[1] = {2};
  particle.data = data;
  particle.widths = widths;
  particle.DefineSlots(0, widths, 1);
  particle.floats = 2;
  TParticleEvalContext context;
  ASSERT_TRUE(tester->Evaluate(&particle, &context));
  ASSERT_EQ(context.top, 1);
  EXPECT_EQ(context.stack.Slot(0)[0], 1.0f);
}

}  // namespace
