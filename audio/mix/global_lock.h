// The one process-wide lock of the audio library (recursive). It exists from
// the library's loading to its unloading.
#pragma once

#include "audio/data/torv_base.h"

namespace Torv {

cCriticalSection& GetGlobalLock();

}  // namespace Torv
