/*
 * Animates an object's effective data from key lists in two separate steps. The timer's Tick adds
 * to the elapsed time and marks the data last applied to as dirty; the rebuild that follows calls
 * Apply, which turns the time into a key index and a fraction and hands them to the kind's
 * ApplyAt. Load parses the keys through the virtual ParseKeys, and keyCount must stay equal to the
 * size of the kind's key list. Start rewinds the time, so each start plays from the first key.
 */
#include "src/gv/gvinterpolators.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>

#include "core/files/xml.h"
#include "src/gv/gvobject.h"
#include "src/gv/gvstates.h"
#include "src/gv/gvxml.h"
#include "src/gv/statenames.h"

namespace {

bool IsKeyChar(char c) { return (c >= '0' && c <= '9') || c == '.' || c == '-'; }

// A step of ms as an unsigned count; NaN and negative give 0, huge values the largest.
unsigned StepOf(float ms) {
  // The negated comparison also catches NaN, which a plain "ms < 0" would let through to the cast.
  if (!(ms >= 0)) return 0;
  // Converting a float beyond the unsigned range is undefined, so large values, and the infinity
  // from dividing by a speed of 0, are caught here.
  if (ms >= 4294967295.0f) return UINT_MAX;
  return static_cast<unsigned>(ms);
}

// Needs n of at least 1, so callers deal with an empty key list first. The wide argument lets them
// pass index + 1 without overflow.
int Clamp(long long i, int n) { return static_cast<int>(std::clamp<long long>(i, 0, n - 1)); }

}  // namespace

// A run is consumed whole even when atof stops inside it: "1.5, 2-3 x4" gives 1.5, 2 and 4,
// because "2-3" is one run read as 2.
std::vector<float> GVParseKeyNumbers(const str& text) {
  std::vector<float> out;
  const char* s = text.CStr();
  if (!s) return out;
  while (*s) {
    if (!IsKeyChar(*s)) {
      ++s;
      continue;
    }
    out.push_back(static_cast<float>(std::atof(s)));
    while (IsKeyChar(*s)) ++s;
  }
  return out;
}

// --- the common part ---

bool GVDefInterpolator::Load(TXmlNode* element, GVBase* owner) {
  if (!element) return false;
  unsigned defTime = 100;
  GVBase* parent = owner ? owner->GetParent() : nullptr;
  if (parent && parent->GetKind() == kGVKindState) {
    auto* state = static_cast<GVState*>(parent);
    // A state with 6 frames and a delay of 100 gives 600, so by default one pass lasts as long as
    // the state's frames.
    defTime = static_cast<unsigned>(state->frames.size()) * static_cast<unsigned>(state->defDelay);
  }
  time = GetUIntAttr(element, "time", defTime, 0);
  quant = GetUIntAttr(element, "quant", 30, 0);
  keyCount = ParseKeys(element->GetAttribute("keys"));
  repeat = GetBoolAttr(element, "repeat", true);
  return keyCount != 0;
}

GVBase* GVDefInterpolator::CopyTo(GVBase* target) {
  if (!target || target->GetKind() != kGVKindEffect) return nullptr;
  auto* t = dynamic_cast<GVDefInterpolator*>(target);
  if (!t) return nullptr;
  // The elapsed time and lastData are left alone: they belong to the run and the object of the
  // source, not to its settings.
  t->time = time;
  t->quant = quant;
  t->keyCount = keyCount;
  t->repeat = repeat;
  return t;
}

bool GVDefInterpolator::Bind(GVObject* object) {
  // The pointer refers to the data of the object bound before; kept, the next tick would mark that
  // data dirty instead.
  lastData = nullptr;
  return GVEffect::Bind(object);
}

bool GVDefInterpolator::Start() {
  elapsed = 0;
  // Without a task list there is nothing to drive it: it stays idle.
  return StartTimer(static_cast<int>(std::min<unsigned>(quant, INT_MAX)));
}

bool GVDefInterpolator::Stop() {
  StopTimer();
  return true;
}

bool GVDefInterpolator::Tick(TAnimTask* caller) {
  (void)caller;
  if (!enabled) {
    StopTimer();
    return true;
  }
  // With a quant of 30 and a speed of 2 a tick adds 15; unbound, it adds the plain quant.
  unsigned step = bound ? StepOf(static_cast<float>(quant) / bound->speed) : quant;
  // Without repeat the sum stops at the largest value, since wrapping round to 0 would play a
  // finished pass again.
  if (repeat)
    elapsed += step;  // only elapsed modulo time counts
  else
    elapsed = elapsed > UINT_MAX - step ? UINT_MAX : elapsed + step;
  // Before the first Apply there is no data to mark, and the tick only advances the time.
  if (lastData) lastData->dirty = true;
  return true;
}

