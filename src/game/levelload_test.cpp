/*
 * Checks how a level is loaded from Lua tables, saved when it is won and read back by the next
 * level. Each test writes script files through WriteLevels, then loads either a level of its own
 * with LoadLevel or the shared holder's level with LoadCurrent, and compares getters and the log
 * of calls made by test objects with the tables. The fixture replaces the hub's planner, upgrades
 * manager, grid and windows with test versions in SetUp and takes them out again in TearDown.
 * State passes from level 1 to level 2 through gGlobalPlayerInfo.serialization in the host's Lua
 * state, so tests about saving depend on the order of loads.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "src/game/gamemusic.h"
#include "src/game/mediator.h"
#include "src/game/level_test_fixture.h"

namespace leveltest {

// Shared stage tables. The closing dofile runs the level's own file after Base_types and
// dynamic_objects exist, so a level file may add to them. Several entries are bad on purpose, such
// as the "junk" child, the child of type "nothing", the accessory that is a number and the sounds
// with a zero delay or an empty name, to show that one bad entry is skipped without failing the
// load.
const char* const kStages = R"(
Base_types = {
  object_types = {
    machine = { class_name = "TestSimple" },
    bed = { class_name = "TestContainer",
            childs = { { base_type = "pot", log_x = 1, log_y = 2 }, "junk", { base_type = "nothing" },
                       { base_type = "pot", log_x = 3, log_y = 4 } } },
    pot = { class_name = "TestSimple" },
    seedling = { class_name = "TestSimple" },
    walker = { class_name = "TestPersonage" },
    seedsac = { class_name = "TestSeedSac" },
    heapseed = { class_name = "TestSimple" },
    expander = { class_name = "TestExpander" },
    heap = { class_name = "TestHeap" },
    ordertable = { class_name = "TestTable" },
    cat = { class_name = "TestSimple" },
  },
  accessories = { gnome = { poise = 150 }, flamingo = {}, broken = 5 },
  client_types = { lady = {} },
  level = {
    triggers = { delay = 100, func_name = "OnTick" },
    priority_objects = { { "shed", "shed_offer" } },
    blocked_salewnd_levels = { 7, 9 },
    storehouse = "",
    churn = "churn_7",
    acc_objects = { "machine_1" },
    ambient_sounds = { { 5, "birds" }, { "wind", 3 }, { 0, "never" }, { 4, "" } },
    background_music = { { { "calm", 10 }, { "busy" }, { "", 5 }, { "bad", -1 }, { "fast", 2 } },
                         { { "second", 1 } } },
    parameters = { life_cycle_time_spread = 3, order_lost_penalty = 7 },
    expanders = { expander = { level = 2, line = 3, target_id = "bed_1" } },
  },
}
dynamic_objects = { heapseed_empty = { tag = "plain" }, heapseed_hot_empty = { tag = "hot" } }
function GetScore(name)
  if name == "bonus_time" then return 2 end
  if name == "rose" then return 5 end
  return 1
end
dofile("scripts/levels/level_" .. CPP_GetLevelNum() .. ".lua")
)";

// Default level 1. The objects cover the load priorities: none for machine_1, 1 for bed_1, 2 for
// walker_1, and the values -1 and 0.5 that no pass picks up. The walker comes after the bed, and
// fail_init makes broken_1 refuse its Init. Names and numbers here are repeated in the
// expectations below, so a change must be made in both places.
const char* const kLevel1 = R"(
ticks = {}
function OnTick(n) table.insert(ticks, n) end
LevelData = {
  types = { level = {}, machine = { speed = 2 } },
  level = { preview = "p1.png", time_limit = 60, time_alert = 20, target = 100, target_expert = 200,
            target_guru2 = 50, guru2 = { count = 3, name = "gnome" }, earn_product_score = 4,
            xml_anim = "level1.xml", seed = { rose = 2, tulip = -1 } },
  level_orders = { phone = {}, drive_up = {} },
  objects_data = {
    machine_1 = { base_type = "machine", included = true },
    bed_1 = { base_type = "bed", included = true, load_priority = 1 },
    walker_1 = { base_type = "walker", included = true, load_priority = 2 },
    shed = { base_type = "machine", included = true },
    spare = { base_type = "machine", included = false },
    late = { base_type = "machine", included = true, load_priority = -1 },
    half = { base_type = "machine", included = true, load_priority = 0.5 },
    broken_1 = { base_type = "machine", included = true, fail_init = true },
    sac_rose = { base_type = "seedsac", included = true, seed_type = "rose" },
    heapground_1 = { base_type = "heap", included = true },
    excluded = { base_type = "machine", included = true },
  },
}
)";

// Level 2 reads what level 1 saved: machine_1 and the walker were there, the two new ones
// were not.
const char* const kLevel2 = R"(
LevelData = {
  types = { level = {} },
  level = { time_limit = 30, target = 10, target_expert = 20 },
  objects_data = {
    machine_1 = { base_type = "machine", included = true },
    walker_1 = { base_type = "walker", included = true },
    bed_1 = { base_type = "bed", included = true },
    press_1 = { base_type = "machine", included = true, buyable = true, tasks = 1 },
    press_2 = { base_type = "machine", included = true, buyable = true, tasks = 2 },
    sac_tulip = { base_type = "seedsac", included = true, buyable = true, tasks = 1, seed_type = "tulip" },
    shed = { base_type = "machine", included = true },
  },
}
)";

// Stands in for the main script's profile and callbacks. The money of 77 is what a level above 1
// starts with when it finds no saved block, and LevelCompleted adds its second argument to that
// money.
const char* const kMainScript = R"(
gGlobalPlayerInfo = { serialization = {}, money = 77 }
reached = {}
function getReachedTrophies() for _, name in ipairs(reached) do CPP_AddTrophy(name) end end
profile = {}
function LevelCompleted(a, b, c, d, e, f)
  table.insert(profile, a .. ' ' .. b .. ' ' .. c .. ' ' .. d .. ' ' .. e .. ' ' .. f)
  gGlobalPlayerInfo.money = gGlobalPlayerInfo.money + b
end
function GetMoney() return gGlobalPlayerInfo.money end
function IncMoney(x) gGlobalPlayerInfo.money = gGlobalPlayerInfo.money + x return gGlobalPlayerInfo.money end
function SetUserVariable() end
function DoModal(name) table.insert(modals, name) end
modals = {}
function CPP_OnOrdersBarInitComplete() end
function CPP_OnProductsBarInitComplete() end
)";

// The base set-up comes first, and all object classes are registered before a test can load a
// level, since the stage tables refer to them by class_name. The call log is emptied so that a
// test sees only its own calls.
void LevelFixture::SetUp() {
  FileLayerTest::SetUp();
  AssignTypeIds();
  Calls().clear();
  SetSetting(settingnames::kEncryptionKey, "test-key");
  // The handler captures this fixture, so TearDown has to remove it before the fixture is
  // destroyed.
  SetFatalScriptHandler([this](const str& name) { fatal.push_back(name.ToStdString()); });
  GObjectFactory& factory = GObjectFactory::Instance();
  factory.RegisterObjectClass("TestSimple", &MakeSimple);
  factory.RegisterObjectClass("TestContainer", &MakeContainer);
  factory.RegisterObjectClass("TestPersonage", &MakePersonage);
  factory.RegisterObjectClass("TestSeedSac", &MakeSeedSac);
  factory.RegisterObjectClass("TestExpander", &MakeExpander);
  factory.RegisterObjectClass("TestHeap", &MakeHeap);
  factory.RegisterObjectClass("TestTable", &MakeOrdersTable);
  host.script.DoLuaString(kMainScript);
  // The hub takes ownership through the unique_ptr; the fixture keeps the raw pointer to read the
  // stock later. The same holds for upgrades below. Neither pointer may be used once TearDown has
  // passed null to the hub.
  planner = new StockPlanner();
  hub.SetActionPlanner(std::unique_ptr<GActionPlannerBase>(planner));
  upgrades = new OfferUpgrades();
  hub.SetUpgradesManager(std::unique_ptr<GUpgradesManagerBase>(upgrades));
  hub.SetNavigationGrid(std::make_unique<TestGrid>());
  hub.SetGameCtrl(&ctrl);
  hub.SetGameWnd(&wnd);
  GLevel::SetLoadHook(nullptr);
}

// Takes things down roughly from the inside out: the held level goes while the factory and the
// hub's services still exist, then the factory's content, then the services, and the base class
// last.
void LevelFixture::TearDown() {
  if (GGameData* data = GObjectFactory::Instance().ExistingGameData()) data->UnloadLevel();
  GObjectFactory::Instance().Clear(false, true);
  hub.ClearWindows();
  hub.SetActionPlanner(nullptr);
  hub.SetUpgradesManager(nullptr);
  hub.SetNavigationGrid(nullptr);
  SetFatalScriptHandler(nullptr);
  FreeApplication();
  FileLayerTest::TearDown();
}

// A null argument selects the default text for that level. The index is built after the files are
// put in place, so it covers what was just written.
void LevelFixture::WriteLevels(const char* level1, const char* level2) {
  Put("assets/scripts/levels/stages.lua", kStages);
  Put("assets/scripts/levels/level_1.lua", level1 ? level1 : kLevel1);
  Put("assets/scripts/levels/level_2.lua", level2 ? level2 : kLevel2);
  BuildAssetIndex("assets", "");
}

// Loads through the holder, which makes the level visible through the hub. The holder keeps the
// level, so callers must not delete the result. Returns null when the load fails. The seed is set
// only after loading here, whereas LoadLevel sets it before.
GLevel* LevelFixture::LoadCurrent(int number) {
  GGameData* data = GObjectFactory::Instance().GetGameData();
  if (!data->LoadLevel(number)) return nullptr;
  data->GetLevel()->SeedRandom(7);
  return data->GetLevel();
}

// Gives the caller a level that the hub does not know about. Seeding with a fixed number before
// Load keeps random choices made during the load repeatable. On failure the half-loaded level is
// destroyed on return and the caller gets null.
std::unique_ptr<GLevel> LevelFixture::LoadLevel(int number, bool editor) {
  auto level = std::make_unique<GLevel>();
  level->SeedRandom(7);
  if (!level->Load("scripts/levels/stages.lua", number, editor)) return nullptr;
  return level;
}

namespace {

class LevelLoadTest : public LevelFixture {};

TEST_F(LevelLoadTest, TheFirstLevelReadsEveryParameter) {
  WriteLevels();
  std::unique_ptr<GLevel> level = LoadLevel(1);
  ASSERT_TRUE(level);
  EXPECT_EQ(level->GetGameMode(), GGameMode::kLoaded);
  EXPECT_EQ(level->GetModeCopy(), 0);
  EXPECT_EQ(level->GetTickPeriod(), 100);
  EXPECT_EQ(level->GetTriggerFunction(), "OnTick");
  ASSERT_NE(level->GetTimer(), nullptr);
  EXPECT_EQ(level->GetPriorityObjects().at("shed"), "shed_offer");
  EXPECT_TRUE(level->IsSaleCornerLevel(9));
  EXPECT_FALSE(level->IsSaleCornerLevel(8));
  EXPECT_EQ(level->GetPreview(), "p1.png");
  EXPECT_EQ(level->GetStoreHouseName(), "storehouse_1");  // empty in the table
  EXPECT_EQ(level->GetChurnName(), "churn_7");
  EXPECT_EQ(level->GetTimeLimit(), 60);
  // The alert moment is counted from the start: a limit of 60 less a time_alert of 20 gives 40.
  EXPECT_EQ(level->GetAlertMoment(), 40);
  EXPECT_EQ(level->GetGoalTarget(), 100);
  EXPECT_EQ(level->GetExpertTarget(), 200);
  EXPECT_EQ(level->GetGuruTarget(), 50);
  EXPECT_EQ(level->GetGuruAwardName(), "gnome");
  EXPECT_EQ(level->GetGuruAwardCount(), 3);
  // Neither script names a sell-off price or a ready product score, so the 10 here and the 20
  // below are what a level holds without them.
  EXPECT_EQ(level->GetStoreHouseSellOffPrice(), 10);
  EXPECT_EQ(level->GetEarnProductScore(), 4);
  EXPECT_EQ(level->GetReadyProductScore(), 20);
  EXPECT_EQ(level->GetLevelVisualRef(), "level1.xml");
  EXPECT_EQ(hub.GetLevelAnimFile(), "level1.xml");
  EXPECT_TRUE(level->IsAcceleratedName("machine_1"));
  // Two of four entries survive. A pair may be written delay first, as { 5, "birds" }, or name
  // first, as { "wind", 3 }; a zero delay or an empty name drops it.
  ASSERT_EQ(level->GetAmbientSounds().size(), 2u);
  EXPECT_EQ(level->GetAmbientSounds()[0].name, "birds");
  EXPECT_EQ(level->GetAmbientSounds()[0].delay, 5);
  EXPECT_EQ(level->GetAmbientSounds()[1].name, "wind");
  ASSERT_EQ(level->GetMusicLists().size(), 2u);
  std::vector<std::string> tracks;
  for (const GLevel::TimedEvent& t : level->GetMusicLists()[0]) tracks.push_back(t.name.CStr() + std::to_string(t.delay));
  // Music is less strict than ambient sound: "busy" has no delay and is kept with 0, while the
  // empty name and the delay of -1 are dropped. The remaining order is that of the table.
  EXPECT_EQ(tracks, (std::vector<std::string>{"calm10", "busy0", "fast2"}));
  EXPECT_EQ(level->GetLifeCycleTimeSpread(), 3);
  EXPECT_EQ(level->GetLostOrderPenalty(), 7);
  EXPECT_EQ(planner->stock["rose"], 2);
  // A negative seed amount, here tulip = -1, never reaches the planner, so no entry is created.
  // The check uses count because operator[] would itself add one.
  EXPECT_EQ(planner->stock.count("tulip"), 0u);
  // Level 1 takes list (1 - 1) mod 2 and starts its first track at 10 ticks of 100 ms.
  EXPECT_TRUE(GGameMusic::Instance().IsSwitchPending());
  ASSERT_NE(level->GetLevelStats(), nullptr);
  EXPECT_EQ(level->GetLevelStats()->GetBeginMoney(), 0);  // level 1 without a block
  ASSERT_NE(level->GetAccessories(), nullptr);
  EXPECT_EQ(level->GetAccessories()->Items().size(), 2u);  // "broken" is not a table
  EXPECT_EQ(level->GetAccessories()->Items().at("gnome").poise, 150);
  // An accessory with an empty table is kept and gets a poise of 200, while gnome's own 150 wins
  // over that default.
  EXPECT_EQ(level->GetAccessories()->Items().at("flamingo").poise, 200);
  EXPECT_TRUE(fatal.empty());
}

TEST_F(LevelLoadTest, ObjectsAreMadeInPriorityPassesWithTheirChildren) {
  WriteLevels();
  std::unique_ptr<GLevel> level = LoadLevel(1);
  ASSERT_TRUE(level);
  std::vector<std::string> inits = CallsWith("init ");
  // Gives the position in the init log. A name that was not logged yields inits.size(), which
  // sorts after everything, so presence is checked separately by the child list and Find below.
  auto at = [&](const std::string& name) {
    return std::find(inits.begin(), inits.end(), "init " + name) - inits.begin();
  };
  EXPECT_LT(at("machine_1"), at("bed_1"));
  EXPECT_LT(at("bed_1"), at("bed_1_child_1"));
  // Children belong to their container's pass: the last pot of the priority 1 bed is ready before
  // the priority 2 walker is started.
  EXPECT_LT(at("bed_1_child_2"), at("walker_1"));
  // Several rules leave an object out: shed is a priority object that has not been bought, spare
  // is not included, late and half have priorities of -1 and 0.5, and broken_1 fails its Init.
  for (const char* absent : {"shed", "spare", "late", "half", "broken_1", "excluded"}) {
    EXPECT_EQ(Find(*level, absent), nullptr) << absent;
  }
  Thing* machine = Find(*level, "machine_1");
  ASSERT_NE(machine, nullptr);
  // The speed comes from the level's own types.machine table rather than from the object's entry.
  // The cur of -1 is the value without saved data; the save test below sees 4 instead.
  EXPECT_EQ(machine->speed, 2);
  EXPECT_EQ(machine->cur, -1);
  EXPECT_TRUE(machine->hasClass);
  Thing* bed = Find(*level, "bed_1");
  ASSERT_NE(bed, nullptr);
  // Four childs entries give two children. Skipped entries use up no number, so the pot at 3, 4 is
  // child 2 and not child 4.
  EXPECT_EQ(bed->children, (std::vector<std::string>{"bed_1_child_1", "bed_1_child_2"}));
  Thing* pot = Find(*level, "bed_1_child_2");
  ASSERT_NE(pot, nullptr);
  EXPECT_EQ(pot->GetPosition().x, 3);
  EXPECT_EQ(pot->GetPosition().y, 4);
  EXPECT_EQ(pot->GetContainer(), bed);
  EXPECT_NE(Find(*level, "walker_1"), nullptr);
  EXPECT_EQ(level->Personages().Size(), 1u);
  // Every object but the seed sac is stamped into the grid and activated.
  EXPECT_EQ(CallsWith("activate sac_rose").size(), 0u);
  EXPECT_EQ(CallsWith("activate machine_1").size(), 1u);
  EXPECT_EQ(CallsWith("grid.Add bed_1").size(), 1u);
  EXPECT_EQ(CallsWith("children bed_1"), (std::vector<std::string>{"children bed_1"}));
  // The seed heaps of the flowerbed, from dynamic_objects.
  EXPECT_EQ(CallsWith("heaps "), (std::vector<std::string>{"heaps bed_1 heap plain"}));
  // The expander comes with level 2.
  EXPECT_TRUE(CallsWith("expander ").empty());
}

// The start-up loader, while it is registered, gets each base type of the level's objects once.
TEST_F(LevelLoadTest, ALevelQueuesItsObjectTypesWithTheLoader) {
  struct Queue : GLoaderWndBase {
    void QueuePreload(const str& type) override { names.push_back(type.ToStdString()); }
    std::vector<std::string> names;
  } queue;
  WriteLevels();
  GLogicalMediator::Instance().SetLoaderWnd(&queue);
  std::unique_ptr<GLevel> level = LoadLevel(1);
  // The queue lives on this test's stack, so it is unregistered before the first ASSERT that could
  // leave the function early.
  GLogicalMediator::Instance().SetLoaderWnd(nullptr);
  ASSERT_TRUE(level);
  ASSERT_FALSE(queue.names.empty());
  std::vector<std::string> sorted = queue.names;
  std::sort(sorted.begin(), sorted.end());
  // On a sorted list std::unique returns the old end only when there are no equal neighbours, and
  // in that case it leaves the elements as they were.
  EXPECT_EQ(std::unique(sorted.begin(), sorted.end()), sorted.end());  // each type once
  Thing* machine = Find(*level, "machine_1");
  ASSERT_NE(machine, nullptr);
  EXPECT_NE(std::find(queue.names.begin(), queue.names.end(), machine->GetBaseType().ToStdString()),
            queue.names.end());
  // The flag is true only when the front type is the sole one queued. Either way one call records
  // one prepared type.
  level->PrepareObjectType(str(queue.names.front().c_str()), queue.names.size() == 1);
  EXPECT_EQ(level->GetPreparedTypes().size(), 1u);
  // Without a loader nothing is queued.
  std::unique_ptr<GLevel> again = LoadLevel(1);
  // The sorted copy still has the size of the first load's queue, so equal sizes mean that the
  // second load added nothing.
  EXPECT_EQ(queue.names.size(), sorted.size());
}

// Going through every pass up to 1e9 would stall the load. The order by priority must still hold,
// so the object without a priority comes before the one with the huge value although it is written
// second.
TEST_F(LevelLoadTest, AHugeLoadPriorityLoadsAtOnce) {
  WriteLevels(R"(
LevelData = {
  types = { level = {} }, level = {},
  objects_data = { last = { base_type = "machine", included = true, load_priority = 1e9 },
                   first = { base_type = "machine", included = true } },
})");
  std::unique_ptr<GLevel> level = LoadLevel(1);
  ASSERT_TRUE(level);
  EXPECT_EQ(CallsWith("init "), (std::vector<std::string>{"init first", "init last"}));
  // No time limit: -1, and the alert moment then lies one second past it.
  EXPECT_EQ(level->GetTimeLimit(), -1);
  EXPECT_EQ(level->GetAlertMoment(), 0);
}

// An object that notes whether the hub shows it a level while it is made.
class LevelSeer : public Thing {
 public:
  LevelSeer() : Thing({GTypeId::GSimpleObject}, "TestSeer") {}
  // Returns the derived type, so that a copy keeps the Init override below instead of turning into
  // a plain Thing.
  GGameObject* Clone() const override { return new LevelSeer(*this); }
  // Looks up the hub's level before passing everything on to Thing::Init, so the note is taken
  // while the object is still being made and is written even if the base Init fails.
  bool Init(const str& name, TLuaTable* entry, TLuaTable* types, TLuaTable* saved, TLuaTable* cls) override {
    GLevel* level = GLogicalMediator::Instance().GetLevel();
    Call(std::string("seer ") + (level ? "level " + std::to_string(level->GetLevelNumber()) : "none"));
    return Thing::Init(name, entry, types, saved, cls);
  }
};

GGameObject* MakeSeer() { return new LevelSeer(); }

TEST_F(LevelLoadTest, ObjectsMadeWhileTheHolderLoadsTheLevelReachItThroughTheHub) {
  GObjectFactory::Instance().RegisterObjectClass("TestSeer", &MakeSeer);
  // Adds a class to Base_types from the level file, which works because the stage script runs that
  // file after it has filled the table.
  WriteLevels(R"(
Base_types.object_types.seer = { class_name = "TestSeer" }
LevelData = {
  types = { level = {} }, level = {},
  objects_data = { seer_1 = { base_type = "seer", included = true } },
})");
  GLevel* level = LoadCurrent(1);
  ASSERT_TRUE(level);
  EXPECT_EQ(CallsWith("seer "), (std::vector<std::string>{"seer level 1"}));
  EXPECT_EQ(hub.GetLevel(), level);
  // A level loaded on its own is not the hub's; a failed load leaves the hub without one.
  GObjectFactory::Instance().GetGameData()->UnloadLevel();
  // Empties the log, since the seer of the first load has already written a line with the same
  // prefix.
  Calls().clear();
  std::unique_ptr<GLevel> own = LoadLevel(1);
  ASSERT_TRUE(own);
  EXPECT_EQ(CallsWith("seer "), (std::vector<std::string>{"seer none"}));
  EXPECT_EQ(hub.GetLevel(), nullptr);
  // LevelData is a number here instead of a table, which is enough to fail the load through the
  // holder.
  Put("assets/scripts/levels/level_1.lua", "LevelData = 5");
  EXPECT_FALSE(LoadCurrent(1));
  EXPECT_EQ(hub.GetLevel(), nullptr);
}

TEST_F(LevelLoadTest, MissingTablesFailTheLoad) {
  struct Case {
    const char* name;
    const char* level;
  };
  const Case cases[] = {
      {"no LevelData", "x = 1"},
      {"no types", "LevelData = { level = {} }"},
      {"no level", "LevelData = { types = { level = {} } }"},
      {"no level entry of types", "LevelData = { types = {}, level = {} }"},
  };
  // Each case replaces level 1 only; the stage tables stay complete, so the table named by the
  // case is the one that makes the load fail.
  for (const Case& c : cases) {
    WriteLevels(c.level);
    EXPECT_FALSE(LoadLevel(1)) << c.name;
  }
  WriteLevels();
  // The scripts are complete again and only the player's profile is gone. The level is made by
  // hand because LoadLevel returns null on failure, and the mode of a failed level has to be read:
  // it stays at kLoading.
  host.script.DoLuaString("gGlobalPlayerInfo = nil");
  auto level = std::make_unique<GLevel>();
  EXPECT_FALSE(level->Load("scripts/levels/stages.lua", 1, false));
  EXPECT_EQ(level->GetGameMode(), GGameMode::kLoading);
  // An editor load does without the profile, statistics and orders.
  std::unique_ptr<GLevel> editor = LoadLevel(1, true);
  ASSERT_TRUE(editor);
  EXPECT_EQ(editor->GetLevelStats(), nullptr);
  EXPECT_EQ(editor->GetTimer(), nullptr);
  // These stage scripts do not run a level file, so they set LevelData themselves. That leaves
  // Base_types as the missing table here, and object_types in the next script.
  Put("assets/scripts/levels/stages.lua", "Base_types = nil LevelData = {}");
  BuildAssetIndex("assets", "");
  EXPECT_FALSE(LoadLevel(1));
  Put("assets/scripts/levels/stages.lua", "Base_types = { level = {} } LevelData = { types = { level = {} }, level = {} }");
  BuildAssetIndex("assets", "");
  EXPECT_FALSE(LoadLevel(1));  // no object_types
}

TEST_F(LevelLoadTest, ALevelWithoutTriggersNeverTicks) {
  WriteLevels();
  // Renames the key so that the level finds no triggers table. Both words have eight letters, and
  // replace changes the first occurrence only, leaving the rest of the script as it was.
  Put("assets/scripts/levels/stages.lua", std::string(kStages).replace(std::string(kStages).find("triggers"), 8, "trigger_"));
  BuildAssetIndex("assets", "");
  std::unique_ptr<GLevel> level = LoadLevel(1);
  ASSERT_TRUE(level);
  EXPECT_EQ(level->GetTickPeriod(), 0);
  EXPECT_EQ(level->GetTimer(), nullptr);
  // Without a trigger period no timer may be left among the host's tasks either.
  EXPECT_EQ(host.tasks.Count(), 0);
}

TEST_F(LevelLoadTest, AWonLevelSavesItsBlockAndTheNextOneReadsIt) {
  WriteLevels();
  std::unique_ptr<GLevel> level = LoadLevel(1);
  ASSERT_TRUE(level);
  GLevelStats* stats = level->GetLevelStats();
  // Collecting 3 roses and removing 1 as sold gives cur=2, col=3 and sold=1 in the block. The sale
  // earns GetScore("rose"), which is 5.
  stats->AddProduct("rose", 3, false);
  stats->RemoveProduct("rose", 1, true);
  stats->AddProduct("a b", 1, false);
  stats->CountAttack("beetle");
  stats->CountAttackEnd("beetle", true);
  // Kind 2 is written as phone_call and kind 1 as drive_up. The finished one brings a fee of 9,
  // while the failed one only raises nf.
  stats->CountOrderResult(2, true, 9);
  stats->CountOrderResult(1, false, 0);
  level->GetAccessories()->SetUpTo("gnome", 2);
  level->AddSeedType("rose");
  // Neither this name nor "a b" above is a plain Lua identifier, so the block must write them as
  // quoted keys in brackets for the text to run as Lua.
  level->AddSeedType("it's");
  host.script.DoLuaString("gGlobalPlayerInfo.serialization.level_2 = nil");
  Find(*level, "machine_1")->cur = 4;
  str block = level->BuildSaveBlock();
  std::string text = block.CStr();
  // The block is a Lua chunk that assigns level_2 only while it is nil. This guard is what keeps
  // an existing save from being replaced when the chunk is run again.
  EXPECT_EQ(text.find("if (gGlobalPlayerInfo.serialization.level_2 == nil) then gGlobalPlayerInfo.serialization.level_2={"), 0u);
  EXPECT_NE(text.find("machine_1={cur=4;buying=1;};"), std::string::npos);
  EXPECT_EQ(text.find("bed_1_child_1={"), std::string::npos);  // written by its container
  // Money adds up as 5 for the sold rose and 9 for the fee, so 14, and begin_money is the starting
  // 0 plus that 14. Names inside each table come out in sorted order, which makes the text
  // comparable. The rose seed count of 2 is the amount the planner received from level 1.
  EXPECT_NE(text.find("accessories={flamingo=0;gnome=2;};purchased_upgrades={};upMan={};"
                      "products={[\"a b\"]={cur=1};rose={cur=2};};"
                      "products_stats={[\"a b\"]={col=1,sold=0};rose={col=3,sold=1};};"
                      "attack_stats={beetle={tot=1,rep=1,los=0};};"
                      "orders_stats={drive_up={done=0,nf=1,los=0};phone_call={done=1,nf=0,los=0};};"
                      "level_stats={money=14;product_sold=5;time_bonus=0;harvest_bonus=0;upfront_bonus=0;"
                      "foolhands_bonus=0;fee=9;phone_calls=0;};begin_money=14;"
                      "seeds={[\"it's\"]=0;rose=2;};seeds_distribution={};};  end;"),
            std::string::npos)
      << text;

  // Finishing runs the block in the host's Lua state, so the values can be read there as ordinary
  // tables.
  level->FinishLevel(2);
  EXPECT_EQ(level->GetGameMode(), GGameMode::kFinished);
  EXPECT_EQ(Lua("gGlobalPlayerInfo.serialization.level_2.machine_1.cur"), "4");
  EXPECT_EQ(Lua("gGlobalPlayerInfo.serialization.level_2.seeds.rose"), "2");
  // Never overwritten.
  level->FinishLevel(3);
  EXPECT_EQ(Lua("gGlobalPlayerInfo.serialization.level_2.begin_money"), "14");
  // The first level is destroyed before the second loads, because a level removes its script
  // functions from the host when it goes.
  level.reset();

  Calls().clear();
  // Clears what level 1 put in the planner, so the gnome and rose amounts checked below can only
  // come from loading level 2, which has no seed table of its own.
  planner->stock.clear();
  std::unique_ptr<GLevel> next = LoadLevel(2);
  ASSERT_TRUE(next);
  EXPECT_EQ(next->GetLevelStats()->GetBeginMoney(), 14);
  int stock = 0;
  // The output pointers are optional; null is passed for the figures that are not needed.
  EXPECT_TRUE(next->GetLevelStats()->GetProductStats("rose", &stock, nullptr, nullptr));
  EXPECT_EQ(stock, 2);
  EXPECT_EQ(next->GetAccessories()->GetCount("gnome"), 2);
  EXPECT_EQ(planner->stock["gnome"], 2);
  EXPECT_EQ(planner->stock["rose"], 2);
  EXPECT_EQ(Find(*next, "machine_1")->cur, 4);
  // The expander of level 2 on the bed.
  EXPECT_EQ(CallsWith("expander "), (std::vector<std::string>{"expander expander_1 on bed_1 line 3"}));
  // Objects new at level 2: hidden, one of each kind queued.
  EXPECT_NE(std::find(Calls().begin(), Calls().end(), "hide press_1 0"), Calls().end());
  EXPECT_NE(std::find(Calls().begin(), Calls().end(), "hide sac_tulip 0"), Calls().end());
  EXPECT_EQ(next->GetNewObjects().size(), 2u);
  EXPECT_EQ(next->GetNewSeedSacs().size(), 1u);
  // The bought priority object of the save is made; an unbought one is not.
  EXPECT_EQ(Find(*next, "shed"), nullptr);
  EXPECT_EQ(CallsWith("upgrades.LoadState"), (std::vector<std::string>{"upgrades.LoadState block"}));
}

TEST_F(LevelLoadTest, ALevelAboveOneWithoutABlockTakesTheProfilesMoney) {
  WriteLevels();
  std::unique_ptr<GLevel> level = LoadLevel(2);
  ASSERT_TRUE(level);
  // No level_2 block has been saved in this test, so the profile's 77 is used, in contrast to the
  // 14 read from a block in the test before.
  EXPECT_EQ(level->GetLevelStats()->GetBeginMoney(), 77);
  // Without a block nothing counts as new.
  EXPECT_TRUE(level->GetNewObjects().empty());
  // Music list (2 - 1) mod 2.
  EXPECT_TRUE(GGameMusic::Instance().IsSwitchPending());
}

TEST_F(LevelLoadTest, SavedUpgradesReadAtMostTen) {
  lua_State* L = host.script.GetState();
  // Twelve records are two more than the reader takes. All start at level 0, so a raised one
  // stands out.
  host.script.DoLuaString(
      "t = { upgrade = {} } for i = 1, 12 do t.upgrade[i] = { upg_on_lev = 1, upg_lev = 0, seq = i } end");
  // The wrapper receives only the Lua state, so the table has to be on top of the stack when it is
  // built.
  lua_getglobal(L, "t");
  TLuaTable table(L);
  std::vector<GObjectUpgrade> records;
  EXPECT_TRUE(GLevel::ReadSavedUpgrades(&table, &records, 3));  // seq 3 is raised to 1
  EXPECT_EQ(records.size(), 10u);
  // Sequence numbers start at 1, so the record with seq 3 is at index 2.
  EXPECT_EQ(records[2].upg_lev, 1);
  // Sequence 11 exists in the table but lies beyond the ten records read, so it is not found and
  // the result is false.
  EXPECT_FALSE(GLevel::ReadSavedUpgrades(&table, &records, 11));
  EXPECT_FALSE(GLevel::ReadSavedUpgrades(nullptr, &records, 1));
  // A failed read leaves the list empty, even though the earlier calls had filled it.
  EXPECT_TRUE(records.empty());
}

// A stored upgrade level at int's largest stays there when its sequence raises it.
TEST_F(LevelLoadTest, ASavedUpgradeLevelAtIntsLargestIsNotRaisedPastIt) {
  lua_State* L = host.script.GetState();
  host.script.DoLuaString("t = { upgrade = { { upg_on_lev = 1, upg_lev = 2147483647, seq = 4 } } }");
  lua_getglobal(L, "t");
  TLuaTable table(L);
  std::vector<GObjectUpgrade> records;
  EXPECT_TRUE(GLevel::ReadSavedUpgrades(&table, &records, 4));
  ASSERT_EQ(records.size(), 1u);
  // Adding one to this value would overflow a signed int, which C++ leaves undefined, so the raise
  // has to stop at the limit.
  EXPECT_EQ(records[0].upg_lev, 2147483647);
}

TEST_F(LevelLoadTest, TheBoughtCarryPotLetsEveryWalkerCarryFourPots) {
  WriteLevels();
  for (bool bought : {false, true}) {
    SCOPED_TRACE(bought ? "bought" : "not bought");
    // The set lives in the hub's upgrades manager and outlasts a level, so it is reset for each
    // round and filled before the load, which is when the walkers get their capacity.
    upgrades->purchased.clear();
    if (bought) upgrades->purchased.insert("carry_pot");
    Calls().clear();
    std::unique_ptr<GLevel> level = LoadLevel(1);
    ASSERT_TRUE(level);
    EXPECT_EQ(CallsWith("pots "), bought ? std::vector<std::string>{"pots walker_1=4"} : std::vector<std::string>{});
  }
}

TEST_F(LevelLoadTest, TheLevelScriptFunctions) {
  WriteLevels();
  std::unique_ptr<GLevel> level = LoadLevel(1);
  ASSERT_TRUE(level);
  TScript& script = level->GetScript();
  script.DoLuaString(
      "n = CPP_GetLevelNum() r = required(5) e = CPP_UnderEditor() CPP_SetCarryPot(3)"
      " CPP_CreateCats('cat', 'tom', 9) CPP_CreateCats('cat', 'jerry', 1) CPP_CreateCats('nothing', 'x', 1)"
      " CPP_UpgradeOrderTable('machine_1', 1, 2)");
  EXPECT_EQ(script.GetGlobalNumber("n"), 1);
  EXPECT_EQ(script.GetGlobalNumber("r"), 0);
  EXPECT_EQ(script.GetGlobalNumber("e"), 0);
  // The carry pot upgrade is not bought here, so the script call alone accounts for this single
  // entry with 3.
  EXPECT_EQ(CallsWith("pots "), (std::vector<std::string>{"pots walker_1=3"}));
  EXPECT_TRUE(CallsWith("carry ").empty());
  for (const char* name : {"tom", "jerry"}) {
    Thing* cat = Find(*level, name);
    ASSERT_NE(cat, nullptr);
    EXPECT_TRUE(cat->runtimeFlags);
    // Cats are placed at random within a box of 1200 to 1600 by 2200 to 2400, so the checks give
    // bounds instead of exact positions.
    EXPECT_GE(cat->GetPosition().x, 1200);
    EXPECT_LE(cat->GetPosition().x, 1600);
    EXPECT_GE(cat->GetPosition().y, 2200);
    EXPECT_LE(cat->GetPosition().y, 2400);
  }
  // A type without an entry in object_types creates nothing and raises no script error.
  EXPECT_EQ(Find(*level, "x"), nullptr);
  EXPECT_TRUE(CallsWith("table upgrade").empty());  // machine_1 is no orders table

  // An empty or unknown bed name gives -1, which differs from a count; bed_1 returns 2 for its two
  // pots.
  EXPECT_EQ(Lua("CPP_DeleteAllPot('')"), "-1");
  EXPECT_EQ(Lua("CPP_DeleteAllPot('nobed')"), "-1");
  EXPECT_EQ(Lua("CPP_DeleteAllPot('bed_1')"), "2");
  Thing* heap = Find(*level, "heapground_1");
  heap->units = 5;
  // The call only ever raises the heap: with 5 units present, 3 changes nothing and 8 lifts it to
  // 8.
  host.script.DoLuaString("CPP_IncGroundTo(3)");
  EXPECT_EQ(heap->units, 5);
  host.script.DoLuaString("CPP_IncGroundTo(8)");
  EXPECT_EQ(heap->units, 8);
  host.script.DoLuaString("CPP_SetLevelPaused(true)");
  EXPECT_TRUE(level->IsPaused());
  TestObject* cycle = LifeCycle("grower", "grow");
  level->RegisterObject(cycle);
  host.script.DoLuaString("CPP_BlockLifeCycles(true, {})");
  EXPECT_TRUE(cycle->paused);
  // The second argument lists the names left out of the block. Blocking again with 'grower' in the
  // list also releases a cycle that the previous call had paused.
  host.script.DoLuaString("CPP_BlockLifeCycles(true, {'grower'})");
  EXPECT_FALSE(cycle->paused);

  // Destroying the level must take its functions out of the host's script, otherwise a later
  // script call would reach a level that no longer exists.
  level.reset();
  for (const char* name : {"CPP_SetLevelPaused", "CPP_DeleteAllPot", "CPP_BlockLifeCycles", "CPP_IncGroundTo",
                           "CPP_SetAccessoryUpTo"}) {
    EXPECT_EQ(Lua(std::string("type(") + name + ")"), "nil") << name;
  }
  // The trophy function outlives its statistics harmlessly.
  EXPECT_EQ(Lua("type(CPP_AddTrophy)"), "function");
  host.script.DoLuaString("CPP_AddTrophy('late')");
  EXPECT_TRUE(fatal.empty());
}

}  // namespace
}  // namespace leveltest
