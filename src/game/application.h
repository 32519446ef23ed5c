#pragma once
// GApplication: the game's application object. It owns the per-user preference store and
// the hiscore client, keeps the players (the user blocks of the store), the current player
// with their volumes and sound mute, the full-screen choice and the game mode, and gives
// them to the screen scripts as global functions. The game main creates and frees it.
#include <memory>

#include "core/base/random.h"
#include "core/base/str.h"

class TPrefs;
class TVnHiscores;
class TWindowManager;

// What the application asks of the running program: the display, the sound groups, the
// window manager and the quit request. The platform serves them by default; tests install
// their own.
class GAppHost {
 public:
  virtual ~GAppHost() = default;
  virtual bool SetFullScreen(bool full) = 0;
  virtual bool IsFullScreen() = 0;
  virtual void SetDisplay(int width, int height, bool fullScreen) = 0;
  virtual void SetGroupVolume(int group, float volume) = 0;
  // Null when there is none.
  virtual TWindowManager* GetWindowManager() = 0;
  virtual void Quit(int exitCode) = 0;
};

GAppHost* GetAppHost();
// Null restores the platform's.
void SetAppHost(GAppHost* host);

class GApplication {
 public:
  static constexpr int kDisplayWidth = 800;
  static constexpr int kDisplayHeight = 600;
  static constexpr int kDefaultVolume = 500;
  // Sound-manager groups: effects (also group 0) and music.
  static constexpr int kEffectsGroup = 1000;
  static constexpr int kMusicGroup = 1001;
  static constexpr int kMaxUniqId = 2147483646;

  // The store is "user:prefs.dat" unless a file name is given (tests).
  explicit GApplication(const str& prefsFile = str());
  ~GApplication();
  GApplication(const GApplication&) = delete;
  GApplication& operator=(const GApplication&) = delete;

  TPrefs* GetPrefs() const { return mPrefs.get(); }
  TVnHiscores* GetHiscores() const { return mHiscores.get(); }
  int GetGameMode() const { return mGameMode; }
  // The hiscore client's user field 2 for a mode ("" for mode 1).
  static str GameModeName(int mode);

  // Script functions.
  bool ToggleFullScreen();
  bool ToggleSoundMute();
  void SetCurrentGameMode(int mode);
  int GetNumUsers() const;
  void CreateNewUser(const str& name);
  void SetCurrentUser(int index);
  str GetCurrentUserName() const;
  void ChangeCurrentUserName(const str& name);
  void DeleteUser(int index);
  bool IsNameInUse(const str& name) const;
  void QuitToMainMenu();
  bool IsFullScreen() const;
  bool IsSoundMuted() const;

  // Native operations.
  void InitDisplay();
  void StoreFullScreen();
  void ApplyVolumes();
  int GetCurrentUser() const;
  str GetUserName(int index) const;

  // The generator of new players' "uniq_id" (seeded from the clock).
  TRandom& GetRandom() { return mRandom; }

 private:
  void BindScriptFunctions();
  // Stores an integer and writes the file at once when it changed.
  void StoreInt(const char* key, int value, int user);
  void SendVolumes(float music, float effects);

  std::unique_ptr<TPrefs> mPrefs;
  std::unique_ptr<TVnHiscores> mHiscores;
  int mGameMode = 0;
  TRandom mRandom;
};

// Deletes an existing application, makes a new one the singleton and lets the level hub
// reload the player's popup-help flags.
GApplication* CreateApplication(const str& prefsFile = str());
GApplication* GetApplication();
// Deletes the application (its store saves itself).
void FreeApplication();

// Tells the player, once in a run, that user data could not be saved (a message box with the
// strings "save_failed_title" and "save_failed", the reason as its argument). The application
// installs it as the file layer's save-failure handler while it exists.
void ShowSaveFailureNotice(const str& path, const str& reason);
void ResetSaveFailureNoticeForTesting();

// The preference store of the game: the application's, else the temporary store of a
// The shared preference that holds the current player's index.
constexpr const char* kCurrentUserKey = "curuser";

// GTemporaryPrefs in scope; null when neither exists.
TPrefs* GetGamePrefs();

// The application's store, or, while there is no application, a store of its own for the
// lifetime of this object (it saves when it goes).
class GTemporaryPrefs {
 public:
  GTemporaryPrefs();
  ~GTemporaryPrefs();
  GTemporaryPrefs(const GTemporaryPrefs&) = delete;
  GTemporaryPrefs& operator=(const GTemporaryPrefs&) = delete;
  TPrefs* Get() const { return mPrefs; }

 private:
  std::unique_ptr<TPrefs> mOwned;
  TPrefs* mPrefs = nullptr;
  TPrefs* mPrevious = nullptr;
};
