// The game effects on a real object: what each draws on the recording front (or asks of the
// navigation grid), their attributes, the glow's pulse and targets that go away.
#include "src/gv/gvgameeffects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/files/xml.h"
#include "src/gv/gv_effect_fixture.h"
#include "src/gv/gvstates.h"
#include "src/gv/gvtextures.h"
#include "src/gv/gvxml.h"
#include "src/gv/statenames.h"

namespace {

// A field object whose first wish is whatever the test writes into it. It serves as the target of
// the move highlight and of the wish phantom.
class Wisher : public GVFieldObject {
 public:
  str GetFirstWish() const override { return wish; }
  str wish;
};

// A field view that reports a scale chosen by the test, so the expected phantom offset can be
// worked out by hand.
class FixedView : public GVFieldView {
 public:
  float GetViewScale() const override { return scale; }
  float scale = 1;
};

// Loads one object carrying all the effects under test and installs a recording grid. The
// prototype holds the values read from the XML, while the objects the tests make are copies of it,
// and several tests depend on that difference.
class GVGameEffectsTest : public GVEffectTest {
 protected:
  void SetUp() override {
    GVEffectTest::SetUp();
    GVNavigationGrid::Install(&grid);
    // One 32 x 32 frame at (100, 50); a second frame for the phantom state.
    PutXml("fx", R"(<d><main id="fx" deltaX="100" deltaY="50"><images><img name="beds.png"/></images>
      <framelist><frame w="32" h="32" centering="left"/><frame x="32" y="32" w="32" h="32" centering="left"/></framelist>
      <effects>
        <ObjectHighlight id="hl" alpha_divider="4"/>
        <ObjectBlur id="blur" blur_delta="3"/>
        <ObjectHighlightGlow id="glow" max_alpha="0.5" tint="255,0,0,255"/>
        <MovedRectHighlight id="move"/>
        <WishPhantom id="phantom"/>
        <MovedRectHighlight id="nowhere" targets="0"/>
      </effects>
      <states><state id="normal" framelist="0" deltaX="1" deltaY="2"/>
        <state id="phantom_rose" framelist="1" deltaX="11" deltaY="-8"/></states>
      </main></d>)");
  }
  void TearDown() override {
    // The installed grid is a member of this fixture, so the pointer is cleared before the fixture
    // goes; otherwise the next test could reach a dead grid.
    GVNavigationGrid::Install(nullptr);
    GVFieldView::Install(nullptr);
    GVEffectTest::TearDown();
  }
  // Looks an effect up by id and casts it to its class; an effect of another class gives null. It
  // works only for effects whose copies keep their id, which the move highlight and the phantom do
  // not.
  template <class T>
  static T* Effect(GVObject* o, const char* id) {
    return dynamic_cast<T*>(o->effects->GetItem(o->effects->Find(id)));
  }
  // Draws the frame and returns what the effects added after the object's own draw.
  std::vector<GVRecordingFront::Record> DrawExtras(GVObject* o) {
    (void)o;
    // Earlier records are dropped, so the result covers exactly one frame.
    front.Clear();
    manager.Draw();
    // Without any record there is no own draw to skip, and begin() + 1 on an empty vector would be
    // undefined.
    if (front.draws.empty()) return {};
    // The first record is taken to be the object's own draw. Tests that compare against it read
    // front.draws[0], which stays valid until the next clear.
    return std::vector<GVRecordingFront::Record>(front.draws.begin() + 1, front.draws.end());
  }
  // Builds an effect from attributes alone, without an owner or an object. The XML lives only for
  // this call, so the tests read the effect after its element is gone.
  template <class T>
  static std::unique_ptr<T> Loaded(std::vector<std::pair<const char*, const char*>> attrs) {
    TXmlNode doc;
    TXmlNode* e = doc.AddChild("X");
    for (auto& a : attrs) e->SetAttribute(a.first, a.second);
    auto t = std::make_unique<T>();
    EXPECT_TRUE(t->Load(e, nullptr));
    return t;
  }

