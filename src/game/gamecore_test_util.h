/*
 * Supplies replacements that let game core code run in a test without its real windows and
 * managers. A listener resets the game singletons as a test starts; the test then builds a
 * TestHost, which registers itself as the core host and offers its own script to the singletons.
 * The other doubles append text to the vector behind Calls(), so a test can check what was called
 * and in which order, or answer from public fields the test sets beforehand. Small factory
 * functions create field objects with fitting kinds, and TestObject::Live() counts the objects in
 * existence.
 */
#pragma once
// Test doubles of the game core's neighbours: a host with its own main window script, field
// objects of any kind, and managers, windows and level parts that write what they are asked
// into one shared call log.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/base/task.h"
#include "core/script/luawrap.h"
#include "core/script/script.h"
#include "src/game/corehost.h"
#include "src/game/gamelog.h"
#include "src/game/gamemusic.h"
#include "src/game/gameobject.h"
#include "src/game/levelparts.h"
#include "src/game/objectfactory.h"
#include "src/game/mediator.h"
#include "src/game/profile.h"
#include "src/game/statistic.h"

namespace gametest {

// Every test of a binary that includes this starts from a new run's game log, hub, profile,
// music and game data, whatever ran before it.
class ResetGameSingletons : public ::testing::EmptyTestEventListener {
  // GoogleTest fires this before it constructs the fixture, so a TestHost that is a fixture member
  // binds its functions after the resets and not before them.
  void OnTestStart(const ::testing::TestInfo&) override {
    GLogManager::Instance().Reset();
    GLogicalMediator::Instance().Reset();
    GPlayerProfile::Instance().Reset();
    GGameMusic::Instance().Reset();
    GObjectFactory::Instance().Clear(true, true);
  }
};
// The variable is inline, so a binary with several files including this header still registers one
// listener. GoogleTest takes ownership of the appended listener and deletes it.
inline const bool kGameSingletonsReset = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new ResetGameSingletons);
  return true;
}();

// The vector is created on first use and lives until the program ends. The reset listener does not
// empty it, so a test that compares the whole log clears it first.
inline std::vector<std::string>& Calls() {
  static std::vector<std::string> calls;
  return calls;
}
inline void Call(const std::string& text) { Calls().push_back(text); }

class TestHost : public GCoreHost {
 public:
  // The singletons bind their script functions into this host's script, as at a start.
  TestHost() {
    // The host has to be registered first: the bind calls below take no script argument and so
    // depend on the host to reach one. The script member already exists here, because members are
    // constructed before this body runs.
    SetCoreHost(this);
    GLogicalMediator::Instance().BindScriptFunctions();
    GPlayerProfile::Instance().BindScriptFunctions();
    GStatistic::Instance().Attach(&script);
  }
  ~TestHost() override {
    // The destructor body runs before the members are destroyed, so the statistic lets go of the
    // script while it is still alive.
    GStatistic::Instance().Attach(nullptr);
    SetCoreHost(nullptr);
  }
  // Setting hasScript to false plays a host without a main window script; GGameData::Load then
  // skips binding Restart, and Parse leaves the season list empty.
  TScript* GetMainScript() override { return hasScript ? &script : nullptr; }
  str GetString(const str& label) override {
    // The request is counted before the search, so lookups also records labels that strings does
    // not hold. Those return an empty text, on which GGameData::Parse keeps its built-in combo
    // texts.
    ++lookups[label.ToStdString()];
    auto it = strings.find(label.ToStdString());
    return it == strings.end() ? str() : str(it->second.c_str());
  }
  TTaskList* GetTopModalTasks() override { return hasModal ? &tasks : nullptr; }
  void OpenUrl(const str& url) override { Call("url " + url.ToStdString()); }
  void SetWindowTitle(const str& title) override { Call("title " + title.ToStdString()); }
  void PopModalsThrough(const str& name) override { Call("pop through " + name.ToStdString()); }

  TScript script;
  bool hasScript = true;
  bool hasModal = true;
  TTaskList tasks;
  std::map<std::string, std::string> strings;
  std::map<std::string, int> lookups;
};

