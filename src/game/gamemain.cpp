/*
 * Runs the game from start-up to shutdown. RunGameMain registers window types and script
 * functions, starts the main script, the sound and the KOB module, and then passes each platform
 * event to GMainLoop until a quit event ends the loop. GMainLoop decides about closing, pausing
 * and cheat keys and reaches the rest of the game only through its host, which lets other code
 * stand in for the platform. The hooks, the window type table and the list of registered types are
 * kept for the whole process.
 */
#include "src/game/gamemain.h"

#include <cmath>
#include <exception>
#include <limits>
#include <utility>

#include "audio/api/vesk_exports.h"
#include "core/app/platform.h"
#include "core/app/platformdata.h"
#include "core/base/numeric.h"
#include "core/base/settings.h"
#include "core/files/file.h"
#include "core/files/stringtable.h"
#include "core/gfx/renderfront.h"
#include "core/script/luabind.h"
#include "core/ui/modalwindow.h"
#include "core/ui/slider.h"
#include "core/ui/windowmanager.h"
#include "core/ui/windowscript.h"
#include "lua/lualib.h"
#include "src/game/application.h"
#include "src/game/devtools.h"
#include "src/game/gamelog.h"
#include "src/game/gamemusic.h"
#include "src/game/kob.h"
#include "src/game/level.h"
#include "src/game/levelparts.h"
#include "src/game/mediator.h"
#include "src/game/particlewnd.h"
#include "src/game/scriptcall.h"
#include "src/game/statistic.h"
#include "src/gv/gvcontrols.h"
#include "src/gv/gvlayer.h"
#include "src/gv/gvscriptfuncs.h"

// --- the window types ----------------------------------------------------------------------

// Each type is the class's creator once the class is part of the game; the order is the
// registration order.
namespace {
std::vector<GWindowTypeEntry>& WindowTypeTable() {
  // An entry without a creator keeps its place in the order but is skipped at registration.
  // SetGameWindowCreator fills it in, so the table can change while the program runs.
  static std::vector<GWindowTypeEntry> types = {
      {"MainMenu", nullptr},                    // TMainMenu
      {"OptionsWindow", nullptr},               // TOptions
      {"Slider", &TSlider::Create},
      {"SoundSlider", nullptr},                 // TMouseEventSlider
      {"HiscoreWindow", nullptr},               // THiscore
      {"ChoosePlayerWindow", nullptr},          // TChoosePlayer
      {"CreditsWindow", nullptr},               // TCredits
      {"ProgressBar", nullptr},                 // TProgressBar
      {"ProgressBarWArrow", nullptr},           // TProgressBarWArrow
      {"GRIndicatorLabel", nullptr},
      {"GRoundIndicator", nullptr},
      {"Loader", nullptr},                      // TLoaderWindow
      {"GLevelLoaderWnd", nullptr},
      {"GGameWnd", nullptr},
      {"GGameCtrl", nullptr},
      {"GSeparateLayer", &GSeparateLayer::Create},
      {"GFlyText", nullptr},
      {"InterfaceEditor", nullptr},             // GControlEditor
      {"GSceneCtrl", nullptr},
      {"GGalleryWnd", nullptr},
      {"GStorehousePopupWnd", nullptr},
      {"TutorialWindow", nullptr},              // GTutorialWindow
      {"Label", nullptr},                       // GRIndicatorLabel's creator
      {"particle_layer", &particle_layer::Create},
      {"GFlyEmitter", &GFlyEmitter::Create},
      {"TPSimple", &TPSimple::Create},
      {"TPRoaming", &TPRoaming::Create},
      {"TPTiedToField", &TPTiedToField::Create},
      {"TPVOContoured", &TPVOContoured::Create},
      {"GVPortScroller", nullptr},
      {"GOrdersBar", nullptr},
      {"GOrdersBarItem", nullptr},
      {"GProductsBar", nullptr},
      {"GProductsBarItem", nullptr},
      {"GButtonEx", nullptr},
      {"GBunchWnd", nullptr},
      {"GLevelStatsValues", nullptr},
      {"GLevelTryAgainValues", nullptr},
      {"GMouseEventListener", nullptr},
      {"GShopWnd", nullptr},
      {"GShopWndItem", nullptr},
      {"GMapItem", nullptr},
      {"GVInterfaceLayer", &GVInterfaceLayer::Create},
      {"GVImage", &GVImage::Create},
      {"GVParticledImage", &GVParticledImage::Create},
      {"GVText", &GVText::Create},
      {"GVButton", &GVButton::Create},
      {"GVCheckBox", &GVCheckBox::Create},
      {"GVDragableButton", &GVDragableButton::Create},
      {"GVPopupHint", &GVPopupHint::Create},
      {"GVThumbnail", &GVThumbnail::Create},
      {"GMapWnd", nullptr},
      {"GComicsWnd", nullptr},
      {"GComicsItem", nullptr},
      {"GTrophyItem", nullptr},
      {"GTrophyRoomWnd", nullptr},
      {"GVBlinkButton", &GVBlinkButton::Create},
      {"GVFlyingScore", nullptr},
      {"GVProductInfoPopup", nullptr},
      {"GVProductIconPopup", nullptr},
      {"GVShopPopup", nullptr},
      {"GVOrderInfoImage", nullptr},
      {"GOrderQueuedAccelerator", nullptr},
      {"GResourceQueuedAccelerator", nullptr},
      {"GSmartAccelerator", nullptr},
      {"GOrdersBarPacifier", nullptr},
  };
  return types;
}

// Kept apart from the table because it is registered later, together with the script functions.
GWindowTypeEntry g_textEditWindowType = {"TextEdit", nullptr};  // TCustomTextEdit
}  // namespace

