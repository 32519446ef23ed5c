/*
 * Ties the current level, its managers, the Lua scripts and the tutorial processor together in one
 * shared object. The level is looked up through the game-data holder when needed, and most
 * operations do nothing when the piece they need is absent. OnLevelLoaded resets the managers for
 * a level, OnLevelEnd records its result and opens the result window, and UnloadLevel clears what
 * the level left behind. Scripts call in through the functions bound by BindScriptFunctions, and
 * the hub answers by running Lua text. Popup help and the tutorial control lists keep their state
 * here between those calls.
 */
#include "src/game/mediator.h"

#include <vector>

#include "core/base/animtask.h"
#include "core/base/task.h"
#include "core/script/luabind.h"
#include "core/script/luadata.h"
#include "core/script/luawrap.h"
#include "core/script/script.h"
#include "src/game/application.h"
#include "src/game/audioevents.h"
#include "src/game/corehost.h"
#include "src/game/devtools.h"
#include "src/game/gallery.h"
#include "src/game/gamedata.h"
#include "src/game/gamelog.h"
#include "src/game/gamemusic.h"
#include "src/game/gameobject.h"
#include "src/game/level.h"
#include "src/game/levelparts.h"
#include "src/game/levelstats.h"
#include "src/game/objectfactory.h"
#include "src/game/profile.h"
#include "src/game/scriptcall.h"
#include "src/game/statistic.h"
#include "src/gv/gvobject.h"
#include "src/gv/statenames.h"

// With the template "$%s.00" and the text "15", the marker is found at 1, so the result is "$" +
// "15" + ".00". A "%s" inside the inserted text stays as it is, since the search is made once.
str FillMoneyTemplate(const str& tmpl, const str& text) {
  int at = tmpl.Find("%s");
  if (at < 0) return tmpl;
  return tmpl.Substr(0, at) + text + tmpl.Substr(at + 2);
}

// The first call constructs the hub, and the constructor asks the core host for the main script,
// so the host must exist by then.
GLogicalMediator& GLogicalMediator::Instance() {
  static GLogicalMediator hub;
  return hub;
}

GLogicalMediator::GLogicalMediator() {
  GLogManager& log = GLogManager::Instance();
  log.SetWriter("VESK", 2);
  log.SetWriter("Logical", 0);
  log.SetWriter("Graphic", 0);
  Reset();
  BindScriptFunctions();
}

// The constructor uses this for its initial state too. The game-data pointer and the
// controls-changed hook are not touched here.
void GLogicalMediator::Reset() {
  ClearWindows();
  mSceneManager.reset();
  mActionPlanner.reset();
  mUpgradesManager.reset();
  mTutorial.reset();
  mNavigationGrid.reset();
  // The gallery on the game's preference store (the application's).
  mGallery = std::make_unique<GGallery>();
  mNonModalWindows = nullptr;
  mLoaderWnd = nullptr;
  mDecimalSeparator = mCurrencyString = mCurrencyNumber = str();
  // Clearing the flags, not just the texts, is what makes CachedString read the string table
  // again.
  mDecimalSeparatorLoaded = mCurrencyStringLoaded = mCurrencyNumberLoaded = false;
  mFieldScale = 1.0f;
  mAlertFraction = 0.0f;
  mBlockedControls.clear();
  mNotBlockedControls.clear();
  mLevelAnimFile = str();
  mPopupHelp.clear();
  // Every event id from 1 to the last gets an enabled entry with a countdown of zero. An id
  // outside that range has no entry, and the popup methods ignore it.
  for (int id = 1; id <= kLastPopupHelp; ++id) mPopupHelp[id] = PopupHelp();
  mPopupRepeat = 3;
  mPopupGate = false;
  mRefuseClickBlock = false;
  mNewObjectsInGame.clear();
  mTutorialFile = str();
  mPositionEditing = false;
}

// The non-modal window manager is not the hub's to delete.
GLogicalMediator::~GLogicalMediator() = default;

void GLogicalMediator::BindScriptFunctions() {
  TScript* main = GetCoreHost()->GetMainScript();
  // Without a script nothing is bound and nothing is remembered, so the call has to be repeated
  // once the script exists.
  if (!main) return;
  // Bound for the whole run: the hub outlives the main window script.
  lua_State* L = main->GetState();
  LuaBindMember(L, "CPP_OpenURLInBrowser", this, &GLogicalMediator::OpenURLInBrowser);
  LuaBindMember(L, "CPP_OnVESKSoundEvent", this, &GLogicalMediator::PlaySoundEvent);
  LuaBindMember(L, "CPP_VESKMusicTrack", this, &GLogicalMediator::PlayMusicTrack);
  LuaBindMember(L, "CPP_ShowBunchWnd", this, &GLogicalMediator::ShowBunchWnd);
  LuaBindMember(L, "CPP_GetScaleInfo", this, &GLogicalMediator::GetScaleInfo);
  // A script passes only the action's name, so it reaches the one-argument method, which reports
  // the action with a null object.
  LuaBindMember(L, "CPP_OnTutorialAction", this, &GLogicalMediator::ReportTutorialAction);
  LuaBindMember(L, "CPP_SetTutorialBlockControlList", this, &GLogicalMediator::SetTutorialBlockControlList);
  LuaBindMember(L, "CPP_SetTutorialNotBlockControlList", this,
                &GLogicalMediator::SetTutorialNotBlockControlList);
  LuaBindMember(L, "CPP_SetPopupHelpEnabled", this, &GLogicalMediator::SetPopupHelpEnabled);
  LuaBindMember(L, "CPP_SetRefuseClickBlock", this, &GLogicalMediator::SetRefuseClickBlock);
}

