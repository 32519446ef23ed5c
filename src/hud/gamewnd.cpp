/*
 * Runs the level screen around the playfield: it finds the HUD windows by name, loads the level,
 * refreshes time and goal on a timer, and changes buttons, titles and panels as the script reports
 * shop, move and sell actions. PostCreate sets the order: children first, then the registration
 * with the hub, then the level. The level holds the real game mode, while mPlayMode only chooses
 * the HUD layout, so handlers that switch modes have to keep the two in step. Children may be
 * absent from a layout, which is why the small helpers accept null windows.
 */
#include "src/hud/gamewnd.h"

#include <cstdio>

#include "core/app/platform.h"
#include "core/gfx/texture.h"
#include "core/script/luadata.h"
#include "core/ui/image.h"
#include "core/script/luawrap.h"
#include "core/script/script.h"
#include "core/ui/textholder.h"
#include "core/ui/windowstyle.h"
#include "src/game/corehost.h"
#include "src/game/gamedata.h"
#include "src/game/level.h"
#include "src/game/levelstats.h"
#include "src/game/mediator.h"
#include "src/game/objectfactory.h"
#include "src/game/particlewnd.h"
#include "src/game/scriptcall.h"
#include "src/gv/gvcontrols.h"
#include "src/gv/gvlayer.h"
#include "src/gv/gvmanager.h"
#include "src/gv/gvobject.h"
#include "src/gv/gvscriptfuncs.h"
#include "src/gv/statenames.h"
#include "src/hud/flyingscore.h"
#include "src/hud/gamectrl.h"
#include "src/hud/ordersbar.h"
#include "src/hud/productpopups.h"
#include "src/hud/productsbar.h"
#include "src/hud/seedinfopopup.h"
#include "src/hud/tutorialwnd.h"
#include "src/hud/viewscroller.h"
#include "src/objects/objectparts.h"
#include "src/hud/progressbar.h"
#include "src/hud/accelerators.h"
#include "src/hud/roundindicator.h"

namespace {

constexpr int kWorldWidth = 1600;
constexpr int kWorldHeight = 1200;

const char* const kSeasonParticles[4] = {"season_spring_anim_particle", "season_summer_anim_particle",
                                         "season_autumn_anim_particle", "season_winter_anim_particle"};

// The right and bottom edges do not belong to a rectangle: one from 0 to 30 holds 0 to 29, and one
// of zero width holds nothing.
bool Inside(const std::vector<TRect>& list, TPoint p) {
  for (const TRect& r : list) {
    if (p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom) return true;
  }
  return false;
}

// GV controls by their control visibility, other windows by the visible flag.
void Show(TWindow* window, bool show) {
  // Null is accepted so that callers can pass the result of a child lookup without a check of
  // their own.
  if (!window) return;
  if (GVBaseInterfaceControl* control = GVBaseInterfaceControl::From(window)) {
    control->SetVisible(show);
    return;
  }
  unsigned flags = window->GetFlags();
  window->SetWindowFlags(show ? (flags | TWindow::kFlagVisible) : (flags & ~TWindow::kFlagVisible));
}

// The class is checked before the cast, so a null window or one of another class is left alone.
void SetBlinking(TWindow* window, bool on) {
  if (window && window->IsKindOf(GVBlinkButton::GetClassId())) static_cast<GVBlinkButton*>(window)->SetBlinking(on);
}

// Gives null instead of a window of the wrong class. Members filled through it can later be cast
// with static_cast, as SetObjectCursorState and SetShopButtonBlinking do.
TWindow* Typed(TWindow* window, TClassId id) { return window && window->IsKindOf(id) ? window : nullptr; }

// Where the booster indicator stands from the position of the object it boosts.
constexpr float kBoosterOffsetX = -24.0f;
constexpr float kBoosterOffsetY = -96.0f;

// Every descendant of that class.
void CollectKind(TWindow* window, TClassId id, std::vector<TWindow*>* out) {
  // Goes on below a match too, and appends without clearing the list, so a caller that reuses the
  // list must empty it first.
  for (TWindow* child : window->Children()) {
    if (child->IsKindOf(id)) out->push_back(child);
    CollectKind(child, id, out);
  }
}

}  // namespace

TWindow* GGameWnd::Create() { return new GGameWnd(); }
// The address of Create serves as the class id: it differs from class to class and needs no
// central list of numbers.
TClassId GGameWnd::GetClassId() { return reinterpret_cast<TClassId>(&GGameWnd::Create); }
bool GGameWnd::IsKindOf(TClassId id) const { return id == GetClassId() || TWindow::IsKindOf(id); }
GGameWnd* GGameWnd::From(TWindow* window) {
  return window && window->IsKindOf(GetClassId()) ? static_cast<GGameWnd*>(window) : nullptr;
}

// The script functions exist from construction on, before any child is found or any level is
// loaded.
GGameWnd::GGameWnd() { BindScriptFunctions(); }

