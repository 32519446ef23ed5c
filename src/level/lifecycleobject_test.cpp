/*
 * Drives plants through their life cycles in a test level and checks what their scripts, the
 * planner's stock and the popup windows get to see. Most tests build a plant from a Lua cycle,
 * call Activate or a state-ending method, and compare the text the plant's script logged. In that
 * log B marks a state that begins, E the end hook, L a state replayed after loading and P a change
 * of pause. States survive reading once StartLevel has run, so tests that need a cycle call it
 * first. Stock, hub and visuals belong to the fixture and are shared by the plants of one test.
 */
#include "src/level/lifecycleobject.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "src/level/plants_test_fixture.h"

using namespace planttest;

namespace {

class LifeCycleTest : public PlantsTest {};

// Gives the state names in cycle order, as std::string so that whole cycles compare with one
// EXPECT_EQ.
std::vector<std::string> Names(const GLifeCycleObject& o) {
  std::vector<std::string> out;
  for (const GLifeCycleState& s : o.GetStates()) out.push_back(s.name.ToStdString());
  return out;
}

// Needs no level, because flags and class ids come from the type table and the class alone.
TEST_F(LifeCycleTest, ClassAndFactory) {
  std::unique_ptr<TLuaTable> type =
      Lua("{ class_name = 'GLifeCycleObject', is_flower = true, is_pot = true }");
  std::unique_ptr<GGameObject> made(
      GObjectFactory::Instance().CreateObject("rose", type.get(), true));
  auto* plant = dynamic_cast<GLifeCycleObject*>(made.get());
  ASSERT_NE(plant, nullptr);
  EXPECT_EQ(plant->GetClassName(), str("GLifeCycleObject"));
  // Each id must be answered along the chain of base classes; an override of IsKindOf that forgets
  // to ask its base fails here.
  for (int id : {GTypeId::GLifeCycleObject, GTypeId::GAcceleratedObject, GTypeId::GSimpleObject,
                 GTypeId::GGameObject}) {
    EXPECT_TRUE(plant->IsKindOf(id));
  }
  EXPECT_FALSE(plant->IsKindOf(GTypeId::GCow));
  std::unique_ptr<GGameObject> copy(plant->Clone());
  auto* c = dynamic_cast<GLifeCycleObject*>(copy.get());
  ASSERT_NE(c, nullptr);
  // The flags were read into the original, so finding them in the copy shows that Clone carries
  // them over. The type table has no hothouse flag, which leaves the default false.
  EXPECT_TRUE(c->IsFlower());
  EXPECT_TRUE(c->IsPot());
  EXPECT_FALSE(c->IsFromHothouse());
  EXPECT_FALSE(c->HasLogGrid());
  EXPECT_TRUE(c->IsPestName("raven"));
  EXPECT_FALSE(c->IsPestName("goopher"));
}

// The keys are numbered and reading ends at the first missing number: life_cycle_2 is absent, so
// life_cycle_3 is never reached although it is well formed.
TEST_F(LifeCycleTest, ReadingStopsAtTheFirstGapAndScalesTimes) {
  ASSERT_NE(StartLevel(), nullptr);
  level->SetLifeCycleTimeFactor("grow", 1.5f);
  auto plant = Plant(
      "{ life_cycle = { life_cycle_1 = { name = 'grow', delay = 3.7, time = 1000 },"
      " life_cycle_3 = { name = 'bloom', time = 10 } } }");
  ASSERT_EQ(Names(*plant), std::vector<std::string>({"grow"}));
  const GLifeCycleState& s = plant->GetStates()[0];
  // The delay loses its fraction (3.7 becomes 3) and is not scaled, while the time takes the
  // level's factor for this state name: 1000 * 1.5 = 1500.
  EXPECT_EQ(s.delay, 3);
  EXPECT_EQ(s.time, 1500);
  EXPECT_EQ(s.type, 1);
  // The table gives no probability, so the default of 100 stays and the state is kept.
  EXPECT_EQ(s.probability, 100);
}

// A cycle that starts at number 2 counts as no cycle at all, since the gap comes first.
TEST_F(LifeCycleTest, FallsBackThroughTheInitTables) {
  ASSERT_NE(StartLevel(), nullptr);
  // No valid table anywhere: an empty cycle that starts and saves quietly.
  auto empty = Plant("{ life_cycle = { life_cycle_2 = { name = 'grow' } } }");
  EXPECT_TRUE(empty->GetStates().empty());
  // With no states there is no current one, so starting must neither run a hook nor read past the
  // end of the list.
  empty->StartCurrentState();
  EXPECT_EQ(Log(empty.get()), "");
  str text;
  EXPECT_TRUE(empty->SaveState(text));
  EXPECT_NE(text.Find("index=0;"), -1) << text.CStr();
  // The type table's cycle when the instance has none.
  auto typed = Plant("{}", "nil",
                     "{ script_name = 'scripts/objects/plant.lua', life_cycle = { life_cycle_1 = { "
                     "name = 'seed' } } }");
  EXPECT_EQ(Names(*typed), std::vector<std::string>({"seed"}));
}

// StartLevel is left out here: two well-formed states go in and none comes out.
TEST_F(LifeCycleTest, WithoutALevelEveryStateIsDropped) {
  auto plant = Plant(Cycle({{"grow", 10}, {"bloom", 10}}));
  EXPECT_TRUE(plant->GetStates().empty());
}

// One plant reads the same table 40 times. The draw is balanced rather than purely random, so the
// share that is kept can be checked with narrow bounds: for 50 percent, 19 to 21 of 40.
TEST_F(LifeCycleTest, FairChanceEvensOutPerStateAndBaseType) {
  ASSERT_NE(StartLevel(), nullptr);
  auto plant = Plant("{}");
  struct Case {
    int probability;
    int min, max;
  } cases[] = {{0, 0, 0}, {101, 40, 40}, {100, 40, 40}, {50, 19, 21}};
  for (const Case& c : cases) {
    // The probability is part of the name because the tally is kept per state name; with one
    // shared name the cases would disturb each other's balance.
    std::string name = "s" + std::to_string(c.probability);
    std::unique_ptr<TLuaTable> table =
        Lua("{ life_cycle = { life_cycle_1 = { name = '" + name +
            "', probability = " + std::to_string(c.probability) + " } } }");
    int kept = 0;
    for (int i = 0; i < 40; ++i) {
      ASSERT_TRUE(plant->ReadLifeCycle(table.get()));
      // Each reading replaces the former states. If it appended them, the sum for 101 percent
      // would run far beyond the 40 that the case allows.
      kept += static_cast<int>(plant->GetStates().size());
      // Never more than one away from the expected share along the way.
      if (c.probability == 50) {
        // Doubling both sides avoids fractions. After 7 readings the expected share is 3.5, so 3
        // kept gives |6 - 7| = 1 and passes, while 5 kept gives |10 - 7| = 3 and fails.
        EXPECT_LE(std::abs(2 * kept - (i + 1)), 2) << i;
      }
    }
    EXPECT_GE(kept, c.min) << c.probability;
    EXPECT_LE(kept, c.max) << c.probability;
  }
}

// A spread of 500 around a time of 100 could reach down to -400, so the lower bound checks the
// clamp at 0 and the upper one the limit 100 + 500 = 600.
TEST_F(LifeCycleTest, SpreadNeverMakesATimeNegativeAndSkipsZero) {
  ASSERT_NE(StartLevel(), nullptr);
  level->SetLifeCycleTimeSpread(500);
  auto plant = Plant("{}");
  std::unique_ptr<TLuaTable> table = Lua(Cycle({{"grow", 100}, {"water", 0}}));
  bool changed = false;
  for (int i = 0; i < 50; ++i) {
    ASSERT_TRUE(plant->ReadLifeCycle(table.get()));
    ASSERT_EQ(plant->GetStates().size(), 2u);
    EXPECT_GE(plant->GetStates()[0].time, 0);
    EXPECT_LE(plant->GetStates()[0].time, 600);
    // The spread may by chance leave the time as it is, so one differing value among the 50
    // readings is enough.
    if (plant->GetStates()[0].time != 100) changed = true;
    // A time of 0 is left out of the spread: it must come back as exactly 0 every time, not as
    // some small positive number.
    EXPECT_EQ(plant->GetStates()[1].time, 0);
  }
  EXPECT_TRUE(changed);
  // A negative input is clamped too, so callers can rely on a result of 0 or more.
  EXPECT_EQ(plant->SpreadStateTime(-5) >= 0, true);
}

// Follows one plant through its whole cycle. In the log a begun state shows its name, delay and
// time; the 5 is the delay that the cycle helper gives its states.
TEST_F(LifeCycleTest, StatesBeginAndEndThroughTheScript) {
  ASSERT_NE(StartLevel(), nullptr);
  auto plant = Plant(Cycle({{"grow", 10}, {"bloom", 20}, {"dead", 30}}));
  // Init alone begins nothing when there is no saved index; the first state waits for Activate.
  EXPECT_EQ(Log(plant.get()), "");
  plant->Activate();
  EXPECT_EQ(Log(plant.get()), "B:grow,5,10;");
  GNameKind first;
  ASSERT_TRUE(plant->GetActions().First(first));
  EXPECT_EQ(first.name, str("grow"));
  // The script ends the state with the action removed: "bloom" is a take state.
  plant->GetScript()->DoLuaString("CPP_OnEndLifeCycleState('grow', false, false, true)");
  // No "E:grow" stands between the two entries: when the script reports the end itself, the end
  // hook is not run again for it.
  EXPECT_EQ(Log(plant.get()), "B:grow,5,10;B:bloom,5,20;");
  // Beginning a take state puts its product into the plant, so there is one "bloom" to pick.
  EXPECT_EQ(plant->GetHeldCount("bloom"), 1);
  // The old action had to go first. Were "grow" still listed, it would stay the first action and
  // clicks would go on asking for it.
  ASSERT_TRUE(plant->GetActions().First(first));
  EXPECT_EQ(first.name, str("bloom"));
  EXPECT_EQ(first.kind, 2);
  EXPECT_EQ(plant->GetLifeStateName(), str("bloom"));
  // A scene's end runs the end hook, unless blocked.
  plant->OnSceneEnd("take_bloom");
  // The same call is made twice, the second time blocked, so the single "E:bloom" in the log below
  // belongs to the first one.
  plant->SetLifeCycleBlocked(true);
  plant->OnSceneEnd("take_bloom");
  EXPECT_EQ(Log(plant.get()), "B:grow,5,10;B:bloom,5,20;E:bloom;");
  // After the last state the cycle stops.
  plant->OnEndLifeCycleState("bloom", false, false, false);
  plant->OnEndLifeCycleState("dead", false, false, false);
  EXPECT_EQ(plant->GetCurrentState(), nullptr);
  // Past the end the index equals the number of states, here 3, which GetCurrentState answers with
  // null.
  EXPECT_EQ(plant->GetCurrentIndex(), 3);
  plant->OnEndLifeCycleState("dead", false, false, false);
  // A late report from the script must not push the index on to 4.
  EXPECT_EQ(plant->GetCurrentIndex(), 3);
}

// Covers the two flags of OnEndLifeCycleState that leave the normal order: stop parks the cycle
// behind its last state, jumpToLast goes straight to that last state.
TEST_F(LifeCycleTest, StopJumpAndRestart) {
  ASSERT_NE(StartLevel(), nullptr);
  auto plant = Plant(Cycle({{"grow", 10}, {"bloom", 20}, {"dead", 30}}));
  plant->Activate();
  ClearLog(plant.get());
  plant->OnEndLifeCycleState("grow", true, false, false);
  EXPECT_EQ(plant->GetCurrentState(), nullptr);
  str text;
  ASSERT_TRUE(plant->SaveState(text));
  // A stopped cycle is saved with the index past the end, so the save keeps the fact that it was
  // stopped.
  EXPECT_NE(text.Find("index=3;"), -1) << text.CStr();
  // Stopping runs neither an end hook nor a begin hook.
  EXPECT_EQ(Log(plant.get()), "");
  // The next start begins the last state.
  plant->StartCurrentState();
  // The start pulls the parked index 3 back to 2, the last state, instead of doing nothing.
  EXPECT_EQ(Log(plant.get()), "B:dead,5,30;");
  // Jump to last from anywhere.
  auto other = Plant(Cycle({{"grow", 10}, {"bloom", 20}, {"dead", 30}}), "nil",
                     "{ script_name = 'scripts/objects/plant.lua' }", "rose_2");
  other->Activate();
  ClearLog(other.get());
  other->OnEndLifeCycleState("grow", false, true, false);
  // "bloom" is missing from the log because the jump passes over it without beginning it.
  EXPECT_EQ(Log(other.get()), "B:dead,5,30;");
}

// The second call jumps from "dead" to "dead" and so begins it again. Two seeds were active and
// one is left; counting at each begin would leave none.
TEST_F(LifeCycleTest, DeadCountsTheSeedOnlyOnce) {
  ASSERT_NE(StartLevel(), nullptr);
  Data()->AddActiveSeed("rose");
  Data()->AddActiveSeed("rose");
  auto plant = Plant(Cycle({{"grow", 10}, {"dead", 30}}));
  plant->Activate();
  plant->OnEndLifeCycleState("grow", false, true, false);
  plant->OnEndLifeCycleState("dead", false, true, false);
  EXPECT_EQ(Data()->GetActiveSeedCount("rose"), 1);
}

// The cycle holds "water" twice so that the two kinds of skipping can be told apart: once lets the
// second one through, always passes over both.
TEST_F(LifeCycleTest, SkipOnceAndSkipAlways) {
  ASSERT_NE(StartLevel(), nullptr);
  auto plant = Plant(Cycle({{"grow", 1}, {"water", 1}, {"grow", 1}, {"water", 1}, {"bloom", 1}}));
  plant->Activate();
  // "grow" is the current state, so the name "water" is only listed and nothing ends yet.
  plant->RemoveFromCycle("water", true);
  EXPECT_EQ(plant->GetSkipOnce().count("water"), 1u);
  ClearLog(plant.get());
  plant->OnEndLifeCycleState("grow", false, false, false);
  // The first "water" was passed over once; the second is reached.
  EXPECT_EQ(Log(plant.get()), "B:grow,5,1;");
  plant->OnEndLifeCycleState("grow", false, false, false);
  // The entry was used up by the first "water", so the second one begins as usual.
  EXPECT_EQ(Log(plant.get()), "B:grow,5,1;B:water,5,1;");

  auto always = Plant(Cycle({{"grow", 1}, {"water", 1}, {"grow", 1}, {"water", 1}, {"bloom", 1}}),
                      "nil", "{ script_name = 'scripts/objects/plant.lua' }", "rose_2");
  always->Activate();
  // The script's function takes the permanent form, so the name stays listed however often it is
  // passed.
  always->GetScript()->DoLuaString("CPP_DeleteFromCycle('water')");
  ClearLog(always.get());
  always->OnEndLifeCycleState("grow", false, false, false);
  always->OnEndLifeCycleState("grow", false, false, false);
  // Both waters are passed over, one at each step: from the first "grow" to the second, then on to
  // "bloom".
  EXPECT_EQ(Log(always.get()), "B:grow,5,1;B:bloom,5,1;");
  // Only one listed state is passed over at a time.
  auto pair = Plant(Cycle({{"grow", 1}, {"water", 1}, {"water", 1}}), "nil",
                    "{ script_name = 'scripts/objects/plant.lua' }", "rose_3");
  pair->Activate();
  pair->RemoveFromCycle("water", false);
  ClearLog(pair.get());
  pair->OnEndLifeCycleState("grow", false, false, false);
  // After one listed state the next is taken without asking the lists again, so the second of two
  // neighbouring waters begins even though the name is skipped always.
  EXPECT_EQ(Log(pair.get()), "B:water,5,1;");
}

// Removing the state that is running acts at once instead of listing its name: the busy count
// falls from 2 to 0, the action goes and the end hook runs.
TEST_F(LifeCycleTest, RemovingTheCurrentStateEndsIt) {
  ASSERT_NE(StartLevel(), nullptr);
  auto plant = Plant(Cycle({{"grow", 1}, {"bloom", 1}}));
  plant->Activate();
  plant->IncBusy();
  plant->IncBusy();
  ClearLog(plant.get());
  plant->RemoveFromCycle("grow", true);
  EXPECT_EQ(plant->GetBusyCount(), 0);
  EXPECT_TRUE(plant->GetActions().Empty());
  EXPECT_EQ(Log(plant.get()), "E:grow;");
  // The index does not move here. Going on to the next state is left to the script's own report of
  // the end.
  EXPECT_EQ(plant->GetLifeStateName(), str("grow"));
  // The name must not be listed as well, or a later state of that name would be passed over too.
  EXPECT_TRUE(plant->GetSkipOnce().empty());
}

// Loading replays the load hook for the states before the saved index and then begins the saved
// one, already inside Init. An index of 9 in a cycle of 3 replays all three and begins the last.
// Index 0 behaves like no index: nothing runs until Activate.
TEST_F(LifeCycleTest, ReplaysASavedIndex) {
  ASSERT_NE(StartLevel(), nullptr);
  struct Case {
    const char* saved;
    const char* log;
    int index;
  } cases[] = {
      {"{ index = 2 }", "L:grow;A;L:bloom;A;B:dead,5,3;", 2},
      {"{ index = 9 }", "L:grow;A;L:bloom;A;L:dead;A;B:dead,5,3;", 2},
      {"{ index = 0 }", "", 0},
      {"{}", "", 0},
  };
  for (const Case& c : cases) {
    auto plant = Plant(Cycle({{"grow", 1}, {"bloom", 2}, {"dead", 3}}), c.saved);
    EXPECT_EQ(Log(plant.get()), c.log) << c.saved;
    EXPECT_EQ(plant->GetCurrentIndex(), c.index) << c.saved;
  }
  // A save and a load give back the same state.
  auto plant = Plant(Cycle({{"grow", 1}, {"bloom", 2}, {"dead", 3}}));
  plant->Activate();
  plant->OnEndLifeCycleState("grow", false, false, false);
  str text;
  ASSERT_TRUE(plant->SaveState(text));
  // The position appears twice with equal values, so it makes no difference which of the two a
  // reader keeps.
  EXPECT_EQ(text, str("rose_1={pos_x=-1000;pos_y=-1000;pos_x=-1000; "
                      "pos_y=-1000;base_type=\"rose\";index=1;};"));
  // The saved text is itself Lua, so wrapping it in braces and running it gives back the table
  // that Init expects.
  levelScript.DoLuaString(("saved_all = {" + std::string(text.CStr()) + "}").c_str());
  std::unique_ptr<TLuaTable> all(levelScript.GetGlobalTable("saved_all"));
  std::unique_ptr<TLuaTable> saved(all->GetTable("rose_1"));
  ASSERT_NE(saved, nullptr);
  std::unique_ptr<TLuaTable> inst = Lua(Cycle({{"grow", 1}, {"bloom", 2}, {"dead", 3}}));
  // Built by hand instead of through the helper, because Init needs the table read from the save.
  // Load comes before Init, and the base type is set as well since it is part of the saved text.
  GLifeCycleObject copy;
  std::unique_ptr<TLuaTable> type = Lua("{ script_name = 'scripts/objects/plant.lua' }");
  ASSERT_TRUE(copy.Load("rose", type.get()));
  copy.SetBaseType("rose");
  ASSERT_TRUE(copy.Init("rose_1", inst.get(), nullptr, saved.get(), type.get()));
  EXPECT_EQ(copy.GetCurrentIndex(), 1);
  str again;
  ASSERT_TRUE(copy.SaveState(again));
  // Saving again must give the same text, which shows that the replay changed neither the index
  // nor the position.
  EXPECT_EQ(again, text);
}

// The bare script lacks the function that logs "A" after each replayed state. That function is
// optional: the replay goes on to begin "bloom" and nothing fatal is reported.
TEST_F(LifeCycleTest, MissingAfterLoadHookOnlyLogs) {
  ASSERT_NE(StartLevel(), nullptr);
  auto plant = Plant(Cycle({{"grow", 1}, {"bloom", 2}}), "{ index = 1 }",
                     "{ script_name = 'scripts/objects/bare.lua' }");
  EXPECT_EQ(Log(plant.get()), "L:grow;B:bloom;");
  EXPECT_TRUE(fatal.empty());
}

// The name holds a quote, brackets and a Lua comment mark. Pasted unescaped into the hook's call
// it would close the string and run "evil = 1".
TEST_F(LifeCycleTest, NamesReachTheScriptAndTheSaveTextThroughTheEscaper) {
  ASSERT_NE(StartLevel(), nullptr);
  auto plant = Plant("{ life_cycle = { life_cycle_1 = { name = \"it's'} ); evil = 1 --\" } } }",
                     "nil", "{ script_name = 'scripts/objects/plant.lua' }", "odd name");
  plant->SetBaseType("o'neil");
  plant->Activate();
  EXPECT_EQ(Log(plant.get()), "B:it's'} ); evil = 1 --,0,0;");
  // The global was never set, so the whole name arrived as text and none of it ran as code.
  EXPECT_EQ(plant->GetScript()->GetGlobalNumber("evil"), 0);
  str text;
  ASSERT_TRUE(plant->SaveState(text));
  // An object name with a space is no valid Lua key and is written as ["odd name"]; the apostrophe
  // needs no escape between double quotes.
  EXPECT_EQ(text, str("[\"odd name\"]={pos_x=-1000;pos_y=-1000;pos_x=-1000; "
                      "pos_y=-1000;base_type=\"o'neil\";index=0;};"));
}

// Each change of the pause is passed on to the script, even for a plant that was never activated.
TEST_F(LifeCycleTest, PausingTellsTheScript) {
  ASSERT_NE(StartLevel(), nullptr);
  auto plant = Plant(Cycle({{"grow", 1}}));
  plant->SetLifePaused(true);
  plant->SetLifePaused(false);
  EXPECT_EQ(Log(plant.get()), "P:true;P:false;");
  EXPECT_FALSE(plant->IsLifePaused());
  // A script without the function is fatal.
  auto bare =
      Plant(Cycle({{"grow", 1}}), "nil", "{ script_name = 'scripts/objects/bare.lua' }", "rose_2");
  bare->SetLifePaused(true);
  // The fixture collects fatal reports by function name instead of ending the run. Unlike the hook
  // after loading, this function is required.
  EXPECT_EQ(fatal, std::vector<std::string>({"SetLifePaused"}));
}

// Walks one plant through the reasons that open or close it to clicks: the stock of the product
// its first action wants, and its busy count.
TEST_F(LifeCycleTest, ClicksFollowTheFirstAction) {
  ASSERT_NE(StartLevel(), nullptr);
  auto plant = Plant(Cycle({{"seed", 1}, {"grow", 1}}));
  plant->Activate();
  // A seed kind needs a selected seed in stock.
  EXPECT_FALSE(plant->IsNotLocked(0));
  // The state asks for the kind "seed", but what counts in the stock is the seed chosen for it,
  // "tulip".
  planner->seeds.SetSelectedSeed("seed", true, "tulip");
  planner->stock.SetProductCount("tulip", 1, true);
  EXPECT_TRUE(plant->IsNotLocked(0));
  EXPECT_TRUE(plant->OnActionPlanned());
  // Planning takes the product right away, so the one tulip is gone and the next click finds the
  // plant locked.
  EXPECT_EQ(planner->stock.GetProductCount("tulip"), 0);
  EXPECT_FALSE(plant->IsNotLocked(0));
  // Busy or disabled objects take no clicks.
  planner->stock.SetProductCount("tulip", 1, true);
  // The tulip was put back first, so being busy is the only reason left for the refusal.
  plant->IncBusy();
  EXPECT_FALSE(plant->IsNotLocked(0));
  EXPECT_FALSE(plant->IsActive());
  plant->DecBusy();
  EXPECT_TRUE(plant->IsActive());
  EXPECT_TRUE(plant->IsNotLocked(0));
  // Another product: the planner's stock decides.
  plant->OnEndLifeCycleState("seed", false, false, true);
  // The state was ended with its action removed, so "grow" is now the first action and its own
  // stock decides.
  planner->stock.SetProductCount("grow", 0, true);
  EXPECT_FALSE(plant->IsNotLocked(0));
  planner->stock.SetProductCount("grow", 2, true);
  EXPECT_TRUE(plant->IsNotLocked(0));
  plant->IncBusy();
  EXPECT_TRUE(plant->OnActionPlanned());
  EXPECT_EQ(planner->stock.GetProductCount("grow"), 1);
  plant->CancelPlan();
  // A dropped plan undoes both effects: the stock goes from 1 back to 2 and the busy count from 1
  // to 0.
  EXPECT_EQ(planner->stock.GetProductCount("grow"), 2);
  EXPECT_EQ(plant->GetBusyCount(), 0);
}

// A ripe flower's pick takes nothing from the stock, which may count seeds under the same
// name: none of them is needed, planning keeps them and a dropped plan gives none back.
TEST_F(LifeCycleTest, APickUsesNoStockOfItsName) {
  ASSERT_NE(StartLevel(), nullptr);
  auto flower = Plant(Cycle({{"bloom", 1}}), "nil",
                      "{ script_name = 'scripts/objects/plant.lua', is_flower = true, take_scenes = { 'bloom' } }");
  flower->Activate();
  planner->stock.SetProductCount("bloom", 0, true);
  // With none in stock the flower is still open to a click, because a take action gives a product
  // instead of using one.
  EXPECT_TRUE(flower->IsNotLocked(0));
  planner->stock.SetProductCount("bloom", 2, true);
  flower->IncBusy();
  EXPECT_TRUE(flower->OnActionPlanned());
  EXPECT_EQ(planner->stock.GetProductCount("bloom"), 2);
  flower->CancelPlan();
  EXPECT_EQ(planner->stock.GetProductCount("bloom"), 2);
  EXPECT_EQ(flower->GetBusyCount(), 0);
}

// A refused click says why in the hint popup: no seed chosen (1), no empty pot for the
// flower (2), no water for a thirsty plant (3), a plant that wants nothing yet (13). The hint
// answers a click only: a hover asks the same test and shows nothing.
TEST_F(LifeCycleTest, ARefusedClickShowsTheHintOfItsReason) {
  ASSERT_NE(StartLevel(), nullptr);
  gametest::TestNonModal nonModal;
  hub.SetNonModalWindowManager(&nonModal);
  struct Case {
    const char* action;  // the first action received; "" none
    int hint;
  } cases[] = {{"seed", 1}, {"outward", 2}, {"water", 3}, {"", GLogicalMediator::kNotReadyHint}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    auto plant = Plant(Cycle({{"grow", 1}}));
    plant->Activate();
    // The state's own action is replaced by the one of the case, so a single cycle serves every
    // reason for a refusal.
    plant->GetActions().Clear();
    if (*c.action) plant->GetActions().AddUnique(c.action, kActionReceive);
    planner->stock.SetProductCount("water", 0, true);
    // Countdowns and the record are reset for each case, so that the popup counted below belongs
    // to this case alone.
    hub.ResetPopupCountdowns();
    nonModal.pushed.clear();
    EXPECT_FALSE(plant->IsNotLocked(0));  // a hover: the gate is closed
    EXPECT_TRUE(nonModal.pushed.empty());
    // The same question is asked again, now marked as coming from a click; the mark is the only
    // difference from the hover above.
    hub.SetClickPopupHelp();
    EXPECT_FALSE(plant->IsNotLocked(0));
    hub.ClearClickPopupHelp();
    ASSERT_EQ(nonModal.pushed.size(), 1u);
    EXPECT_NE(nonModal.pushed[0].find(str::Format("gPopupEventType=%d;", c.hint).CStr()), std::string::npos)
        << nonModal.pushed[0];
  }
  // With water in stock the thirsty plant takes the click and no hint shows.
  auto plant = Plant(Cycle({{"grow", 1}}));
  plant->Activate();
  plant->GetActions().Clear();
  plant->GetActions().AddUnique("water", kActionReceive);
  planner->stock.SetProductCount("water", 1, true);
  hub.ResetPopupCountdowns();
  nonModal.pushed.clear();
  hub.SetClickPopupHelp();
  EXPECT_TRUE(plant->IsNotLocked(0));
  hub.ClearClickPopupHelp();
  EXPECT_TRUE(nonModal.pushed.empty());
  // The window manager is a local of this test and goes away before the fixture's hub, so the hub
  // must let go of it.
  hub.SetNonModalWindowManager(nullptr);
}

// No pot stands on this field, so a plain click is refused although the plant itself is ready.
TEST_F(LifeCycleTest, OutwardNeedsAnEmptyPotOnTheField) {
  ASSERT_NE(StartLevel(), nullptr);
  auto plant = Plant(Cycle({{"outward", 1}}));
  plant->Activate();
  EXPECT_FALSE(plant->IsNotLocked(0));
  // A non-zero kind does not ask for a pot.
  EXPECT_TRUE(plant->IsNotLocked(1));
}

// States that wait for a seed or offer a product to take need no supply; "grow" does, and so does
// a plant without any state.
TEST_F(LifeCycleTest, NeedsSupplyAndPlannedActions) {
  ASSERT_NE(StartLevel(), nullptr);
  struct Case {
    const char* state;
    bool needs;
  } cases[] = {{"seed", false}, {"bloom", false}, {"grow", true}};
  for (const Case& c : cases) {
    auto plant = Plant(Cycle({{c.state, 1}}));
    plant->Activate();
    EXPECT_EQ(plant->NeedsSupply(), c.needs) << c.state;
  }
  auto none = Plant("{}");
  EXPECT_TRUE(none->NeedsSupply());
  // Kind 2 is a take and is allowed as it is; kind 1 passes only when forced.
  EXPECT_TRUE(none->AllowsPlannedAction("x", 2, false));
  EXPECT_FALSE(none->AllowsPlannedAction("x", 1, false));
  EXPECT_TRUE(none->AllowsPlannedAction("x", 1, true));
}

// CanGiveProduct is more than a question: asked for the product of the current state, it also
// clears the busy count and removes the action. For another name it answers true and changes
// nothing.
TEST_F(LifeCycleTest, GivingTheStateProductEndsTheWait) {
  ASSERT_NE(StartLevel(), nullptr);
  auto plant = Plant(Cycle({{"bloom", 1}}));
  plant->Activate();
  plant->IncBusy();
  EXPECT_TRUE(plant->CanGiveProduct("other"));
  EXPECT_EQ(plant->GetBusyCount(), 1);
  EXPECT_TRUE(plant->CanGiveProduct("bloom"));
  EXPECT_EQ(plant->GetBusyCount(), 0);
  EXPECT_TRUE(plant->GetActions().Empty());
  EXPECT_TRUE(plant->CanReceiveProduct("bloom", 1));
  EXPECT_FALSE(plant->CanReceiveProduct("grow", 1));
  EXPECT_TRUE(plant->EndCurrentStateIf("bloom"));
  // The name must be that of the current state. Ending the wait did not move the cycle on, so this
  // is still "bloom".
  EXPECT_FALSE(plant->EndCurrentStateIf("grow"));
}

TEST_F(LifeCycleTest, SkipListsAndHelpSeed) {
  ASSERT_NE(StartLevel(), nullptr);
  auto a = Plant("{}");
  auto b = Plant("{}", "nil", "{ script_name = 'scripts/objects/plant.lua' }", "rose_2");
  // Without states no name can be the current one, so both calls just fill the lists.
  a->RemoveFromCycle("water", true);
  a->RemoveFromCycle("worm", false);
  b->CopySkipLists(a.get());
  EXPECT_EQ(b->GetSkipOnce(), a->GetSkipOnce());
  EXPECT_EQ(b->GetSkipAlways(), a->GetSkipAlways());
  // Copying a plant's lists onto itself must not empty them.
  b->CopySkipLists(b.get());
  EXPECT_EQ(b->GetSkipOnce().size(), 1u);
  EXPECT_FALSE(a->HasPlantedSeed());
  a->SetPlantedSeed("tulip");
  EXPECT_EQ(a->GetPlantedSeed(), str("tulip"));
  EXPECT_TRUE(a->HasPlantedSeed());
}

}  // namespace

