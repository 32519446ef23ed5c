// Interpolators: keys, time and quant, ticks on the frame task list, the five kinds applied to
// an object's effective data, and the ends of a pass.
#include "src/gv/gvinterpolators.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/files/xml.h"
#include "src/gv/gv_effect_fixture.h"
#include "src/gv/gvstates.h"
#include "src/gv/statenames.h"

namespace {

class GVInterpolatorTest : public GVEffectTest {
 protected:
  // An object of one frame whose state "normal" (scaling 2) holds the interpolator element;
  // its frame timer (which ticks running effects as well) fires once a minute.
  std::unique_ptr<GVObject> WithState(const std::string& interpolator, const std::string& more = "",
                                      const char* delay = "60000") {
    PutXml("interp", R"(<d><main id="interp"><images><img name="beds.png"/></images>
        <framelist><frame w="32" h="32" centering="left"/></framelist>
        <states><state id="normal" scaling="2" defdelay=")" + std::string(delay) + "\">" +
                         interpolator + "</state>" + more + "</states></main></d>");
    GVFactory::Instance().ClearCache();
    return Make("interp");
  }
  // The interpolator of the current state.
  static GVDefInterpolator* Current(GVObject* o) {
    GVState* s = o->GetCurrentState();
    return s && s->effects ? dynamic_cast<GVDefInterpolator*>(s->effects->GetItem(0)) : nullptr;
  }
  // An interpolator loaded from an element with the attributes, no owner.
  template <class T>
  static std::unique_ptr<T> Loaded(std::vector<std::pair<const char*, const char*>> attrs, bool* ok = nullptr) {
    TXmlNode doc;
    TXmlNode* e = doc.AddChild("X");
    for (auto& a : attrs) e->SetAttribute(a.first, a.second);
    auto t = std::make_unique<T>();
    bool loaded = t->Load(e, nullptr);
    if (ok) *ok = loaded;
    return t;
  }
};

TEST_F(GVInterpolatorTest, ScaleHalfwayAndBackAtTheEnd) {
  std::unique_ptr<GVObject> o = WithState(R"(<ScaleInterpolator keys="1 2" time="1000" quant="50"/>)");
  ASSERT_TRUE(o);
  GVDefInterpolator* s = Current(o.get());
  ASSERT_TRUE(s);
  EXPECT_TRUE(s->IsRunning());
  EXPECT_FLOAT_EQ(o->effective.scaling, 2.0f);
  Run(500);
  EXPECT_EQ(s->elapsed, 500u);
  EXPECT_TRUE(o->IsDirty());  // a tick marks the data for a rebuild
  manager.Update();
  EXPECT_FLOAT_EQ(o->effective.scaling, 3.0f);  // 1.5 x the state's 2
  Run(500);
  manager.Update();
  EXPECT_FLOAT_EQ(o->effective.scaling, 2.0f);
}

TEST_F(GVInterpolatorTest, FrameAdvancesTickItToo) {
  // Its own timer every 50 ms, and the object's frame timer every 100 ms.
  std::unique_ptr<GVObject> o = WithState(R"(<ScaleInterpolator keys="1 2" time="1000" quant="50"/>)", "", "100");
  ASSERT_TRUE(o);
  ASSERT_TRUE(o->GetTimer());  // a still picture, kept ticking for its running effect
  GVDefInterpolator* s = Current(o.get());
  ASSERT_TRUE(s);
  Run(100);
  EXPECT_EQ(s->elapsed, 150u);
}

TEST_F(GVInterpolatorTest, TimeAndQuantReading) {
  // The default time in a state is its frames times its delay: 4 x 120.
  PutXml("four", R"(<d><main id="four"><images><img name="beds.png"/></images>
      <framelist><frame w="32" h="32"/><frame x="32" w="32" h="32"/><frame x="64" w="32" h="32"/>
      <frame x="96" w="32" h="32"/></framelist>
      <states><state id="normal" defdelay="120"><AlphaInterpolator keys="1 0"/></state></states></main></d>)");
  std::unique_ptr<GVObject> o = Make("four");
  ASSERT_TRUE(o);
  ASSERT_TRUE(Current(o.get()));
  EXPECT_EQ(Current(o.get())->time, 480u);
  EXPECT_EQ(Current(o.get())->quant, 30u);
  struct Case {
    const char *time, *quant;
    unsigned wantTime, wantQuant;
  } cases[] = {
      {"0x100", "010", 256, 8}, {"1000", "30", 1000, 30}, {"", "", 100, 30}, {"12ms", "0X1f", 12, 31},
  };
  for (const Case& c : cases) {
    auto a = Loaded<GVScaleInterpolator>({{"keys", "1"}, {"time", c.time}, {"quant", c.quant}});
    EXPECT_EQ(a->time, c.wantTime) << c.time;
    EXPECT_EQ(a->quant, c.wantQuant) << c.quant;
  }
  auto r = Loaded<GVScaleInterpolator>({{"keys", "1"}, {"repeat", "0"}, {"targets", "2"}, {"enable", "0"}});
  EXPECT_FALSE(r->repeat);
  EXPECT_EQ(r->targets, GVEffect::kApply);  // never read
  EXPECT_TRUE(r->enabled);
}

TEST_F(GVInterpolatorTest, KeyTexts) {
  struct Case {
    const char* text;
    std::vector<float> numbers;
  } cases[] = {
      {"0, 0.5 1", {0, 0.5f, 1}}, {"+2", {2}}, {"1-2", {1}}, {"1e3", {1000, 3}},
      {"", {}},                   {"abc", {}}, {"-1.5;x;.25", {-1.5f, 0.25f}},
  };
  for (const Case& c : cases) EXPECT_EQ(GVParseKeyNumbers(c.text), c.numbers) << c.text;
  bool ok = true;
  Loaded<GVScaleInterpolator>({{"keys", "none"}}, &ok);
  EXPECT_FALSE(ok);
  Loaded<GVDeltaMoveInterpolator>({{"keys", "5"}}, &ok);
  EXPECT_FALSE(ok);
  auto pair = Loaded<GVDeltaMoveInterpolator>({{"keys", "1 2 3"}}, &ok);
  EXPECT_TRUE(ok);
  ASSERT_EQ(pair->keys.size(), 1u);
  EXPECT_EQ(pair->keys[0].x, 1);
  EXPECT_EQ(pair->keys[0].y, 2);
  EXPECT_EQ(pair->keyCount, 1);
}

TEST_F(GVInterpolatorTest, SpeedAndDisabledTicks) {
  std::unique_ptr<GVObject> o = WithState(R"(<AlphaInterpolator keys="1 0" time="300"/>)");
  ASSERT_TRUE(o);
  GVDefInterpolator* a = Current(o.get());
  ASSERT_TRUE(a);
  o->speed = 2;  // slows the object down
  Run(30);
  EXPECT_EQ(a->elapsed, 15u);
  o->speed = 0;  // no division fault: the largest step
  a->Tick(nullptr);
  o->speed = 1;
  a->elapsed = 60;
  a->SetEnabled(false);
  ASSERT_TRUE(a->GetTimer());
  Run(30);
  EXPECT_EQ(a->elapsed, 60u);
  EXPECT_FALSE(a->GetTimer()->IsScheduled());
  // A new start runs it from 0 again.
  a->SetEnabled(true);
  ASSERT_TRUE(a->Start());
  EXPECT_EQ(a->elapsed, 0u);
  EXPECT_TRUE(a->GetTimer()->IsScheduled());
}

TEST_F(GVInterpolatorTest, DeltaMoveAndRotate) {
  std::unique_ptr<GVObject> m = WithState(R"(<DeltaMoveInterpolator keys="0 0 10 -20" time="100" quant="25"/>)");
  ASSERT_TRUE(m);
  float x0 = m->effective.deltaX, y0 = m->effective.deltaY;
  Run(50);
  manager.Update();
  EXPECT_FLOAT_EQ(m->effective.deltaX - x0, 5);
  EXPECT_FLOAT_EQ(m->effective.deltaY - y0, -10);
  m.reset();

  std::unique_ptr<GVObject> r = WithState(R"(<RotateInterpolator keys="0.1 0.1"/>)");
  ASSERT_TRUE(r);
  float before = r->effective.rotate;
  for (int i = 1; i <= 3; ++i) {
    r->dirty = true;
    manager.Update();
    EXPECT_NEAR(r->effective.rotate - before, 0.1f * static_cast<float>(i), 1e-5f) << i;
  }
}

TEST_F(GVInterpolatorTest, EndsOfAPass) {
  GVData d;
  struct Case {
    const char* keys;
    const char* time;
    const char* repeat;
    unsigned elapsed;
    float want;
    const char* what;
  } cases[] = {
      {"1 2", "0", "1", 500, 1, "time 0 with repeat: always the first step"},
      {"1 2", "0", "0", 500, 2, "time 0 without repeat: ended at once"},
      {"3", "100", "1", 50, 3, "one key is a constant"},
      {"3", "100", "0", 500, 3, "one key after the end"},
      {"1 2", "100", "0", 100, 2, "at the end of a pass without repeat"},
      {"1 2 4", "100", "0", 100000, 4, "long after the end: the last key holds"},
      {"1 2 4", "100", "0", 2147483673u, 4, "t x 2 past 32 bits (it would wrap to 50)"},
      {"1 2", "100", "1", 150, 1.5f, "the second pass"},
  };
  for (const Case& c : cases) {
    auto s = Loaded<GVScaleInterpolator>({{"keys", c.keys}, {"time", c.time}, {"repeat", c.repeat}});
    s->elapsed = c.elapsed;
    d.scaling = 1;
    s->Apply(d);
    EXPECT_FLOAT_EQ(d.scaling, c.want) << c.what;
    EXPECT_EQ(s->lastData, &d);
  }
  // Elapsed stops at its limit without repeat instead of wrapping to the start.
  auto s = Loaded<GVScaleInterpolator>({{"keys", "1 2"}, {"repeat", "0"}});
  s->elapsed = 4294967290u;
  s->Tick(nullptr);
  EXPECT_EQ(s->elapsed, 4294967295u);
}

TEST_F(GVInterpolatorTest, SplinePointsAndTheEnd) {
  TVec2 p0(0, 0), p1(10, 20), p2(30, 40), p3(50, 0);
  TVec2 at0 = GVSplineMoveInterpolator::SplinePoint(p0, p1, p2, p3, 0);
  EXPECT_FLOAT_EQ(at0.x, 10.5f);
  EXPECT_FLOAT_EQ(at0.y, 20.5f);
  TVec2 mid = GVSplineMoveInterpolator::SplinePoint(p0, p1, p2, p3, 0.5f);
  // Weights at 0.5: -0.125, 1.125, 1.125, -0.125.
  EXPECT_FLOAT_EQ(mid.x, 0.5f * (1.125f * 10 + 1.125f * 30 - 0.125f * 50) + 0.5f);
  EXPECT_FLOAT_EQ(mid.y, 0.5f * (1.125f * 20 + 1.125f * 40) + 0.5f);
  // A non-repeating spline sends its object to "nextstate" once its last pair is reached.
  std::unique_ptr<GVObject> o = WithState(
      R"(<SplineMoveInterpolator keys="0 0 10 0 20 10" time="100" quant="10" repeat="0" nextstate="idle"/>)",
      R"(<state id="idle" alpha="0.5"/>)");
  ASSERT_TRUE(o);
  auto* spline = dynamic_cast<GVSplineMoveInterpolator*>(Current(o.get()));
  ASSERT_TRUE(spline);
  EXPECT_EQ(spline->nextState, "idle");
  EXPECT_FALSE(spline->capture);  // taken at the first rebuild
  float baseX = spline->baseX;
  Run(100);
  manager.Update();
  EXPECT_EQ(o->GetCurrentStateKey(), DefaultStateKey());  // at the nominal end, still moving
  EXPECT_FLOAT_EQ(o->effective.deltaX, baseX + 20.5f);
  Run(50);
  manager.Update();
  EXPECT_EQ(o->GetCurrentStateKey(), GVStateKey(str("idle")).Get());
  EXPECT_FALSE(spline->IsRunning());
  manager.Update();
  EXPECT_FLOAT_EQ(o->effective.alpha, 0.5f);  // the new state's data follows
}

TEST_F(GVInterpolatorTest, RepeatingSplineWrapsItsNeighbours) {
  auto s = Loaded<GVSplineMoveInterpolator>({{"keys", "0 0 10 0 10 10"}, {"time", "300"}});
  GVData d;
  s->capture = true;
  s->elapsed = 0;
  s->Apply(d);  // index 0: P0 is the last pair
  TVec2 want = GVSplineMoveInterpolator::SplinePoint(TVec2(10, 10), TVec2(0, 0), TVec2(10, 0), TVec2(10, 10), 0);
  EXPECT_FLOAT_EQ(d.deltaX, want.x);
  EXPECT_FLOAT_EQ(d.deltaY, want.y);
  s->elapsed = 150;  // x = 150 x 2 / 300 = 1: the second pair
  s->Apply(d);
  EXPECT_FLOAT_EQ(d.deltaX, 10.5f);  // the base (0, 0) was captured once
  EXPECT_FLOAT_EQ(d.deltaY, 0.5f);
}

TEST_F(GVInterpolatorTest, CopiesAndStartsWithoutAManager) {
  auto s = Loaded<GVSplineMoveInterpolator>(
      {{"keys", "1 2 3 4"}, {"time", "70"}, {"quant", "7"}, {"repeat", "0"}, {"nextstate", "idle"}, {"id", "x"}});
  s->SetEnabled(false);
  GVSplineMoveInterpolator c;
  ASSERT_TRUE(s->CopyTo(&c));
  EXPECT_EQ(c.time, 70u);
  EXPECT_EQ(c.quant, 7u);
  EXPECT_EQ(c.keyCount, 2);
  EXPECT_EQ(c.keys.size(), 2u);
  EXPECT_FALSE(c.repeat);
  EXPECT_EQ(c.nextState, "idle");
  EXPECT_TRUE(c.enabled);
  EXPECT_EQ(c.id, "");
  GVScaleInterpolator other;
  EXPECT_EQ(s->CopyTo(&other), nullptr);  // another kind
  // Nothing drives an interpolator of an object in no manager: it stays idle.
  GVObject loose;
  c.Bind(&loose);
  EXPECT_FALSE(c.Start());
  EXPECT_FALSE(c.GetTimer());
}

}  // namespace
