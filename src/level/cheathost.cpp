/*
 * Carries out developer cheats by passing them on to the running game: the level hub and its
 * managers, the current level, its statistics and the main script. Those targets are looked up
 * again at the moment of the call, so a cheat follows a change of level and quietly does nothing,
 * or answers with a default, when its target is absent. The navigation grid is the exception: the
 * host keeps a plain pointer to it, which must stay valid while the drawing switches are used.
 * Product cheats take two routes, the action planner for setting and asking amounts, and the level
 * statistics for counting one collected unit.
 */
#include "src/level/cheathost.h"

#include "core/base/debuglog.h"
#include "core/script/script.h"
#include "src/game/corehost.h"
#include "src/game/devtools.h"
#include "src/game/gameobject.h"
#include "src/game/level.h"
#include "src/game/levelparts.h"
#include "src/game/levelstats.h"
#include "src/game/mediator.h"
#include "src/level/navgrid.h"
#include "src/level/sourceunits.h"

namespace {

GLogicalMediator& Hub() { return GLogicalMediator::Instance(); }

// Null when no level is running, so callers test this one result instead of the level and its
// statistics separately.
GLevelStats* Stats() {
  GLevel* level = Hub().GetLevel();
  return level ? level->GetLevelStats() : nullptr;
}

// Guards the four drawing switches; a null grid leaves a line in the log, so a switch without
// visible effect can be explained.
bool HasGrid(GNavigationGrid* grid) {
  if (!grid) LogPrintf("Cheat: no navigation grid to draw");
  return grid != nullptr;
}

}  // namespace

bool GLevelCheatHost::HasLevelScreen() { return Hub().GetGameWnd() && Hub().GetGameCtrl(); }

void GLevelCheatHost::OpenLevelInEditor() { Hub().OpenLevelInEditor(); }

void GLevelCheatHost::SetDrawWalkability(bool on) {
  if (HasGrid(mGrid)) mGrid->showWalkability = on;
}

void GLevelCheatHost::SetDrawGrid(bool on) {
  if (HasGrid(mGrid)) mGrid->showGrid = on;
}

void GLevelCheatHost::SetDrawPathPoints(bool on) {
  if (HasGrid(mGrid)) mGrid->showPathPoints = on;
}

void GLevelCheatHost::SetWalkabilityDebug(bool on) {
  if (HasGrid(mGrid)) mGrid->SetMaskMapDebug(on);
}

void GLevelCheatHost::RestartLevel() { Hub().RestartLevel(); }

void GLevelCheatHost::ForceExpertWin() {
  if (GLevel* level = Hub().GetLevel()) level->ForceExpertWin();
}

void GLevelCheatHost::ForceLoss() {
  if (GLevel* level = Hub().GetLevel()) level->ForceLoss();
}

bool GLevelCheatHost::IsPositionEditOpen() { return GRavletPlugin::Instance().IsOpen(); }

// A missing scene manager counts as idle, since there is no scene to wait for.
bool GLevelCheatHost::IsSceneManagerIdle() {
  GSceneManagerBase* scenes = Hub().GetSceneManager();
  return !scenes || scenes->IsIdle();
}

void GLevelCheatHost::BeginPositionEditing() { Hub().BeginPositionEditing(); }

void GLevelCheatHost::EndPositionEditing(bool save) { Hub().EndPositionEditing(save); }

void GLevelCheatHost::RunInMainScript(const str& text) {
  if (TScript* main = GetCoreHost()->GetMainScript()) main->DoLuaString(text);
}

// Into the account, its amount rising from the money counter as a purchase's does.
void GLevelCheatHost::AddMoney(int amount) {
  // Without statistics neither step runs, so the counter never shows an amount that was not added
  // to the account.
  GLevelStats* stats = Stats();
  if (!stats) return;
  stats->AddMoney(amount);
  stats->ShowMoneyAtCounter(amount);
}

void GLevelCheatHost::SetDrawObjectRects(bool on) {
  if (GGameCtrlBase* control = Hub().GetGameCtrl()) control->SetDrawObjectRects(on);
}

// No part of the game listens for the objects' debug information.
void GLevelCheatHost::SetObjectDebugInfo(bool) {}

bool GLevelCheatHost::HasStatsAndStoreHouse() {
  GLevel* level = Hub().GetLevel();
  return level && level->GetStats() && level->GetStoreHouse();
}

// Without a planner the answer is false even for a count of 0; with one, the count is a minimum,
// so 5 in stock satisfies 3.
bool GLevelCheatHost::HasProduct(const str& name, int count) {
  GActionPlannerBase* planner = Hub().GetActionPlanner();
  return planner && planner->GetProductCount(name) >= count;
}

void GLevelCheatHost::AddProduct(const str& name, int delta, bool onlyExisting) {
  if (GActionPlannerBase* planner = Hub().GetActionPlanner()) planner->AddProduct(name, delta, onlyExisting);
}

void GLevelCheatHost::SetProductCount(const str& name, int value, bool create) {
  if (GActionPlannerBase* planner = Hub().GetActionPlanner()) planner->SetProductCount(name, value, create);
}

// Goes through the statistics, not the planner, because their count also moves the storehouse's
// stock; StoreHouseAddOne relies on this and only refreshes the view.
void GLevelCheatHost::CountProduct(const str& name) {
  if (GLevelStats* stats = Stats()) stats->AddProduct(name, 1, false);
}

// The statistics' count has already reached the storehouse as a stock change (its pots and
// units follow it); a second count would store the unit twice, so only its view is refreshed.
void GLevelCheatHost::StoreHouseAddOne(const str& name) {
  GLevel* level = Hub().GetLevel();
  if (GGameObject* store = level ? level->GetStoreHouse() : nullptr) store->RefreshStock(name);
}

str GLevelCheatHost::GetActiveSeed(const str& kind) {
  GActionPlannerBase* planner = Hub().GetActionPlanner();
  return planner ? planner->GetActiveSeed(kind) : str();
}

void GLevelCheatHost::SetSeedType(const str& name, int index) {
  if (GGameWndBase* wnd = Hub().GetGameWnd()) wnd->SetSeedType(name, index);
}

void GLevelCheatHost::TakeUnits(const str& objectName, SourceClass sourceClass, int count) {
  GLevel* level = Hub().GetLevel();
  GGameObject* object = nullptr;
  if (!level || !level->FindObject(objectName, &object) || !object) return;
  // Any class other than the pump and the ground heap falls to the pot ground machine.
  int typeId = sourceClass == kWaterPump    ? GTypeId::GWaterPump
               : sourceClass == kHeapGround ? GTypeId::GHeapGround
                                            : GTypeId::GPotGroundMachine;
  // The name alone is not enough: asking for kWaterPump with the name of a ground heap takes
  // nothing.
  if (!object->IsKindOf(typeId)) return;
  if (auto* source = dynamic_cast<GSourceUnitArray*>(object)) source->TakeUnits(count);
}

// The hub's grid, when it is the level's navigation grid.
std::unique_ptr<GCheatHost> MakeLevelCheatHost() {
  // A null or different kind of grid makes the cast yield null; the host is still created and its
  // other cheats work.
  return std::make_unique<GLevelCheatHost>(dynamic_cast<GNavigationGrid*>(GLogicalMediator::Instance().GetNavigationGrid()));
}