// A field object of the chain of kinds given (its own class first).
class TestObject : public GGameObject {
 public:
  // The first entry of kinds is what GetTypeId reports, and the whole list decides IsKindOf. Both
  // constructors raise the live count and the destructor lowers it, so copies are counted too.
  explicit TestObject(std::vector<int> kinds, const char* className = "TestObject")
      : mKinds(std::move(kinds)), mClassName(className) {
    ++Live();
  }
  // Carries over the kinds, class name, state, hit, depth and load tag. The flags such as blocked
  // and busy, and the hint and planted texts, start at their defaults in the copy.
  TestObject(const TestObject& o)
      : GGameObject(o), mKinds(o.mKinds), mClassName(o.mClassName), state(o.state), hit(o.hit), depth(o.depth),
        loadedFrom(o.loadedFrom) {
    ++Live();
  }
  ~TestObject() override { --Live(); }
  // The count runs on from test to test, so a leak check compares the value before and after the
  // action under test.
  static int& Live() {
    static int live = 0;
    return live;
  }

  int GetTypeId() const override { return mKinds.empty() ? 0 : mKinds.front(); }
  bool IsKindOf(int id) const override {
    for (int k : mKinds) {
      if (k == id) return true;
    }
    // An object answers to the base kind even if its list leaves it out, so an object with an
    // empty list is still a GGameObject, with type id 0.
    return id == GTypeId::GGameObject;
  }
  str GetClassName() const override { return mClassName; }
  bool Load(const str& name, TLuaTable* table) override {
    mName = name;
    // The name and tag are stored before the result is decided, so they can be inspected after a
    // refused load as well. A null table counts as a successful load with an empty tag.
    loadedFrom = table ? table->GetString("tag").ToStdString() : "";
    return !(table && table->GetBool("fail"));
  }
  GGameObject* Clone() const override { return new TestObject(*this); }
  void Stop() override { Call("stop " + mName.ToStdString()); }
  void ReleaseScript() override { Call("release " + mName.ToStdString()); }
  void SetTutorialBlocked(bool b) override { blocked = b; }
  void SetLifePaused(bool p) override { paused = p; }
  void SetLifeCycleBlocked(bool b) override { cycleBlocked = b; }
  str GetLifeStateName() const override { return state.c_str(); }
  bool HasTask() const override { return busy; }
  bool IsLocked() const override { return locked; }
  bool IsEnabled() const override { return enabled; }
  bool HitTest(int, int) const override { return hit; }
  // The pointer is a mere non-null marker for code that tests whether a visual exists; it must not
  // be dereferenced. A depth of 0 already counts as having a visual.
  GVObject* GetVisual() const override { return depth >= 0 ? reinterpret_cast<GVObject*>(1) : nullptr; }
  float GetVisualDepth() const override { return depth; }
  void SetMaxCarry(const str& name, int value) override {
    Call("carry " + mName.ToStdString() + " " + name.ToStdString() + "=" + std::to_string(value));
  }
  void SetPotCount(int n) override { Call("pots " + mName.ToStdString() + "=" + std::to_string(n)); }
  void ShowSeedHint(const str& seed) override { hint = seed.ToStdString(); }
  // The dash tells a hint that was hidden from one that was never touched, which stays empty.
  void HideSeedHint() override { hint = "-"; }
  void SetPlantedSeed(const str& seed) override { planted = seed.ToStdString(); }

  std::vector<int> mKinds;
  std::string mClassName;
  std::string state;
  bool hit = false;
  float depth = -1;  // below 0: no visual
  std::string loadedFrom;
  bool blocked = false;
  bool paused = false;
  bool cycleBlocked = false;
  bool busy = false;
  bool locked = false;
  bool enabled = true;
  std::string hint;
  std::string planted;
};

// The object is allocated with new and handed over raw, so the test, or whatever takes it over,
// has to delete it. The same holds for the three factories that follow.
inline TestObject* Simple(const char* name) {
  auto* o = new TestObject({GTypeId::GSimpleObject});
  o->SetName(name);
  return o;
}
inline TestObject* LifeCycle(const char* name, const char* state) {
  // GLifeCycleObject stands first because GGameData::OnSeedPlanted compares GetTypeId exactly; the
  // two kinds behind it are found through IsKindOf alone.
  auto* o = new TestObject({GTypeId::GLifeCycleObject, GTypeId::GAcceleratedObject, GTypeId::GSimpleObject});
  o->SetName(name);
  o->state = state;
  return o;
}
inline TestObject* Container(const char* name) {
  auto* o = new TestObject({GTypeId::GObjectContainer});
  o->SetName(name);
  return o;
}
inline TestObject* Personage(const char* name) {
  auto* o = new TestObject({GTypeId::GPersonage});
  o->SetName(name);
  return o;
}

