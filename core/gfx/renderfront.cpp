/*
 * Guards the renderer behind a set of block flags and passes drawing calls on to it. A frame or
 * render target has to be open before 2-D or 3-D mode can begin, and vertices are drawn only
 * inside one of those modes; misplaced calls are logged. The single front owns its renderer, the
 * overlay sprite and a reference to the bound texture. Small helpers beside it tag vertex arrays
 * with their layout, set up draw matrices and fill quads.
 */
#include "core/gfx/renderfront.h"

#include <cstring>

#include "core/base/debuglog.h"
#include "core/gfx/device/renderer.h"
#include "core/base/clock.h"
#include "core/gfx/device/displayhost.h"
#include "core/base/settings.h"
#include "core/gfx/texture.h"
#include "core/gfx/textsprite.h"

// --- TVertexSet ---------------------------------------------------------------------------

TVertexSet::TVertexSet(TLitVertex* vertices, unsigned count) : record_{2, vertices, count} {}
TVertexSet::TVertexSet(TTransformedVertex* vertices, unsigned count)
    : record_{3, vertices, count} {}
TVertexSet::TVertexSet(TUnlitVertex* vertices, unsigned count) : record_{0, vertices, count} {}
// The void pointer drops the vertex type, so the caller must pass a kind that matches the layout.
// The typed constructors pick the kind themselves.
TVertexSet::TVertexSet(int kind, void* vertices, unsigned count)
    : record_{kind, vertices, count} {}

// --- TDrawSpec ----------------------------------------------------------------------------

TDrawSpec::TDrawSpec(const TVec2& position, float alpha, float scale, int flags)
    : mAlpha(alpha), mFlags(flags) {
  if (scale != 1.0f) mMatrix.ScaleUniform(scale);
  // The position goes into the third row after the scaling, so it is not scaled itself: position
  // (10, 5) at scale 2 still gives 10, 5, 1 there.
  mMatrix.m[2][0] = position.x;
  mMatrix.m[2][1] = position.y;
  mMatrix.m[2][2] = 1.0f;
}

void BuildQuadVertices(const TVec2& offset, TLitVertex out[4], TVec2 corners[4], const TVec2 uv[2],
                       const TMat3& transform, float alpha, const float rgb[3]) {
  std::memset(out, 0, sizeof(TLitVertex) * 4);
  int a = static_cast<int>(alpha * 255.0f);
  if (a < 0) a = 0;
  if (a > 255) a = 255;
  // Colour channels keep only their low 8 bits (not clamped).
  uint32_t r = static_cast<uint32_t>(static_cast<int>(rgb[0] * 255.0f)) & 0xFF;
  uint32_t g = static_cast<uint32_t>(static_cast<int>(rgb[1] * 255.0f)) & 0xFF;
  uint32_t b = static_cast<uint32_t>(static_cast<int>(rgb[2] * 255.0f)) & 0xFF;
  // Alpha sits in the top byte, then red, green and blue. Alpha 0.5 gives 127.5, cut to 127, so
  // half-transparent pure red is 0x7FFF0000.
  uint32_t diffuse = (static_cast<uint32_t>(a) << 24) | (r << 16) | (g << 8) | b;
  const TVec2& p = uv[0];
  const TVec2& q = uv[1];
  // The texture corners run around the quad from uv[0], so the caller's corners must be in the
  // same order.
  const float us[4] = {p.x, q.x, q.x, p.x};
  const float vs[4] = {p.y, p.y, q.y, q.y};
  for (int k = 0; k < 4; ++k) {
    // The result replaces the caller's corner, without the offset. Passing the same array in again
    // would transform it twice.
    corners[k] = transform.TransformPoint(corners[k]);
    out[k].x = offset.x + corners[k].x;
    out[k].y = offset.y + corners[k].y;
    out[k].z = 0.1f;
    out[k].reserved = 0.5f;
    out[k].diffuse = diffuse;
    out[k].specular = 0xFF000000u;
    out[k].tu = us[k];
    out[k].tv = vs[k];
  }
}

// --- TRenderFront -------------------------------------------------------------------------

namespace {
TRenderFront* g_front = nullptr;
}

TRenderFront* TRenderFront::Instance() {
  if (!g_front) g_front = new TRenderFront();
  return g_front;
}

TRenderFront* TRenderFront::Existing() { return g_front; }

// The pointer is cleared after the delete, so Existing still returns the front while its
// destructor runs. A later Instance call makes a new one.
void TRenderFront::Destroy() {
  delete g_front;
  g_front = nullptr;
}

TRenderFront::TRenderFront() : renderer_(new TRenderer()) {}

