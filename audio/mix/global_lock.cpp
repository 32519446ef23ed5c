#include "audio/mix/global_lock.h"

#include "audio/data/library_statics.h"

namespace Torv {

cCriticalSection& GetGlobalLock() {
  // Not a static object: the render thread may still hold it while statics go.
  static cCriticalSection* lock = MakeLibraryStatic<cCriticalSection>();
  return *lock;
}

}  // namespace Torv