const std::vector<GWindowTypeEntry>& GameWindowTypes() { return WindowTypeTable(); }

const GWindowTypeEntry& TextEditWindowType() { return g_textEditWindowType; }

// Changes only the table. A script that was already given its types does not notice, so creators
// must be installed before RegisterGameWindowTypes runs. A null creator takes the type out of the
// next registration.
bool SetGameWindowCreator(const char* name, TWindowCreator creator) {
  if (str(g_textEditWindowType.name) == str(name)) {
    g_textEditWindowType.creator = creator;
    return true;
  }
  for (GWindowTypeEntry& entry : WindowTypeTable()) {
    if (str(entry.name) == str(name)) {
      entry.creator = creator;
      return true;
    }
  }
  GLOG(kLogError, "main",
       str::Format("No window type \"%s\" in the game's table, its creator is not installed", name));
  return false;
}

bool SetGameWindowCreators(std::initializer_list<GWindowTypeEntry> entries) {
  bool all = true;
  // The call stands before "&& all", so the remaining entries are still installed after one has
  // failed.
  for (const GWindowTypeEntry& entry : entries) all = SetGameWindowCreator(entry.name, entry.creator) && all;
  return all;
}

namespace {

// Holds just the types that really reached a script, in the order of registration.
std::vector<str>& Registered() {
  static std::vector<str> names;
  return names;
}

void RegisterType(TWindowScript* script, const GWindowTypeEntry& entry) {
  if (!entry.creator || !script) return;
  script->RegisterWindowType(entry.name, entry.creator);
  Registered().push_back(entry.name);
}

}  // namespace

namespace {

// The visual-object controls ask the level hub about the tutorial and report presses to it.
class GMediatorControlHost : public GVControlHost {
 public:
  bool IsControlBlockedByTutorial(const str& name) override {
    return GLogicalMediator::Instance().IsControlBlockedByTutorial(name);
  }
  void OnControlPressed(const str& name) override { GLogicalMediator::Instance().OnControlPressed(name); }
  void OnControlSound(const str& event) override { GLogicalMediator::Instance().PlaySoundEvent(event, 0); }
};

bool BindShine(TWindow* window, GVObject* object) {
  // The cast below is valid only for this class, so another kind of window is refused instead.
  if (!window->IsKindOf(TPVOContoured::GetClassId())) return false;
  static_cast<TPVOContoured*>(window)->SetVisualObject(object);
  return true;
}

}  // namespace

