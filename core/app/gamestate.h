#pragma once
// The game state: a process-wide store of named text values shared by the engine, the
// scripts and the game-state handlers. Every change is offered to the handlers in
// registration order, every read passes through all of them, and four yes/no questions
// (mute, restart, jump to the menu, hold the game loop) go to them, the first yes deciding.
// Main thread only.
#include <functional>
#include <map>
#include <vector>

#include "core/base/str.h"
#include "core/app/vnmod.h"

// An observer of the game state. The base answers no to every question.
class TGameStateHandler {
 public:
  virtual ~TGameStateHandler() = default;
  // True: the change is handled and no later handler sees it.
  virtual bool Set(const char* key, const char* value) = 0;
  // The value to read for the key (by default the given one).
  virtual const char* Get(const char* key, const char* value) {
    (void)key;
    return value;
  }
  virtual bool QueryRestartMode() { return false; }
  virtual bool QueryJumpToMenu() { return false; }
  virtual bool QueryMuteGame() { return false; }
  virtual bool Hold() { return false; }
};

class TGameState {
 public:
  TGameState();
  virtual ~TGameState();
  TGameState(const TGameState&) = delete;
  TGameState& operator=(const TGameState&) = delete;

  // The stored value (an absent key is entered empty), passed through every handler's Get.
  str GetState(const str& key);
  // "++key" stores the key's value plus one; the change is offered to the handlers; an
  // unhandled "mute" change turns the sound down or back up.
  void SetState(const str& key, const str& value);
  void SetStateInt(const str& key, int value);

  bool QueryMuteGame();
  bool QueryRestartMode();
  bool QueryJumpToMenu();
  bool Hold();

  // The stored value without the handlers (tests, diagnostics); empty when absent.
  str StoredValue(const str& key) const;
  bool HasKey(const str& key) const;

 private:
  std::map<str, str> values_;
  float savedVolume_ = 0.0f;
};

// The singleton: made on the first call once the platform object exists, else null.
TGameState* GetGameState();
// Deletes the singleton and every registered handler (platform tear-down).
void DestroyGameState();
// Makes the singleton now, even before the platform object exists (the host link registers
// its handler early in start-up).
TGameState* EnsureGameState();
// Test seam: the same, for tests without a platform.
TGameState* CreateGameStateForTesting();

// Appends an owned handler (deleted with the game state).
void RegisterHandler(TGameStateHandler* handler);
// The registered handlers in order.
const std::vector<TGameStateHandler*>& GameStateHandlers();

// The sound volume the mute rules turn down and back up: the current sound manager's master
// volume (group -1), unless hooks are installed (tests). Without either the volume reads 1
// and writes are dropped.
using GameVolumeGetter = std::function<float()>;
using GameVolumeSetter = std::function<void(float)>;
void SetGameVolumeHooks(GameVolumeGetter getter, GameVolumeSetter setter);
float GetGameVolume();
void SetGameVolume(float volume);

// A handler made by a plug-in library (a shared object whose name contains ".vnmod").
// Libraries load only from the program's own folder (or its asset folder), by absolute path;
// names under "user:", "common:" or "desktop:" are refused with a log line.
class TDllGameState : public TGameStateHandler {
 public:
  TDllGameState();
  ~TDllGameState() override;

  // Resolves the engine path, loads the library, needs both exports and a handler object.
  bool Load(const str& enginePath);

  bool Set(const char* key, const char* value) override;
  const char* Get(const char* key, const char* value) override;
  bool QueryRestartMode() override;
  bool QueryJumpToMenu() override;
  bool QueryMuteGame() override;
  bool Hold() override;

 private:
  void* library_ = nullptr;
  VnCreateHandlerFn create_ = nullptr;
  VnDestroyHandlerFn destroy_ = nullptr;
  VnHandler* object_ = nullptr;
};

// --- Engine entry steps --------------------------------------------------------------------
// Every ".vnmod" library of the program's folder (PluginLibraryPaths, core/app/platform.h) is
// loaded as a plug-in and registered when it loads. Returns the number registered.
int LoadPluginHandlers();
// Stores "cmdline", "commondatadir" and "userdatadir".
void StoreStartupGameState(const char* commandLine, const str& commonFolder,
                           const str& userFolder);
