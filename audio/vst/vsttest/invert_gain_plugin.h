// The test plug-in: an invert-and-gain effect with two parameters ("Gain",
// "Invert"). Program 1 renames them "0x10" and "0x010" (the same name id).
// Its state sits behind the effect's `object` so tests can read what reached
// it.
#pragma once

#include <cstdint>

namespace vsttest {

struct tDispatchRecord {
  int32_t opcode;
  int32_t index;
  intptr_t value;
  float opt;
};

struct tPluginState {
  static constexpr int kMaxRecords = 256;
  tDispatchRecord records[kMaxRecords];
  int recordCount;
  float gain;    // parameter 0
  float invert;  // parameter 1: inverts at 0.5 and above
  int32_t program;
  int32_t processCalls;
  int32_t lastFrames;
  intptr_t hostVersion;  // what the host answered to the version query
  bool resumed;
  // Set by a test: opcodes are copied here too, so calls made while the
  // effect is destroyed can be seen after it is gone.
  int32_t* mirror;
  int mirrorCapacity;
  int* mirrorCount;
};

}  // namespace vsttest
