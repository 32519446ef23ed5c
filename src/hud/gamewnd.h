#pragma once
// GGameWnd: the window of one level of play. It finds its HUD children by name, loads the
// level the layout names in gLevelNum, runs the level clock (30 ms), keeps the money, orders
// and time texts current, switches the HUD between the play modes and counts pauses.
#include <memory>
#include <vector>

#include "core/base/vec.h"
#include "core/base/str.h"
#include "core/script/luabind.h"
#include "core/ui/window.h"
#include "src/game/levelparts.h"

class GFlyingScorePool;
class GRoundIndicator;
class TProgressBarWArrow;
class GGameCtrl;
class GVProductIconPopup;
class GVProductInfoPopup;
class GVManager;
class TImage;
class GLevel;
class TScript;

class GGameWnd : public TWindow, public GGameWndBase {
 public:
  static TWindow* Create();
  static TClassId GetClassId();
  static GGameWnd* From(TWindow* window);

  GGameWnd();
  ~GGameWnd() override;

  str GetClassName() const override { return "GGameWnd"; }
  bool IsKindOf(TClassId id) const override;
  void Init(TWindowStyle& style) override;
  void PostCreate(TWindowStyle& style) override;
  bool OnTimer() override;

  // --- what the game core calls ---
  bool LoadLevel(int levelNumber) override { return LoadLevelNumber(levelNumber) != 0; }
  void SetPlayMode(int mode) override;
  void ResetForLevelStart() override;
  void StopFlyingScores() override;
  // A gain (mode 1) rises, a loss sinks; false when no flying score is idle.
  bool StartFlyingScore(const str& text, const TVec2& point, int mode, float speed, float rise,
                        int duration) override;
  void RefreshScoreText() override;
  TVec2 GetMoneyCounterPoint() override;
  // value > 0 pauses once more, otherwise un-pauses once; absolute sets 1 or 0.
  void SetPaused(int value, bool absolute) override;
  TWindow* GetQueueAccelerator() override { return mQueueAccelerator; }
  void UpdateScoreText(int money) override;
  // The products bar's glow of a product, through the level's orders manager.
  void SetProductGlow(const str& product, bool on) override;
  void ShowBoosterIndicator(const TVec2* fieldPoint) override;
  GVManager* GetFieldLayer() override;
  GVManager* GetMoveLayer() override { return mMovedLayer; }
  void ClearAcceleratorQueues() override;
  // The orders bar hidden and the products bar's items blocked, or back.
  void SetBarsBlocked(bool blocked) override;

  // 1 when the level was created.
  int LoadLevelNumber(int levelNumber);
  void StartGame();
  void SetShopButtonBlinking(bool on) override;
  // The HUD buttons' handlers (0 without a level).
  int MoveIt();
  void ShopDone();
  int OnPressedShopBtn();
  void OnPressedSellBtn();
  int OnOkSellBtn(int answer);
  int CheckNewObjects();
  int NewObjectInfoDone();
  void SetOrdersCounter(int shown, int open, int total) override;
  void SetSeedType(const str& name, int count);
  // The script hears the count again when the seed is the current one.
  void RefreshSeedType(const str& name, int count) override;
  // The active seed of the planner's selection ("seed", else "hothouse_seed") with its stock.
  void RefreshActiveSeed();
  // The animation state of the object cursor's visual.
  void SetObjectCursorState(const str& name);
  // The cursor picture beside the mouse point, or hidden.
  void ShowObjectCursor(TPoint point, bool show);
  void SetSellBackVisible(bool sell);
  void SetSellBackBlocked(bool blocked);
  void ShowSeasonParticle(int season);
  void HideSeasonParticles();
  // The placement test of moved objects: false when a point leaves the world or lies in a
  // HUD area of its edge.
  bool IsOutsideHudAreas(TPoint left, TPoint top, TPoint right, TPoint bottom) const override;

