/*
 * Checks the cheat manager against a host double that notes each command as a short text. A key
 * press goes from OnKey to the cheat that owns the key, which calls the host; the test then
 * compares the noted texts, the cheat's on state and its hint. Most fixture tests first call
 * Enable, which sets the script variable the manager reads and puts the start-up calls aside. The
 * log test at the end stands apart: it runs inside a platform and reads the written CSV file back.
 */
#include "src/game/cheats.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/app/test_platform.h"
#include "core/files/file.h"
#include "core/script/script.h"
#include "harness/test_env.h"
#include "src/game/gamelog.h"

namespace {

// Commands leave a text in calls, in the order they come; questions are answered from the public
// fields and leave none, so an expected list names commands only.
class HostDouble : public GCheatHost {
 public:
  bool HasLevelScreen() override { return levelScreen; }
  void OpenLevelInEditor() override { Rec("editor"); }
  void SetDrawWalkability(bool on) override { Rec("walkability", on); }
  void SetDrawGrid(bool on) override { Rec("grid", on); }
  void SetDrawPathPoints(bool on) override { Rec("pathpoints", on); }
  void SetWalkabilityDebug(bool on) override { Rec("walkdebug", on); }
  void RestartLevel() override { Rec("restart"); }
  void ForceExpertWin() override { Rec("expertwin"); }
  void ForceLoss() override { Rec("loss"); }
  bool IsPositionEditOpen() override { return editOpen; }
  bool IsSceneManagerIdle() override { return sceneIdle; }
  void BeginPositionEditing() override {
    Rec("beginedit");
    editOpen = true;
  }
  void EndPositionEditing(bool save) override {
    Rec("endedit", save);
    editOpen = false;
  }
  void RunInMainScript(const str& text) override { Rec("lua:" + text.ToStdString()); }
  void AddMoney(int amount) override { Rec("money:" + std::to_string(amount)); }
  void SetDrawObjectRects(bool on) override { Rec("rects", on); }
  void SetObjectDebugInfo(bool on) override { Rec("debuginfo", on); }
  bool HasStatsAndStoreHouse() override { return hasStats; }
  bool HasProduct(const str& name, int count) override { return stock[name.ToStdString()] >= count; }
  void AddProduct(const str& name, int delta, bool onlyExisting) override {
    Rec("add:" + name.ToStdString() + ":" + std::to_string(delta) + (onlyExisting ? ":existing" : ""));
    stock[name.ToStdString()] += delta;
  }
  void SetProductCount(const str& name, int value, bool create) override {
    Rec("count:" + name.ToStdString() + ":" + std::to_string(value) + (create ? ":create" : ""));
  }
  void CountProduct(const str& name) override { Rec("stats:" + name.ToStdString()); }
  // Takes one from the entry "product", whichever flower is stored, so a test can limit how many
  // flowers the cheat gives: a stock of 3 is used up by three calls.
  void StoreHouseAddOne(const str& name) override {
    Rec("store:" + name.ToStdString());
    --stock["product"];
  }
  str GetActiveSeed(const str& kind) override { return seeds[kind.ToStdString()].c_str(); }
  void SetSeedType(const str& name, int index) override {
    Rec("seedtype:" + name.ToStdString() + ":" + std::to_string(index));
  }
  void TakeUnits(const str& name, SourceClass c, int n) override {
    Rec("take:" + name.ToStdString() + ":" + std::to_string(c) + ":" + std::to_string(n));
  }

  void Rec(const std::string& s) { calls.push_back(s); }
  void Rec(const std::string& s, bool on) { calls.push_back(s + (on ? "=on" : "=off")); }

