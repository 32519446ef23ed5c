#pragma once
// Effect and interpolator tests: the visual-object bench plus a window host whose frame task
// list carries the effects' timers, on a fake application clock the test advances.
#include <memory>

#include "core/base/clock.h"
#include "core/base/task.h"
#include "core/ui/windowhost.h"
#include "src/gv/gv_test_fixture.h"
#include "src/gv/gveffect.h"

class GVEffectHost : public TWindowHost {
 public:
  TWindowManager* GetWindowManager() const override { return nullptr; }
  void GetDisplayMode(int* width, int* height, bool* fullScreen) const override {
    *width = 800;
    *height = 600;
    *fullScreen = false;
  }
  TTaskList* GetFrameTaskList() const override { return &tasks; }
  unsigned GetTime() const override { return Now(); }

  static unsigned Now() { return now; }
  static inline unsigned now = 1000;
  mutable TTaskList tasks;
};

class GVEffectTest : public GVTest {
 protected:
  void SetUp() override {
    GVTest::SetUp();
    GVEffectHost::now = 1000;
    SetAppTimeSource(&GVEffectHost::Now);
    SetWindowHost(&host);
  }
  void TearDown() override {
    SetWindowHost(nullptr);
    host.tasks.Clear();
    SetAppTimeSource(nullptr);
    GVTest::TearDown();
  }
  // Moves the clock on by ms, running the frame task list at every millisecond.
  void Run(unsigned ms) {
    for (unsigned i = 0; i < ms; ++i) {
      ++GVEffectHost::now;
      host.tasks.Update(0);
    }
  }
  std::unique_ptr<GVObject> Make(const char* reference) {
    std::unique_ptr<GVObject> o(GVFactory::Instance().CreateObject(reference));
    if (o) manager.Update();
    return o;
  }

  GVEffectHost host;
};
