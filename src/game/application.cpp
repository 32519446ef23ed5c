/*
 * Keeps the game's one application object and links the preference store, the hiscore client, the
 * level hub and the host that stands for the running program. Player data stays in the store and
 * is read again by player index when needed, with index -1 for values that belong to no player,
 * such as the current player's index. Creating, deleting and restoring a player end in
 * SetCurrentUser, which stores the index and then passes the name to the hiscore client and the
 * volumes to the host and the hub. Code that runs without an application can hold a
 * GTemporaryPrefs, which GetGamePrefs then finds.
 */
#include "src/game/application.h"

#include <unistd.h>

#include <chrono>

#include "core/app/platform.h"
#include "core/base/debuglog.h"
#include "core/files/file.h"
#include "core/files/stringtable.h"
#include "core/files/prefs.h"
#include "core/net/hiscores.h"
#include "core/script/luabind.h"
#include "core/script/script.h"
#include "core/sound/soundmanager.h"
#include "core/ui/modalwindow.h"
#include "core/ui/windowmanager.h"
#include "src/game/corehost.h"
#include "src/game/mediator.h"
#include "platform/platform.h"

namespace {

// The platform is looked up again on each call, so this host can exist before the platform does.
// Without one, queries give false or null and commands do nothing.
class GPlatformAppHost : public GAppHost {
 public:
  bool SetFullScreen(bool full) override {
    TPlatform* p = TPlatform::GetInstance();
    return p && p->SetFullScreen(full);
  }
  bool IsFullScreen() override {
    TPlatform* p = TPlatform::GetInstance();
    return p && p->IsFullScreen();
  }
  void SetDisplay(int width, int height, bool fullScreen) override {
    if (TPlatform* p = TPlatform::GetInstance()) p->SetDisplay(width, height, fullScreen);
  }
  void SetGroupVolume(int group, float volume) override {
    TPlatform* p = TPlatform::GetInstance();
    if (TSoundManager* sound = p ? p->GetSoundManager() : nullptr) sound->SetGroupVolume(group, volume);
  }
  TWindowManager* GetWindowManager() override {
    TPlatform* p = TPlatform::GetInstance();
    return p ? p->GetWindowManager() : nullptr;
  }
  void Quit(int exitCode) override {
    if (TPlatform* p = TPlatform::GetInstance()) p->Quit(exitCode);
  }
};

// Returns a reference to the function's own static pointer, so callers both read and assign the
// host through it.
GAppHost*& InstalledHost() {
  static GAppHost* host = nullptr;
  return host;
}

GApplication*& Singleton() {
  static GApplication* app = nullptr;
  return app;
}

TPrefs*& TemporaryPrefs() {
  static TPrefs* prefs = nullptr;
  return prefs;
}

const char* const kGameModeNames[] = {"tansybrookmeadowempress_storymode", ""};

}  // namespace

GAppHost* GetAppHost() {
  static GPlatformAppHost platformHost;
  return InstalledHost() ? InstalledHost() : &platformHost;
}

void SetAppHost(GAppHost* host) { InstalledHost() = host; }

// --- The singleton -----------------------------------------------------------------------

GApplication* CreateApplication(const str& prefsFile) {
  FreeApplication();
  Singleton() = new GApplication(prefsFile);
  GLogicalMediator::Instance().LoadPopupHelpFlags();
  return Singleton();
}

GApplication* GetApplication() { return Singleton(); }

void FreeApplication() {
  delete Singleton();
  Singleton() = nullptr;
}

TPrefs* GetGamePrefs() {
  if (GApplication* app = GetApplication()) return app->GetPrefs();
  return TemporaryPrefs();
}

// An existing store, from the application or an outer GTemporaryPrefs, is borrowed and mOwned
// stays empty. A nested object therefore shares the outer store, and its destructor changes
// nothing.
GTemporaryPrefs::GTemporaryPrefs() : mPrevious(TemporaryPrefs()) {
  mPrefs = GetGamePrefs();
  if (!mPrefs) {
    mOwned = std::make_unique<TPrefs>(true);
    mOwned->SetUserIndexKey(kCurrentUserKey);
    mPrefs = mOwned.get();
    TemporaryPrefs() = mPrefs;
  }
}