void InstallGameControlHooks() {
  // Static because a pointer to it is handed over and used long after this function has returned.
  static GMediatorControlHost host;
  SetGVControlHost(&host);
  SetGVShineBinder(&BindShine);
  // When the hub reports a change, the existing controls are set up again.
  GLogicalMediator::Instance().SetControlsChangedHook([] { GVChildDispatcher::Instance().ReinitControls(); });
}

void RegisterGameWindowTypes(TWindowScript* script) {
  InstallGameControlHooks();
  // The list is started afresh, so a second call does not double the names. It also drops the text
  // edit type, which therefore has to be registered afterwards.
  Registered().clear();
  for (const GWindowTypeEntry& entry : GameWindowTypes()) RegisterType(script, entry);
}

void RegisterTextEditWindowType(TWindowScript* script) { RegisterType(script, TextEditWindowType()); }

const std::vector<str>& RegisteredGameWindowTypes() { return Registered(); }

// --- the application ---------------------------------------------------------------------------

namespace {
GGameApplicationHooks DefaultApplicationHooks() {
  GGameApplicationHooks hooks;
  hooks.create = [](TPlatform*) { CreateApplication()->InitDisplay(); };
  hooks.applyVolumes = [] {
    // The application may not exist yet or any more, so the hook then does nothing.
    if (GApplication* app = GetApplication()) app->ApplyVolumes();
  };
  // The application reads the display's state itself.
  hooks.storeFullScreen = [](bool) {
    if (GApplication* app = GetApplication()) app->StoreFullScreen();
  };
  hooks.free = [] { FreeApplication(); };
  return hooks;
}
}  // namespace

GGameApplicationHooks& GameApplicationHooks() {
  static GGameApplicationHooks hooks = DefaultApplicationHooks();
  return hooks;
}

// An empty member falls back to its default, so the stored functions can be called without a
// check. Passing an empty set of hooks restores all the defaults.
void SetGameApplicationHooks(GGameApplicationHooks hooks) {
  GGameApplicationHooks defaults = DefaultApplicationHooks();
  GGameApplicationHooks& h = GameApplicationHooks();
  h.create = hooks.create ? std::move(hooks.create) : defaults.create;
  h.applyVolumes = hooks.applyVolumes ? std::move(hooks.applyVolumes) : defaults.applyVolumes;
  h.storeFullScreen = hooks.storeFullScreen ? std::move(hooks.storeFullScreen) : defaults.storeFullScreen;
  h.free = hooks.free ? std::move(hooks.free) : defaults.free;
}

// --- the pause policy ----------------------------------------------------------------------

GPausePolicy BuildPausePolicy() {
  // The names are those of the top modal window. Being listed at all allows Esc to open the pause
  // dialog and allows the stop dialog when the focus is lost. The value 1 also brings up the pause
  // dialog on a lost focus; with 0, as for "comics", only the stop dialog comes.
  return {
      {"game", 1},           {"TutorialModalWindow", 1}, {"newobj_info_wnd", 1},
      {"quick_buy_wnd_modal", 1}, {"popuphelp", 1},     {"comics", 0},
      {"mainmenu_dialog", 0}, {"trophy_room_dialog", 0}, {"shop_wnd_modal", 0},
      {"map_level_selector", 0}, {"creditswindow", 0},
  };
}

namespace {
bool PauseCondition(const GLevel* level, bool countStarted) {
  if (!level) return false;
  // The started state counts only on request. A level that has started but is not in play can be
  // paused with Esc, yet a lost focus does not pause it. Moving and placing objects count in both
  // cases.
  return level->IsInPlay() || (countStarted && level->IsPlayStarted()) || level->IsMoveModeOn() ||
         level->GetGameMode() == GGameMode::kPlacingNew;
}
}  // namespace

bool LevelPauseCondition(const GLevel* level) { return PauseCondition(level, true); }

