// The library's outside face behind the four exported C functions: start-up
// with a data folder, events by name, shutdown. All state is process-wide.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "audio/mix/output_system.h"
#include "audio/mix/sound_player.h"

namespace Torv {

class cVeskApi {
 public:
  // Loads every project of the data folder and starts the output; does
  // nothing while initialised. Without an audio device it stays
  // uninitialised. The window handle is not used.
  static void Init(const char* dataFolder, void* window);
  // An event by name (or "0x" and the patch id): trailing arguments are
  // doubles, one per event parameter. "Pause" and "Unpause" stop and restart
  // the output.
  static void EventV(const char* name, va_list args);
  // The same with the values given as an array: parameters past `count` keep
  // their values.
  static void EventValues(const char* name, const double* values, size_t count);
  static void Shutdown();

  static bool IsInitialised();
  // For tests: the pieces the start-up made (null when absent).
  static cTorvDirectSoundSystem* GetOutputSystem();
  static cTorvDirectSoundPlayer* GetPlayer();
  static TorvMix::cWaveSourceReader* GetMasterReader();
};

}  // namespace Torv
