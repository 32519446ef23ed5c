#include "src/game/application.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/base/settings.h"
#include "core/files/file_test_fixture.h"
#include "core/files/prefs.h"
#include "core/net/hiscores.h"
#include "src/game/audioevents.h"
#include "src/game/gamecore_test_util.h"
#include "src/game/mediator.h"
#include "src/game/statistic.h"
#include "platform/platform.h"

using namespace gametest;

namespace {

// Stands in for the window side of the program. It registers itself for as long as it lives, so
// the fixture member must outlive the application, which TearDown frees while the members still
// exist.
class TestAppHost : public GAppHost {
 public:
  TestAppHost() { SetAppHost(this); }
  ~TestAppHost() override { SetAppHost(nullptr); }
  bool SetFullScreen(bool full) override {
    // A refused switch leaves fullScreen as it was, so IsFullScreen() keeps reporting the real
    // mode.
    if (!switchWorks) return false;
    fullScreen = full;
    return true;
  }
  bool IsFullScreen() override { return fullScreen; }
  void SetDisplay(int w, int h, bool full) override {
    // Each request becomes one line, for instance 800, 600 and true give "800x600 full".
    display.push_back(std::to_string(w) + "x" + std::to_string(h) + (full ? " full" : " window"));
  }
  void SetGroupVolume(int group, float volume) override { groups[group] = volume; }
  TWindowManager* GetWindowManager() override { return nullptr; }
  void Quit(int code) override { quits.push_back(code); }

  bool fullScreen = false;
  bool switchWorks = true;
  std::vector<std::string> display;
  std::map<int, float> groups;
  std::vector<int> quits;
};

class ApplicationTest : public FileLayerTest {
 protected:
  void SetUp() override {
    FileLayerTest::SetUp();
    SetSetting(settingnames::kEncryptionKey, "test-key");
    // The sink holds this fixture, so it has to be removed before the fixture goes. The three
    // decimals make float values comparable as text: 0.8f is recorded as "Music Volume 0.800".
    SetAudioEventSink([this](const str& name, bool, float value) {
      char text[64];
      std::snprintf(text, sizeof text, "%s %.3f", name.CStr(), static_cast<double>(value));
      events.push_back(text);
    });
    GLogicalMediator::Instance().SetGallery(std::make_unique<TestGallery>());
  }
  void TearDown() override {
    // The save hook goes first because it may refer to locals of a test body that has already
    // ended, and freeing the application could still save. The audio sink stays until the
    // application is gone, so events sent while it is freed still land in the fixture and not in
    // the audio library.
    SetSaveHookForTesting(nullptr);
    FreeApplication();
    SetAudioEventSink(nullptr);
    FileLayerTest::TearDown();
  }
  // A store with players of these names, written before the application starts.
  void StorePlayers(const std::vector<std::string>& names, int current) {
    // The object lives only inside this function, so it is gone before Start() creates the
    // application. The position in the list is the player's index.
    TPrefs prefs(true);
    for (size_t i = 0; i < names.size(); ++i) prefs.SetString("name", names[i].c_str(), static_cast<int>(i));
    prefs.SetInt("curuser", current);
  }
  GApplication* Start() {
    // Creation itself selects the stored player and may send events, so both records are emptied
    // afterwards and a test sees only what its own steps cause.
    GApplication* app = CreateApplication();
    events.clear();
    Calls().clear();
    return app;
  }
  // The fallback -99 is a value no test expects, so a missing key can't pass for a stored 0 or -1.
  // User -1 addresses values that belong to no player, such as "curuser" and "fullscreen".
  int Stored(const char* key, int user) { return GetApplication()->GetPrefs()->GetInt(key, -99, user); }
  std::string Run(const char* expression) {
    // tostring turns booleans, numbers and nil into text, so one string comparison serves them
    // all.
    host.script.DoLuaString(str("result = tostring(") + expression + ")");
    return host.script.GetGlobalString("result").ToStdString();
  }

