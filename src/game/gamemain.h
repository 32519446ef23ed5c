#pragma once
// The game main: prepares the engine for the game (window title, display, window types,
// script functions, the main script, the audio library, the volumes, the outside module),
// runs the main loop and shuts down in order.
#include <functional>
#include <initializer_list>
#include <map>
#include <vector>

#include "core/base/event.h"
#include "core/base/str.h"
#include "core/ui/window.h"

class GKobModule;
class GLevel;
class TPlatform;
class TWindowScript;

// --- the window types ----------------------------------------------------------------------
struct GWindowTypeEntry {
  const char* name;
  // Null while the class is not part of the game yet: the type is not registered.
  TWindowCreator creator;
};
// The game's window types in registration order (without "TextEdit", which is registered
// between the script functions).
const std::vector<GWindowTypeEntry>& GameWindowTypes();
const GWindowTypeEntry& TextEditWindowType();
// The classes above the game core install their creators here before the types are
// registered. A name the table does not hold is refused with an error line naming it.
[[nodiscard]] bool SetGameWindowCreator(const char* name, TWindowCreator creator);
// Each entry installed in turn; false when any was refused (each refusal logged).
[[nodiscard]] bool SetGameWindowCreators(std::initializer_list<GWindowTypeEntry> entries);
// Lets the visual-object controls reach the level hub (tutorial blocks, pressed buttons, the
// re-initialisation after the block lists change) and contour particle windows.
void InstallGameControlHooks();
// Installs the control hooks, then registers the types that have a creator.
void RegisterGameWindowTypes(TWindowScript* script);
void RegisterTextEditWindowType(TWindowScript* script);
// Test hook: the names registered by the two calls above, in order.
const std::vector<str>& RegisteredGameWindowTypes();

// --- the script functions ------------------------------------------------------------------
// The math library and the global functions of the main window script.
void BindGameScriptFunctions(TWindowScript* script);

// --- the application -------------------------------------------------------------------------
// What the game main asks of the application singleton (GApplication by default; tests
// replace it).
struct GGameApplicationHooks {
  std::function<void(TPlatform* platform)> create;  // the singleton with its 800 x 600 display
  std::function<void()> applyVolumes;
  std::function<void(bool fullScreen)> storeFullScreen;
  std::function<void()> free;
};
void SetGameApplicationHooks(GGameApplicationHooks hooks);
GGameApplicationHooks& GameApplicationHooks();

// --- the main loop --------------------------------------------------------------------------
// The modal windows over which the pause dialog may open; 1 also on losing the foreground.
using GPausePolicy = std::map<str, int>;
GPausePolicy BuildPausePolicy();
// Esc and the scripts' pause: a level exists and it is in play (modes 3 to 6), its play has
// started, it is in move mode or it places a new object (mode 11).
bool LevelPauseCondition(const GLevel* level);
// Losing the foreground: the same without the play-started flag.
bool LevelFocusPauseCondition(const GLevel* level);

// What the loop reads and does outside itself; the platform's by default.
class GMainLoopHost {
 public:
  virtual ~GMainLoopHost() = default;
  // The developer tools' external editor is running (then the loop only passes events on);
  // polls the launcher by default.
  virtual bool IsEditorRunning();
  virtual void UpdateMusic() = 0;
  virtual bool IsForeground() = 0;
  virtual void Quit(int exitCode) = 0;
  // False when there is no top modal window.
  virtual bool GetTopModalName(str* name) = 0;
  // The main window script can ask a question: it has the dialog library ("DisplayDialog")
  // and a coroutine that waits for messages, in which the dialog waits for its answer.
  virtual bool CanAsk() = 0;
  virtual void RunLua(const str& text) = 0;
  virtual GLevel* GetLevel() = 0;
  virtual bool HasGameWnd() = 0;
  virtual void StoreFullScreen(bool fullScreen) = 0;
  virtual void SendAudioEvent(const str& name) = 0;
  virtual void PassToWindowManager(const TEvent& event) = 0;
  // The usage tracker.
  virtual bool IsTrackerLevelRunning() { return false; }
  virtual void OnTrackerPause() {}
  // A key-down offered to the level screen's cheats; true when a cheat ran (the level hub's
  // by default).
  virtual bool OfferCheatKey(int key);
  // The character event that follows the key-down goes nowhere, or (false) goes on as usual
  // (the window system's swallow).
  virtual void SwallowNextChar(bool on);
};

class GMainLoop {
 public:
  explicit GMainLoop(GMainLoopHost* host) : mHost(host), mPolicy(BuildPausePolicy()) {}
  // One pass for the event; false when it was the quit event (not passed on).
  bool HandleEvent(const TEvent& event);
  bool IsStopped() const { return mStopped; }

  static const char* const kQuitDialogText;
  static const char* const kPauseDialogText;
  static const char* const kStopDialogText;
  static const char* const kStopDialogPopText;

 private:
  bool Dispatch(const TEvent& event);
  void OnClose();
  void OnEscape();
  bool OnCheatKey(int key);
  void OnActivation(bool active);

  GMainLoopHost* mHost;
  GPausePolicy mPolicy;
  bool mStopped = false;
};

// --- start-up and shutdown -------------------------------------------------------------------
// The main script file started as the main window script's coroutine; false (with an ERROR
// line) when it is missing or did not start.
bool StartMainScript(TWindowScript* script, const str& file);
// The audio library's data folder: "assets/audio" of the current (program) folder.
str AudioDataFolder();
// The audio library stopped and the outside module released, each guarded, with the log lines.
using GVeskShutdownFunction = void (*)();
void ShutdownAudioAndKob(GVeskShutdownFunction veskShutdown, GKobModule& kob);

// The body of the main callback; returns when the quit event has been handled.
void GameMain(TPlatform* platform);

// Test hook: sees (and may replace) each engine event before the main loop handles it.
using GGameEventHook = std::function<void(TEvent* event)>;
void SetGameEventHook(GGameEventHook hook);
// Test hook: answers in place of the platform whether the game window is in the foreground
// (a headless window never is).
void SetGameForegroundHook(std::function<bool()> hook);