bool LevelFocusPauseCondition(const GLevel* level) { return PauseCondition(level, false); }

// --- the main loop --------------------------------------------------------------------------

const char* const GMainLoop::kQuitDialogText =
    "if DisplayDialog({\"scripts/yesno.lua\", body = \"quitconfirm\", title = \"quittitle\", "
    "name = \"quit_dialog\"}) == \"yes\" then PostMessage(CreateNamedMessage(kQuitNow, \"Quit\")) end";
const char* const GMainLoop::kPauseDialogText = "DoModal('scripts/pause.lua')";
const char* const GMainLoop::kStopDialogText = "DoModal('scripts/stop_game.lua')";
// Names the stop dialog only, so a pause dialog opened along with it is not touched.
const char* const GMainLoop::kStopDialogPopText = "PopModal('stop_game');";

bool GMainLoop::HandleEvent(const TEvent& event) {
  if (event.type != kEventKeyDown) return Dispatch(event);
  // A key-down that changed the top modal window keeps its character from the new one (Esc
  // would cancel the pause dialog it opened). A key without a character (F-keys) leaves no
  // swallow to the next key's.
  str before, after;
  const bool hadTop = mHost->GetTopModalName(&before);
  // Taken back before the key is handled, so a mark left by an earlier key cannot eat this key's
  // character.
  mHost->SwallowNextChar(false);
  const bool goOn = Dispatch(event);
  const bool hasTop = mHost->GetTopModalName(&after);
  // Both the presence and the name are compared: opening the first window, closing the last one
  // and swapping one for another all count as a change.
  if (hasTop != hadTop || after != before) mHost->SwallowNextChar(true);
  return goOn;
}

bool GMainLoop::Dispatch(const TEvent& event) {
  // While the editor runs, events skip the game's own rules and go straight to the window manager.
  if (!mHost->IsEditorRunning()) {
    mHost->UpdateMusic();
    switch (event.type) {
      case kEventQuit:
        return false;
      case kEventClose:
        OnClose();
        break;
      case kEventKeyDown:
        // Esc is passed on to the window manager even when it opened the dialog, whereas a key
        // that ran a cheat ends here.
        if (event.a == 27) {
          OnEscape();
        } else if (OnCheatKey(event.a)) {
          return true;
        }
        break;
      case kEventFullScreen:
        mHost->StoreFullScreen(event.a != 0);
        break;
      case kEventActivation:
        OnActivation(event.a != 0);
        break;
      default:
        break;
    }
  }
  mHost->PassToWindowManager(event);
  return true;
}

// The launcher is polled for every event, which is also how the end of the editor gets noticed.
bool GMainLoopHost::IsEditorRunning() { return GProcessLauncher::Instance().Poll() == 1; }

bool GMainLoopHost::OfferCheatKey(int key) { return GLogicalMediator::Instance().OnCheatKey(key); }

void GMainLoopHost::SwallowNextChar(bool on) { TWindow::SetSwallowNextChar(on); }

// The playfield control of the level screen sees key-downs only while that screen is on top;
// a key that ran a cheat goes no further.
bool GMainLoop::OnCheatKey(int key) {
  str top;
  // The order matters: the key is offered only after the top window has proved to be "game", so
  // typing in a dialog cannot set off a cheat.
  return mHost->GetTopModalName(&top) && top == "game" && mHost->OfferCheatKey(key);
}

void GMainLoop::OnClose() {
  // A window in the background closes without a question.
  if (!mHost->IsForeground()) {
    mHost->Quit(0);
    return;
  }
  str top;
  // A second close request while the question is open must not stack another dialog on it.
  if (mHost->GetTopModalName(&top) && top == "quit_dialog") return;
  if (!mHost->CanAsk()) {
    // Nothing can ask: the window must still close.
    GLOG(kLogWarning, "main", "No quit dialog (no dialog library or no script loop to wait in); quitting at once");
    mHost->Quit(0);
    return;
  }
  // The loop goes on after this. A "yes" posts a quit message from the script.
  mHost->RunLua(kQuitDialogText);
}

