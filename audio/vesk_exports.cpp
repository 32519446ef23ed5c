// The exported C interface of the audio library: the only symbols the shared
// library shows. Strings belong to the caller and are read during the call.
#include <cstdarg>

#include "audio/vesk_api.h"

#define VESK_EXPORT extern "C" __attribute__((visibility("default")))

VESK_EXPORT void VeskInit(const char* dataFolder, void* window) {
  Torv::cVeskApi::Init(dataFolder, window);
}

VESK_EXPORT void VeskEvent(const char* name, ...) {
  va_list args;
  va_start(args, name);
  Torv::cVeskApi::EventV(name, args);
  va_end(args);
}

VESK_EXPORT void VeskEvent_F(const char* name, float value) {
  const double v = value;
  Torv::cVeskApi::EventValues(name, &v, 1);
}

VESK_EXPORT void VeskShutdown() { Torv::cVeskApi::Shutdown(); }