void GLogicalMediator::RunInMainScript(const str& text) {
  if (TScript* main = GetCoreHost()->GetMainScript()) main->DoLuaString(text);
}

void GLogicalMediator::SetSceneManager(std::unique_ptr<GSceneManagerBase> manager) {
  mSceneManager = std::move(manager);
}
void GLogicalMediator::SetActionPlanner(std::unique_ptr<GActionPlannerBase> planner) {
  mActionPlanner = std::move(planner);
}
void GLogicalMediator::SetUpgradesManager(std::unique_ptr<GUpgradesManagerBase> manager) {
  mUpgradesManager = std::move(manager);
}
void GLogicalMediator::SetNavigationGrid(std::unique_ptr<GNavigationGridBase> grid) {
  mNavigationGrid = std::move(grid);
  // A grid installed after the game data were set is sized at once.
  if (mGameData && mNavigationGrid) mNavigationGrid->Init();
}
void GLogicalMediator::SetTutorialProcessor(std::unique_ptr<GTutorialProcessorBase> tutorial) {
  mTutorial = std::move(tutorial);
}
void GLogicalMediator::SetGallery(std::unique_ptr<GGalleryBase> gallery) { mGallery = std::move(gallery); }

// Fills only empty slots, so a manager installed earlier is kept. When no maker is set, the slot
// stays empty, and the users of these managers test for that.
void GLogicalMediator::MakeLevelManagers() {
  if (!mSceneManager) {
    if (GSceneManagerMaker maker = SceneManagerMaker()) mSceneManager = maker();
  }
  if (!mActionPlanner) {
    if (GActionPlannerMaker maker = ActionPlannerMaker()) mActionPlanner = maker();
  }
}

// The holder and the navigation grid may arrive in either order: whichever comes second triggers
// Init. A null holder detaches the game data but leaves the managers in place.
void GLogicalMediator::SetGameData(GGameData* holder) {
  mGameData = holder;
  if (holder) MakeLevelManagers();
  if (holder && mNavigationGrid) mNavigationGrid->Init();
}

void GLogicalMediator::SetGameCtrl(GGameCtrlBase* control) {
  mGameCtrl = control;
  // The task list is taken at the moment of the call, so the level screen must already be the top
  // modal window; otherwise AddWindowTask would feed another window's list.
  mLevelModalTasks = GetCoreHost()->GetTopModalTasks();
}

// Drops what belongs to the level screen. The loader window and the non-modal window manager stay,
// and Reset clears those itself.
void GLogicalMediator::ClearWindows() {
  mCheats.Release();
  mLevelModalTasks = nullptr;
  mGameCtrl = nullptr;
  mGameWnd = nullptr;
  mBunchWnd = nullptr;
}

GLevel* GLogicalMediator::GetLevel() const { return mGameData ? mGameData->GetLevel() : nullptr; }

// Having no game data at all counts as idle.
bool GLogicalMediator::IsGameDataIdle() const { return mGameData ? mGameData->IsClosing() : true; }

TVec2 GLogicalMediator::GetFieldOffset() const { return mGameCtrl ? mGameCtrl->GetFieldOffset() : TVec2(0, 0); }

bool GLogicalMediator::AddWindowTask(TAnimTask* task) {
  // On false nothing has taken the task, so it is still the caller's.
  if (!mLevelModalTasks || !task) return false;
  mLevelModalTasks->Add(task);
  return true;
}

void GLogicalMediator::DeleteUserPictures(int player) {
  if (mGallery) mGallery->DeletePictures(player);
}

void GLogicalMediator::LoadLevelUpgrades(int levelNumber, bool editor, TLuaTable* table) {
  if (mUpgradesManager) mUpgradesManager->LoadPurchasedUpgrades(levelNumber, editor, table);
  // The table is this method's to delete, even when no upgrades manager is there to read it. The
  // manager must therefore not keep the pointer after its call.
  delete table;
}

void GLogicalMediator::AttachToLevelAnimation(GVObject* visual) {
  GLevel* level = GetLevel();
  GLevelVisual* animation = level ? level->GetLevelVisual() : nullptr;
  if (animation && visual) animation->AttachChild(visual);
}

// The sale notice and the removal from the navigation grid happen even without a level; the rest
// needs one. A container gives up its contents before it leaves the level.
void GLogicalMediator::DetachObject(GGameObject* object) {
  if (!object) return;
  object->OnSell();
  if (mNavigationGrid) mNavigationGrid->RemoveObject(object);
  GLevel* level = GetLevel();
  if (!level) return;
  if (object->IsKindOf(GTypeId::GSimpleObject)) {
    level->RemoveObject(object, true);
  } else if (object->IsKindOf(GTypeId::GObjectContainer)) {
    object->ReleaseContents();
    level->RemoveContainer(object, true);
  }
  // The object is used again here after its removal, so RemoveObject and RemoveContainer must
  // leave it alive.
  if (level->IsAcceleratedName(object->GetName()) && mGameWnd) {
    object->SetAcceleratorQueue(mGameWnd->GetQueueAccelerator());
  }
}