void GMainLoop::OnEscape() {
  if (!LevelPauseCondition(mHost->GetLevel())) return;
  str top;
  // Only the presence of the name counts here, so windows listed with 0 can be paused with Esc
  // too.
  if (!mHost->GetTopModalName(&top) || !mPolicy.count(top)) return;
  mHost->OnTrackerPause();
  mHost->RunLua(kPauseDialogText);
}

// mStopped pairs the two directions. It is set only when the stop dialog was really opened, so a
// return without one neither pops a window nor sends "Unpause", and a repeated loss of focus does
// not open a second dialog.
void GMainLoop::OnActivation(bool active) {
  if (active) {
    if (!mStopped) return;
    mHost->RunLua(kStopDialogPopText);
    mStopped = false;
    mHost->SendAudioEvent("Unpause");
    return;
  }
  if (mStopped) return;
  str top;
  if (!mHost->GetTopModalName(&top)) return;
  auto it = mPolicy.find(top);
  if (it == mPolicy.end()) return;
  // The pause dialog comes first and the stop dialog after it, so that the stop dialog is on top
  // and is the one to go when the focus returns. The tracker is told only while it has a level
  // running.
  if (mHost->HasGameWnd() && it->second > 0) {
    if (mHost->IsTrackerLevelRunning()) mHost->OnTrackerPause();
    if (LevelFocusPauseCondition(mHost->GetLevel())) mHost->RunLua(kPauseDialogText);
  }
  mHost->RunLua(kStopDialogText);
  mStopped = true;
  mHost->SendAudioEvent("Pause");
}

// --- the script functions ------------------------------------------------------------------

namespace {

TWindowManager* Wm() { return TWindowManager::GetInstance(); }

TScript* MainScript() {
  TWindowManager* wm = Wm();
  return wm ? wm->GetScript() : nullptr;
}

void ScriptDump(str) {}

void RunScript(str text) {
  if (TScript* script = MainScript()) script->DoLuaString(text);
}

double ToInt(double value) {
  // NaN would pass through trunc unchanged, so it is turned into 0. Other values are cut toward
  // zero: -2.7 gives -2.
  if (std::isnan(value)) return 0;
  return std::trunc(value);
}

void SetPos(str name, int x, int y) {
  TWindowManager* wm = Wm();
  TWindow* root = wm ? wm->GetRootWindow() : nullptr;
  // A missing root or an unknown name is ignored, so a script may call this before its window
  // exists.
  if (!root) return;
  if (TWindow* window = root->FindChild(name)) window->MoveTo(x, y);
}

void PlayMusic(double, double) {}

bool ScriptFileExists(str path) { return FileExists(path); }

bool TopModalName(str* name) {
  TWindowManager* wm = Wm();
  TModalWindow* top = wm ? wm->GetTopModal() : nullptr;
  // The name is left alone when there is no modal window. Callers start with an empty string and
  // rely on that.
  if (!top) return false;
  *name = top->GetName();
  return true;
}

// Lets a script open the pause dialog under the same conditions as Esc. Unlike OnEscape it does
// not tell the tracker.
void ShowPauseMenuInGame() {
  GPausePolicy policy = BuildPausePolicy();
  if (!LevelPauseCondition(GLogicalMediator::Instance().GetLevel())) return;
  str top;
  if (!TopModalName(&top) || !policy.count(top)) return;
  if (TScript* script = MainScript()) script->DoLuaString(GMainLoop::kPauseDialogText);
}

void PopWndInPauseMenuWnd() {
  TScript* script = MainScript();
  if (!script) return;
  str top;
  if (!TopModalName(&top)) return;
  // With "game", a pause window and an options window on the stack, this pops the options, then
  // the pause window, and stops at "game". If neither end name is on the stack, the loop ends when
  // no window is left.
  while (top != "game" && top != "TutorialModalWindow") {
    ScriptCallWithString(script, "PopModal", top);
    // The popped window leaves the stack at once; a top that stays is not going away.
    str next;
    // The name is the only sign of progress, so two windows of the same name in a row also end the
    // loop.
    if (!TopModalName(&next) || next == top) return;
    top = next;
  }
}

// Digit groups of groupSize from the right, joined by the separator.
str FormatWithSeparator(int value, const str& separator, int groupSize) {
  // The sign is split off as text, so it is not counted as a digit, and the lowest int needs no
  // negation, which would overflow.
  std::string digits = std::to_string(value);
  std::string sign;
  if (!digits.empty() && digits[0] == '-') {
    sign = "-";
    digits.erase(0, 1);
  }
  // A group size of zero would divide by zero below, so such sizes give the plain number.
  if (groupSize <= 0) return str((sign + digits).c_str());
  std::string out;
  // The first group takes what does not fill a whole one: 1234567 in threes has 7 % 3 = 1, so "1"
  // comes first and then "234" and "567". A remainder of 0, as for 123456, means a full first
  // group; otherwise the text would begin with a separator.
  size_t first = digits.size() % static_cast<size_t>(groupSize);
  if (first == 0) first = static_cast<size_t>(groupSize);
  out = digits.substr(0, first);
  for (size_t i = first; i < digits.size(); i += static_cast<size_t>(groupSize)) {
    out += separator.ToStdString();
    out += digits.substr(i, static_cast<size_t>(groupSize));
  }
  return str((sign + out).c_str());
}

str NumberSeparator3Comma(double value) {
  // The fraction is dropped and not rounded, so 1999.9 is shown as 1999 with its separator.
  return FormatWithSeparator(TruncToInt(value), GLogicalMediator::Instance().GetDecimalSeparator(), 3);
}

str NumberSeparator(double value, str separator, int groupSize) {
  return FormatWithSeparator(TruncToInt(value), separator, groupSize);
}

}  // namespace

