#pragma once
// The bouquet screen's bench: the visual-object control fixture with item, face and star
// descriptions, our "bunch.lua" layout, a fake order and accessory stock standing in for the
// level, and recorders for tutorial actions, sound events, stock moves and out-of-stock hints.
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "src/game/audioevents.h"
#include "src/game/gallery.h"
#include "src/game/gamecore_test_util.h"
#include "src/game/levelparts.h"
#include "src/game/levelstats.h"
#include "src/game/mediator.h"
#include "src/gv/gv_control_fixture.h"
#include "src/level/ordersmanager.h"
#include "src/screens/bunchwnd.h"

namespace bunchtest {

// A static inside an inline function is one list for the whole program, whichever sources include
// this header. It outlives each fixture, so SetUp has to empty it.
inline std::vector<std::string>& Record() {
  static std::vector<std::string> record;
  return record;
}

// Pressing an item called "rose1" on the shelf is recorded as "action click_bunch_rose1".
class RecordingTutorial : public GTutorialProcessorBase {
 public:
  void OnAction(GGameObject*, const str& action) override { Record().push_back("action " + action.ToStdString()); }
  bool OnClick(GGameObject*) override { return false; }
  void OnObjectCreated(GGameObject*) override {}
  bool IsTutorialShown() override { return false; }
  void CloseTutorial(bool) override {}
};

// AddProduct("rose", -1, true) is recorded as "product rose -1 only"; the suffix is there only
// when the flag is set.
class RecordingPlanner : public GActionPlannerBase {
 public:
  void ResetAll() override {}
  void ResetKeepStock() override {}
  void CancelPlans(GGameObject*) override {}
  void ForgetObject(GGameObject*) override {}
  str GetActiveSeed(const str&) override { return str(); }
  void AddProduct(const str& name, int delta, bool only) override {
    Record().push_back("product " + name.ToStdString() + " " + std::to_string(delta) + (only ? " only" : ""));
  }
};

// These calls do not enter the shared record. The map keeps the latest one per product, so an
// "out" followed by an "in" reads "in".
class RecordingUpgrades : public GUpgradesManagerBase {
 public:
  void LoadPurchasedUpgrades(int, bool, TLuaTable*) override {}
  void ClearDefinitions() override {}
  void LoadUpgrades(const str&) override {}
  void OnProductIn(const str& name) override { last[name.ToStdString()] = "in"; }
  void OnProductOut(const str& name) override { last[name.ToStdString()] = "out"; }
  std::map<std::string, std::string> last;
};

class FakeGame : public GBunchGame {
 public:
  bool HasLevel() override { return hasLevel; }
  int GetLevelNumber() override { return levelNumber; }
  // The pointer refers to this object's own member, so callers must not delete it. Clearing
  // hasOrder makes even the right id give null.
  GOrder* FindOrder(int id) override { return hasOrder && id == order.id ? &order : nullptr; }
  GLevelAccessories* GetAccessories() override { return accessories.get(); }
  int GetProductScore(const str& name) override { return name == "rose" ? 30 : name == "tulip" ? 40 : 0; }