  std::vector<std::string> calls;
  bool levelScreen = true, editOpen = false, sceneIdle = true, hasStats = true;
  std::map<std::string, int> stock;
  std::map<std::string, std::string> seeds;
};

using Calls = std::vector<std::string>;

// Green is the colour of a hint whose cheat is on, White below that of one that is off.
std::string Green(const char* text) { return std::string("<font color=\"00ff00\">") + text + "</font>"; }
std::string White(const char* text) { return std::string("<font color=\"ffffff\">") + text + "</font>"; }

class CheatsTest : public ::testing::Test {
 protected:
  // The variable has to be set before AddCheatsIfEnabled looks at the script. On failure
  // ASSERT_TRUE leaves only this helper, not the calling test.
  void Enable() {
    script.DoLuaString("gCheatMode = 1");
    ASSERT_TRUE(manager.AddCheatsIfEnabled(&script));
    added = host.calls;
    host.calls.clear();
  }
  // What the cheats passed on while they were added.
  Calls added;
  std::string Hint(char key) { return manager.FindCheat(key)->GetHint().ToStdString(); }
  TScript script;
  HostDouble host;
  // Declared after host and script, so it is destroyed before them and its host pointer stays
  // valid for its whole life.
  GCheatManager manager{&host};
};

TEST_F(CheatsTest, WithoutCheatModeNoCheatExists) {
  // The same script serves all three rounds. Neither the number 2 nor the string '0' counts as
  // cheat mode; Enable uses the number 1.
  for (const char* setting : {"", "gCheatMode = 2", "gCheatMode = '0'"}) {
    script.DoLuaString(setting);
    EXPECT_FALSE(manager.AddCheatsIfEnabled(&script)) << setting;
  }
  EXPECT_TRUE(manager.Cheats().empty());
  for (int key = 0; key < 256; ++key) EXPECT_FALSE(manager.OnKey(key));
  EXPECT_TRUE(manager.GetOverlayText().IsEmpty());
  EXPECT_TRUE(host.calls.empty());
}

TEST_F(CheatsTest, TheNineteenCheatsComeInTheirOrderWithTheirStates) {
  Enable();
  std::string keys;
  for (const auto& c : manager.Cheats()) keys += static_cast<char>(c->GetKey());
  EXPECT_EQ(keys, "HOWGPRAZQLSKIEMCXUT");
  EXPECT_EQ(Hint('W'), Green("W - walkability"));
  EXPECT_EQ(Hint('T'), Green("T - tutorial output"));
  EXPECT_EQ(Hint('M'), White("M - add 5 flowers"));
  // The grid draws what its switches say from the start.
  EXPECT_EQ(added, (Calls{"walkability=on", "grid=off", "pathpoints=off", "walkdebug=off"}));
  std::string text = manager.GetOverlayText().ToStdString();
  EXPECT_EQ(text.substr(0, 8), "Cheats:\n");
  // One line break after the title and one after each of the 19 hints make 20.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 20);
  EXPECT_NE(text.find("\n " + White("Z - cheat loose") + "\n"), std::string::npos);
}

TEST_F(CheatsTest, EachKeyRunsItsCheat) {
  Enable();
  host.seeds = {{"seed", "rose_seed"}};
  // onAfter is the state after one press. W starts on and so ends off, G starts off and ends on,
  // and one-shot cheats such as R stay off. H, Q, M and T are left out here because other tests
  // below cover them.
  struct Case {
    char key;
    Calls calls;
    bool onAfter;
  } cases[] = {
      {'O', {"editor"}, false},
      {'W', {"walkability=off"}, false},
      {'G', {"grid=on"}, true},
      {'P', {"pathpoints=on"}, true},
      {'R', {"restart"}, false},
      {'A', {"expertwin"}, false},
      {'Z', {"loss"}, false},
      {'L', {"lua:DoModal('scripts/jump_level.lua');"}, false},
      {'S', {"money:50"}, false},
      {'K', {"rects=on"}, true},
      {'I', {"debuginfo=on"}, true},
      {'E', {"walkdebug=on"}, true},
      {'C', {"count:rose_seed:1", "seedtype:rose_seed:1"}, false},
      {'X', {"take:waterpump_1:0:1"}, false},
      {'U', {"take:heapground_1:1:1", "take:heapground_1:2:1"}, false},
  };
  for (const Case& c : cases) {
    host.calls.clear();
    EXPECT_TRUE(manager.OnKey(c.key)) << c.key;
    EXPECT_EQ(host.calls, c.calls) << c.key;
    EXPECT_EQ(manager.FindCheat(c.key)->IsOn(), c.onAfter) << c.key;
    // The overlay follows the hint.
    EXPECT_NE(manager.GetOverlayText().Find(manager.FindCheat(c.key)->GetHint()), -1) << c.key;
  }
  EXPECT_EQ(Hint('W'), White("W - walkability"));
  EXPECT_EQ(Hint('G'), Green("G - grid"));
  host.calls.clear();
  manager.OnKey('W');
  EXPECT_EQ(host.calls, Calls{"walkability=on"});
  EXPECT_FALSE(manager.OnKey('w'));  // key codes are upper-case letters
  EXPECT_FALSE(manager.OnKey('B'));
}

TEST_F(CheatsTest, ASecondCheatOfATakenKeyIsRefused) {
  Enable();
  class Other : public GBaseCheat {
   public:
    Other() : GBaseCheat('W', "other") {}
    void RunCheat() override {}
  };
  str before = manager.GetOverlayText();
  EXPECT_FALSE(manager.AddCheat(std::make_unique<Other>()));
  EXPECT_EQ(manager.Cheats().size(), 19u);
  EXPECT_EQ(manager.GetOverlayText(), before);
}

TEST_F(CheatsTest, TheOverlayListsEachHintOnALine) {
  class Named : public GBaseCheat {
   public:
    Named(char key, const char* d, bool on) : GBaseCheat(key, d, on) {}
    void RunCheat() override {}
  };
  // Without Enable the manager holds only these two, so the whole overlay text can be compared,
  // including the order of adding and the colour for each state.
  manager.AddCheat(std::make_unique<Named>('W', "walkability", true));
  manager.AddCheat(std::make_unique<Named>('G', "grid", false));
  EXPECT_EQ(manager.GetOverlayText().ToStdString(),
            "Cheats:\n " + Green("W - walkability") + "\n " + White("G - grid") + "\n");
}

TEST_F(CheatsTest, HintsKeepTheirDescriptionAndTakeAKeyText) {
  class Named : public GBaseCheat {
   public:
    Named() : GBaseCheat('G', "grid") {}
    void RunCheat() override {}
  };
  Named cheat;
  cheat.BuildHintText("", "Ctrl+G");
  EXPECT_EQ(cheat.GetHint().ToStdString(), White("Ctrl+G - grid"));
  // The letter G is back in the hint although the call before set Ctrl+G, so a key text holds for
  // one build only.
  cheat.BuildHintText("new grid", "");
  EXPECT_EQ(cheat.GetHint().ToStdString(), White("G - new grid"));
}

TEST_F(CheatsTest, AddProductsGivesOneOfEachWhileTheStockLasts) {
  Enable();
  // Three in stock are enough for rose, iris and basil; each store call takes one, so at 0 the
  // cheat gives no fourth flower.
  host.stock["product"] = 3;
  manager.OnKey('M');
  EXPECT_EQ(host.calls, (Calls{"stats:rose", "store:rose", "stats:iris", "store:iris", "stats:basil", "store:basil"}));
  EXPECT_EQ(host.stock["product"], 0);
  host.calls.clear();
  host.stock["product"] = 100;
  // The stock is ample here, so an empty list can only come from the missing stats and store
  // house.
  host.hasStats = false;
  manager.OnKey('M');
  EXPECT_TRUE(host.calls.empty());
  host.hasStats = true;
  manager.OnKey('M');
  // Seventeen flowers give two calls each, 34 in all. Index 2 * 16 = 32 is the stats call of the
  // last one.
  EXPECT_EQ(host.calls.size(), 17u * 2);
  EXPECT_EQ(host.calls[2 * 16], "stats:pansies");
}

TEST_F(CheatsTest, ZeroSeedsTouchesOnlyActiveKinds) {
  Enable();
  // The map sorts hothouse_seed before seed, yet seed is expected first: the order comes from the
  // cheat, which asks the host for one kind at a time.
  host.seeds = {{"seed", "tulip_seed"}, {"hothouse_seed", "fern_seed"}};
  manager.OnKey('C');
  EXPECT_EQ(host.calls, (Calls{"count:tulip_seed:1", "seedtype:tulip_seed:1", "count:fern_seed:1",
                               "seedtype:fern_seed:1"}));
}

TEST_F(CheatsTest, ThePositionEditorStartsAndFinishes) {
  Enable();
  // A busy scene manager must block the start, and the refused press must not mark the cheat as
  // on.
  host.sceneIdle = false;
  manager.OnKey('Q');
  EXPECT_TRUE(host.calls.empty());
  EXPECT_FALSE(manager.FindCheat('Q')->IsOn());
  host.sceneIdle = true;
  manager.OnKey('Q');
  EXPECT_EQ(host.calls, Calls{"beginedit"});
  EXPECT_TRUE(manager.FindCheat('Q')->IsOn());
  EXPECT_EQ(Hint('Q'), Green("Q - position editor"));
  manager.OnKey('Q');
  EXPECT_EQ(host.calls, (Calls{"beginedit", "endedit=on"}));
  EXPECT_EQ(Hint('Q'), White("Q - position editor"));
}

TEST_F(CheatsTest, TheHintCheatShowsAndHidesTheOverlay) {
  Enable();
  EXPECT_FALSE(manager.IsOverlayShown());
  manager.OnKey('H');
  EXPECT_TRUE(manager.FindCheat('H')->IsOn());
  EXPECT_FALSE(manager.IsOverlayShown());
  manager.OnKey('H');
  EXPECT_TRUE(manager.IsOverlayShown());
  host.levelScreen = false;
  manager.OnKey('H');
  EXPECT_TRUE(manager.IsOverlayShown());  // without the level screen only the hint changes
  EXPECT_NE(manager.GetOverlay(), nullptr);
}

// Reads the file anew on each call, so rows written since the last call are seen. A row counts
// only once its line break is there; text after the last break is dropped.
std::vector<std::string> CsvRows() {
  std::vector<std::string> rows;
  std::string text = tbtest::ReadFile(ResolvePath("user:debug_log.csv", false).ToStdString()), line;
  for (char c : text) {
    if (c == '\n') {
      rows.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  return rows;
}

// Matches any part of a row. Searches with the semicolons, such as ;main;still written;, pin the
// module and the message as whole fields.
bool HasRow(const std::string& part) {
  for (const std::string& r : CsvRows()) {
    if (r.find(part) != std::string::npos) return true;
  }
  return false;
}

TEST(CheatsLogTest, CheatRecordsAreDroppedAndTheTutorialCheatRoutesItsModule) {
  tbtest::RunInPlatform("", [](TPlatform*) {
    HostDouble host;
    TScript script;
    script.DoLuaString("gCheatMode = 1");
    GCheatManager manager(&host);
    manager.AddCheatsIfEnabled(&script);
    GLOG(kLogInfo, "Tutorial", "before");
    manager.OnKey('G');
    manager.OnKey('T');
    GLOG(kLogInfo, "Tutorial", "after one press");
    manager.OnKey('T');
    GLOG(kLogInfo, "Tutorial", "after two presses");
    // A row of another module, written after both presses, shows that the log itself still works
    // and that the Tutorial rows alone were rerouted.
    GLOG(kLogInfo, "main", "still written");
    EXPECT_TRUE(HasRow(";Tutorial;before;"));
    EXPECT_FALSE(HasRow("after one press"));
    EXPECT_FALSE(HasRow("after two presses"));  // writer 1 takes records without output
    EXPECT_TRUE(HasRow(";main;still written;"));
    EXPECT_FALSE(HasRow(";cheats;"));
  });
}

}  // namespace