GGameWnd::~GGameWnd() {
  ReleaseSeedInfoPopup(mProductInfoPopup);
  // The pool holds pointers to child windows, so it goes here, ahead of the base class destructor.
  mFlyingScores.reset();
  mBindings.Clear();
  // These two names are not among the bindings made by BindScriptFunctions, so clearing mBindings
  // does not cover them.
  if (mBoundState) {
    LuaUnbind(mBoundState, "CPP_OnUpgradeModeFinished");
    LuaUnbind(mBoundState, "CPP_OnGameWndInitComplete");
  }
  GLogicalMediator& hub = GLogicalMediator::Instance();
  // The hub may already know another game window; only the window that is still registered takes
  // itself out.
  if (hub.GetGameWnd() == this) hub.SetGameWnd(nullptr);
  if (mGameCtrl) {
    if (GGameData* data = mGameCtrl->GetGameData()) data->CloseLevel();
  }
}

TScript* GGameWnd::MainScript() const { return GetCoreHost()->GetMainScript(); }

GLevel* GGameWnd::Level() const { return GLogicalMediator::Instance().GetLevel(); }

str GGameWnd::Label(const char* key) const { return GetCoreHost()->GetString(key); }

void GGameWnd::BindScriptFunctions() {
  TScript* script = MainScript();
  if (!script) return;
  lua_State* L = script->GetState();
  // The state is kept because the destructor has to unbind from the same one. Without a main
  // script nothing is bound.
  mBoundState = L;
  mBindings.Member(L, "CPP_LoadLevel", this, &GGameWnd::ScriptLoadLevel);
  mBindings.Member(L, "CPP_RechargeGround", this, &GGameWnd::ScriptRechargeGround);
  mBindings.Member(L, "CPP_MoveIt", this, &GGameWnd::MoveIt);
  mBindings.Member(L, "CPP_ShopDone", this, &GGameWnd::ShopDone);
  mBindings.Member(L, "CPP_CheckNewObjects", this, &GGameWnd::CheckNewObjects);
  mBindings.Member(L, "CPP_OnPressedShopBtn", this, &GGameWnd::OnPressedShopBtn);
  mBindings.Member(L, "CPP_OnPressedSellBtn", this, &GGameWnd::OnPressedSellBtn);
  mBindings.Member(L, "CPP_OnOkSellBtn", this, &GGameWnd::OnOkSellBtn);
  mBindings.Member(L, "CPP_NewObjectInfoDone", this, &GGameWnd::NewObjectInfoDone);
  mBindings.Member(L, "CPP_OnGamePaused", this, &GGameWnd::ScriptOnGamePaused);
  mBindings.Member(L, "CPP_SetSellBackBlocked", this, &GGameWnd::ScriptSetSellBackBlocked);
}

void GGameWnd::Init(TWindowStyle& style) {
  TWindow::Init(style);
  int top = 30, left = 30, right = 100, bottom = 50, sellTop = 180, sellRight = 450;
  // Either all six defaults hold or none: once the style has an "areas" table, an entry missing
  // from it counts as 0 and not as the default above.
  if (TLuaTable* areas = style.GetTable("areas")) {
    TWindowStyle table(areas);
    top = table.GetInt("top", 0);
    left = table.GetInt("left", 0);
    right = table.GetInt("right", 0);
    bottom = table.GetInt("bottom", 0);
    sellTop = table.GetInt("sell_top", 0);
    sellRight = table.GetInt("sell_right", 0);
    // The table from GetTable belongs to the caller; the values have been copied out by now.
    delete areas;
  }
  // Emptied first, so that a second Init replaces the areas instead of adding to them.
  for (auto& list : mAreas) list.clear();
  // With the defaults the left strip covers x 0 to 30, the right one 1500 to 1600, the top one y 0
  // to 30, the bottom one 1150 to 1200, and the sell corner x 0 to 450 with y 1020 to 1200.
  mAreas[kLeft].push_back(TRect(0, 0, left, kWorldHeight));
  mAreas[kBottom].push_back(TRect(0, kWorldHeight - sellTop, sellRight, kWorldHeight));
  mAreas[kRight].push_back(TRect(kWorldWidth - right, 0, kWorldWidth, kWorldHeight));
  mAreas[kTop].push_back(TRect(0, 0, kWorldWidth, top));
  mAreas[kBottom].push_back(TRect(0, kWorldHeight - bottom, kWorldWidth, kWorldHeight));
  mAreas[kBottom].push_back(TRect(0, kWorldHeight - sellTop, sellRight, kWorldHeight));
}

// Takes the four outermost points of a shape and checks each against its own side only. With the
// default areas a left point at x 29 fails and one at 30 passes; a bottom point at 400,1100 fails
// because of the sell corner, while 500,1100 passes.
bool GGameWnd::IsOutsideHudAreas(TPoint left, TPoint top, TPoint right, TPoint bottom) const {
  if (left.x <= 0 || Inside(mAreas[kLeft], left)) return false;
  if (right.x >= kWorldWidth || Inside(mAreas[kRight], right)) return false;
  if (top.y <= 0 || Inside(mAreas[kTop], top)) return false;
  if (bottom.y >= kWorldHeight || Inside(mAreas[kBottom], bottom)) return false;
  return true;
}

void GGameWnd::PostCreate(TWindowStyle& style) {
  TWindow::PostCreate(style);
  FindChildren();
  // The hub learns of the window after its children are found and before the level loads, so code
  // that asks the hub for it during the load gets a window it can use.
  GLogicalMediator::Instance().SetGameWnd(this);
  int level = 0;
  // Without a script the level number stays 0.
  if (TScript* script = MainScript()) level = static_cast<int>(script->GetGlobalNumber("gLevelNum"));
  LoadLevelNumber(level);
  SetTimer(30, true);
}

