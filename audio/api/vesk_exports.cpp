// The exported C interface of the audio library: the only symbols the shared
// library shows.
#include "audio/api/vesk_exports.h"

#include <cstdarg>

#include "audio/api/vesk_api.h"
#include "audio/data/library_statics.h"
#include "audio/data/project.h"

static_assert(VESK_MAX_EVENT_PARAMETERS == Torv::kMaxEventParameters, "one limit");

void VeskInit(const char* dataFolder, void* window) { Torv::cVeskApi::Init(dataFolder, window); }

void VeskEvent(const char* name, ...) {
  va_list args;
  va_start(args, name);
  Torv::cVeskApi::EventV(name, args);
  va_end(args);
}

void VeskEvent_F(const char* name, float value) {
  const double v = value;
  Torv::cVeskApi::EventValues(name, &v, 1);
}

void VeskShutdown() { Torv::cVeskApi::Shutdown(); }

// The shared library's unload (dlclose, or the end of the process): what is still running stops
// first, then the objects made on first use go, so a load and unload of the library leaves
// nothing behind.
__attribute__((destructor)) static void UnloadVeskLibrary() {
  Torv::cVeskApi::Shutdown();
  Torv::DestroyLibraryStatics();
}
