#include "src/game/profile.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/base/settings.h"
#include "core/files/file_test_fixture.h"
#include "core/files/prefs.h"
#include "core/script/luawrap.h"
#include "src/game/application.h"
#include "src/game/gallery.h"
#include "src/game/gamecore_test_util.h"
#include "src/game/mediator.h"
#include "src/game/scriptcall.h"

using namespace gametest;

namespace {

// The scripts' side of the profile: defaults, the working global gMoney, and a log of calls.
const char* kProfileScripts = R"(
calls = {}
function note(s) table.insert(calls, s) end
function SetDefaultInfo() note('SetDefaultInfo') gGlobalPlayerInfo = { money = 100 } end
function CheckVersionProfiles() note('CheckVersionProfiles') end
function SetGlobalVariable() note('SetGlobalVariable') gMoney = gGlobalPlayerInfo.money end
function SetUserVariable() note('SetUserVariable') gGlobalPlayerInfo.money = gMoney end
function LevelCompleted(a, b, c, d, e, f)
  note('LevelCompleted ' .. a .. ' ' .. b .. ' ' .. c .. ' ' .. d .. ' ' .. e .. ' ' .. f)
  gMoney = gMoney + c
end
function GetCountLevel(n) return 7 + n end
function GetMoney() return gMoney end
function IncMoney(x) gMoney = gMoney + x return gMoney end
function GetTotalScore() return 12.9 end
)";

// Registers itself as the application host for its lifetime. Quit notes the exit code and returns,
// so a test can go on to check what a save that asks to quit left behind.
class TestAppHost : public GAppHost {
 public:
  TestAppHost() { SetAppHost(this); }
  // Unregisters before the object goes, or the global host pointer would dangle.
  ~TestAppHost() override { SetAppHost(nullptr); }
  bool SetFullScreen(bool) override { return true; }
  bool IsFullScreen() override { return false; }
  void SetDisplay(int, int, bool) override {}
  void SetGroupVolume(int, float) override {}
  TWindowManager* GetWindowManager() override { return nullptr; }
  void Quit(int code) override { quits.push_back(code); }
  std::vector<int> quits;
};

// Gives each test fresh script state with the stub functions loaded, and a list of the script
// functions reported as impossible to run.
class ProfileTest : public FileLayerTest {
 protected:
  void SetUp() override {
    FileLayerTest::SetUp();
    SetSetting(settingnames::kEncryptionKey, "test-key");
    SetFatalScriptHandler([this](const str& name) { fatal.push_back(name.ToStdString()); });
    host.script.DoLuaString(kProfileScripts);
  }
  void TearDown() override {
    FreeApplication();
    // The handler captures this fixture and writes to its list, so it must be gone before the
    // members are destroyed.
    SetFatalScriptHandler(nullptr);
    FileLayerTest::TearDown();
  }
  // Gives players 0 to count - 1 a name each, which is what makes them exist for GetUserCount. The
  // current index is stored unchecked, so a test can pass -1 or one past the last player.
  void StorePlayers(int count, int current) {
    TPrefs prefs(true);
    for (int i = 0; i < count; ++i) prefs.SetString("name", str::Format("p%d", i), i);
    prefs.SetInt("curuser", current);
  }
  void StoreProfile(int user, const char* text) {
    // With an application running, the text goes through its own preferences, where Load will look
    // for it; otherwise a store is opened just for this call.
    TPrefs* prefs = GetApplication() ? GetApplication()->GetPrefs() : nullptr;
    std::unique_ptr<TPrefs> own;
    if (!prefs) {
      own = std::make_unique<TPrefs>(true);
      prefs = own.get();
    }
    prefs->SetString(GPlayerProfile::kProfileKey, text, user, true);
  }
  std::string Stored(int user, const char* key = GPlayerProfile::kProfileKey) {
    return GetApplication()->GetPrefs()->GetString(key, "<none>", user).ToStdString();
  }
  // Goes through tostring, so nil, booleans and numbers can be compared as text: an unset global
  // gives "nil".
  std::string Lua(const char* expression) {
    host.script.DoLuaString(str("result = tostring(") + expression + ")");
    return host.script.GetGlobalString("result").ToStdString();
  }
  // The scripts' calls since the last look.
  std::vector<std::string> ScriptCalls() {
    // Reading also empties the list, so a bare call serves to drop what earlier steps noted.
    std::vector<std::string> out;
    lua_State* L = host.script.GetState();
    TLuaStackGuard guard(L);
    lua_getglobal(L, "calls");
    for (int i = 1;; ++i) {
      lua_rawgeti(L, -1, i);
      // Leaves the value and the list on the Lua stack; the guard takes both off on return.
      if (!lua_isstring(L, -1)) break;
      out.push_back(lua_tostring(L, -1));
      lua_pop(L, 1);
    }
    host.script.DoLuaString("calls = {}");
    return out;
  }
  // The gallery calls are cleared last, so whatever starting up recorded does not count in a test.
  GApplication* Start() {
    GApplication* app = CreateApplication();
    GPlayerProfile::Instance();
    Calls().clear();
    return app;
  }