// Fills the child pointers by name. The order matters inside: SetPlayMode needs the buttons and
// labels, and the scroller needs the playfield and both layer managers.
void GGameWnd::FindChildren() {
  mGameCtrl = GGameCtrl::From(FindChild("game_ctrl"));
  if (mGameCtrl) mGameCtrl->SetGameWnd(this);
  for (const char* name : {"moved_layer", "arrows_layer"}) {
    TWindow* w = FindChild(name);
    GVManager* manager = nullptr;
    // Only an interface layer has a manager to hand out; for a missing window or another class the
    // pointer stays null and the playfield is not told.
    if (w && w->IsKindOf(GVInterfaceLayer::GetClassId())) manager = static_cast<GVInterfaceLayer*>(w)->GetManager();
    if (str(name) == "moved_layer") {
      mMovedLayer = manager;
      if (mGameCtrl && manager) mGameCtrl->SetMovedLayer(manager);
    } else {
      mArrowsLayer = manager;
      if (mGameCtrl && manager) mGameCtrl->SetArrowsLayer(manager);
    }
  }
  mTimerPanel = FindChild("level_timer_wnd");
  mProgressPanel = FindChild("progress_bar_wnd");
  mSellBackPanel = FindChild("sell_back_wnd");
  mScores = FindChild("cur_scores");
  mScoresTarget = FindChild("scores_target");
  mQueueAccelerator = FindChild("queueacc_accelerator");
  mOrdersLabel = FindChild("orders_btn_lbl");
  mRemainTime = FindChild("remain_time");
  mTimeUpNotice = FindChild("time_up_wnd");
  // Starts hidden; UpdateTimeUpNotice shows it when the level's mode asks for it.
  Show(mTimeUpNotice, false);
  TWindow* timer = FindChild("level_timer");
  mLevelTimer = timer && timer->IsKindOf(GRoundIndicator::GetClassId()) ? static_cast<GRoundIndicator*>(timer) : nullptr;
  TWindow* score = FindChild("level_score");
  mLevelScore =
      score && score->IsKindOf(TProgressBarWArrow::GetClassId()) ? static_cast<TProgressBarWArrow*>(score) : nullptr;
  mModeTitle = FindChild("moved_mode_title");
  mModeLabel = FindChild("mode_btn_label");
  mModeIcon = Typed(FindChild("mode_btn_icon"), GVImage::GetClassId());
  mModeButton = Typed(FindChild("mode_btn"), GVBlinkButton::GetClassId());
  mShopButton = Typed(FindChild("shop_btn"), GVBlinkButton::GetClassId());
  mSellButton = Typed(FindChild("sellmode_btn"), GVBlinkButton::GetClassId());
  mSellLabel = Typed(FindChild("sell_btn_label"), GVText::GetClassId());
  // Puts the controls found so far into the normal layout, so it has to follow their lookups.
  SetPlayMode(0);
  GVPortScroller* scroller = GVPortScroller::From(FindChild("viewport_scroller"));
  if (scroller && mGameCtrl) {
    GVManager* field = mGameCtrl->GetFieldManager();
    // The scroller gets the viewports of the field and of both layers, so that they can move
    // together. A layer that was not found is passed as null.
    scroller->SetViewports(field ? &field->Viewport() : nullptr, mMovedLayer ? &mMovedLayer->Viewport() : nullptr,
                           mArrowsLayer ? &mArrowsLayer->Viewport() : nullptr);
    mGameCtrl->SetScroller(scroller);
  }
  Show(FindChild("shining_shit_particle"), false);
  for (int i = 0; i < 4; ++i) {
    mSeasonParticles[i] = Typed(FindChild(kSeasonParticles[i]), TPSimple::GetClassId());
    Show(mSeasonParticles[i], false);
  }
  mProductInfoPopup = GVProductInfoPopup::From(FindChild("product_info_popup"));
  InstallSeedInfoPopup(mProductInfoPopup);
  mProductIconPopup = GVProductIconPopup::From(FindChild("product_icon_popup"));
  mProductIconPopup2 = GVProductIconPopup::From(FindChild("product_icon_popup2"));
  TWindow* seed = FindChild("seed_image");
  mSeedImage = seed && seed->IsKindOf(TImage::GetClassId()) ? static_cast<TImage*>(seed) : nullptr;
  mFlyingScores.reset(new GFlyingScorePool());
  // The names must run from 0 without a gap, since the first missing one ends the search: with 0,
  // 1 and 3 in the layout only 0 and 1 join the pool. A child of another class is passed over
  // without ending it.
  for (int n = 0;; ++n) {
    str name = str::Format("flying_score_%d", n);
    TWindow* child = FindChild(name);
    if (!child) break;
    if (GVFlyingScore* score = GVFlyingScore::From(child)) mFlyingScores->Add(name, score);
  }
  mObjectCursor = Typed(FindChild("object_cursor"), GVImage::GetClassId());
  mBoosterIndicator = Typed(FindChild("booster_indicator"), GVImage::GetClassId());
  Show(mBoosterIndicator, false);
}