GTemporaryPrefs::~GTemporaryPrefs() {
  if (mOwned) {
    // The shared pointer is put back before the store is destroyed, so GetGamePrefs cannot return
    // a store that is going away.
    TemporaryPrefs() = mPrevious;
    mOwned.reset();
  }
}

// --- Failed saves --------------------------------------------------------------------------

namespace {
bool gSaveFailureShown = false;  // the notice comes once in a run
}

void ShowSaveFailureNotice(const str& path, const str& reason) {
  if (gSaveFailureShown) return;
  // Set before the box opens, so a further failed save while it is showing does not open a second
  // one.
  gSaveFailureShown = true;
  GCoreHost* host = GetCoreHost();
  str text = host ? host->GetStringWithArgument("save_failed", reason) : str();
  // The built-in text covers a missing host, an empty string and the string table's missing-string
  // marker alike.
  if (text.IsEmpty() || text == str(kMissingStringText)) text = "The game could not be saved (" + reason + ").";
  str title = host ? host->GetString("save_failed_title") : str();
  if (title.IsEmpty() || title == str(kMissingStringText)) title = "Saving failed";
  LogPrintf("The player is told that %s could not be saved (%s)", path.CStr(), reason.CStr());
  platform::MessageBox(text.ToStdString(), title.ToStdString(), platform::kMbIconWarning);
}

void ResetSaveFailureNoticeForTesting() { gSaveFailureShown = false; }

// --- GApplication ------------------------------------------------------------------------

GApplication::GApplication(const str& prefsFile) {
  // Installed before the store exists, so a failed save is reported from the store's first moment.
  SetSaveFailureHandler(&ShowSaveFailureNotice);
  BindScriptFunctions();
  mPrefs = prefsFile.IsEmpty() ? std::make_unique<TPrefs>(true) : std::make_unique<TPrefs>(true, prefsFile);
  // Another instance's save may move the players: the current one moves with its block.
  mPrefs->SetUserIndexKey(kCurrentUserKey);
  mHiscores = std::make_unique<TVnHiscores>(true);
  mGameMode = 0;
  mHiscores->SetUserInfo(TVnHiscores::kListName, GameModeName(0));
  auto now = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
             static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
  // The two halves of the mixed clock value and the process id form the seed, so two instances
  // started at the same instant still draw different ids.
  uint32_t seed[3] = {static_cast<uint32_t>(now), static_cast<uint32_t>(now >> 32),
                      static_cast<uint32_t>(::getpid())};
  mRandom.SeedByArray(seed, 3);
  // Comes last because it uses the store and the hiscore client. With no stored player the index
  // is -1 and nothing is applied.
  SetCurrentUser(mPrefs->GetInt(kCurrentUserKey, -1, -1));
}

// The store saves itself when it goes. The script functions stay bound: the main window
// script does not run after this.
GApplication::~GApplication() {
  mPrefs.reset();
  mHiscores.reset();
  // Removed after the store is gone, so a failure of its final save still reaches the player.
  SetSaveFailureHandler(nullptr);
}

void GApplication::BindScriptFunctions() {
  TScript* main = GetCoreHost()->GetMainScript();
  if (!main) return;
  lua_State* L = main->GetState();
  LuaBindMember(L, "ToggleFullScreen", this, &GApplication::ToggleFullScreen);
  LuaBindMember(L, "ToggleSoundMute", this, &GApplication::ToggleSoundMute);
  LuaBindMember(L, "SetCurrentGameMode", this, &GApplication::SetCurrentGameMode);
  LuaBindMember(L, "GetNumUsers", this, &GApplication::GetNumUsers);
  LuaBindMember(L, "CreateNewUser", this, &GApplication::CreateNewUser);
  LuaBindMember(L, "SetCurrentUser", this, &GApplication::SetCurrentUser);
  LuaBindMember(L, "GetCurrentUserName", this, &GApplication::GetCurrentUserName);
  LuaBindMember(L, "ChangeCurrentUserName", this, &GApplication::ChangeCurrentUserName);
  LuaBindMember(L, "DeleteUser", this, &GApplication::DeleteUser);
  LuaBindMember(L, "IsNameInUse", this, &GApplication::IsNameInUse);
  LuaBindMember(L, "QuitToMainMenu", this, &GApplication::QuitToMainMenu);
  LuaBindMember(L, "IsFullScreen", this, &GApplication::IsFullScreen);
  LuaBindMember(L, "IsSoundMuted", this, &GApplication::IsSoundMuted);
}