  TestHost host;
  TestAppHost appHost;
  std::vector<std::string> fatal;
};

// Empty stored text takes Load's first branch, which returns before the version check; that is why
// CheckVersionProfiles is absent from the expected calls.
TEST_F(ProfileTest, WithoutAStoredProfileTheDefaultsAreMadeAndTheGalleryCleared) {
  StorePlayers(1, 0);
  GLogicalMediator::Instance().SetGallery(std::make_unique<TestGallery>());
  Start();
  host.script.DoLuaString("CPP_LoadGO()");
  EXPECT_EQ(ScriptCalls(), (std::vector<std::string>{"SetDefaultInfo", "SetGlobalVariable"}));
  EXPECT_EQ(Calls(), std::vector<std::string>{"gallery.Clear"});
  EXPECT_EQ(Lua("gMoney"), "100");
  EXPECT_EQ(GPlayerProfile::Instance().GetLoadedUser(), 0);
}

TEST_F(ProfileTest, SavedTextReadsBackAsTheSameTable) {
  StorePlayers(1, 0);
  GLogicalMediator::Instance().SetGallery(std::make_unique<TestGallery>());
  Start();
  // The table says money = 0 while gMoney is 1234567. Save must run SetUserVariable before it
  // writes the text, or 0 would come back. The other entries cover a fraction, a number past 2^53,
  // a string of digits, a numeric key, and quotes, a backslash and a line break in text.
  host.script.DoLuaString(
      "gMoney = 1234567 gGlobalPlayerInfo = { money = 0, rate = 0.1, big = 9007199254740993, id = '007',"
      " [3] = 'three', ['odd key'] = 'it\\'s \"q\" \\\\ a\\nb', done = false, list = { 10, 20, 30 } }");
  host.script.DoLuaString("CPP_WriteGO()");
  EXPECT_EQ(ScriptCalls(), std::vector<std::string>{"SetUserVariable"});
  EXPECT_EQ(Calls(), std::vector<std::string>{"gallery.Save 0"});
  // Wipes both globals, so the values checked below can come from nowhere but the stored text.
  host.script.DoLuaString("gGlobalPlayerInfo = nil gMoney = nil");
  Calls().clear();
  host.script.DoLuaString("CPP_LoadGO()");
  EXPECT_EQ(ScriptCalls(), (std::vector<std::string>{"CheckVersionProfiles", "SetGlobalVariable"}));
  EXPECT_EQ(Calls(), std::vector<std::string>{"gallery.Reload 0"});
  EXPECT_EQ(Lua("gMoney"), "1234567");
  EXPECT_EQ(Lua("gGlobalPlayerInfo.rate == 0.1"), "true");
  EXPECT_EQ(Lua("gGlobalPlayerInfo.big == 9007199254740993"), "true");
  // The type is checked as well: written without quotes, '007' would come back as the number 7.
  EXPECT_EQ(Lua("type(gGlobalPlayerInfo.id) .. gGlobalPlayerInfo.id"), "string007");
  EXPECT_EQ(Lua("gGlobalPlayerInfo[3]"), "three");
  EXPECT_EQ(Lua("gGlobalPlayerInfo['odd key'] == 'it\\'s \"q\" \\\\ a\\nb'"), "true");
  EXPECT_EQ(Lua("gGlobalPlayerInfo.done"), "false");
  EXPECT_EQ(Lua("gGlobalPlayerInfo.list[3]"), "30");
}

