/*
 * Repeats a child sound from the periodic update. Play draws the number of repeats, registers the
 * node and returns without starting the child; Update then counts the interval down, starts the
 * child and draws the next interval. When the repeats are used up the node stays registered until
 * the child has finished, and then stops itself. Stop also stops the child, and a disabled node
 * plays as a plain cSound.
 */
#include "audio/nodes/repeater.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "audio/mix/global_lock.h"
#include "audio/graph/node_functions.h"
#include "audio/graph/sound_system.h"

namespace Torv {

namespace {
const uint32_t kIntervalMin = NameId("IntervalMin");
const uint32_t kIntervalMax = NameId("IntervalMax");
const uint32_t kRepeatsMin = NameId("RepeatsMin");
const uint32_t kRepeatsMax = NameId("RepeatsMax");
const uint32_t kImmediate = NameId("Immediate");
const uint32_t kInfinite = NameId("Infinite");
const uint32_t kRandomRepeats = NameId("RandomRepeats");
const uint32_t kRandomInterval = NameId("RandomInterval");

// A float written where a number is expected counts as that number.
int32_t AsInt(const tVariant& v) {
  return v.GetType() == tVariant::kFloat ? int32_t(v.GetFloat()) : v.GetInt();
}
}  // namespace

int32_t cRepeater::HandleParameterChange(uint32_t id, const tVariant& value, bool propagate) {
  const tVariant v = OrDefault(id, value);
  if (id == kRepeatsMax) {
    miRepeatsMax = AsInt(v);
  } else if (id == kIntervalMax) {
    miIntervalMax = AsInt(v);
  } else if (id == kRandomInterval) {
    mbRandomInterval = v.GetBool();
  } else if (id == kRepeatsMin) {
    miRepeatsMin = AsInt(v);
  } else if (id == kRandomRepeats) {
    mbRandomRepeats = v.GetBool();
  } else if (id == kImmediate) {
    mbImmediate = v.GetBool();
  } else if (id == kInfinite) {
    mbInfinite = v.GetBool();
  } else if (id == kIntervalMin) {
    miIntervalMin = AsInt(v);
    // Keeps the range ordered: a minimum of 1500 against the default maximum of 1000 raises the
    // maximum to 1500.
    if (miIntervalMax < miIntervalMin) miIntervalMax = miIntervalMin;
  } else {
    return cSound::HandleParameterChange(id, value, propagate);
  }
  return kOk;
}

void cRepeater::NewInterval() {
  muLastTick = GetMilliseconds();
  muIntervalLeft = uint32_t(miIntervalMin < 0 ? 0 : miIntervalMin);
  // Equal limits skip the draw, which would otherwise take a modulo by zero. The maximum itself is
  // not drawn: 100 and 200 give 100 to 199.
  if (mbRandomInterval && miIntervalMax > miIntervalMin) {
    uint64_t span = uint64_t(int64_t(miIntervalMax) - int64_t(miIntervalMin));
    uint64_t left = uint64_t(muIntervalLeft) + Random32() % span;
    muIntervalLeft = uint32_t(std::min<uint64_t>(left, UINT32_MAX));
  }
}

int32_t cRepeater::Play(int64_t time) {
  if (!mbEnabled) return cSound::Play(time);
  // Nothing to repeat: nothing starts.
  if (!mChild) return kNotFound;
  miRepeatsLeft = miRepeatsMin;
  if (mbRandomRepeats && miRepeatsMax != miRepeatsMin) {
    // In 64 bits: the limits come from project files and may be anything.
    int64_t span = std::llabs(int64_t(miRepeatsMax) - int64_t(miRepeatsMin));
    // The upper limit is left out here too: 2 and 5 give 2, 3 or 4 repeats.
    int64_t left = int64_t(miRepeatsLeft) + int64_t(Random32() % uint64_t(span));
    miRepeatsLeft = int32_t(std::min<int64_t>(left, INT32_MAX));
  }
  if (mbImmediate) {
    NewInterval();
  } else {
    // No elapsed time is less than zero, so the old muLastTick does not matter here.
    muIntervalLeft = 0;  // the first repeat comes with the next update
  }
  RegisterForUpdate();
  mbPlaying = true;
  return kOk;
}

int32_t cRepeater::Stop(int64_t time) {
  if (mbRegistered) UnregisterForUpdate();
  if (mChild) mChild->Stop(time);
  mbPlaying = false;
  return kOk;
}

int32_t cRepeater::Update() {
  const uint32_t now = GetMilliseconds();
  // Unsigned, so it survives the clock's wrap: from 0xFFFFFFF0 to 0x10 is 32 ms.
  const uint32_t elapsed = now - muLastTick;
  muLastTick = now;
  if (!mbPlaying) return kOk;
  if (!mChild) return Stop(0);
  if (!mbInfinite && miRepeatsLeft <= 0) {
    if (mChild->IsPlaying()) return kOk;
    return Stop(0);
  }
  if (elapsed < muIntervalLeft) {
    muIntervalLeft -= elapsed;
    return kOk;
  }
  cAutoCriticalSection lock(GetGlobalLock());
  if (!mbInfinite) --miRepeatsLeft;
  // A child still playing is not restarted, but the repeat counts.
  if (!mChild->IsPlaying()) mChild->Play(-1);
  // The next interval runs from this update, not from the moment it was due: 100 ms with an update
  // every 30 ms plays at 0, 120 and 240.
  NewInterval();
  return kOk;
}

}  // namespace Torv