str GApplication::GameModeName(int mode) {
  return mode == 0 || mode == 1 ? str(kGameModeNames[mode]) : str();
}

void GApplication::StoreInt(const char* key, int value, int user) { mPrefs->SetInt(key, value, user, true); }

bool GApplication::ToggleFullScreen() {
  GAppHost* host = GetAppHost();
  bool full = !host->IsFullScreen();
  // A refused switch leaves the stored choice as it was. The result tells whether the switch
  // worked, not which mode is now on.
  if (!host->SetFullScreen(full)) return false;
  StoreInt("fullscreen", full ? 1 : 0, -1);
  return true;
}

void GApplication::SendVolumes(float music, float effects) {
  GLogicalMediator& hub = GLogicalMediator::Instance();
  hub.PlaySoundEvent("Music Volume", music);
  hub.PlaySoundEvent("Sfx Volume", effects);
}

// Returns the new state, true when muted. The stored levels are not touched, so unmuting brings
// the old volumes back.
bool GApplication::ToggleSoundMute() {
  int user = GetCurrentUser();
  int music = mPrefs->GetInt("musiclevel", kDefaultVolume, user);
  int effects = mPrefs->GetInt("soundlevel", kDefaultVolume, user);
  int muted = (mPrefs->GetInt("soundoff", 0, user) + 1) % 2;
  // The C++ remainder keeps the sign: a stored -2 gives -1 % 2 = -1, which becomes 1 here.
  if (muted < 0) muted = -muted;  // a stored negative value
  StoreInt("soundoff", muted, user);
  if (muted == 1) {
    SendVolumes(0, 0);
    return true;
  }
  // Levels are stored in thousandths: the default 500 is sent as 0.5.
  SendVolumes(static_cast<float>(music) / 1000.0f, static_cast<float>(effects) / 1000.0f);
  return false;
}

void GApplication::SetCurrentGameMode(int mode) {
  if (mode != 0 && mode != 1) return;
  mGameMode = mode;
  mHiscores->SetUserInfo(TVnHiscores::kListName, GameModeName(mode));
}

int GApplication::GetNumUsers() const { return mPrefs->GetUserCount(); }

void GApplication::CreateNewUser(const str& name) {
  // The count is the index just past the last player: with three players (0 to 2) the new block is
  // 3. Its values are set without saving, and the volumes and mute are copied from the current
  // player.
  int n = GetNumUsers();
  int current = GetCurrentUser();
  mPrefs->SetString("name", name, n, false);
  mPrefs->SetInt("soundlevel", mPrefs->GetInt("soundlevel", kDefaultVolume, current), n, false);
  mPrefs->SetInt("musiclevel", mPrefs->GetInt("musiclevel", kDefaultVolume, current), n, false);
  mPrefs->SetInt("soundoff", mPrefs->GetInt("soundoff", 0, current), n, false);
  // The added 1 keeps the id above 0: a draw of 0 gives 1, and a draw of 0.5 gives 1073741823 + 1
  // = 1073741824. A draw just below 1 gives kMaxUniqId, which still fits an int.
  int id = static_cast<int>(mRandom.NextReal53() * static_cast<double>(kMaxUniqId)) + 1;
  // Stored with the choice of the player: a save may move the new block (another instance's
  // players come first), and the current player moves with it.
  mPrefs->SetInt("uniq_id", id, n, false);
  SetCurrentUser(n);
}

