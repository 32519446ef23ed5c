/*
 * Provides the doubles and the gtest base class for tests that run a level from its tables to its
 * saved state. The Make functions build Things with different lists of type ids; a Thing's Init
 * copies settings from the level's tables into public fields, and its other overrides either note
 * a line in Calls() or change such a field. The planner, upgrade manager, window and controller
 * doubles do the same for the level's surroundings. A test derived from LevelFixture loads a
 * level, fetches objects with Find and checks them directly, through CallsWith, or through Lua for
 * script state.
 */
#pragma once
// A level loaded from a small set of level tables of our own ("stages.lua", "level_1.lua",
// "level_2.lua") with field objects that record what the level asks of them, a main script
// holding gGlobalPlayerInfo and the profile's functions, and hub managers and windows that
// keep what they are told.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/base/settings.h"
#include "core/files/file.h"
#include "core/files/file_test_fixture.h"
#include "core/script/luadata.h"
#include "core/script/luawrap.h"
#include "src/game/application.h"
#include "src/game/gamedata.h"
#include "src/game/gamecore_test_util.h"
#include "src/game/level.h"
#include "src/game/levelparts.h"
#include "src/game/levelstats.h"
#include "src/game/mediator.h"
#include "src/game/objectfactory.h"
#include "src/game/scriptcall.h"