TEST_F(ProfileTest, OldFormTextReads) {
  StorePlayers(1, 0);
  StoreProfile(0, "{money=1500; hand='rose'; list={1; 2; } ; } ");
  Start();
  GPlayerProfile::Instance().Load();
  EXPECT_EQ(Lua("gMoney"), "1500");
  EXPECT_EQ(Lua("gGlobalPlayerInfo.hand"), "rose");
  EXPECT_EQ(Lua("gGlobalPlayerInfo.list[2]"), "2");
  EXPECT_FALSE(GPlayerProfile::Instance().IsHoldingStoredProfile());
}

// Each text fails either in ReadSaveText or, like 42, at Load's check for a table. Both happen
// before the global is set, so CheckVersionProfiles does not run. The backup key holds one text,
// the latest that failed, so it is compared anew in each round.
TEST_F(ProfileTest, StoredTextThatTriesToRunCodeRunsNothingAndIsKept) {
  const char* crafted[] = {
      "{money=1}; pwned = loadstring(\"x\")",
      "(function() pwned = 1 end)()",
      "{money = (function() pwned = 1 return 5 end)()}",
      "{money = os.exit(3)}",
      "{money = 1",  // cut short
      "42",          // reads, but is no profile
  };
  StorePlayers(1, 0);
  Start();
  for (const char* text : crafted) {
    SCOPED_TRACE(text);
    StoreProfile(0, text);
    // Drops the SetUserVariable that the Save of the previous round noted.
    ScriptCalls();
    GPlayerProfile::Instance().Load();
    EXPECT_EQ(Lua("pwned"), "nil");
    EXPECT_EQ(ScriptCalls(), (std::vector<std::string>{"SetDefaultInfo", "SetGlobalVariable"}));
    EXPECT_EQ(Lua("gMoney"), "100");
    EXPECT_TRUE(GPlayerProfile::Instance().IsHoldingStoredProfile());
    EXPECT_EQ(Stored(0, GPlayerProfile::kBackupKey), text);
    // Saving keeps the stored text.
    GPlayerProfile::Instance().Save();
    EXPECT_EQ(Stored(0), text);
  }
}

// A profile whose check fails in the scripts is kept apart like unreadable text; the player
// plays on the defaults.
TEST_F(ProfileTest, AProfileTheScriptsCannotCheckIsKeptAndTheDefaultsUsed) {
  StorePlayers(1, 0);
  Start();
  StoreProfile(0, "{money='lots'}");
  // Comparing the string 'lots' with 1 raises a Lua error. The call is noted before that, so it
  // shows up ahead of the defaults.
  host.script.DoLuaString("function CheckVersionProfiles() note('CheckVersionProfiles') "
                          "if gGlobalPlayerInfo.money < 1 then end end");
  ScriptCalls();
  GPlayerProfile::Instance().Load();
  EXPECT_EQ(ScriptCalls(), (std::vector<std::string>{"CheckVersionProfiles", "SetDefaultInfo", "SetGlobalVariable"}));
  EXPECT_EQ(Lua("gMoney"), "100");
  EXPECT_TRUE(GPlayerProfile::Instance().IsHoldingStoredProfile());
  EXPECT_EQ(Stored(0, GPlayerProfile::kBackupKey), "{money='lots'}");
  EXPECT_NE(LogText().find("could not be read (CheckVersionProfiles failed: "), std::string::npos) << LogText();
  GPlayerProfile::Instance().Save();
  EXPECT_EQ(Stored(0), "{money='lots'}");
}