  GVRecordingNavigationGrid grid;
};

TEST_F(GVGameEffectsTest, TargetsAfterLoadingAndInCopies) {
  GVObject* proto = GVFactory::Instance().GetPrototype("fx");
  ASSERT_TRUE(proto && proto->effects);
  ASSERT_EQ(proto->effects->GetCount(), 6);
  // For each effect, the targets mask after loading and the one in a copy. The "nowhere" row tells
  // the two apart: it loads 0, but its copy shows the constructor's 1. The "move" row would read 1
  // either way.
  struct Row {
    const char* id;
    int loaded, copied;
  } rows[] = {{"hl", 2, 2}, {"blur", 2, 2}, {"glow", 2, 2}, {"move", 1, 1}, {"phantom", 2, 2}, {"nowhere", 0, 1}};
  std::unique_ptr<GVObject> o = Make("fx");
  ASSERT_TRUE(o && o->effects);
  ASSERT_EQ(o->effects->GetCount(), 6);
  for (size_t i = 0; i < 6; ++i) {
    // The rows follow the order of the effects in the XML, because the copy is looked up by index
    // and the prototype by id. A new effect in the XML needs its row at the same place.
    const Row& r = rows[i];
    GVEffect* loaded = proto->effects->GetItem(proto->effects->Find(r.id));
    ASSERT_TRUE(loaded) << r.id;
    EXPECT_EQ(loaded->targets, r.loaded) << r.id;
    // The move highlight and the phantom copy nothing: the copy has its constructor's values.
    GVEffect* copied = o->effects->GetItem(static_cast<int>(i));
    EXPECT_EQ(copied->targets, r.copied) << r.id;
    EXPECT_EQ(copied->GetTypeName(), loaded->GetTypeName());
  }
  // The highlight carries its id into the copy and the move highlight does not. That is why later
  // tests find the move highlight and the phantom by type.
  EXPECT_EQ(o->effects->Find("hl"), 0);
  EXPECT_EQ(o->effects->Find("move"), -1);
  // Started with a target, the loaded "nowhere" (targets 0) joins no phase list.
  auto* nowhere = dynamic_cast<GVMovedRectHighlight*>(proto->effects->GetItem(proto->effects->Find("nowhere")));
  ASSERT_TRUE(nowhere);
  Wisher w;
  nowhere->SetTarget(&w);
  GVEffects lists;
  ASSERT_TRUE(lists.StartOne(nowhere));
  EXPECT_EQ(lists.GetActiveCount(), 1);
  // The mask's bits 1, 2, 4 and 8 each stand for one phase list. The effect counts as active, yet
  // with no bit set it is in none of them.
  for (int bit : {1, 2, 4, 8}) EXPECT_TRUE(lists.List(bit).empty()) << bit;
  // The effect belongs to the prototype, which outlives this test, so it is stopped before the
  // local lists and target go out of scope.
  lists.StopOne(nowhere);
}

TEST_F(GVGameEffectsTest, HighlightDrawsAnAdditivePass) {
  std::unique_ptr<GVObject> o = Make("fx");
  ASSERT_TRUE(o);
  o->alpha = 0.8f;
  // The opacity was changed directly, so the object must be marked dirty for the next draw to
  // rebuild with it.
  o->dirty = true;
  o->effects->StartEffect(o->effects->Find("hl"));
  std::vector<GVRecordingFront::Record> extra = DrawExtras(o.get());
  ASSERT_EQ(extra.size(), 1u);
  EXPECT_FLOAT_EQ(extra[0].spec.mAlpha, 0.2f);  // 0.8 / 4
  EXPECT_EQ(extra[0].spec.mBlendMode, 2);
  // The extra pass has the same horizontal translation as the object's own draw, so it lies over
  // it instead of beside it.
  EXPECT_EQ(extra[0].spec.mMatrix.m[2][0], front.draws[0].spec.mMatrix.m[2][0]);
  for (const char* divider : {"0", "-1", "", "x"})
    EXPECT_EQ(Loaded<GVObjectHighlight>({{"alpha_divider", divider}})->alphaDivider, 2.0f) << divider;
  GVObjectHighlight idle;
  EXPECT_FALSE(idle.Start());  // not bound
}

// The eighteen passes are two rounds over the same nine positions: the centre, the four sides and
// the four corners, each 3 pixels off.
TEST_F(GVGameEffectsTest, BlurDrawsEighteenPassesAroundTheObject) {
  std::unique_ptr<GVObject> o = Make("fx");
  ASSERT_TRUE(o);
  o->effects->StartEffect(o->effects->Find("blur"));
  std::vector<GVRecordingFront::Record> extra = DrawExtras(o.get());
  ASSERT_EQ(extra.size(), 18u);
  const float tx = front.draws[0].spec.mMatrix.m[2][0], ty = front.draws[0].spec.mMatrix.m[2][1];
  const float d = 3;
  const float offsets[9][2] = {{0, 0}, {-d, 0}, {d, 0}, {0, -d}, {0, d}, {-d, d}, {d, d}, {-d, -d}, {d, -d}};
  // The weights add up to one: 0.25 + 4 x 0.125 + 4 x 0.0625 = 1.
  const float weights[9] = {0.25f, 0.125f, 0.125f, 0.125f, 0.125f, 0.0625f, 0.0625f, 0.0625f, 0.0625f};
  for (int i = 0; i < 18; ++i) {
    const TDrawSpec& s = extra[static_cast<size_t>(i)].spec;
    // Pass 9 is at the centre again, pass 10 on the left, and so on, so both rounds share the two
    // tables.
    int k = i % 9;
    EXPECT_FLOAT_EQ(s.mMatrix.m[2][0], tx + offsets[k][0]) << i;
    EXPECT_FLOAT_EQ(s.mMatrix.m[2][1], ty + offsets[k][1]) << i;
    // The first round blends normally with a zero tint and carries the weight in its alpha. The
    // second is additive at full alpha and carries the same weight in its tint.
    if (i < 9) {
      EXPECT_EQ(s.mBlendMode, 0) << i;
      EXPECT_FLOAT_EQ(s.mAlpha, weights[k]) << i;
      EXPECT_EQ(s.mTint[0], 0);
      EXPECT_EQ(s.mTint[3], 0);
    } else {
      EXPECT_EQ(s.mBlendMode, 2) << i;
      EXPECT_FLOAT_EQ(s.mAlpha, 1) << i;
      EXPECT_FLOAT_EQ(s.mTint[1], weights[k]) << i;
      EXPECT_EQ(s.mTint[3], 1);
    }
  }
  // A negative distance is refused and the default of 2 stays.
  EXPECT_EQ(Loaded<GVObjectBlur>({{"blur_delta", "-3"}})->blurDelta, 2.0f);
}

// Each tick moves the level a tenth of the way to an aim lying 0.1 beyond the limit: 0.1 x 1.1 =
// 0.11, then 0.11 + 0.1 x 0.99 = 0.209. Aiming at the limit itself would only creep towards it,
// and the pulse would not turn.
TEST_F(GVGameEffectsTest, GlowPulse) {
  GVObjectHighlightGlow g;
  // Rising from 0 towards 1.1: 0.11, 0.209, ...
  g.Tick(nullptr);
  EXPECT_FLOAT_EQ(g.level, 0.11f);
  g.Tick(nullptr);
  EXPECT_FLOAT_EQ(g.level, 0.209f);
  int ticks = 2;
  // The tick limit makes a glow that never turns fail the assertion below instead of hanging the
  // test.
  for (; !g.falling && ticks < 100; ++ticks) g.Tick(nullptr);
  ASSERT_TRUE(g.falling);
  EXPECT_FLOAT_EQ(g.level, 1.0f);
  g.Tick(nullptr);
  // Falling aims at -0.1, so the first step down from 1 covers a tenth of 1.1 and gives 0.89.
  EXPECT_FLOAT_EQ(g.level, 1.0f - 0.1f * 1.1f);
  for (; g.falling && ticks < 200; ++ticks) g.Tick(nullptr);
  ASSERT_FALSE(g.falling);
  EXPECT_EQ(g.level, 0.0f);
  // "max_alpha" 0.5 pulses between 0 and 0.5: it turns at exactly those levels (a step may
  // pass them by less than 0.01 first, the aim lying 0.1 beyond).
  auto half = Loaded<GVObjectHighlightGlow>({{"max_alpha", "0.5"}});
  // From 0 the gap to the aim of 0.6 shrinks by a tenth per tick, so the 18th step reaches about
  // 0.51 and passes 0.5. At that pace 200 ticks leave ample room for the four turns asked for.
  int turns = 0;
  for (int i = 0; i < 200; ++i) {
    bool was = half->falling;
    half->Tick(nullptr);
    if (half->falling != was) {
      ++turns;
      EXPECT_EQ(half->level, half->falling ? 0.5f : 0.0f) << i;
    }
    EXPECT_GT(half->level, -0.01f);
    EXPECT_LT(half->level, 0.51f);
  }
  EXPECT_GE(turns, 4);
  // A maximum above 1, zero or negative is replaced by 1.
  for (const char* m : {"1.5", "0", "-0.2"}) EXPECT_EQ(Loaded<GVObjectHighlightGlow>({{"max_alpha", m}})->maxLevel, 1.0f) << m;
  // Tints: four integers or the default.
  struct Tint {
    const char* text;
    // Three integers or an empty text give the default colour. Four are divided by 255, so 51
    // becomes 0.2 and 102 becomes 0.4.
    float want[4];
  } tints[] = {{"255,0,0", {0.6f, 0.5f, 0.1f, 1.0f}},
               {"", {0.6f, 0.5f, 0.1f, 1.0f}},
               {"255,0,0,255", {1, 0, 0, 1}},
               {"0,51,102,255", {0, 0.2f, 0.4f, 1}}};
  for (const Tint& t : tints) {
    auto e = Loaded<GVObjectHighlightGlow>({{"tint", t.text}});
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(e->tint[i], t.want[i]) << t.text << " " << i;
  }
  // A glow that was never loaded starts with a first tint component of 1, not the 0.6 that loading
  // falls back on.
  EXPECT_EQ(GVObjectHighlightGlow().tint[0], 1.0f);
}

TEST_F(GVGameEffectsTest, GlowRunsOnItsTimerAndDraws) {
  std::unique_ptr<GVObject> o = Make("fx");
  ASSERT_TRUE(o);
  auto* glow = Effect<GVObjectHighlightGlow>(o.get(), "glow");
  ASSERT_TRUE(glow);
  EXPECT_EQ(glow->maxLevel, 0.5f);
  o->effects->StartEffect(o->effects->Find("glow"));
  ASSERT_TRUE(glow->IsRunning());
  EXPECT_TRUE(DrawExtras(o.get()).empty());  // level 0
  Run(60);  // two 30 ms steps
  float level = glow->level;
  // The first step gives 0.1 x 0.6 = 0.06 and the second adds 0.1 x 0.54, so the level is 0.114.
  EXPECT_FLOAT_EQ(level, 0.06f + 0.1f * (0.6f - 0.06f));
  std::vector<GVRecordingFront::Record> extra = DrawExtras(o.get());
  ASSERT_EQ(extra.size(), 1u);
  EXPECT_FLOAT_EQ(extra[0].spec.mAlpha, level);
  EXPECT_EQ(extra[0].spec.mBlendMode, 2);
  EXPECT_EQ(extra[0].spec.mTint[0], 1.0f);
  EXPECT_EQ(extra[0].spec.mTint[1], 0.0f);
  // A level just above zero is too faint to draw: the pass is skipped below a small threshold, not
  // only at 0.
  glow->level = 0.0005f;
  EXPECT_TRUE(DrawExtras(o.get()).empty());
  // Stopping resets it and unschedules the timer; a new start begins at 0.
  o->effects->StopEffect(o->effects->Find("glow"));
  EXPECT_EQ(glow->level, 0.0f);
  // Stopping keeps the timer object and drops only its schedule, which is what lets the next start
  // use it again.
  ASSERT_TRUE(glow->GetTimer());
  EXPECT_FALSE(glow->GetTimer()->IsScheduled());
  Run(90);
  EXPECT_EQ(glow->level, 0.0f);
  o->effects->StartEffect(o->effects->Find("glow"));
  EXPECT_TRUE(glow->GetTimer()->IsScheduled());
  EXPECT_EQ(host.tasks.Count(), 1);  // the same task again
  // Copies keep the maximum and the tint.
  GVObjectHighlightGlow copy;
  ASSERT_TRUE(glow->CopyTo(&copy));
  EXPECT_EQ(copy.maxLevel, 0.5f);
  EXPECT_EQ(copy.tint[1], 0.0f);
  EXPECT_EQ(copy.id, "glow");
  // The object goes first: its timer task ends at its next firing.
  o.reset();
  Run(30);
  EXPECT_EQ(host.tasks.Count(), 0);
}

TEST_F(GVGameEffectsTest, MovedRectHighlightAsksTheGrid) {
  std::unique_ptr<GVObject> o = Make("fx");
  ASSERT_TRUE(o);
  auto* move = dynamic_cast<GVMovedRectHighlight*>(o->effects->FindByType("MovedRectHighlight"));
  ASSERT_TRUE(move);
  int index = o->effects->IndexOf(move);
  o->effects->StartEffect(index);
  EXPECT_FALSE(move->IsRunning());  // no target yet
  auto w = std::make_unique<Wisher>();
  move->SetTarget(w.get());
  o->effects->StartEffect(index);
  ASSERT_TRUE(move->IsRunning());
  front.Clear();
  manager.Draw();
  ASSERT_EQ(grid.drawn.size(), 1u);
  EXPECT_EQ(grid.drawn[0], w.get());
  EXPECT_EQ(front.draws.size(), 1u);  // the object still draws, on top
  // The target is deleted while targeted: the effect forgets it.
  w.reset();
  EXPECT_EQ(move->GetTarget(), nullptr);
  manager.Draw();
  // The count is still the one from the first frame, so the effect asked nothing of the grid once
  // its target was gone.
  EXPECT_EQ(grid.drawn.size(), 1u);
  // Stopping forgets the target.
  Wisher other;
  move->SetTarget(&other);
  o->effects->StopEffect(index);
  EXPECT_EQ(move->GetTarget(), nullptr);
  // Without a grid nothing is asked.
  GVNavigationGrid::Install(nullptr);
  // Stopping forgot the target, so it has to be set again before the effect can start.
  move->SetTarget(&other);
  o->effects->StartEffect(index);
  manager.Draw();
  EXPECT_EQ(grid.drawn.size(), 1u);
  // The removal notice clears every effect's hold on the object.
  other.ReleaseTargeting();
  EXPECT_EQ(move->GetTarget(), nullptr);
}

TEST_F(GVGameEffectsTest, WishPhantomDrawsThePhantomState) {
  FixedView view;
  view.scale = 2;
  GVFieldView::Install(&view);
  std::unique_ptr<GVObject> o = Make("fx");
  ASSERT_TRUE(o);
  auto* phantom = dynamic_cast<GVObjectWishPhantom*>(o->effects->FindByType("WishPhantom"));
  ASSERT_TRUE(phantom);
  int index = o->effects->IndexOf(phantom);
  o->effects->StartEffect(index);
  EXPECT_FALSE(phantom->IsRunning());  // before SetTarget
  Wisher w;
  w.wish = "rose";
  phantom->SetTarget(&w);
  o->effects->StartEffect(index);
  ASSERT_TRUE(phantom->IsRunning());
  o->alpha = 0.5f;
  o->dirty = true;
  std::vector<GVRecordingFront::Record> extra = DrawExtras(o.get());
  ASSERT_EQ(extra.size(), 1u);
  const TDrawSpec& own = front.draws[0].spec;
  const TDrawSpec& p = extra[0].spec;
  EXPECT_FLOAT_EQ(p.mAlpha, 0.4f);
  EXPECT_EQ(p.mBlendMode, 0);
  // The state's name is "phantom_" followed by the target's first wish, here "rose". The source
  // rectangle must be that state's first frame, not the frame the object itself shows.
  GVState* ps = o->states->GetItem(o->states->Find(GVStateKey(str("phantom_rose"))));
  ASSERT_TRUE(ps);
  GVFrame* pf = o->frames->GetItem(ps->GetFrameAt(0));
  ASSERT_TRUE(pf);
  EXPECT_EQ(p.mSourceRect, TRect(pf->left, pf->top, pf->right, pf->bottom));
  // (11 - 1, -8 - 2) x 2 from where the object is drawn now.
  EXPECT_FLOAT_EQ(p.mMatrix.m[2][0], own.mMatrix.m[2][0] + 20);
  EXPECT_FLOAT_EQ(p.mMatrix.m[2][1], own.mMatrix.m[2][1] - 20);
  // A wish without a phantom state draws nothing.
  w.wish = "tulip";
  // There is no state "phantom_tulip", and the wish is read again at each draw, so changing it
  // needs no restart.
  EXPECT_TRUE(DrawExtras(o.get()).empty());
  // The target goes away.
  w.wish = "rose";
  w.ReleaseTargeting();
  EXPECT_TRUE(DrawExtras(o.get()).empty());
  // The target is set anew so that the null checked below comes from the stop and not from the
  // earlier release.
  phantom->SetTarget(&w);
  o->effects->StopEffect(index);
  EXPECT_EQ(phantom->GetTarget(), nullptr);
  // Copies keep only the constructor's values.
  GVObjectWishPhantom copy;
  // 7 is a marker: the copy succeeds and leaves it in place, so CopyTo does not write the mask.
  copy.targets = 7;
  ASSERT_TRUE(phantom->CopyTo(&copy));
  EXPECT_EQ(copy.targets, 7);
  EXPECT_EQ(copy.GetTarget(), nullptr);
}

}  // namespace