void GGameWnd::StopFlyingScores() {
  if (mFlyingScores) mFlyingScores->StopAll();
}

// The middle of the counter, 24 below its lower edge: a counter from x 100 to 200 with its bottom
// at 40 gives 150,64. Without a counter the base class answers.
TVec2 GGameWnd::GetMoneyCounterPoint() {
  if (!mScores) return GGameWndBase::GetMoneyCounterPoint();
  const TRect r = mScores->GetGlobalRect();
  return TVec2(static_cast<float>(r.left + r.right) / 2.0f, static_cast<float>(r.bottom) + 24.0f);
}

// The two unnamed numbers are ignored, and the duration only counts as zero or not zero. False
// when there is no pool or the pool does not show the text.
bool GGameWnd::StartFlyingScore(const str& text, const TVec2& point, int mode, float, float, int duration) {
  return mFlyingScores && mFlyingScores->ShowFlyText(point, text, mode == 1, duration != 0);
}

GVManager* GGameWnd::GetFieldLayer() { return mGameCtrl ? mGameCtrl->GetFieldManager() : nullptr; }

int GGameWnd::LoadLevelNumber(int levelNumber) {
  // Restarts the frame count of OnTimer, so the loading frame is hidden and the goal dialog opened
  // again for the new level.
  mLoadingFrames = 0;
  GGameData* data = GObjectFactory::Instance().GetGameData();
  int result = data && data->LoadLevel(levelNumber) ? 1 : 0;
  // The script hears of the level number even when the load failed; only the return value tells
  // the two apart.
  if (TScript* script = MainScript()) {
    ScriptCallIntWithInts(script, "SetLevelNum", {levelNumber});
    ScriptCallIntWithInts(script, "OnLoadLevel", {levelNumber});
  }
  return result;
}

// Builds the Lua text that fills leveltarget_data and then opens the dialog that reads it. Targets
// of 100, 200 and 300 without a preview give {goal=100,expert=200,guru2=300 }.
str GGameWnd::LevelTargetText(const GLevel& level) {
  str preview;
  // The preview is free text inside Lua source, so it has to be quoted; an empty one leaves the
  // key out of the table.
  if (!level.GetPreview().IsEmpty()) preview = str(",preview=") + LuaQuote(level.GetPreview());
  return str::Format(
      "leveltarget_data={}; leveltarget_data={goal=%d,expert=%d,guru2=%d %s};DoModal('scripts/leveltarget.lua');",
      level.GetGoalTarget(), level.GetExpertTarget(), level.GetGuruTarget(), preview.CStr());
}

bool GGameWnd::OnTimer() {
  GLevel* level = Level();
  // Returns before the frame count, so the time text, the goal bar and the notice stand still
  // while an upgrade is being placed.
  if (level && level->GetGameMode() == GGameMode::kPlacingUpgrade) return true;
  ++mLoadingFrames;
  TScript* script = MainScript();
  // The first tick after a load hides the loading frame and the second opens the goal dialog. The
  // counter then runs on, and neither branch is taken again until it is set back to 0.
  if (mLoadingFrames == 1 && script) {
    ScriptCallWithBool(script, "SetLoadingFrameGameVisible", false);
  } else if (mLoadingFrames == 2 && script) {
    ScriptCallIntWithInts(script, "SetLevelNum", {static_cast<int>(script->GetGlobalNumber("gLevelNum"))});
    if (level) script->DoLuaString(LevelTargetText(*level));
  }
  UpdateTimeText();
  UpdateGoalProgress();
  UpdateTimeUpNotice();
  return true;
}

// The time is up while the last orders are still served: the notice says so.
void GGameWnd::UpdateTimeUpNotice() {
  if (!mTimeUpNotice) return;
  GLevel* level = Level();
  bool shown = level && level->GetGameMode() == GGameMode::kTimeUp;
  // Runs on each tick that reaches it, so Show is called only when the wanted state differs from
  // the window's visible flag.
  if (((mTimeUpNotice->GetFlags() & TWindow::kFlagVisible) != 0) != shown) Show(mTimeUpNotice, shown);
}

void GGameWnd::UpdateTimeText() {
  GLevel* level = Level();
  if (!level) return;
  int remaining = level->GetTimeLimit() - level->GetElapsedSeconds();
  // Past the limit the last value stays on display instead of a negative time.
  if (remaining < 0) return;
  if (mLevelTimer) mLevelTimer->SetValue(static_cast<float>(remaining));
  if (!mRemainTime) return;
  // A remaining time of 125 seconds reads 02:05. While paused the word replaces the digits, though
  // the round indicator above still gets its value.
  SetTextOf(mRemainTime, mPauseCount > 0 ? str("Paused") : str::Format("%02d:%02d", remaining / 60, remaining % 60));
}

// Fills two templates in turn: the money format goes into the frame, then the number into the
// place the format brings along. With a format of "$%s", "GOAL: %s" becomes "GOAL: $%s" and then
// takes the grouped amount.
str GGameWnd::TargetText(const char* frame, int amount) {
  GLogicalMediator& hub = GLogicalMediator::Instance();
  str framed = FillMoneyTemplate(frame, hub.FormatMoney(false));
  str grouped = FormatNumberWithSeparator(amount, hub.GetDecimalSeparator(), 3);
  return OutlineText(FillMoneyTemplate(framed, grouped), false, false);
}