void GLogicalMediator::PlaySoundEvent(const str& name, double value) {
  SendAudioEventF(name, static_cast<float>(value));
}

void GLogicalMediator::PlayMusicTrack(const str& name) { GGameMusic::Instance().SwitchTrack(name, 0); }

void GLogicalMediator::OpenURLInBrowser(const str& url) { GetCoreHost()->OpenUrl(url); }

bool GLogicalMediator::OnTutorialClick(GGameObject* object) {
  return mTutorial ? mTutorial->OnClick(object) : false;
}

void GLogicalMediator::OnObjectCreated(GGameObject* object) {
  if (mTutorial) mTutorial->OnObjectCreated(object);
}

void GLogicalMediator::OnTutorialAction(GGameObject* object, const str& action) {
  if (mTutorial) mTutorial->OnAction(object, action);
}

void GLogicalMediator::OnControlPressed(const str& name) { OnTutorialAction(nullptr, "pressed_" + name); }

// Each order is reported twice, first by its kind and then in general, so a tutorial can wait for
// either. Kind 1 gives "accept_drive_order" and then "accept_order"; any other kind gives
// "accept_phone_order" first.
void GLogicalMediator::OnOrderAccepted(int kind) {
  OnTutorialAction(nullptr, str("accept_") + (kind == 1 ? "drive" : "phone") + "_order");
  OnTutorialAction(nullptr, "accept_order");
}

void GLogicalMediator::OnOrderSold(int kind) {
  OnTutorialAction(nullptr, str("sell_") + (kind == 1 ? "drive" : "phone") + "_order");
  OnTutorialAction(nullptr, "sell_order");
}

void GLogicalMediator::OnHeartLost() { OnTutorialAction(nullptr, "heart_lost"); }
void GLogicalMediator::OnDriveUpClientBegin() { OnTutorialAction(nullptr, "driveup_client_begin"); }
void GLogicalMediator::OnDriveUpClientEnd() { OnTutorialAction(nullptr, "driveup_client_end"); }
void GLogicalMediator::OnPhoneClientBegin() { OnTutorialAction(nullptr, "phone_client_begin"); }

void GLogicalMediator::OnLifeCycleAction(GGameObject* object, const str& state) {
  OnTutorialAction(object, "lifecycle_" + state);
}

void GLogicalMediator::OnGameModeAction(const str& name) { OnTutorialAction(nullptr, "gamemode_" + name); }

// Switching on reports "set_zoom_on" and then "toggle_zoom"; switching off differs only in the
// first action.
void GLogicalMediator::OnZoomAction(bool on) {
  OnTutorialAction(nullptr, str("set_zoom_") + (on ? "on" : "off"));
  OnTutorialAction(nullptr, "toggle_zoom");
}

void GLogicalMediator::OnScrollLimit() { OnTutorialAction(nullptr, "scroll_limit"); }

void GLogicalMediator::ReportTutorialAction(const str& action) { OnTutorialAction(nullptr, action); }

// The flag, not the text, marks a string as loaded, so an entry that is empty in the string table
// is still read only once. The returned reference is to the hub's own member and its text changes
// on Reset.
const str& GLogicalMediator::CachedString(const char* label, str* cache, bool* loaded) {
  // Without a host (nothing to read the string table through) the text stays empty until one
  // exists.
  if (!*loaded && GetCoreHost()) {
    *cache = GetCoreHost()->GetString(label);
    *loaded = true;
  }
  return *cache;
}

const str& GLogicalMediator::GetDecimalSeparator() {
  return CachedString("decimal_separator", &mDecimalSeparator, &mDecimalSeparatorLoaded);
}

const str& GLogicalMediator::FormatMoney(bool number) {
  if (number) return CachedString("currency_number", &mCurrencyNumber, &mCurrencyNumberLoaded);
  return CachedString("currency_string", &mCurrencyString, &mCurrencyStringLoaded);
}

// Builds a Lua table constructor as text. A product with wanted 3 and remaining 1 becomes an entry
// with its quoted name, val=3 and remain=1. Lua accepts a comma before a closing brace, so neither
// the product list nor the fields need their last comma removed.
str GLogicalMediator::OrderToLuaText(const GOrderInfo& order) const {
  str products;
  for (const GOrderInfo::Line& line : order.products) {
    // Names go through LuaQuote because they end up inside Lua source, where a bare quote or
    // backslash would break the chunk.
    products += "{name=" + LuaQuote(line.name) + str::Format(",val=%d,remain=%d},", line.wanted, line.remaining);
  }
  str text = "{ caption=" + LuaQuote(order.caption) + str::Format(", order_id=%d, products={", order.id) +
             products +
             str::Format("}, time=%g, curtime=%g, state=%d, cansell=%d, is_full=%d, money=%d, is_drive_up=%d, ",
                         static_cast<double>(order.timeLimit), static_cast<double>(order.currentTime), order.state,
                         order.canSell, order.full ? 1 : 0, order.money, order.kind == 1 ? 1 : 0);
  if (order.bouquet) text += "bouquet=1, ";
  // With a client the text closes two tables, the client's and the order's; without one only the
  // order's is still open.
  if (order.hasClient) {
    text += "client={type_name=" + LuaQuote(order.clientTypeName) + ",name=" + LuaQuote(order.clientName) + "}, }";
  } else {
    text += "}";
  }
  return text;
}