TEST_F(ProfileTest, AFailingProfileNeverOverwritesAnotherPlayersData) {
  StorePlayers(3, 0);
  StoreProfile(0, "{money=500; } ");
  StoreProfile(1, "{money=");  // unreadable
  StoreProfile(2, "{money=900; } ");
  GLogicalMediator::Instance().SetGallery(std::make_unique<GGallery>());
  GApplication* app = Start();
  GPlayerProfile& profile = GPlayerProfile::Instance();
  host.script.DoLuaString("CPP_LoadGO()");
  EXPECT_EQ(Lua("gMoney"), "500");

  host.script.DoLuaString("SetCurrentUser(1) CPP_LoadGO()");
  EXPECT_EQ(Lua("gMoney"), "100");  // the defaults, not player 0's money
  // While the profile is held, Save still runs SetUserVariable and stores the gallery, but skips
  // the profile text, so 777 goes nowhere.
  host.script.DoLuaString("gMoney = 777 CPP_WriteGO()");
  EXPECT_EQ(Stored(1), "{money=");
  EXPECT_EQ(Stored(0), "{money=500; } ");

  // A switch without loading: the stand-in profile goes nowhere.
  app->SetCurrentUser(2);
  // The hold from player 1's load is still set, as a switch of player does not clear it.
  profile.Save();
  EXPECT_EQ(Stored(2), "{money=900; } ");

  app->SetCurrentUser(0);
  // Loading a readable profile lifts the hold, so the next Save writes again.
  profile.Load();
  EXPECT_EQ(Lua("gMoney"), "500");
  profile.Save();
  EXPECT_EQ(Lua("gGlobalPlayerInfo.money"), "500");
  app->SetCurrentUser(1);
  profile.Load();
  EXPECT_TRUE(profile.IsHoldingStoredProfile());
  // Playing a level on the defaults makes them this player's profile.
  EXPECT_EQ(profile.LevelCompleted(1, 2, 30, 4, 0, -1), 1);
  EXPECT_FALSE(profile.IsHoldingStoredProfile());
  // Without this, the 130 below (default 100 plus 30 earned) could be left over from the level
  // instead of read from the store.
  host.script.DoLuaString("gGlobalPlayerInfo = nil");
  profile.Load();
  EXPECT_EQ(Lua("gMoney"), "130");
  EXPECT_EQ(Stored(1, GPlayerProfile::kBackupKey), "{money=");
  EXPECT_EQ(Stored(0), "{money=500; } ");
  EXPECT_EQ(Stored(2), "{money=900; } ");
}

// Save looks for the table before it touches anything else, so neither the gallery nor
// SetUserVariable gets a turn, and the write count stays 0.
TEST_F(ProfileTest, AProfileThatIsNoTableQuitsWithNothingStored) {
  StorePlayers(1, 0);
  StoreProfile(0, "{money=500; } ");
  GLogicalMediator::Instance().SetGallery(std::make_unique<TestGallery>());
  Start();
  int writes = 0;
  SetSaveHookForTesting([&](const str&) { ++writes; });
  host.script.DoLuaString("gGlobalPlayerInfo = 5 CPP_WriteGO()");
  SetSaveHookForTesting(nullptr);
  EXPECT_EQ(appHost.quits, std::vector<int>{1});
  EXPECT_EQ(writes, 0);
  EXPECT_TRUE(Calls().empty());
  EXPECT_TRUE(ScriptCalls().empty());
  EXPECT_EQ(Stored(0), "{money=500; } ");
}

// The last player deleted (or none made yet): a save stores nothing, in no block.
TEST_F(ProfileTest, WithoutACurrentPlayerNothingIsSaved) {
  // With one player the valid index is 0, so the two values fail either side of Save's range
  // check.
  for (int current : {-1, 1}) {
    SCOPED_TRACE(current);
    StorePlayers(1, current);
    StoreProfile(0, "{money=500; } ");
    GLogicalMediator::Instance().SetGallery(std::make_unique<TestGallery>());
    Start();
    int writes = 0;
    SetSaveHookForTesting([&](const str&) { ++writes; });
    host.script.DoLuaString("gGlobalPlayerInfo = { money = 7 } CPP_WriteGO()");
    SetSaveHookForTesting(nullptr);
    EXPECT_EQ(writes, 0);
    EXPECT_TRUE(Calls().empty());
    // Index -1 addresses the shared block, where a save without the range check would have put the
    // profile.
    EXPECT_EQ(Stored(-1), "<none>");
    EXPECT_EQ(Stored(0), "{money=500; } ");
    EXPECT_TRUE(appHost.quits.empty());
    // Lets the next round store its players and start an application of its own.
    FreeApplication();
  }
}

