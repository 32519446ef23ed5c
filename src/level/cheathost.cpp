#include "src/level/cheathost.h"

#include "core/base/debuglog.h"
#include "core/script/script.h"
#include "src/game/corehost.h"
#include "src/game/devtools.h"
#include "src/game/gameobject.h"
#include "src/game/level.h"
#include "src/game/levelparts.h"
#include "src/game/mediator.h"
#include "src/level/navgrid.h"

namespace {

GLogicalMediator& Hub() { return GLogicalMediator::Instance(); }

void NotYet(const char* what) { LogPrintf("Cheat: %s is not available yet", what); }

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

void GLevelCheatHost::ForceExpertWin() { NotYet("the expert win"); }

bool GLevelCheatHost::IsPositionEditOpen() { return GRavletPlugin::Instance().IsOpen(); }

bool GLevelCheatHost::IsSceneManagerIdle() {
  GSceneManagerBase* scenes = Hub().GetSceneManager();
  return !scenes || scenes->IsIdle();
}

void GLevelCheatHost::BeginPositionEditing() { Hub().BeginPositionEditing(); }

void GLevelCheatHost::EndPositionEditing(bool save) { Hub().EndPositionEditing(save); }

void GLevelCheatHost::RunInMainScript(const str& text) {
  if (TScript* main = GetCoreHost()->GetMainScript()) main->DoLuaString(text);
}

void GLevelCheatHost::AddMoney(int amount) {
  GLevel* level = Hub().GetLevel();
  if (GLevelStatsBase* stats = level ? level->GetStats() : nullptr) stats->AddMoney(amount, 0);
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

bool GLevelCheatHost::HasProduct(const str&, int) {
  NotYet("the planner's product stock");
  return false;
}

void GLevelCheatHost::AddProduct(const str&, int, bool) { NotYet("the planner's product stock"); }

void GLevelCheatHost::SetProductCount(const str&, int, bool) { NotYet("the planner's product stock"); }

void GLevelCheatHost::CountProduct(const str&) { NotYet("the statistics' product count"); }

void GLevelCheatHost::StoreHouseAddOne(const str&) { NotYet("the storehouse's add-one"); }

str GLevelCheatHost::GetActiveSeed(const str& kind) {
  GActionPlannerBase* planner = Hub().GetActionPlanner();
  return planner ? planner->GetActiveSeed(kind) : str();
}

void GLevelCheatHost::SetSeedType(const str&, int) { NotYet("the level window's seed image"); }

void GLevelCheatHost::TakeUnits(const str& objectName, SourceClass sourceClass, int) {
  GLevel* level = Hub().GetLevel();
  GGameObject* object = nullptr;
  if (!level || !level->FindObject(objectName, &object) || !object) return;
  int typeId = sourceClass == kWaterPump    ? GTypeId::GWaterPump
               : sourceClass == kHeapGround ? GTypeId::GHeapGround
                                            : GTypeId::GPotGroundMachine;
  if (object->IsKindOf(typeId)) NotYet("taking a source object's units");
}

std::unique_ptr<GCheatHost> MakeLevelCheatHost() { return std::make_unique<GLevelCheatHost>(); }
