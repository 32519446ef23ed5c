// Variation: the randomizer varies its child's volume and pan on every play,
// the random selector plays one child of a mixer chosen at random (never the
// same twice in a row), the mutual-exclusion node is a plain container.
#pragma once

#include <cstdint>

#include "audio/graph/sound_node.h"

namespace Torv {

class cRandomizer : public cSound {
 public:
  int32_t Play(int64_t time) override;
  int32_t HandleParameterChange(uint32_t id, const tVariant& value, bool propagate) override;

  double GetVolumeVaryMin() const { return mfVolumeVaryMin; }
  double GetVolumeVaryMax() const { return mfVolumeVaryMax; }
  double GetPanVaryMin() const { return mfPanVaryMin; }
  double GetPanVaryMax() const { return mfPanVaryMax; }

 private:
  double mfPitchVaryMin = 0.0;  // kept, not applied
  double mfPitchVaryMax = 0.0;
  double mfVolumeVaryMin = 1.0;
  double mfVolumeVaryMax = 1.0;
  double mfPanVaryMin = 0.5;
  double mfPanVaryMax = 0.5;
};

class cRandomSelector : public cSound {
 public:
  // Plays one distinct list child of the named child, which must be a mixer.
  int32_t Play(int64_t time) override;
  int32_t Detach() override;
  cSound* GetLastChoice() const { return mLastChoice; }

 private:
  cSound* mLastChoice = nullptr;
};

class cMutualExclusion : public cSound {};

}  // namespace Torv