void GLogicalMediator::OnLevelLoaded(GLevel* level) {
  if (!level) return;
  if (!mCheats.IsInitialised()) mCheats.Init(GetCoreHost()->GetMainScript());
  // A refusal left on by the previous level's tutorial must not carry over, so it is cleared
  // before the new tutorials load.
  SetRefuseClickBlock(false);
  LoadLevelTutorials(level->GetLevelNumber());
  // Pictures still pending here belong to an earlier level and must not be committed with this
  // one's.
  if (mGallery) mGallery->DiscardPending();
  if (mActionPlanner) mActionPlanner->ResetKeepStock();
  if (mSceneManager) mSceneManager->Reset();
  if (GOrdersManagerBase* orders = level->GetOrdersManager()) orders->PlacePhoneOnTable();
  if (TScript* main = GetCoreHost()->GetMainScript()) {
    ScriptCallGlobal(main, "CPP_OnOrdersBarInitComplete");
    ScriptCallGlobal(main, "CPP_OnProductsBarInitComplete");
  } else {
    // A level cannot run without its order and product bars being told that they are ready, so a
    // missing main script is reported as fatal.
    FatalCannotRunFunction("CPP_OnOrdersBarInitComplete");
  }
  if (mGameWnd) {
    mGameWnd->ResetForLevelStart();
    mGameWnd->StopFlyingScores();
  }
}

void GLogicalMediator::OnPlayStarted() {
  if (!mGameWnd) return;
  mGameWnd->RefreshScoreText();
  mGameWnd->SetPaused(0, true);
}

void GLogicalMediator::UnloadLevel(GLevel* level, bool keepTutorialBlock) {
  // This comes first, while GetLevel can still reach the level, so that its objects leave their
  // editor mode before the managers are cleared.
  if (mPositionEditing) EndPositionEditing(false);
  if (mActionPlanner) mActionPlanner->ResetAll();
  if (mSceneManager) mSceneManager->Reset();
  if (mNavigationGrid) mNavigationGrid->Clear();
  if (mGameWnd) {
    mGameWnd->StopFlyingScores();
    mGameWnd->ClearAcceleratorQueues();
  }
  UnloadTutorial();
  GStatistic& tracker = GStatistic::Instance();
  // Only a level the tracker still counts as running is closed here. The code 2 is distinct from
  // the 0 and 1 that ReportLevelEnd sends for a level with a result.
  if (tracker.IsLevelRunning()) tracker.OnLevelEnd(2);
  if (level && !keepTutorialBlock) level->SetTutorialBlock(false, nullptr);
  // Bouquets of a level left unfinished never join the gallery (a won level committed its own).
  if (mGallery) mGallery->DiscardPending();
}

// Rebuilds the level from its files: the old level and its definitions go first, then the data,
// scenes and upgrades are loaded, and the window loads the level last because it needs all of
// them. False means there was no level to restart.
bool GLogicalMediator::RestartLevel() {
  GLevel* level = GetLevel();
  if (!mGameData || !level) return false;
  if (mGameWnd) mGameWnd->SetPlayMode(0);
  if (mPositionEditing) EndPositionEditing(false);
  // The number is read before UnloadLevel, after which the level pointer must not be used.
  int number = level->GetLevelNumber();
  mGameData->UnloadLevel();
  GObjectFactory::Instance().Clear(false, true);
  if (mUpgradesManager) mUpgradesManager->ClearDefinitions();
  mGameData->Reload();
  if (mSceneManager) mSceneManager->LoadScenes("scripts/levels/scenes.lua");
  if (mUpgradesManager) mUpgradesManager->LoadUpgrades("scripts/levels");
  if (mGameWnd) mGameWnd->LoadLevel(number);
  return true;
}

void GLogicalMediator::OnLevelEnd(int result) {
  // Results 2 and 3 are the ones that keep the level's bouquets and open the statistics window.
  // The commit has to come before UnloadLevel, which discards whatever is still pending.
  if ((result == 2 || result == 3) && mGallery) mGallery->CommitPending();
  if (GLevel* level = GetLevel()) {
    // The level is finished before it is reported, so the statistics are read after FinishLevel
    // has run.
    level->FinishLevel(result);
    ReportLevelEnd(level, result);
  }
  if (mTutorial && mTutorial->IsTutorialShown()) mTutorial->CloseTutorial(true);
  ShowLevelResult(result);
}