void BindGameScriptFunctions(TWindowScript* script) {
  if (!script) return;
  lua_State* L = script->GetState();
  // Opening the math library leaves values on the Lua stack, so the height is saved here and
  // restored afterwards.
  int top = lua_gettop(L);
  luaopen_math(L);
  lua_settop(L, top);
  LuaBindFunction(L, "ScriptDump", &ScriptDump);
  LuaBindFunction(L, "SetImageAlpha", &GVSetImageAlpha);
  LuaBindFunction(L, "RunScript", &RunScript);
  LuaBindFunction(L, "SetUnderlineDistance", &GVSetUnderlineDistance);
  LuaBindFunction(L, "ToInt", &ToInt);
  LuaBindFunction(L, "SetPos", &SetPos);
  LuaBindFunction(L, "PlayMusic", &PlayMusic);
  // Registered as a raw Lua function that gets the state itself, unlike the typed bindings around
  // it.
  lua_register(L, "CPP_Printf", &GVLuaPrintf);
  LuaBindFunction(L, "CPP_NumberSeparator3Comma", &NumberSeparator3Comma);
  LuaBindFunction(L, "CPP_NumberSeparator", &NumberSeparator);
  LuaBindFunction(L, "CPP_ShowPauseMenuInGame", &ShowPauseMenuInGame);
  // RegisterGameWindowTypes clears the list of registered names, so it has to run before this
  // function.
  RegisterTextEditWindowType(script);
  LuaBindFunction(L, "FileExists", &ScriptFileExists);
  LuaBindFunction(L, "ScriptDump", &ScriptDump);
  LuaBindFunction(L, "PopWndInPauseMenuWnd", &PopWndInPauseMenuWnd);
}

// --- start-up and shutdown -----------------------------------------------------------------

bool StartMainScript(TWindowScript* script, const str& file) {
  // The three ways to fail are told apart in the log. RunGameMain does not look at the result, so
  // the loop is entered even without a running script.
  if (!script) {
    GLOG(kLogError, "main", str::Format("No main window script for %s", file.CStr()));
    return false;
  }
  if (!FileExists(file)) {
    GLOG(kLogError, "main", str::Format("The main script %s is missing", file.CStr()));
    return false;
  }
  if (!script->RunScriptFile(file)) {
    GLOG(kLogError, "main", str::Format("The main script %s did not start", file.CStr()));
    return false;
  }
  return true;
}

