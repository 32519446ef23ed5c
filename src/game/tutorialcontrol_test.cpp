// Popup help, the tutorial files of a level, the lists of blocked controls and the tutorial
// arrows, all kept by the level hub.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/assets/assetmanager.h"
#include "core/base/settings.h"
#include "core/files/file_test_fixture.h"
#include "core/files/prefs.h"
#include "src/game/application.h"
#include "src/game/gamecore_test_util.h"
#include "src/game/gamedata.h"
#include "src/game/gamelog.h"
#include "src/game/level.h"
#include "src/game/mediator.h"
#include "src/game/objectfactory.h"
#include "src/game/scriptcall.h"
#include "src/gv/gvobject.h"
#include "src/gv/statenames.h"

using namespace gametest;

namespace {

// Builds an application with one player, Ann, and a level hub whose windows, level loading and
// tutorial processor are replaced by test objects. The hub is a process-wide instance, so whatever
// a test hooks into it has to be taken out again before the next one.
class TutorialControlTest : public FileLayerTest {
 protected:
  void SetUp() override {
    FileLayerTest::SetUp();
    AssignTypeIds();
    SetSetting(settingnames::kEncryptionKey, "test-key");
    SetFatalScriptHandler([this](const str& name) { fatal.push_back(name.ToStdString()); });
    host.script.DoLuaString(
        "skipped = 0 function OnTutorialSkipped() skipped = skipped + 1 end"
        " function CPP_OnOrdersBarInitComplete() end function CPP_OnProductsBarInitComplete() end");
    // The file has to exist before the index is built on the next line.
    Put("assets/scripts/levels/game_datas.lua", "life_cycle_types = { seed = 1 }");
    BuildAssetIndex("assets", "");
    // Stands in for reading a level's data: each level counts as loaded, so the tests need no
    // level files.
    GLevel::SetLoadHook([](GLevel&, const str&, int, bool) { return true; });
    {
      // The player is stored in a scope of its own, so this prefs object is gone before the
      // application is created.
      TPrefs prefs(true);
      prefs.SetString("name", "Ann", 0);
      prefs.SetInt("curuser", 0);
    }
    CreateApplication();
    hub.SetNonModalWindowManager(&nonModal);
    // These are static and would otherwise keep the values of the test before.
    made = 0;
    sharedTutorials = levelTutorials = true;
    // The flags are copied into a processor when it is made, so a test must change them before its
    // first tutorial load.
    TutorialProcessorMaker() = [] {
      ++made;
      auto tutorial = std::make_unique<TestTutorial>();
      tutorial->sharedLoads = sharedTutorials;
      tutorial->fileLoads = levelTutorials;
      return std::unique_ptr<GTutorialProcessorBase>(std::move(tutorial));
    };
    // Drops what the setup itself logged, so that a test sees only its own calls.
    Calls().clear();
  }
  // Objects and windows are cleared while the application still exists. The fatal handler captures
  // the fixture and must not outlive it.
  void TearDown() override {
    GObjectFactory::Instance().Clear(true, true);
    hub.ClearWindows();
    GLevel::SetLoadHook(nullptr);
    GLevel::SetArrowMaker(nullptr);
    TutorialProcessorMaker() = nullptr;
    FreeApplication();
    SetFatalScriptHandler(nullptr);
    FileLayerTest::TearDown();
  }
  // The game window is handed to the hub before the level is loaded.
  GLevel* LoadLevel(int n) {
    hub.SetGameWnd(&wnd);
    GGameData* data = GObjectFactory::Instance().GetGameData();
    data->LoadLevel(n);
    return data->GetLevel();
  }
  // Gives -1 when the current player has no stored value, which tells "never stored" from a stored
  // 1.
  int Setting(const char* key) { return GetApplication()->GetPrefs()->GetInt(key, -1, 0); }
  // Clicks on an object that reports the event; true when a popup was queued.
  bool Click(int eventId) {
    size_t before = nonModal.pushed.size();
    hub.SetClickPopupHelp();
    hub.ShowPopupHelp(eventId);
    // Closes the gate even when the report did not, so one click cannot let a later report
    // through.
    hub.ClearClickPopupHelp();
    return nonModal.pushed.size() > before;
  }
  // Returns the tutorial lines logged since the last look. The whole log is cleared, other lines
  // included, so each check covers only the steps between two calls.
  std::vector<std::string> TutorialCalls() {
    std::vector<std::string> out;
    for (const std::string& c : Calls()) {
      if (c.rfind("tutorial.", 0) == 0) out.push_back(c);
    }
    Calls().clear();
    return out;
  }

