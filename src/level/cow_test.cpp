/*
 * Checks a cow's life cycle against small type tables written as Lua text. The cow's script logs
 * each state it begins, while the fixture's call log records queue, tutorial and sound calls, so
 * tests can compare both the order of states and the order of side effects. Most tests end states
 * directly through OnEndState; two go through the function bound for the script. Both logs
 * accumulate, so a test clears them before the steps it wants to examine.
 */
#include "src/level/cow.h"

#include <gtest/gtest.h>

#include "src/level/machines_test_fixture.h"

using namespace machtest;

namespace {

// The numbers come back as the kind of each state's action: food and water are received (1),
// manure and product are taken (2).
constexpr const char* kGameData = "life_cycle_types = { food = 1, water = 1, manure = 2, product = 2 }";

// Records the states the life cycle begins.
constexpr const char* kCowScript = R"(
log = ''
function OnLifeCycleBegin(s) log = log .. s.name .. ',' .. s.time .. ' ' end
)";

// The life_cycle type table of (name, time) states, before the rest of the type's fields.
std::string CowType(const std::vector<std::pair<std::string, int>>& states, const std::string& rest = "") {
  // Builds keys counted from 1, so the first of the four states becomes "life_cycle_1 = { name =
  // 'food', time = 100 }". The text in rest is pasted in unchecked and must be valid Lua fields.
  std::string text = "{ script_name = 'scripts/objects/cow.lua', life_cycle = {";
  for (size_t i = 0; i < states.size(); ++i) {
    text += " life_cycle_" + std::to_string(i + 1) + " = { name = '" + states[i].first +
            "', time = " + std::to_string(states[i].second) + " },";
  }
  return text + " }, " + rest + " }";
}

// The times all differ, so the log shows whether a state began with its own time.
const std::vector<std::pair<std::string, int>> kFourStates{{"food", 100}, {"water", 200}, {"manure", 300}, {"product", 400}};

class CowTest : public MachinesTest {
 protected:
  void SetUp() override {
    MachinesTest::SetUp();
    Put("assets/scripts/levels/game_datas.lua", kGameData);
    Put("assets/scripts/objects/cow.lua", kCowScript);
    BuildAssetIndex("assets", "");
    // The game data has to be read again after the index is built, or the table written above
    // would not be seen.
    GObjectFactory::Instance().GetGameData()->Reload();
  }
  // A cow of the type (the four states by default) restored from a saved index of 3.
  Rec<GCow>* Cow(const std::string& type = CowType(kFourStates), const char* name = "cow_1") {
    // The cow is registered with the level below, so tests do not delete it themselves.
    auto* cow = new Rec<GCow>();
    std::unique_ptr<TLuaTable> table = Lua(type);
    EXPECT_TRUE(cow->Load("cow", table.get()));
    cow->Init(name, nullptr, nullptr, Lua("{ index = 3 }").get(), table.get());
    EXPECT_TRUE(level->RegisterObject(cow));
    // Drops whatever loading and Init logged, so a test sees only the states it causes.
    ClearLog(cow);
    return cow;
  }
  // The current state ends as the script reports it.
  static void End(GCow* cow, bool stop = false, bool jump = false, bool remove = false) {
    // Passes the current state's own name, so the remove flag always finds a matching state.
    cow->OnEndState(cow->GetLifeStateName(), stop, jump, remove);
  }
  // The states begun since the last look, without their times.
  static std::string Begun(GCow* cow) {
    // Entries look like "water,200 " and each ends in a space, which the loop relies on to step
    // forward. A log of "water,200 manure,300 " comes out as "water manure".
    std::string log = cow->GetScript()->GetGlobalString("log").ToStdString(), out;
    for (size_t at = 0; at < log.size();) {
      size_t comma = log.find(',', at), space = log.find(' ', at);
      out += (out.empty() ? "" : " ") + log.substr(at, comma - at);
      at = space + 1;
    }
    // Clearing here makes each call report only what began since the one before.
    ClearLog(cow);
    return out;
  }
  static void ClearLog(GCow* cow) { cow->GetScript()->DoLuaString("log = ''"); }
  RecordingQueue queue;
};