class TestSceneManager : public GSceneManagerBase {
 public:
  void Reset() override { Call("scenes.Reset"); }
  void LoadScenes(const str& file) override { Call("scenes.LoadScenes " + file.ToStdString()); }
  // With loaded set to false the manager reports that it has no scenes script.
  TScript* GetScenesScript() override { return loaded ? &script : nullptr; }
  // Logs the request and reports 0; the list passed for scenes is left untouched.
  int DetachObject(GGameObject* o, std::vector<GLogicalSceneBase*>*) override {
    Call("scenes.Detach " + o->GetName().ToStdString());
    return 0;
  }
  int AbortScenesOf(GGameObject* o) override {
    Call("scenes.Abort " + o->GetName().ToStdString());
    return 0;
  }
  bool loaded = true;
  TScript script;
};

class TestPlanner : public GActionPlannerBase {
 public:
  void ResetAll() override { Call("planner.ResetAll"); }
  void ResetKeepStock() override { Call("planner.ResetKeepStock"); }
  void CancelPlans(GGameObject* o) override { Call("planner.Cancel " + o->GetName().ToStdString()); }
  void ForgetObject(GGameObject* o) override { Call("planner.Forget " + o->GetName().ToStdString()); }
  // Planting with base type "seed" therefore counts a "rose" in GGameData, while another kind,
  // "hothouse_seed" included, gets an empty name.
  str GetActiveSeed(const str& kind) override { return kind == "seed" ? str("rose") : str(); }
};

// A planner whose product stock is a map; with onlyExisting only entries it has change.
class MapStockPlanner : public TestPlanner {
 public:
  void AddProduct(const str& name, int delta, bool onlyExisting) override {
    auto it = stock.find(name.ToStdString());
    // The search runs before operator[] because that would create the entry and make an unknown
    // product look stocked.
    if (onlyExisting && it == stock.end()) return;
    int& v = stock[name.ToStdString()];
    // Stock stops at zero: 3 with a delta of -5 becomes 0, not -2. A new name starts from 0, so a
    // first delta of 4 stores 4.
    v = v + delta < 0 ? 0 : v + delta;
  }
  // Stores the value as given, without the floor at zero that AddProduct applies, and creates the
  // entry regardless of the flag.
  void SetProductCount(const str& name, int value, bool) override { stock[name.ToStdString()] = value; }
  int GetProductCount(const str& name) override {
    auto it = stock.find(name.ToStdString());
    return it == stock.end() ? 0 : it->second;
  }
  std::map<std::string, int> stock;
};

class TestGrid : public GNavigationGridBase {
 public:
  void Init() override { Call("grid.Init"); }
  void Clear() override { Call("grid.Clear"); }
  void AddObject(GGameObject* o, bool) override { Call("grid.Add " + o->GetName().ToStdString()); }
  void RemoveObject(GGameObject* o) override { Call("grid.Remove " + o->GetName().ToStdString()); }
};

class TestUpgrades : public GUpgradesManagerBase {
 public:
  void LoadPurchasedUpgrades(int level, bool, TLuaTable*) override {
    Call("upgrades.LoadPurchased " + std::to_string(level));
  }
  void ClearDefinitions() override { Call("upgrades.ClearDefinitions"); }
  void LoadUpgrades(const str& folder) override { Call("upgrades.LoadUpgrades " + folder.ToStdString()); }
};

class TestTutorial : public GTutorialProcessorBase {
 public:
  void OnAction(GGameObject* o, const str& action) override {
    // A null object is logged as a dash, so an action without an object reads "tutorial.Action - "
    // followed by the action.
    Call("tutorial.Action " + std::string(o ? o->GetName().CStr() : "-") + " " + action.ToStdString());
  }
  bool OnClick(GGameObject*) override { return true; }
  void OnObjectCreated(GGameObject*) override {}
  bool IsTutorialShown() override { return shown; }
  // Without force the logged text still ends in a blank, and an expected entry has to contain it:
  // "tutorial.Close ".
  void CloseTutorial(bool force) override { Call(std::string("tutorial.Close ") + (force ? "force" : "")); }
  bool LoadLevelTutorials(const str& file) override {
    Call("tutorial.LoadShared " + file.ToStdString());
    // The call is logged whatever the outcome; a test clears sharedLoads, or fileLoads for the
    // method below, to play a failed load.
    return sharedLoads;
  }
  bool LoadTutorialFile(const str& file) override {
    Call("tutorial.LoadFile " + file.ToStdString());
    return fileLoads;
  }
  void UnloadTutorials(const str& file) override { Call("tutorial.Unload " + file.ToStdString()); }
  void ResetState() override { Call("tutorial.Reset"); }
  bool shown = false;
  bool sharedLoads = true;
  bool fileLoads = true;
};

