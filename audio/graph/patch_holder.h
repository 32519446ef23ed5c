// Patches: the live objects made from the definitions of a project. Every
// patch implements cIPatchHolder; cPatchHolder keeps the definition and hands
// its properties to the object's property handler.
#pragma once

#include <cstdint>
#include <vector>

#include "audio/data/property_set.h"
#include "audio/data/torv_base.h"

namespace Torv {

class cIPatchHolder {
 public:
  virtual ~cIPatchHolder() {}
  // Takes over a definition (not owned): every property goes to
  // HandleParameterChange.
  virtual int32_t SetPatch(cPropertySet* patch) = 0;
  virtual cPropertySet* GetPropertySet() = 0;
  // Hands the definition's value of the id (or the empty value) to the
  // property handler again.
  virtual int32_t ReapplyProperty(uint32_t id, bool propagate) = 0;
  virtual int32_t HandleParameterChange(uint32_t id, const tVariant& value, bool propagate) = 0;
};

class cPatchHolder : public cIPatchHolder {
 public:
  cPatchHolder() = default;
  ~cPatchHolder() override = default;
  cPatchHolder(const cPatchHolder&) = delete;
  cPatchHolder& operator=(const cPatchHolder&) = delete;

  // Every property in id order except "TagList", "Name" and "PlayerType",
  // unless SkipProperty answers true; between OnBeginSetPatch and
  // OnEndSetPatch. 0.
  int32_t SetPatch(cPropertySet* patch) override;
  cPropertySet* GetPropertySet() override { return mPatch; }
  int32_t ReapplyProperty(uint32_t id, bool propagate) override;

  virtual bool SkipProperty(uint32_t id);
  virtual int32_t OnBeginSetPatch(cPropertySet* patch);
  virtual int32_t OnEndSetPatch();

  bool IsSettingPatch() const { return mbSettingPatch; }

 protected:
  cPropertySet* mPatch = nullptr;  // the definition in its project
  bool mbSettingPatch = false;
};

// The one empty value handed out for absent properties.
const tVariant& EmptyValue();

}  // namespace Torv
