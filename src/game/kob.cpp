/*
 * Loads an optional library, passes trophy names to the interface it returns, and drops that
 * interface on release, so that a report without one does nothing.
 */
#include "src/game/kob.h"

#include "platform/platform.h"

void GKobModule::LoadKob() {
  mModule = platform::LoadOptionalLibrary("kob.dll");
  auto entry = reinterpret_cast<GKobGetApi>(platform::LibrarySymbol(mModule, "GetKobGameAPI"));
  if (entry) mApi = entry(2000);
}

void GKobModule::ReportTrophy(const str& name) {
  if (mApi && mApi->operations && mApi->operations[3]) mApi->operations[3](mApi, name.CStr(), 0);
}

void GKobModule::FreeKob() {
  if (mModule) platform::FreeLibrary(mModule);
  mModule = nullptr;
  mApi = nullptr;
}
