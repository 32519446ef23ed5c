// Particle expression functions.
#include "core/particles/particlefunction.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/base/debuglog.h"
#include "core/base/random.h"

namespace {

// Evaluates the steps of a postfix particle expression on a stack of short float vectors. The
// context's SetArgs points base at the first argument; a function reads its arguments from there
// up and hands its result to WriteOutput, which puts it into slot base and so replaces the
// arguments. A false return means the step could not be carried out. Functions that touch the
// particle's floats bound their offsets by Storage(), and for reads a negative offset names a
// registered function instead. The random functions share one generator, so the order in which
// they run decides what each one draws.
TRandom* gParticleRandom = nullptr;
const char kSourceTag[] = "..\\core\\luaparticlesystem";

// Only its address matters: it serves as the class id of the abstract base, which has no instance
// to create, hence the null.
TParticleFunction* CreateNothing() { return nullptr; }

inline float Uniform() {
  // Scales a 32-bit draw by 2^-32 in double before narrowing to float, so a draw of 2147483648
  // gives 0.5.
  return static_cast<float>(ParticleRandom()->NextUInt32() * (1.0 / 4294967296.0));
}

// Null widths must be accepted, because FIndex asks a registered function for its width with (0,
// nullptr). The answer is then 0.
inline uint8_t FirstWidth(uint8_t n, const uint8_t* w) { return n > 0 && w ? w[0] : 0; }

}  // namespace

TRandom* ParticleRandom() {
  if (!gParticleRandom) gParticleRandom = new TRandom();
  return gParticleRandom;
}

// Creates the generator if there is none yet. The seed lasts only until DeleteParticleRandom,
// after which the next draw comes from a newly made generator.
void SeedParticleRandom(uint32_t seed) { ParticleRandom()->Seed(seed); }

void DeleteParticleRandom() {
  delete gParticleRandom;
  // The null makes the next ParticleRandom() call build a new generator instead of returning the
  // deleted one.
  gParticleRandom = nullptr;
}

TFailure& ParticleFailureReporter() { return gFailure ? *gFailure : TFailure::Instance(); }

// Kind tests compare function addresses, so this has to return the same function each time.
// Derived classes fall back to it, which makes them a kind of the base as well.
TParticleCreator TParticleFunction::GetCreator() { return &CreateNothing; }

// --- slots and stack -------------------------------------------------------------------------

void TParticleSlots::DefineSlots(int first, const uint8_t* w, int n) {
  if (first < 0) first = 0;
  if (first + n > kMaxSlots) n = kMaxSlots - first;
  if (n < 0) n = 0;
  count = first + n;
  // A caller may have edited this block's own widths in place and want only the offsets redone;
  // then source and target are the same and the copy is skipped.
  if (w != widths + first) std::memcpy(widths + first, w, static_cast<size_t>(n));
  // Each offset builds on the one before, so offsets[first] must already be right. Widths 2, 2, 1
  // from slot 0 give offsets 0, 2, 4, 5; the last is the total float count.
  for (int i = first; i < first + n; ++i) offsets[i + 1] = offsets[i] + widths[i];
}

TParticleEvalContext::TParticleEvalContext() {
  stack.data = stackData_;
  stack.widths = stackWidths_;
  stack.capacity = TParticleSlots::kMaxSlots;
}

// The result starts where the first argument started, so slots below base stay untouched. Both
// limits are tested before anything is changed, which leaves the stack intact on failure. Since
// base is at most 254 here, base + 1 still fits its byte.
bool TParticleEvalContext::WriteOutput(const float* values, int n) {
  if (n < 1 || base >= TParticleSlots::kMaxSlots) return false;
  int start = stack.offsets[base];
  if (start + n > kStackFloats) return false;
  stack.count = base + 1;
  stack.widths[base] = static_cast<uint8_t>(n);
  stack.offsets[base + 1] = start + n;
  float* dst = stack.data + start;
  // Values may point into the stack itself, even overlapping the target, as when FPick returns a
  // later argument; hence memmove. A function that worked in place passes the target itself and
  // needs no copy.
  if (dst != values) std::memmove(dst, values, static_cast<size_t>(n) * sizeof(float));
  base = top = static_cast<uint8_t>(base + 1);
  return true;
}

