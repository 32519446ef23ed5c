/*
 * Checks the game state against recording handlers, a fake volume, real plug-in libraries and a
 * Lua state. The fixture makes a fresh singleton for every test and installs volume hooks, so the
 * mute rule's writes can be counted without a sound manager. The plug-in fixture adds a library
 * folder and a log file to that. The closing test uses no fixture and no hooks, so there the mute
 * rule reaches a real TSoundManager. Handlers given to RegisterHandler belong to the game state,
 * and the tests keep only borrowed pointers to them.
 */
#include "core/app/gamestate.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "core/base/debuglog.h"
#include "core/files/file.h"
#include "harness/test_env.h"
#include "platform/platform.h"

namespace {

// A handler that records what it is offered.
class RecordingHandler : public TGameStateHandler {
 public:
  RecordingHandler(std::vector<std::string>* log, const char* name, const char* takes = "")
      : log_(log), name_(name), takes_(takes) {}
  bool Set(const char* key, const char* value) override {
    log_->push_back(name_ + ":" + key + "=" + value);
    // True only for the one key named at construction. The offer is logged first, so a change this
    // handler takes still shows in the log.
    return takes_ == key;
  }
  const char* Get(const char* key, const char* value) override {
    // Returns a literal because the caller gets a bare pointer that has to stay valid after this
    // call.
    if (std::string(key) == "supplied") return "from-handler";
    return value;
  }
  bool Hold() override { return hold; }
  bool hold = false;

 private:
  std::vector<std::string>* log_;
  std::string name_;
  std::string takes_;
};

class GameStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    state_ = CreateGameStateForTesting();
    SetGameVolumeHooks([this] { return volume_; },
                       [this](float v) {
                         volume_ = v;
                         ++volumeWrites_;
                       });
  }
  void TearDown() override {
    DestroyGameState();
    // The hooks capture this fixture, so they must be gone before it is destroyed.
    SetGameVolumeHooks(nullptr, nullptr);
  }
  TGameState* state_ = nullptr;
  float volume_ = 0.8f;
  int volumeWrites_ = 0;
};

TEST_F(GameStateTest, PlusPlusKeysCountUp) {
  struct Case {
    const char* before;  // null = absent
    const char* stored;
  };
  // The old value is read as a number: "7" gives "8" and "-3" gives "-2", while an absent, empty
  // or non-numeric value counts as 0 and gives "1".
  for (const Case& c : {Case{"7", "8"}, Case{nullptr, "1"}, Case{"", "1"}, Case{"-3", "-2"},
                        Case{"abc", "1"}}) {
    // Each case needs a new store, or "level" would keep the previous result and the absent case
    // would not be absent.
    DestroyGameState();
    state_ = CreateGameStateForTesting();
    if (c.before) state_->SetState("level", c.before);
    // The value passed along with a "++" key plays no part in the result.
    state_->SetState("++level", "anything");
    EXPECT_EQ(state_->StoredValue("level").ToStdString(), c.stored) << (c.before ? c.before : "-");
    EXPECT_FALSE(state_->HasKey("++level"));
  }
  state_->SetState("+x", "5");  // a single "+" is an ordinary key
  EXPECT_EQ(state_->StoredValue("+x").ToStdString(), "5");
}

TEST_F(GameStateTest, AHandlerThatTakesAChangeHidesItFromLaterOnes) {
  std::vector<std::string> log;
  RegisterHandler(new RecordingHandler(&log, "first", "mute"));
  RegisterHandler(new RecordingHandler(&log, "second"));
  state_->SetState("level", "3");
  state_->SetState("mute", "1");
  // The order of the entries matters: "level" visits both handlers in registration order, and
  // "mute" ends at the first, which takes it.
  EXPECT_EQ(log, (std::vector<std::string>{"first:level=3", "second:level=3", "first:mute=1"}));
  // Stored, but the mute rule never ran.
  EXPECT_EQ(state_->StoredValue("mute").ToStdString(), "1");
  EXPECT_EQ(volumeWrites_, 0);
}