// The statistics' end values by the tracker's value numbers, then the level record: cause 0
// for a low score, 1 for any other result.
void GLogicalMediator::ReportLevelEnd(GLevel* level, int result) {
  GStatistic& tracker = GStatistic::Instance();
  if (GLevelStats* stats = level->GetLevelStats()) {
    tracker.SetValue(0, 9, stats->TrophiesChanged() ? 1 : 0);
    tracker.SetValue(0, 8, stats->GetPersonageSeconds());
    tracker.SetValue(0, 1, stats->GetComboCount(0));
    tracker.SetValue(0, 0, stats->GetComboCount(1));
    tracker.SetValue(0, 2, stats->GetSecondsLeft());
    tracker.SetValue(0, 3, stats->GetSecondsPast());
    tracker.SetValue(0, 6, stats->GetNotFulfilledTotal());
    tracker.SetValue(0, 5, stats->GetResultRank());
    tracker.SetValue(0, 4, stats->GetFees());
    GOrdersManagerBase* orders = level->GetOrdersManager();
    tracker.SetValue(0, 7, orders ? orders->GetAverage() / 100 : 0);
    // The result held by the statistics replaces the one passed in, which decides only when the
    // level has no statistics. If 3 is passed but the statistics say 1, the recorded cause is 0.
    result = stats->GetResult();
  }
  tracker.OnLevelEnd(result != 1 ? 1 : 0);
}

// The level's texts are Lua source placed ahead of DoModal in the same chunk, so what they set is
// there when the window opens. They must end in a way that lets another statement follow. The
// medal text is added only for results 2 and 3.
void GLogicalMediator::ShowLevelResult(int result) {
  GLevel* level = GetLevel();
  str text = level ? level->GetResultText() : str();
  if (level && (result == 2 || result == 3)) text += level->BuildMedalText();
  text += (result == 2 || result == 3) ? "DoModal('scripts/level_stats.lua');" : "DoModal('scripts/level_try_again.lua');";
  RunInMainScript(text);
}

void GLogicalMediator::SetAlertTint(float fraction) {
  // Written as a negated comparison so that a NaN is turned away too. Zero and negative values
  // leave the current tint and the stored fraction unchanged.
  if (!(fraction > 0)) return;
  if (fraction > 1) fraction = 1;
  mAlertFraction = fraction;
  float multipliers[4];
  // Blends each channel from 1 towards its alert value. For a channel of 0.7, a fraction of 0.5
  // gives 1 + 0.5 * (0.7 - 1) = 0.85, and a fraction of 1 gives 0.7 itself.
  for (int i = 0; i < 4; ++i) multipliers[i] = 1 + fraction * (mAlertTint[i] - 1);
  GLevel* level = GetLevel();
  if (GLevelVisual* animation = level ? level->GetLevelVisual() : nullptr) animation->SetColorMultipliers(multipliers);
}

void GLogicalMediator::ShowBunchWnd(int orderId) {
  if (!mNonModalWindows) return;
  GLevel* level = GetLevel();
  GOrdersManagerBase* orders = level ? level->GetOrdersManager() : nullptr;
  GOrderInfo order;
  if (!orders || !orders->FindOrder(orderId, &order)) return;
  // The order's data and the window call travel in one buffer, with the globals assigned first, so
  // the window script finds them when it starts.
  mNonModalWindows->PushLuaBuf("gBunchFlowersData = " + OrderToLuaText(order) + ";" +
                               "gFromGame=1; DoModal('scripts/bunch.lua');");
}

// Reads the list of {key, number} pairs that SaveNewObjectsInGame writes. The old entries are
// dropped first, so a missing script, player table or list leaves the map empty.
void GLogicalMediator::LoadNewObjectsInGame() {
  mNewObjectsInGame.clear();
  TScript* main = GetCoreHost()->GetMainScript();
  if (!main) return;
  lua_State* L = main->GetState();
  // The returns below leave values on the Lua stack, which the guard has to take off again.
  TLuaStackGuard guard(L);
  lua_pushstring(L, "gGlobalPlayerInfo");
  lua_gettable(L, LUA_GLOBALSINDEX);
  if (!lua_istable(L, -1)) return;
  lua_pushstring(L, "new_objects_in_game");
  lua_gettable(L, -2);
  if (!lua_istable(L, -1)) return;
  lua_pushnil(L);
  while (lua_next(L, -2) != 0) {
    if (lua_istable(L, -1)) {
      lua_rawgeti(L, -1, 1);
      str key = LuaToStr(L, -1);
      // The key pushed just before has moved the pair from -1 to -2.
      lua_rawgeti(L, -2, 2);
      double value = lua_isnumber(L, -1) ? lua_tonumber(L, -1) : 0;
      lua_pop(L, 2);
      // Converting a double outside the int range is undefined in C++, so such a value becomes 0.
      // A NaN fails both comparisons and also gives 0, while 2.9 is cut to 2.
      mNewObjectsInGame[key] = value >= -2147483648.0 && value <= 2147483647.0 ? static_cast<int>(value) : 0;
    }
    // Removes the value but leaves the key, which lua_next needs to find the following entry.
    lua_pop(L, 1);
  }
}

// Replaces the whole list in the player's table, so entries no longer in the map disappear from
// it. The global gGlobalPlayerInfo must already be a table, or the assignment fails in Lua.
void GLogicalMediator::SaveNewObjectsInGame() {
  str entries;
  for (const auto& entry : mNewObjectsInGame) {
    entries += "{" + LuaQuote(entry.first) + str::Format(",%d},", entry.second);
  }
  RunInMainScript("gGlobalPlayerInfo.new_objects_in_game = { " + entries + " };");
}

