/*
 * Keeps a list of destroy functions with their objects, created by the first registration and run
 * backwards at unload. Running it takes the list away, so a second call finds nothing.
 */
#include "audio/data/library_statics.h"

#include <mutex>
#include <vector>

namespace Torv {

namespace {

struct tStatic {
  void (*mDestroy)(void*);
  void* mObject;
};

// Both constant-initialised, so they exist before any static constructor registers.
std::mutex gStaticsMutex;
std::vector<tStatic>* gStatics = nullptr;

}  // namespace

void AtLibraryUnload(void (*destroy)(void*), void* object) {
  std::lock_guard<std::mutex> lock(gStaticsMutex);
  if (!gStatics) gStatics = new std::vector<tStatic>;
  gStatics->push_back({destroy, object});
}

void DestroyLibraryStatics() {
  std::vector<tStatic>* statics = nullptr;
  {
    // Only the detaching is locked; a destroy function that registers something itself does not
    // deadlock.
    std::lock_guard<std::mutex> lock(gStaticsMutex);
    statics = gStatics;
    gStatics = nullptr;
  }
  if (!statics) return;
  for (auto it = statics->rbegin(); it != statics->rend(); ++it) it->mDestroy(it->mObject);
  delete statics;
}

}  // namespace Torv