// The index counts from 0. Callers turn a negative offset into it with -offset - 1, so -1 is
// function 0 and -2 is function 1.
TParticleFunction* TParticleEvalContext::Registered(int64_t i) const {
  if (!functions || i < 0 || i >= static_cast<int64_t>(functions->size())) return nullptr;
  return (*functions)[static_cast<size_t>(i)];
}

// --- arithmetic ------------------------------------------------------------------------------

uint8_t FAdd::ResultWidth(uint8_t n, const uint8_t* w) { return FirstWidth(n, w); }
// Works in place on the first argument. Slots lie back to back, so the second argument starts w
// floats after the first. The first width alone sets the result: {1, 2} + {10, 20, 30} gives {11,
// 22}.
bool FAdd::Evaluate(TParticleState*, TParticleEvalContext* c) {
  if (c->argCount != 2) return false;
  int w = c->Width(0);
  float* a = c->ArgMut(0);
  const float* b = a + w;
  for (int i = 0; i < w; ++i) a[i] += b[i];
  return c->WriteOutput(a, w);
}

uint8_t FSub::ResultWidth(uint8_t n, const uint8_t* w) { return FirstWidth(n, w); }
bool FSub::Evaluate(TParticleState*, TParticleEvalContext* c) {
  if (c->argCount != 2) return false;
  int w = c->Width(0);
  float* a = c->ArgMut(0);
  const float* b = a + w;
  for (int i = 0; i < w; ++i) a[i] -= b[i];
  return c->WriteOutput(a, w);
}

uint8_t FMul::ResultWidth(uint8_t n, const uint8_t* w) { return FirstWidth(n, w); }
// Scales a vector by a scalar, and the scalar has to come second: {1, 2} times {3} gives {3, 6},
// while {1, 2} times {3, 4} is refused.
bool FMul::Evaluate(TParticleState*, TParticleEvalContext* c) {
  if (c->argCount != 2 || c->Width(1) != 1) return false;
  int w = c->Width(0);
  float* a = c->ArgMut(0);
  float s = c->Arg(1)[0];
  for (int i = 0; i < w; ++i) a[i] *= s;
  return c->WriteOutput(a, w);
}

uint8_t FDiv::ResultWidth(uint8_t n, const uint8_t* w) { return FirstWidth(n, w); }
// Takes the same argument shapes as FMul. A zero divisor is not refused; with IEEE floats the
// result becomes infinite or NaN and evaluation goes on.
bool FDiv::Evaluate(TParticleState*, TParticleEvalContext* c) {
  if (c->argCount != 2 || c->Width(1) != 1) return false;
  int w = c->Width(0);
  float* a = c->ArgMut(0);
  float s = c->Arg(1)[0];
  for (int i = 0; i < w; ++i) a[i] /= s;
  return c->WriteOutput(a, w);
}

uint8_t FUnm::ResultWidth(uint8_t n, const uint8_t* w) { return FirstWidth(n, w); }
bool FUnm::Evaluate(TParticleState*, TParticleEvalContext* c) {
  if (c->argCount != 1) return false;
  int w = c->Width(0);
  float* a = c->ArgMut(0);
  for (int i = 0; i < w; ++i) a[i] = -a[i];
  return c->WriteOutput(a, w);
}

