// A project: the patch definitions one archive carries in its project member.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>

#include "audio/data/property_set.h"
#include "audio/data/torv_base.h"

namespace Torv {

// The most event parameters a patch may declare in its "ParameterList"; an event reads at most
// this many values.
constexpr size_t kMaxEventParameters = 8;

class cTorvProject {
 public:
  cTorvProject() = default;
  virtual ~cTorvProject();
  cTorvProject(const cTorvProject&) = delete;
  cTorvProject& operator=(const cTorvProject&) = delete;

  // Files one parsed definition (the project takes it): 0, or 9 when a
  // definition with the same patch id exists ("Duplicate Patch" message; the
  // set is discarded), or 3 when it declares more than kMaxEventParameters
  // event parameters (a message; the set is discarded).
  int32_t AddPropertySet(cAutoPtr<cPropertySet> set);
  // 0 with the definition, or 2.
  int32_t FindDefinition(uint32_t patchId, cPropertySet** set) const;
  int32_t FindQueryDefinition(uint32_t patchId, cPropertySet** set) const;
  cPropertySet* GetProjectSettings() const;
  int32_t GetLoadPriority() const;
  void Clear();

  // Name = the text after the last "\" or "/" of the member name, folder =
  // up to and including it, resources folder = folder + "Resources/".
  void SetFromMemberName(const cString& memberName);

  cString mName;
  cString mFolder;
  cString mResourcesFolder;
  std::map<uint32_t, cAutoPtr<cPropertySet>> mDefinitions;
  std::map<uint32_t, cAutoPtr<cPropertySet>> mQueryDefinitions;
};

}  // namespace Torv
