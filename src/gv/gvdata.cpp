/*
 * Reads a visual record from description attributes, writes it back, and copies or folds one
 * record into another. Load, Assign and Combine finish by setting dirty, which tells a user of the
 * record that derived values are out of date, while Save and SetTint leave the flag alone. CopyTo
 * goes through Assign, so a new field has to be added there as well as in Load, Save and Combine.
 */
#include "src/gv/gvdata.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "core/files/xml.h"
#include "src/gv/gvxml.h"

namespace {

// Tries the word at each position of the text. The comparison stops at the terminator, so a word
// longer than the rest is no match and is not read past the end.
bool ContainsNoCase(const char* text, const char* word) {
  size_t n = std::strlen(word);
  for (const char* p = text; *p; ++p)
    if (strncasecmp(p, word, n) == 0) return true;
  return false;
}

}  // namespace

int GVTruncate(float value) {
  // Only NaN differs from itself. This and the two range checks come before the cast, because
  // casting a float outside the int range is undefined. As a float, 2147483647 rounds to
  // 2147483648, so the first bound catches exactly the values that do not fit.
  if (!(value == value)) return 0;
  if (value >= 2147483647.0f) return 2147483647;
  if (value <= -2147483648.0f) return -2147483647 - 1;
  return static_cast<int>(value);
}

bool GVData::Load(TXmlNode* element, GVBase* owner) {
  (void)owner;
  if (!element) return false;
  deltaX = GetFloatAttr(element, "deltaX", 0);
  deltaY = GetFloatAttr(element, "deltaY", 0);
  deltaZ = GetFloatAttr(element, "deltaZ", 0);
  alpha = GetFloatAttr(element, "alpha", 1);
  visible = GetBoolAttr(element, "visible", true);
  str center = element->GetAttribute("center");
  if (!center.IsEmpty()) {
    // atof stops at the comma: "12,-4" gives 12 and -4. A single number serves for both axes, so
    // "7" gives 7 and 7.
    centerX = static_cast<float>(std::atof(center.CStr()));
    int comma = center.FindChar(',');
    centerY = static_cast<float>(std::atof(comma < 0 ? center.CStr() : center.CStr() + comma + 1));
  }
  str t = element->GetAttribute("tint");
  int c[4];
  // The array is filled completely only when four numbers were read, so with fewer the tint stays
  // as it was.
  if (!t.IsEmpty() && std::sscanf(t.CStr(), "%d,%d,%d,%d", &c[0], &c[1], &c[2], &c[3]) == 4)
    SetTint(c[0], c[1], c[2], c[3]);
  str f = element->GetAttribute("flip");
  flip = 0;
  if (ContainsNoCase(f.CStr(), "v")) flip += kFlipV;
  if (ContainsNoCase(f.CStr(), "h")) flip += kFlipH;
  str b = element->GetAttribute("blend");
  if (ContainsNoCase(b.CStr(), "add"))
    blend = kBlendAdd;
  else if (ContainsNoCase(b.CStr(), "sub"))
    blend = kBlendSub;
  else if (ContainsNoCase(b.CStr(), "mul"))
    blend = kBlendMul;
  else
    blend = kBlendNormal;
  rotate = GetFloatAttr(element, "rotate", 0);
  scaling = GetFloatAttr(element, "scaling", 1);
  dirty = true;
  return true;
}

bool GVData::Save(TXmlNode* element) {
  if (!element) return false;
  SetFloatAttr(element, "deltaX", deltaX, 0);
  SetFloatAttr(element, "deltaY", deltaY, 0);
  SetFloatAttr(element, "deltaZ", deltaZ, 0);
  SetFloatAttr(element, "alpha", alpha, 1);
  element->SetAttribute("visible", visible ? "" : "0");
  str f;
  if (flip & kFlipV) f += "V";
  if (flip & kFlipH) f += "H";
  element->SetAttribute("flip", f);
  const char* blendName = blend == kBlendAdd ? "add" : blend == kBlendSub ? "sub" : blend == kBlendMul ? "mul" : "";
  element->SetAttribute("blend", blendName);
  SetFloatAttr(element, "rotate", rotate, 0);
  SetFloatAttr(element, "scaling", scaling, 1);
  SetIntPairAttr(element, "center", GVTruncate(centerX), GVTruncate(centerY), 0, 0);
  if (TintDiffers(1, 1, 1, 1))
    element->SetAttribute(
        "tint", str::Format("%d,%d,%d,%d", GVTruncate(tint[0] * 255), GVTruncate(tint[1] * 255),
                            GVTruncate(tint[2] * 255), GVTruncate(tint[3] * 255)));
  return true;
}

GVBase* GVData::CopyTo(GVBase* target) {
  GVData* t = dynamic_cast<GVData*>(target);
  if (!t) return nullptr;
  t->Assign(*this);
  return t;
}

void GVData::Assign(const GVData& o) {
  deltaX = o.deltaX;
  deltaY = o.deltaY;
  deltaZ = o.deltaZ;
  visible = o.visible;
  alpha = o.alpha;
  flip = o.flip;
  blend = o.blend;
  rotate = o.rotate;
  scaling = o.scaling;
  centerX = o.centerX;
  centerY = o.centerY;
  for (int i = 0; i < 4; ++i) tint[i] = o.tint[i];
  dirty = true;
}

void GVData::Combine(const GVData& o) {
  deltaX += o.deltaX;
  deltaY += o.deltaY;
  deltaZ += o.deltaZ;
  rotate += o.rotate;
  centerX += o.centerX;
  centerY += o.centerY;
  scaling *= o.scaling;
  alpha *= o.alpha;
  for (int i = 0; i < 4; ++i) tint[i] *= o.tint[i];
  // The integer division gives 1 for two visible records (2 / 2) and 0 for one (1 / 2).
  visible = ((visible ? 1 : 0) + (o.visible ? 1 : 0)) / 2 != 0;
  flip ^= o.flip;
  dirty = true;
}

void GVData::SetTint(int r, int g, int b, int a) {
  tint[0] = r / 255.0f;
  tint[1] = g / 255.0f;
  tint[2] = b / 255.0f;
  tint[3] = a / 255.0f;
}

bool GVData::TintDiffers(const float c[4]) const {
  // Exact comparison works for the default, since 255 / 255.0f is exactly 1.
  for (int i = 0; i < 4; ++i)
    if (tint[i] != c[i]) return true;
  return false;
}