  bool hasLevel = true;
  int levelNumber = 7;
  bool hasOrder = true;
  GOrder order;
  GClientType client;
  std::unique_ptr<GLevelAccessories> accessories;
};

// The path is relative to the source root. A file that can't be opened gives an empty string, not
// a test failure.
inline std::string ReadSource(const std::string& path) {
  std::ifstream in(std::string(TB_SOURCE_ROOT) + "/" + path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A description with one 32 x 32 frame at its top-left and the named states.
inline std::string Description(const std::string& id, const std::vector<std::string>& states) {
  std::string xml = "<description><main id=\"" + id +
                    "\" hit_test=\"default\"><images><img name=\"disc.png\"/></images>"
                    "<framelist><frame x=\"0\" y=\"0\" w=\"32\" h=\"32\" centering=\"left\"/></framelist><states>";
  for (const std::string& s : states) xml += "<state id=\"" + s + "\"/>";
  return xml + "</states></main></description>";
}

class BunchTest : public gvtest::GVControlTest {
 protected:
  void SetUp() override {
    GVControlTest::SetUp();
    Record().clear();
    for (const char* type : {"GBunchWnd"}) ws->RegisterWindowType(type, &GBunchWnd::Create);
    PutXml("bitem", Description("bitem", {"lying", "standing", "standing_select", "standing_touched"}));
    std::vector<std::string> faces;
    // Three clients by five suffixes give 15 states, such as "granny_happy-to-normal".
    for (const char* who : {"default", "granny", "student"})
      for (const char* s : {"_normal", "_happy", "_happy-to-normal", "_angry-to-happy", "_angry-to-normal"})
        faces.push_back(std::string(who) + s);
    PutXml("face", Description("face", faces));
    std::vector<std::string> stars;
    // Eleven counts with three forms each, 33 states. They match the order below: 1000 poise in
    // steps of 100 is ten steps, and 500 is the fifth.
    for (int i = 0; i <= 10; ++i) {
      stars.push_back("star_" + std::to_string(i));
      stars.push_back("star_" + std::to_string(i) + "_lost");
      stars.push_back("star_" + std::to_string(i) + "_earn");
    }
    PutXml("stars", Description("stars", stars));
    SetAudioEventSink([](const str& name, bool, float) { Record().push_back("sound " + name.ToStdString()); });
    hub.SetTutorialProcessor(std::make_unique<RecordingTutorial>());
    hub.SetActionPlanner(std::make_unique<RecordingPlanner>());
    auto upgrades = std::make_unique<RecordingUpgrades>();
    // The plain pointer is taken before the move, since the unique_ptr is null after it.
    hints = upgrades.get();
    hub.SetUpgradesManager(std::move(upgrades));
    game.client.key = "granny";
    // Open asks for order 4, so this id has to agree with the one in its script text.
    game.order.id = 4;
    game.order.clientType = &game.client;
    game.order.maxPoise = 1000;
    game.order.poiseStep = 100;
    game.order.poise = 500;
    game.accessories = std::make_unique<GLevelAccessories>();
    core.script.DoLuaString("acc = { bow = { poise = 120 }, ribbon = { poise = 90 } }");
    std::unique_ptr<TLuaTable> acc(core.script.GetGlobalTable("acc"));
    game.accessories->Define(acc.get());
    game.accessories->SetUpTo("bow", 2);
    game.accessories->SetUpTo("ribbon", 1);
    // Stock and order are filled in before the screen's code can reach them through this pointer.
    SetBunchGame(&game);
    Run(ReadSource("src/screens/testdata/bunch.lua"));
  }
  void TearDown() override {
    // The game is a member of the fixture and dies with it, so the global pointer goes first. The
    // base class is torn down last, in the reverse of SetUp.
    SetBunchGame(nullptr);
    SetAudioEventSink(nullptr);
    hub.SetTutorialProcessor(nullptr);
    hub.SetActionPlanner(nullptr);
    hub.SetUpgradesManager(nullptr);
    hub.SetGallery(nullptr);
    GVControlTest::TearDown();
  }
  // The order's lines as {name, amount, missing}.
  void Lines(const std::vector<GOrderLine>& lines) { game.order.lines = lines; }
  // Opens the screen in game mode (1) or gallery mode (0) for order 4.
  GBunchWnd* Open(int fromGame = 1, const std::string& extra = "") {
    // The globals must be set before BunchScreen runs. The extra text lands inside the braces of
    // the table passed to it, so it has to be Lua table fields.
    Run("gFromGame = " + std::to_string(fromGame) + " gBunchFlowersData = { order_id = 4 }");
    Run("BunchScreen{" + extra + "}");
    screen = Find<GBunchWnd>("bunch");
    // Whatever opening the screen recorded is dropped, so a test's first Taken holds only its own
    // steps.
    Record().clear();
    return screen;
  }
  GBunchObject* Item(const char* name) { return screen->FindItemByName(name); }
  template <class T>
  T* ItemAs(const char* name) {
    // Gives null when the item is of another type, so callers should check before use.
    return dynamic_cast<T*>(Item(name));
  }
  GVaseObject* VaseOf(const char* description) {
    // Compares the description name, not the item name that Item searches by; the first match
    // wins.
    for (GVaseObject* v : screen->Vases())
      if (v->GetDescriptionName() == description) return v;
    return nullptr;
  }
  // Presses an item at the middle of its disc.
  void Press(GBunchObject* item) {
    ASSERT_NE(item, nullptr);
    GVObject* v = item->GetVisual();
    // The disc is 32 x 32 from its top-left, so a visual at 100, 50 is pressed at 116, 66.
    TPoint p{static_cast<int>(v->deltaX) + 16, static_cast<int>(v->deltaY) + 16};
    screen->OnMouseDown(p);
    screen->OnMouseUp(p);
  }
  std::string StateOfControl(const char* name) { return StateOf(Find<GVBaseInterfaceControl>(name)); }
  // Copies, then clears: a second call in a row returns an empty list.
  std::vector<std::string> Taken() {
    std::vector<std::string> out = Record();
    Record().clear();
    return out;
  }

  gametest::TestHost core;
  GLogicalMediator& hub = GLogicalMediator::Instance();
  FakeGame game;
  // Not owned: it points into the object handed to the mediator, so it is of no use once TearDown
  // has replaced that.
  RecordingUpgrades* hints = nullptr;
  GBunchWnd* screen = nullptr;
};

}  // namespace bunchtest