TEST_F(ProfileTest, ProfileFunctionsOfTheScripts) {
  StorePlayers(1, 0);
  GLogicalMediator::Instance().SetGallery(std::make_unique<TestGallery>());
  Start();
  GPlayerProfile& profile = GPlayerProfile::Instance();
  profile.Load();
  ScriptCalls();
  EXPECT_EQ(Lua("CPP_GetLastLevelNum()"), "7");
  EXPECT_EQ(profile.GetLastLevelNum(3), 10);
  EXPECT_EQ(profile.GetMoney(), 100);
  EXPECT_EQ(profile.IncMoney(-40), 60);
  // The script returns 12.9; the integer result drops the fraction.
  EXPECT_EQ(profile.GetTotalScore(), 12);
  Calls().clear();
  // The flags 4, 0 and -1 reach the script as 1, 0 and 1. Money goes from 60 to 63.
  EXPECT_EQ(profile.LevelCompleted(1, 2, 3, 4, 0, -1), 1);
  EXPECT_EQ(ScriptCalls(), (std::vector<std::string>{"LevelCompleted 1 2 3 1 0 1", "SetUserVariable"}));
  EXPECT_EQ(Stored(0), "{money=63; } ");
  EXPECT_EQ(Calls(), std::vector<std::string>{"gallery.Save 0"});

  Calls().clear();
  host.script.DoLuaString("CPP_ClearCurrentProfile()");
  EXPECT_EQ(ScriptCalls(), (std::vector<std::string>{"SetDefaultInfo", "SetUserVariable"}));
  host.script.DoLuaString("CPP_ClearGallery()");
  EXPECT_EQ(Calls(), (std::vector<std::string>{"gallery.Save 0", "gallery.Clear"}));

  host.script.DoLuaString("GetMoney = nil");
  // A missing script function yields 0 and reports its name to the fatal handler.
  EXPECT_EQ(profile.GetMoney(), 0);
  EXPECT_EQ(fatal, std::vector<std::string>{"GetMoney"});
}

TEST_F(ProfileTest, PlayerSettingsGoToTheCurrentPlayerAtOnce) {
  // No "curuser": the shared block; no application: a store of the call's own.
  GPlayerProfile::Instance().SetUserInt("tutorial_intro", 3);
  {
    // A separate store shows that the value reached the file.
    TPrefs prefs(true);
    EXPECT_EQ(prefs.GetInt("tutorial_intro", 0, -1), 3);
  }
  EXPECT_EQ(GPlayerProfile::Instance().GetUserInt("tutorial_intro", 0), 3);
  StorePlayers(2, 1);
  Start();
  GPlayerProfile& profile = GPlayerProfile::Instance();
  // The 3 stored above sits in the shared block. Player 1 has no such key and gets the default,
  // with no fall back to the shared value.
  EXPECT_EQ(profile.GetUserInt("tutorial_intro", -5), -5);
  int writes = 0;
  SetSaveHookForTesting([&](const str&) { ++writes; });
  profile.SetUserInt("pheCOMPOST", 1);
  profile.SetUserInt("pheCOMPOST", 1);
  SetSaveHookForTesting(nullptr);
  // Setting the same value again saves nothing, so two calls make one write.
  EXPECT_EQ(writes, 1);
  EXPECT_EQ(GetApplication()->GetPrefs()->GetInt("pheCOMPOST", 0, 1), 1);
  EXPECT_EQ(profile.GetUserInt("pheCOMPOST", 0), 1);
}

TEST_F(ProfileTest, PointsAreReadFromTheTableOrItsSubTable) {
  host.script.DoLuaString(
      "t = { x = 3.9, y = -2.7, pos = { x = 10 }, flat = 5 }"
      " u = { pos = 'not a table', y = 8 }");
  std::unique_ptr<TLuaTable> t(host.script.GetGlobalTable("t"));
  std::unique_ptr<TLuaTable> u(host.script.GetGlobalTable("u"));
  // Fractions are cut toward zero: 3.9 gives 3 and -2.7 gives -2. A sub-table lacking y takes the
  // default 77, not the outer table's y, whereas a name that holds no table falls back to the
  // outer table as a whole.
  struct Case {
    TLuaTable* table;
    const char* name;
    TPoint expected;
  } cases[] = {
      {t.get(), "", {3, -2}},     {t.get(), "pos", {10, 77}},  {t.get(), "flat", {3, -2}},
      {u.get(), "pos", {66, 8}},  {nullptr, "pos", {66, 77}},
  };
  for (const Case& c : cases) {
    TPoint got = ReadLuaPoint(c.table, c.name, TPoint{66, 77});
    EXPECT_EQ(got, c.expected) << c.name << " " << got.x << "," << got.y;
  }
}