// Uses mLevelScore without a check, so the caller has to make sure that it exists.
void GGameWnd::SetGoalImages(const char* first, const char* second, const char* arrow) {
  mLevelScore->SetImage(TProgressBar::kBackground, "status_bar/progress/bg.png");
  mLevelScore->SetImage(TProgressBar::kCustom, first);
  mLevelScore->SetImage(TProgressBar::kForeground, second);
  mLevelScore->SetImage(TProgressBarWArrow::kArrow, arrow);
}

// A small state machine, moved on by the timer. The bar first runs from 0 to the goal, then from
// the goal to the expert target. The setup states change pictures, range and caption once, and the
// phase states only follow the money. Nothing here leads back to the first phase; StartGame does
// that.
void GGameWnd::UpdateGoalProgress() {
  GLevel* level = Level();
  if (!mLevelScore || !level) return;
  GLevelStats* stats = level->GetLevelStats();
  float money = static_cast<float>(stats ? stats->GetMoney() : 0);
  int goal = level->GetGoalTarget();
  int expert = level->GetExpertTarget();
  switch (mGoalState) {
    case kGoalSetup:
      SetGoalImages("status_bar/progress/layer_1.png", "status_bar/progress/layer_2.png",
                    "status_bar/progress/layer_2_arrow.png");
      // A target of 0 would make an empty range, so the old range stays.
      if (goal > 0) mLevelScore->SetRange(0.0f, static_cast<float>(goal));
      mGoalState = kGoalPhase;
      SetTextOf(mScoresTarget, TargetText("<b>GOAL: %s</b>", goal));
      // The goal phase runs at once.
      [[fallthrough]];
    case kGoalPhase:
      // Reaching the goal exactly is not enough: with a goal of 500 the bar stays in this phase at
      // 500 and leaves it at 501. The pictures change on the next call.
      if (money > goal) {
        mGoalState = kGuruSetup;
      } else {
        mLevelScore->SetValue(money);
      }
      break;
    case kGuruSetup:
      SetGoalImages("status_bar/progress/layer_2.png", "status_bar/progress/layer_3.png",
                    "status_bar/progress/layer_3_arrow.png");
      if (expert > 0) mLevelScore->SetRange(static_cast<float>(goal), static_cast<float>(expert));
      mGoalState = kGuruPhase;
      SetTextOf(mScoresTarget, TargetText("<b>GOLD: %s</b>", expert));
      mLevelScore->SetValue(money);
      break;
    default:
      mLevelScore->SetValue(money);
      break;
  }
}

// Two kinds of window can show text, and GVText is tried first; a window of neither kind is left
// as it is.
void GGameWnd::SetTextOf(TWindow* window, const str& text) {
  if (!window) return;
  if (GVText* gv = GVText::From(window)) {
    gv->SetText(text);
  } else if (TTextHolder* holder = dynamic_cast<TTextHolder*>(window)) {
    holder->SetText(text);
  }
}

// With fromTable the text is a key to look up, and the result gets a leading "#" unless plain is
// set. Without fromTable the text is used as given and plain has no effect.
str GGameWnd::OutlineText(const str& text, bool fromTable, bool plain) {
  if (!fromTable) return str::Format("<outline color='FFFFFFFF' size=2>%s</outline>", text.CStr());
  str looked = GetCoreHost()->GetString(text);
  return str::Format("%s<outline color='FFFFFFFF' size=2>%s</outline>", plain ? "" : "#", looked.CStr());
}

str GGameWnd::MoneyText(int money) {
  GLogicalMediator& hub = GLogicalMediator::Instance();
  str amount = FormatNumberWithSeparator(money, hub.GetDecimalSeparator(), 3);
  return OutlineText(FillMoneyTemplate(hub.FormatMoney(false), amount), false, false);
}

void GGameWnd::SetProductGlow(const str& product, bool on) {
  GLevel* level = Level();
  if (GOrdersManagerBase* orders = level ? level->GetOrdersManager() : nullptr) orders->SetProductGlow(product, on);
}

void GGameWnd::UpdateScoreText(int money) {
  if (mScores) SetTextOf(mScores, MoneyText(money));
}

void GGameWnd::RefreshScoreText() {
  GLevel* level = Level();
  GLevelStats* stats = level ? level->GetLevelStats() : nullptr;
  UpdateScoreText(stats ? stats->GetMoney() : 0);
}

// The label and the finish use different numbers: 3 shown of 8 reads "3/8", while the countdown
// begins once open falls below 1, with or without a label.
void GGameWnd::SetOrdersCounter(int shown, int open, int total) {
  if (mOrdersLabel) {
    str count = str::Format("%d/%d", shown, total);
    SetTextOf(mOrdersLabel, str("#") + FillMoneyTemplate(Label("orders"), count));
  }
  if (open < 1) {
    if (GLevel* level = Level()) level->BeginFinishCountdown();
  }
}