  TestHost host;
  TestAppHost appHost;
  std::vector<std::string> events;
};

TEST_F(ApplicationTest, WithoutPlayersTheFirstNewPlayerBecomesCurrent) {
  Start();
  EXPECT_EQ(Run("GetNumUsers()"), "0");
  EXPECT_EQ(Run("GetCurrentUserName()"), "");
  host.script.DoLuaString("CreateNewUser('Ann')");
  EXPECT_EQ(Run("GetNumUsers()"), "1");
  EXPECT_EQ(Run("GetCurrentUserName()"), "Ann");
  // The index of the selected player is stored, not the name; the first player has index 0.
  EXPECT_EQ(Stored("curuser", -1), 0);
  EXPECT_STREQ(GetApplication()->GetHiscores()->PlayerName().CStr(), "Ann");
  EXPECT_EQ(Run("IsNameInUse('Ann')"), "true");
  EXPECT_EQ(Run("IsNameInUse('ann')"), "false");
  // Renaming works on the current player in place, so the old name becomes free again.
  host.script.DoLuaString("ChangeCurrentUserName('Anna')");
  EXPECT_EQ(Run("GetCurrentUserName()"), "Anna");
  EXPECT_EQ(Run("IsNameInUse('Ann')"), "false");
}

TEST_F(ApplicationTest, ANewPlayerInheritsVolumesAndMuteAndGetsAnIdInRange) {
  StorePlayers({"Ann"}, 0);
  {
    TPrefs prefs(true);
    prefs.SetInt("soundlevel", 300, 0);
    prefs.SetInt("musiclevel", 700, 0);
    prefs.SetInt("soundoff", 1, 0);
  }
  GApplication* app = Start();
  std::vector<int> ids;
  // Each new player is selected at once, so Bob copies from the stored player, Cid from Bob and
  // Dee from Cid. The values have to survive the whole chain.
  for (const char* name : {"Bob", "Cid", "Dee"}) {
    app->CreateNewUser(name);
    int n = app->GetCurrentUser();
    EXPECT_STREQ(app->GetUserName(n).CStr(), name);
    EXPECT_EQ(Stored("soundlevel", n), 300);
    EXPECT_EQ(Stored("musiclevel", n), 700);
    EXPECT_EQ(Stored("soundoff", n), 1);
    int id = Stored("uniq_id", n);
    EXPECT_GE(id, 1);
    EXPECT_LE(id, GApplication::kMaxUniqId);
    ids.push_back(id);
  }
  EXPECT_EQ(app->GetCurrentUser(), 3);
  // Two of the three ids may coincide by chance; only three equal ones count as a failure.
  EXPECT_FALSE(ids[0] == ids[1] && ids[1] == ids[2]);
  // Selecting a muted player sets the group volumes and sends silence.
  EXPECT_FLOAT_EQ(appHost.groups[1000], 0.3f);
  // Levels are stored in thousandths: 300 reaches the groups as 0.3 and 700 as 0.7, even though
  // the player is muted.
  EXPECT_FLOAT_EQ(appHost.groups[0], 0.3f);
  EXPECT_FLOAT_EQ(appHost.groups[1001], 0.7f);
  ASSERT_GE(events.size(), 2u);
  // Every creation selects a player and may add events, so only the last two are compared. Mute
  // shows in the events as 0.000, not in the group volumes above.
  EXPECT_EQ(std::vector<std::string>(events.end() - 2, events.end()),
            (std::vector<std::string>{"Music Volume 0.000", "Sfx Volume 0.000"}));
}

TEST_F(ApplicationTest, DeletingAPlayerSelectsThePreviousOrTheLast) {
  // The new selection follows the deleted index, not the former current one. With three players
  // and the last current, deleting index 1 selects index 0. Deleting index 0 has no previous
  // player, so the last of the two left, index 1, is taken. Deleting the only player leaves -1.
  struct Case {
    int players, current, deleted;
    int expectedCurrent;
    std::vector<std::string> names;
  } cases[] = {
      {1, 0, 0, -1, {}},
      {3, 0, 0, 1, {"p1", "p2"}},  // the last remaining player, after the removal
      {3, 2, 2, 1, {"p0", "p1"}},
      {3, 2, 1, 0, {"p0", "p2"}},
      {3, 1, 5, 1, {"p0", "p1", "p2"}},  // out of range: index - 1 is no player either
  };
  for (const Case& c : cases) {
    // The application of the previous case must be gone before its file is removed, or the next
    // case could meet the old players.
    FreeApplication();
    ::unlink("user/prefs.dat");
    std::vector<std::string> names;
    for (int i = 0; i < c.players; ++i) names.push_back("p" + std::to_string(i));
    StorePlayers(names, c.current);
    GApplication* app = Start();
    app->DeleteUser(c.deleted);
    SCOPED_TRACE(c.deleted);
    EXPECT_EQ(app->GetCurrentUser(), c.expectedCurrent);
    std::vector<std::string> left;
    for (int i = 0; i < app->GetNumUsers(); ++i) left.push_back(app->GetUserName(i).ToStdString());
    EXPECT_EQ(left, c.names);
    // The pictures go in every case, before the block.
    ASSERT_FALSE(Calls().empty());
    EXPECT_EQ(Calls()[0], "gallery.DeletePictures " + std::to_string(c.deleted));
  }
}

// Another instance of the game saves players into the same file meanwhile.
TEST_F(ApplicationTest, PlayersOfAnotherInstanceMoveNoPlayerOfThisOne) {
  StorePlayers({"Ann", "Bob"}, 1);
  GApplication* app = Start();
  {
    TPrefs other(true);
    // The user count is asked anew for each name, so the two go to indexes 2 and 3. After the
    // removal the file holds Bob, Eve and Fay, while the running application still knows only its
    // first two players.
    other.SetString("name", "Eve", other.GetUserCount());
    other.SetString("name", "Fay", other.GetUserCount());
    other.RemoveUser(0);  // Ann
  }
  // The new player lands after theirs and without Ann, and is the one selected.
  app->CreateNewUser("Cy");
  EXPECT_STREQ(app->GetCurrentUserName().CStr(), "Cy");
  std::vector<std::string> names;
  for (int i = 0; i < app->GetNumUsers(); ++i) names.push_back(app->GetUserName(i).ToStdString());
  EXPECT_EQ(names, (std::vector<std::string>{"Bob", "Eve", "Fay", "Cy"}));
  EXPECT_STREQ(GetApplication()->GetHiscores()->PlayerName().CStr(), "Cy");
  FreeApplication();
  TPrefs after(true);
  // Looking the name up through the stored index proves that "curuser" was written for the merged
  // list, where Cy is at 3, and not for the two players known at the start.
  EXPECT_STREQ(after.GetString("name", "", after.GetInt("curuser", -1)).CStr(), "Cy");
  EXPECT_EQ(after.GetUserCount(), 4);
}

TEST_F(ApplicationTest, MuteTogglesAndSendsTheVolumesWithoutTouchingTheGroups) {
  StorePlayers({"Ann"}, 0);
  {
    TPrefs prefs(true);
    prefs.SetInt("soundlevel", 250, 0);
    prefs.SetInt("musiclevel", 800, 0);
  }
  Start();
  // Selecting the player at the start sets the groups, so they are emptied here to show that the
  // toggles leave them alone.
  appHost.groups.clear();
  EXPECT_EQ(Run("IsSoundMuted()"), "false");
  EXPECT_EQ(Run("ToggleSoundMute()"), "true");
  EXPECT_EQ(Run("IsSoundMuted()"), "true");
  EXPECT_EQ(Stored("soundoff", 0), 1);
  EXPECT_EQ(Run("ToggleSoundMute()"), "false");
  EXPECT_EQ(Stored("soundoff", 0), 0);
  // The first toggle sends zeros, the second the stored levels: 800 becomes 0.800 and 250 becomes
  // 0.250. Music comes before effects both times.
  EXPECT_EQ(events, (std::vector<std::string>{"Music Volume 0.000", "Sfx Volume 0.000", "Music Volume 0.800",
                                              "Sfx Volume 0.250"}));
  EXPECT_TRUE(appHost.groups.empty());
}

TEST_F(ApplicationTest, FullScreenIsChosenStoredAndKeptOnAFailedSwitch) {
  struct Case {
    // A null pointer means that the key is not stored at all, which counts as full screen. Of the
    // stored values only "1" does; "2" gives a window like "0".
    const char* stored;
    const char* display;
  } cases[] = {{nullptr, "800x600 full"}, {"1", "800x600 full"}, {"0", "800x600 window"}, {"2", "800x600 window"}};
  for (const Case& c : cases) {
    FreeApplication();
    ::unlink("user/prefs.dat");
    if (c.stored) {
      TPrefs prefs(true);
      prefs.SetString("fullscreen", c.stored);
    }
    appHost.display.clear();
    Start()->InitDisplay();
    EXPECT_EQ(appHost.display, std::vector<std::string>{c.display}) << (c.stored ? c.stored : "none");
  }
  // The application of the last case is still running here, so the toggles start from a stored "2"
  // and a host in window mode.
  appHost.fullScreen = false;
  EXPECT_EQ(Run("ToggleFullScreen()"), "true");
  EXPECT_EQ(Run("IsFullScreen()"), "true");
  EXPECT_EQ(Stored("fullscreen", -1), 1);
  // From here the host refuses to switch. The stored value has to stay 1, or the next start would
  // open in a mode the player never got.
  appHost.switchWorks = false;
  EXPECT_EQ(Run("ToggleFullScreen()"), "false");
  EXPECT_EQ(Stored("fullscreen", -1), 1);
  appHost.fullScreen = false;
  // Stores the mode the host reports now, without asking it to switch, so it works although
  // switching still fails.
  GetApplication()->StoreFullScreen();
  EXPECT_EQ(Stored("fullscreen", -1), 0);
}

TEST_F(ApplicationTest, GameModesNameTheHiscoreList) {
  GApplication* app = Start();
  TVnHiscores* hiscores = app->GetHiscores();
  EXPECT_STREQ(hiscores->ListName().CStr(), "tansybrookmeadowempress_storymode");
  host.script.DoLuaString("SetCurrentGameMode(1)");
  EXPECT_EQ(app->GetGameMode(), 1);
  EXPECT_STREQ(hiscores->ListName().CStr(), "");
  // Modes outside the range are ignored and don't fall back to a default, so mode 1 stays after
  // both calls.
  host.script.DoLuaString("SetCurrentGameMode(2) SetCurrentGameMode(-1)");
  EXPECT_EQ(app->GetGameMode(), 1);
  host.script.DoLuaString("SetCurrentGameMode(0.9)");  // truncated to 0
  EXPECT_EQ(app->GetGameMode(), 0);
  EXPECT_STREQ(hiscores->ListName().CStr(), "tansybrookmeadowempress_storymode");
}

TEST_F(ApplicationTest, StartingWithTheStoredPlayerWritesNothing) {
  StorePlayers({"Ann", "Bob"}, 1);
  int writes = 0;
  // The hook counts saves, which shows that reading the stored player back at the start does not
  // write the same selection again.
  SetSaveHookForTesting([&](const str&) { ++writes; });
  GApplication* app = Start();
  EXPECT_EQ(writes, 0);
  EXPECT_STREQ(app->GetCurrentUserName().CStr(), "Bob");
  EXPECT_STREQ(app->GetHiscores()->PlayerName().CStr(), "Bob");
  // Selecting the player who is already current is no change and costs no write.
  app->SetCurrentUser(1);
  app->SetCurrentUser(2);  // no such player: nothing
  EXPECT_EQ(writes, 0);
  EXPECT_EQ(app->GetCurrentUser(), 1);
  app->SetCurrentUser(0);
  EXPECT_EQ(writes, 1);
  // Unlike an index past the end, -1 is accepted: it means no player, and it is stored like any
  // other change.
  app->SetCurrentUser(-1);
  EXPECT_EQ(app->GetCurrentUser(), -1);
  EXPECT_EQ(writes, 2);
  // The hook refers to the local counter, so it is removed before the counter goes out of scope.
  SetSaveHookForTesting(nullptr);
}

TEST_F(ApplicationTest, SelectingAPlayerReloadsTheirPopupHelp) {
  StorePlayers({"Ann", "Bob"}, 0);
  {
    TPrefs prefs(true);
    // Stored for player 1 only. A value of 1 means that this help no longer appears, so index 5 is
    // expected to be off for player 1 and on for player 0.
    prefs.SetInt("pheCOMPOST", 1, 1);
  }
  GApplication* app = Start();
  GLogicalMediator& hub = GLogicalMediator::Instance();
  EXPECT_TRUE(hub.IsPopupHelpEnabled(5));
  app->SetCurrentUser(1);
  EXPECT_FALSE(hub.IsPopupHelpEnabled(5));
  app->SetCurrentUser(0);
  EXPECT_TRUE(hub.IsPopupHelpEnabled(5));
}

TEST_F(ApplicationTest, TheThirteenScriptFunctionsAreBound) {
  Start();
  for (const char* name : {"ToggleFullScreen", "ToggleSoundMute", "SetCurrentGameMode", "GetNumUsers",
                           "CreateNewUser", "SetCurrentUser", "GetCurrentUserName", "ChangeCurrentUserName",
                           "DeleteUser", "IsNameInUse", "QuitToMainMenu", "IsFullScreen", "IsSoundMuted"}) {
    // An unbound name is nil in Lua, so type() would give "nil" and the trace names the function.
    EXPECT_EQ(Run((std::string("type(") + name + ")").c_str()), "function") << name;
  }
  host.script.DoLuaString("QuitToMainMenu()");  // no window manager: nothing
}

TEST_F(ApplicationTest, AnUnreadablePreferenceFileIsNotOverwrittenAtStart) {
  const std::string garbage = "IKEY\x05\x00\x00\x00not a record file";
  Put("user/prefs.dat", garbage);
  GApplication* app = Start();
  // An unreadable file counts as one without players, yet the file on disk stays as it is until
  // something has to be saved.
  EXPECT_EQ(app->GetNumUsers(), 0);
  EXPECT_EQ(Get("user/prefs.dat"), garbage);
  app->CreateNewUser("Ann");
  // The first write keeps a copy of what could not be read.
  EXPECT_EQ(Get("user/prefs.dat.bad"), garbage);
  EXPECT_NE(Get("user/prefs.dat"), garbage);
}

}  // namespace

