#pragma once
// What the level benchmarks stand on: a core host whose top modal task list is its own, a
// playfield at the origin, and a clock the benchmark moves by hand.
#include "core/base/task.h"
#include "core/script/script.h"
#include "src/game/corehost.h"
#include "src/game/levelparts.h"

namespace levelbench {

inline unsigned gNow = 0;
inline unsigned FakeNow() { return gNow; }

class BenchHost : public GCoreHost {
 public:
  TScript* GetMainScript() override { return nullptr; }
  str GetString(const str&) override { return str(); }
  TTaskList* GetTopModalTasks() override { return &tasks; }
  void OpenUrl(const str&) override {}
  TTaskList tasks;
};

class BenchCtrl : public GGameCtrlBase {
 public:
  TVec2 GetFieldOffset() override { return TVec2(0, 0); }
};

}  // namespace levelbench