void GApplication::SetCurrentUser(int index) {
  // A negative index passes this check: it is stored as "no player", and the function stops before
  // applying a name or volumes.
  if (index >= GetNumUsers()) return;
  // Selecting the stored player again (as at start) writes nothing.
  if (GetCurrentUser() != index) {
    StoreInt(kCurrentUserKey, index, -1);
    index = GetCurrentUser();  // where the save put it
  }
  if (index < 0) return;
  mHiscores->SetUserInfo(TVnHiscores::kPlayerName, GetUserName(index));
  ApplyVolumes();
  // False during construction, when the singleton does not point here yet; CreateApplication loads
  // the flags itself.
  if (GetApplication() == this) GLogicalMediator::Instance().LoadPopupHelpFlags();
}

str GApplication::GetCurrentUserName() const { return GetUserName(GetCurrentUser()); }

void GApplication::ChangeCurrentUserName(const str& name) {
  mPrefs->SetString("name", name, GetCurrentUser(), true);
}

void GApplication::DeleteUser(int index) {
  // Done before the removal, while the index still names this player.
  GLogicalMediator::Instance().DeleteUserPictures(index);
  mPrefs->RemoveUser(index);
  int next = index - 1;
  // Deleting player 0 of three leaves two and selects 1, the last. Deleting the sole player gives
  // 0 - 1 = -1, which selects nobody.
  if (next < 0) next = GetNumUsers() - 1;
  SetCurrentUser(next);
}

bool GApplication::IsNameInUse(const str& name) const {
  for (int i = 0; i < GetNumUsers(); ++i) {
    if (GetUserName(i) == name) return true;
  }
  return false;
}

void GApplication::QuitToMainMenu() {
  TWindowManager* wm = GetAppHost()->GetWindowManager();
  if (!wm) return;
  // Each pop takes the top window off the stack; the root screen has no parent.
  for (TModalWindow* top = wm->GetTopModal(); top && top->GetParent(); top = wm->GetTopModal()) {
    TModalWindow* before = top;
    wm->PopModalsThrough(top->GetIdName());
    // The old pointer is compared but not dereferenced, since the window may be gone. Without this
    // check a window that stays on top would loop forever.
    if (wm->GetTopModal() == before) break;  // it could not be popped by its name
  }
}

bool GApplication::IsFullScreen() const { return GetAppHost()->IsFullScreen(); }

bool GApplication::IsSoundMuted() const { return mPrefs->GetInt("soundoff", 0, GetCurrentUser()) != 0; }

void GApplication::InitDisplay() {
  // Full screen is the default when nothing is stored; a stored value other than 1 means windowed.
  GetAppHost()->SetDisplay(kDisplayWidth, kDisplayHeight, mPrefs->GetInt("fullscreen", 1, -1) == 1);
}

// Records the state the host reports, so a change made outside ToggleFullScreen is kept too.
void GApplication::StoreFullScreen() { StoreInt("fullscreen", GetAppHost()->IsFullScreen() ? 1 : 0, -1); }

void GApplication::ApplyVolumes() {
  int user = GetCurrentUser();
  float effects = static_cast<float>(mPrefs->GetInt("soundlevel", kDefaultVolume, user)) / 1000.0f;
  float music = static_cast<float>(mPrefs->GetInt("musiclevel", kDefaultVolume, user)) / 1000.0f;
  GAppHost* host = GetAppHost();
  // The group volumes are set even when the player is muted; the mute acts through the volume
  // events sent to the hub below.
  host->SetGroupVolume(kEffectsGroup, effects);
  host->SetGroupVolume(0, effects);
  host->SetGroupVolume(kMusicGroup, music);
  if (mPrefs->GetInt("soundoff", 0, user) == 0) {
    SendVolumes(music, effects);
  } else {
    SendVolumes(0, 0);
  }
}

int GApplication::GetCurrentUser() const { return mPrefs->GetInt(kCurrentUserKey, -1, -1); }

str GApplication::GetUserName(int index) const { return mPrefs->GetString("name", "", index); }
