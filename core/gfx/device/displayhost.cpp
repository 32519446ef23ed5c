/*
 * Keeps the current display host in one global pointer, which a host clears on destruction if it
 * is still current.
 */
#include "core/gfx/device/displayhost.h"

namespace {
TDisplayHost* g_host = nullptr;
}  // namespace

TDisplayHost::~TDisplayHost() {
  if (g_host == this) g_host = nullptr;
}

bool TDisplayHost::GetViewportScale(float* scaleX) const {
  if (scaleX) *scaleX = viewportScaleX;
  return embedded;
}

TDisplayHost* GetDisplayHost() { return g_host; }

void SetDisplayHost(TDisplayHost* host) { g_host = host; }