TRenderFront::~TRenderFront() {
  TTextSprite::Delete(overlaySprite_);
  overlaySprite_ = nullptr;
  // Members are destroyed after this body, so without the reset the front would let go of the
  // texture only after the renderer was gone.
  texture_.reset();
  delete renderer_;
  renderer_ = nullptr;
}

// When the renderer refuses the frame, inDraw_ stays false and Begin2d and Begin3d refuse too.
bool TRenderFront::BeginDraw(bool refreshBack) {
  inDraw_ = renderer_->BeginDraw(refreshBack);
  return inDraw_;
}

str TRenderFront::OverlayText() const {
  int sprites = GetSetting("current_sprite_count").ToInt();
  int texMem = GetSetting("texture_ram_allocated").ToInt();
  int maxTexMem = GetSetting("max_texture_ram_allocated").ToInt();
  // The engine keeps no memory counters of its own: they read 0.
  int mem = 0, maxMem = 0;
  // Memory settings are divided by 1024 for display, so 1048576 shows as 1024kB. The arguments
  // must keep the order of the format: sprites, memory, texture memory, then the two maxima.
  return str::Format(
      "Quillon Version %d.%d.%d.%d<br>%f FPS<tab pos='150'>Sprites: %d<br>Mem: %dkB<tab "
      "pos='150'>TexMem: %dkB<br>MaxMem: %dkB<tab pos='150'>MaxTexMem: %dkB<br>",
      4, 0, 21, 1, static_cast<double>(fps_), sprites, mem / 1024, texMem / 1024, maxMem / 1024,
      maxTexMem / 1024);
}

void TRenderFront::EndDraw(bool present) {
  uint32_t now = GetDisplayHost() ? AppTimeNow() : 0;
  ring_[ringIndex_] = now;
  ringIndex_ = (ringIndex_ + 1) % 15;
  if (ringIndex_ == 0) {
    uint32_t span = now - ring_[0];
    fps_ = span ? 15000.0f / static_cast<float>(span) : 0.0f;
  }
  if (overlay_) {
    if (!overlaySprite_)
      overlaySprite_ = TTextSprite::Create("", 512, 512, 0, "", 16, TColor(1, 0, 0, 1));
    // Also false when the caller left 2-D mode open; that block is then not ended here.
    bool began = Begin2d();
    const float black[4] = {0, 0, 0, 0};
    FillRect(TRect(0, 0, 300, 64), black, nullptr);
    overlaySprite_->SetText(OverlayText());
    overlaySprite_->DrawInRect(TRect(0, 0, 512, 512), 1.0f, 0, 1.0f, nullptr);
    if (began) End2d();
  }
  // Cleared only after the overlay is drawn, because Begin2d needs an open block.
  inDraw_ = false;
  renderer_->EndDraw(present);
}

bool TRenderFront::BeginRenderTarget(const std::shared_ptr<TTexture>& texture, int mode) {
  // Targets do not nest and cannot open inside a frame. A refusal here leaves the flags as they
  // were.
  if ((texture && texture->IsSimple()) || inDraw_ || inRenderTarget_) return false;
  inRenderTarget_ = renderer_->BeginRenderTarget(texture, mode);
  // A render target counts as a draw block too, so both flags are set and EndRenderTarget clears
  // both.
  inDraw_ = inRenderTarget_;
  return inRenderTarget_;
}

// Call this only after BeginRenderTarget returned true, since it clears inDraw_ without checking
// which block is open.
void TRenderFront::EndRenderTarget() {
  renderer_->EndRenderTarget();
  inRenderTarget_ = false;
  inDraw_ = false;
}

// 2-D and 3-D mode exclude each other. A call refused by these checks is logged and changes no
// state.
bool TRenderFront::Begin2d() {
  if (in2d_) {
    LogPrintf("Begin2d called when already in Begin2d state");
    return false;
  }
  if (in3d_) {
    LogPrintf("Begin2d called when already in Begin3d state");
    return false;
  }
  if (!IsInDrawBlock()) {
    LogPrintf("ERROR: Calling Begin2d outside of a BeginDraw or BeginRenderTarget block!");
    return false;
  }
  bool r = renderer_->Begin2d();
  in2d_ = true;
  return r;
}

bool TRenderFront::Begin3d() {
  if (in2d_) {
    LogPrintf("Begin3d called when already in Begin2d state");
    return false;
  }
  if (in3d_) {
    LogPrintf("Begin3d called when already in Begin3d state");
    return false;
  }
  if (!IsInDrawBlock()) {
    LogPrintf("ERROR: Calling Begin3d outside of a BeginDraw or BeginRenderTarget block!");
    return false;
  }
  bool r = renderer_->Begin3d();
  in3d_ = true;
  return r;
}

