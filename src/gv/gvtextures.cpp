/*
 * Reads texture and frame lists from XML and turns the registration points of the frames into the
 * ones used for drawing. A texture list settles its folder before its items are created, because
 * each item starts from that folder. A frame list numbers its frames, rebuilds its index, reads
 * its own centering and then runs GVRegCalc, which picks a mode for each frame and rewrites the
 * points in place. The calculator takes the textures from the owner object, so they have to be
 * loaded before the frames if a texture's centering is to count.
 */
#include "src/gv/gvtextures.h"

#include <algorithm>
#include <cstdlib>

#include "core/base/debuglog.h"
#include "core/gfx/texture.h"
#include "src/gv/gvobject.h"
#include "src/gv/gvxml.h"

namespace {

// The position in this table is the GVCentering value, so the order must follow the enum.
// kCenterNone is 4 and has no name here: an unknown or missing name reads as "none", and "none" is
// written as an empty text.
const char* const kCenteringNames[] = {"old", "delta_left", "left", "center"};

}  // namespace

int GetCenteringByName(const str& name) {
  for (int i = 0; i < 4; ++i)
    if (name == kCenteringNames[i]) return i;
  return kCenterNone;
}

str GetCenteringName(int value) {
  return value >= 0 && value < 4 ? str(kCenteringNames[value]) : str();
}

// --- textures ---

bool GVTexture::Load(TXmlNode* element, GVBase* owner) {
  (void)owner;
  if (!element) return false;
  str n = element->GetAttribute("name");
  if (n.IsEmpty()) return false;
  str path = element->GetAttribute("path");
  // Until the file name is appended below, name holds only the folder, and the element's own path
  // replaces it. The two are joined without a separator, so a path has to end in one: "::anim/x/"
  // and "tree.png" give "::anim/x/tree.png".
  if (!path.IsEmpty()) name = path;
  centering = GetCenteringByName(element->GetAttribute("centering"));
  name = name + n;
  texture = TTexture::GetWithFlags(name, 0);
  GetIntPairAttr(element, "min_reg", &minRegX, &minRegY, kUnset, kUnset);
  if (!texture) LogPrintf("GV: texture %s not loaded", name.CStr());
  return texture != nullptr;
}

// Only the centering and min_reg are written; the element's name and path are left as they are.
bool GVTexture::Save(TXmlNode* element) {
  if (!element) return true;
  element->SetAttribute("centering", GetCenteringName(centering));
  SetIntPairAttr(element, "min_reg", minRegX, minRegY, kUnset, kUnset);
  return true;
}

bool GVTextures::Load(TXmlNode* element, GVBase* owner) {
  if (!element) return false;
  str p = element->GetAttribute("path");
  if (!p.IsEmpty()) path = p;
  // The kind is checked before the cast, so an owner of another kind is treated as no owner.
  this->owner = owner && owner->GetKind() == kGVKindObject ? static_cast<GVObject*>(owner) : nullptr;
  // Comes after the path is set, because CreateItem builds each item from it.
  return GVConteiner::Load(element, owner);
}

// The caller takes over the returned item. One that fails to load is deleted here and reported as
// null, which keeps it out of the list.
GVTexture* GVTextures::CreateItem(TXmlNode* element) {
  auto* item = new GVTexture(path);
  if (item->Load(element, this)) return item;
  delete item;
  return nullptr;
}

GVBase* GVTextures::GetParent() { return owner; }
const GVBase* GVTextures::GetParent() const { return owner; }

TTexture* GVTextures::TextureAt(int position) const {
  GVTexture* t = GetItem(position);
  return t ? t->texture.get() : nullptr;
}

// --- frames ---

bool GVFrame::Load(TXmlNode* element, GVBase* owner) {
  (void)owner;
  if (!element) return false;
  int h = GetIntAttr(element, "h", 0), w = GetIntAttr(element, "w", 0);
  int y = GetIntAttr(element, "y", 0), x = GetIntAttr(element, "x", 0);
  // Numbers far beyond any sheet (hostile descriptions) are held where sums and widths fit an int.
  const int kLimit = 1 << 24;
  x = std::clamp(x, -kLimit, kLimit);
  y = std::clamp(y, -kLimit, kLimit);
  w = std::clamp(w, -kLimit, kLimit);
  h = std::clamp(h, -kLimit, kLimit);
  // With x at -2000000000 and w at 2100000000 the clamped values are -16777216 and 16777216, so
  // right becomes 0.
  left = x;
  top = y;
  right = x + w;
  bottom = y + h;
  textureIndex = GetIntAttr(element, "img", 0);
  regX = GetFloatAttr(element, "regx", 0);
  regY = GetFloatAttr(element, "regy", 0);
  centering = GetCenteringByName(element->GetAttribute("centering"));
  // A frame is refused only when both sides are zero; one of 0 by 5 still loads.
  return !(right == left && bottom == top);
}

// The registration point is not written: after loading, regX and regY hold the calculated values,
// no longer those of the description.
bool GVFrame::Save(TXmlNode* element) {
  if (!element) return false;
  SetIntAttr(element, "x", left, 0);
  SetIntAttr(element, "y", top, 0);
  SetIntAttr(element, "w", right - left, 0);
  SetIntAttr(element, "h", bottom - top, 0);
  SetIntAttr(element, "img", textureIndex, 0);
  return true;
}

