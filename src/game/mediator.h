#pragma once
// GLogicalMediator: the level hub, through which game code finds the current level and its
// managers. It owns the scene manager, the action planner, the upgrades manager and the
// navigation grid once they are installed at start-up, the tutorial processor its maker
// makes, and the gallery (its own unless another is installed); it holds the game-data holder and, while the level screen exists, its control,
// window and modal window. It forwards tutorial actions, sends sound events, shows the
// level results and loads and unloads levels with their managers.
#include <functional>
#include <map>
#include <memory>
#include <set>

#include "core/base/str.h"
#include "core/base/vec.h"
#include "src/game/cheats.h"
#include "src/game/kob.h"

class GActionPlannerBase;
class GBunchWndBase;
class GGalleryBase;
class GGameCtrlBase;
class GGameData;
class GGameObject;
class GGameWndBase;
class GLevel;
class GNavigationGridBase;
class GNonModalWindowManagerBase;
class GSceneManagerBase;
class GTutorialProcessorBase;
class GUpgradesManagerBase;
class GVObject;
class TAnimTask;
class TLuaTable;
class TTaskList;
struct GOrderInfo;

// The template with its first "%s" replaced by the text; nothing else of it is interpreted.
str FillMoneyTemplate(const str& tmpl, const str& text);

// The start-up loader window while it runs: a level created meanwhile queues the base types
// of its objects with it, and the loader prepares them one by one.
class GLoaderWndBase {
 public:
  virtual ~GLoaderWndBase() = default;
  virtual void QueuePreload(const str& objectType) = 0;
};

class GLogicalMediator {
 public:
  static GLogicalMediator& Instance();
  ~GLogicalMediator();
  GLogicalMediator(const GLogicalMediator&) = delete;
  GLogicalMediator& operator=(const GLogicalMediator&) = delete;

  // The managers, installed at start-up (the hub owns them; the non-modal window manager
  // stays its creator's).
  void SetSceneManager(std::unique_ptr<GSceneManagerBase> manager);
  void SetActionPlanner(std::unique_ptr<GActionPlannerBase> planner);
  void SetUpgradesManager(std::unique_ptr<GUpgradesManagerBase> manager);
  void SetNavigationGrid(std::unique_ptr<GNavigationGridBase> grid);
  void SetTutorialProcessor(std::unique_ptr<GTutorialProcessorBase> tutorial);
  void SetGallery(std::unique_ptr<GGalleryBase> gallery);
  // The scene manager and the action planner from the installed makers, where missing.
  void MakeLevelManagers();
  void SetNonModalWindowManager(GNonModalWindowManagerBase* manager) { mNonModalWindows = manager; }
  GSceneManagerBase* GetSceneManager() const { return mSceneManager.get(); }
  GActionPlannerBase* GetActionPlanner() const { return mActionPlanner.get(); }
  GUpgradesManagerBase* GetUpgradesManager() const { return mUpgradesManager.get(); }
  GNavigationGridBase* GetNavigationGrid() const { return mNavigationGrid.get(); }
  GTutorialProcessorBase* GetTutorialProcessor() const { return mTutorial.get(); }
  GGalleryBase* GetGallery() const { return mGallery.get(); }
  GNonModalWindowManagerBase* GetNonModalWindowManager() const { return mNonModalWindows; }
  GKobModule& GetKobModule() { return mKob; }

  // Access and registration.
  void SetGameData(GGameData* holder);
  GGameData* GetGameData() const { return mGameData; }
  // Also takes the current top modal window as the level screen's.
  void SetGameCtrl(GGameCtrlBase* control);
  void SetGameWnd(GGameWndBase* window) { mGameWnd = window; }
  void SetBunchWnd(GBunchWndBase* window) { mBunchWnd = window; }
  GBunchWndBase* GetBunchWnd() const { return mBunchWnd; }
  void SetLoaderWnd(GLoaderWndBase* window) { mLoaderWnd = window; }
  GLoaderWndBase* GetLoaderWnd() const { return mLoaderWnd; }
  void ClearWindows();
  GGameCtrlBase* GetGameCtrl() const { return mGameCtrl; }
  GGameWndBase* GetGameWnd() const { return mGameWnd; }
  GLevel* GetLevel() const;
  bool IsGameDataIdle() const;
  TVec2 GetFieldOffset() const;
  // Onto the level screen's task list, which then owns the task; false when either is missing.
  bool AddWindowTask(TAnimTask* task);
  void DeleteUserPictures(int player);
  void LoadLevelUpgrades(int levelNumber, bool editor, TLuaTable* table);
  void AttachToLevelAnimation(GVObject* visual);
  void DetachObject(GGameObject* object);