TEST_F(CowTest, TheCycleWrapsAndStopRestartsIt) {
  GCow* cow = Cow();
  EXPECT_EQ(cow->GetCurrentIndex(), 0);  // a saved position is not kept
  EXPECT_EQ(cow->GetGroundCount(), 3);
  // Starting at food, five ends run through the other three states, wrap to food and finish on
  // water.
  for (int i = 0; i < 5; ++i) End(cow);
  EXPECT_EQ(Begun(cow), "water manure product food water");
  End(cow, true);
  EXPECT_EQ(cow->GetCurrentIndex(), 0);
  End(cow, false, true);
  EXPECT_EQ(cow->GetCurrentIndex(), 3);
  // Food comes from the restart and product from the jump to the last state.
  EXPECT_EQ(Begun(cow), "food product");
  // Without states nothing moves.
  GCow* empty = Cow("{ script_name = 'scripts/objects/cow.lua' }", "cow_2");
  // Bit 0 is stop and bit 1 is jump, so the four values cover every combination of the two.
  for (int flags = 0; flags < 4; ++flags) End(empty, flags & 1, flags & 2);
  EXPECT_EQ(empty->GetCurrentState(), nullptr);
  EXPECT_EQ(Begun(empty), "");
}

TEST_F(CowTest, WarningsFollowTheResourceStates) {
  GCow* cow = Cow(CowType({{"food", 10}, {"rest", 10}, {"product", 10}}));
  cow->SetAcceleratorQueue(&queue);
  Calls().clear();
  End(cow);  // food -> rest
  End(cow);  // rest -> product
  // The queue call comes before the tutorial call at each step, which fixes that the warning is
  // refreshed before the state begins.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"queue.RemoveCow cow_1", "tutorial.Action cow_1 lifecycle_rest",
                                               "queue.AddCow cow_1", "tutorial.Action cow_1 lifecycle_product"}));
  Calls().clear();
  cow->OnActionPlanned();
  EXPECT_EQ(Calls(), (std::vector<std::string>{"queue.RemoveCow cow_1", "sound click_ok"}));
  // Product is the last of three states, so this wraps to food and raises a warning again for the
  // removal below to clear.
  End(cow);
  Calls().clear();
  cow->OnRemoveFromLevel();
  EXPECT_EQ(Calls(), std::vector<std::string>{"queue.RemoveCow cow_1"});
  Calls().clear();
  End(cow);  // no queue any more: no warning
  EXPECT_EQ(Calls(), std::vector<std::string>{"tutorial.Action cow_1 lifecycle_rest"});
}

TEST_F(CowTest, ApproachPointsByTheFirstAction) {
  GCow* cow = Cow(CowType(kFourStates, "receive_scenes = { 'food' }, take_scenes = { 'manure', 'product' },"
                                    "  approach_point = { {x = 1, y = 1}, {x = 2, y = 2}, {x = 3, y = 3} }"));
  cow->SetPosition(TVec2(100, 100));
  struct Case {
    const char* action;
    int kind;
    float x;
  } cases[] = {{"food", kActionReceive, 101}, {"product", kActionTake, 102}, {"manure", kActionTake, 103}};
  TVec2 out;
  for (const Case& c : cases) {
    // Only the first action counts, so the one from the previous case has to go.
    cow->GetActions().Clear();
    cow->AddAction(c.action, c.kind);
    cow->GetApproachPoint(out, nullptr);
    EXPECT_EQ(out.x, c.x) << c.action;
  }
  // A type with one point serves every action from it.
  auto* one = new GCow();
  one->Load("cow", Lua("{ take_scenes = { 'manure' }, approach_point = { {x = 7, y = 8} } }").get());
  one->Init("cow_2", nullptr, nullptr, nullptr, nullptr);
  one->SetPosition(TVec2(10, 10));
  // Manure asks for the third point; with a single point the cow falls back to it, giving 10 + 7 =
  // 17 and 10 + 8 = 18.
  one->AddAction("manure", kActionTake);
  one->GetApproachPoint(out, nullptr);
  EXPECT_EQ(out.x, 17);
  EXPECT_EQ(out.y, 18);
  // Never registered with the level, so the test still owns it.
  delete one;
}

