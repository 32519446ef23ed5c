/*
 * Lets tests run real level objects in surroundings that record what happens to them. SetUp gives
 * the hub its planner and window manager, loads a level with real statistics, then puts in the
 * scroll control and empties the logs. Make builds, initialises and registers an object whose
 * shown states can be read back as text. The queue and the scroll control write to the one list
 * behind Calls(), so tests can compare the order of events across objects.
 */
#pragma once
// Tests of the machines, the storehouse, the sources and the season objects: objects that
// record the state names they show, a planner with a real product stock, a recording
// accelerator queue and playfield control, and a level with its statistics.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/ui/window.h"
#include "src/game/levelstats.h"
#include "src/level/productstock.h"
#include "src/objects/objectparts.h"
#include "src/objects/objects_test_fixture.h"

namespace machtest {

using objtest::Call;
using objtest::Calls;

// The override catches calls made inside T's own methods too, since the function is virtual. The
// base version is not run: the state name is logged and nothing is animated.
template <class T>
class Rec : public T {
 public:
  int SetSimpleAnimState(const str& state) override {
    states.push_back(state.ToStdString());
    return 0;
  }
  std::string States() const {
    std::string out;
    for (const std::string& s : states) out += (out.empty() ? "" : " ") + s;
    return out;
  }
  std::vector<std::string> states;
};

// Counts are really kept, so a test can set stock directly and see what a plan or a cancel did to
// it.
class StockPlanner : public objtest::ClickPlanner {
 public:
  void AddProduct(const str& name, int delta, bool onlyExisting) override { stock.AddProduct(name, delta, onlyExisting); }
  void SetProductCount(const str& name, int value, bool create) override { stock.SetProductCount(name, value, create); }
  int GetProductCount(const str& name) override { return stock.GetProductCount(name); }
  bool HasProduct(const str& name, int n) override { return stock.HasProduct(name, n); }
  GProductStock stock;
};

// Resources and cow warnings share one set of names, so a name added as both is held once and
// either removal takes it out.
class RecordingQueue : public TWindow, public GAcceleratorQueue {
 public:
  void AddResourceSource(GGameObject*, const str& name) override {
    Call("queue.Add " + name.ToStdString());
    queued.insert(name.ToStdString());
  }
  // erase returns how many entries went, so the result is true only if the name was queued.
  bool RemoveResource(const str& name) override {
    Call("queue.Remove " + name.ToStdString());
    return queued.erase(name.ToStdString()) > 0;
  }
  void AddCowWarning(GGameObject*, const str& name) override {
    Call("queue.AddCow " + name.ToStdString());
    queued.insert(name.ToStdString());
  }
  bool RemoveCowWarning(const str& name) override {
    Call("queue.RemoveCow " + name.ToStdString());
    return queued.erase(name.ToStdString()) > 0;
  }
  void AddCustomer(GGameObject*, int, int, int) override {}
  void RemoveOrder(int) override {}
  void ClearQueues() override { queued.clear(); }
  bool Refresh() override { return !queued.empty(); }
  std::set<std::string> queued;
};

class ScrollCtrl : public objtest::OffsetCtrl {
 public:
  void ScrollToObject(GGameObject* o, int steps, int zoom, int value, bool remember) override {
    Call("ctrl.Scroll " + o->GetName().ToStdString() + " " + std::to_string(steps) + " " + std::to_string(zoom) +
         " " + std::to_string(value) + (remember ? " remember" : ""));
  }
  void RestoreView() override { Call("ctrl.Restore"); }
};

class MachinesTest : public objtest::ObjectsTest {
 protected:
  void SetUp() override {
    ObjectsTest::SetUp();
    planner = new StockPlanner();
    // The hub owns the planner from here on; the fixture's pointer is only for access and must not
    // be deleted.
    hub.SetActionPlanner(std::unique_ptr<GActionPlannerBase>(planner));
    hub.SetNonModalWindowManager(&nonModal);
    // Each dialog adds its script name and a ';' to the global "modal", so a test reads the
    // dialogs opened, in order.
    host.script.DoLuaString("modal = '' function DoModal(f) modal = modal .. f .. ';' end");
    // Has to be in place before LoadLevel, since this hook gives the level the statistics fetched
    // below.
    GLevel::SetLoadHook([](GLevel& level, const str&, int, bool) {
      level.SetStats(std::make_unique<GLevelStats>(&level));
      return true;
    });
    level = LoadLevel(1);
    ASSERT_TRUE(level);
    stats = level->GetLevelStats();
    ASSERT_TRUE(stats);
    hub.SetGameCtrl(&scroll);
    level->SetGameMode(GGameMode::kRunning);
    // Drops what loading recorded, so a test sees only its own calls.
    Calls().clear();
    fatal.clear();
  }
  // Both pointers lead to members of this fixture, so the hub lets go of them before those members
  // are destroyed.
  void TearDown() override {
    hub.SetNonModalWindowManager(nullptr);
    hub.SetGameCtrl(nullptr);
    ObjectsTest::TearDown();
  }

  // An object of class T loaded from the type table and initialised from the other tables
  // (Lua text, "nil" for none); with own the level does not take it.
  template <class T>
  Rec<T>* Make(const char* name, const std::string& type, const std::string& levelType = "nil",
               const std::string& saved = "nil", const std::string& instance = "nil") {
    // The order is Load, Init, then registration. The tables are freed when Make returns, so the
    // object cannot go on using them. Clearing the states last hides those shown during Init.
    auto* o = new Rec<T>();
    std::unique_ptr<TLuaTable> t = Lua(type);
    EXPECT_TRUE(o->Load("type", t.get()));
    std::unique_ptr<TLuaTable> b = levelType == "nil" ? nullptr : Lua(levelType);
    std::unique_ptr<TLuaTable> s = saved == "nil" ? nullptr : Lua(saved);
    std::unique_ptr<TLuaTable> i = instance == "nil" ? nullptr : Lua(instance);
    o->Init(name, i.get(), b.get(), s.get(), nullptr);
    EXPECT_TRUE(level->RegisterObject(o));
    o->states.clear();
    return o;
  }
  std::string Popups() {
    std::string out;
    for (const std::string& p : nonModal.pushed) {
      size_t at = p.find("gPopupEventType=");
      // 16 is the length of "gPopupEventType=", and atoi stops at the first character that is not
      // a digit: "gPopupEventType=7;" gives 7. Pushed texts without the key are skipped.
      if (at != std::string::npos) out += (out.empty() ? "" : " ") + std::to_string(std::atoi(p.c_str() + at + 16));
    }
    return out;
  }
  int Stock(const char* name) { return planner->stock.GetProductCount(name); }

  StockPlanner* planner = nullptr;
  gametest::TestNonModal nonModal;
  ScrollCtrl scroll;
  GLevel* level = nullptr;
  GLevelStats* stats = nullptr;
};

}  // namespace machtest