TEST_F(GameStateTest, ReadsPassThroughTheHandlers) {
  EXPECT_EQ(state_->GetState("never").ToStdString(), "");
  // Reading is not free of side effects: the GetState call above entered the key.
  EXPECT_TRUE(state_->HasKey("never"));
  std::vector<std::string> log;
  RegisterHandler(new RecordingHandler(&log, "h"));
  EXPECT_EQ(state_->GetState("supplied").ToStdString(), "from-handler");
  // StoredValue bypasses the handlers, so this shows that a handler's answer is handed to the
  // reader but not written back to the store.
  EXPECT_EQ(state_->StoredValue("supplied").ToStdString(), "");
}

TEST_F(GameStateTest, MuteRuleSavesTheVolumeOnceAndRestoresIt) {
  state_->SetState("mute", "0");  // never muted: nothing
  EXPECT_EQ(volumeWrites_, 0);
  state_->SetState("mute", "1");
  // The repeated mute must not save the volume again. It would save the 0 just written, and the
  // unmute below would bring back 0 instead of 0.8.
  state_->SetState("mute", "1");
  EXPECT_EQ(volumeWrites_, 1);
  EXPECT_EQ(volume_, 0.0f);
  // No handler is registered here, so this yes comes from the game state itself.
  EXPECT_TRUE(state_->QueryMuteGame());
  state_->SetState("mute", "0");
  EXPECT_EQ(volumeWrites_, 2);
  EXPECT_FLOAT_EQ(volume_, 0.8f);
  EXPECT_FALSE(state_->QueryMuteGame());
}

TEST_F(GameStateTest, QuestionsStopAtTheFirstYes) {
  std::vector<std::string> log;
  auto* a = new RecordingHandler(&log, "a");
  auto* b = new RecordingHandler(&log, "b");
  RegisterHandler(a);
  RegisterHandler(b);
  EXPECT_FALSE(state_->Hold());
  // The first handler still says no, so the yes has to come from asking on to the second. Both
  // pointers stay usable because the game state deletes its handlers only in TearDown.
  b->hold = true;
  EXPECT_TRUE(state_->Hold());
  EXPECT_FALSE(state_->QueryRestartMode());
  EXPECT_FALSE(state_->QueryJumpToMenu());
}

TEST_F(GameStateTest, WithoutAPlatformThereIsNoSingleton) {
  // SetUp has already made a singleton, so it must go before the null can be seen.
  DestroyGameState();
  EXPECT_EQ(GetGameState(), nullptr);
  // A singleton made by the test seam is returned by GetGameState even though no platform exists.
  state_ = CreateGameStateForTesting();
  EXPECT_EQ(GetGameState(), state_);
}

// --- Plug-in libraries -----------------------------------------------------------------------

class PluginTest : public GameStateTest {
 protected:
  void SetUp() override {
    GameStateTest::SetUp();
    platform::SetLibraryFolderForTesting(TB_WEB_TEST_LIB_DIR);
    log_ = tbtest::MakeTempDir("log");
    LogOpen(log_.c_str());
  }
  void TearDown() override {
    LogOpen(nullptr);
    platform::SetLibraryFolderForTesting("");
    ClearAssetIndex();
    // Comes last because it deletes the game state, and with it any plug-in handlers a test
    // registered.
    GameStateTest::TearDown();
  }
  static std::string Lib(const char* name) { return std::string(TB_WEB_TEST_LIB_DIR) + "/" + name; }
  std::string Log() const { return tbtest::ReadFile(log_ + "/logfile.txt"); }
  std::string log_;
};