uint8_t FLt::ResultWidth(uint8_t, const uint8_t*) { return 1; }
// Truth values on this stack are the floats 1 and 0, which FExpire can take directly as its
// condition. A comparison with NaN gives 0.
bool FLt::Evaluate(TParticleState*, TParticleEvalContext* c) {
  if (c->argCount != 2 || c->Width(0) != 1 || c->Width(1) != 1) return false;
  float r = c->Arg(0)[0] < c->Arg(1)[0] ? 1.0f : 0.0f;
  return c->WriteOutput(&r, 1);
}

uint8_t FLe::ResultWidth(uint8_t, const uint8_t*) { return 1; }
bool FLe::Evaluate(TParticleState*, TParticleEvalContext* c) {
  if (c->argCount != 2 || c->Width(0) != 1 || c->Width(1) != 1) return false;
  float r = c->Arg(0)[0] <= c->Arg(1)[0] ? 1.0f : 0.0f;
  return c->WriteOutput(&r, 1);
}

// --- time ------------------------------------------------------------------------------------

uint8_t FTimeScale::ResultWidth(uint8_t n, const uint8_t* w) { return FirstWidth(n, w); }
bool FTimeScale::Evaluate(TParticleState* p, TParticleEvalContext* c) {
  if (c->argCount != 1) return false;
  int w = c->Width(0);
  float* a = c->ArgMut(0);
  float dt = static_cast<float>(p->elapsed);
  // Turns a rate per second into the amount for this update: 4 over 250 ms gives 1. While the
  // particle is being created elapsed is 0, so finite rates give 0.
  for (int i = 0; i < w; ++i) a[i] = dt * a[i] / 1000.0f;
  return c->WriteOutput(a, w);
}

uint8_t FAge::ResultWidth(uint8_t, const uint8_t*) { return 1; }
// Pushes the milliseconds of this update, the same figure FTimeScale scales by, not a total summed
// up here.
bool FAge::Evaluate(TParticleState* p, TParticleEvalContext* c) {
  if (c->argCount != 0) return false;
  float r = static_cast<float>(p->elapsed);
  return c->WriteOutput(&r, 1);
}

uint8_t FExpire::ResultWidth(uint8_t, const uint8_t*) { return 1; }
// Only ever clears the flag: a zero condition does not revive a particle that an earlier step
// expired. The function just marks the particle and pushes whether it did so.
bool FExpire::Evaluate(TParticleState* p, TParticleEvalContext* c) {
  if (c->argCount != 1 || c->Width(0) != 1) return false;
  float r = 0.0f;
  if (c->Arg(0)[0] != 0.0f) {
    p->alive = 0;
    r = 1.0f;
  }
  return c->WriteOutput(&r, 1);
}

// --- vectors ---------------------------------------------------------------------------------

uint8_t FVec::ResultWidth(uint8_t, const uint8_t*) { return 1; }
bool FVec::Evaluate(TParticleState*, TParticleEvalContext* c) {
  int n = c->argCount;
  if (n < 1 || n > 4) return false;
  // The scalars already lie side by side from slot base, so no float moves: WriteOutput just gives
  // that slot width n. Three slots of width 1 become one of width 3.
  return c->WriteOutput(c->Arg(0), n);
}

uint8_t FDistance::ResultWidth(uint8_t, const uint8_t*) { return 1; }
bool FDistance::Evaluate(TParticleState*, TParticleEvalContext* c) {
  if (c->argCount != 2) return false;
  int w = c->Width(0);
  const float* a = c->Arg(0);
  const float* b = a + w;
  float sum = 0;
  for (int i = 0; i < w; ++i) sum += (a[i] - b[i]) * (a[i] - b[i]);
  float r = std::sqrt(sum);
  return c->WriteOutput(&r, 1);
}

uint8_t FVIndex::ResultWidth(uint8_t, const uint8_t*) { return 1; }
bool FVIndex::Evaluate(TParticleState*, TParticleEvalContext* c) {
  if (c->argCount != 2) return false;
  // Keys count from 1 and are cut towards zero before the shift, so 2.9 picks the second float,
  // while 0.5 becomes index -1 and is refused.
  int64_t k = static_cast<int64_t>(c->Arg(1)[0]) - 1;
  if (k < 0 || k >= c->Width(0)) return false;
  float r = c->Arg(0)[k];
  return c->WriteOutput(&r, 1);
}

