/*
 * Files parsed patch definitions by patch id and finds them again. AddPropertySet owns the set it
 * is given and either rejects it or moves it into one of two maps, while the finders lend out
 * pointers to sets the project still owns. The project settings are an ordinary definition kept
 * under a fixed id.
 */
#include "audio/data/project.h"

#include "audio/data/message.h"

namespace Torv {

cTorvProject::~cTorvProject() { Clear(); }

int32_t cTorvProject::AddPropertySet(cAutoPtr<cPropertySet> set) {
  if (!set) return kNotSupported;
  uint32_t playerType = set->Find(Ids::PlayerType).GetValue();
  // A set without a name gains an empty one here, whose value is 0, so its patch id is 0.
  tVariant& name = (*set)[Ids::Name];
  uint32_t patchId = name.GetValue();
  if (mDefinitions.count(patchId)) {
    const char* text = name.GetType() == tVariant::kString ? name.GetString().c_str() : "";
    ShowMessage("Duplicate Patch:\nA Patch with the name '%s' already exists", text);
    return kAlreadyPresent;
  }
  static const uint32_t kParameterList = NameId("ParameterList");
  cSharedPtr<cStringSet> parameters = set->Find(kParameterList).GetStringSet();
  if (parameters && parameters->mStrings.size() > kMaxEventParameters) {
    const char* text = name.GetType() == tVariant::kString ? name.GetString().c_str() : "";
    ShowMessage("Too many event parameters:\nThe Patch '%s' declares %zu event parameters; at most %zu are allowed",
                text, parameters->mStrings.size(), kMaxEventParameters);
    return kNotSupported;
  }
  // Keeps the id translatable back to text. The Contains test avoids the message Register shows
  // when another name holds the id.
  if (name.GetType() == tVariant::kString && !cUnhasher::Contains(patchId))
    cUnhasher::Register(name.GetString().c_str(), patchId);
  if (playerType == Ids::QueryDef) {
    // Query definitions have their own map, so FindDefinition does not see them.
    mQueryDefinitions[patchId] = std::move(set);
  } else {
    mDefinitions[patchId] = std::move(set);
  }
  return kOk;
}

int32_t cTorvProject::FindDefinition(uint32_t patchId, cPropertySet** set) const {
  auto it = mDefinitions.find(patchId);
  // A null set pointer turns the call into a mere existence test.
  if (set) *set = it == mDefinitions.end() ? nullptr : it->second.get();
  return it == mDefinitions.end() ? kNotFound : kOk;
}

int32_t cTorvProject::FindQueryDefinition(uint32_t patchId, cPropertySet** set) const {
  auto it = mQueryDefinitions.find(patchId);
  if (set) *set = it == mQueryDefinitions.end() ? nullptr : it->second.get();
  return it == mQueryDefinitions.end() ? kNotFound : kOk;
}

cPropertySet* cTorvProject::GetProjectSettings() const {
  cPropertySet* set = nullptr;
  FindDefinition(Ids::ProjectSettings, &set);
  return set;
}

int32_t cTorvProject::GetLoadPriority() const {
  cPropertySet* settings = GetProjectSettings();
  return settings ? settings->GetInt(Ids::LoadPriority, 0) : 0;
}

void cTorvProject::Clear() {
  mDefinitions.clear();
  mQueryDefinitions.clear();
}

void cTorvProject::SetFromMemberName(const cString& memberName) {
  // "a/b/main" gives name "main", folder "a/b/" and resources "a/b/Resources/". Without a
  // separator the folder is empty and the resources folder is "Resources/".
  size_t cut = memberName.find_last_of("\\/");
  if (cut == std::string::npos) {
    mName = memberName;
    mFolder.clear();
  } else {
    mName = cString(memberName.substr(cut + 1));
    mFolder = cString(memberName.substr(0, cut + 1));
  }
  mResourcesFolder = cString(mFolder + "Resources/");
}

}  // namespace Torv