TEST_F(CowTest, PlansTakeTheStateProductFromTheStock) {
  GCow* cow = Cow(CowType(kFourStates, "receive_scenes = { 'food', 'water' }, take_scenes = { 'manure' }"));
  EXPECT_FALSE(cow->IsNotLocked(0));  // no action
  EXPECT_FALSE(cow->NeedsSupply());
  cow->AddAction("food", kActionReceive);
  EXPECT_TRUE(cow->NeedsSupply());
  planner->stock.SetProductCount("food", 0, true);
  EXPECT_FALSE(cow->IsNotLocked(0));
  planner->stock.SetProductCount("food", 2, true);
  EXPECT_TRUE(cow->IsNotLocked(0));
  cow->OnActionPlanned();
  // Planning took one unit of the two.
  EXPECT_EQ(Stock("food"), 1);
  // The state's end takes its action away when the script asks; the next state offers its own.
  End(cow, false, false, true);
  GNameKind first;
  ASSERT_TRUE(cow->GetActions().First(first));
  EXPECT_EQ(first.name, str("water"));
  // A size of one shows that food's action was removed and not just pushed behind water's.
  EXPECT_EQ(cow->GetActions().Size(), 1u);
  cow->GetActions().Clear();
  cow->AddAction("manure", kActionTake);
  EXPECT_FALSE(cow->NeedsSupply());
  str suffix = "take_manure";
  cow->GetCommandSuffix(suffix);
  EXPECT_EQ(suffix, "take_manure_cow");
  EXPECT_EQ(cow->SpreadStateTime(-5), 0);
  EXPECT_EQ(cow->SpreadStateTime(1200), 1200);
}

TEST_F(CowTest, ScriptReportsTheEndOfAState) {
  GCow* cow = Cow(CowType(kFourStates, "ground_count = 5.8"));
  EXPECT_EQ(cow->GetGroundCount(), 5);
  cow->GetScript()->DoLuaString("CPP_OnEndLifeCycleState_Cow('food', false, false, false)");
  EXPECT_EQ(Begun(cow), "water");
  cow->GetScript()->DoLuaString("poise = 42.7");
  std::vector<str> lines = cow->DebugDump();
  EXPECT_EQ(lines.back(), "poise = 42\n");
}

TEST_F(CowTest, TimedStatesFromTheTypeTableRunThroughTheLifeCycle) {
  Rec<GCow>* cow = Cow(CowType(kFourStates, "receive_scenes = { 'food', 'water' }, take_scenes = { 'manure', 'product' }"));
  EXPECT_TRUE(cow->IsKindOf(GTypeId::GLifeCycleObject));
  EXPECT_TRUE(cow->IsKindOf(GTypeId::GCow));
  GLifeCycleObject* life = cow;
  ASSERT_EQ(life->GetStates().size(), 4u);
  EXPECT_EQ(life->GetStates()[2].type, kActionTake);
  cow->SetAcceleratorQueue(&queue);
  // Gives the first action as name and kind, such as "food/1", or an empty string when there is
  // none.
  auto firstAction = [cow] {
    GNameKind first;
    return cow->GetActions().First(first) ? first.name.ToStdString() + "/" + std::to_string(first.kind) : "";
  };
  cow->Activate();  // the first state begins: the cow asks for food
  EXPECT_EQ(firstAction(), "food/1");
  EXPECT_TRUE(cow->NeedsSupply());
  Calls().clear();
  cow->GetScript()->DoLuaString("CPP_OnEndLifeCycleState_Cow('food', false, false, true)");
  EXPECT_EQ(firstAction(), "water/1");
  cow->GetScript()->DoLuaString("CPP_OnEndLifeCycleState_Cow('water', false, false, true)");
  // The product state puts its product into the cow to be taken.
  EXPECT_EQ(firstAction(), "manure/2");
  EXPECT_FALSE(cow->NeedsSupply());
  EXPECT_TRUE(cow->HasProduct("manure", 1));
  EXPECT_EQ(Calls(), (std::vector<std::string>{"queue.AddCow cow_1", "tutorial.Action cow_1 lifecycle_water",
                                               "queue.AddCow cow_1", "tutorial.Action cow_1 lifecycle_manure"}));
  EXPECT_TRUE(cow->CanGiveProduct("manure"));
  // The successful CanGiveProduct call has also used up the action, which is why the manure state
  // is ended below without asking for its removal.
  EXPECT_TRUE(cow->GetActions().Empty());
  cow->GetScript()->DoLuaString("CPP_OnEndLifeCycleState_Cow('manure', false, false, false)");
  EXPECT_EQ(firstAction(), "product/2");
  EXPECT_TRUE(cow->HasProduct("product", 1));
  EXPECT_EQ(cow->GetLifeStateName(), str("product"));
  // Each state began with the type's time, unspread.
  EXPECT_EQ(Global(cow, "log"), "food,100 water,200 manure,300 product,400 ");
}

}  // namespace