uint8_t FAlpha::ResultWidth(uint8_t, const uint8_t*) { return 4; }
bool FAlpha::Evaluate(TParticleState*, TParticleEvalContext* c) {
  if (c->Width(0) < 3) return false;
  const float* a = c->Arg(0);
  // The fourth float is the one right after the first argument, which is the start of the next
  // slot. With {0.1, 0.2, 0.3, 1} and {0.5} it is a[4] = 0.5, so the old fourth component is
  // replaced.
  float r[4] = {a[0], a[1], a[2], a[c->Width(0)]};
  return c->WriteOutput(r, 4);
}

uint8_t F2dRadius::ResultWidth(uint8_t, const uint8_t*) { return 2; }
bool F2dRadius::Evaluate(TParticleState*, TParticleEvalContext* c) {
  // The optional second argument is a centre the point is placed around.
  if (c->argCount < 1 || c->argCount > 2 || c->Width(0) != 1) return false;
  if (c->argCount == 2 && c->Width(1) != 2) return false;
  float r = c->Arg(0)[0];
  // One draw picks the angle; the radius is used as given, so the point lies on the circle and not
  // somewhere inside it.
  float theta = 2.0f * static_cast<float>(M_PI) * Uniform();
  float out[2] = {r * std::cos(theta), r * std::sin(theta)};
  if (c->argCount == 2) {
    out[0] += c->Arg(1)[0];
    out[1] += c->Arg(1)[1];
  }
  return c->WriteOutput(out, 2);
}

uint8_t F2dRotation::ResultWidth(uint8_t, const uint8_t*) { return 2; }
bool F2dRotation::Evaluate(TParticleState*, TParticleEvalContext* c) {
  if (c->argCount != 1 || c->Width(0) != 1) return false;
  float a = c->Arg(0)[0];
  float out[2] = {std::cos(a), std::sin(a)};
  return c->WriteOutput(out, 2);
}

// --- cycles, random, keyframes ---------------------------------------------------------------

uint8_t FOpenCycle::ResultWidth(uint8_t, const uint8_t*) { return 1; }
bool FOpenCycle::Evaluate(TParticleState*, TParticleEvalContext* c) { return Step(c, false); }
// Moves from the first value towards the second by one step per call. With 0, 8 and 4 steps the
// open form divides by 4 and gives 0, 2, 4, 6; the closed form divides by 3 and reaches 8 on its
// fourth call. The counter lives in the function object, so particles evaluated through the same
// object advance it together.
bool FOpenCycle::Step(TParticleEvalContext* c, bool closed) {
  if (c->argCount != 3 || c->Width(0) != c->Width(1)) return false;
  float a = c->Arg(0)[0], b = c->Arg(1)[0], n = c->Arg(2)[0];
  float cnt = static_cast<float>(counter_);
  float r = a + (cnt / (closed ? n - 1.0f : n)) * (b - a);
  counter_ = (static_cast<float>(counter_ + 1) >= n) ? 0 : counter_ + 1;
  return c->WriteOutput(&r, 1);
}

uint8_t FRange::ResultWidth(uint8_t n, const uint8_t* w) { return FirstWidth(n, w); }
bool FRange::Evaluate(TParticleState*, TParticleEvalContext* c) {
  if (c->argCount != 2 || c->Width(0) != c->Width(1)) return false;
  int w = c->Width(0);
  float* a = c->ArgMut(0);
  const float* b = c->Arg(1);
  // Each component takes its own draw, so a wide range moves the shared generator on by w draws
  // and the components vary independently.
  for (int i = 0; i < w; ++i) a[i] = a[i] + Uniform() * (b[i] - a[i]);
  return c->WriteOutput(a, w);
}