int GLogicalMediator::GetNewObjectCount(const str& key) const {
  auto it = mNewObjectsInGame.find(key);
  return it == mNewObjectsInGame.end() ? 0 : it->second;
}

void GLogicalMediator::SetNewObjectCount(const str& key, int level) { mNewObjectsInGame[key] = level; }

// --- Popup help --------------------------------------------------------------------------

namespace {

struct PopupSetting {
  int eventId;
  const char* setting;
};
// Links events to the player settings that remember them as turned off. An event not listed here
// can be disabled only until the next Reset.
const PopupSetting kPopupSettings[] = {
    {4, "pheLADYBIRDMOVE"}, {5, "pheCOMPOST"},        {6, "pheFLOWERDEAD"},
    {7, "pheSTOREHOUSE"},   {8, "pheScarycrowMove"},  {9, "pheBirdiesMove"},
    {10, "pheWaterPumpClick"}, {11, "pheHeapPotClick"}, {12, "pheHeapGroundClick"},
    {18, "pheCowMeet"},
};

bool ShownEveryTime(int eventId) { return eventId == 3 || eventId == 5 || eventId == 7; }
// Each event named here also needs a row in kPopupSettings, because ShowPopupHelp stores its
// setting without checking for an empty name.
bool HiddenLong(int eventId) {
  return eventId == 4 || eventId == 8 || eventId == 9 || eventId == GLogicalMediator::kCowHint;
}

}  // namespace

str GLogicalMediator::PopupHelpSetting(int eventId) {
  for (const PopupSetting& p : kPopupSettings) {
    if (p.eventId == eventId) return p.setting;
  }
  return str();
}

void GLogicalMediator::ShowPopupHelp(int eventId) {
  if (eventId == 0 || !mPopupGate) return;
  // The first event raised by a click closes the gate even when it is disabled or not yet due, so
  // one click opens at most one popup.
  mPopupGate = false;
  auto it = mPopupHelp.find(eventId);
  if (it == mPopupHelp.end() || !it->second.enabled) return;
  PopupHelp& entry = it->second;
  if (ShownEveryTime(eventId)) {
    entry.countdown = 0;
  } else {
    // A fresh entry goes from 0 to -1 and is shown at once, then restarts at 3. The next two
    // clicks leave 2 and 1 and show nothing; the third reaches 0 and shows it again.
    --entry.countdown;
  }
  if (entry.countdown > 0) return;
  int hide = HiddenLong(eventId) ? 1 : 0;
  if (mNonModalWindows) {
    mNonModalWindows->PushLuaBuf(str::Format(
        "gPopupEventType=%d; gHideCBSA=%d; DoModal('scripts/popup_help.lua');", eventId, hide));
  }
  // The countdown restarts even when there is no window manager to show the popup.
  entry.countdown = hide ? 100 : mPopupRepeat;
  // The stored 1 does not touch the enabled flag now; it takes effect when LoadPopupHelpFlags next
  // reads the player's settings.
  if (hide) GPlayerProfile::Instance().SetUserInt(PopupHelpSetting(eventId), 1);
}

void GLogicalMediator::ResetPopupCountdowns() {
  for (auto& entry : mPopupHelp) entry.second.countdown = 0;
}

// Only disabling is written to the profile. Enabling changes the flag in memory, and a stored 1
// stays until something else overwrites it.
void GLogicalMediator::SetPopupHelpEnabled(int eventId, bool enabled) {
  auto it = mPopupHelp.find(eventId);
  if (it == mPopupHelp.end()) return;
  it->second.enabled = enabled;
  str setting = PopupHelpSetting(eventId);
  if (!enabled && !setting.IsEmpty()) GPlayerProfile::Instance().SetUserInt(setting, 1);
}

void GLogicalMediator::LoadPopupHelpFlags() {
  GPlayerProfile& profile = GPlayerProfile::Instance();
  for (const PopupSetting& p : kPopupSettings) {
    auto it = mPopupHelp.find(p.eventId);
    // A setting the player does not have reads as 0, which leaves the event enabled. Events
    // without a setting keep the flag they had.
    if (it != mPopupHelp.end()) it->second.enabled = profile.GetUserInt(p.setting, 0) <= 0;
  }
  UnloadTutorial();
}

bool GLogicalMediator::IsPopupHelpEnabled(int eventId) const {
  auto it = mPopupHelp.find(eventId);
  return it != mPopupHelp.end() && it->second.enabled;
}

int GLogicalMediator::GetPopupCountdown(int eventId) const {
  auto it = mPopupHelp.find(eventId);
  return it == mPopupHelp.end() ? 0 : it->second.countdown;
}

// --- Tutorials -----------------------------------------------------------------------------

