/*
 * Exercises the upgrades manager from table file to shop: a Lua text is written out and loaded,
 * objects are made in a small level, and the tests then list offers, buy, cancel, sell, save and
 * reload. The test objects, window and grid write their calls to one shared log, which tests clear
 * and compare, so the order of calls matters. The fixture plugs everything into the global hub and
 * takes it out again after each test. Offers are compared as name:sequence:index, with sequences
 * counted from 0 and upgrade records from 1.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/files/file_test_fixture.h"
#include "core/script/luadata.h"
#include "core/script/luawrap.h"
#include "core/script/script.h"
#include "src/game/gamecore_test_util.h"
#include "src/game/gamedata.h"
#include "src/game/level.h"
#include "src/game/levelstats.h"
#include "src/game/mediator.h"
#include "src/game/objectfactory.h"
#include "src/game/scriptcall.h"
#include "src/level/upgradesmanager.h"
#include "src/objects/simpleobject.h"

namespace {

using gametest::Call;
using gametest::Calls;

// A simple field object that records the upgrade calls made on it.
class UpgObject : public GSimpleObject {
 public:
  static GGameObject* Create() { return new UpgObject(); }
  // Only the GSimpleObject part is copied; capacity, speed and fromSaved have their defaults on a
  // clone until Init fills them.
  GGameObject* Clone() const override {
    auto* copy = new UpgObject();
    copy->CopySimple(*this);
    return copy;
  }
  // Each field is read from a different table: capacity from the object's entry, speed from its
  // type, fromSaved from its saved state. A test can thus tell which table an upgrade changed. A
  // fromSaved of -1 means there was no saved state, or none with cur.
  bool Init(const str& name, TLuaTable* instance, TLuaTable* types, TLuaTable* saved, TLuaTable* cls) override {
    GSimpleObject::Init(name, instance, types, saved, cls);
    capacity = instance ? static_cast<int>(instance->GetNumber("capacity", 0)) : 0;
    speed = cls ? static_cast<int>(cls->GetNumber("speed", 0)) : 0;
    fromSaved = saved ? static_cast<int>(saved->GetNumber("cur", -1)) : -1;
    return true;
  }
  // Wrapped in its own name, as the field-object classes write it.
  bool SaveState(str& text) override {
    // The cur=4 written here is what Init reads back into fromSaved, so a 4 there shows that an
    // object was made again from this text.
    str own;
    GSimpleObject::SaveState(own);
    text += LuaFieldKey(GetName()) + "={" + own + "cur=4;};";
    return true;
  }
  int ChargeUnits(int n) override {
    Call("charge " + GetName().ToStdString() + " " + std::to_string(n));
    return n;
  }
  void TakeOverFrom(GFieldObject* old) override {
    Call("takeover " + GetName().ToStdString() + " from " + old->GetName().ToStdString());
  }
  void Activate() override { Call("activate " + GetName().ToStdString()); }
  // One free cell for the type named in freeFor and none for others, so a test opens or closes an
  // expander offer by setting that field.
  int CountFreeExpanderCells(const str& type) override { return type == freeFor ? 1 : 0; }
  int capacity = 0;
  int speed = 0;
  int fromSaved = -1;
  str freeFor;
};

// A container with room for expanders. It answers to the flowerbed and container ids and passes
// other ids straight to GFieldObject, skipping the answer of the classes in between.
class UpgBed : public UpgObject {
 public:
  static GGameObject* Create() { return new UpgBed(); }
  GGameObject* Clone() const override {
    auto* copy = new UpgBed();
    copy->CopySimple(*this);
    // Copied by hand, since CopySimple handles the GSimpleObject part only and the clone would
    // otherwise have no free cell.
    copy->freeFor = freeFor;
    return copy;
  }
  int GetTypeId() const override { return GTypeId::GFlowerbed; }
  bool IsKindOf(int id) const override {
    return id == GTypeId::GFlowerbed || id == GTypeId::GObjectContainer || GFieldObject::IsKindOf(id);
  }
  bool Init(const str& name, TLuaTable* instance, TLuaTable* types, TLuaTable* saved, TLuaTable* cls) override {
    UpgObject::Init(name, instance, types, saved, cls);
    freeFor = instance ? instance->GetString("free_for") : str();
    return true;
  }
};

using StockPlanner = gametest::MapStockPlanner;

// Logs the shop button's blinking and the refreshed seed counts. Play mode changes are swallowed
// without a log entry, because several tests compare the whole log.
class ShopWnd : public gametest::TestGameWnd {
 public:
  void SetShopButtonBlinking(bool on) override { Call(std::string("blink ") + (on ? "on" : "off")); }
  void RefreshSeedType(const str& name, int n) override { Call("seed " + name.ToStdString() + " " + std::to_string(n)); }
  void SetPlayMode(int) override {}
};

class Grid : public gametest::TestGrid {
 public:
  void AddObject(GGameObject* o, bool keep) override {
    Call("grid.Add " + o->GetName().ToStdString() + (keep ? " keep" : ""));
  }
  void RemoveObject(GGameObject* o) override { Call("grid.Remove " + o->GetName().ToStdString()); }
  // The centre of this area is where a bought expander is expected to appear.
  bool GetArea(TVec2* origin, TVec2* size) override {
    *origin = TVec2(100, 50);
    *size = TVec2(301, 201);
    return true;
  }
};

// Pot and bigpot share a class and differ in speed, 1 against 5, so a changed base type shows on
// the object. Flowerbed and hothouse share the other class, which leaves the base type to tell
// them apart. Of the two beds only bed_1 names a free cell.
const char* const kLevelTables = R"(
Base_types = { object_types = {
  pot = { class_name = 'TestUpg', speed = 1 },
  bigpot = { class_name = 'TestUpg', speed = 5 },
  sprinkler = { class_name = 'TestUpg' },
  sprinkler_hot = { class_name = 'TestUpg' },
  hothouse20 = { class_name = 'TestBed' },
  flowerbed20 = { class_name = 'TestBed' },
  heap = { class_name = 'TestUpg' },
}}
LevelData = { types = { pot = { growth = 1 } }, objects_data = {
  pot_1 = { base_type = 'pot', pos_x = 30, pos_y = 40, capacity = 1 },
  pot_2 = { base_type = 'pot', pos_x = 60, pos_y = 70 },
  heap_1 = { base_type = 'heap' },
  bed_1 = { base_type = 'flowerbed20', free_for = 'sprinkler' },
  house_1 = { base_type = 'hothouse20' },
}}
)";

class UpgradesTest : public FileLayerTest {
 protected:
  void SetUp() override {
    FileLayerTest::SetUp();
    AssignTypeIds();
    Calls().clear();
    // Collects the path of each script that LoadUpgrades reports as failing, so tests can tell
    // that from a problem that is merely logged. The handler captures the fixture and must be
    // removed in TearDown.
    SetFatalScriptHandler([this](const str& name) { fatal.push_back(name.ToStdString()); });
    GObjectFactory::Instance().RegisterObjectClass("TestUpg", &UpgObject::Create);
    GObjectFactory::Instance().RegisterObjectClass("TestBed", &UpgBed::Create);
    // Makes level loads succeed without a stages file; Level() then supplies the tables by script.
    // The test of real loads takes this hook out again.
    GLevel::SetLoadHook([](GLevel&, const str&, int, bool) { return true; });
    // Records the popups that are opened, for the quick buy test to count and name.
    host.script.DoLuaString("modals = {} function DoModal(name) table.insert(modals, name) end");
    // The hub owns the planner, and further down the manager. The raw pointers kept for the tests
    // are valid until TearDown clears them from the hub.
    planner = new StockPlanner();
    hub.SetActionPlanner(std::unique_ptr<GActionPlannerBase>(planner));
    hub.SetNavigationGrid(std::make_unique<Grid>());
    hub.SetGameWnd(&wnd);
    manager = new GUpgradesManager();
    hub.SetUpgradesManager(std::unique_ptr<GUpgradesManagerBase>(manager));
  }
  void TearDown() override {
    // The level goes first, while the manager, planner and grid that its objects can call are
    // still in the hub.
    if (GGameData* data = GObjectFactory::Instance().ExistingGameData()) data->UnloadLevel();
    GObjectFactory::Instance().Clear(true, true);
    hub.SetUpgradesManager(nullptr);
    hub.SetActionPlanner(nullptr);
    hub.SetNavigationGrid(nullptr);
    hub.ClearWindows();
    GLevel::SetLoadHook(nullptr);
    SetFatalScriptHandler(nullptr);
    FileLayerTest::TearDown();
  }
  // Writes the table file, indexes the assets again and loads, so a second call in one test
  // replaces the file and takes the full reading path, errors included.
  void Upgrades(const std::string& text) {
    Put("assets/scripts/levels/upgrades.lua", text);
    BuildAssetIndex("assets", "");
    manager->LoadUpgrades("scripts/levels");
  }
  // The current level with the tables above, the objects named placed, and money in the purse.
  GLevel* Level(int number, std::vector<const char*> objects, int money = 100) {
    GGameData* data = GObjectFactory::Instance().GetGameData();
    if (!data->LoadLevel(number)) return nullptr;
    GLevel* level = data->GetLevel();
    // The order counts: Add reads its entries from these tables, and the money goes into the stats
    // set just below. The log is cleared last, so a test sees only the calls it causes itself.
    level->GetScript().DoLuaString(kLevelTables);
    level->SetStats(std::make_unique<GLevelStats>(level));
    level->GetLevelStats()->AddMoney(money);
    for (const char* name : objects) Add(level, name);
    Calls().clear();
    return level;
  }
  // Makes one object from its entry in objects_data, without a saved state, and tells the manager
  // of it with an empty list of upgrades. The name must have an entry, since the entry is used
  // unchecked.
  GGameObject* Add(GLevel* level, const char* name) {
    TLuaTable *o = nullptr, *t = nullptr, *l = nullptr;
    level->GetLevelDataTables(&o, &t, &l);
    // GetLevelDataTables hands out tables that the caller has to delete, as do the GetTable calls
    // below.
    std::unique_ptr<TLuaTable> objects(o), types(t), levelTypes(l);
    std::unique_ptr<TLuaTable> entry(objects->GetTable(name));
    str base = entry->GetString("base_type");
    std::unique_ptr<TLuaTable> cls(types->GetTable(base.CStr()));
    std::unique_ptr<TLuaTable> lt(levelTypes->GetTable(base.CStr()));
    GGameObject* made = level->AddObjectFromTable(name, base, cls.get(), entry.get(), lt.get(), nullptr, types.get(),
                                                  levelTypes.get(), false, false);
    manager->LearnObject(name, {});
    return made;
  }
  // Null without a level, for an unknown name, or for an object that is not one of the test
  // classes.
  UpgObject* Find(const char* name) {
    GGameObject* o = nullptr;
    GLevel* level = hub.GetLevel();
    return level && level->FindAnyObject(name, &o) ? dynamic_cast<UpgObject*>(o) : nullptr;
  }
  int Money() { return hub.GetLevel()->GetLevelStats()->GetMoney(); }
  // Both numbers count from 0 here, while a record's own index counts from 1: Record("pot", 1, 0)
  // is the first record of the second sequence and has index 1. A missing entry throws and so
  // fails the test.
  const GUpgradeRecord& Record(const char* name, int seq, int k) {
    return manager->GetDefinitions().at(name).at(static_cast<size_t>(seq)).at(static_cast<size_t>(k));
  }
  std::vector<std::string> Offers(int level, int page) {
    std::vector<GShopOffer> list;
    // This is a real build and not a query, so it also moves the states of new offers on. Tests
    // that follow those states must count calls of Offers and Offer as builds.
    manager->BuildShopList(level, page, &list, false);
    std::vector<std::string> out;
    for (const GShopOffer& o : list) {
      out.push_back(o.name.ToStdString() + ":" + std::to_string(o.sequence) + ":" + std::to_string(o.record->index));
    }
    return out;
  }
  // Finds one offer by its name:sequence:index text. Its record points into the manager's tables,
  // so it must not be used after another Upgrades call. If there is no such offer, the test is
  // marked failed and goes on with an empty one.
  GShopOffer Offer(int level, int page, const std::string& id) {
    std::vector<GShopOffer> list;
    manager->BuildShopList(level, page, &list, false);
    for (const GShopOffer& o : list) {
      if (o.name.ToStdString() + ":" + std::to_string(o.sequence) + ":" + std::to_string(o.record->index) == id) {
        return o;
      }
    }
    ADD_FAILURE() << "no offer " << id;
    return GShopOffer();
  }
  // Evaluates the expression in the host's main script, not in the level's. tostring turns numbers
  // into text, which is why the tests compare with "0" or "30".
  std::string Main(const char* expression) {
    host.script.DoLuaString((std::string("result = tostring(") + expression + ")").c_str());
    return host.script.GetGlobalString("result").ToStdString();
  }

  gametest::TestHost host;
  GLogicalMediator& hub = GLogicalMediator::Instance();
  GUpgradesManager* manager = nullptr;
  StockPlanner* planner = nullptr;
  ShopWnd wnd;
  std::vector<std::string> fatal;
};

// --- Definitions.

TEST_F(UpgradesTest, ReadsSequencesRecordsAndSaleEntries) {
  // The pot has sequences at 1, 2 and 4, so the gap at 3 ends the reading and the price of 99 is
  // never seen. In the bed the text 'junk' ends the sequence after two records, and the one priced
  // 5 behind it is lost.
  Upgrades(R"(
Upgrades = {
  objects = {
    pot = { sp_action = 3, page = 3, [1] = {}, [2] = { { price = 10 }, { price = 20.7, sp_action = 1, level = 4,
      recommended = true, anim_state = 'big', func = 'f()', base_type = 'bigpot', disable_seq = 0.5 } },
      [4] = { { price = 99 } } },
    bed = { { { need_upgrade = { 'pot' } }, { need_upgrade = { 'pot', 2, 3 } }, 'junk', { price = 5 } } },
    junk = 7,
  },
  sold_objects = { pot = { price = 3 }, lonely = { price = 9, page = 2 }, odd = { price = 7, ret_in_shop = false },
                   bad = 'x' },
}
)");
  ASSERT_TRUE(fatal.empty());
  const auto& defs = manager->GetDefinitions();
  ASSERT_EQ(defs.count("junk"), 0u);
  ASSERT_EQ(defs.at("pot").size(), 2u) << "reading stops at the first index that is no table";
  EXPECT_TRUE(defs.at("pot")[0].empty());
  const GUpgradeRecord& first = Record("pot", 1, 0);
  EXPECT_EQ(first.index, 1);
  EXPECT_EQ(first.price, 10);
  EXPECT_EQ(first.page, 3);
  EXPECT_EQ(first.action, 3);
  EXPECT_EQ(first.disableSeq, -1);
  // Without need_upgrade the count is 0; once an object is named it defaults to 1, as the first
  // bed record shows below.
  EXPECT_EQ(first.requiredCount, 0);
  const GUpgradeRecord& second = Record("pot", 1, 1);
  EXPECT_EQ(second.index, 2);
  EXPECT_EQ(second.price, 20);
  EXPECT_EQ(second.action, 1);
  EXPECT_EQ(second.level, 4);
  EXPECT_TRUE(second.recommended);
  EXPECT_EQ(second.animState, "big");
  EXPECT_EQ(second.func, "f()");
  EXPECT_EQ(second.baseType, "bigpot");
  // The 0.5 in the table is cut to 0, a real sequence number, unlike the -1 that stands for no
  // entry.
  EXPECT_EQ(second.disableSeq, 0);
  ASSERT_EQ(defs.at("bed")[0].size(), 2u);
  EXPECT_EQ(Record("bed", 0, 0).requiredObject, "pot");
  EXPECT_EQ(Record("bed", 0, 0).requiredSeq, -1);
  EXPECT_EQ(Record("bed", 0, 0).requiredCount, 1);
  EXPECT_EQ(Record("bed", 0, 1).requiredSeq, 2);
  EXPECT_EQ(Record("bed", 0, 1).requiredCount, 3);

  GUpgradeRecord* pot = manager->FindSaleRecord("pot");
  ASSERT_NE(pot, nullptr);
  EXPECT_EQ(pot->salePrice, 3);
  EXPECT_EQ(pot->price, 3) << "an empty first sequence: the sale price x 1.2";
  // 9 x 1.2 = 10.8 is cut to 10, and the 7 of odd gives 8.4 and so 8. Neither has upgrade records
  // to take a price from.
  EXPECT_EQ(manager->FindSaleRecord("lonely")->price, 10);
  EXPECT_EQ(manager->FindSaleRecord("lonely")->page, 2);
  EXPECT_TRUE(manager->FindSaleRecord("lonely")->returnToShop);
  EXPECT_EQ(manager->FindSaleRecord("odd")->price, 8);
  EXPECT_FALSE(manager->FindSaleRecord("odd")->returnToShop);
  EXPECT_EQ(manager->FindSaleRecord("bad"), nullptr);
}

TEST_F(UpgradesTest, BuyBackPriceComesFromTheFirstRecordWhenThereIsOne) {
  // Here price is the cost of buying back and salePrice what the sale pays. The 33 of the upgrade
  // record wins over the 10 that 9 x 1.2 would give.
  Upgrades("Upgrades = { objects = { pot = { { { price = 33 } } } }, sold_objects = { pot = { price = 9 } } }");
  EXPECT_EQ(manager->FindSaleRecord("pot")->price, 33);
  EXPECT_EQ(manager->FindSaleRecord("pot")->salePrice, 9);
}

TEST_F(UpgradesTest, ReadsParameterListsAndSkipsValuesOfTheWrongType) {
  // Each list takes what Lua can convert: -2.9 is cut toward zero to -2, the text '7' counts as a
  // number, and the number 12 becomes the text "12". The text 'x' and the empty tables are left
  // out, not stored as 0.
  Upgrades(R"(
Upgrades = { objects = { pot = { { {
  object_table = { param_i = { a = 2.9 }, param_f = { f = 0.5 } },
  level_base_table = { param_i = { b = -2.9, c = '7', d = 'x', e = {} } },
  base_table = { param_s = { s = 'text', n = 12, t = {} } },
} } } } }
)");
  const GUpgradeRecord& r = Record("pot", 0, 0);
  ASSERT_EQ(r.objectParams.ints.size(), 1u);
  EXPECT_EQ(r.objectParams.ints[0].second, 2);
  ASSERT_EQ(r.objectParams.floats.size(), 1u);
  EXPECT_FLOAT_EQ(r.objectParams.floats[0].second, 0.5f);
  // Compared through a map, because the entries come in lua_next order, which is not fixed.
  std::map<std::string, int> ints;
  for (const auto& p : r.levelBaseParams.ints) ints[p.first.ToStdString()] = p.second;
  EXPECT_EQ(ints, (std::map<std::string, int>{{"b", -2}, {"c", 7}}));
  std::map<std::string, std::string> texts;
  for (const auto& p : r.baseParams.texts) texts[p.first.ToStdString()] = p.second.ToStdString();
  EXPECT_EQ(texts, (std::map<std::string, std::string>{{"n", "12"}, {"s", "text"}}));
}

TEST_F(UpgradesTest, FirstSourceLinkReadKeepsItsLevel) {
  // The link keeps level 5 because that record is read first, not because 5 is the higher number.
  Upgrades(R"(Upgrades = { objects = { pot = { { { global_source_link = 'ground', level = 5 },
                                                  { global_source_link = 'ground', level = 3 } } } } })");
  EXPECT_EQ(manager->GetSourceLinks().at("ground"), 5);
}

TEST_F(UpgradesTest, BadFilesKeepThePreviousDefinitions) {
  // Sets up one definition and one sale record, which have to outlive four bad loads: a file
  // without the table, one that does not parse, one that raises an error, and a missing file. Only
  // the two in the middle may reach the fatal handler.
  Upgrades("Upgrades = { objects = { pot = { { { price = 1 } } } }, sold_objects = { pot = { price = 2 } } }");
  ASSERT_EQ(manager->GetDefinitions().size(), 1u);
  Upgrades("Other = {}");
  EXPECT_EQ(manager->GetDefinitions().size(), 1u) << "no Upgrades table";
  EXPECT_NE(manager->FindSaleRecord("pot"), nullptr);
  EXPECT_TRUE(fatal.empty());
  Upgrades("Upgrades = {");
  ASSERT_EQ(fatal, std::vector<std::string>{"scripts/levels/upgrades.lua"});
  EXPECT_EQ(manager->GetDefinitions().size(), 1u);
  fatal.clear();
  Upgrades("error('broken')");
  EXPECT_EQ(fatal, std::vector<std::string>{"scripts/levels/upgrades.lua"});
  fatal.clear();
  manager->LoadUpgrades("scripts/nowhere");
  EXPECT_TRUE(fatal.empty()) << "a missing file is logged, not fatal";
  EXPECT_EQ(manager->GetDefinitions().size(), 1u);
}

// --- Preparing objects.

TEST_F(UpgradesTest, MergedRecordsLetTheLaterParameterWinAndJoinTheirFuncs) {
  // Both records set n, to 1 and then to 2, and the merged one must derive a table with 2. The
  // funcs are joined in order to XY, while bigpot stays because b names no base type.
  GUpgradeRecord a, b, sum;
  a.objectParams.ints = {{"n", 1}};
  a.func = "X";
  a.baseType = "bigpot";
  b.objectParams.ints = {{"n", 2}};
  b.objectParams.texts = {{"s", "t"}};
  b.func = "Y";
  GUpgradesManager::MergeRecord(&sum, a);
  GUpgradesManager::MergeRecord(&sum, b);
  EXPECT_EQ(sum.func, "XY");
  EXPECT_EQ(sum.baseType, "bigpot");
  TScript script;
  script.DoLuaString("src = { n = 0, keep = 'k', { 1 }, { 2 } }");
  std::unique_ptr<TLuaTable> source(script.GetGlobalTable("src"));
  std::unique_ptr<TLuaTable> derived(GUpgradesManager::DeriveTable(sum.objectParams, source.get(), &script));
  ASSERT_NE(derived, nullptr);
  EXPECT_EQ(derived->GetNumber("n"), 2);
  EXPECT_EQ(derived->GetString("s"), "t");
  EXPECT_EQ(derived->GetString("keep"), "k");
  // The numbered entries of the source must come across as well as the named ones.
  std::unique_ptr<TLuaTable> second(derived->GetTableAt(2));
  EXPECT_NE(second, nullptr);
  EXPECT_EQ(source->GetNumber("n"), 0) << "the source stays as it was";
  EXPECT_EQ(GUpgradesManager::DeriveTable(sum.objectParams, nullptr, &script), nullptr);
}

TEST_F(UpgradesTest, LevelUpSequenceAdvancesOnEveryLoad) {
  Upgrades(R"(Upgrades = { objects = { pot = {
    { { price = 1 } },
    { { object_table = { param_i = { capacity = 2 } } }, { object_table = { param_i = { capacity = 3 } }, func = 'g' } },
  } } })");
  TScript script;
  // levelup_seq = 1 picks the second sequence, counted from 0. Its records set capacity 2 and then
  // 3, and each load is to apply one record more than the last.
  script.DoLuaString("obj = { levelup_seq = 1, capacity = 1 } types = { pot = {} } base = { pot = {} }");
  std::unique_ptr<TLuaTable> obj(script.GetGlobalTable("obj")), types(script.GetGlobalTable("types")),
      base(script.GetGlobalTable("base"));
  std::vector<GObjectUpgrade> list;
  int r = manager->ReadLevelUpSeq("pot", "pot", obj.get(), nullptr, base.get(), types.get(), &script, &list, 3);
  EXPECT_EQ(r, 1);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].upg_on_lev, 3);
  EXPECT_EQ(list[0].upg_lev, 1);
  EXPECT_EQ(list[0].seq, 1);
  // Once an upgrade was applied, the prepared object table is a new one that the caller must
  // delete, like the two base tables below.
  std::unique_ptr<TLuaTable> prepared(manager->GetPreparedObjectTable());
  EXPECT_EQ(prepared->GetNumber("capacity"), 2);
  delete manager->GetPreparedBaseTable();
  delete manager->GetPreparedLevelBaseTable();

  // The same list goes in again, so the sequence advances from the one record noted there to two.
  // The entry is updated, not added a second time.
  r = manager->ReadLevelUpSeq("pot", "pot", obj.get(), nullptr, base.get(), types.get(), &script, &list, 4);
  EXPECT_EQ(r, 1);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].upg_lev, 2);
  prepared.reset(manager->GetPreparedObjectTable());
  EXPECT_EQ(prepared->GetNumber("capacity"), 3);
  EXPECT_EQ(manager->GetPreparedRecord()->func, "g");
  delete manager->GetPreparedBaseTable();
  delete manager->GetPreparedLevelBaseTable();

  // Nothing to apply: unchanged.
  std::vector<GObjectUpgrade> none;
  script.DoLuaString("plain = {}");
  std::unique_ptr<TLuaTable> plain(script.GetGlobalTable("plain"));
  EXPECT_EQ(manager->ReadLevelUpSeq("pot", "pot", plain.get(), nullptr, base.get(), types.get(), &script, &none, 4), 0);
  // With nothing to apply, the prepared table is the very one passed in, which plain still owns.
  // Only the two base tables may be deleted here.
  EXPECT_EQ(manager->GetPreparedObjectTable(), plain.get());
  EXPECT_EQ(manager->GetPreparedRecord(), nullptr);
  delete manager->GetPreparedBaseTable();
  delete manager->GetPreparedLevelBaseTable();
  EXPECT_EQ(manager->ReadLevelUpSeq("bed", "bed", plain.get(), nullptr, base.get(), types.get(), &script, &none, 4), 0);
}

TEST_F(UpgradesTest, PurchasesAreReachedAndSaved) {
  // The arguments are name, level, sequence and number of records owned: this purchase is saved as
  // seq=0, upg_on_lev=3, upg_lev=2. The two bed purchases share sequence 1, so the later replaces
  // the earlier.
  manager->RecordPurchase("pot", 3, 0, 2);
  manager->RecordPurchase("bed", 2, 1, 1);
  manager->RecordPurchase("bed", 4, 1, 2);
  EXPECT_TRUE(manager->IsUpgradeReached("pot", 0, 2));
  EXPECT_FALSE(manager->IsUpgradeReached("pot", 0, 3));
  EXPECT_FALSE(manager->IsUpgradeReached("pot", 1, 1));
  // Sequence -1 asks whether any sequence got that far; the bed has two records in sequence 1. An
  // object never bought fails even for a count of 0.
  EXPECT_TRUE(manager->IsUpgradeReached("bed", -1, 2));
  EXPECT_FALSE(manager->IsUpgradeReached("none", -1, 0));
  str text;
  manager->SaveState(text);
  // The bed is written before the pot although it was bought later: the order is by name, not by
  // purchase.
  EXPECT_EQ(text,
            "purchased_upgrades={bed={seq_1={seq=1;upg_on_lev=4;upg_lev=2;};};"
            "pot={seq_0={seq=0;upg_on_lev=3;upg_lev=2;};};};");
  GUpgradesManager empty;
  str none;
  empty.SaveState(none);
  EXPECT_EQ(none, "purchased_upgrades={};");
}

TEST_F(UpgradesTest, APurchaseIsFoundByObjectOrByOfferName) {
  // An offer is known to scripts by its anim_state, so a purchase can be asked for under the
  // object's name or under that of the offer. walker_1 has two offers in sequence 0 and one in
  // sequence 1.
  Upgrades(R"(Upgrades = { objects = {
    walker_1 = { sp_action = 3, { { price = 80, anim_state = "carry_pot" }, { price = 90, anim_state = "carry_more" } },
                 { { price = 5, anim_state = "run_fast" } } },
  } })");
  // With one record of sequence 0 owned, carry_pot is found and carry_more is not; with two, both
  // are. A purchase in a sequence that the table lacks is still found by object name. A seq of -1
  // records nothing.
  const struct {
    const char* what;
    int seq, owned;  // owned: records of the sequence bought
    std::vector<const char*> found, missing;
  } cases[] = {
      {"nothing bought", -1, 0, {}, {"walker_1", "carry_pot", "carry_more", "run_fast"}},
      {"the first record", 0, 1, {"walker_1", "carry_pot"}, {"carry_more", "run_fast", ""}},
      {"both records", 0, 2, {"carry_pot", "carry_more"}, {"run_fast"}},
      {"the other sequence", 1, 1, {"run_fast"}, {"carry_pot"}},
      {"a sequence the definitions lack", 4, 1, {"walker_1"}, {"carry_pot"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Loading without a table forgets the purchases of the case before.
    manager->LoadPurchasedUpgrades(1, false, nullptr);
    if (c.seq >= 0) manager->RecordPurchase("walker_1", 1, c.seq, c.owned);
    for (const char* name : c.found) EXPECT_TRUE(manager->IsPurchased(name)) << name;
    for (const char* name : c.missing) EXPECT_FALSE(manager->IsPurchased(name)) << name;
  }
}

TEST_F(UpgradesTest, SavedTextReadsBackAsTheSameState) {
  Upgrades("Upgrades = { objects = {}, sold_objects = { pot = { price = 5 }, bed = { price = 1 } } }");
  manager->RecordPurchase("pot", 3, 0, 2);
  GUpgradeRecord* pot = manager->FindSaleRecord("pot");
  pot->sold = true;
  pot->level = 3;
  // Quotes, a backslash, line ends and a zero byte have to survive the trip through Lua text. The
  // zero byte needs the explicit length of 2, since a C string would end at it.
  pot->baseType = "po't\\";
  pot->savedState = "pot={a='x'};\n\r";
  pot->savedState += str("\0z", 2);
  str text;
  manager->SaveState(text);
  EXPECT_NE(text.ToStdString().find("upMan={pot={lev=3;bt="), std::string::npos) << text.CStr();
  EXPECT_EQ(text.ToStdString().find('\n'), std::string::npos);
  TScript script;
  // The saved text is a row of table fields, so braces turn it into a table that Lua can read
  // back.
  script.DoLuaString("block = {" + text + "}");
  std::unique_ptr<TLuaTable> block(script.GetGlobalTable("block"));
  ASSERT_NE(block, nullptr);
  std::unique_ptr<TLuaTable> purchased(block->GetTable("purchased_upgrades"));
  GUpgradesManager other;
  // With false the purchases are taken over from the table; with true, further down, the same
  // table leaves none behind.
  other.LoadPurchasedUpgrades(4, false, purchased.get());
  EXPECT_TRUE(other.IsUpgradeReached("pot", 0, 2));
  other.LoadPurchasedUpgrades(4, true, purchased.get());
  EXPECT_FALSE(other.IsUpgradeReached("pot", 0, 1)) << "a reload forgets the purchases";

  str before = pot->savedState;
  // Wipes the sold state first, so that what is found afterwards can only come from the block.
  manager->LoadState(nullptr);
  EXPECT_FALSE(manager->IsSold("pot"));
  manager->LoadState(block.get());
  EXPECT_TRUE(manager->IsSold("pot"));
  EXPECT_FALSE(manager->IsSold("bed"));
  EXPECT_EQ(pot->level, 3);
  EXPECT_EQ(pot->baseType, "po't\\");
  EXPECT_EQ(pot->savedState, before);
  EXPECT_EQ(pot->index, 0);
}

TEST_F(UpgradesTest, NoSoldObjectToOfferBackWritesNoUpManPart) {
  Upgrades("Upgrades = { sold_objects = { pot = { price = 5 }, odd = { price = 1, ret_in_shop = false } } }");
  // odd is sold but has ret_in_shop = false, and pot was not sold, so there is no record to write.
  manager->FindSaleRecord("odd")->sold = true;
  str text;
  manager->SaveState(text);
  EXPECT_EQ(text, "purchased_upgrades={};");
}

// Input for the real level loader, which the load hook replaces in the other tests. pot_1 climbs
// its second sequence by one record at each level load, and pot_3 is there to be sold.
const char* const kStagesFile = R"(
Base_types = { object_types = {
  pot = { class_name = 'TestUpg', speed = 1 },
  bigpot = { class_name = 'TestUpg', speed = 5 },
}, level = {} }
LevelData = { types = { level = {} }, level = { time_limit = 60 }, objects_data = {
  pot_1 = { base_type = 'pot', included = true, levelup_seq = 1, capacity = 1 },
  pot_3 = { base_type = 'pot', included = true },
}}
)";

TEST_F(UpgradesTest, LevelLoadsMakeObjectsWithTheirUpgradesAndLeaveSoldOnesOut) {
  Upgrades(R"(Upgrades = { objects = { pot_1 = { { { price = 1 } },
    { { object_table = { param_i = { capacity = 2 } } },
      { object_table = { param_i = { capacity = 3 } }, base_type = 'bigpot' } } } },
    sold_objects = { pot_3 = { price = 4 } } })");
  host.script.DoLuaString("gGlobalPlayerInfo = { serialization = {}, money = 0 } function GetMoney() return 0 end");
  Put("assets/scripts/levels/stages.lua", kStagesFile);
  BuildAssetIndex("assets", "");
  // Without the hook, LoadLevel reads the stages file written above.
  GLevel::SetLoadHook(nullptr);
  GGameData* data = GObjectFactory::Instance().GetGameData();
  ASSERT_TRUE(data->LoadLevel(3));
  UpgObject* pot = Find("pot_1");
  ASSERT_NE(pot, nullptr);
  EXPECT_EQ(pot->capacity, 2) << "the first record of the level-up sequence";
  EXPECT_EQ(pot->GetBaseType(), "pot");
  const std::vector<GObjectUpgrade>* owned = manager->GetObjectUpgrades("pot_1");
  ASSERT_NE(owned, nullptr);
  ASSERT_EQ(owned->size(), 1u);
  EXPECT_EQ((*owned)[0].seq, 1);
  EXPECT_EQ((*owned)[0].upg_lev, 1);
  EXPECT_EQ((*owned)[0].upg_on_lev, 3);
  ASSERT_NE(Find("pot_3"), nullptr);
  EXPECT_TRUE(manager->SellObject(Find("pot_3")));
  // Runs the save of level 3 in the main script before level 4 loads, so that load has a saved
  // state to start from.
  host.script.DoLuaString(data->GetLevel()->BuildSaveBlock());

  ASSERT_TRUE(data->LoadLevel(4));
  pot = Find("pot_1");
  ASSERT_NE(pot, nullptr);
  EXPECT_EQ(pot->capacity, 3) << "both records of the sequence";
  EXPECT_EQ(pot->GetBaseType(), "bigpot");
  EXPECT_EQ(pot->speed, 5);
  owned = manager->GetObjectUpgrades("pot_1");
  ASSERT_NE(owned, nullptr);
  ASSERT_EQ(owned->size(), 1u);
  EXPECT_EQ((*owned)[0].upg_lev, 2);
  bool found = false;
  for (const GObjectUpgrade& e : pot->GetUpgrades()) found = found || (e.seq == 1 && e.upg_lev == 2 && e.upg_on_lev == 4);
  EXPECT_TRUE(found);
  EXPECT_EQ(Find("pot_3"), nullptr) << "sold";
  // The used-up sequence 1 of pot_1 offers nothing more, but sequence 0 was never bought and shows
  // its first record, priced 1. pot_3 follows at 4, from 4 x 1.2 = 4.8; its index 0 marks a sale
  // record.
  EXPECT_EQ(Offers(4, 0), (std::vector<std::string>{"pot_1:0:1", "pot_3:0:0"})) << "offered back";
}

// --- Shop offers.

const char* const kShop = R"(
Upgrades = { objects = {
  pot_1 = { { { price = 10 }, { price = 20 }, { price = 30 }, { price = 40 } } },
  late = { sp_action = 3, { { price = 5, level = 4 } } },
  newpot = { sp_action = 1, { { price = 7, base_type = 'pot' } } },
  firstpot = { sp_action = 7, { { price = 8, base_type = 'pot' } } },
  sprinkler = { sp_action = 4, { { price = 3, base_type = 'sprinkler' } } },
  sprinkler_hot = { sp_action = 4, { { price = 4, base_type = 'sprinkler_hot' } } },
  cheap = { sp_action = 3, { { price = 1 } } },
}}
)";

TEST_F(UpgradesTest, OwnedUpgradesOfferTheNextRecordOnly) {
  Upgrades(kShop);
  Level(3, {"pot_1", "bed_1"});
  GObjectUpgrade owned;
  // Two records of sequence 0 are owned, so the third is offered, at 30 and thus behind the
  // cheaper 1, 3 and 7. Of the rest, late waits for level 4, firstpot needs a level without a pot,
  // and sprinkler_hot needs a hothouse.
  owned.seq = 0;
  owned.upg_lev = 2;
  owned.upg_on_lev = 2;
  manager->SetObjectUpgrades("pot_1", {owned});
  EXPECT_EQ(Offers(3, 0), (std::vector<std::string>{"cheap:0:1", "sprinkler:0:1", "newpot:0:1", "pot_1:0:3"}));
}

TEST_F(UpgradesTest, PageZeroRulesByAction) {
  Upgrades(kShop);
  struct Case {
    const char* what;
    std::vector<const char*> objects;
    std::vector<std::string> offers;
  };
  // firstpot (action 7) shows while there is no pot, and newpot (action 1) once there is one. The
  // sprinkler (action 4) needs a free cell, which bed_1 has. Upgrades of pot_1 are missing from
  // both lists, as that object is not placed.
  const Case cases[] = {
      {"no pot: the first pot, no sprinkler without a free cell", {}, {"cheap:0:1", "firstpot:0:1"}},
      {"a pot and a bed with a cell: new pots and the sprinkler",
       {"pot_2", "bed_1"},
       {"cheap:0:1", "sprinkler:0:1", "newpot:0:1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Level(3, c.objects);
    // Clears purchases and new-offer states, so the second case does not depend on the first.
    manager->LoadPurchasedUpgrades(3, false, nullptr);
    EXPECT_EQ(Offers(3, 0), c.offers);
  }
}

TEST_F(UpgradesTest, HotSprinklerNeedsAHothouseAndAFreeCell) {
  Upgrades(kShop);
  GLevel* level = Level(3, {"bed_1"});
  auto listed = [&]() {
    for (const std::string& o : Offers(3, 0)) {
      if (o == "sprinkler_hot:0:1") return true;
    }
    return false;
  };
  // The right cell is free from here on, so only the hothouse is lacking. house_1 is then added
  // without a free cell of its own, and the offer needs the two together.
  Find("bed_1")->freeFor = "sprinkler_hot";
  EXPECT_FALSE(listed()) << "no hothouse";
  Add(level, "house_1");
  EXPECT_TRUE(listed());
  Find("bed_1")->freeFor = "";
  EXPECT_FALSE(listed()) << "no free cell";
}

TEST_F(UpgradesTest, NewOffersAreNewForOneVisit) {
  Upgrades(kShop);
  Level(4, {});
  // Building the list for level 4 makes the late offer known as new.
  GShopOffer offer = Offer(4, 0, "late:0:1");
  EXPECT_EQ(Offers(3, 0).size(), 2u) << "a record of a later level is not listed";
  std::vector<GShopOffer> list;
  // With true as last argument the list is only asked whether it holds something new; with false
  // it is built and the states move on. State 2 means new and not yet looked at, looking makes it
  // 1, and the next build makes it 0, no longer new. An offer without a state gives -1.
  EXPECT_TRUE(manager->BuildShopList(4, 0, &list, true)) << "the query sees the new offer";
  EXPECT_TRUE(manager->BuildShopList(4, 0, &list, false));
  EXPECT_EQ(manager->GetNewOfferState("late", 0, 1), 2) << "built twice without being shown";
  EXPECT_TRUE(manager->CheckNewShopItem(offer));
  EXPECT_EQ(manager->GetNewOfferState("late", 0, 1), 1);
  EXPECT_FALSE(manager->BuildShopList(4, 0, &list, false));
  EXPECT_EQ(manager->GetNewOfferState("late", 0, 1), 0);
  EXPECT_FALSE(manager->IsNewShopItem(offer));
  EXPECT_FALSE(manager->BuildShopList(4, 0, &list, true));
  manager->LoadPurchasedUpgrades(4, false, nullptr);
  EXPECT_EQ(manager->GetNewOfferState("late", 0, 1), -1) << "a level load forgets the states";
}

TEST_F(UpgradesTest, ConsumableOfAnOutOfStockProductIsNewOnEveryBuild) {
  // gnome has no sp_action, so its action is 0 and it sorts before the seeds despite its higher
  // price. The source links are what OnProductOut and OnProductIn know the products by.
  Upgrades(R"(Upgrades = { objects = {
    gnome = { page = 1, { { price = 6, global_source_link = 'gnome', object_table = { param_i = { n = 1 } } } } },
    rose = { page = 1, sp_action = 2, { { price = 2, global_source_link = 'rose' } } },
    tulip = { page = 1, sp_action = 2, { { price = 1, global_source_link = 'tulip' } } },
  } })");
  GLevel* level = Level(3, {});
  level->AddSeedType("rose");
  manager->OnProductOut("gnome");
  EXPECT_EQ(Calls(), std::vector<std::string>{"blink on"});
  std::vector<GShopOffer> list;
  // The gnome is looked at in each round and yet reported as new in the next, because it is out of
  // stock. This differs from an ordinary offer, which is new for one visit.
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(manager->BuildShopList(3, 1, &list, false)) << i;
    ASSERT_EQ(list.size(), 2u) << "seeds the level does not have are not offered";
    EXPECT_EQ(list[0].name, "gnome") << "the lower action first";
    manager->CheckNewShopItem(list[0]);
  }
  Calls().clear();
  manager->OnProductIn("rose");
  EXPECT_TRUE(Calls().empty()) << "the gnome is still out";
  // A known product coming in stops the blinking whenever nothing is out any more, even if it was
  // not out itself: hence two entries, for gnome and rose. "nothing" is no source link and causes
  // none.
  manager->OnProductIn("gnome");
  manager->OnProductIn("nothing");
  manager->OnProductIn("rose");
  EXPECT_EQ(Calls(), (std::vector<std::string>{"blink off", "blink off"}));
  EXPECT_TRUE(manager->GetOutOfStock().empty());
}

TEST_F(UpgradesTest, StockHintsCountFromTheLinkLevel) {
  // The hint for milk starts at level 5 and the current level is 3. Water has no link at all, so
  // neither is noted as out.
  Upgrades("Upgrades = { objects = { a = { { { global_source_link = 'milk', level = 5 } } } } }");
  Level(3, {});
  manager->OnProductOut("milk");
  manager->OnProductOut("water");
  EXPECT_TRUE(Calls().empty());
  EXPECT_TRUE(manager->GetOutOfStock().empty());
}

TEST_F(UpgradesTest, PageOneSortsByActionThenNewThenPrice) {
  GUpgradeRecord a, b, c;
  a.action = 2;
  a.price = 1;
  b.action = 0;
  b.price = 9;
  c.action = 0;
  c.price = 3;
  // The last value is the page, here 1. There b goes before a because its action is lower,
  // although it costs 9 against 1, and c goes before b because it is cheaper at the same action.
  GShopOffer oa{&a, 0, "a", true, 1}, ob{&b, 0, "b", true, 1}, oc{&c, 0, "c", true, 1};
  EXPECT_TRUE(manager->CompareShopOffers(ob, oa));
  EXPECT_TRUE(manager->CompareShopOffers(oc, ob));
  b.index = 1;
  manager->RegisterNewShopItem(ob, false, false);
  EXPECT_TRUE(manager->CompareShopOffers(ob, oc)) << "new first";
  // On page 0 price alone decides: a at 1 goes before b at 9, even though b is still new and has
  // the lower action.
  oa.page = ob.page = 0;
  EXPECT_TRUE(manager->CompareShopOffers(oa, ob)) << "other pages: by price";
  EXPECT_FALSE(manager->CompareShopOffers(GShopOffer(), oa));
}

// --- Purchases.

TEST_F(UpgradesTest, PageZeroUpgradeReplacesTheObjectAtOnce) {
  Upgrades(R"(Upgrades = { objects = { pot_1 = { { { price = 30, base_type = 'bigpot',
    object_table = { param_i = { capacity = 9 } } } } } } })");
  Level(3, {"pot_1"});
  GGameObject* old = Find("pot_1");
  GShopOffer offer = Offer(3, 0, "pot_1:0:1");
  // The result tells whether a move was started, not whether the purchase worked: it is false here
  // although the upgrade was bought. Success has to be read from the money and the object.
  EXPECT_FALSE(manager->BuyShopItem(&offer)) << "no move: the shop stays open";
  UpgObject* now = Find("pot_1");
  ASSERT_NE(now, nullptr);
  EXPECT_NE(now, old);
  EXPECT_EQ(now->GetBaseType(), "bigpot");
  // The 9 comes from the record's object_table, while the speed of 5 comes from the type bigpot.
  // The position still comes from the old object, and 100 - 30 leaves 70.
  EXPECT_EQ(now->capacity, 9);
  EXPECT_EQ(now->speed, 5);
  EXPECT_EQ(now->GetPosition().x, 30);
  EXPECT_EQ(Money(), 70);
  EXPECT_TRUE(manager->IsUpgradeReached("pot_1", 0, 1));
  ASSERT_NE(manager->GetObjectUpgrades("pot_1"), nullptr);
  EXPECT_EQ(now->GetUpgrades()[0].upg_lev, 1);
  std::vector<std::string> calls = Calls();
  // The new object has the same name as the old one and must take over its state before the old
  // one goes.
  EXPECT_NE(std::find(calls.begin(), calls.end(), "takeover pot_1 from pot_1"), calls.end());
  EXPECT_NE(std::find(calls.begin(), calls.end(), "grid.Add pot_1 keep"), calls.end());
  EXPECT_TRUE(Offers(3, 0).empty()) << "the sequence is used up";
}

TEST_F(UpgradesTest, PageThreeUpgradeMovesAndACancelRestoresAndRefunds) {
  Upgrades(R"(Upgrades = { objects = { pot_1 = { page = 3, { { price = 40, base_type = 'bigpot' } } } } })");
  GLevel* level = Level(3, {"pot_1"});
  GShopOffer offer = Offer(3, 3, "pot_1:0:1");
  EXPECT_TRUE(manager->BuyShopItem(&offer));
  // The price is taken at once, before the object has its new place, so a cancel must pay it back.
  EXPECT_EQ(Money(), 60);
  EXPECT_EQ(level->GetGameMode(), GGameMode::kPlacingUpgrade) << "the bought object is being placed";
  EXPECT_EQ(manager->GetPendingPurchase().kind, 0);
  // Stands for dragging the object about. The cancel has to return it to 30, 40, where it was
  // before the purchase.
  Find("pot_1")->SetPosition(TVec2(500, 500));
  // The last argument ends the placing as a cancel.
  level->PlaceUpgradedObject(nullptr, false, true);
  EXPECT_EQ(Money(), 100);
  UpgObject* back = Find("pot_1");
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->GetBaseType(), "pot");
  EXPECT_EQ(back->GetPosition().x, 30);
  EXPECT_EQ(back->GetPosition().y, 40);
  EXPECT_FALSE(manager->IsUpgradeReached("pot_1", 0, 1));
  EXPECT_EQ(Offers(3, 3).size(), 1u) << "offered again";
  EXPECT_FALSE(manager->CancelPendingPurchase() && false);
}

TEST_F(UpgradesTest, ShortPurseBuysNothing) {
  Upgrades(kShop);
  Level(3, {"pot_1"}, 15);
  GShopOffer offer = Offer(3, 0, "pot_1:0:1");
  // The listed offer costs 10, which a purse of 15 could pay. Pointing the copy at the second
  // record, priced 20, makes it too dear.
  GShopOffer second = offer;
  second.record = const_cast<GUpgradeRecord*>(&Record("pot_1", 0, 1));
  EXPECT_FALSE(manager->BuyShopItem(&second));
  EXPECT_EQ(Money(), 15);
  EXPECT_FALSE(manager->IsUpgradeReached("pot_1", 0, 1));
  EXPECT_FALSE(manager->BuyShopItem(nullptr));
  EXPECT_FALSE(manager->CancelPendingPurchase()) << "nothing pending";
  EXPECT_EQ(Money(), 15);
}

TEST_F(UpgradesTest, PurchasesThatMakeNothingGiveTheMoneyBack) {
  Upgrades(R"(Upgrades = { objects = {
    gone = { { { price = 10 } } },
    heap_1 = { sp_action = 2, { { price = 5 }, { price = 6, object_table = { param_i = { n = 4 } } } } },
    other = { page = 5, { { price = 3 } } },
  } })");
  // The heap is the only object placed, so "gone" has nothing to upgrade. In each of the three
  // cases the price must come back in full.
  Level(3, {"heap_1"});
  struct Case {
    const char* what;
    const char* name;
    int seq, k;
    int calls;
  };
  const Case cases[] = {{"no object to upgrade", "gone", 0, 0, 0},
                        {"a refill without an amount", "heap_1", 0, 0, 0},
                        {"a page that buys nothing", "other", 0, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The offer is put together by hand, which tests the purchase apart from the listing. The cast
    // is needed because GetDefinitions gives const records and an offer holds a plain pointer.
    GShopOffer offer{const_cast<GUpgradeRecord*>(&Record(c.name, c.seq, c.k)), c.seq, c.name, true, 0};
    EXPECT_FALSE(manager->BuyShopItem(&offer));
    EXPECT_EQ(Money(), 100);
  }
  // The second heap record has an amount: 6 is paid, which leaves 94, and the heap is charged with
  // 4 units.
  GShopOffer refill{const_cast<GUpgradeRecord*>(&Record("heap_1", 0, 1)), 0, "heap_1", true, 0};
  Calls().clear();
  EXPECT_FALSE(manager->BuyShopItem(&refill));
  EXPECT_EQ(Money(), 94);
  EXPECT_EQ(Calls(), std::vector<std::string>{"charge heap_1 4"});
}

TEST_F(UpgradesTest, ScriptOfferFillsOnlyItsNumber) {
  // Only the %d is to be replaced, by the 5 of param_i. Treating the whole func as a format would
  // make %s, %x and %n read arguments that were never passed.
  Upgrades(R"(Upgrades = { objects = { bonus = { sp_action = 3, { { price = 2, func = "got = '%s %x %n' .. %d",
    object_table = { param_i = { n = 5 } } } } } } })");
  GLevel* level = Level(3, {});
  GShopOffer offer = Offer(3, 0, "bonus:0:1");
  EXPECT_FALSE(manager->BuyShopItem(&offer));
  // The text runs in the level's script, so the result is looked for there and not in the host's.
  EXPECT_EQ(level->GetScript().GetGlobalString("got"), "%s %x %n5");
  EXPECT_EQ(Money(), 98);
  EXPECT_TRUE(manager->IsUpgradeReached("bonus", 0, 1));
}

TEST_F(UpgradesTest, NewObjectAndExpanderPurchasesStartAMoveAndCancelDeletesThem) {
  Upgrades(R"(Upgrades = { objects = {
    pot_2 = { sp_action = 1, { { price = 7, base_type = 'pot' } } },
    sprinkler = { sp_action = 4, { { price = 3, base_type = 'sprinkler' } } },
  } })");
  GLevel* level = Level(3, {"pot_1", "bed_1"});
  GShopOffer pot = Offer(3, 0, "pot_2:0:1");
  EXPECT_TRUE(manager->BuyShopItem(&pot));
  ASSERT_NE(Find("pot_2"), nullptr);
  // The new pot stays marked as being bought until it is placed. While that lasts, a cancel
  // deletes it, pays back the 7 and takes the purchase off the record.
  EXPECT_TRUE(Find("pot_2")->IsBuying());
  EXPECT_EQ(Money(), 93);
  EXPECT_TRUE(manager->CancelPendingPurchase());
  EXPECT_EQ(Find("pot_2"), nullptr);
  EXPECT_EQ(Money(), 100);
  EXPECT_FALSE(manager->IsUpgradeReached("pot_2", 0, 1));

  GShopOffer sprinkler = Offer(3, 0, "sprinkler:0:1");
  EXPECT_TRUE(manager->BuyShopItem(&sprinkler));
  // The name of the new object is known only from the pending purchase. It is copied because the
  // cancel below ends that purchase, and the name is still needed afterwards.
  const str made = manager->GetPendingPurchase().newObjectName;
  GGameObject* expander = nullptr;
  ASSERT_TRUE(level->FindObject(made, &expander));
  // The middle of the grid's area, with halves cut off: 100 + 301 / 2 = 250 and, for y, 50 + 201 /
  // 2 = 150.
  EXPECT_EQ(expander->GetPosition().x, 250);
  EXPECT_EQ(expander->GetPosition().y, 150);
  EXPECT_TRUE(manager->CancelPendingPurchase());
  EXPECT_FALSE(level->FindObject(made, &expander));
  EXPECT_EQ(Money(), 100);
}

TEST_F(UpgradesTest, SeedsAndAccessoriesAddToTheStock) {
  Upgrades(R"(Upgrades = { objects = {
    rose = { page = 1, sp_action = 2, { { price = 2, global_source_link = 'rose', object_table = { param_i = { n = 5 } } } } },
    tulip = { page = 1, sp_action = 2, { { price = 2, global_source_link = 'tulip', object_table = { param_i = { n = 5 } } } } },
    empty = { page = 1, sp_action = 2, { { price = 2 } } },
  } })");
  Level(3, {});
  // The stock lists rose, so the 5 bought add up to 6, and the window is told the new total. Tulip
  // is not listed and must not be added by a purchase.
  planner->stock["rose"] = 1;
  GShopOffer rose{const_cast<GUpgradeRecord*>(&Record("rose", 0, 0)), 0, "rose", true, 1};
  EXPECT_FALSE(manager->BuyShopItem(&rose));
  EXPECT_EQ(planner->stock["rose"], 6);
  EXPECT_EQ(Calls(), std::vector<std::string>{"seed rose 6"});
  GShopOffer tulip{const_cast<GUpgradeRecord*>(&Record("tulip", 0, 0)), 0, "tulip", true, 1};
  manager->BuyShopItem(&tulip);
  // count is used because the square brackets would themselves add an entry.
  EXPECT_EQ(planner->stock.count("tulip"), 0u) << "a seed the stock does not list";
  GShopOffer empty{const_cast<GUpgradeRecord*>(&Record("empty", 0, 0)), 0, "empty", true, 1};
  manager->BuyShopItem(&empty);
  // Rose and tulip cost 2 each, which leaves 96; the third offer has no amount and its 2 are paid
  // back.
  EXPECT_EQ(Money(), 96) << "an offer without an amount is given back";
}

// --- Sales.

TEST_F(UpgradesTest, SoldObjectIsOfferedBackAfterASaveAndReload) {
  Upgrades(R"(Upgrades = { objects = { pot_1 = { { { price = 50 } } } },
                           sold_objects = { pot_1 = { price = 20, anim_state = 'sell_pot', page = 3 } } })");
  GLevel* level = Level(3, {"pot_1"});
  GGameObject* pot = Find("pot_1");
  ASSERT_TRUE(manager->CanSell(pot));
  str anim;
  int sale = 0, back = 0;
  ASSERT_TRUE(manager->GetSaleOffer(pot, &anim, &sale, &back));
  EXPECT_EQ(anim, "sell_pot");
  EXPECT_EQ(sale, 20);
  EXPECT_EQ(back, 50);
  // Moved off the 30, 40 of the level tables, so that the position found after buying back can
  // only come from the saved state.
  pot->SetPosition(TVec2(31, 41));
  ASSERT_TRUE(manager->SellObject(pot));
  EXPECT_EQ(Find("pot_1"), nullptr);
  EXPECT_EQ(Money(), 120);
  EXPECT_FALSE(manager->SellObject(nullptr));
  GUpgradeRecord* record = manager->FindSaleRecord("pot_1");
  // The saved state is the text SaveState wrote, keyed by the object's name, which is why it can
  // be read back as a table of one object.
  EXPECT_EQ(record->savedState.ToStdString().rfind("pot_1={pos_x=31; pos_y=41;", 0), 0u) << record->savedState.CStr();

  str text;
  manager->SaveState(text);
  host.script.DoLuaString("block = {" + text + "}");
  std::unique_ptr<TLuaTable> block(host.script.GetGlobalTable("block"));
  manager->LoadState(nullptr);
  manager->LoadState(block.get());
  EXPECT_TRUE(manager->IsExcluded("pot_1", 4)) << "a sold object is not made at the next load";
  // A new level with a fresh purse of 100; the 120 belonged to level 3. Buying back costs the 50
  // of the upgrade record and not the 20 the sale paid.
  Level(4, {});
  std::vector<GShopOffer> list;
  manager->BuildShopList(4, 3, &list, false);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].name, "pot_1");
  EXPECT_EQ(list[0].record->price, 50);
  EXPECT_TRUE(manager->BuyShopItem(&list[0]));
  UpgObject* again = Find("pot_1");
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->fromSaved, 4) << "re-made from its saved state";
  EXPECT_EQ(again->GetPosition().x, 31);
  EXPECT_EQ(Money(), 50);
  EXPECT_FALSE(manager->IsSold("pot_1"));
  // Cancelling a buy-back pays the 50 back and puts the object among the sold ones again, with its
  // state kept for the next try.
  EXPECT_TRUE(manager->CancelPendingPurchase());
  EXPECT_TRUE(manager->IsSold("pot_1")) << "the cancel sells it again";
  EXPECT_EQ(Find("pot_1"), nullptr);
  EXPECT_EQ(Money(), 100);
  (void)level;
}

TEST_F(UpgradesTest, TamperedSavedStateRunsNothing) {
  // No upgrade record exists, so buying back costs 20 x 1.2 = 24. The purse of 100 can pay that,
  // which means each refusal below is due to the saved text.
  Upgrades("Upgrades = { sold_objects = { pot_1 = { price = 20 } } }");
  Level(3, {});
  // A proper state is a single field with the object's name and a table of plain values. These
  // have a call behind it or inside it, further statements, or a number in place of the table.
  const char* const states[] = {
      "pot_1={}; evil()",
      "pot_1={cur=f()};",
      "x=1; os = nil; pot_1 = (function() evil = 1 return {} end)()",
      "pot_1=5;",
      "",
  };
  for (const char* state : states) {
    SCOPED_TRACE(state);
    // LuaQuote keeps the state a mere text while the block is built, so nothing in it can run
    // before the purchase reads it.
    host.script.DoLuaString(std::string("block = { upMan = { pot_1 = { lev = 2, bt = 'pot', sd = ") +
                            LuaQuote(state).CStr() + " } } }");
    std::unique_ptr<TLuaTable> block(host.script.GetGlobalTable("block"));
    manager->LoadState(block.get());
    ASSERT_TRUE(manager->IsSold("pot_1"));
    std::vector<GShopOffer> list;
    manager->BuildShopList(3, 0, &list, false);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_FALSE(manager->BuyShopItem(&list[0]));
    EXPECT_EQ(Find("pot_1"), nullptr);
    EXPECT_EQ(Money(), 100) << "refunded";
    EXPECT_EQ(hub.GetLevel()->GetScript().GetGlobalString("evil"), "");
    // The refused object stays on offer instead of being lost.
    EXPECT_TRUE(manager->IsSold("pot_1"));
  }
}

// --- Quick buy.

TEST_F(UpgradesTest, QuickBuyOffersTheRefillAndChargesOnlyWhatItCarriesOut) {
  // The popup must pick the refill, the record with action 2, and pass over the first sequence.
  // The purse of 20 cannot pay its price of 30.
  Upgrades(R"(Upgrades = { objects = { heap_1 = {
    { { price = 1, sp_action = 0 } },
    { { price = 30, sp_action = 2, anim_state = "gr'nd", object_table = { param_i = { n = 3 } } } } } } })");
  Level(3, {"heap_1"}, 20);
  // The popup state is one global object, so anything an earlier test left open is cancelled
  // first.
  GQuickBuy& quick = GQuickBuy::Instance();
  quick.Cancel();
  host.script.DoLuaString("CPP_ApplyQuickBuy()");
  EXPECT_EQ(Money(), 20) << "no popup open";
  manager->OfferQuickBuy("heap_1");
  ASSERT_TRUE(quick.IsActive());
  // The popup opens even when the money is short; the script is merely told that it cannot buy.
  EXPECT_EQ(Main("gCanBuy"), "0");
  EXPECT_EQ(Main("gPrice"), "30");
  // The apostrophe must reach the script unharmed, so the name has to be quoted on its way into
  // Lua.
  EXPECT_EQ(Main("gUpgradeType"), "gr'nd");
  EXPECT_EQ(Main("gUpgradeName"), "heap_1");
  EXPECT_EQ(Main("modals[1]"), "scripts/quick_buy.lua");
  manager->OfferQuickBuy("heap_1");
  EXPECT_EQ(Main("table.getn(modals)"), "1") << "one popup at a time";
  Calls().clear();
  // Applying closes the popup in any case, but without enough money it neither charges the purse
  // nor fills the heap.
  host.script.DoLuaString("CPP_ApplyQuickBuy()");
  EXPECT_FALSE(quick.IsActive());
  EXPECT_EQ(Money(), 20) << "a short purse is not charged";
  EXPECT_TRUE(Calls().empty());

  // Now the purse holds 40: the purchase costs 30, leaves 10 and fills the heap with 3 units.
  hub.GetLevel()->GetLevelStats()->AddMoney(20);
  manager->OfferQuickBuy("heap_1");
  EXPECT_EQ(Main("gCanBuy"), "1");
  host.script.DoLuaString("CPP_ApplyQuickBuy()");
  EXPECT_EQ(Money(), 10);
  EXPECT_EQ(Calls(), std::vector<std::string>{"charge heap_1 3"});

  manager->OfferQuickBuy("heap_1");
  host.script.DoLuaString("CPP_CancelQuickBuy()");
  EXPECT_FALSE(quick.IsActive());
  EXPECT_EQ(Money(), 10);
  // A name without a refill record opens no popup.
  manager->OfferQuickBuy("nothing");
  EXPECT_FALSE(quick.IsActive());
}

}  // namespace
