/*
 * Runs a list of owned tasks pass by pass and lets the tasks change that list while a pass is on.
 * Update walks the entries; Remove and Clear called from inside it leave the entries in place and
 * note them in pendingRemoval_ and pendingDelete_, which are worked off when the walk ends.
 * Outside a pass both act at once. Remove hands a task back to its caller, while Clear, a false
 * result from the task and the destructor delete it.
 */
#include "core/base/task.h"

#include <algorithm>

bool TTask::IsDue(int) { return true; }

TTaskList::~TTaskList() {
  Clear();
  // A list destroyed during its own pass (not expected) still frees what is pending.
  for (TTask* t : pendingDelete_) delete t;
  pendingDelete_.clear();
}

void TTaskList::Add(TTask* task) {
  if (task) tasks_.push_back(task);
}

bool TTaskList::Contains(const TTask* task) const {
  return std::find(tasks_.begin(), tasks_.end(), task) != tasks_.end();
}

unsigned TTaskList::TimeUntilDue() const {
  unsigned best = TTask::kNever;
  for (const TTask* t : tasks_) {
    unsigned wait = t->TimeUntilDue();
    if (wait < best) best = wait;
    if (best == 0) break;
  }
  return best;
}

bool TTaskList::IsPendingRemoval(const TTask* task) const {
  return std::find(pendingRemoval_.begin(), pendingRemoval_.end(), task) != pendingRemoval_.end();
}

bool TTaskList::Remove(TTask* task) {
  auto it = std::find(tasks_.begin(), tasks_.end(), task);
  if (it == tasks_.end()) return false;
  if (updating_) {
    if (!IsPendingRemoval(task)) pendingRemoval_.push_back(task);
  } else {
    tasks_.erase(it);
  }
  return true;
}

void TTaskList::Update(int mode) {
  if (updating_) return;  // no nested passes over one list
  updating_ = true;
  for (auto it = tasks_.begin(); it != tasks_.end();) {
    auto next = std::next(it);
    TTask* task = *it;
    // The mark is tested before the task is touched, since whoever removed it may have deleted it
    // already, and again after IsDue, which may itself remove the task.
    if (!IsPendingRemoval(task) && task->IsDue(mode) && !IsPendingRemoval(task)) {
      // The successor is read again after this call: when the last entry adds a task, the one read
      // before is end() and the new task would miss the pass.
      bool keep = task->Update();
      // The iterator stays valid: entries are only erased here, and a task that removed
      // itself is merely marked.
      next = std::next(it);
      if (!keep) {
        bool pendingRemove = IsPendingRemoval(task);
        tasks_.erase(it);
        pendingRemoval_.erase(std::remove(pendingRemoval_.begin(), pendingRemoval_.end(), task),
                              pendingRemoval_.end());
        bool wasPendingDelete = std::find(pendingDelete_.begin(), pendingDelete_.end(), task) !=
                                pendingDelete_.end();
        pendingDelete_.erase(std::remove(pendingDelete_.begin(), pendingDelete_.end(), task),
                             pendingDelete_.end());
        // A task that removed itself belongs to its caller again; otherwise the list ends it.
        if (!pendingRemove || wasPendingDelete) delete task;
      }
    }
    it = next;
  }
  updating_ = false;
  for (TTask* t : pendingRemoval_) {
    auto pos = std::find(tasks_.begin(), tasks_.end(), t);
    if (pos != tasks_.end()) tasks_.erase(pos);
  }
  pendingRemoval_.clear();
  // Swapped out first, so a destructor that calls back into the list does not change the vector
  // being walked.
  std::vector<TTask*> doomed;
  doomed.swap(pendingDelete_);
  for (TTask* t : doomed) delete t;
}

void TTaskList::Clear() {
  if (updating_) {
    for (TTask* t : tasks_) {
      if (!IsPendingRemoval(t)) pendingRemoval_.push_back(t);
      if (std::find(pendingDelete_.begin(), pendingDelete_.end(), t) == pendingDelete_.end())
        pendingDelete_.push_back(t);
    }
    return;
  }
  std::list<TTask*> doomed;
  doomed.swap(tasks_);
  pendingRemoval_.clear();
  for (TTask* t : doomed) delete t;
}
