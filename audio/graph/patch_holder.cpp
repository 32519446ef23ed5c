/*
 * Walks a definition's properties and passes them, apart from skipped ids, to
 * HandleParameterChange. SetPatch brackets the walk with OnBeginSetPatch and OnEndSetPatch, which
 * raise and drop the flag behind IsSettingPatch, so a handler can tell this walk from a later
 * single change through ReapplyProperty.
 */
#include "audio/graph/patch_holder.h"

#include "audio/data/library_statics.h"

namespace Torv {

const tVariant& EmptyValue() {
  static const tVariant* empty = MakeLibraryStatic<tVariant>();
  return *empty;
}

int32_t cPatchHolder::SetPatch(cPropertySet* patch) {
  static const uint32_t kTagList = NameId("TagList");
  OnBeginSetPatch(patch);
  // Stored before the walk, so a handler that calls ReapplyProperty already reads the new
  // definition; OnBeginSetPatch still finds the previous one in mPatch.
  mPatch = patch;
  if (patch) {
    // Copy the ids first: a handler may add entries to the definition.
    std::vector<uint32_t> ids;
    ids.reserve(patch->Size());
    for (const auto& entry : patch->Properties()) ids.push_back(entry.first);
    for (uint32_t id : ids) {
      if (id == kTagList || id == Ids::Name || id == Ids::PlayerType) continue;
      if (SkipProperty(id)) continue;
      // A copy: the handler may change the definition it came from.
      tVariant value = patch->Find(id);
      HandleParameterChange(id, value, false);
    }
  }
  // Runs for a null patch too, or the flag would stay set.
  OnEndSetPatch();
  return kOk;
}

int32_t cPatchHolder::ReapplyProperty(uint32_t id, bool propagate) {
  if (!mPatch) return HandleParameterChange(id, EmptyValue(), propagate);
  tVariant value = mPatch->Find(id);
  return HandleParameterChange(id, value, propagate);
}

bool cPatchHolder::SkipProperty(uint32_t) { return false; }

int32_t cPatchHolder::OnBeginSetPatch(cPropertySet*) {
  mbSettingPatch = true;
  return kOk;
}

int32_t cPatchHolder::OnEndSetPatch() {
  mbSettingPatch = false;
  return kOk;
}

}  // namespace Torv