void GLogicalMediator::LoadLevelTutorials(int levelNumber) {
  // Gives the scripts a chance to tidy up a tutorial that was cut short; the test inside the text
  // covers scripts that do not define the function.
  RunInMainScript("if (OnTutorialSkipped) then OnTutorialSkipped(); end");
  // Level 7 gives "scripts/levels/tutorial_07.lua".
  str file = str::Format("scripts/levels/tutorial_%02d.lua", levelNumber);
  if (!mTutorial) {
    GTutorialProcessorMaker maker = TutorialProcessorMaker();
    if (!maker) return;
    mTutorial = maker();
    if (!mTutorial) return;
    if (!mTutorial->LoadLevelTutorials("scripts/levels/tutorials.lua")) {
      // A processor without the shared tutorials is not kept, so the next level load tries again
      // from the start.
      mTutorial.reset();
      GLOG(kLogWarning, "Tutorial", "No shared tutorials: scripts/levels/tutorials.lua");
      return;
    }
  }
  if (!mTutorialFile.IsEmpty() && mTutorialFile != file) mTutorial->UnloadTutorials(mTutorialFile);
  // The same level's file is still loaded, so loading it again is skipped unless UnloadTutorial
  // has run in between.
  if (file == mTutorialFile) return;
  if (mTutorial->LoadTutorialFile(file)) {
    mTutorialFile = file;
    GLOG(kLogDebug, "Tutorial", "Load: " + file);
  } else {
    // Forgetting the name after a failure makes the next load try the file again, with nothing to
    // unload first.
    mTutorialFile = str();
  }
}

void GLogicalMediator::UnloadTutorial() {
  if (!mTutorial) return;
  GLOG(kLogDebug, "Tutorial", "Unload: " + mTutorialFile);
  mTutorial->UnloadTutorials(mTutorialFile);
  // This name matches no level's file, so the next LoadLevelTutorials loads its file even when the
  // level number is the same.
  mTutorialFile = "trunk";
  mTutorial->ResetState();
}

void GLogicalMediator::SaveTutorialFlag(const str& name) {
  GLevel* level = GetLevel();
  GPlayerProfile::Instance().SetUserInt("tutorial_" + name, level ? level->GetLevelNumber() : 1);
}

void GLogicalMediator::HideTutorialArrows() {
  if (GLevel* level = GetLevel()) level->HideArrows();
}

namespace {
// How far the arrow's picture reaches from its tip while it bobs (visuals/tutorial_arrow.xml).
constexpr int kArrowReach = 66;
}  // namespace

bool GLogicalMediator::AimTutorialArrow(GVObject* arrow, const TRect& rect) const {
  // Without a game control, or with an empty clear view, the arrow points down.
  bool up = false;
  if (mGameCtrl) {
    const TRect clear = mGameCtrl->GetClearView();
    const float screenTop =
        static_cast<float>(rect.top - kArrowReach) - mGameCtrl->GetFieldOffset().y;
    // With the rectangle's top at 100 and a field offset of 0, the arrow reaches up to 100 - 66 =
    // 34. If the clear view starts at 50, that is above it, so the arrow goes under the rectangle
    // and points up.
    up = !clear.IsEmpty() && screenTop < static_cast<float>(clear.top);
  }
  arrow->deltaX = static_cast<float>(rect.left + (rect.right - rect.left) / 2);
  arrow->deltaY = static_cast<float>(up ? rect.bottom : rect.top);
  arrow->dirty = true;
  return up;
}

bool GLogicalMediator::PlaceTutorialArrow(int arrowId, const TRect& rect, bool show) {
  GLevel* level = GetLevel();
  GVObject* arrow = level ? level->GetArrowVisual(arrowId) : nullptr;
  if (!arrow) return false;
  // The arrow is aimed even when it is being hidden, so the hiding state plays at the given
  // rectangle.
  const bool up = AimTutorialArrow(arrow, rect);
  arrow->visible = show;
  const char* state = !show ? "hide_arrow" : up ? "show_arrow_up" : "show_arrow";
  arrow->SetState(GVStateKey(state), true, 0, false);
  return true;
}

void GLogicalMediator::MoveTutorialArrow(int arrowId, const TRect& rect) {
  GLevel* level = GetLevel();
  GVObject* arrow = level ? level->GetArrowVisual(arrowId) : nullptr;
  if (!arrow) return;
  // The old direction is taken before aiming, so that the two can be compared below.
  const bool wasUp = GLevel::ArrowPointsUp(arrow);
  const bool up = AimTutorialArrow(arrow, rect);
  // The state is set only when a visible arrow changes direction, so following an object does not
  // set it anew on every move.
  if (arrow->visible && up != wasUp) {
    arrow->SetState(GVStateKey(up ? "show_arrow_up" : "show_arrow"), true, 0, false);
  }
}

bool GLogicalMediator::GetBunchItemRect(const str& name, TRect* rect) const {
  float left = 0, top = 0, right = 0, bottom = 0;
  // On failure the caller's rectangle is left unchanged.
  if (!mBunchWnd || !mBunchWnd->GetItemBounds(name, &left, &top, &right, &bottom)) return false;
  *rect = TRect(GVTruncate(left), GVTruncate(top), GVTruncate(right), GVTruncate(bottom));
  return true;
}

// --- Tutorial control lists ------------------------------------------------------------------

bool GLogicalMediator::IsControlBlockedByTutorial(const str& name) const {
  // The blocked list wins over the other one. An empty not-blocked list restricts nothing, but
  // once it holds a single name, every control outside it is blocked.
  if (mBlockedControls.count(name)) return true;
  return !mNotBlockedControls.empty() && !mNotBlockedControls.count(name);
}