namespace {

// Writes cursor calls into the same record as the visual effects, so that the order between the
// two can be checked.
class CursorWnd : public LayeredWnd {
 public:
  void ShowObjectCursor(TPoint p, bool show) override {
    Call("cursor " + std::to_string(p.x) + "," + std::to_string(p.y) + (show ? " on" : " off"));
  }
  void SetObjectCursorState(const str& state) override {
    Call("cursor state " + state.ToStdString());
  }
};

TEST_F(LifeCycleTest, HoverShowsTheSeedCursorAndTheWishPhantom) {
  ASSERT_NE(StartLevel(), nullptr);
  CursorWnd cursorWnd;
  // The window lives on this test's stack; the hub is given null again at the end so that it keeps
  // no pointer to it.
  hub.SetGameWnd(&cursorWnd);
  visuals.makeVisuals = true;
  visuals.effects = true;
  auto plant = Plant(Cycle({{"seed", 1}}), "nil",
                     "{ script_name = 'scripts/objects/plant.lua', xml_anim = 'pot@obj',"
                     " receive_scenes = { 'seed' } }");
  plant->Activate();
  planner->seeds.SetSelectedSeed("seed", true, "tulip");
  planner->stock.SetProductCount("tulip", 1, true);
  // Activation makes calls of its own; clearing here leaves just those of the hover.
  Calls().clear();
  plant->OnMouseEnter();
  plant->OnMouseMove(TVec2(12.7f, 30));
  plant->OnMouseLeave();
  // After the leave a move must not show the cursor again, so this call adds nothing to the
  // expected list.
  plant->OnMouseMove(TVec2(1, 1));
  std::vector<std::string> shown;
  for (const std::string& call : Calls()) {
    if (call.rfind("cursor", 0) == 0 || call.find("WishPhantom") != std::string::npos)
      shown.push_back(call);
  }
  // Entering sets the seed's picture and starts the phantom, but the cursor appears only with the
  // first move, its position cut from 12.7 to 12. Leaving hides the cursor first, then frees the
  // phantom from the plant and stops it.
  EXPECT_EQ(shown,
            std::vector<std::string>(
                {"cursor state tulip", "effect target rose_1 main_view WishPhantom",
                 "effect start main_view WishPhantom", "cursor 12,30 on", "cursor 0,0 off",
                 "effect target - main_view WishPhantom", "effect stop main_view WishPhantom"}));
  // Without the seed in stock: no cursor and no phantom.
  planner->stock.SetProductCount("tulip", 0, true);
  Calls().clear();
  plant->OnMouseEnter();
  for (const std::string& call : Calls()) {
    // Hovering asks the same test as a click, so an empty stock suppresses both signs.
    EXPECT_EQ(call.find("WishPhantom"), std::string::npos) << call;
    EXPECT_NE(call.rfind("cursor", 0), 0u) << call;
  }
  // Pausing hides the status children.
  plant->OnActivityPaused();
  EXPECT_FALSE(plant->GetVisual()->FindChild("check_obj")->visible);
  plant->OnActivityResumed();
  EXPECT_TRUE(plant->GetVisual()->FindChild("check_obj")->visible);
  hub.SetGameWnd(nullptr);
}

}  // namespace