  int GetPlayMode() const { return mPlayMode; }
  int GetPauseCount() const { return mPauseCount; }
  int GetLoadingFrames() const { return mLoadingFrames; }
  GGameCtrl* GetGameCtrl() const { return mGameCtrl; }
  // The "flying_score_%d" children found at Init (null before).
  GFlyingScorePool* GetFlyingScores() const { return mFlyingScores.get(); }
  const std::vector<TRect>& GetAreas(int edge) const { return mAreas[edge]; }
  const str& GetSeedName() const { return mSeedName; }
  // The product popups: of the products bar, of the orders bar, the information panel.
  GVProductIconPopup* GetProductIconPopup() const { return mProductIconPopup; }
  GVProductIconPopup* GetProductIconPopup2() const { return mProductIconPopup2; }
  GVProductInfoPopup* GetProductInfoPopup() const { return mProductInfoPopup; }
  // The money text for the amount.
  static str MoneyText(int money);
  static str OutlineText(const str& text, bool fromTable, bool plain);
  // The Lua text that opens the level-target dialog for the level.
  static str LevelTargetText(const GLevel& level);
  // The goal bar's target text: the frame's "%s" gets the currency, that the grouped amount.
  static str TargetText(const char* frame, int amount);

  // The goal bar first runs to the goal, then from the goal to the expert target.
  enum GoalState { kGoalSetup = 0, kGoalPhase = 1, kGuruSetup = 2, kGuruPhase = 3 };
  int GetGoalState() const { return mGoalState; }

  enum Edge { kLeft = 0, kRight = 1, kTop = 2, kBottom = 3 };

 private:
  void BindScriptFunctions();
  void FindChildren();
  void UpdateTimeText();
  void UpdateTimeUpNotice();
  void UpdateGoalProgress();
  void SetGoalImages(const char* first, const char* second, const char* arrow);
  GLevel* Level() const;
  TScript* MainScript() const;
  str Label(const char* key) const;
  void SetTextOf(TWindow* window, const str& text);
  void ClearSeed();
  void LeaveSaleMode(GLevel* level);
  void SetCursorTo(const char* name);
  void PlayModeSound();

  // Script functions.
  int ScriptLoadLevel(int n) { return LoadLevelNumber(n); }
  void ScriptRechargeGround() {}
  void ScriptOnGamePaused(bool pause, bool absolute) { SetPaused(pause ? 1 : -1, absolute); }
  void ScriptSetSellBackBlocked(bool blocked) { SetSellBackBlocked(blocked); }

  TLuaBindings mBindings;
  lua_State* mBoundState = nullptr;
  std::vector<TRect> mAreas[4];
  int mLoadingFrames = 0;
  int mPauseCount = 0;
  int mPlayMode = 0;
  int mSavedPlayMode = 0;
  str mSeedName;
  bool mSellBackBlocked = false;
  int mGoalState = kGoalSetup;

  GGameCtrl* mGameCtrl = nullptr;
  GVManager* mMovedLayer = nullptr;
  std::unique_ptr<GFlyingScorePool> mFlyingScores;
  GVManager* mArrowsLayer = nullptr;
  TWindow* mTimerPanel = nullptr;
  TWindow* mProgressPanel = nullptr;
  TWindow* mSellBackPanel = nullptr;
  TWindow* mScores = nullptr;
  TWindow* mScoresTarget = nullptr;
  TWindow* mQueueAccelerator = nullptr;
  TWindow* mOrdersLabel = nullptr;
  TWindow* mRemainTime = nullptr;
  TWindow* mTimeUpNotice = nullptr;
  GRoundIndicator* mLevelTimer = nullptr;
  TProgressBarWArrow* mLevelScore = nullptr;
  TWindow* mModeTitle = nullptr;
  TWindow* mModeLabel = nullptr;
  TWindow* mModeIcon = nullptr;
  TWindow* mModeButton = nullptr;
  TWindow* mShopButton = nullptr;
  TWindow* mSellButton = nullptr;
  TWindow* mSellLabel = nullptr;
  TWindow* mSeasonParticles[4] = {nullptr, nullptr, nullptr, nullptr};
  TImage* mSeedImage = nullptr;
  TWindow* mObjectCursor = nullptr;
  // The running growth booster, over the field where it works ("booster_indicator").
  TWindow* mBoosterIndicator = nullptr;
  GVProductIconPopup* mProductIconPopup = nullptr;
  GVProductIconPopup* mProductIconPopup2 = nullptr;
  GVProductInfoPopup* mProductInfoPopup = nullptr;
};