  // Sound, music and links.
  void PlaySoundEvent(const str& name, double value);
  void PlayMusicTrack(const str& name);
  void OpenURLInBrowser(const str& url);

  // Tutorial-action reports (dropped without a tutorial processor).
  bool OnTutorialClick(GGameObject* object);
  void OnObjectCreated(GGameObject* object);
  void OnTutorialAction(GGameObject* object, const str& action);
  void OnControlPressed(const str& name);
  void OnOrderAccepted(int kind);
  void OnOrderSold(int kind);
  void OnHeartLost();
  void OnDriveUpClientBegin();
  void OnDriveUpClientEnd();
  void OnPhoneClientBegin();
  void OnLifeCycleAction(GGameObject* object, const str& state);
  void OnGameModeAction(const str& name);
  void OnZoomAction(bool on);
  void OnScrollLimit();
  void ReportTutorialAction(const str& action);

  // Texts.
  const str& GetDecimalSeparator();
  // The money template ("currency_number" or "currency_string"), one "%s" for the amount.
  const str& FormatMoney(bool number);
  str OrderToLuaText(const GOrderInfo& order) const;

  // Level lifetime.
  void OnLevelLoaded(GLevel* level);
  void OnPlayStarted();
  void UnloadLevel(GLevel* level, bool keepTutorialBlock);
  bool RestartLevel();
  void OnLevelEnd(int result);
  void ShowLevelResult(int result);
  void SetAlertTint(float fraction);
  float GetAlertFraction() const { return mAlertFraction; }
  void ShowBunchWnd(int orderId);
  void LoadNewObjectsInGame();
  void SaveNewObjectsInGame();
  int GetNewObjectCount(const str& key) const;
  void SetNewObjectCount(const str& key, int level);
  const std::map<str, int>& GetNewObjectsInGame() const { return mNewObjectsInGame; }

  // Popup help: shown only as the answer to a click (the gate is open around its dispatch),
  // the first time and then every third time (events 3, 5, 7: every time; 4, 8, 9: again
  // only after 100 more), until the player turns it off.
  // Event 13: a plant clicked while it grows and wants nothing yet. Clicks a free walker
  // cannot take for her hands, kept until she can: 14 her hands are full, 15 the seed in them
  // goes back to its sac first, 16 the seed in them stays there (plant it first). 17: a click
  // that wants something brought when no object has it to give (an empty pot stack). 18: the
  // first click on a cow says what she wants and gives (once per player, as 4, 8 and 9).
  static constexpr int kStorehouseFullHint = 7;
  static constexpr int kNotReadyHint = 13;
  static constexpr int kHandsFullHint = 14;
  static constexpr int kSeedBackHint = 15;
  static constexpr int kSeedInHandHint = 16;
  static constexpr int kNothingToBringHint = 17;
  static constexpr int kCowHint = 18;
  static constexpr int kLastPopupHelp = 18;
  void SetClickPopupHelp() { mPopupGate = true; }
  void ClearClickPopupHelp() { mPopupGate = false; }
  bool IsPopupGateOpen() const { return mPopupGate; }
  void ShowPopupHelp(int eventId);
  void SetPopupHelpEnabled(int eventId, bool enabled);
  // The current player's settings decide which events are enabled; then the level's
  // tutorials are unloaded.
  void LoadPopupHelpFlags();
  bool IsPopupHelpEnabled(int eventId) const;
  int GetPopupCountdown(int eventId) const;
  // Every event is due again at its next click (the enabled flags stay).
  void ResetPopupCountdowns();
  // The player setting of an event ("" when it has none).
  static str PopupHelpSetting(int eventId);

  // Tutorials: the shared "scripts/levels/tutorials.lua" once, and the level's
  // "scripts/levels/tutorial_%02d.lua". The processor is made by the installed maker
  // (TutorialProcessorMaker) on the first load; without the shared file there is none.
  void LoadLevelTutorials(int levelNumber);
  void UnloadTutorial();
  const str& GetTutorialFile() const { return mTutorialFile; }
  // Stores "tutorial_" + name for the player with the current level's number (1 without one).
  void SaveTutorialFlag(const str& name);
  void HideTutorialArrows();
  // The level's arrow of that id at the middle of the rectangle's top edge, pointing down;
  // where it would stand above the part of the screen the HUD leaves clear, at the middle of
  // the bottom edge, pointing up.
  bool PlaceTutorialArrow(int arrowId, const TRect& rect, bool show);
  // Moves the arrow, keeping its state but for the way it points (an arrow following its
  // object).
  void MoveTutorialArrow(int arrowId, const TRect& rect);
  // The bouquet window's item of that name, each edge truncated; false without the window
  // or the item.
  bool GetBunchItemRect(const str& name, TRect* rect) const;

