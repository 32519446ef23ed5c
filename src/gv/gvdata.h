#pragma once
// The visual data record: position and depth offsets, rotation, scale, pivot, visibility,
// opacity, tint, mirroring and blending, with its text forms in descriptions. A visual object
// keeps several (its own, its description's, its parent's and the effective one); a state
// keeps one as the change it applies.
#include "src/gv/gvbase.h"

// A float truncated toward zero to an int; values beyond the int range (as read from a
// description) are held at its ends, NaN gives 0.
int GVTruncate(float value);

class GVData : public GVBase {
 public:
  enum Flip { kFlipH = 1, kFlipV = 2 };
  enum Blend { kBlendNormal = 0, kBlendAdd = 2, kBlendSub = 3, kBlendMul = 4 };

  explicit GVData(int kind = kGVKindData) : GVBase(kind) {}

  bool Load(TXmlNode* element, GVBase* owner) override;
  bool Save(TXmlNode* element) override;
  // Copies every field but the kind into a GVData target (null for any other target).
  GVBase* CopyTo(GVBase* target) override;
  virtual void ClearDirty() { dirty = false; }

  // Folds other into this record: offsets added, scale, alpha and tint multiplied, visible
  // only when both are, flips cancel; the blend stays this record's.
  void Combine(const GVData& other);
  // Copies the fields (not the kind) of other; sets dirty.
  void Assign(const GVData& other);
  // Four components 0..255, stored divided by 255.
  void SetTint(int r, int g, int b, int a);
  bool TintDiffers(const float colour[4]) const;
  bool TintDiffers(float r, float g, float b, float a) const {
    const float c[4] = {r, g, b, a};
    return TintDiffers(c);
  }

  float deltaX = 0, deltaY = 0, deltaZ = 0;
  float rotate = 0;
  float scaling = 1;
  float centerX = 0, centerY = 0;
  bool visible = true;
  float alpha = 1;
  float tint[4] = {1, 1, 1, 1};
  int flip = 0;
  int blend = kBlendNormal;
  bool dirty = true;
};
