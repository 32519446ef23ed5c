#include "src/level/cow.h"

#include <gtest/gtest.h>

#include "src/level/machines_test_fixture.h"

using namespace machtest;

namespace {

// The states of a life cycle with the action types the game data would give them.
class FakeCycle : public GLifeCycleView {
 public:
  struct State {
    std::string name;
    int type;
  };
  int GetStateCount() const override { return static_cast<int>(states.size()); }
  str GetStateName(int i) const override { return states[static_cast<size_t>(i)].name.c_str(); }
  int GetStateType(int i) const override { return states[static_cast<size_t>(i)].type; }
  int GetCurrentState() const override { return current; }
  void SetCurrentState(int i) override { current = i; }
  void BeginState() override {
    if (current >= 0 && current < GetStateCount()) begun.push_back(states[static_cast<size_t>(current)].name);
  }
  std::string Begun() const {
    std::string out;
    for (const std::string& s : begun) out += (out.empty() ? "" : " ") + s;
    return out;
  }
  std::vector<State> states{{"food", 1}, {"water", 1}, {"manure", 2}, {"product", 2}};
  int current = 2;
  std::vector<std::string> begun;
};

class CowTest : public MachinesTest {
 protected:
  Rec<GCow>* Cow(const std::string& type = "{}", FakeCycle* with = nullptr) {
    auto* cow = new Rec<GCow>();
    cow->SetLifeCycle(with ? with : &cycle);
    cow->Load("cow", Lua(type).get());
    cow->Init("cow_1", nullptr, nullptr, Lua("{ index = 3 }").get(), nullptr);
    EXPECT_TRUE(level->RegisterObject(cow));
    return cow;
  }
  // The current state ends as the script reports it.
  void End(GCow* cow, bool stop = false, bool jump = false, bool remove = false) {
    cow->OnEndState(cycle.GetStateName(cycle.current), stop, jump, remove);
  }
  FakeCycle cycle;
  RecordingQueue queue;
};

TEST_F(CowTest, TheCycleWrapsAndStopRestartsIt) {
  GCow* cow = Cow();
  EXPECT_EQ(cycle.current, 0);  // a saved position is not kept
  EXPECT_EQ(cow->GetGroundCount(), 3);
  for (int i = 0; i < 5; ++i) End(cow);
  EXPECT_EQ(cycle.Begun(), "water manure product food water");
  End(cow, true);
  EXPECT_EQ(cycle.current, 0);
  End(cow, false, true);
  EXPECT_EQ(cycle.current, 3);
  EXPECT_EQ(cycle.Begun(), "water manure product food water food product");
  // Without a current state nothing moves.
  cycle.current = -1;
  End(cow);
  EXPECT_EQ(cycle.current, -1);
}

TEST_F(CowTest, WarningsFollowTheResourceStates) {
  cycle.states = {{"food", 1}, {"rest", 0}, {"product", 2}};
  GCow* cow = Cow();
  cow->SetAcceleratorQueue(&queue);
  Calls().clear();
  End(cow);  // food -> rest
  End(cow);  // rest -> product
  EXPECT_EQ(Calls(), (std::vector<std::string>{"queue.RemoveCow cow_1", "queue.AddCow cow_1"}));
  Calls().clear();
  cow->OnActionPlanned();
  EXPECT_EQ(Calls(), (std::vector<std::string>{"queue.RemoveCow cow_1", "sound click_ok"}));
  End(cow);
  Calls().clear();
  cow->OnRemoveFromLevel();
  EXPECT_EQ(Calls(), std::vector<std::string>{"queue.RemoveCow cow_1"});
  Calls().clear();
  End(cow);  // no queue any more: no warning
  EXPECT_EQ(Calls(), std::vector<std::string>{});
}

TEST_F(CowTest, ApproachPointsByTheFirstAction) {
  GCow* cow = Cow("{ receive_scenes = { 'food' }, take_scenes = { 'manure', 'product' },"
                  "  approach_point = { {x = 1, y = 1}, {x = 2, y = 2}, {x = 3, y = 3} } }");
  cow->SetPosition(TVec2(100, 100));
  struct Case {
    const char* action;
    int kind;
    float x;
  } cases[] = {{"food", kActionReceive, 101}, {"product", kActionTake, 102}, {"manure", kActionTake, 103}};
  TVec2 out;
  for (const Case& c : cases) {
    cow->GetActions().Clear();
    cow->AddAction(c.action, c.kind);
    cow->GetApproachPoint(out, nullptr);
    EXPECT_EQ(out.x, c.x) << c.action;
  }
  // A type with one point serves every action from it.
  FakeCycle other;
  auto* one = new GCow();
  one->SetLifeCycle(&other);
  one->Load("cow", Lua("{ take_scenes = { 'manure' }, approach_point = { {x = 7, y = 8} } }").get());
  one->Init("cow_2", nullptr, nullptr, nullptr, nullptr);
  one->SetPosition(TVec2(10, 10));
  one->AddAction("manure", kActionTake);
  one->GetApproachPoint(out, nullptr);
  EXPECT_EQ(out.x, 17);
  EXPECT_EQ(out.y, 18);
  delete one;
}

TEST_F(CowTest, PlansTakeTheStateProductFromTheStock) {
  GCow* cow = Cow("{ receive_scenes = { 'food' }, take_scenes = { 'manure' } }");
  EXPECT_FALSE(cow->IsNotLocked(0));  // no action
  EXPECT_FALSE(cow->NeedsSupply());
  cow->AddAction("food", kActionReceive);
  EXPECT_TRUE(cow->NeedsSupply());
  planner->stock.SetProductCount("food", 0, true);
  EXPECT_FALSE(cow->IsNotLocked(0));
  planner->stock.SetProductCount("food", 2, true);
  EXPECT_TRUE(cow->IsNotLocked(0));
  cow->OnActionPlanned();
  EXPECT_EQ(Stock("food"), 1);
  // The state's end takes its action away when the script asks.
  cycle.current = 0;
  End(cow, false, false, true);
  EXPECT_TRUE(cow->GetActions().Empty());
  cow->AddAction("manure", kActionTake);
  EXPECT_FALSE(cow->NeedsSupply());
  str suffix = "take_manure";
  cow->GetCommandSuffix(suffix);
  EXPECT_EQ(suffix, "take_manure_cow");
  EXPECT_EQ(cow->SpreadStateTime(-5), 0);
  EXPECT_EQ(cow->SpreadStateTime(1200), 1200);
}

TEST_F(CowTest, ScriptReportsTheEndOfAState) {
  GCow* cow = Cow("{ ground_count = 5.8 }");
  EXPECT_EQ(cow->GetGroundCount(), 5);
  cow->GetScript()->DoLuaString("CPP_OnEndLifeCycleState_Cow('food', false, false, false)");
  EXPECT_EQ(cycle.Begun(), "water");
  cow->GetScript()->DoLuaString("poise = 42.7");
  std::vector<str> lines = cow->DebugDump();
  EXPECT_EQ(lines.back(), "poise = 42\n");
}

}  // namespace
