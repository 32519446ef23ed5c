/*
 * Turns the alpha of an object's frame pictures into row and column spans, so that a later hit
 * test needs no pixel access. Attaching drops the old masks, then builds one per frame while the
 * texture that frame uses is locked. The lock, the pixel pointer and the texture size are shared
 * state that each mask build reuses as long as the texture index stays the same. Hit tests read
 * the finished masks alone.
 */
#include "src/gv/gvalphahittest.h"

#include <algorithm>

#include "core/gfx/texture.h"
#include "src/gv/gvobject.h"
#include "src/gv/gvtextures.h"

// Unlocks before dropping the texture reference, and can be called repeatedly. Resetting the index
// to -1 makes the next build lock its texture again.
void GVAlphaHitTester::Release() {
  if (locked_ && texture_) texture_->Unlock();
  locked_ = false;
  pixels_ = nullptr;
  texture_.reset();
  currentTexture_ = -1;
}

bool GVAlphaHitTester::Attach(GVObject* object) {
  object_ = object;
  Release();
  masks_.clear();
  if (!object) return false;
  const std::shared_ptr<GVFrames>& frames = object->GetFrames();
  // An object without frames still attaches; with no masks, each hit test on it misses.
  if (!frames || frames->GetCount() == 0) return true;
  int n = frames->GetCount();
  masks_.resize(static_cast<size_t>(n));
  // Pass by pass: the frames of one texture while it is locked; the first frame of another
  // texture starts the next pass.
  std::vector<bool> built(static_cast<size_t>(n), false);
  int start = 0;
  // With texture indices 0, 1, 0, 1 the first pass builds frames 0 and 2 and notes frame 1, where
  // the second pass starts and builds 1 and 3.
  while (start >= 0) {
    int texture = frames->GetItem(start)->textureIndex;
    int next = -1;
    for (int i = start; i < n; ++i) {
      if (built[static_cast<size_t>(i)]) continue;
      if (frames->GetItem(i)->textureIndex == texture) {
        BuildMask(i, true);
        built[static_cast<size_t>(i)] = true;
      } else if (next < 0) {
        next = i;
      }
    }
    start = next;
  }
  // Released once every mask is built, whichever pass built the last frame.
  Release();
  return true;
}

bool GVAlphaHitTester::Opaque(int x, int y) const {
  // Pixels outside the picture (a frame reaching past its texture) are transparent.
  if (!pixels_ || x < 0 || y < 0 || x >= texWidth_ || y >= texHeight_) return false;
  uint32_t p = pixels_[static_cast<size_t>(y) * static_cast<size_t>(pitch_) + static_cast<size_t>(x)];
  // Alpha is the top byte: 80 still counts as transparent, 81 as opaque.
  return (p >> 24) > kOpaqueAbove;
}

void GVAlphaHitTester::BuildMask(int frameIndex, bool keepLocked) {
  if (!object_ || !object_->GetFrames()) return;
  GVFrame* f = object_->GetFrames()->GetItem(frameIndex);
  if (!f || frameIndex >= static_cast<int>(masks_.size())) return;
  if (f->textureIndex != currentTexture_) {
    Release();
    // Set even when the lock fails, so later frames of that texture don't retry; their masks stay
    // without spans and never hit.
    currentTexture_ = f->textureIndex;
    const std::shared_ptr<GVTextures>& textures = object_->GetTextures();
    GVTexture* t = textures ? textures->GetItem(currentTexture_) : nullptr;
    if (t && t->texture && t->texture->Lock(&pixels_, &pitch_)) {
      texture_ = t->texture;
      locked_ = true;
      texWidth_ = texture_->GetWidth();
      texHeight_ = texture_->GetHeight();
      // The pitch counts pixels, and this cap keeps a read from running into the next row.
      if (texWidth_ > pitch_) texWidth_ = pitch_;
    } else {
      pixels_ = nullptr;
    }
  }
  auto mask = std::make_unique<Mask>();
  mask->left = f->left;
  mask->top = f->top;
  mask->right = f->right;
  mask->bottom = f->bottom;
  const int w = std::max(mask->Width(), 0), h = std::max(mask->Height(), 0);
  if (pixels_) {
    // Only the part on the texture can hold opaque pixels.
    const int c0 = std::clamp(-f->left, 0, w), c1 = std::clamp(texWidth_ - f->left, c0, w);
    const int r0 = std::clamp(-f->top, 0, h), r1 = std::clamp(texHeight_ - f->top, r0, h);
    mask->rowBase = r0;
    mask->columnBase = c0;
    mask->rows.resize(static_cast<size_t>(r1 - r0));
    mask->columns.resize(static_cast<size_t>(c1 - c0));
    for (int r = r0; r < r1; ++r) {
      Span& s = mask->rows[static_cast<size_t>(r - r0)];
      for (int c = c0; c < c1; ++c)
        if (Opaque(f->left + c, f->top + r)) {
          if (s.first < 0) s.first = c;
          s.last = c;
        }
      // Widens the row by one pixel to the left; 0 and the empty mark -1 stay as they are.
      if (s.first > 0) --s.first;
    }
    for (int c = c0; c < c1; ++c) {
      Span& s = mask->columns[static_cast<size_t>(c - c0)];
      for (int r = r0; r < r1; ++r)
        if (Opaque(f->left + c, f->top + r)) {
          if (s.first < 0) s.first = r;
          s.last = r;
        }
      if (s.first > 0) --s.first;
      // Columns grow at both ends within the frame: opaque rows 4 to 6 of 10 become 3 to 7.
      if (s.first >= 0 && s.last + 1 < h) ++s.last;
    }
  }
  masks_[static_cast<size_t>(frameIndex)] = std::move(mask);
  if (!keepLocked) Release();
}

const GVAlphaHitTester::Mask* GVAlphaHitTester::GetMask(int frameIndex) const {
  return frameIndex >= 0 && frameIndex < static_cast<int>(masks_.size()) ? masks_[static_cast<size_t>(frameIndex)].get()
                                                                         : nullptr;
}

bool GVAlphaHitTester::HitTest(int x, int y, const GVFrame& frame) {
  const Mask* m = GetMask(frame.index);
  if (!m) return false;
  if (x < 0 || y < 0 || x >= m->Width() || y >= m->Height()) return false;
  const Span row = m->Row(y), col = m->Column(x);
  if (row.first < 0 || col.first < 0) return false;
  // A transparent hole still hits when opaque pixels enclose it in both its row and its column.
  return row.first <= x && x <= row.last && col.first <= y && y <= col.last;
}

GVAlphaHitTester::Span GVAlphaHitTester::Mask::Row(int r) const {
  r -= rowBase;
  return r >= 0 && r < static_cast<int>(rows.size()) ? rows[static_cast<size_t>(r)] : Span();
}

GVAlphaHitTester::Span GVAlphaHitTester::Mask::Column(int c) const {
  c -= columnBase;
  return c >= 0 && c < static_cast<int>(columns.size()) ? columns[static_cast<size_t>(c)] : Span();
}
