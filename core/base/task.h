#pragma once
// Tasks and the task list that runs them once per update. The list may be changed while it
// runs (tasks added, removed or the list cleared from inside a task's update).
#include <list>
#include <vector>

class TTask {
 public:
  virtual ~TTask() = default;
  // Whether the task runs in this pass (mode 0 on idle events, 1 in frame updates).
  virtual bool IsDue(int mode);
  // true keeps the task in its list, false ends it (the list then deletes it).
  virtual bool Update() = 0;
  // Milliseconds until the task is due in an idle pass (mode 0): 0 when due now, kNever when
  // nothing but an outside change makes it due.
  virtual unsigned TimeUntilDue() const { return 0; }
  static constexpr unsigned kNever = 0xFFFFFFFFu;
};

class TTaskList {
 public:
  TTaskList() = default;
  ~TTaskList();
  TTaskList(const TTaskList&) = delete;
  TTaskList& operator=(const TTaskList&) = delete;

  // Appends; a task added during Update runs in the same pass.
  void Add(TTask* task);
  // false when the task is not in the list. During an update the task is skipped for the rest
  // of the pass and removed afterwards. The task is not deleted.
  bool Remove(TTask* task);
  // Runs every due task once.
  void Update(int mode = 0);
  // Deletes every task (during an update: when the pass ends).
  void Clear();

  bool Contains(const TTask* task) const;
  // The smallest TimeUntilDue of the tasks (kNever for an empty list).
  unsigned TimeUntilDue() const;
  bool IsUpdating() const { return updating_; }
  // Tasks in the list (pending removals included until the pass ends).
  int Count() const { return static_cast<int>(tasks_.size()); }

 private:
  bool IsPendingRemoval(const TTask* task) const;
  bool updating_ = false;
  std::list<TTask*> tasks_;
  std::vector<TTask*> pendingRemoval_;
  std::vector<TTask*> pendingDelete_;
};
