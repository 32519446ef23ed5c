#pragma once
// The optional outside module "kob.dll" ("kob.so" in the program's folder, loaded by absolute
// path): the game reports each trophy newly reached to it. The game runs the same without it.
#include <cstdint>

#include "core/base/str.h"

// The interface object the module's entry "GetKobGameAPI"(2000) returns: a pointer to its
// table of operations comes first. The game calls only the fourth, with (name, 0).
struct GKobGameApi;
using GKobOperation = void (*)(GKobGameApi* self, const char* name, int32_t zero);
struct GKobGameApi {
  const GKobOperation* operations;
};
using GKobGetApi = GKobGameApi* (*)(int32_t version);

class GKobModule {
 public:
  GKobModule() = default;
  ~GKobModule() = default;
  GKobModule(const GKobModule&) = delete;
  GKobModule& operator=(const GKobModule&) = delete;

  // Loads the module and asks its entry for the interface; a missing module or entry leaves
  // no interface and says nothing.
  void LoadKob();
  // The fourth operation with (name, 0), when there is an interface.
  void ReportTrophy(const str& name);
  // Releases the module; the interface, which lives in it, is forgotten too.
  void FreeKob();

  bool IsLoaded() const { return mModule != nullptr; }
  bool HasApi() const { return mApi != nullptr; }

 private:
  void* mModule = nullptr;
  GKobGameApi* mApi = nullptr;
};
