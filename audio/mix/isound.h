// The play interface shared by the sound graph's nodes and the mixer's buses
// and players. Times are 64-bit frames of the global mix time; -1 is "now".
#pragma once

#include <cstdint>

namespace Torv {

class cISound {
 public:
  virtual ~cISound() {}
  virtual int32_t SetPendingPlayPosition(int32_t position) = 0;
  virtual int32_t GetPendingPlayPosition(int32_t* position) = 0;
  virtual int32_t Play(int64_t time) = 0;
  virtual int32_t Stop() = 0;
  virtual int32_t Stop(int64_t time) = 0;
  virtual int32_t CancelPendingPlay() = 0;
  virtual int32_t Kill() = 0;
  virtual bool IsPlaying() = 0;
  virtual int32_t GetLevel(int32_t channel, float* level, bool reset) = 0;
  virtual int32_t SetParameter(uint32_t id, float value, bool propagate) = 0;
  virtual int32_t InheritParameters() = 0;
  virtual int32_t PushParameters() = 0;
};

}  // namespace Torv
