/*
 * Checks what happens to a cUpdateList when entries are added, removed or cleared, above all from
 * inside a running pass. Probe objects log their id on each Update and may then run a hook that
 * changes the list. The expected log shows the rule: a pass calls the entries that were there when
 * it began, and changes count from the next pass on.
 */
#include "audio/mix/update_list.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using Torv::cIUpdate;
using Torv::cUpdateList;

namespace {

class Probe : public cIUpdate {
 public:
  explicit Probe(std::vector<int>* log, int id) : mLog(log), mId(id) {}
  int32_t Update() override {
    // Logged before the hook runs, so the order of the ids is the order of the calls, whatever the
    // hook does to the list.
    mLog->push_back(mId);
    if (onUpdate) onUpdate();
    return 0;
  }
  std::function<void()> onUpdate;

 private:
  std::vector<int>* mLog;
  int mId;
};

TEST(UpdateList, SelfRemovalTakesEffectAfterThePass) {
  std::vector<int> log;
  cUpdateList list;
  Probe a(&log, 1), b(&log, 2);
  a.onUpdate = [&] { list.Remove(&a); };
  list.Add(&a);
  list.Add(&b);
  list.UpdateAll();
  EXPECT_EQ(log, (std::vector<int>{1, 2}));
  EXPECT_FALSE(list.Contains(&a));
  log.clear();
  list.UpdateAll();
  EXPECT_EQ(log, (std::vector<int>{2}));
}

TEST(UpdateList, RemovalOfALaterEntryDuringAPassStillCallsIt) {
  std::vector<int> log;
  cUpdateList list;
  Probe a(&log, 1), b(&log, 2);
  a.onUpdate = [&] { list.Remove(&b); };
  list.Add(&a);
  list.Add(&b);
  list.UpdateAll();
  EXPECT_EQ(log, (std::vector<int>{1, 2}));
  EXPECT_EQ(list.Size(), 1u);
}

TEST(UpdateList, AdditionDuringAPassIsCalledFromTheNextPass) {
  std::vector<int> log;
  cUpdateList list;
  Probe a(&log, 1), b(&log, 2);
  a.onUpdate = [&] {
    // The list accepts duplicates, so without this check the second pass would add b again.
    if (!list.Contains(&b)) list.Add(&b);
  };
  list.Add(&a);
  list.UpdateAll();
  EXPECT_EQ(log, (std::vector<int>{1}));
  log.clear();
  list.UpdateAll();
  EXPECT_EQ(log, (std::vector<int>{1, 2}));
}

TEST(UpdateList, DuplicatesAreCalledTwiceAndOneRemoveTakesBoth) {
  std::vector<int> log;
  cUpdateList list;
  Probe a(&log, 1);
  list.Add(&a);
  list.Add(&a);
  list.UpdateAll();
  EXPECT_EQ(log, (std::vector<int>{1, 1}));
  list.Remove(&a);
  EXPECT_EQ(list.Size(), 0u);
}

TEST(UpdateList, ClearDuringAPassEmptiesItAfterThePass) {
  std::vector<int> log;
  cUpdateList list;
  Probe a(&log, 1), b(&log, 2);
  a.onUpdate = [&] { list.Clear(); };
  list.Add(&a);
  list.Add(&b);
  list.UpdateAll();
  EXPECT_EQ(log, (std::vector<int>{1, 2}));
  EXPECT_EQ(list.Size(), 0u);
}

}  // namespace