// A null table, or one with neither names nor flags, empties the list. The names are collected
// first and applied after the table has been read, because the flags decide what happens to them.
void GLogicalMediator::SetControlList(TLuaTable* table, std::set<str>* list, const char* label) {
  bool append = false, erase = false;
  std::vector<str> names;
  if (table) {
    lua_State* L = table->GetState();
    TLuaStackGuard guard(L);
    table->Push();
    if (lua_istable(L, -1)) {
      int t = lua_gettop(L);
      lua_pushstring(L, "append");
      lua_rawget(L, t);
      append = lua_toboolean(L, -1) != 0;
      lua_pop(L, 1);
      lua_pushstring(L, "erase");
      lua_rawget(L, t);
      erase = lua_toboolean(L, -1) != 0;
      lua_pop(L, 1);
      lua_pushnil(L);
      while (lua_next(L, t) != 0) {
        // Only real strings count as names. This skips the boolean append and erase fields, which
        // the loop also visits, and numbers, which lua_isstring would accept.
        if (lua_type(L, -1) == LUA_TSTRING) names.push_back(LuaToStr(L, -1));
        lua_pop(L, 1);
      }
    }
  }
  // When both flags are set, erase decides: nothing is cleared and the names are removed.
  if (!append && !erase) list->clear();
  for (const str& name : names) {
    if (erase) {
      list->erase(name);
    } else {
      list->insert(name);
    }
  }
  str text = label;
  for (const str& name : *list) text += name + ",";  // the set keeps them sorted
  GLOG(kLogDebug, "Tutorial", text + "}");
  // The hook runs after every call, even if the list ends up the same, and by then it sees the new
  // contents.
  if (mControlsChanged) mControlsChanged();
}

void GLogicalMediator::SetTutorialBlockControlList(TLuaTable* table) {
  SetControlList(table, &mBlockedControls, "block ctrls = {");
}

void GLogicalMediator::SetTutorialNotBlockControlList(TLuaTable* table) {
  SetControlList(table, &mNotBlockedControls, "not block ctrls = {");
}

void GLogicalMediator::SetRefuseClickBlock(bool block) {
  mRefuseClickBlock = block;
  GLOG(kLogDebug, "Tutorial", block ? "Refuse block = true" : "Refuse block = false");
}

// --- Debug level editing ---------------------------------------------------------------------

namespace {
constexpr const char* kLevelFolder = "scripts/levels";
}  // namespace

bool GLogicalMediator::OpenLevelInEditor() {
  GApplication* app = GetApplication();
  GLevel* level = GetLevel();
  if (!app || app->IsFullScreen() || !level) return false;
  if (GProcessLauncher::Instance().StartLevelEditor(level->GetLevelNumber())) {
    // Holds the game while the editor is open. OnEditorClosed pops the modals by the name
    // "stop_game", so the two must stay in step.
    RunInMainScript("DoModal('scripts/stop_game.lua')");
  }
  return true;
}

void GLogicalMediator::OnEditorClosed() { GetCoreHost()->PopModalsThrough("stop_game"); }

int GLogicalMediator::BeginPositionEditing() {
  GLevel* level = GetLevel();
  if (!level) return 0;
  if (!level->IsInPlay()) return 0;
  // EndPositionEditing builds this path again for Finish, so a change to the format must be made
  // in both places.
  str path = CurrentDirectory() + str::Format("/assets/%s/level_%d.lua", kLevelFolder, level->GetLevelNumber());
  int result = GRavletPlugin::Instance().Open(path, "LevelData", "LevelData.objects_data");
  // Only 1 starts an edit; any other result is handed back with the level untouched. The early
  // returns above give 0 when there is no level or it is not in play.
  if (result == 1) {
    mPositionEditing = true;
    level->SetPositionEditing(true);
    GetCoreHost()->SetWindowTitle("You may set position of object by means of mouse now");
  }
  return result;
}

void GLogicalMediator::EndPositionEditing(bool save) {
  // Cleared before anything else, so the flag is down whether the edit is saved or cancelled.
  mPositionEditing = false;
  GLevel* level = GetLevel();
  // The objects leave their editor mode whether the edit is kept or not.
  if (level) level->SetPositionEditing(false);
  GRavletPlugin& writer = GRavletPlugin::Instance();
  // Saving needs the level for its file number; without one the edit is cancelled even if saving
  // was asked for.
  if (save && level) {
    str path = CurrentDirectory() + str::Format("/assets/%s/level_%d.lua", kLevelFolder, level->GetLevelNumber());
    writer.Finish(path);
  } else {
    writer.Cancel();
  }
  // Puts back the normal title in place of the editing hint.
  GetCoreHost()->SetWindowTitle(GetCoreHost()->GetString("windowtitle"));
}

// Goes to the same writer that BeginPositionEditing opens and that EndPositionEditing finishes or
// cancels.
void GLogicalMediator::WriteObjectPosition(const str& name, int x, int y) {
  GRavletPlugin::Instance().WriteObject(name, x, y);
}

// --- Cheats ------------------------------------------------------------------------------------

bool GLogicalMediator::OnCheatKey(int key) { return GetLevel() && mCheats.OnKeyDown(key); }

// ClearWindows calls Release as well, also from the constructor before any Init, so Release has to
// cope with repeated and early calls.
void GLogicalMediator::OnRunEnd() { mCheats.Release(); }