namespace leveltest {

using namespace gametest;

// A field object of the fixture; its instance table may set "buyable", "tasks", "seed_type",
// "movable", "fail_init", "cur" (its saved stock) and "place" (its move state).
class Thing : public TestObject {
 public:
  Thing(std::vector<int> kinds, const char* className) : TestObject(std::move(kinds), className) {}
  // Copies all fields, recorded ones such as children and expanders included, so whatever has
  // happened to the original shows up in the clone.
  GGameObject* Clone() const override { return new Thing(*this); }
  // The call is recorded before the tables are read, so an object that fails through "fail_init"
  // still appears in Calls(). In that case the name is set, but the remaining fields keep their
  // defaults. All four tables may be null.
  bool Init(const str& name, TLuaTable* entry, TLuaTable* types, TLuaTable* saved, TLuaTable* cls) override {
    mName = name;
    Call("init " + name.ToStdString());
    if (entry) {
      if (entry->GetBool("fail_init")) return false;
      buyable = entry->GetBool("buyable");
      tasks = static_cast<int>(entry->GetNumber("tasks", 0));
      seedType = entry->GetString("seed_type");
      movable = entry->GetBool("movable");
      placeState = static_cast<int>(entry->GetNumber("place", 2));
      tag = entry->GetString("tag").ToStdString();
    }
    // Here -1 means that no table was passed and 0 that the table lacks the key, so a test can
    // tell the two apart. The same goes for cur below.
    speed = types ? static_cast<int>(types->GetNumber("speed", 0)) : -1;
    cur = saved ? static_cast<int>(saved->GetNumber("cur", 0)) : -1;
    hasClass = cls != nullptr;
    return true;
  }
  // Appends to the text and doesn't replace it. An object "bed" with cur 5 adds its key followed
  // by ={cur=5;buying=1;}; and one that never had a saved table writes 0 instead of its -1, so it
  // comes back with cur 0 after loading.
  bool SaveState(str& out) override {
    out += LuaFieldKey(mName) + str::Format("={cur=%d;buying=1;};", cur < 0 ? 0 : cur);
    return true;
  }
  void Activate() override { Call("activate " + mName.ToStdString()); }
  // Keeps the child's name, not a pointer, so the record stays valid when the child is deleted.
  // Every child is given cell number 1 with x 0, whatever the number of children.
  void AttachChild(GGameObject* child) override {
    children.push_back(child->GetName().ToStdString());
    child->SetContainerPlace(this, 1, 0, 0);
  }
  void PlaceChild(GGameObject* child, int x, int y) override {
    child->SetPosition(TVec2(static_cast<float>(x), static_cast<float>(y)));
  }
  // The suffix shows whether a saved table came along.
  void OnChildrenComplete(TLuaTable* saved) override {
    Call("children " + mName.ToStdString() + (saved ? " saved" : ""));
  }
  // Stores the expander's base type, not its own name, and that is what HoldsExpander compares
  // with. The journal line, by contrast, shows the object name.
  bool AttachExpander(GGameObject* e, int line) override {
    Call("expander " + e->GetName().ToStdString() + " on " + mName.ToStdString() + " line " + std::to_string(line));
    expanders.push_back(e->GetBaseType().ToStdString());
    return true;
  }
  bool HoldsExpander(const str& name) const override {
    for (const std::string& e : expanders) {
      if (e == name.CStr()) return true;
    }
    return false;
  }
  // A dash stands for a null table. With a heap table and an empty table tagged "red", an object
  // "pot" records "heaps pot heap red"; without the second table the line ends in a dash.
  bool CreateSeedHeaps(TLuaTable* heap, TLuaTable* empty) override {
    Call("heaps " + mName.ToStdString() + " " + (heap ? "heap" : "-") + " " +
         (empty ? empty->GetString("tag").ToStdString() : "-"));
    return true;
  }
  // Reports how many children were attached and leaves the list as it is, so a repeated call gives
  // the same number.
  int RemoveAllPots() override { return static_cast<int>(children.size()); }
  str GetCurrentItemName() const override { return item.c_str(); }
  bool CanMove() const override { return movable; }
  int GetMovePlaceState() const override { return placeState; }
  // The casts cut off the fraction, so 12.9 is recorded as 12. Expected texts for this and the
  // other mouse positions must use whole numbers.
  void BeginMovingState(const TVec2& p) override {
    Call("begin move " + mName.ToStdString() + " " + std::to_string(static_cast<int>(p.x)) + "," +
         std::to_string(static_cast<int>(p.y)));
  }
  void UpdateMovingState(const TVec2& p, bool ok) override {
    Call("move " + mName.ToStdString() + " " + std::to_string(static_cast<int>(p.x)) + "," +
         std::to_string(static_cast<int>(p.y)) + (ok ? " ok" : " no"));
  }
  void EndMovingState(bool cancel) override { Call("end move " + mName.ToStdString() + (cancel ? " cancel" : "")); }
  // A counter rather than a flag: it returns to 0 only if begins and ends balance, so a doubled or
  // forgotten call shows.
  void BeginMoveMode() override { ++moveModes; }
  void EndMoveMode() override { --moveModes; }
  void SetHighlightEffect(bool on) override { highlight = on; }
  void ShowSaleCornerPreview(bool in, const TVec2&) override { preview = in; }
  void Hide(bool flag) override { Call("hide " + mName.ToStdString() + (flag ? " 1" : " 0")); }
  bool IsBuyable() const override { return buyable; }
  int GetTaskRecordCount() const override { return tasks; }
  str GetSeedType() const override { return seedType; }
  // The same value for each Thing, so the money a sale brings is known in advance.
  int GetSaleValue() const override { return 11; }
  bool OnMouseDown(const TVec2& p) override {
    Call("click " + mName.ToStdString() + " " + std::to_string(static_cast<int>(p.x)) + "," +
         std::to_string(static_cast<int>(p.y)));
    return true;
  }
  bool OnMouseUp(const TVec2&) override {
    Call("up " + mName.ToStdString());
    return true;
  }
  bool OnMouseEnter() override {
    Call("enter " + mName.ToStdString());
    return true;
  }
  bool OnMouseLeave() override {
    Call("leave " + mName.ToStdString());
    return true;
  }
  int GetUnitAmount() const override { return units; }
  // No lower limit, so taking away more than there is leaves a negative amount.
  void AddUnits(int n) override { units += n; }
  void UpgradeOrderTable(int a, int b) override { Call("table upgrade " + std::to_string(a) + " " + std::to_string(b)); }
  void SetRuntimeFlags() override { runtimeFlags = true; }
  void PlaceAt(const TVec2& p, float depth) override {
    mPosition = p;
    placedDepth = depth;
  }
  void OnStockChanged(const str& p, int d) override { Call("store " + p.ToStdString() + " " + std::to_string(d)); }
  void RefreshStock(const str& p) override { Call("store refresh " + p.ToStdString()); }
  void LevelUp(int level, int seq, int upg) override {
    Call("levelup " + mName.ToStdString() + " " + std::to_string(level) + " " + std::to_string(seq) + " " +
         std::to_string(upg));
  }