uint8_t FPick::ResultWidth(uint8_t n, const uint8_t* w) { return FirstWidth(n, w); }
bool FPick::Evaluate(TParticleState*, TParticleEvalContext* c) {
  int n = c->argCount;
  if (n < 1) return false;
  int k = static_cast<int>(ParticleRandom()->NextReal53() * n);
  // Keeps the index inside the arguments should the product ever reach n.
  if (k >= n) k = n - 1;
  return c->WriteOutput(c->Arg(k), c->Width(k));
}

uint8_t FFade::ResultWidth(uint8_t n, const uint8_t* w) { return n > 1 && w ? w[1] : 0; }
// Arguments are a time, then values separated by durations: t, v, d, v, d, v. In the loop i is the
// current value and t the time left since it began. For 250, 0, 100, 10, 200, 20 the first 100 is
// used up, leaving 150 of 200 at value 10, so the result is 10 + 0.75 * 10 = 17.5.
bool FFade::Evaluate(TParticleState*, TParticleEvalContext* c) {
  int n = c->argCount;
  if (n < 2) return false;
  float t = c->Arg(0)[0];
  if (t < 0) t = 0;
  int i = 1;
  float d = 0;
  while (i + 1 < n) {
    d = c->Arg(i + 1)[0];
    if (t < d) break;
    t -= d;
    i += 2;
  }
  // A trailing duration with no value after it holds the last value.
  if (i >= n) i -= 2;
  // Past this test a duration and a further value both follow argument i. Otherwise it is the last
  // value, with or without a trailing duration, and is held.
  if (i >= n - 2) return c->WriteOutput(c->Arg(i), c->Width(i));
  int w = c->Width(1);
  // The loop was left by its break, so 0 <= t < d: the divisor is above zero and f stays below 1.
  float f = t / d;
  float* y = c->ArgMut(i);
  // Skips the current value and the single float of its duration. This counts on the values
  // sharing the first one's width.
  const float* next = y + w + 1;
  float out[TParticleSlots::kMaxSlots];
  for (int k = 0; k < w; ++k) out[k] = y[k] + f * (next[k] - y[k]);
  return c->WriteOutput(out, w);
}

// --- particle access -------------------------------------------------------------------------

uint8_t FIndex::ResultWidth(uint8_t, const uint8_t*) { return 1; }
bool FIndex::Evaluate(TParticleState* p, TParticleEvalContext* c) {
  if (c->argCount != 2 || c->Width(0) != 1 || c->Width(1) != 1) return false;
  float baseValue = c->Arg(0)[0];
  int64_t k = static_cast<int64_t>(c->Arg(1)[0]) - 1;
  if (baseValue >= 0) {
    // The offset is narrowed to 8 bits before the key is added. Only the sum is checked, so offset
    // 2 with key 0 reads float 1, while offset 0 with key 0 gives -1 and is reported.
    int64_t pos = static_cast<uint8_t>(static_cast<int64_t>(baseValue)) + k;
    if (pos < 0 || pos >= p->Storage()) {
      str msg = str::Format("Out of range parameter index [%d]", static_cast<int>(k + 1));
      ParticleFailureReporter().Report(msg.CStr(), __LINE__, kSourceTag);
      return false;
    }
    float r = p->data[pos];
    return c->WriteOutput(&r, 1);
  }
  TParticleFunction* fn = c->Registered(-static_cast<int64_t>(baseValue) - 1);
  if (!fn) return false;
  uint8_t width = fn->ResultWidth(0, nullptr);
  // As an unsigned number a negative k is huge, so one comparison refuses keys below 1 as well as
  // those past the width.
  if (static_cast<uint64_t>(k) >= width) {
    str msg = str::Format("Out of range parameter index [%d] when indexing %s",
                          static_cast<int>(k + 1), fn->GetName().CStr());
    ParticleFailureReporter().Report(msg.CStr(), __LINE__, kSourceTag);
    return false;
  }
  uint8_t base = c->base;
  // Gives up the two argument slots so that the nested function writes its result where they were.
  c->top = base;
  float r = 0.0f;
  if (fn->Evaluate(p, c) && c->SetArgs(1)) {
    // The width actually pushed is checked again, as the earlier test used only the declared one.
    // If the nested call fails, r stays 0 and that is pushed.
    if (k < c->Width(0)) r = c->Arg(0)[k];
  }
  // The nested result moved base on by one. Putting it back makes the single float land in the
  // original slot, so the step leaves one value in place of its two arguments.
  c->base = c->top = base;
  return c->WriteOutput(&r, 1);
}

