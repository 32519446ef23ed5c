// The patch factory: makes the object a definition's "PlayerType" names.
//
// The built-in table (patch_factory.cpp, kPatchTypes) lists each player type
// with its creator and result; a node class joins the factory with one line
// there. RegisterPatchType adds or replaces a type at run time.
#pragma once

#include <cstdint>

#include "audio/graph/patch_holder.h"
#include "audio/data/torv_base.h"

namespace Torv {

using tPatchCreator = cIPatchHolder* (*)();

// Allocates a T as a patch (null when the allocation fails).
template <class T>
cIPatchHolder* CreatePatchOf() {
  T* object = new (std::nothrow) T;
  return object ? static_cast<cIPatchHolder*>(object) : nullptr;
}

// The object of a player type id (the name id of its "PlayerType"), owned by
// the caller: 0 (possibly with no object: "EditList", a failed allocation),
// 3 for resource types, 11 for unknown types.
int32_t CreatePatchObject(uint32_t playerType, cIPatchHolder** patch);

// A type with a creator (result 0) or, with a null creator, one that makes
// nothing and answers `result`. Replaces an earlier entry of the id.
void RegisterPatchType(uint32_t playerType, tPatchCreator create, int32_t result = kOk);
void RegisterPatchType(const char* playerType, tPatchCreator create, int32_t result = kOk);
// Removes an entry (built-in or registered); the type is then unknown.
void UnregisterPatchType(uint32_t playerType);
// Back to the built-in table.
// Adds a player type that ResetPatchTypes keeps: the node modules' types, added once at
// start-up (audio/api/patch_types.cpp). Returns true.
bool RegisterBuiltInPatchType(const char* playerType, tPatchCreator create, int32_t result = kOk);
void ResetPatchTypes();
bool IsKnownPatchType(uint32_t playerType);

}  // namespace Torv