str AudioDataFolder() {
  str dir = GetCurrentDir();
  // The slash is added only where it is missing: "/game" and "/game/" both give
  // "/game/assets/audio". An empty folder gives the relative "assets/audio".
  if (!dir.IsEmpty() && dir.CStr()[dir.Length() - 1] != '/') dir += "/";
  return dir + "assets/audio";
}

void ShutdownAudioAndKob(GVeskShutdownFunction veskShutdown, GKobModule& kob) {
  GLOG(kLogInfo, "main", "Prepare for VeskShutdown()");
  // Each shutdown has its own try block, so an exception from the sound does not keep the KOB
  // module from being freed.
  try {
    if (veskShutdown) veskShutdown();
    GLOG(kLogInfo, "main", "VeskShutdown ok.");
  } catch (...) {
    GLOG(kLogInfo, "main", "VeskShutdown error!");
  }
  GLOG(kLogInfo, "main", "Prepare for KOB shutdown");
  try {
    kob.FreeKob();
    GLOG(kLogInfo, "main", "KOB shutdown ok.");
  } catch (...) {
    GLOG(kLogInfo, "main", "KOB shutdown error!");
  }
}

namespace {

GGameEventHook& EventHook() {
  // A function-local static exists from its first use, so the hook can be set before GameMain
  // runs.
  static GGameEventHook hook;
  return hook;
}

std::function<bool()>& ForegroundHook() {
  static std::function<bool()> hook;
  return hook;
}

// Connects the loop's rules to the real platform, hub, tracker and scripts. It holds no state
// besides the platform pointer, which it does not own.
class PlatformLoopHost : public GMainLoopHost {
 public:
  explicit PlatformLoopHost(TPlatform* platform) : mPlatform(platform) {}
  bool IsTrackerLevelRunning() override { return GStatistic::Instance().IsLevelRunning(); }
  void OnTrackerPause() override { GStatistic::Instance().OnPause(true); }
  void UpdateMusic() override { GGameMusic::Instance().Update(); }
  bool IsForeground() override {
    // A hook that has been set replaces the platform's own answer completely.
    return ForegroundHook() ? ForegroundHook()() : mPlatform->IsForeground();
  }
  void Quit(int exitCode) override { mPlatform->Quit(exitCode); }
  bool GetTopModalName(str* name) override { return TopModalName(name); }
  bool CanAsk() override {
    TWindowManager* wm = Wm();
    TWindowScript* script = wm ? wm->GetScript() : nullptr;
    // The dialog gets its answer from a script that waits for messages. A main script that is not
    // yielded in that state could not take it, so OnClose then quits at once.
    if (!script || !script->IsYielded() || script->GetWaitState() != TWindowScript::kWaitingForMessage) {
      return false;
    }
    lua_State* L = script->GetState();
    lua_getglobal(L, "DisplayDialog");
    bool present = lua_isfunction(L, -1);
    // Removes the looked-up value again, whatever its type, so the stack keeps its height.
    lua_pop(L, 1);
    return present;
  }
  void RunLua(const str& text) override {
    if (TScript* script = MainScript()) script->DoLuaString(text);
  }
  GLevel* GetLevel() override { return GLogicalMediator::Instance().GetLevel(); }
  bool HasGameWnd() override { return GLogicalMediator::Instance().GetGameWnd() != nullptr; }
  void StoreFullScreen(bool fullScreen) override { GameApplicationHooks().storeFullScreen(fullScreen); }
  void SendAudioEvent(const str& name) override { GLogicalMediator::Instance().PlaySoundEvent(name, 0); }
  void PassToWindowManager(const TEvent& event) override {
    if (TWindowManager* wm = mPlatform->GetWindowManager()) wm->HandleEvent(event);
  }

