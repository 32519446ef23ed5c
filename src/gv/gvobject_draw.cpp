// Drawing, bounds and hit testing of visual objects.
#include <algorithm>

#include "core/gfx/texture.h"
#include "src/gv/gvchilds.h"
#include "src/gv/gveffect.h"
#include "src/gv/gvhittest.h"
#include "src/gv/gvobject.h"
#include "src/gv/gvstates.h"
#include "src/gv/gvtextures.h"

namespace {

// The inverse by adjugate and determinant (callers keep the scale above 0).
TMat3 Inverse(const TMat3& a) {
  // The determinant of what is left without row i and column j: for i = 1 the rows 0 and 2 remain.
  auto minor = [&a](int i, int j) {
    int r0 = i == 0 ? 1 : 0, r1 = i == 2 ? 1 : 2, c0 = j == 0 ? 1 : 0, c1 = j == 2 ? 1 : 2;
    return a.m[r0][c0] * a.m[r1][c1] - a.m[r0][c1] * a.m[r1][c0];
  };
  float det = a.m[0][0] * minor(0, 0) - a.m[0][1] * minor(0, 1) + a.m[0][2] * minor(0, 2);
  TMat3 r;
  // The swapped indices in minor(j, i) do the transposing that the adjugate needs.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r.m[i][j] = ((i + j) % 2 ? -1.0f : 1.0f) * minor(j, i) / det;
  return r;
}

}  // namespace

// Points are row vectors, with the translation in row 2. The centre is moved to the origin, the
// rotation and scale are applied, and the centre is put back at its scaled place plus the delta.
// With centerX 10, scaling 2, deltaX 5 and no rotation, x = 0 goes to -10, -20 and then 5, while
// the centre lands at 25. The parent's matrix comes last, so the delta is measured in the parent's
// space.
void GVObject::UpdateMatrix() {
  if (!drawSpec) {
    BuildDrawSpec(nullptr);
    return;
  }
  const GVData& e = effective;
  TMat3 m;
  m.m[2][0] = -e.centerX;
  m.m[2][1] = -e.centerY;
  TMat3 l;
  l.Rotate(e.rotate);
  l.ScaleUniform(e.scaling);
  m *= l;
  m.m[2][0] += e.centerX * e.scaling + e.deltaX;
  m.m[2][1] += e.centerY * e.scaling + e.deltaY;
  m *= parentMatrix;
  drawSpec->mMatrix = m;
}

void GVObject::BuildDrawSpec(const GVFrame* frame) {
  // drawSpec is set before UpdateMatrix is called, because that method calls back here while it is
  // null. Later calls leave the matrix alone, so a changed position shows only after UpdateMatrix.
  if (!drawSpec) {
    drawSpec = new TDrawSpec();
    UpdateMatrix();
  }
  if (!frame) frame = GetCurrentFrame();
  // Without a frame the earlier values stay in place, so a non-null drawSpec does not mean there
  // is something to draw.
  if (!frame) return;
  drawSpec->mAlpha = effective.alpha;
  drawSpec->mBlendMode = effective.blend;
  for (int i = 0; i < 4; ++i) drawSpec->mTint[i] = effective.tint[i];
  drawSpec->mSourceRect = TRect(frame->left, frame->top, frame->right, frame->bottom);
  drawSpec->mPivot = frame->GetRegPoint(effective.flip);
  // The flags are written afresh, which drops mirror bits left from an earlier flip.
  drawSpec->mFlags = TDrawSpec::kSourceRect | TDrawSpec::kPivot;
  if (effective.flip & kFlipV) drawSpec->mFlags |= TDrawSpec::kMirrorY;
  if (effective.flip & kFlipH) drawSpec->mFlags |= TDrawSpec::kMirrorX;
}

void GVObject::Draw(const GVRect& view) {
  if (!states || !effective.visible) return;
  GVFrame* frame = GetCurrentFrame();
  if (!frame) return;
  if (!drawSpec) BuildDrawSpec(frame);
  // Scrolling, cropping and effects work on a copy, so the stored specification stays in world
  // coordinates for the next draw and for hit tests.
  TDrawSpec local = *drawSpec;
  GVRect bounds = GetBounds(frame, false);
  // GetBounds takes no account of rotation, so a rotated object is drawn without relying on this
  // test.
  if (!bounds.Intersects(view) && effective.rotate == 0) return;
  local.mMatrix.m[2][0] -= view.left;
  local.mMatrix.m[2][1] -= view.top;
  // Both limits must be 0 or more to count. They cut from the right and bottom and do not enlarge:
  // a cropWidth of 30 keeps the left 30 pixels of a frame 50 wide.
  if (cropWidth >= 0 && cropHeight >= 0) {
    TRect& s = local.mSourceRect;
    if (cropWidth < s.Width()) s.right = s.left + cropWidth;
    if (cropHeight < s.Height()) s.bottom = s.top + cropHeight;
  }
  // An effect can hold back the drawing for this pass, and then RunDraw is left out too.
  if (effects && !effects->RunUpdate(local)) return;
  DrawFrame(local, frame);
  if (effects) effects->RunDraw(local);
}