uint8_t FNewIndex::ResultWidth(uint8_t, const uint8_t*) { return 1; }
bool FNewIndex::Evaluate(TParticleState* p, TParticleEvalContext* c) {
  if (c->argCount != 3 || c->Width(0) != 1 || c->Width(1) != 1 || c->Width(2) != 1) return false;
  float baseValue = c->Arg(0)[0];
  if (baseValue < 0) return false;
  // Offset 5 with key 2 is float 6. Unlike FIndex, a negative offset is refused above, since a
  // registered function has nothing to store into.
  int64_t pos = static_cast<int64_t>(baseValue) + static_cast<int64_t>(c->Arg(1)[0]) - 1;
  if (pos < 0 || pos >= p->Storage()) return false;
  float v = c->Arg(2)[0];
  p->data[pos] = v;
  return c->WriteOutput(&v, 1);
}

uint8_t FAssign::ResultWidth(uint8_t, const uint8_t*) { return 0; }
// Takes the value first, then its offset; the third argument must be present but is not read. The
// value is stored whole or not at all: in a particle of 10 floats, width 2 fits at 8 but not at 9.
// It pushes nothing.
bool FAssign::Evaluate(TParticleState* p, TParticleEvalContext* c) {
  if (c->argCount != 3) return false;
  float baseValue = c->Arg(1)[0];
  if (baseValue < 0) return false;
  int w = c->Width(0);
  if (w == 0) return true;
  int64_t start = static_cast<int64_t>(baseValue);
  if (start + w > p->Storage()) return false;
  std::memcpy(p->data + start, c->Arg(0), static_cast<size_t>(w) * sizeof(float));
  return true;
}

// An offset of 0 or more copies the member from the particle, using its low 8 bits. A negative one
// runs the registered function in its place, whose own output then sets the pushed width.
bool FGetParticleParam::Evaluate(TParticleState* p, TParticleEvalContext* c) {
  if (offset_ >= 0) {
    int start = static_cast<uint8_t>(offset_);
    if (start + width_ > p->Storage() || width_ == 0) return false;
    return c->WriteOutput(p->data + start, width_);
  }
  TParticleFunction* fn = c->Registered(-static_cast<int64_t>(offset_) - 1);
  return fn ? fn->Evaluate(p, c) : false;
}

// --- diagnostics -----------------------------------------------------------------------------

uint8_t FDebug::ResultWidth(uint8_t, const uint8_t*) { return 0; }
bool FDebug::Evaluate(TParticleState*, TParticleEvalContext* c) {
  std::string text;
  char buf[64];
  for (int k = 0; k < c->argCount; ++k) {
    text += "(";
    const float* a = c->Arg(k);
    for (int i = 0; i < c->Width(k); ++i) {
      // The longest finite float prints as 39 digits, a point and 6 decimals; with sign and comma
      // that is 48 characters, which fits the buffer.
      std::snprintf(buf, sizeof buf, i ? ",%f" : "%f", static_cast<double>(a[i]));
      text += buf;
    }
    text += ") ";
  }
  str msg = str::Format("Particle Values: %s", text.c_str());
  ParticleFailureReporter().Report(msg.CStr());
  return true;
}