// With 3 keys, a time of 100 and 75 elapsed, x is 75 x 2 / 100 = 1.5: index 1, fraction 0.5,
// halfway between the second and third keys.
void GVDefInterpolator::Apply(GVData& data) {
  lastData = &data;
  if (keyCount <= 0) return;
  // A time of 0 counts as one step.
  unsigned span = time ? time : 1;
  unsigned t = repeat ? elapsed % span : elapsed;
  // The product is taken in 64 bits because a long elapsed time multiplied by the key count can
  // exceed 32.
  uint64_t product = static_cast<uint64_t>(t) * static_cast<unsigned>(keyCount - 1);
  float x = static_cast<float>(product) / static_cast<float>(span);
  int index = GVTruncate(x);
  float fraction = x - static_cast<float>(index);
  if (index >= keyCount - 1 && HoldsLastKey()) {
    // Past the last key (the end of a pass without repeat): the last key holds.
    index = keyCount - 1;
    fraction = 0;
  }
  ApplyAt(data, index, fraction);
}

// --- keys ---

int GVValueInterpolator::ParseKeys(const str& text) {
  keys = GVParseKeyNumbers(text);
  return static_cast<int>(keys.size());
}

GVBase* GVValueInterpolator::CopyTo(GVBase* target) {
  auto* t = dynamic_cast<GVValueInterpolator*>(GVDefInterpolator::CopyTo(target));
  if (!t) return nullptr;
  t->keys = keys;
  return t;
}

// Both ends are clamped, so at the last key a and b are equal and the fraction has no effect. Keys
// 1 and 3 at index 0 and fraction 0.25 give 1.5.
float GVValueInterpolator::ValueAt(int index, float fraction) const {
  int n = static_cast<int>(keys.size());
  if (n == 0) return 0;
  float a = keys[static_cast<size_t>(Clamp(index, n))];
  float b = keys[static_cast<size_t>(Clamp(static_cast<long long>(index) + 1, n))];
  return a + (b - a) * fraction;
}

int GVPairInterpolator::ParseKeys(const str& text) {
  std::vector<float> numbers = GVParseKeyNumbers(text);
  keys.clear();
  for (size_t i = 0; i + 1 < numbers.size(); i += 2) keys.emplace_back(numbers[i], numbers[i + 1]);
  // The count is of pairs, not numbers, as Apply spreads the time over the gaps between pairs.
  return static_cast<int>(keys.size());
}

GVBase* GVPairInterpolator::CopyTo(GVBase* target) {
  auto* t = dynamic_cast<GVPairInterpolator*>(GVDefInterpolator::CopyTo(target));
  if (!t) return nullptr;
  t->keys = keys;
  return t;
}

// --- the kinds ---

GVBase* GVScaleInterpolator::CopyTo(GVBase* target) {
  // The class is checked here first because the base copy accepts any value interpolator, and
  // scale keys would otherwise pass into an alpha or rotation effect.
  return dynamic_cast<GVScaleInterpolator*>(target) ? GVValueInterpolator::CopyTo(target) : nullptr;
}

void GVScaleInterpolator::ApplyAt(GVData& data, int index, float fraction) {
  // Multiplying keeps the scaling already in the data, so a key of 1 changes nothing.
  data.scaling *= ValueAt(index, fraction);
  data.dirty = true;
}

GVBase* GVAlphaInterpolator::CopyTo(GVBase* target) {
  return dynamic_cast<GVAlphaInterpolator*>(target) ? GVValueInterpolator::CopyTo(target) : nullptr;
}

void GVAlphaInterpolator::ApplyAt(GVData& data, int index, float fraction) {
  data.alpha *= ValueAt(index, fraction);
  data.dirty = true;
}

int GVRotateInterpolator::ParseKeys(const str& text) {
  sum = 0;
  return GVValueInterpolator::ParseKeys(text);
}

GVBase* GVRotateInterpolator::CopyTo(GVBase* target) {
  return dynamic_cast<GVRotateInterpolator*>(target) ? GVValueInterpolator::CopyTo(target) : nullptr;
}

void GVRotateInterpolator::ApplyAt(GVData& data, int index, float fraction) {
  // The sum grows once per rebuild, whatever caused it: a constant key of 10 gives 10, 20, 30 over
  // three rebuilds. The result replaces the rotation in the data instead of adding to it.
  sum += ValueAt(index, fraction);
  data.rotate = sum;
  data.dirty = true;
}

GVBase* GVDeltaMoveInterpolator::CopyTo(GVBase* target) {
  return dynamic_cast<GVDeltaMoveInterpolator*>(target) ? GVPairInterpolator::CopyTo(target) : nullptr;
}