TEST_F(PluginTest, APluginFromTheProgramFolderAnswersTheHandlerCalls) {
  auto* handler = new TDllGameState();
  ASSERT_TRUE(handler->Load(str(Lib("good.vnmod.so"))));
  // Registered ahead of the recorder, so the plug-in sees every change first and the recorder's
  // log shows just what the plug-in let through.
  RegisterHandler(handler);
  std::vector<std::string> log;
  RegisterHandler(new RecordingHandler(&log, "later"));

  state_->SetState("plugin:take", "1");  // taken by the plug-in
  state_->SetState("other", "2");
  EXPECT_EQ(log, std::vector<std::string>{"later:other=2"});
  EXPECT_EQ(state_->GetState("plugin:get").ToStdString(), "from-plugin");
  EXPECT_EQ(state_->GetState("other").ToStdString(), "2");
  EXPECT_FALSE(state_->QueryRestartMode());
  // The value lists the questions the plug-in is to answer with yes. The jump to the menu is not
  // in the list, so that answer stays no.
  state_->SetState("plugin:yes", "restart,hold,mute");
  EXPECT_TRUE(state_->QueryRestartMode());
  EXPECT_TRUE(state_->Hold());
  EXPECT_TRUE(state_->QueryMuteGame());
  EXPECT_FALSE(state_->QueryJumpToMenu());

  // Deleting the state calls DestroyHandler (the count lives in the still-loaded copy).
  void* lib = dlopen(Lib("good.vnmod.so").c_str(), RTLD_NOW);
  // The handle opened above holds its own reference to the library, so the counter can still be
  // called after the handler is deleted. It must not be called after dlclose.
  auto destroyed = reinterpret_cast<int (*)()>(dlsym(lib, "PluginDestroyed"));
  ASSERT_NE(destroyed, nullptr);
  DestroyGameState();
  // Replaces the deleted state so that state_ does not dangle.
  state_ = CreateGameStateForTesting();
  EXPECT_EQ(destroyed(), 1);
  dlclose(lib);
}

TEST_F(PluginTest, APluginWithoutDestroyHandlerIsNotUsed) {
  TDllGameState handler;
  EXPECT_FALSE(handler.Load(str(Lib("nodestroy.vnmod.so"))));
  // After a failed Load there is no plug-in object to call, so the handler must act like the base
  // class: take nothing, return the value it was given and answer no.
  EXPECT_FALSE(handler.Set("plugin:take", "1"));
  EXPECT_STREQ(handler.Get("plugin:get", "v"), "v");
  EXPECT_FALSE(handler.Hold());
}

TEST_F(PluginTest, PluginsOutsideTheProgramFolderAreIgnored) {
  std::string user = tbtest::MakeTempDir("user");
  SetFileFolders(str(user), str(user), str());
  std::string bytes = tbtest::ReadFile(Lib("good.vnmod.so"));
  ASSERT_FALSE(bytes.empty());
  // This is a byte-for-byte copy of the library that loads in the test above, so a refusal comes
  // from where the file lies and not from its contents.
  ASSERT_TRUE(tbtest::WriteFile(user + "/evil.vnmod.so", bytes));

  TDllGameState fromUser;
  EXPECT_FALSE(fromUser.Load("user:evil.vnmod.so"));
  EXPECT_NE(Log().find("Plug-in outside the program's folder ignored: user:evil.vnmod.so"),
            std::string::npos)
      << Log();
  TDllGameState fromCommon;
  EXPECT_FALSE(fromCommon.Load("common:evil.vnmod.so"));
  // The same file by absolute path is outside the program folder too.
  TDllGameState absolute;
  EXPECT_FALSE(absolute.Load(str(user + "/evil.vnmod.so")));
  // A link in the program folder pointing outside does not count either.
  std::string linkDir = tbtest::MakeTempDir("progdir");
  platform::SetLibraryFolderForTesting(linkDir);
  // The link's own path is inside the program folder and only its target is outside, so the rule
  // has to follow links before it compares folders.
  ASSERT_EQ(symlink((user + "/evil.vnmod.so").c_str(), (linkDir + "/link.vnmod.so").c_str()), 0);
  TDllGameState linked;
  EXPECT_FALSE(linked.Load(str(linkDir + "/link.vnmod.so")));
}

