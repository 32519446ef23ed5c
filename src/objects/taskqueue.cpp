/*
 * Tracks the one task running on an object and forgets it when the task reports its end or
 * destruction.
 */
#include "src/objects/taskqueue.h"

void GGameObjectTaskQueue::Forget(GObjectTaskBase* task) {
  if (mCurrent && task && mCurrent->GetSerialId() == task->GetSerialId()) mCurrent = nullptr;
}

bool GGameObjectTaskQueue::AddTask(GObjectTaskBase* task) {
  if (!task || mCurrent) return false;
  // Set before Start, so that a task ending at once is found and forgotten.
  mCurrent = task;
  // The task may end (and be gone) before Start returns.
  task->Start();
  return true;
}

void GGameObjectTaskQueue::CancelCurrent(bool cancelTimer) {
  GObjectTaskBase* task = mCurrent;
  // Cleared before Destroy, so a notice from the dying task finds nothing to forget.
  mCurrent = nullptr;
  if (task) task->Destroy(cancelTimer);
}

void GGameObjectTaskQueue::Pause(bool paused) {
  if (!mCurrent) return;
  if (paused) {
    mCurrent->Pause();
  } else {
    mCurrent->Resume();
  }
}