void GVDeltaMoveInterpolator::ApplyAt(GVData& data, int index, float fraction) {
  int n = static_cast<int>(keys.size());
  if (n == 0) return;
  const TVec2& a = keys[static_cast<size_t>(Clamp(index, n))];
  const TVec2& b = keys[static_cast<size_t>(Clamp(static_cast<long long>(index) + 1, n))];
  data.deltaX += a.x + (b.x - a.x) * fraction;
  data.deltaY += a.y + (b.y - a.y) * fraction;
  data.dirty = true;
}

bool GVSplineMoveInterpolator::Load(TXmlNode* element, GVBase* owner) {
  if (!element) return false;
  nextState = element->GetAttribute("nextstate");
  return GVDefInterpolator::Load(element, owner);
}

GVBase* GVSplineMoveInterpolator::CopyTo(GVBase* target) {
  auto* t = dynamic_cast<GVSplineMoveInterpolator*>(target);
  if (!t || !GVPairInterpolator::CopyTo(target)) return nullptr;
  t->nextState = nextState;
  return t;
}

bool GVSplineMoveInterpolator::Start() {
  if (!GVDefInterpolator::Start()) return false;
  // Set only once the timer runs; the position itself is read at the next ApplyAt, when the
  // rebuilt data is at hand.
  capture = true;
  return true;
}

int GVSplineMoveInterpolator::ParseKeys(const str& text) {
  capture = false;
  baseX = baseY = 0;
  return GVPairInterpolator::ParseKeys(text);
}

TVec2 GVSplineMoveInterpolator::SplinePoint(const TVec2& p0, const TVec2& p1, const TVec2& p2, const TVec2& p3,
                                            float t) {
  // At t = 0 only b is non-zero (2), and at t = 1 only c (2), so after halving the curve passes
  // exactly through p1 and p2, apart from the added 0.5.
  float t2 = t * t, t3 = t2 * t;
  float a = -(t - 2 * t2 + t3), b = 2 - 5 * t2 + 3 * t3, c = t + 4 * t2 - 3 * t3, d = -(t2 - t3);
  return TVec2(0.5f * (a * p0.x + b * p1.x + c * p2.x + d * p3.x) + 0.5f,
               0.5f * (a * p0.y + b * p1.y + c * p2.y + d * p3.y) + 0.5f);
}

void GVSplineMoveInterpolator::ApplyAt(GVData& data, int index, float fraction) {
  int n = static_cast<int>(keys.size());
  if (n == 0) return;
  // Later rebuilds write base plus spline point over the offset, so the start position is taken
  // once and holds until the next Start.
  if (capture) {
    baseX = data.deltaX;
    baseY = data.deltaY;
    capture = false;
  }
  auto at = [this, n](long long i) { return keys[static_cast<size_t>(Clamp(i, n))]; };
  long long i = index;
  bool ended = false;
  TVec2 p0, p1, p2, p3;
  if (repeat) {
    // The second modulo handles the point before the first: with n = 4, k = -1 gives -1 + 4 = 3,
    // the last pair.
    auto wrap = [this, n](long long k) { return keys[static_cast<size_t>(((k % n) + n) % n)]; };
    p0 = wrap(i - 1);
    p1 = wrap(i);
    p2 = wrap(i + 1);
    p3 = wrap(i + 2);
  } else {
    // The index runs on past the last pair here, as this kind does not hold its last key. With 3
    // pairs and a time of 100 the end comes at 150 elapsed, where x reaches 3.
    ended = i >= n;
    if (ended) {
      i = n;  // every point from here on is the last pair
      fraction = 0;
    }
    p0 = at(i - 1);
    p1 = at(ended ? n - 1 : i);
    p2 = at(i + 1);
    p3 = at(i + 2);
  }
  TVec2 p = SplinePoint(p0, p1, p2, p3, fraction);
  data.deltaX = baseX + p.x;
  data.deltaY = baseY + p.y;
  data.dirty = true;
  if (ended && bound && !nextState.IsEmpty()) {
    // The keys are compared because SetState may leave the state unchanged, and then no further
    // rebuild is requested.
    uint64_t before = bound->GetCurrentStateKey();
    bound->SetState(GVStateKey(nextState), true, 0, false);
    // The rebuild under way has combined the old state: the next one takes the new state.
    if (bound->GetCurrentStateKey() != before) bound->dirty = true;
  }
}

// Each name here equals what the class returns from GetTypeName, and the two must be kept in step.
void GVRegisterInterpolators(GVEffectRegistry& r) {
  r.Register("ScaleInterpolator", [] { return new GVScaleInterpolator(); });
  r.Register("DeltaMoveInterpolator", [] { return new GVDeltaMoveInterpolator(); });
  r.Register("AlphaInterpolator", [] { return new GVAlphaInterpolator(); });
  r.Register("RotateInterpolator", [] { return new GVRotateInterpolator(); });
  r.Register("SplineMoveInterpolator", [] { return new GVSplineMoveInterpolator(); });
}