TEST_F(ProfileTest, CopiedTablesHoldEntriesUnderTheirKeyTextAndLeadingTablesByIndex) {
  // The string at index 3 ends the run of tables, so the table at 4 is reachable only as '4'. The
  // entry under true is left out, as its key is neither text nor a number.
  host.script.DoLuaString("src = { {n = 'a'}, {n = 'b'}, 'gap', {n = 'd'}, name = 'x', [true] = 1 }");
  std::unique_ptr<TLuaTable> src(host.script.GetGlobalTable("src"));
  std::unique_ptr<TLuaTable> copy(CopyTableEntries(&host.script, src.get()));
  ASSERT_NE(copy, nullptr);
  copy->Push();
  lua_setglobal(host.script.GetState(), "copy");
  EXPECT_EQ(Lua("copy['1'].n .. copy['2'].n .. copy['3'] .. copy['4'].n .. copy.name"), "abgapdx");
  EXPECT_EQ(Lua("copy[1].n .. copy[2].n"), "ab");
  EXPECT_EQ(Lua("copy[3]"), "nil");  // the run of tables ends at 'gap'
  EXPECT_EQ(Lua("copy[4]"), "nil");
  // The copy is shallow: both tables share the same inner tables, so a change through one shows in
  // the other.
  EXPECT_EQ(Lua("copy[1] == src[1]"), "true");
  EXPECT_EQ(CopyTableEntries(nullptr, src.get()), nullptr);
  EXPECT_EQ(CopyTableEntries(&host.script, nullptr), nullptr);
}

TEST_F(ProfileTest, TheHubsGalleryFollowsTheProfileOfItsPlayer) {
  StorePlayers(2, 0);
  {
    TPrefs prefs(true);
    for (int user = 0; user < 2; ++user) {
      // Player 0 gets two records filled with 1 and player 1 one record filled with 2, so both the
      // count and a single byte tell whose records are loaded.
      std::vector<uint8_t> block(static_cast<size_t>(2 - user) * GGalleryRecord::kSize, static_cast<uint8_t>(user + 1));
      prefs.SetInt("gallery_count", 2 - user, user);
      prefs.SetBinary("gallery", block.data(), static_cast<int>(block.size()), user);
    }
  }
  StoreProfile(0, "{money=1; } ");
  StoreProfile(1, "{money=2; } ");
  GApplication* app = Start();
  auto* gallery = dynamic_cast<GGallery*>(GLogicalMediator::Instance().GetGallery());
  ASSERT_NE(gallery, nullptr);
  GPlayerProfile& profile = GPlayerProfile::Instance();
  profile.Load();
  ASSERT_EQ(gallery->Count(), 2);
  EXPECT_EQ(gallery->GetRecord(1).bytes[0], 1);
  // A switch without loading: player 0's records are not stored as player 1's.
  app->SetCurrentUser(1);
  // Save hands the gallery the current player, 1, while it still holds player 0's two records; the
  // stored count must stay 1.
  profile.Save();
  EXPECT_EQ(app->GetPrefs()->GetInt("gallery_count", -1, 1), 1);
  profile.Load();
  ASSERT_EQ(gallery->Count(), 1);
  EXPECT_EQ(gallery->GetRecord(0).bytes[0], 2);
  host.script.DoLuaString("CPP_ClearGallery()");
  EXPECT_EQ(gallery->Count(), 0);
  // Clearing reaches the store without a Save, and for the current player alone: player 0 keeps
  // both records.
  EXPECT_EQ(app->GetPrefs()->GetInt("gallery_count", -1, 1), 0);
  EXPECT_EQ(app->GetPrefs()->GetInt("gallery_count", -1, 0), 2);
}

}  // namespace
