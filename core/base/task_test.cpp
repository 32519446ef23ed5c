/*
 * Checks which tasks a pass runs, in what order, and who deletes them when the list changes under
 * it. Probe tasks write their names to a shared log and count their deletions, and a per-probe
 * action calls back into the list from inside Update. Each test then compares the log, the
 * deletion count or the list's size after the pass.
 */
#include "core/base/task.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// A task that records its runs and does what the test asks on each update.
struct Probe : TTask {
  Probe(std::vector<std::string>& log, std::string name, int* deleted = nullptr)
      : log_(log), name_(std::move(name)), deleted_(deleted) {}
  ~Probe() override {
    if (deleted_) ++*deleted_;
  }
  // A negative dueModes_ makes the probe due in every mode; otherwise the mode has to match
  // exactly.
  bool IsDue(int mode) override { return dueModes_ < 0 || dueModes_ == mode; }
  bool Update() override {
    log_.push_back(name_);
    return action_ ? action_() : true;
  }
  std::vector<std::string>& log_;
  std::string name_;
  // The counter must outlive the probe. The tests declare it before the list, so it still exists
  // when the list's destructor deletes its probes.
  int* deleted_;
  int dueModes_ = -1;
  std::function<bool()> action_;
};

TEST(TaskList, RunsInOrderAndEndsTasksThatReturnFalse) {
  std::vector<std::string> log;
  int deleted = 0;
  TTaskList list;
  auto* a = new Probe(log, "a", &deleted);
  auto* b = new Probe(log, "b", &deleted);
  b->action_ = [] { return false; };
  list.Add(a);
  list.Add(b);
  list.Update();
  list.Update();
  EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "a"}));
  EXPECT_EQ(deleted, 1);
  EXPECT_EQ(list.Count(), 1);
}

TEST(TaskList, DueTestUsesTheMode) {
  std::vector<std::string> log;
  TTaskList list;
  auto* a = new Probe(log, "a");
  a->dueModes_ = 1;
  list.Add(a);
  list.Update(0);
  EXPECT_TRUE(log.empty());
  list.Update(1);
  EXPECT_EQ(log.size(), 1u);
}

TEST(TaskList, TaskThatRemovesItselfIsSkippedAndNotDeleted) {
  std::vector<std::string> log;
  int deleted = 0;
  TTaskList list;
  auto* self = new Probe(log, "self", &deleted);
  self->action_ = [&] {
    EXPECT_TRUE(list.Remove(self));
    // The entry stays in the list until the pass ends, so the second call finds it too and returns
    // true without marking it twice.
    EXPECT_TRUE(list.Remove(self));  // twice is harmless
    return true;
  };
  list.Add(self);
  list.Add(new Probe(log, "after"));
  list.Update();
  EXPECT_EQ(log, (std::vector<std::string>{"self", "after"}));
  EXPECT_FALSE(list.Contains(self));
  EXPECT_EQ(deleted, 0);
  list.Update();
  EXPECT_EQ(log, (std::vector<std::string>{"self", "after", "after"}));
  // Removal gave the task back to the test, so the list's destructor will not free it.
  delete self;
  EXPECT_FALSE(list.Remove(self));
}

TEST(TaskList, RemovedLaterTaskIsNotRunInThatPass) {
  std::vector<std::string> log;
  TTaskList list;
  auto* first = new Probe(log, "first");
  auto* victim = new Probe(log, "victim");
  // The list still holds the victim's pointer after this delete, so the pass has to skip it by its
  // mark without calling into it.
  first->action_ = [&] {
    list.Remove(victim);
    delete victim;  // the remover owns it now
    return true;
  };
  list.Add(first);
  list.Add(victim);
  list.Update();
  EXPECT_EQ(log, (std::vector<std::string>{"first"}));
  EXPECT_EQ(list.Count(), 1);
}

TEST(TaskList, TaskAddedDuringThePassRunsInIt) {
  std::vector<std::string> log;
  TTaskList list;
  auto* adder = new Probe(log, "adder");
  adder->action_ = [&] {
    list.Add(new Probe(log, "added"));
    return false;  // the last entry adds one and ends
  };
  // With the adder as last entry, the pass reaches the new task just because it looks for the
  // successor after the adder's update.
  list.Add(adder);
  list.Update();
  EXPECT_EQ(log, (std::vector<std::string>{"adder", "added"}));
  EXPECT_EQ(list.Count(), 1);
}

TEST(TaskList, ClearFromInsideDeletesEverythingAfterThePass) {
  std::vector<std::string> log;
  int deleted = 0;
  TTaskList list;
  auto* clearer = new Probe(log, "clearer", &deleted);
  clearer->action_ = [&] {
    list.Clear();
    EXPECT_EQ(deleted, 0);  // nothing freed while the pass runs
    return true;
  };
  list.Add(new Probe(log, "before", &deleted));
  list.Add(clearer);
  list.Add(new Probe(log, "after", &deleted));
  list.Update();
  EXPECT_EQ(log, (std::vector<std::string>{"before", "clearer"}));
  EXPECT_EQ(deleted, 3);
  EXPECT_EQ(list.Count(), 0);
}

TEST(TaskList, ClearThenEndingTaskIsDeletedOnce) {
  std::vector<std::string> log;
  int deleted = 0;
  TTaskList list;
  auto* t = new Probe(log, "t", &deleted);
  // The task is noted for deletion by Clear and also ends itself by returning false; the two paths
  // together must free it once.
  t->action_ = [&] {
    list.Clear();
    return false;
  };
  list.Add(t);
  list.Update();
  EXPECT_EQ(deleted, 1);
}

TEST(TaskList, DestructorDeletesTasks) {
  std::vector<std::string> log;
  int deleted = 0;
  {
    TTaskList list;
    list.Add(new Probe(log, "a", &deleted));
    list.Add(new Probe(log, "b", &deleted));
  }
  EXPECT_EQ(deleted, 2);
}

}  // namespace