// Returns null when the target is not a frame. The centering and the index are not copied, so the
// target keeps its own.
GVBase* GVFrame::CopyTo(GVBase* target) {
  auto* t = dynamic_cast<GVFrame*>(target);
  if (!t) return nullptr;
  t->left = left;
  t->top = top;
  t->right = right;
  t->bottom = bottom;
  t->textureIndex = textureIndex;
  t->regX = regX;
  t->regY = regY;
  t->mirroredX = mirroredX;
  t->mirroredY = mirroredY;
  return t;
}

TVec2 GVFrame::GetRegPoint(int flip) const {
  float x = (flip & 1) ? mirroredX : regX;
  float y = (flip & 2) ? mirroredY : regY;
  return TVec2(static_cast<float>(GVTruncate(x)), static_cast<float>(GVTruncate(y)));
}

void GVFrame::SetRegPoint(int flip, float x, float y) {
  ((flip & 1) ? mirroredX : regX) = x;
  ((flip & 2) ? mirroredY : regY) = y;
}

// A frame from -5 to 10 on a sheet 60 wide gives 0 to 10. Anything without area becomes the
// default rectangle, so callers never see crossed edges.
TRect GVFrame::ClippedSource(int w, int h) const {
  TRect r(std::max(left, 0), std::max(top, 0), std::min(right, w), std::min(bottom, h));
  if (r.IsEmpty()) return TRect();
  return r;
}

bool GVFrames::Load(TXmlNode* element, GVBase* owner) {
  if (!GVConteiner::Load(element, owner)) return false;
  // KeyOf returns the index, which is 0 in a new frame, so the numbering has to come before the
  // rebuild.
  for (int i = 0; i < GetCount(); ++i) items_[static_cast<size_t>(i)]->index = i;
  RebuildIndex();
  centering = GetCenteringByName(element->GetAttribute("centering"));
  // The constructor does all the work and leaves its results in the frames. It reads the list's
  // centering, which must therefore be set by now.
  GVRegCalc calc(*this, owner);
  return true;
}

// --- registration points ---

namespace {

// With the least point (4, 5), a frame of 20 x 30 with the point (10, 5) gets (6, 0), and mirrored
// (20 - 10 - 4, 30 - 5 - 5) = (6, 20).
GVRegCalc::Values OldRegRect(const GVRegCalc& c, const GVFrame& f) {
  return {f.regX - c.minRegX, f.regY - c.minRegY, f.Width() - f.regX - c.minRegX,
          f.Height() - f.regY - c.minRegY};
}

// Differs from the old mode in the mirrored point, where the least point is added: 20 - 10 + 4
// gives 14 instead of 6. A frame whose texture is not in the list falls back to the old mode.
GVRegCalc::Values DeltaLeftRegRect(const GVRegCalc& c, const GVFrame& f) {
  if (!c.textures || !c.textures->GetItem(f.textureIndex)) return OldRegRect(c, f);
  return {f.regX - c.minRegX, f.regY - c.minRegY, f.Width() - f.regX + c.minRegX,
          f.Height() - f.regY + c.minRegY};
}

GVRegCalc::Values PlainRegRect(const GVRegCalc& c, const GVFrame& f) {
  (void)c;
  return {f.regX, f.regY, f.Width() - f.regX, f.Height() - f.regY};
}

}  // namespace

GVRegCalc::GVRegCalc(GVFrames& frames, GVBase* owner) {
  if (owner && owner->GetKind() == kGVKindObject) textures = static_cast<GVObject*>(owner)->GetTextures().get();
  // The least point is taken over all frames in a loop of its own, before the last loop overwrites
  // the values it is made from. Its x and y may come from different frames.
  for (GVFrame* f : frames.Items()) {
    minRegX = std::min(minRegX, static_cast<float>(GVTruncate(f->regX)));
    minRegY = std::min(minRegY, static_cast<float>(GVTruncate(f->regY)));
  }
  for (GVFrame* f : frames.Items()) {
    // A frame's own mode wins, then the list's, then its texture's, and the old mode is the last
    // resort.
    if (f->centering != kCenterNone) continue;
    GVTexture* t = textures ? textures->GetItem(f->textureIndex) : nullptr;
    if (frames.centering != kCenterNone)
      f->centering = frames.centering;
    else if (t && t->centering != kCenterNone)
      f->centering = t->centering;
    else
      f->centering = kCenterOld;
  }
  RegisterCalculators();
  for (GVFrame* f : frames.Items()) {
    int m = f->centering;
    // Guards the array index. A mode without a calculator gets the point (0, 0) and keeps its
    // mirrored values.
    if (m < 0 || m >= 4 || !calculators[m]) {
      f->regX = f->regY = 0;
      continue;
    }
    Values v = calculators[m](*this, *f);
    f->regX = v.regX;
    f->regY = v.regY;
    f->mirroredX = v.mirroredX;
    f->mirroredY = v.mirroredY;
  }
}

void GVRegCalc::RegisterCalculators() {
  calculators[kCenterOld] = OldRegRect;
  calculators[kCenterDeltaLeft] = DeltaLeftRegRect;
  calculators[kCenterLeft] = PlainRegRect;
  calculators[kCenterCenter] = PlainRegRect;
}