  bool buyable = false;
  int tasks = 0;
  str seedType;
  bool movable = false;
  // The same default that Init uses for a missing "place", so an object without an instance table
  // behaves alike.
  int placeState = 2;
  std::string tag;
  int speed = -1;
  int cur = -1;
  bool hasClass = false;
  std::vector<std::string> children;
  std::vector<std::string> expanders;
  std::string item;
  int moveModes = 0;
  bool highlight = false;
  bool preview = false;
  int units = 0;
  bool runtimeFlags = false;
  // Stays at -1 until PlaceAt is called.
  float placedDepth = -1;
};

inline GGameObject* MakeSimple() { return new Thing({GTypeId::GSimpleObject}, "TestSimple"); }
// The first id is the exact class and the following ones are its bases. The base has to be listed
// too, since the level recognises an object's registry by it.
inline GGameObject* MakeContainer() {
  return new Thing({GTypeId::GFlowerbed, GTypeId::GObjectContainer}, "TestContainer");
}
inline GGameObject* MakePersonage() { return new Thing({GTypeId::GPersonage}, "TestPersonage"); }
inline GGameObject* MakeSeedSac() { return new Thing({GTypeId::GSeedSac, GTypeId::GSimpleObject}, "TestSeedSac"); }
inline GGameObject* MakeExpander() {
  return new Thing({GTypeId::GExpanderSource, GTypeId::GSimpleObject}, "TestExpander");
}
inline GGameObject* MakeHeap() {
  return new Thing({GTypeId::GHeapGround, GTypeId::GSourceUnitArray, GTypeId::GSimpleObject}, "TestHeap");
}
inline GGameObject* MakeOrdersTable() { return new Thing({GTypeId::GOrdersTable, GTypeId::GSimpleObject}, "TestTable"); }

// Keeps real counts instead of only noting calls, so stock changes can be read back.
class StockPlanner : public TestPlanner {
 public:
  void AddProduct(const str& name, int delta, bool) override {
    // operator[] creates a missing product at 0, and the result is held at 0 or above: a stock of
    // 3 with a delta of -5 ends at 0, not -2.
    int& v = stock[name.ToStdString()];
    v = std::max(0, v + delta);
  }
  void SetProductCount(const str& name, int value, bool) override { stock[name.ToStdString()] = std::max(0, value); }
  int GetProductCount(const str& name) override {
    // Uses find so that asking for an unknown product gives 0 without adding an entry to the map.
    auto it = stock.find(name.ToStdString());
    return it == stock.end() ? 0 : it->second;
  }
  void HighlightPendingTargets(bool on) override { Call(std::string("planner.Highlight ") + (on ? "on" : "off")); }
  void ResetExpanderCarries() override { Call("planner.ResetCarries"); }
  std::map<std::string, int> stock;
};

// Answers the level's questions with fixed replies: the name "excluded" is excluded, null and
// "walker_1" can't be upgraded, and purchases are whatever a test puts into the set.
class OfferUpgrades : public TestUpgrades {
 public:
  void LoadState(TLuaTable* block) override { Call(std::string("upgrades.LoadState") + (block ? " block" : "")); }
  void SaveState(str& out) override { out += saved; }
  bool IsExcluded(const str& name, int) override { return name == "excluded"; }
  bool IsPurchased(const str& name) override { return purchased.count(name.ToStdString()) != 0; }
  bool CanUpgrade(GGameObject* o) override { return o && o->GetName() != "walker_1"; }
  void SetOfferObject(GGameObject* o) override { Call("upgrades.Offer " + o->GetName().ToStdString()); }
  // Gives the same offer for any object, without looking at it, and writes to all three pointers,
  // so none of them may be null.
  bool GetUpgradeOffer(GGameObject*, str* name, int* first, int* second) override {
    *name = "bigger";
    *first = 30;
    *second = 45;
    return true;
  }
  void RevertOffer() override { Call("upgrades.Revert"); }
  void OnProductIn(const str& n) override { Call("upgrades.In " + n.ToStdString()); }
  void OnProductOut(const str& n) override { Call("upgrades.Out " + n.ToStdString()); }
  std::set<std::string> purchased;
  str saved = "purchased_upgrades={};upMan={};";
};

class PlayWnd : public TestGameWnd {
 public:
  void UpdateScoreText(int money) override { shownMoney = money; }
  bool ShowPopupHint(const str& hint) override {
    Call("hint " + hint.ToStdString());
    return true;
  }
  void SetChildState(const str& child, const str& state) override {
    Call("state " + child.ToStdString() + " " + state.ToStdString());
  }
  void StartParticle(const str& name) override { Call("particle " + name.ToStdString()); }
  // When poolBusy is set, the call fails and records nothing. Otherwise the text and its motion
  // values become one string: "+5" with mode 1, speed 2.5, rise 10 and duration 800 gives "+5 |1
  // 2.5 10 800".
  bool StartFlyingScore(const str& text, const TVec2&, int mode, float speed, float rise, int duration) override {
    if (poolBusy) return false;
    flying.push_back(text.ToStdString() + str::Format(" |%d %g %g %d", mode, speed, rise, duration).CStr());
    return true;
  }
  void SetBarsBlocked(bool on) override { Call(std::string("bars ") + (on ? "blocked" : "free")); }
  // Starts at -1, so a shown amount of 0 can be told from no update at all.
  int shownMoney = -1;
  bool poolBusy = false;
  std::vector<std::string> flying;
};

class PlayCtrl : public GGameCtrlBase {
 public:
  // Much larger than the default mouse position, so coordinates with and without the offset are
  // easy to tell apart.
  TVec2 GetFieldOffset() override { return TVec2(1000, 2000); }
  TVec2 GetMouseScreenPosition() override { return mouse; }
  TVec2 mouse{400, 300};
};

// The extern is needed because a const at namespace scope is otherwise private to its source file;
// the definitions must exist exactly once.
extern const char* const kStages;
extern const char* const kLevel1;
extern const char* const kLevel2;
extern const char* const kMainScript;

class LevelFixture : public FileLayerTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Writes the fixture tables (with replacements of the level files when given).
  void WriteLevels(const char* level1 = nullptr, const char* level2 = nullptr);
  // The caller owns the level, unlike with LoadCurrent, which returns a plain pointer to a level
  // held elsewhere.
  std::unique_ptr<GLevel> LoadLevel(int number, bool editor = false);
  // Through the game-data holder, which keeps it as the hub's current level.
  GLevel* LoadCurrent(int number);
  // The cast isn't checked, so this is valid only for objects that really are Things. An unknown
  // name gives null.
  Thing* Find(GLevel& level, const char* name) {
    GGameObject* o = nullptr;
    return level.FindAnyObject(name, &o) ? static_cast<Thing*>(o) : nullptr;
  }
  // Evaluates an expression, not a statement, since it is wrapped in tostring: "1+2" gives "3" and
  // an unset variable "nil". The global "result" is overwritten each time, so scripts under test
  // shouldn't use that name.
  std::string Lua(const std::string& expression) {
    host.script.DoLuaString(("result = tostring(" + expression + ")").c_str());
    return host.script.GetGlobalString("result").ToStdString();
  }
  // Returns copies in the order of the calls, so the result survives clearing the journal. A call
  // shorter than the prefix doesn't match, and an empty prefix returns them all.
  std::vector<std::string> CallsWith(const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& c : Calls()) {
      if (c.compare(0, prefix.size(), prefix) == 0) out.push_back(c);
    }
    return out;
  }

  TestHost host;
  GLogicalMediator& hub = GLogicalMediator::Instance();
  // Both are null until assigned, and as raw pointers they free nothing when the fixture goes.
  StockPlanner* planner = nullptr;
  OfferUpgrades* upgrades = nullptr;
  // The window and the controller die with the fixture, while the hub lives on, so the hub must
  // not keep pointers to them past the end of a test.
  PlayWnd wnd;
  PlayCtrl ctrl;
  std::vector<std::string> fatal;
};

}  // namespace leveltest