  TAssetManager manager;
  TestHost host;
  GLogicalMediator& hub = GLogicalMediator::Instance();
  TestNonModal nonModal;
  TestGameWnd wnd;
  std::vector<std::string> fatal;
  // What the maker makes (a plain function: no captures).
  static int made;
  static bool sharedTutorials;
  static bool levelTutorials;
};
int TutorialControlTest::made = 0;
bool TutorialControlTest::sharedTutorials = true;
bool TutorialControlTest::levelTutorials = true;

// All events go through one hub but count separately. Events 1 and 6 show on the first click, stay
// hidden for two and show again on the fourth; events 3 and 5 show each time.
TEST_F(TutorialControlTest, PopupsFollowTheirCountdownRules) {
  struct Case {
    int eventId;
    std::vector<bool> shown;  // click after click
  } cases[] = {
      {5, {true, true, true, true}},                       // every time
      {3, {true, true, true}},                             // every time, no player setting
      {6, {true, false, false, true, false, false, true}},  // then every third
      {1, {true, false, false, true}},
  };
  for (const Case& c : cases) {
    std::vector<bool> shown;
    for (size_t i = 0; i < c.shown.size(); ++i) shown.push_back(Click(c.eventId));
    EXPECT_EQ(shown, c.shown) << c.eventId;
  }
  EXPECT_EQ(nonModal.pushed[0], "gPopupEventType=5; gHideCBSA=0; DoModal('scripts/popup_help.lua');");
  EXPECT_EQ(Setting("pheFLOWERDEAD"), -1);  // showing it stores nothing
}

// Showing event 4 stores its "off" setting at once, yet in memory the event goes on counting down.
// The stored value takes effect only when the flags are loaded again.
TEST_F(TutorialControlTest, HiddenEventsComeBackOnlyAfterAHundredAndAreStoredOff) {
  EXPECT_TRUE(Click(4));
  EXPECT_EQ(nonModal.pushed.back(), "gPopupEventType=4; gHideCBSA=1; DoModal('scripts/popup_help.lua');");
  EXPECT_EQ(Setting("pheLADYBIRDMOVE"), 1);
  // Ends as the number of the last click that queued a popup, so 100 means the hundredth click
  // after the first one did.
  int shownAgain = 0;
  for (int i = 1; i <= 100; ++i) {
    if (Click(4)) shownAgain = i;
  }
  EXPECT_EQ(shownAgain, 100);
  // Reads the stored settings back: event 4 was stored as 1 and is now off, while event 8 was not
  // stored and stays on.
  hub.LoadPopupHelpFlags();
  EXPECT_FALSE(hub.IsPopupHelpEnabled(4));
  EXPECT_FALSE(Click(4));
  EXPECT_TRUE(hub.IsPopupHelpEnabled(8));
}

// A report counts only between a click and the first real event. That event closes the gate even
// if its countdown keeps the popup hidden, as the single queued popup at the end shows.
TEST_F(TutorialControlTest, AClosedGateChangesNothing) {
  EXPECT_TRUE(Click(6));
  int countdown = hub.GetPopupCountdown(6);
  hub.ShowPopupHelp(6);  // no click
  EXPECT_EQ(hub.GetPopupCountdown(6), countdown);
  // One report per click: the first closes the gate.
  hub.SetClickPopupHelp();
  hub.ShowPopupHelp(6);
  EXPECT_FALSE(hub.IsPopupGateOpen());
  // Comes after the gate has closed, so the countdown has dropped by one and not by two.
  hub.ShowPopupHelp(6);
  EXPECT_EQ(hub.GetPopupCountdown(6), countdown - 1);
  hub.SetClickPopupHelp();
  hub.ShowPopupHelp(0);  // no event: the gate stays open
  EXPECT_TRUE(hub.IsPopupGateOpen());
  EXPECT_EQ(nonModal.pushed.size(), 1u);
}

// A stored 1 means "off". Turning an event on changes only the flag in memory, so the stored value
// wins again when the player is next selected.
TEST_F(TutorialControlTest, TurningPopupsOffStoresThePlayersSetting) {
  host.script.DoLuaString("CPP_SetPopupHelpEnabled(6, false) CPP_SetPopupHelpEnabled(2, false)");
  EXPECT_FALSE(hub.IsPopupHelpEnabled(6));
  EXPECT_FALSE(hub.IsPopupHelpEnabled(2));
  EXPECT_EQ(Setting("pheFLOWERDEAD"), 1);
  // The first number past the table. It reads as disabled whatever is set, and setting it must not
  // write outside the table.
  const int none = GLogicalMediator::kLastPopupHelp + 1;
  hub.SetPopupHelpEnabled(none, false);  // no such entry
  EXPECT_FALSE(hub.IsPopupHelpEnabled(none));
  hub.SetPopupHelpEnabled(none, true);
  EXPECT_FALSE(hub.IsPopupHelpEnabled(none));
  hub.SetPopupHelpEnabled(6, true);
  EXPECT_EQ(Setting("pheFLOWERDEAD"), 1);  // turning it on again stores nothing
  // Another player has their own settings.
  GetApplication()->CreateNewUser("Bob");
  // Bob has stored nothing, so event 6 is on for him. Back at Ann it is off again, because her 1
  // survived the turning on above.
  EXPECT_TRUE(hub.IsPopupHelpEnabled(6));
  GetApplication()->SetCurrentUser(0);
  EXPECT_FALSE(hub.IsPopupHelpEnabled(6));
}

// The cases run in order on one list, each starting from the result before: {map, shop} gains a
// and b, then loses a, is replaced by {a} and at last emptied. Erasing 'zz', which is not there,
// does no harm.
TEST_F(TutorialControlTest, ControlListsAppendEraseOrReplace) {
  int reinits = 0;
  // The hook refers to a local variable, so it is removed at the end of the test.
  hub.SetControlsChangedHook([&] { ++reinits; });
  // Set before the calls, since the log is checked for the lists they write.
  GLogManager::Instance().SetWriter("Tutorial", 2);
  struct Case {
    const char* call;
    std::set<str> blocked;
  } cases[] = {
      {"CPP_SetTutorialBlockControlList({'shop', 'map'})", {"map", "shop"}},
      {"CPP_SetTutorialBlockControlList({'a', 'b', append = true})", {"a", "b", "map", "shop"}},
      {"CPP_SetTutorialBlockControlList({'a', 'zz', erase = true})", {"b", "map", "shop"}},
      {"CPP_SetTutorialBlockControlList({'a'})", {"a"}},
      {"CPP_SetTutorialBlockControlList({})", {}},
  };
  for (const Case& c : cases) {
    host.script.DoLuaString(c.call);
    EXPECT_EQ(hub.GetBlockedControls(), c.blocked) << c.call;
  }
  // Each of the five calls reports a change, the one that empties the list too.
  EXPECT_EQ(reinits, 5);
  std::string log = Get("user/debug_log.csv");
  EXPECT_NE(log.find("block ctrls = {a,b,map,shop,}"), std::string::npos) << log;
  EXPECT_NE(log.find("block ctrls = {}"), std::string::npos);
  hub.SetControlsChangedHook(nullptr);
}

// Once the not-block list has entries, a control missing from it is blocked: 'map' is on neither
// list and still blocked. The block list is the stronger one, so 'shop', on both, is blocked.
TEST_F(TutorialControlTest, BlockedControls) {
  EXPECT_FALSE(hub.IsControlBlockedByTutorial("shop"));  // empty lists block nothing
  host.script.DoLuaString(
      "CPP_SetTutorialNotBlockControlList({'ok', 'shop'}) CPP_SetTutorialBlockControlList({'shop'})");
  EXPECT_FALSE(hub.IsControlBlockedByTutorial("ok"));
  EXPECT_TRUE(hub.IsControlBlockedByTutorial("map"));
  EXPECT_TRUE(hub.IsControlBlockedByTutorial("shop"));  // on both lists
  GLogManager::Instance().SetWriter("Tutorial", 2);
  host.script.DoLuaString("CPP_SetRefuseClickBlock(true)");
  EXPECT_TRUE(hub.GetRefuseClickBlock());
  EXPECT_NE(Get("user/debug_log.csv").find("Refuse block = true"), std::string::npos);
}

// The shared file is loaded once, before the first level file, whose name carries the level number
// in two digits. Going to another level unloads the old level file but keeps the processor and the
// shared tutorials.
TEST_F(TutorialControlTest, EachLevelLoadsItsOwnTutorialFileOnce) {
  LoadLevel(7);
  EXPECT_EQ(made, 1);
  EXPECT_EQ(TutorialCalls(), (std::vector<std::string>{"tutorial.LoadShared scripts/levels/tutorials.lua",
                                                       "tutorial.LoadFile scripts/levels/tutorial_07.lua"}));
  EXPECT_EQ(hub.GetTutorialFile(), "scripts/levels/tutorial_07.lua");
  EXPECT_EQ(host.script.GetGlobalNumber("skipped"), 1);
  // A second start of the level, without an unload between: nothing is loaded again.
  hub.LoadLevelTutorials(7);
  EXPECT_TRUE(TutorialCalls().empty());
  hub.LoadLevelTutorials(12);
  EXPECT_EQ(TutorialCalls(), (std::vector<std::string>{"tutorial.Unload scripts/levels/tutorial_07.lua",
                                                       "tutorial.LoadFile scripts/levels/tutorial_12.lua"}));
  // Unlike a change of level, this also resets the processor, and the remembered file name goes
  // back to "trunk".
  hub.UnloadTutorial();
  EXPECT_EQ(TutorialCalls(), (std::vector<std::string>{"tutorial.Unload scripts/levels/tutorial_12.lua",
                                                       "tutorial.Reset"}));
  EXPECT_EQ(hub.GetTutorialFile(), "trunk");
  EXPECT_EQ(made, 1);
}

// A level file that fails to load is not remembered, so the next call for the same level tries it
// again. The second log has no LoadShared, as the shared part is kept, and no Unload, as no level
// file was loaded.
TEST_F(TutorialControlTest, AMissingLevelFileKeepsTheSharedTutorials) {
  levelTutorials = false;
  hub.LoadLevelTutorials(3);
  EXPECT_EQ(hub.GetTutorialFile(), "");
  ASSERT_NE(hub.GetTutorialProcessor(), nullptr);
  Calls().clear();
  hub.LoadLevelTutorials(3);  // tried again
  EXPECT_EQ(TutorialCalls(), std::vector<std::string>{"tutorial.LoadFile scripts/levels/tutorial_03.lua"});
}

// When the shared file fails, the processor is dropped and the level file is not even tried.
TEST_F(TutorialControlTest, WithoutTheSharedTutorialsThereIsNoProcessor) {
  sharedTutorials = false;
  hub.LoadLevelTutorials(1);
  EXPECT_EQ(hub.GetTutorialProcessor(), nullptr);
  EXPECT_EQ(TutorialCalls(), std::vector<std::string>{"tutorial.LoadShared scripts/levels/tutorials.lua"});
  // Reports are dropped; unloading has nothing to do.
  hub.ReportTutorialAction("shop_opened");
  hub.UnloadTutorial();
  EXPECT_TRUE(TutorialCalls().empty());
  // The report and the unload did not make a new processor.
  EXPECT_EQ(made, 1);
}

// The arrow stands at the top edge, halfway between left and right, rounded down: 10 and 31 give
// 20, -10 and 1 give -5. Cutting -4.5 towards zero would give -4 instead.
TEST_F(TutorialControlTest, ArrowsArePlacedAtTheMiddleOfTheTopEdge) {
  EXPECT_FALSE(hub.PlaceTutorialArrow(1, TRect(10, 20, 31, 40), true));  // no level
  // Id 9 gets no visual, which makes placing that arrow fail below even though a level is loaded.
  GLevel::SetArrowMaker([](int id) { return id == 9 ? nullptr : new GVObject(); });
  GLevel* level = LoadLevel(2);
  ASSERT_NE(level, nullptr);
  ASSERT_TRUE(hub.PlaceTutorialArrow(1, TRect(10, 20, 31, 40), true));
  GVObject* arrow = level->GetArrowVisual(1);
  EXPECT_EQ(arrow->deltaX, 20.0f);
  EXPECT_EQ(arrow->deltaY, 20.0f);
  EXPECT_TRUE(arrow->visible);
  EXPECT_TRUE(arrow->dirty);
  // The second call for an id moves the visual it already has; the last argument sets whether it
  // is shown.
  EXPECT_TRUE(hub.PlaceTutorialArrow(1, TRect(-10, 5, 1, 9), false));
  EXPECT_EQ(level->GetArrowVisual(1), arrow);  // kept under its id
  EXPECT_EQ(arrow->deltaX, -5.0f);
  EXPECT_FALSE(arrow->visible);
  EXPECT_FALSE(hub.PlaceTutorialArrow(9, TRect(0, 0, 2, 2), true));  // no arrow visual
  ASSERT_TRUE(hub.PlaceTutorialArrow(2, TRect(0, 0, 2, 2), true));
  hub.HideTutorialArrows();
  EXPECT_FALSE(level->GetArrowVisual(2)->visible);
}

// Without a level the flag is stored as 1; with level 7 loaded it is stored as 7.
TEST_F(TutorialControlTest, TutorialFlagsStoreTheLevelNumber) {
  hub.SaveTutorialFlag("intro");
  EXPECT_EQ(Setting("tutorial_intro"), 1);
  LoadLevel(7);
  hub.SaveTutorialFlag("shop");
  EXPECT_EQ(Setting("tutorial_shop"), 7);
}

// Each edge is cut towards zero, so 10.9 becomes 10 and -3.7 becomes -3, where rounding down would
// give -4.
TEST_F(TutorialControlTest, BouquetItemRectanglesAreTruncated) {
  struct Bunch : GBunchWndBase {
    bool GetItemBounds(const str& name, float* l, float* t, float* r, float* b) override {
      if (name != "rose") return false;
      *l = 10.9f;
      *t = -3.7f;
      *r = 40.5f;
      *b = 60.0f;
      return true;
    }
  } bunch;
  TRect rect(1, 2, 3, 4);
  EXPECT_FALSE(hub.GetBunchItemRect("rose", &rect));  // no bouquet window
  hub.SetBunchWnd(&bunch);
  // A name the window does not know leaves the caller's rectangle as it was, so left is still 1.
  EXPECT_FALSE(hub.GetBunchItemRect("tulip", &rect));
  EXPECT_EQ(rect.left, 1);
  ASSERT_TRUE(hub.GetBunchItemRect("rose", &rect));
  EXPECT_EQ(rect.left, 10);
  EXPECT_EQ(rect.top, -3);
  EXPECT_EQ(rect.right, 40);
  EXPECT_EQ(rect.bottom, 60);
  // The window is a local object and must be taken out of the hub before it goes out of scope.
  hub.SetBunchWnd(nullptr);
}

}  // namespace
