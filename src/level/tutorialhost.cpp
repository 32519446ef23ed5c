/*
 * Answers the tutorial's questions about level, zoom and task lists by passing them to the hub and
 * the platform. A Lua text can be posted as a task, which then runs in a later pass of its list.
 */
#include "src/level/tutorialhost.h"

#include "core/app/platform.h"
#include "core/base/animtask.h"
#include "core/script/script.h"
#include "platform/platform.h"
#include "src/game/mediator.h"

namespace {

class GPlatformTutorialClock : public GTutorialClock {
 public:
  uint32_t GetTime() override { return platform::TimeGetTime(); }
};

}  // namespace

GTutorialClock* PlatformTutorialClock() {
  static GPlatformTutorialClock clock;
  return &clock;
}

GLevel* GTutorialScreen::GetLevel() { return GLogicalMediator::Instance().GetLevel(); }

float GTutorialScreen::GetZoom() { return GLogicalMediator::Instance().GetScaleInfo(); }

bool GTutorialScreen::AddWindowTask(TAnimTask* task) { return GLogicalMediator::Instance().AddWindowTask(task); }

TTaskList* GTutorialScreen::GetFrameTasks() {
  TPlatform* p = TPlatform::GetInstance();
  return p ? p->GetFrameTaskList() : nullptr;
}

bool GAdjournLuaCommand::Post(const str& text, TScript* script, TTaskList* list) {
  if (!script || !list) return false;
  list->Add(new GAdjournLuaCommand(text, script));
  return true;
}

bool GAdjournLuaCommand::Update() {
  // The first pass only sets the flag and returns true to stay listed; the second runs the text
  // and returns false to finish.
  if (!mWaited) {
    mWaited = true;
    return true;
  }
  mScript->DoLuaString(mText);
  return false;
}
