#include "audio/mix/global_lock.h"

namespace Torv {

cCriticalSection& GetGlobalLock() {
  // Never destroyed: the render thread may still hold it while statics go.
  static cCriticalSection* lock = new cCriticalSection;
  return *lock;
}

}  // namespace Torv