void GVObject::DrawFrame(const TDrawSpec& spec, const GVFrame* frame) {
  // A frame whose image is not in the list, or whose rectangle lies outside its texture,
  // draws nothing; a rectangle partly outside is cut to the texture.
  TTexture* texture = textures && frame ? textures->TextureAt(frame->textureIndex) : nullptr;
  if (!texture) return;
  int w = texture->GetWidth(), h = texture->GetHeight();
  const TRect& s = spec.mSourceRect;
  TRect c(std::clamp(s.left, 0, w), std::clamp(s.top, 0, h), std::clamp(s.right, 0, w),
          std::clamp(s.bottom, 0, h));
  if (c == s) {
    GVDrawFront::Current()->DrawTexture(texture, spec);
    return;
  }
  if (c.IsEmpty() && !s.IsEmpty()) return;
  TDrawSpec clipped = spec;
  clipped.mSourceRect = c;
  // The pivot moves with the cut edge so that the remaining pixels stay where they were. A left
  // edge of -4 cut to 0 takes 4 off the pivot.
  clipped.mPivot.x -= static_cast<float>(c.left - s.left);
  clipped.mPivot.y -= static_cast<float>(c.top - s.top);
  GVDrawFront::Current()->DrawTexture(texture, clipped);
}

// The rectangle is that of the unrotated picture. With the matrix at x 100, scaling 2, a pivot of
// 5 and a frame 20 wide, it runs from 90 to 130. An object without a frame of its own answers with
// its first child's rectangle.
GVRect GVObject::GetBounds(const GVFrame* frame, bool includeChildren) {
  GVRect rect;
  if (!frame) frame = GetCurrentFrame();
  if (frame) {
    if (!drawSpec) BuildDrawSpec(nullptr);
    float s = effective.scaling;
    float tx = drawSpec->mMatrix.m[2][0], ty = drawSpec->mMatrix.m[2][1];
    rect.left = tx - s * drawSpec->mPivot.x;
    rect.top = ty - s * drawSpec->mPivot.y;
    rect.right = rect.left + s * static_cast<float>(frame->right - frame->left);
    rect.bottom = rect.top + s * static_cast<float>(frame->bottom - frame->top);
  }
  if (ChildCount() > 0 && rect.IsZero()) rect = ChildAt(0)->GetBounds(nullptr, false);
  if (includeChildren)
    for (GVObject* c : children ? children->Items() : std::vector<GVObject*>())
      rect.Unite(c->GetBounds(nullptr, false));
  return rect;
}

GVRect GVObject::GetDrawnBounds(int depth) {
  GVRect drawn;
  bool any = false;
  if (!effective.visible || effective.alpha < kDrawnAlpha) return drawn;
  if (GetCurrentFrame()) {
    GVRect own = GetBounds(nullptr, false);
    if (own.right > own.left && own.bottom > own.top) {
      drawn = own;
      any = true;
    }
  }
  // A depth below 0 does not meet this test on the way down, so the whole tree is measured.
  if (depth == 0) return drawn;
  for (int i = 0; i < ChildCount(); ++i) {
    GVRect child = ChildAt(i)->GetDrawnBounds(depth - 1);
    if (!(child.right > child.left)) continue;
    // The first rectangle found is copied, not united with the zero rectangle that drawn starts
    // as.
    if (any) {
      drawn.Unite(child);
    } else {
      drawn = child;
      any = true;
    }
  }
  return drawn;
}

// With the matrix at x 100, no rotation or scaling, and a pivot of 5, world x 103 becomes 3 + 5 =
// 8 in the frame.
TVec2 GVObject::WorldToLocal(const TVec2& point) {
  if (!drawSpec) BuildDrawSpec(nullptr);
  if (!drawSpec) return point;
  // A pixel q is drawn at matrix x (q - pivot): the pivot is added after the inverse, so that a
  // rotated picture is tested where it is drawn.
  return Inverse(drawSpec->mMatrix).TransformPoint(point) + drawSpec->mPivot;
}

bool GVObject::PointInObject(const TVec2& point) {
  if (!effective.visible || !hitTester) return false;
  GVFrame* frame = GetCurrentFrame();
  float s = effective.scaling;
  // A scale of 0 would make the divisions below and the matrix inverse meaningless.
  if (!frame || !(s > 0)) return false;
  GVRect b = GetBounds(frame, false);
  float w = (b.right - b.left) / s, h = (b.bottom - b.top) / s;
  TVec2 p = WorldToLocal(point);
  if (!(p.x >= 0 && p.x < w && p.y >= 0 && p.y < h)) return false;
  if (effective.flip & kFlipH) p.x = w - p.x;
  if (effective.flip & kFlipV) p.y = h - p.y;
  return hitTester->HitTest(GVTruncate(p.x), GVTruncate(p.y), *frame);
}

GVObject* GVObject::HitTest(TVec2 point, int depth, const TVec2* offset) {
  if (offset) point += *offset;
  if (PointInObject(point)) return this;
  if (ChildCount() == 0 || depth == 0) return nullptr;
  // The point already includes the offset, so the children are called without one.
  for (GVObject* c : children->Items())
    if (GVObject* r = c->HitTest(point, depth - 1)) return r;
  return nullptr;
}

GVObject* GVObject::HitTestTopmost(TVec2 point, int depth, const TVec2* offset) {
  if (offset) point += *offset;
  // Unlike HitTest, a hit on this object does not end the search, since a child may still replace
  // it.
  GVObject* best = PointInObject(point) ? this : nullptr;
  if (ChildCount() == 0 || depth == 0) return best;
  for (GVObject* c : children->Items()) {
    GVObject* r = c->HitTestTopmost(point, depth - 1);
    if (!best)
      best = r;
    else if (r && effective.deltaZ < r->effective.deltaZ)
      best = r;
  }
  return best;
}