void GGameWnd::SetPaused(int value, bool absolute) {
  bool pause = value > 0;
  // An absolute call sets the count to 1 or 0, while other calls nest: after two pauses and one
  // resume the count is 1 and the time text still says "Paused".
  if (absolute) {
    mPauseCount = pause ? 1 : 0;
  } else {
    mPauseCount += pause ? 1 : -1;
    // A resume without a pause must not leave a negative count, or the next pause would only bring
    // it back to 0.
    if (mPauseCount < 0) mPauseCount = 0;
  }
  GTutorialWindowManager::Instance().SetPaused(pause);
  if (GLevel* level = Level()) level->SetArrowsPaused(pause);
  UpdateTimeText();
}

void GGameWnd::SetSeedType(const str& name, int count) {
  mSeedName = name;
  // An empty name means that no seed is in hand, and the script then gets -1 whatever the count
  // was.
  if (TScript* script = MainScript()) ScriptCallWithStringAndInt(script, "SetSeedType", name, name.IsEmpty() ? -1 : count);
  if (!mSeedImage) return;
  // The slot is empty while no seed is in hand. The picture must be a drawable texture: a
  // plain TTexture::Get gives a blit-only surface that a window cannot draw.
  if (!name.IsEmpty()) mSeedImage->SetBitmap(str("flowers_bar/") + name, 1.0f);
  Show(mSeedImage, !name.IsEmpty());
}

void GGameWnd::RefreshActiveSeed() {
  GActionPlannerBase* planner = GLogicalMediator::Instance().GetActionPlanner();
  str seed;
  if (planner) {
    // A plain seed goes before a hothouse seed, which is asked for only when there is no plain
    // one. Without a planner the name stays empty, so the planner is not used further down.
    seed = planner->GetActiveSeed("seed");
    if (seed.IsEmpty()) seed = planner->GetActiveSeed("hothouse_seed");
  }
  if (seed.IsEmpty()) {
    SetSeedType(str(), -1);
  } else {
    SetSeedType(seed, planner->GetProductCount(seed));
  }
}

void GGameWnd::SetObjectCursorState(const str& name) {
  // The cast holds because FindChildren keeps the cursor only if it is a GVImage.
  if (GVImage* image = static_cast<GVImage*>(mObjectCursor)) {
    if (GVObject* visual = image->GetObject()) visual->SetState(GVStateKey(name), true, 0, false);
  }
}

void GGameWnd::RefreshSeedType(const str& name, int count) {
  // Only the seed in hand is refreshed; a count for another product is dropped. The picture stays,
  // since the name has not changed.
  if (name.IsEmpty() || name != mSeedName) return;
  if (TScript* script = MainScript()) ScriptCallWithStringAndInt(script, "SetSeedType", name, count);
}

// The indicator stands over the object's picture, in the field's layer (it scrolls with it).
void GGameWnd::ShowBoosterIndicator(const TVec2* fieldPoint) {
  GVBaseInterfaceControl* indicator = GVBaseInterfaceControl::From(mBoosterIndicator);
  if (!indicator) return;
  // A null point leaves the indicator where it last stood. The point 500,400 puts it at 476,304,
  // up and to the left.
  if (fieldPoint) indicator->SetPosition(TVec2(fieldPoint->x + kBoosterOffsetX, fieldPoint->y + kBoosterOffsetY));
  Show(mBoosterIndicator, true);
  SetIconGlow(indicator, true, true);
}

void GGameWnd::ShowObjectCursor(TPoint point, bool show) {
  if (!mObjectCursor) return;
  // Keeps the picture a little below and to the right of the given point; hiding does not move it.
  if (show) mObjectCursor->MoveTo(point.x + 18, point.y + 23);
  Show(mObjectCursor, show);
}

void GGameWnd::ClearSeed() {
  GLevel* level = Level();
  // Before play starts the seed is kept, but the queue accelerator is hidden in either case.
  if (level && level->IsInPlay()) SetSeedType(str(), -1);
  Show(mQueueAccelerator, false);
}

void GGameWnd::PlayModeSound() { GLogicalMediator::Instance().PlaySoundEvent("movemode_start", 0.0); }

void GGameWnd::SetSellBackVisible(bool sell) {
  if (sell) {
    // Returns before anything is hidden, so while the sell-back panel is blocked the timer and
    // progress panels keep their place.
    if (mSellBackBlocked) return;
    Show(mTimerPanel, false);
    Show(mProgressPanel, false);
    Show(mSellBackPanel, true);
  } else {
    Show(mTimerPanel, true);
    Show(mProgressPanel, true);
    Show(mSellBackPanel, false);
  }
}

void GGameWnd::SetSellBackBlocked(bool blocked) {
  // Lifting the block does not show the panel; that waits for the next SetSellBackVisible.
  mSellBackBlocked = blocked;
  if (blocked) Show(mSellBackPanel, false);
}

