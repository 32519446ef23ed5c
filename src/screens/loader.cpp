/*
 * Loads the game in small steps from a timer, with the progress bar as the step counter. OnTimer
 * asks Step for one percent more until the tick's time is spent; Step does the work due at that
 * number and, from 9 on, has PreloadNext empty the queue. The level being built fills that queue
 * through the loader pointer held by the mediator, so PostCreate must set it before step 8. A run
 * count kept across windows decides between first loading and a later reload.
 */
#include "src/screens/loader.h"

#include "core/app/platform.h"
#include "core/base/debuglog.h"
#include "core/base/numeric.h"
#include "core/gfx/texture.h"
#include "core/ui/image.h"
#include "core/ui/windowhost.h"
#include "core/ui/windowmanager.h"
#include "core/ui/windowscript.h"
#include "src/game/gamedata.h"
#include "src/game/level.h"
#include "src/game/levelparts.h"
#include "src/game/objectfactory.h"
#include "src/game/profile.h"
#include "src/gv/gvfactory.h"
#include "src/hud/progressbar.h"
#include "src/screens/screenscript.h"

namespace {

// Raised only at the first hand-over, so apart from a reset it goes from 0 to 1 and stays there.
int g_runCount = 0;
// Kept apart from the run count because the profile is loaded when a loader is created, long
// before the hand-over.
bool g_profilePending = true;

// A tick takes steps until this much time has gone, so the bar is drawn while slow steps run
// and the steps with nothing to do cost no waiting.
constexpr unsigned kTickBudgetMs = 15;

unsigned NowMs() {
  TWindowHost* host = GetWindowHost();
  // Without a host the time stands at 0, so no budget runs out and one tick goes on to 100.
  return host ? host->GetTime() : 0;
}

}  // namespace

TLoaderWindow::~TLoaderWindow() {
  GLogicalMediator& hub = GLogicalMediator::Instance();
  // Another loader may have registered since; its pointer must stay.
  if (hub.GetLoaderWnd() == this) hub.SetLoaderWnd(nullptr);
  // Still set only when the window goes before the queue was emptied and the level released.
  delete level_;
  level_ = nullptr;
}

TWindow* TLoaderWindow::Create() { return new TLoaderWindow(); }
TClassId TLoaderWindow::GetClassId() { return reinterpret_cast<TClassId>(&TLoaderWindow::Create); }
bool TLoaderWindow::IsKindOf(TClassId id) const { return id == GetClassId() || TWindow::IsKindOf(id); }
int TLoaderWindow::RunCount() { return g_runCount; }
void TLoaderWindow::ResetRuns() {
  g_runCount = 0;
  g_profilePending = true;
}

void TLoaderWindow::PostCreate(TWindowStyle& style) {
  TWindow::PostCreate(style);
  SetSize(800, 600);
  progress_ = TProgressBar::From(FindChild("LoadingProgressing", -1));
  TWindow* gray = FindChild("grayimage", -1);
  grayImage_ = gray && gray->IsKindOf(TImage::GetClassId()) ? static_cast<TImage*>(gray) : nullptr;
  if (!progress_) LogPrintf("ERROR: loader has no progress bar \"LoadingProgressing\"; counting on its own");
  SetTimer(30, true, true, false);
  if (g_profilePending) {
    GPlayerProfile::Instance().Load();
    g_profilePending = false;
  }
  GLogicalMediator::Instance().SetLoaderWnd(this);
  if (TPlatform* platform = TPlatform::GetInstance()) {
    platform->SetCursor(TTexture::Get("cursor/cursor"), 0, 0, false);
  }
  if (TWindowManager* wm = TWindowManager::GetInstance()) wm->LogWhenShown("Loader shown");
}

float TLoaderWindow::GetPercent() const { return progress_ ? progress_->GetValue() : percent_; }

bool TLoaderWindow::OnTimer() {
  float p = GetPercent();
  if (p < 100.0f) {
    const unsigned start = NowMs();
    // At least one step is taken even if it overruns: a level taking 40 ms at step 8 ends the tick
    // with the bar at 8. The unsigned difference stays right when the clock wraps.
    do {
      Step(p + 1.0f);
      p = GetPercent();
    } while (p < 100.0f && NowMs() - start < kTickBudgetMs);
    return true;
  }
  GLogicalMediator& hub = GLogicalMediator::Instance();
  // Cleared before the script runs, so that nothing it starts finds the finished loader.
  if (hub.GetLoaderWnd() == this) hub.SetLoaderWnd(nullptr);
  if (g_runCount == 0) {
    ++g_runCount;
    RunScreenLua("SwapToModal('scripts/mainmenu.lua');");
  } else {
    RunScreenLua("CheckBeforeCloseLoader();");
  }
  return false;
}

void TLoaderWindow::Step(float percent) {
  float p = percent;
  const int n = TruncToInt(p);
  GObjectFactory& factory = GObjectFactory::Instance();
  GLogicalMediator& hub = GLogicalMediator::Instance();
  if (n == 2) {
    if (g_runCount == 0) {
      factory.GetGameData();
      if (GSceneManagerBase* scenes = hub.GetSceneManager()) scenes->LoadScenes("scripts/levels/scenes.lua");
      if (GUpgradesManagerBase* upgrades = hub.GetUpgradesManager()) upgrades->LoadUpgrades("scripts/levels");
    } else {
      factory.Clear(false, false);
      GVFactory::Instance().ClearCache();
    }
  } else if (n == 8) {
    queue_.clear();
    if (GGameData* data = hub.GetGameData()) {
      if (data->GetLevel()) data->UnloadLevel();
    }
    // A level from an earlier pass through this step is released before its pointer is
    // overwritten.
    delete level_;
    level_ = nullptr;
    TWindowScript* script = ScreenScript();
    // A missing script or a nil "gLevelNum" gives level 0.
    const double number = script ? script->GetGlobalNumber("gLevelNum") : 0.0;
    factory.CreateLevel(TruncToInt(number), true, &level_);
  } else if (n > 8) {
    if (PreloadNext()) {
      // Steps 9 to 90 prepare 82 types; an 83rd arrives with 91 and is set back to 90, so the bar
      // waits there until the queue is empty.
      if (p >= 90.0f) p = 90.0f;
    } else if (level_) {
      // Runs once, at the first step that finds the queue empty, as the pointer is null
      // afterwards. The unload needs the level alive, so it precedes the delete.
      hub.UnloadLevel(level_, true);
      delete level_;
      level_ = nullptr;
      hub.LoadLevelTutorials(0);
    }
  }
  percent_ = p;
  if (progress_) progress_->SetValue(p);
  // The gray image fades as loading goes on: 0.91 at 9 percent, 0 at 100.
  if (grayImage_) grayImage_->SetAlpha(1.0f - p / 100.0f);
}

bool TLoaderWindow::PreloadNext() {
  if (queue_.empty()) return false;
  // The flag is true for the last queued type, so the size must be read before the pop. Without a
  // level the entry is still dropped, so the queue always runs out.
  if (level_) level_->PrepareObjectType(queue_.front(), queue_.size() == 1);
  queue_.pop_front();
  return true;
}
