/*
 * Varies playback at the moment of Play. One node writes a random volume and pan into its child
 * and then lets the base class play it; the other picks one entry of a child mixer and plays that
 * entry directly, not the mixer. With mbEnabled false both do just what cSound::Play does. The
 * selector carries its last pick from one Play to the next, and Detach drops it.
 */
#include "audio/nodes/random_nodes.h"

#include <algorithm>
#include <vector>

#include "audio/nodes/mixer_nodes.h"
#include "audio/graph/node_functions.h"
#include "audio/graph/sound_system.h"

namespace Torv {

namespace {
const uint32_t kPitchVaryMin = NameId("PitchVaryMin");
const uint32_t kPitchVaryMax = NameId("PitchVaryMax");
const uint32_t kVolumeVaryMin = NameId("VolumeVaryMin");
const uint32_t kVolumeVaryMax = NameId("VolumeVaryMax");
const uint32_t kPanVaryMin = NameId("PanVaryMin");
const uint32_t kPanVaryMax = NameId("PanVaryMax");

double ValueOrDefault(uint32_t id, const tVariant& value, double fallback) {
  const tVariant v = OrDefault(id, value);
  return v.IsEmpty() ? fallback : v.GetFloat();
}
}  // namespace

// --- randomizer ----------------------------------------------------------------------

int32_t cRandomizer::HandleParameterChange(uint32_t id, const tVariant& value, bool propagate) {
  if (id == kPitchVaryMin)
    mfPitchVaryMin = ValueOrDefault(id, value, 0.0);
  else if (id == kPitchVaryMax)
    mfPitchVaryMax = ValueOrDefault(id, value, 0.0);
  else if (id == kVolumeVaryMin)
    mfVolumeVaryMin = ValueOrDefault(id, value, 1.0);
  else if (id == kVolumeVaryMax)
    mfVolumeVaryMax = ValueOrDefault(id, value, 1.0);
  else if (id == kPanVaryMin)
    mfPanVaryMin = ValueOrDefault(id, value, 0.5);
  else if (id == kPanVaryMax)
    mfPanVaryMax = ValueOrDefault(id, value, 0.5);
  else
    return cSound::HandleParameterChange(id, value, propagate);
  return kOk;
}

int32_t cRandomizer::Play(int64_t time) {
  if (!mbEnabled) return cSound::Play(time);
  if (!mChild) return kNotFound;
  // Limits that are both still 1.0 set nothing, so an unvaried node puts no volume override on its
  // child.
  if (mfVolumeVaryMin != 1.0 || mfVolumeVaryMax != 1.0)
    mChild->SetParameter(Ids::Volume, float(RandomValue(mfVolumeVaryMin, mfVolumeVaryMax)), true);
  if (mfPanVaryMin != 0.5 || mfPanVaryMax != 0.5)
    mChild->SetParameter(Ids::Pan, float(RandomValue(mfPanVaryMin, mfPanVaryMax)), true);
  return cSound::Play(time);
}

// --- random selector -----------------------------------------------------------------

int32_t cRandomSelector::Play(int64_t time) {
  if (!mbEnabled) return cSound::Play(time);
  auto* mixer = dynamic_cast<cMixer*>(mChild);
  if (!mixer) return kOk;
  // Distinct candidates: a sound listed twice must not be chosen in a loop.
  std::vector<cSound*> candidates;
  for (cSound* c : *mixer)
    if (c && std::find(candidates.begin(), candidates.end(), c) == candidates.end())
      candidates.push_back(c);
  if (candidates.empty()) return kOk;
  // A lone candidate has to stay selectable: with the last choice kept, the erase below would
  // empty the list and the modulo would divide by zero.
  if (candidates.size() == 1) mLastChoice = nullptr;
  // Any candidate but the last choice, each as likely.
  auto last = std::find(candidates.begin(), candidates.end(), mLastChoice);
  // With A, B and C listed and B played last, the draw is between A and C. A last choice that has
  // left the mixer removes nothing.
  if (last != candidates.end()) candidates.erase(last);
  cSound* choice = candidates[Random32() % candidates.size()];
  mLastChoice = choice;
  if (!choice->IsPlaying()) choice->Play(time);
  return kOk;
}

int32_t cRandomSelector::Detach() {
  mLastChoice = nullptr;
  return cSound::Detach();
}

}  // namespace Torv
