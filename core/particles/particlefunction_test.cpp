// Particle expression functions on the evaluation stack.
#include "core/particles/particlefunction.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "core/particles/particle_test_util.h"
#include "core/base/random.h"

using ptest::Bench;
using ptest::CaptureFailure;
using V = std::vector<float>;

namespace {

// Runs particle functions on a test bench and compares the value left on top of the stack, the
// return value and the side effects with worked figures. A typical test builds a function through
// its static creator, pushes the arguments in order, evaluates with the argument count and reads
// the top. The stack keeps what earlier steps left, so independent cases clear it or start a new
// bench. Make puts the raw pointer from Create into a unique_ptr, so the function is deleted when
// its test ends.
template <class F>
std::unique_ptr<TParticleFunction> Make() {
  return std::unique_ptr<TParticleFunction>(F::Create());
}

// The ends are 0 and 8 with 4 steps. The open cycle stops one step short of 8 and the closed one
// reaches it; the fifth value shows the wrap to the start.
TEST(ParticleFunction, CyclesStepPerEvaluationAndWrap) {
  struct Case {
    TParticleCreator create;
    std::vector<float> want;
  } cases[] = {
      {&FOpenCycle::Create, {0, 2, 4, 6, 0, 2}},
      {&FClosedCycle::Create, {0, 8.0f / 3, 16.0f / 3, 8, 0, 8.0f / 3}},
  };
  for (const Case& c : cases) {
    // Made once per case, outside the inner loop, because the step counter lives in the function;
    // a new one for each value would give 0 every time.
    std::unique_ptr<TParticleFunction> f(c.create());
    Bench b;
    for (float want : c.want) {
      b.Clear();
      b.Push({0});
      b.Push({8});
      b.Push({4});
      ASSERT_TRUE(b.Eval(*f, 3));
      EXPECT_NEAR(b.Top()[0], want, 1e-5) << f->GetClassName();
    }
  }
}

TEST(ParticleFunction, CycleNeedsEqualWidthEnds) {
  auto f = Make<FOpenCycle>();
  Bench b;
  b.Push({0, 0});
  b.Push({8});
  b.Push({4});
  EXPECT_FALSE(b.Eval(*f, 3));
}

TEST(ParticleFunction, FadeInterpolatesAndHolds) {
  struct Case {
    float t;
    float want;
  } cases[] = {{250, 17.5f}, {400, 20}, {-5, 0}, {0, 0}, {50, 5}, {100, 10}};
  auto f = Make<FFade>();
  for (const Case& c : cases) {
    Bench b;
    // The keyframes are 0, then 10 after 100 ms, then 20 after 200 more. A time of 250 is 150 into
    // the second stretch: 10 + 150 / 200 * 10 = 17.5. Times below 0 clamp to the start and 400 is
    // past the end.
    for (float v : {c.t, 0.0f, 100.0f, 10.0f, 200.0f, 20.0f}) b.Push({v});
    ASSERT_TRUE(b.Eval(*f, 6));
    EXPECT_FLOAT_EQ(b.Top()[0], c.want) << "t=" << c.t;
  }
  Bench only;
  // With a single value there is nothing to fade to, so it is returned whole whatever the time,
  // keeping its width of 2.
  only.Push({300});
  only.Push({1, 2});
  ASSERT_TRUE(only.Eval(*f, 2));
  EXPECT_EQ(only.Top(), (V{1, 2}));
  // A trailing duration with no value after it holds the value before it.
  Bench trailing;
  for (float v : {500.0f, 3.0f, 100.0f}) trailing.Push({v});
  ASSERT_TRUE(trailing.Eval(*f, 3));
  EXPECT_EQ(trailing.Top(), (V{3}));
}

TEST(ParticleFunction, FadeOfVectorsUsesTheFirstValuesWidth) {
  auto f = Make<FFade>();
  Bench b;
  b.Push({50});
  b.Push({0, 0, 0, 1});
  b.Push({100});
  b.Push({1, 1, 1, 0});
  // Widths in argument order: time, value, duration, value. The result width comes from entry 1,
  // the first value, not from the time in entry 0.
  uint8_t w[4] = {1, 4, 1, 4};
  EXPECT_EQ(f->ResultWidth(4, w), 4);
  ASSERT_TRUE(b.Eval(*f, 4));
  EXPECT_EQ(b.Top(), (V{0.5f, 0.5f, 0.5f, 0.5f}));
}

TEST(ParticleFunction, ArithmeticWidths) {
  Bench b;
  auto add = Make<FAdd>();
  b.Push({1, 2});
  // The wider second argument is accepted; its third float takes no part, because the loop runs
  // over the first argument's width.
  b.Push({10, 20, 30});
  ASSERT_TRUE(b.Eval(*add, 2));
  EXPECT_EQ(b.Top(), (V{11, 22}));

  auto mul = Make<FMul>();
  b.Clear();
  b.Push({1, 2});
  b.Push({3, 4});
  EXPECT_FALSE(b.Eval(*mul, 2));
  b.Clear();
  b.Push({1, 2});
  b.Push({3});
  ASSERT_TRUE(b.Eval(*mul, 2));
  EXPECT_EQ(b.Top(), (V{3, 6}));

  auto sub = Make<FSub>();
  auto div = Make<FDiv>();
  auto unm = Make<FUnm>();
  b.Clear();
  b.Push({5, 7});
  b.Push({1, 2});
  ASSERT_TRUE(b.Eval(*sub, 2));
  // The difference {4, 5} is still on the stack, so this pushes only the divisor. Division then
  // gives {2, 2.5} and negation flips the signs.
  b.Push({2});
  ASSERT_TRUE(b.Eval(*div, 2));
  ASSERT_TRUE(b.Eval(*unm, 1));
  EXPECT_EQ(b.Top(), (V{-2, -2.5f}));
  // Three chained operations leave a single value, which shows that each result took the place of
  // its arguments.
  EXPECT_EQ(b.ctx.top, 1);
}

TEST(ParticleFunction, ComparisonsAndDistance) {
  Bench b;
  auto lt = Make<FLt>();
  auto le = Make<FLe>();
  auto dist = Make<FDistance>();
  // Equal operands tell the two comparisons apart: less-than gives 0 and less-or-equal gives 1.
  b.Push({1});
  b.Push({1});
  ASSERT_TRUE(b.Eval(*lt, 2));
  EXPECT_EQ(b.Top(), V{0});
  b.Clear();
  b.Push({1});
  b.Push({1});
  ASSERT_TRUE(b.Eval(*le, 2));
  EXPECT_EQ(b.Top(), V{1});
  b.Clear();
  b.Push({1, 2});
  b.Push({1});
  EXPECT_FALSE(b.Eval(*lt, 2));
  b.Clear();
  b.Push({0, 0});
  b.Push({3, 4});
  ASSERT_TRUE(b.Eval(*dist, 2));
  EXPECT_EQ(b.Top(), V{5});
}

TEST(ParticleFunction, ExpireClearsAliveOnlyForNonZero) {
  auto f = Make<FExpire>();
  Bench b;
  b.Push({0});
  ASSERT_TRUE(b.Eval(*f, 1));
  EXPECT_EQ(b.Top(), V{0});
  EXPECT_EQ(b.state.alive, 1);
  b.Clear();
  // A fraction counts as true, since the condition is compared with zero and not cut to an
  // integer. The pushed value is 1, not the 0.5 passed in.
  b.Push({0.5f});
  ASSERT_TRUE(b.Eval(*f, 1));
  EXPECT_EQ(b.Top(), V{1});
  EXPECT_EQ(b.state.alive, 0);
}

TEST(ParticleFunction, TimeScaleAndAgeReadElapsed) {
  Bench b;
  b.state.elapsed = 250;
  auto ts = Make<FTimeScale>();
  auto age = Make<FAge>();
  b.Push({4, -8});
  ASSERT_TRUE(b.Eval(*ts, 1));
  EXPECT_EQ(b.Top(), (V{1, -2}));
  ASSERT_TRUE(b.Eval(*age, 0));
  EXPECT_EQ(b.Top(), V{250});
  // The age takes no arguments, so it lands above the scaled vector instead of replacing it.
  EXPECT_EQ(b.ctx.top, 2);
}

TEST(ParticleFunction, VIndexKeysAreOneBasedAndChecked) {
  auto f = Make<FVIndex>();
  // For a width of 4 the valid keys are 1 to 4, so these are the one just below, the one just
  // above and a negative one.
  for (float key : {0.0f, 5.0f, -1.0f}) {
    Bench b;
    b.Push({1, 2, 3, 4});
    b.Push({key});
    EXPECT_FALSE(b.Eval(*f, 2)) << key;
  }
  Bench b;
  b.Push({1, 2, 3, 4});
  b.Push({4});
  ASSERT_TRUE(b.Eval(*f, 2));
  EXPECT_EQ(b.Top(), V{4});
}

TEST(ParticleFunction, PickVecAlphaRotation) {
  Bench b;
  auto pick = Make<FPick>();
  // With one argument the pick has to be index 0 whatever is drawn; repeating it runs that through
  // several draws.
  for (int i = 0; i < 5; ++i) {
    b.Clear();
    b.Push({7, 8, 9});
    ASSERT_TRUE(b.Eval(*pick, 1));
    EXPECT_EQ(b.Top(), (V{7, 8, 9}));
  }
  auto vec = Make<FVec>();
  b.Clear();
  b.Push({1});
  b.Push({2});
  b.Push({3});
  uint8_t w[3] = {1, 1, 1};
  EXPECT_EQ(vec->ResultWidth(3, w), 1);
  ASSERT_TRUE(b.Eval(*vec, 3));
  EXPECT_EQ(b.Top(), (V{1, 2, 3}));
  b.Clear();
  EXPECT_FALSE(b.Eval(*vec, 0));

  auto alpha = Make<FAlpha>();
  b.Clear();
  b.Push({0.1f, 0.2f, 0.3f, 1});
  b.Push({0.5f});
  // The comma operator runs SetArgs first and then yields the context's address, so Evaluate is
  // called directly with base and argument count already set.
  ASSERT_TRUE(alpha->Evaluate(&b.state, (b.ctx.SetArgs(2), &b.ctx)));
  EXPECT_EQ(b.Top(), (V{0.1f, 0.2f, 0.3f, 0.5f}));  // the float after the first argument
  b.Clear();
  b.Push({0.1f, 0.2f, 0.3f});
  b.Push({0.5f});
  ASSERT_TRUE(b.Eval(*alpha, 2));
  EXPECT_EQ(b.Top(), (V{0.1f, 0.2f, 0.3f, 0.5f}));

  auto rot = Make<F2dRotation>();
  b.Clear();
  b.Push({static_cast<float>(M_PI / 2)});
  ASSERT_TRUE(b.Eval(*rot, 1));
  // The cosine of a float near pi / 2 is tiny but not exactly 0, hence the tolerance.
  EXPECT_NEAR(b.Top()[0], 0, 1e-6);
  EXPECT_NEAR(b.Top()[1], 1, 1e-6);
}

TEST(ParticleFunction, RandomFunctionsFollowTheSeed) {
  auto radius = Make<F2dRadius>();
  auto range = Make<FRange>();
  std::vector<float> first;
  for (int run = 0; run < 2; ++run) {
    // Both runs start from the same seed and make the same calls in the same order, which the
    // comparison needs because radius and range draw from one shared generator.
    SeedParticleRandom(1234);
    Bench b;
    std::vector<float> got;
    for (int i = 0; i < 10; ++i) {
      b.Clear();
      b.Push({5});
      ASSERT_TRUE(b.Eval(*radius, 1));
      V p = b.Top();
      EXPECT_NEAR(std::hypot(p[0], p[1]), 5, 1e-4);
      got.insert(got.end(), p.begin(), p.end());
      b.Clear();
      b.Push({1, 10});
      b.Push({2, 20});
      ASSERT_TRUE(b.Eval(*range, 2));
      p = b.Top();
      EXPECT_GE(p[0], 1);
      EXPECT_LT(p[0], 2);
      EXPECT_GE(p[1], 10);
      EXPECT_LT(p[1], 20);
      got.insert(got.end(), p.begin(), p.end());
    }
    if (run == 0) first = got; else EXPECT_EQ(got, first);
  }
  // A centre moves the point; a centre of the wrong width fails.
  Bench b;
  // A zero radius removes the effect of the random angle, so the result is exactly the centre.
  b.Push({0});
  b.Push({3, 4});
  ASSERT_TRUE(b.Eval(*radius, 2));
  EXPECT_EQ(b.Top(), (V{3, 4}));
  b.Clear();
  b.Push({1});
  b.Push({3});
  EXPECT_FALSE(b.Eval(*radius, 2));
}

TEST(ParticleFunction, IndexReadsParticleFloatsAndReportsRange) {
  CaptureFailure cap;
  auto f = Make<FIndex>();
  Bench b;
  // Offset 0 with key 0 is float -1, which is refused and reported with the key as the caller
  // wrote it.
  b.Push({0});
  b.Push({0});
  EXPECT_FALSE(b.Eval(*f, 2));
  ASSERT_EQ(cap.messages.size(), 1u);
  EXPECT_EQ(cap.messages[0], "Out of range parameter index [0]");
  EXPECT_EQ(cap.files[0], "..\\core\\luaparticlesystem");
  b.Clear();
  // Key 0 passes here: only the sum of offset and key is checked, and 2 + 0 - 1 is float 1.
  b.Push({2});
  b.Push({0});
  ASSERT_TRUE(b.Eval(*f, 2));
  EXPECT_EQ(b.Top(), V{1});
  b.Clear();
  b.Push({9});
  b.Push({2});  // float 10, one past the last of 10
  EXPECT_FALSE(b.Eval(*f, 2));
  EXPECT_EQ(cap.messages.back(), "Out of range parameter index [2]");
}

TEST(ParticleFunction, IndexOfARegisteredFunctionRunsIt) {
  CaptureFailure cap;
  // Three floats wide, so keys 1 to 3 are valid. Offset -1 selects this function as entry 0 of the
  // list, and key 2 reads its 5.
  FPush<TVec3> three(TVec3(4, 5, 6));
  three.SetName("gWind");
  std::vector<TParticleFunction*> registered = {&three};
  auto f = Make<FIndex>();
  Bench b;
  b.ctx.functions = &registered;
  b.Push({-1});
  b.Push({2});
  ASSERT_TRUE(b.Eval(*f, 2));
  EXPECT_EQ(b.Top(), V{5});
  // The nested evaluation must not leave its own three-float result behind; one slot replaces the
  // two arguments.
  EXPECT_EQ(b.ctx.top, 1);
  b.Clear();
  b.Push({-1});
  b.Push({4});
  EXPECT_FALSE(b.Eval(*f, 2));
  ASSERT_EQ(cap.messages.size(), 1u);
  EXPECT_EQ(cap.messages[0], "Out of range parameter index [4] when indexing gWind");
  b.Clear();
  b.Push({-2});  // no such function
  b.Push({1});
  EXPECT_FALSE(b.Eval(*f, 2));

  FGetParticleParam get(0xFFFF | (3u << 16));  // offset -1: function 0
  b.Clear();
  ASSERT_TRUE(b.Eval(get, 0));
  EXPECT_EQ(b.Top(), (V{4, 5, 6}));
  // The low half 0xFFFE is -2 as a signed 16-bit number, which means entry 1, and the list holds
  // just one function.
  FGetParticleParam missing(0xFFFE | (3u << 16));
  EXPECT_FALSE(b.Eval(missing, 0));
}

// The bench particle has 10 floats. A pair at 8 ends exactly at 10 and fits, while one at 9 would
// end at 11 and must leave everything unchanged.
TEST(ParticleFunction, StoresStayInsideTheParticle) {
  auto assign = Make<FAssign>();
  auto newindex = Make<FNewIndex>();
  struct Case {
    float base;
    int width;
    bool ok;
  } cases[] = {{0, 2, true}, {8, 2, true}, {9, 2, false}, {-1, 1, false}, {200, 1, false}};
  for (const Case& c : cases) {
    Bench b;
    b.Push(V(static_cast<size_t>(c.width), 42.0f));
    b.Push({c.base});
    b.Push({2});
    EXPECT_EQ(b.Eval(*assign, 3), c.ok) << c.base;
    if (c.ok) {
      EXPECT_EQ(b.floats[static_cast<int>(c.base)], 42.0f);
    }
    EXPECT_EQ(b.floats[10], 10.0f) << "the float past the particle is untouched";
  }
  Bench b;
  b.Push({5});
  b.Push({2});
  b.Push({-3});
  ASSERT_TRUE(b.Eval(*newindex, 3));
  // Offset 5 and one-based key 2 address float 5 + 2 - 1 = 6.
  EXPECT_EQ(b.floats[6], -3);
  EXPECT_EQ(b.Top(), V{-3});
  // In turn: float 10, one past the end; a negative offset, which names a function; and key 0 at
  // offset 0, which gives float -1.
  for (V args : {V{9, 2, 1}, V{-1, 1, 1}, V{0, 0, 1}}) {
    b.Clear();
    for (float a : args) b.Push({a});
    EXPECT_FALSE(b.Eval(*newindex, 3));
  }
  // A layout grown past the allocation: its members are neither read nor written.
  Bench grown({2, 2, 1, 4, 1, 3});
  // The layout's widths add up to 13 floats, but Storage() takes the smaller of layout and
  // allocation, so the limit is 10.
  grown.state.floats = 10;
  // This member covers floats 10 to 12, wholly past the allocation.
  FGetParticleParam get(10 | (3u << 16));
  EXPECT_FALSE(grown.Eval(get, 0));
  grown.Push({1, 2, 3});
  grown.Push({10});
  grown.Push({3});
  EXPECT_FALSE(grown.Eval(*assign, 3));
  EXPECT_EQ(grown.floats[10], 10.0f);
}

TEST(ParticleFunction, StackRefusesPastItsSlotsAndFloats) {
  Bench b;
  FPush<float> one(1);
  // One-float values use just 255 of the 1020 floats, so it is the slot limit that refuses the
  // next push.
  for (int i = 0; i < TParticleSlots::kMaxSlots; ++i) ASSERT_TRUE(b.Eval(one, 0)) << i;
  EXPECT_FALSE(b.Eval(one, 0));
  Bench wide;
  FPush<TVec4> four(TVec4(1, 2, 3, 4));
  int pushed = 0;
  while (wide.Eval(four, 0)) ++pushed;
  // 1020 / 4 = 255, so with four-float values the slots and the floats run out at the same push.
  EXPECT_EQ(pushed, TParticleEvalContext::kStackFloats / 4);
  // Too few values for the instruction's arguments.
  Bench few;
  auto add = Make<FAdd>();
  few.Push({1});
  EXPECT_FALSE(few.Eval(*add, 2));
}

TEST(ParticleFunction, DebugLogsTheArguments) {
  CaptureFailure cap;
  auto f = Make<FDebug>();
  Bench b;
  b.Push({1, 2});
  b.Push({0.5f});
  ASSERT_TRUE(b.Eval(*f, 2));
  // Nothing is pushed, so once the arguments are consumed the stack is empty.
  EXPECT_EQ(b.ctx.top, 0);
  ASSERT_EQ(cap.messages.size(), 1u);
  // Each argument is closed by a bracket and a space, so the text ends in a space too.
  EXPECT_EQ(cap.messages[0], "Particle Values: (1.000000,2.000000) (0.500000) ");
}

TEST(ParticleFunction, ClassNamesAndKinds) {
  auto add = Make<FAdd>();
  EXPECT_STREQ(add->GetClassName(), "FAdd");
  EXPECT_TRUE(add->IsKindOf(&FAdd::Create));
  EXPECT_TRUE(add->IsKindOf(TParticleFunction::GetCreator()));
  EXPECT_FALSE(add->IsKindOf(&FSub::Create));
  auto closed = Make<FClosedCycle>();
  EXPECT_STREQ(closed->GetClassName(), "FClosedCycle");
  EXPECT_TRUE(closed->IsKindOf(&FClosedCycle::Create));
  // A closed cycle derives from the open one in C++, but its kind test knows only its own id and
  // the base id.
  EXPECT_FALSE(closed->IsKindOf(&FOpenCycle::Create));
  FPush<float> push(1);
  FGetParticleParam get(0);
  // The constant and member functions do not override the name or the kind test, so they report
  // those of the base class.
  EXPECT_STREQ(push.GetClassName(), "TParticleFunction");
  EXPECT_STREQ(get.GetClassName(), "TParticleFunction");
  EXPECT_TRUE(get.IsKindOf(TParticleFunction::GetCreator()));
  // The base id is a callable creator as well, but it makes no object.
  EXPECT_EQ(TParticleFunction::GetCreator()(), nullptr);
}

}  // namespace