// A score the scripts keep goes to the application's own hiscore list, the one the hiscore
// screen shows and saves, not to a second list of its own.
// A save that fails (a full disk) tells the player once in the run; the log has every one.
TEST_F(ApplicationTest, AFailedSaveShowsTheNoticeOnce) {
  std::vector<std::string> boxes;
  platform::SetMessageBoxHandler([&](const std::string& text, const std::string& caption, unsigned) {
    boxes.push_back(caption + ": " + text);
    return platform::kIdOk;
  });
  // The notice is limited to one in a run of the program, and tests share that run, so an earlier
  // failed save could otherwise have used it up.
  ResetSaveFailureNoticeForTesting();
  host.strings["save_failed_title"] = "Not saved";
  GApplication* app = Start();
  {
    // Room for the log's lines, not for the notes.
    FileSizeLimit full(50000);
    // Both values exceed the 50000 bytes allowed, so both saves fail. The second differs in length
    // and letter, so it is a real change and a second failure, which must not open a second box.
    app->GetPrefs()->SetString("notes", std::string(60000, 'n').c_str(), -1, true);
    app->GetPrefs()->SetString("notes", std::string(60001, 'm').c_str(), -1, true);
  }
  // Too large for a record: refused, and already told.
  std::vector<uint8_t> huge(kPrefsMaxRecord, 'h');
  app->GetPrefs()->SetBinary("huge", huge.data(), static_cast<int>(huge.size()), -1, true);
  // The handler refers to the local list, so it is removed before the first ASSERT, which would
  // leave the function on failure.
  platform::SetMessageBoxHandler(nullptr);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].compare(0, 11, "Not saved: "), 0) << boxes[0];
  EXPECT_NE(boxes[0].find("File too large"), std::string::npos) << boxes[0];
  std::string log = LogText();
  EXPECT_NE(log.find("The player is told that user:prefs.dat could not be saved (File too large)"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("Preference \"huge\""), std::string::npos);
}

TEST_F(ApplicationTest, AKeptScoreJoinsTheApplicationsHiscoreList) {
  GApplication* app = Start();
  host.script.DoLuaString("CreateNewUser('Ann')");
  TVnHiscores* list = app->GetHiscores();
  // The list may already hold entries, so the test compares the count with the one before.
  const int before = list->GetScoreCount(true);
  GStatistic tracker(&host.script, true);
  host.script.DoLuaString("CPP_StatisticKeepScore(4321, 1, 0, 0)");
  ASSERT_EQ(list->GetScoreCount(true), before + 1);
  int rank = 0, score = 0;
  uint8_t valid = 0;
  char name[64] = {0};
  char data[64] = {0};
  ASSERT_TRUE(list->GetScore(true, 0, &rank, name, sizeof name, &valid, &score, data, sizeof data));
  EXPECT_EQ(score, 4321);
  EXPECT_STREQ(name, "Ann");
}