// The modes as the HUD shows them: 0 normal play, 1 and 3 moving objects, 3 with a blinking mode
// button, 2 an upgraded object, 4 selling and 5 a new object. Only the layout changes here; the
// level's own mode is set by the callers.
void GGameWnd::SetPlayMode(int mode) {
  mPlayMode = mode;
  // A number out of range is still stored but leaves the HUD as it is.
  if (mode < 0 || mode > 5) return;
  SetTextOf(mSellLabel, mode == 4 ? "back" : "sell_btn");
  const char* title = mode == 1 || mode == 3 ? "moveit_title" : mode == 2 ? "upgraded_title" : mode == 5 ? "newobject_title" : nullptr;
  if (title) SetTextOf(mModeTitle, OutlineText(title, true, true));
  Show(mModeTitle, title != nullptr);
  bool modeButton = mode == 0 || mode == 1 || mode == 3;
  Show(mModeButton, modeButton);
  SetBlinking(mModeButton, mode == 3);
  bool moving = mode == 1 || mode == 3;
  if (moving) SetTextOf(mModeLabel, OutlineText("play_moveit_btn", true, true));
  Show(mModeLabel, moving);
  // In the other modes the whole mode button is hidden, so the icon is left as it was.
  if (mode == 0 || moving) Show(mModeIcon, mode == 0);
  Show(mShopButton, mode == 0 || moving);
  Show(mSellButton, mode == 0 || mode == 4);
  // The sell-back panel takes the place of the timer and progress panels in modes 1, 2, 3 and 5.
  SetSellBackVisible(mode != 0 && mode != 4);
  GLevel* level = Level();
  if (mode == 0) {
    if (GAcceleratorQueue* queue = AsAcceleratorQueue(mQueueAccelerator)) queue->Refresh();
    // Objects may have changed places in the mode that ends here, so the paths are worked out
    // anew. The early return keeps the mode sound and ClearSeed out of normal play.
    if (level) level->RebuildNavigationGrid();
    return;
  }
  if (mode != 4) PlayModeSound();
  ClearSeed();
}

void GGameWnd::ClearAcceleratorQueues() {
  // The same window is tried as two kinds of accelerator, a queue with entries and a control with
  // a target; whatever applies is cleared.
  if (GAcceleratorQueue* queue = AsAcceleratorQueue(mQueueAccelerator)) queue->ClearQueues();
  if (auto* control = dynamic_cast<GAcceleratorControl*>(mQueueAccelerator)) control->ClearTarget();
}

void GGameWnd::SetBarsBlocked(bool blocked) {
  std::vector<TWindow*> bars;
  CollectKind(this, GOrdersBar::GetClassId(), &bars);
  for (TWindow* bar : bars) static_cast<GOrdersBar*>(bar)->SetBlockHidden(blocked);
  // CollectKind only appends, so without this the orders bars would still be in the list and be
  // cast to GProductsBar below.
  bars.clear();
  CollectKind(this, GProductsBar::GetClassId(), &bars);
  for (TWindow* bar : bars) static_cast<GProductsBar*>(bar)->SetItemsBlocked(blocked);
}

void GGameWnd::ResetForLevelStart() {
  if (GAcceleratorQueue* queue = AsAcceleratorQueue(mQueueAccelerator)) queue->ClearQueues();
  if (mProductIconPopup) mProductIconPopup->Hide();
  if (mProductInfoPopup) mProductInfoPopup->Hide();
  if (mProductIconPopup2) mProductIconPopup2->Hide();
  Show(mBoosterIndicator, false);
  if (GUpgradesManagerBase* upgrades = GLogicalMediator::Instance().GetUpgradesManager()) upgrades->ClearOutOfStockSet();
  // Comes after the queues are cleared, because mode 0 refreshes the accelerator queue.
  SetPlayMode(0);
  if (mGameCtrl) mGameCtrl->SetZoomed(false);
  // Lets OnTimer go through its first two frames again, which opens the goal dialog for the new
  // start.
  mLoadingFrames = 0;
  // The money the level starts with shows from the goal popup on, not only once play starts.
  RefreshScoreText();
}

void GGameWnd::ShowSeasonParticle(int season) {
  // Seasons count from 1, so season 1 uses entry 0; other numbers are ignored. A particle shown
  // earlier stays on until HideSeasonParticles.
  if (season >= 1 && season <= 4) Show(mSeasonParticles[season - 1], true);
}

void GGameWnd::HideSeasonParticles() {
  for (TWindow* w : mSeasonParticles) Show(w, false);
}

void GGameWnd::SetShopButtonBlinking(bool on) {
  if (mShopButton) {
    auto* button = static_cast<GVBlinkButton*>(mShopButton);
    // Set only on a change, so a button that already blinks is not started again.
    if (button->IsBlinking() != on) button->SetBlinking(on);
  }
}

void GGameWnd::StartGame() {
  if (GLevel* level = Level()) {
    level->StartLevel();
    // Without a time limit the indicator keeps its old range, as 0 to 0 would be empty.
    if (mLevelTimer && level->GetTimeLimit() > 0) mLevelTimer->SetRange(0.0f, static_cast<float>(level->GetTimeLimit()));
  }
  // The next UpdateGoalProgress puts the first pictures, range and caption back, even if the last
  // run had passed its goal.
  mGoalState = kGoalSetup;
  GLogicalMediator::Instance().ReportTutorialAction("game_start");
}

void GGameWnd::SetCursorTo(const char* name) {
  if (TPlatform* platform = TPlatform::GetInstance()) platform->SetCursor(TTexture::Get(name), 1, 1, false);
}

// Selling ends with the plain cursor.
void GGameWnd::LeaveSaleMode(GLevel* level) {
  level->SetSaleMode(false, false);
  SetCursorTo("cursor/cursor");
}

