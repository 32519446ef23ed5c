#include "audio/graph/patch_factory.h"

#include <map>
#include <new>
#include <vector>

#include "audio/data/library_statics.h"
#include "audio/data/property_set.h"

namespace Torv {

namespace {

struct tPatchType {
  const char* mName;  // a name, or "0x" and the id
  tPatchCreator mCreate;
  int32_t miResult;
};

// The player types known without a node class. The node classes are added by
// RegisterBuiltInPatchType when the program starts.
const tPatchType kPatchTypes[] = {
    {"EditList", nullptr, kOk},
    {"SampleResource", nullptr, kNotSupported},
    {"MidiResource", nullptr, kNotSupported},
    // A resource type known only by its id.
    {"0xBDFB42E6", nullptr, kNotSupported},
};

struct tEntry {
  tPatchCreator mCreate;
  int32_t miResult;
};

// The built-in player types beyond kPatchTypes, in the order they were added.
std::vector<tPatchType>& BuiltIn() {
  static std::vector<tPatchType>* types = MakeLibraryStatic<std::vector<tPatchType>>();
  return *types;
}

std::map<uint32_t, tEntry>& Table() {
  static std::map<uint32_t, tEntry>* table = [] {
    auto* t = MakeLibraryStatic<std::map<uint32_t, tEntry>>();
    for (const tPatchType& type : kPatchTypes) (*t)[NameId(type.mName)] = {type.mCreate, type.miResult};
    return t;
  }();
  return *table;
}

}  // namespace

int32_t CreatePatchObject(uint32_t playerType, cIPatchHolder** patch) {
  if (patch) *patch = nullptr;
  auto it = Table().find(playerType);
  if (it == Table().end()) return kPlayerTypeNotHandled;
  if (!it->second.mCreate) return it->second.miResult;
  cIPatchHolder* object = it->second.mCreate();
  if (patch)
    *patch = object;
  else
    delete object;
  return kOk;
}

void RegisterPatchType(uint32_t playerType, tPatchCreator create, int32_t result) {
  Table()[playerType] = {create, create ? kOk : result};
}

void RegisterPatchType(const char* playerType, tPatchCreator create, int32_t result) {
  RegisterPatchType(NameId(playerType), create, result);
}

void UnregisterPatchType(uint32_t playerType) { Table().erase(playerType); }

bool RegisterBuiltInPatchType(const char* playerType, tPatchCreator create, int32_t result) {
  BuiltIn().push_back({playerType, create, create ? kOk : result});
  Table()[NameId(playerType)] = {create, create ? kOk : result};
  return true;
}

void ResetPatchTypes() {
  Table().clear();
  for (const tPatchType& type : kPatchTypes)
    Table()[NameId(type.mName)] = {type.mCreate, type.miResult};
  for (const tPatchType& type : BuiltIn()) Table()[NameId(type.mName)] = {type.mCreate, type.miResult};
}

bool IsKnownPatchType(uint32_t playerType) { return Table().count(playerType) != 0; }

}  // namespace Torv
