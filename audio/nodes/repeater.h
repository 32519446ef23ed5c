// The repeater: plays its named child a fixed or random number of times (or
// for ever) at fixed or random intervals of wall-clock milliseconds, driven by
// the control-rate update.
#pragma once

#include <cstdint>

#include "audio/graph/sound_node.h"

namespace Torv {

class cRepeater : public cSound {
 public:
  int32_t Play(int64_t time) override;
  int32_t Stop() override { return Stop(0); }
  int32_t Stop(int64_t time) override;
  int32_t Kill() override { return Stop(0); }
  int32_t HandleParameterChange(uint32_t id, const tVariant& value, bool propagate) override;
  int32_t Update() override;

  int32_t GetRepeatsLeft() const { return miRepeatsLeft; }
  uint32_t GetIntervalLeft() const { return muIntervalLeft; }
  int32_t GetIntervalMin() const { return miIntervalMin; }
  int32_t GetIntervalMax() const { return miIntervalMax; }

 private:
  void NewInterval();

  int32_t miIntervalMin = 0;
  int32_t miIntervalMax = 1000;
  int32_t miRepeatsMin = 1;
  int32_t miRepeatsMax = 1;
  bool mbImmediate = false;
  bool mbInfinite = false;
  bool mbRandomRepeats = false;
  bool mbRandomInterval = false;
  uint32_t muIntervalLeft = 0;
  int32_t miRepeatsLeft = 0;
  uint32_t muLastTick = 0;
};

}  // namespace Torv