class TestGallery : public GGalleryBase {
 public:
  void DiscardPending() override { Call("gallery.Discard"); }
  void CommitPending() override { Call("gallery.Commit"); }
  void DeletePictures(int player) override { Call("gallery.DeletePictures " + std::to_string(player)); }
  void Reload(int player) override { Call("gallery.Reload " + std::to_string(player)); }
  void Clear() override { Call("gallery.Clear"); }
  void SaveToPrefs(int player) override { Call("gallery.Save " + std::to_string(player)); }
};

class TestNonModal : public GNonModalWindowManagerBase {
 public:
  // Texts go into this object's own list and not into the shared log, so their order relative to
  // other calls is not recorded.
  void PushLuaBuf(const str& text) override { pushed.push_back(text.ToStdString()); }
  std::vector<std::string> pushed;
};

class TestGameWnd : public GGameWndBase {
 public:
  // Reports success without loading anything. After GGameData::Restart with this window the old
  // level is gone and no new one takes its place.
  bool LoadLevel(int n) override {
    Call("wnd.LoadLevel " + std::to_string(n));
    return true;
  }
  void SetPlayMode(int mode) override { Call("wnd.SetPlayMode " + std::to_string(mode)); }
  void ResetForLevelStart() override { Call("wnd.ResetForLevelStart"); }
  void StopFlyingScores() override { Call("wnd.StopFlyingScores"); }
  void RefreshScoreText() override { Call("wnd.RefreshScoreText"); }
  // The value comes first and the flag adds a suffix: 1 with true is logged as "wnd.SetPaused 1
  // abs", 1 with false as "wnd.SetPaused 1".
  void SetPaused(int v, bool a) override { Call("wnd.SetPaused " + std::to_string(v) + (a ? " abs" : "")); }
  TWindow* GetQueueAccelerator() override { return nullptr; }
};

class TestOrders : public GOrdersManagerBase {
 public:
  void Update(int ms) override { Call("orders.Update " + std::to_string(ms)); }
  bool FindOrder(int id, GOrderInfo* out) override {
    auto it = orders.find(id);
    // On an unknown id the caller's record keeps its old contents, so the result must be checked
    // before the record is used.
    if (it == orders.end()) return false;
    *out = it->second;
    return true;
  }
  // Answers from needs and writes nothing to the log, unlike UpdateProductNeeds; a product without
  // an entry is needed 0 times.
  int GetProductNeedAmount(const str& p) override {
    auto it = needs.find(p.ToStdString());
    return it == needs.end() ? 0 : it->second;
  }
  void UpdateProductNeeds() override { Call("orders.UpdateNeeds"); }
  void PlacePhoneOnTable() override { Call("orders.PlacePhone"); }
  void ReleaseViews() override { Call("orders.ReleaseViews"); }
  int GetAverage() const override { return average; }
  int average = 0;
  std::map<int, GOrderInfo> orders;
  std::map<std::string, int> needs;
};

class TestStats : public GLevelStatsBase {
 public:
  void AddMoney(int amount, int kind) override { Call("stats.Money " + std::to_string(amount) + " " + std::to_string(kind)); }
  // The position is dropped, so a test can check the text and its place among the calls but not
  // where it would appear.
  void ShowFlyText(const TVec2&, const str& text) override { Call("stats.Fly " + text.ToStdString()); }
  void CountCombo(int kind) override { Call("stats.Combo " + std::to_string(kind)); }
  void AddSeedCount(const str& seed, int d) override { Call("stats.Seed " + seed.ToStdString() + " " + std::to_string(d)); }
  str GetResultText() override { return result.c_str(); }
  std::string result;
};

class TestLevelVisual : public GLevelVisual {
 public:
  void SetColorMultipliers(const float m[4]) override {
    // The four factors are copied, so the caller's array need not outlive the call. The counter
    // rises even if the values are the same as before.
    for (int i = 0; i < 4; ++i) multipliers[i] = m[i];
    ++changes;
  }
  void AttachChild(GVObject*) override { ++attached; }
  float multipliers[4] = {1, 1, 1, 1};
  int changes = 0;
  int attached = 0;
};

}  // namespace gametest