// The mode button: ends an upgrade placement or a sale, then turns move mode on or off. Returns 2
// when the level has the info of a new object to show, which puts off the switch, and 0 otherwise.
int GGameWnd::MoveIt() {
  GLevel* level = Level();
  if (!level || level->GetGameMode() == GGameMode::kPlacingNew) return 0;
  // A picked-up upgrade is put down where it is.
  if (level->GetGameMode() == GGameMode::kPlacingUpgrade) {
    level->PlaceUpgradedObject(nullptr, false, false);
  } else if (level->GetGameMode() == GGameMode::kSelling) {
    LeaveSaleMode(level);
  }
  if (level->ShowPendingNewObjectInfo(true)) return 2;
  level->SetMoveMode(level->GetGameMode() != GGameMode::kMoving, false);
  // The mode is read back from the level instead of assumed, so the HUD follows what the level
  // really did.
  if (level->GetGameMode() == GGameMode::kMoving) {
    SetPlayMode(1);
  } else {
    SetPlayMode(0);
    // Leaving move mode before play has begun starts the level; during play only the tutorial is
    // told.
    if (level->IsInPlay()) {
      GLogicalMediator::Instance().ReportTutorialAction("game_start");
    } else {
      StartGame();
    }
  }
  return 0;
}

// After the shop there are three ways on: back to a level in play, into move mode before the start
// when the mode copy is 10 or 11, or straight into play.
void GGameWnd::ShopDone() {
  SetShopButtonBlinking(false);
  GLevel* level = Level();
  if (!level) return;
  if (level->GetGameMode() == GGameMode::kSelling) LeaveSaleMode(level);
  if (level->IsInPlay()) {
    SetPlayMode(0);
    GLogicalMediator::Instance().ReportTutorialAction("game_start");
  } else if (level->GetModeCopy() == 10 || level->GetModeCopy() == 11) {
    level->SetMoveMode(true, false);
    // The layout of mode 3 makes the mode button blink; pressing it leads to MoveIt, which ends
    // the moving and starts the level.
    SetPlayMode(3);
  } else {
    StartGame();
    level->SetMoveMode(false, false);
    SetPlayMode(0);
  }
}

// Returns 0 when the press is refused, 2 when the info of a new object comes first, and 1 once the
// current mode has been ended. The HUD layout is not touched here; ShopDone sets it afterwards.
int GGameWnd::OnPressedShopBtn() {
  GLevel* level = Level();
  if (!level || level->GetGameMode() == GGameMode::kPlacingNew) return 0;
  if (level->ShowPendingNewObjectInfo(true)) return 2;
  if (level->GetGameMode() == GGameMode::kPlacingUpgrade) {
    // The pick-up is given up, then the placement ends.
    level->PlaceUpgradedObject(nullptr, false, true);
    level->PlaceUpgradedObject(nullptr, false, false);
  } else if (level->GetGameMode() == GGameMode::kMoving) {
    level->SetMoveMode(false, false);
  } else if (level->GetGameMode() == GGameMode::kSelling) {
    LeaveSaleMode(level);
  }
  return 1;
}

void GGameWnd::OnPressedSellBtn() {
  GLevel* level = Level();
  if (!level) return;
  if (level->GetGameMode() != GGameMode::kSelling) {
    SetCursorTo("cursor/sell");
    // Saved before SetPlayMode(4) overwrites it. A sale begun in mode 1 comes back to mode 1 on
    // the second press, and the level is told both times whether the sale began in normal play.
    mSavedPlayMode = mPlayMode;
    SetPlayMode(4);
    level->SetSaleMode(true, mSavedPlayMode == 0);
  } else {
    SetCursorTo("cursor/cursor");
    SetPlayMode(mSavedPlayMode);
    level->SetSaleMode(false, mSavedPlayMode == 0);
  }
}

// The answer of the sale dialog for the object the upgrades manager offered: a bought object
// dropped on the sale corner gives its purchase back (1); another object is sold (0).
int GGameWnd::OnOkSellBtn(int answer) {
  GUpgradesManagerBase* upgrades = GLogicalMediator::Instance().GetUpgradesManager();
  GGameObject* selected = upgrades ? upgrades->GetOfferObject() : nullptr;
  // Without an offered object there is nothing to answer, which also covers a second answer to the
  // same dialog.
  if (!selected) return 0;
  int result = 0;
  if (answer > 0) {
    GLevel* level = Level();
    if (level && level->GetGameMode() == GGameMode::kPlacingUpgrade) {
      level->PlaceUpgradedObject(nullptr, false, true);
      result = 1;
    } else {
      upgrades->SellObject(selected);
    }
  }
  // The offer is dropped after a refusal too, so a later answer cannot act on an old object.
  upgrades->ClearOfferObject();
  return result;
}

// Tells the script with 1 that the info of a waiting new object was shown, and with 0 that there
// was none or no level.
int GGameWnd::CheckNewObjects() {
  GLevel* level = Level();
  return level && level->ShowPendingNewObjectInfo(true) ? 1 : 0;
}

int GGameWnd::NewObjectInfoDone() {
  GLevel* level = Level();
  // Passes on the level's own answer, or 0 when no level is loaded.
  return level ? level->NextNewObject() : 0;
}