 private:
  TPlatform* mPlatform;
};

// The game window when its title is the one given; none for an empty or unset title.
void* GameWindowHandle(TPlatform* platform, const str& title) {
  if (title.IsEmpty() || title == "#####") return nullptr;
  TPlatformData* data = platform->Impl();
  // The handle is given out only when the window really carries this title.
  if (!data || data->window.Title() != title.ToStdString()) return nullptr;
  return data->window.Handle();
}

void RunGameMain(TPlatform* platform) {
  if (TRenderFront* front = TRenderFront::Instance()) {
    front->SetOption("new_subtractive", "1");
    front->SetOption("fps", "0");
  }
  str title = platform->GetStringTable() ? platform->GetStringTable()->GetString("windowtitle") : str();
  // The title is set before the sound starts, because GameWindowHandle later compares the window's
  // title with the same text.
  platform->SetWindowTitle(title);
  GameApplicationHooks().create(platform);
  SetParticleFieldView(LevelFieldView());
  // Called only to make the tracker now, before the loop asks it about running levels.
  GStatistic::Instance();
  TWindowManager* wm = platform->GetWindowManager();
  TWindowScript* script = wm ? wm->GetScript() : nullptr;
  RegisterGameWindowTypes(script);
  BindGameScriptFunctions(script);
  // The hub may have been made before the script (by the class registrations).
  GLogicalMediator::Instance().BindScriptFunctions();
  // The maker is optional. What it makes is handed to the hub and is deleted after the loop ends.
  if (GNonModalWindowManagerMaker maker = NonModalWindowManagerMaker()) {
    GLogicalMediator::Instance().SetNonModalWindowManager(maker());
  }
  StartMainScript(script, "scripts/mainloop.lua");
  GLOG(kLogInfo, "main", "Prepare for VeskInit()");
  VeskInit(AudioDataFolder().CStr(), GameWindowHandle(platform, title));
  GLOG(kLogInfo, "main", "VeskInit()");
  // Volumes follow the start of the sound, which has to be running to take them.
  GameApplicationHooks().applyVolumes();
  GLogicalMediator::Instance().GetKobModule().LoadKob();
  if (script) {
    // Set after the main script has started, so these values replace what that script assigned up
    // to then.
    script->DoLuaString("gDebugMode = false;");
    script->DoLuaString("gMacBuild = false;");
  }
  GProcessLauncher::Instance().SetEditorClosedHandler([] { GLogicalMediator::Instance().OnEditorClosed(); });
  SetSetting("texturememorymax", "200000000");

  PlatformLoopHost host(platform);
  // The loop keeps a pointer to the host, which must therefore be declared first and outlive it.
  GMainLoop mainLoop(&host);
  for (;;) {
    TEvent event;
    platform->GetNextEvent(&event);
    // The hook gets the event by pointer and runs first, so it can change what the loop will see.
    if (GGameEventHook& hook = EventHook()) hook(&event);
    if (!mainLoop.HandleEvent(event)) break;
  }
  // The hub hears of the end first, while the sound, the KOB module and the application are still
  // there.
  GLogicalMediator::Instance().OnRunEnd();
  // Its script functions go while the main script still exists.
  delete GLogicalMediator::Instance().GetNonModalWindowManager();
  SetParticleFieldView(nullptr);
  ShutdownAudioAndKob(&VeskShutdown, GLogicalMediator::Instance().GetKobModule());
  // The application goes last, after the parts that may still use it.
  GameApplicationHooks().free();
}

}  // namespace

void SetGameEventHook(GGameEventHook hook) { EventHook() = std::move(hook); }

void SetGameForegroundHook(std::function<bool()> hook) { ForegroundHook() = std::move(hook); }

void GameMain(TPlatform* platform) {
  if (!platform) return;
  // An exception is logged and does not leave this function, so the caller regains control in the
  // normal way.
  try {
    RunGameMain(platform);
  } catch (const std::exception& e) {
    GLOG(kLogCritical, "main", str::Format("The game main ended by an exception: %s", e.what()));
  } catch (...) {
    GLOG(kLogCritical, "main", "The game main ended by an exception");
  }
}
