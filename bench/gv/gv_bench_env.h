#pragma once
// What the visual-object benchmarks share: a fake display for textures, a fake clock and a
// window host whose frame task list they run.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/base/debuglog.h"
#include "core/base/task.h"
#include "core/gfx/device/dxtexturedata.h"
#include "core/ui/windowhost.h"
#include "platform/gfx/fake_device.h"

namespace gvbench {

class BenchDisplay : public ITextureDisplay {
 public:
  gfx::IDisplayDevice* Device() override { return &device; }
  int DisplayDepth() override { return 32; }
  bool SquareTexturesOnly() override { return false; }
  bool IsReady() override { return true; }
  void OutOfVideoMemory() override {}
  void FlagDxBroken() override {}
  void FlagDxBrokenThrottled() override {}
  gfx::SurfacePtr BackBuffer() override { return back; }
  bool ViewportScale(float* s) override {
    *s = 1.0f;
    return false;
  }
  gfx::FakeDisplayDevice device;
  gfx::SurfacePtr back;
};

inline unsigned g_now = 1000;
inline unsigned Now() { return g_now; }

class BenchHost : public TWindowHost {
 public:
  TWindowManager* GetWindowManager() const override { return nullptr; }
  void GetDisplayMode(int* w, int* h, bool* full) const override {
    *w = 800;
    *h = 600;
    *full = false;
  }
  TTaskList* GetFrameTaskList() const override { return &tasks; }
  unsigned GetTime() const override { return g_now; }
  mutable TTaskList tasks;
};

// Opens the fake device with a 256 x 256 back buffer and makes it the textures' display.
inline void OpenBenchDisplay(BenchDisplay* d) {
  gfx::DesktopInfo desk;
  desk.bitsPerPixel = 32;
  d->device.SetDesktop(desk);
  d->device.Open(nullptr);
  d->device.SetCooperativeLevel(gfx::CooperativeLevel::Normal, false);
  gfx::SurfaceDesc bd;
  bd.width = 256;
  bd.height = 256;
  bd.caps = gfx::kCapsOffscreenPlain | gfx::kCaps3dDevice;
  d->device.CreateSurface(bd, &d->back);
  d->device.CreateDevice(d->device.EnumDevices()[0].guid, d->back);
  SetTextureDisplayForTesting(d);
}

// Makes and enters a fresh folder "/tmp/<name>_XXXXXX" for the benchmark's files, opens the
// log and the fake display.
inline bool EnterBenchFolder(const char* name, BenchDisplay* d, std::string* dir) {
  std::string pattern = std::string("/tmp/") + name + "_XXXXXX";
  if (!mkdtemp(&pattern[0]) || chdir(pattern.c_str()) != 0) return false;
  *dir = pattern;
  LogOpen(nullptr);
  OpenBenchDisplay(d);
  return true;
}

inline bool WriteBenchFile(const char* path, const char* text) {
  FILE* f = std::fopen(path, "w");
  if (!f) return false;
  bool ok = std::fputs(text, f) >= 0;
  return std::fclose(f) == 0 && ok;
}

}  // namespace gvbench