TEST_F(PluginTest, TheEntryStepRegistersEveryUsablePlugin) {
  EXPECT_EQ(LoadPluginHandlers(), 1);  // good.vnmod.so; nodestroy.vnmod.so is dropped
  ASSERT_EQ(GameStateHandlers().size(), 1u);
  // Shows that the one registered handler is the working plug-in and not merely an entry in the
  // list.
  EXPECT_EQ(state_->GetState("plugin:get").ToStdString(), "from-plugin");
  StoreStartupGameState("-x -y", "/common", "/user");
  EXPECT_EQ(state_->StoredValue("cmdline").ToStdString(), "-x -y");
  EXPECT_EQ(state_->StoredValue("commondatadir").ToStdString(), "/common");
  EXPECT_EQ(state_->StoredValue("userdatadir").ToStdString(), "/user");
}

}  // namespace

// --- Script globals ----------------------------------------------------------------------------
#include "core/app/gamestate_lua.h"
#include "lua/lauxlib.h"
#include "lua/lua.h"

namespace {

TEST_F(GameStateTest, ScriptsReadAndWriteThroughTheGlobals) {
  lua_State* L = lua_open();
  ASSERT_NE(L, nullptr);
  BindGameStateGlobals(L);
  state_->SetState("level", "4");
  // The "++" rule holds for scripts too: "level" goes from 4 to 5 and the 'x' is ignored.
  ASSERT_EQ(lua_dostring(L, "_SetState('++level', 'x'); got = GetState('level');"
                            "muted = QueryMuteGame(); restart = QueryRestartMode()"), 0);
  lua_pushstring(L, "got");
  lua_gettable(L, LUA_GLOBALSINDEX);
  EXPECT_STREQ(lua_tostring(L, -1), "5");
  lua_pop(L, 1);
  lua_pushstring(L, "muted");
  lua_gettable(L, LUA_GLOBALSINDEX);
  // An unset global is nil, which also converts to false, so the type is checked before the value.
  EXPECT_TRUE(lua_isboolean(L, -1));
  EXPECT_FALSE(lua_toboolean(L, -1));
  lua_pop(L, 1);
  // The number 1 reaches the game state as the text "1", which the mute rule accepts.
  ASSERT_EQ(lua_dostring(L, "_SetState('mute', 1); muted = QueryMuteGame()"), 0);
  lua_pushstring(L, "muted");
  lua_gettable(L, LUA_GLOBALSINDEX);
  EXPECT_TRUE(lua_toboolean(L, -1));
  lua_pop(L, 1);
  UnbindGameStateGlobals(L);
  lua_pushstring(L, "GetState");
  lua_gettable(L, LUA_GLOBALSINDEX);
  EXPECT_TRUE(lua_isnil(L, -1));
  lua_pop(L, 1);
  lua_close(L);
}

}  // namespace

// --- The sound manager's volume --------------------------------------------------------------
#include "core/sound/soundmanager.h"

namespace {

TEST(GameStateSoundTest, MuteTurnsTheCurrentSoundManagerDown) {
  // Must outlive the mute changes below, which write to whichever manager is current.
  TSoundManager sound;  // no device: volumes only
  ASSERT_EQ(CurrentSoundManager(), &sound);
  sound.SetVolume(0.7f);
  TGameState* state = CreateGameStateForTesting();
  state->SetState("mute", "1");
  EXPECT_EQ(sound.GetGroupVolume(-1), 0.0f);
  state->SetState("mute", "0");
  EXPECT_FLOAT_EQ(sound.GetGroupVolume(-1), 0.7f);
  // There is no fixture here to delete the singleton, and a leftover one would carry its values
  // into later tests.
  DestroyGameState();
}

}  // namespace