  // Tutorial control lists and flags set by the scripts.
  bool IsControlBlockedByTutorial(const str& name) const;
  // {names..., append = bool, erase = bool}: adds, removes or (neither) replaces.
  void SetTutorialBlockControlList(TLuaTable* table);
  void SetTutorialNotBlockControlList(TLuaTable* table);
  // Called after the lists change, so that controls re-read their state.
  void SetControlsChangedHook(std::function<void()> hook) { mControlsChanged = std::move(hook); }
  void SetRefuseClickBlock(bool block);
  bool GetRefuseClickBlock() const { return mRefuseClickBlock; }
  const std::set<str>& GetBlockedControls() const { return mBlockedControls; }
  const std::set<str>& GetNotBlockedControls() const { return mNotBlockedControls; }

  // Debug level editing: the outside level editor on the current level (not in full screen),
  // and the edit of the level's object positions through the position writer (play modes 3
  // to 6). Unloading or restarting a level ends an edit without saving.
  bool OpenLevelInEditor();
  void OnEditorClosed();
  int BeginPositionEditing();
  void EndPositionEditing(bool save);
  void WriteObjectPosition(const str& name, int x, int y);
  bool IsPositionEditing() const { return mPositionEditing; }

  // The level screen's cheats, made when its first level is loaded and dropped with its
  // windows. Until the playfield control takes key-downs itself, the main loop offers them
  // here while the level screen is on top; true when a cheat ran.
  GLevelCheats& GetCheats() { return mCheats; }
  bool OnCheatKey(int key);
  // After the main loop: what must not outlive the run (the cheats' text sprite).
  void OnRunEnd();
  // Back to a new run's state: no managers or windows installed, a new gallery, popup help,
  // control lists, cached strings, scale, alert and new-object counts as at the start.
  void Reset();

  // Binds the hub's ten script functions into the main script; the constructor does it when
  // the script exists already, the game main once it has made the script.
  void BindScriptFunctions();

  float GetScaleInfo() const { return mFieldScale; }
  void SetFieldScale(float scale) { mFieldScale = scale; }
  const str& GetLevelAnimFile() const { return mLevelAnimFile; }
  void SetLevelAnimFile(const str& file) { mLevelAnimFile = file; }

 private:
  // Places the arrow at the rectangle as PlaceTutorialArrow says; true when it points up.
  bool AimTutorialArrow(GVObject* arrow, const TRect& rect) const;
  GLogicalMediator();
  struct PopupHelp {
    bool enabled = true;
    int countdown = 0;
  };
  void RunInMainScript(const str& text);
  void ReportLevelEnd(GLevel* level, int result);
  void SetControlList(TLuaTable* table, std::set<str>* list, const char* label);
  const str& CachedString(const char* label, str* cache, bool* loaded);

  GKobModule mKob;
  str mDecimalSeparator;
  str mCurrencyString;
  str mCurrencyNumber;
  bool mDecimalSeparatorLoaded = false;
  bool mCurrencyStringLoaded = false;
  bool mCurrencyNumberLoaded = false;
  GGameData* mGameData = nullptr;
  std::unique_ptr<GSceneManagerBase> mSceneManager;
  std::unique_ptr<GActionPlannerBase> mActionPlanner;
  std::unique_ptr<GUpgradesManagerBase> mUpgradesManager;
  TTaskList* mLevelModalTasks = nullptr;
  GGameCtrlBase* mGameCtrl = nullptr;
  GGameWndBase* mGameWnd = nullptr;
  GBunchWndBase* mBunchWnd = nullptr;
  GLoaderWndBase* mLoaderWnd = nullptr;
  std::unique_ptr<GTutorialProcessorBase> mTutorial;
  std::unique_ptr<GGalleryBase> mGallery;
  std::unique_ptr<GNavigationGridBase> mNavigationGrid;
  GNonModalWindowManagerBase* mNonModalWindows = nullptr;
  float mFieldScale = 1.0f;
  float mAlertFraction = 0.0f;
  float mAlertTint[4] = {0.95f, 0.7f, 0.9f, 1.0f};
  std::set<str> mBlockedControls;
  std::set<str> mNotBlockedControls;
  str mLevelAnimFile;
  std::map<int, PopupHelp> mPopupHelp;
  int mPopupRepeat = 3;
  bool mPopupGate = false;
  bool mRefuseClickBlock = false;
  std::map<str, int> mNewObjectsInGame;
  str mTutorialFile;
  std::function<void()> mControlsChanged;
  bool mPositionEditing = false;
  GLevelCheats mCheats;
};