void TRenderFront::End2d() {
  if (!in2d_) {
    LogPrintf("End2d called when not in Begin2d state");
    return;
  }
  // A late call is logged but still carried out; otherwise in2d_ would stay set and block the next
  // Begin2d or Begin3d.
  if (!IsInDrawBlock()) LogPrintf("ERROR: Calling End2d after EndDraw or EndRenderTarget!");
  renderer_->End2d();
  in2d_ = false;
}

void TRenderFront::End3d() {
  if (!in3d_) {
    LogPrintf("End3d called when not in Begin3d state");
    return;
  }
  if (!IsInDrawBlock()) LogPrintf("Calling End3d after EndDraw or EndRenderTarget!");
  renderer_->End3d();
  in3d_ = false;
}

void TRenderFront::DrawVertices(int primitive, const TVertexSet& set) {
  if (!in2d_ && !in3d_) {
    LogPrintf("DrawVertices called when not in Begin2d or Begin3d state");
    return;
  }
  renderer_->DrawVertices(primitive, set);
}

void TRenderFront::DrawIndexedVertices(int primitive, const TVertexSet& set,
                                       const uint16_t* indices, int indexCount) {
  if (!in2d_ && !in3d_) {
    LogPrintf("DrawIndexedVertices called when not in Begin2d or Begin3d state");
    return;
  }
  // An empty list is skipped without a log line. The test must come before the cast, which would
  // turn -1 into a huge unsigned count.
  if (indexCount <= 0 || !indices) return;
  renderer_->DrawIndexedVertices(primitive, set, indices, static_cast<unsigned>(indexCount));
}

void TRenderFront::FillRect(const TRect& rect, const float colour[4],
                            const std::shared_ptr<TTexture>& target) {
  if (target) {
    renderer_->FillRect(rect, colour, target);
    return;
  }
  // Without a target, the rectangle is relative to the viewport's corner and cut to the viewport.
  // With a viewport from (100, 50) to (300, 150), the rectangle 0, 0, 300, 64 moves to 100, 50,
  // 400, 114 and is cut to 100, 50, 300, 114.
  TRect vp = renderer_->GetViewport();
  TRect moved(rect.left + vp.left, rect.top + vp.top, rect.right + vp.left, rect.bottom + vp.top);
  TRect cut;
  cut.Intersect(moved, vp);
  renderer_->FillRect(cut, colour, nullptr);
}

void TRenderFront::SetTexture(const std::shared_ptr<TTexture>& texture) {
  // A simple texture is bound as null, so GetTexture returns null afterwards. The stored reference
  // keeps any other texture alive while it is bound.
  std::shared_ptr<TTexture> bound = (texture && texture->IsSimple()) ? nullptr : texture;
  texture_ = bound;
  renderer_->SetTexture(bound);
}

void TRenderFront::SetBlendMode(int mode) { renderer_->SetBlendMode(mode); }
void TRenderFront::SetCullMode(int mode) { renderer_->SetCullMode(mode); }
void TRenderFront::SetFilter(int filter) { renderer_->SetFilter(filter); }
bool TRenderFront::RequiresSquareTextures() const { return renderer_->RequiresSquareTextures(); }

void TRenderFront::SetOption(const str& name, const str& value) {
  if (name.Equals("fps")) return;  // the rate is always measured
  renderer_->SetOption(name, value);
}

TRect TRenderFront::GetViewport() const { return renderer_->GetViewport(); }
void TRenderFront::SetViewport(const TRect& rect) { renderer_->SetViewport(rect); }
void TRenderFront::RestoreViewport() { renderer_->RestoreViewport(); }

// The new rectangle replaces the current clip and is not intersected with it; a caller that wants
// nested clipping must cut it first.
void TRenderFront::PushClipRect(const TRect& rect) {
  clipStack_.push_back(rect);
  renderer_->SetClipRect(rect);
}

void TRenderFront::PopClipRect() {
  // The bottom entry is never removed, because there would be no earlier rectangle to go back to.
  if (clipStack_.size() < 2) return;
  clipStack_.pop_back();
  renderer_->SetClipRect(clipStack_.back());
}

TRect TRenderFront::TopClipRect() const {
  return clipStack_.empty() ? TRect(0, 0, 0, 0) : clipStack_.back();
}

bool TRenderFront::ToggleOverlayFlag() {
  overlay_ = !overlay_;
  // Returns the opposite of the new state: the first call turns the overlay on and returns false.
  return !overlay_;
}
