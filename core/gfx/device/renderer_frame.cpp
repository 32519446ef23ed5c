// The display handler between mode sets: frames, render states, viewports, blend modes,
// render targets and the pixel-offset calibration.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/base/debuglog.h"
#include "core/gfx/device/renderer.h"
#include "core/gfx/device/displayhost.h"
#include "core/gfx/renderfront.h"
#include "core/base/settings.h"
#include "core/gfx/texture.h"
#include "platform/gfx/d3dx.h"
#include "platform/platform.h"

using gfx::RenderState;
using gfx::Result;
using gfx::StageState;

namespace {

// The host can be null, so callers in this document test the pointer before using it.
TDisplayHost* PlatformImpl() { return GetDisplayHost(); }

// A raw copy of the elements, so both matrix types must keep the same element type and order;
// nothing is transposed here.
gfx::Matrix ToMatrix(const TMat4& m) {
  gfx::Matrix out;
  std::memcpy(out.m, m.m, sizeof(out.m));
  return out;
}

TRect Cut(const TRect& a, const TRect& b) {
  TRect r;
  r.Intersect(a, b);
  return r;
}

gfx::Rect ToRect(const TRect& r) { return gfx::Rect{r.left, r.top, r.right, r.bottom}; }

// Builds a raw pixel for any mask layout without shifts: the mask itself is the channel's full
// value, so scaling it and cutting off the bits below gives the field in place. With a red mask of
// 0xFF0000 and red 0.5 the product is 0x7F8000, and the mask leaves 0x7F0000. Colours arrive as
// red, green, blue, alpha, hence colour[3] is paired with the alpha mask. A channel the format
// lacks has mask 0 and adds nothing. Values are expected in 0 to 1.
uint32_t FillValue(const gfx::PixelFormat& f, const float colour[4]) {
  const uint32_t masks[4] = {f.alpha, f.red, f.green, f.blue};
  const float values[4] = {colour[3], colour[0], colour[1], colour[2]};
  uint32_t out = 0;
  for (int i = 0; i < 4; ++i) {
    out += static_cast<uint32_t>(static_cast<double>(masks[i]) * values[i]) & masks[i];
  }
  return out;
}

gfx::VertexFormat FormatOf(int kind) { return gfx::VertexFormatForKind(kind); }

// The result of a draw call: out of video memory is reported as such, other failures mark the
// device broken (logged with the caller's line).
void CheckDraw(TRenderer* renderer, Result r, int line) {
  if (r == Result::OutOfVideoMemory) {
    LogPrintf("DrawVertices out of video memory");
    renderer->OutOfVideoMemory();
  } else if (gfx::Failed(r)) {
    LogDxError(r, kDxDisplayHandlerFile, line);
    renderer->FlagDxBroken();
  }
}

}  // namespace

// --- Frames ---------------------------------------------------------------------------------

bool TRenderer::BeginDraw(bool refreshBack) {
  // True is returned only once a scene is open, and only then does EndDraw have anything to close.
  // Every false return means the caller must skip its drawing for this frame.
  if (!device_ || broken_) return false;
  gfx::SurfacePtr front = context_->GetFrontBuffer(), back = context_->GetBackBuffer();
  // A lost front buffer marks the device broken only while the game is in the foreground. In the
  // background the frame is just skipped, so no recovery is asked for until the window is active
  // again.
  if (!front || front->IsLost() != Result::Ok) {
    TDisplayHost* pd = PlatformImpl();
    if (pd && pd->IsForeground()) FlagDxBroken();
    return false;
  }
  if (!back || back->IsLost() != Result::Ok) return false;
  // A flip still in progress skips the frame instead of waiting for it. Callers that need the flip
  // finished call WaitForFlip first, as BeginRenderTarget does.
  if (front->GetFlipStatus() == Result::WasStillDrawing) return false;
  if (refreshBack && !context_->CopyFrontToBack()) {
    FlagDxBroken();
    return false;
  }
  Result r = device_->BeginScene();
  if (r == Result::SurfaceLost) {
    LogPrintf("TRenderer::BeginDraw: DDERR_SURFACELOST on BeginScene");
    // Restore is not started again from inside itself: a loss seen while it is running only marks
    // the device broken. Otherwise one Restore call is tried, followed by a single second
    // BeginScene.
    if (inRestore_) {
      FlagDxBroken();
      return false;
    }
    Restore();
    // Restore can leave the renderer without a device, so device_ has to be tested again before it
    // is used.
    if (broken_ || !device_) {
      inScene_ = false;
      return false;
    }
    r = device_->BeginScene();
    if (gfx::Failed(r)) {
      FlagDxBroken();
      inScene_ = false;
      return false;
    }
  } else if (gfx::Failed(r)) {
    inScene_ = false;
    return false;
  }
  ++workingCount_;
  brokenIndexed_ = GetSettingBool("brokenindexedverts");
  // The depth clear has to run with a viewport covering the whole screen, or depth values outside
  // the current viewport and clip would survive from the last frame. The members are swapped
  // directly instead of through SetViewport, so the stack of saved viewports stays untouched, and
  // the caller's rectangles are applied again afterwards.
  TRect savedViewport = viewport_, savedClip = clipRect_;
  viewport_ = clipRect_ = screenRect_;
  ApplyViewport();
  context_->ClearZ();
  viewport_ = savedViewport;
  clipRect_ = savedClip;
  ApplyViewport();
  inScene_ = true;
  return true;
}

void TRenderer::EndDraw(bool present) {
  if (!inScene_) return;
  // Cleared before anything can fail, so that a second EndDraw does nothing and no error path
  // leaves the renderer believing a scene is still open.
  inScene_ = false;
  if (!device_) return;
  // A scene that fails to end marks the device broken and is never presented. Otherwise r takes
  // over the result of Present when there is one, so the checks below handle a failure of either
  // step. EndRenderTarget passes false because its picture is read from the back buffer and must
  // not reach the screen.
  Result r = device_->EndScene();
  if (r == Result::SceneEndFailed) {
    FlagDxBroken();
    return;
  }
  // (The window manager has no state yet that holds presenting back.)
  if (present && gfx::Succeeded(r)) r = context_->Present();
  if (r == Result::SurfaceLost) {
    LogPrintf("TPlatform::EndDraw: DDERR_SURFACELOST on UpdateFrame or EndScene");
    Restore();
  } else if (gfx::Failed(r)) {
    LogDxError(r, kDxDisplayHandlerFile, __LINE__);
    LogPrintf("TPlatform::EndDraw: Unexpected error (see above) on UpdateFrame or EndScene");
    Restore();
  }
}

// Sets the fixed states for flat drawing: no depth, no culling, clamped and linearly filtered
// textures, ordinary alpha blending. The projection is not set here but by the first draw that
// needs it, through Apply2dProjection.
bool TRenderer::Begin2d() {
  in2d_ = true;
  if (!device_) return true;
  // Both cached keys are dropped first, so the stage set-up made by SetBlendMode below and the
  // projection of the next draw are really sent to the device, even if their inputs equal those of
  // an earlier 2-D pass.
  stageKey_ = -1;
  projectionKey_.valid = false;
  device_->SetRenderState(RenderState::SpecularEnable, 0);
  device_->SetRenderState(RenderState::Clipping, 0);
  SetAddressMode(3, 3);
  SetBlendMode(0);
  SetFilter(1);
  SetZEnable(false);
  SetZWrite(false);
  SetCullMode(1);
  device_->SetTransform(gfx::TransformType::World, gfx::Matrix::Identity());
  device_->SetTransform(gfx::TransformType::View, gfx::Matrix::Identity());
  return true;
}

// The counterpart of Begin2d, with depth test and writes on, wrapped textures and
// counter-clockwise culling. Clearing in2d_ stops the draw calls from replacing the projection, so
// the one given to SetPerspective or SetProjection stays in force.
bool TRenderer::Begin3d() {
  in2d_ = false;
  if (!device_) return true;
  stageKey_ = -1;
  device_->SetRenderState(RenderState::SpecularEnable, noSpecularGouraud_ ? 0 : 1);
  device_->SetRenderState(RenderState::Clipping, 1);
  SetZEnable(true);
  SetZWrite(true);
  SetBlendMode(0);
  SetFilter(1);
  SetAddressMode(1, 1);
  SetCullMode(3);
  return true;
}

void TRenderer::End2d() {
  in2d_ = false;
  // The texture is unbound through the draw front when it uses this renderer, so that the front's
  // own current texture is cleared too. Without a front the device is unbound directly.
  if (TRenderFront* f = TRenderFront::Existing()) {
    if (f->GetRenderer() == this) f->SetTexture(nullptr);
  } else {
    SetTexture(nullptr);
  }
  if (!device_) return;
  device_->SetTransform(gfx::TransformType::World, gfx::Matrix::Identity());
  device_->SetTransform(gfx::TransformType::View, gfx::Matrix::Identity());
}

void TRenderer::End3d() {}

// Maps 2-D coordinates, counted from the viewport's top left corner with y downwards, onto the
// visible part of the viewport. Called before each 2-D draw of a kind other than 3, so it returns
// early while none of its inputs has changed. It uses device_ unchecked; the draw methods have
// tested it already.
void TRenderer::Apply2dProjection() {
  ProjectionKey& key = projectionKey_;
  if (key.valid && key.viewport == viewport_ && key.clip == clipRect_ && key.screen == screenRect_ &&
      key.k == pixelOffset_ && key.nearZ == near_ && key.farZ == far_) {
    return;
  }
  key.viewport = viewport_;
  key.clip = clipRect_;
  key.screen = screenRect_;
  key.k = pixelOffset_;
  key.nearZ = near_;
  key.farZ = far_;
  key.valid = true;
  // The device viewport starts at the clip edge when that lies inside the viewport, so the
  // projection must start there as well or the picture would slide. With the viewport at 100 and
  // the clip at 150, xOffset is 50, and a vertex at x 50 still lands on screen column 150, apart
  // from the shift by k.
  int xOffset = std::max(0, clipRect_.left - viewport_.left);
  int yOffset = std::max(0, clipRect_.top - viewport_.top);
  TRect r = Cut(Cut(viewport_, screenRect_), clipRect_);
  float w = static_cast<float>(r.Width()), h = static_cast<float>(r.Height());
  float k = pixelOffset_;
  float x = static_cast<float>(xOffset), y = static_cast<float>(yOffset);
  // Bottom is passed larger than top, which turns the y axis downwards. Subtracting k moves all
  // four edges alike: with k at -0.5 a 640 pixel wide view runs from 0.5 to 640.5.
  gfx::Matrix m = gfx::d3dx::MatrixOrthoOffCenterLH(x - k, x + w - k, y + h - k, y - k, near_, far_);
  // The depth row and column are overwritten so that z passes through unchanged; near_ and far_
  // then have no influence on 2-D depth.
  m.at(2, 2) = 1;
  m.at(2, 3) = 0;
  m.at(3, 2) = 0;
  m.at(3, 3) = 1;
  std::memcpy(projection_.m, m.m, sizeof(m.m));
  device_->SetTransform(gfx::TransformType::Projection, m);
}

void TRenderer::DrawSet(gfx::Primitive p, gfx::VertexFormat f, const void* v, unsigned n) {
  CheckDraw(this, device_->DrawPrimitive(p, f, v, n), __LINE__);
}

void TRenderer::DrawVertices(int primitive, const TVertexSet& set) {
  if (broken_ || !device_ || !set.GetVertices()) return;
  // With this setting on, plain draws are sent as indexed ones using the indices 0, 1, 2 and so
  // on, which gives the same vertices in the same order. Indices are 16 bits wide, so at most
  // 65535 vertices are drawn this way.
  if (brokenIndexed_) {
    unsigned count = std::min(set.GetCount(), 65535u);
    if (indexBuffer_.size() < count) {
      // The list is kept between calls and grows by doubling, so it is seldom refilled: 100
      // vertices on an empty list make it 128 long. At 40000 vertices the doubling reaches 65536
      // and is cut to 65535, which keeps every index within 16 bits.
      size_t length = std::max<size_t>(1, indexBuffer_.size());
      while (length < count) length *= 2;
      length = std::min<size_t>(length, 65535);
      indexBuffer_.resize(length);
      for (size_t i = 0; i < length; ++i) indexBuffer_[i] = static_cast<uint16_t>(i);
    }
    TVertexSet capped(set.GetKind(), set.GetVertices(), count);
    DrawIndexedVertices(primitive, capped, indexBuffer_.data(), count);
    return;
  }
  int kind = set.GetKind();
  // Lighting is switched off for kinds 1 to 3 and on for the others. It is set on each draw
  // because the previous draw may have been of another kind.
  device_->SetRenderState(RenderState::Lighting, (kind >= 1 && kind <= 3) ? 0 : 1);
  if (in2d_ && kind != 3) Apply2dProjection();
  DrawSet(static_cast<gfx::Primitive>(primitive), FormatOf(kind), set.GetVertices(), set.GetCount());
}

void TRenderer::DrawIndexedVertices(int primitive, const TVertexSet& set, const uint16_t* indices,
                                    unsigned count) {
  if (broken_ || !device_ || !set.GetVertices() || !indices || !count) return;
  int kind = set.GetKind();
  device_->SetRenderState(RenderState::Lighting, (kind >= 1 && kind <= 3) ? 0 : 1);
  if (in2d_ && kind != 3) Apply2dProjection();
  gfx::Primitive p = static_cast<gfx::Primitive>(primitive);
  // Instead of an indexed draw, the vertices are copied out in index order and drawn as a plain
  // list. The copy assumes a stride of kVertexSize for each kind. An index beyond the set takes
  // vertex 0, so index 7 in a set of 4 never reads past the end.
  if (emulateIndexedVertices) {
    emulated_.resize(static_cast<size_t>(count) * gfx::kVertexSize);
    const uint8_t* src = static_cast<const uint8_t*>(set.GetVertices());
    unsigned n = set.GetCount();
    for (unsigned i = 0; i < count; ++i) {
      unsigned index = indices[i] < n ? indices[i] : 0;
      std::memcpy(&emulated_[static_cast<size_t>(i) * gfx::kVertexSize],
                  src + static_cast<size_t>(index) * gfx::kVertexSize, gfx::kVertexSize);
    }
    DrawSet(p, FormatOf(kind), emulated_.data(), count);
    return;
  }
  CheckDraw(this,
            device_->DrawIndexedPrimitive(p, FormatOf(kind), set.GetVertices(), set.GetCount(),
                                          indices, count),
            __LINE__);
}

void TRenderer::FillRect(const TRect& rect, const float colour[4],
                         const std::shared_ptr<TTexture>& target) {
  if (broken_ || !device_) return;
  TRenderFront* front = TRenderFront::Existing();
  if (front && front->GetRenderer() != this) front = nullptr;
  // Inside a draw block the rectangle must go through the scene as a quad, so that it keeps its
  // order among the other draws. A fill into a texture, or one outside a draw block, writes
  // straight to the surface further down.
  if (!target && front && front->IsInDrawBlock()) {
    // The front's pass is switched to 2-D for the quad and put back afterwards. A 2-D pass that
    // was already open is kept, so it is not ended here either.
    bool was3d = front->IsIn3d(), was2d = front->IsIn2d();
    if (was3d) front->End3d();
    if (!was2d) front->Begin2d();
    // The corners are made relative to the viewport because the 2-D projection counts from its
    // corner, while rect is in screen coordinates.
    TVec2 corners[4] = {TVec2(static_cast<float>(rect.left - viewport_.left), static_cast<float>(rect.top - viewport_.top)),
                        TVec2(static_cast<float>(rect.right - viewport_.left), static_cast<float>(rect.top - viewport_.top)),
                        TVec2(static_cast<float>(rect.right - viewport_.left), static_cast<float>(rect.bottom - viewport_.top)),
                        TVec2(static_cast<float>(rect.left - viewport_.left), static_cast<float>(rect.bottom - viewport_.top))};
    TVec2 uv[2] = {TVec2(0, 0), TVec2(1, 1)};
    bool alphaTarget = targetTexture_ && targetMode_ == 4;
    TLitVertex v[4];
    BuildQuadVertices(TVec2(0, 0), v, corners, uv, TMat3(), alphaTarget ? colour[3] : 1.0f, colour);
    // Remembered before unbinding and set again last of all, since ending the 2-D pass clears the
    // front's texture once more.
    std::shared_ptr<TTexture> previous = front->GetTexture();
    front->SetTexture(nullptr);
    SetBlendMode(0);
    TVertexSet set(v, 4);
    DrawVertices(6, set);
    if (!was2d) front->End2d();
    if (was3d) front->Begin3d();
    front->SetTexture(previous);
    return;
  }
  gfx::IDeviceSurface* surface = target ? target->GetSurface() : context_->GetBackBuffer().get();
  if (!surface) return;
  TRect bounds;
  if (target) {
    bounds = TRect(0, 0, target->GetWidth(), target->GetHeight());
  } else {
    // Without a usable clip rectangle from the front the whole screen is the limit; an empty one
    // counts as no clip, not as nothing to draw.
    TRect clip = front ? front->TopClipRect() : screenRect_;
    if (!front || clip.IsEmpty()) clip = screenRect_;
    bounds = Cut(clip, screenRect_);
  }
  TRect r = Cut(rect, bounds);
  if (r.IsEmpty()) return;
  // Clipping is done in unscaled coordinates, and only a fill of the back buffer is then scaled to
  // real pixels: at 1.5 a left edge of 10 becomes 15. Textures are always addressed in their own
  // pixels.
  float s = DisplayScale();
  if (!target && s != 1.0f) {
    r = TRect(static_cast<int>(r.left * s), static_cast<int>(r.top * s), static_cast<int>(r.right * s),
              static_cast<int>(r.bottom * s));
  }
  gfx::Rect dr = ToRect(r);
  Result res = surface->ColorFill(&dr, FillValue(surface->Format(), colour));
  if (gfx::Failed(res)) LogDxError(res, kDxDisplayHandlerFile, __LINE__);
}

void TRenderer::SetTexture(const std::shared_ptr<TTexture>& texture) {
  if (!IsReady()) return;
  gfx::IDeviceSurface* s = texture ? texture->GetSurface() : nullptr;
  device_->SetTexture(s);
  // Whether a surface is bound decides the stage set-up, so it is recorded before SetStageForBlend
  // compares its key. A texture without a surface counts as none.
  boundTexture_ = s != nullptr;
  SetStageForBlend();
}

// --- States ---------------------------------------------------------------------------------

void TRenderer::SetInitialStates() {
  gfx::IDisplayDevice* d = device_;
  d->SetRenderState(RenderState::Ambient, 0xFFFFFFFFu);
  d->SetRenderState(RenderState::ZEnable, 1);
  d->SetRenderState(RenderState::ZWriteEnable, 1);
  d->SetRenderState(RenderState::ColorVertex, 1);
  d->SetRenderState(RenderState::Lighting, 1);
  d->SetRenderState(RenderState::NormalizeNormals, 1);
  d->SetRenderState(RenderState::DiffuseMaterialSource, gfx::kSourceMaterial);
  d->SetRenderState(RenderState::AmbientMaterialSource, gfx::kSourceMaterial);
  d->SetRenderState(RenderState::SpecularMaterialSource, gfx::kSourceMaterial);
  d->SetRenderState(RenderState::EmissiveMaterialSource, gfx::kSourceMaterial);
  d->SetRenderState(RenderState::SrcBlend, gfx::kBlendSrcAlpha);
  d->SetRenderState(RenderState::DestBlend, gfx::kBlendInvSrcAlpha);
  d->SetRenderState(RenderState::AlphaBlendEnable, 1);
  d->SetRenderState(RenderState::Wrap0, 0);
  d->SetTextureStageState(StageState::MagFilter, gfx::kFilterLinear);
  d->SetTextureStageState(StageState::MinFilter, gfx::kFilterLinear);
  d->SetTextureStageState(StageState::MipFilter, gfx::kMipLinear);
  d->SetTextureStageState(StageState::ColorArg1, gfx::kArgTexture);
  d->SetTextureStageState(StageState::ColorArg2, gfx::kArgCurrent);
  d->SetTextureStageState(StageState::ColorOp, gfx::kOpModulate);
  d->SetTextureStageState(StageState::AlphaArg1, gfx::kArgTexture);
  d->SetTextureStageState(StageState::AlphaArg2, gfx::kArgCurrent);
  d->SetTextureStageState(StageState::AlphaOp, gfx::kOpModulate);
  // Together these three drop pixels whose alpha is 0: only an alpha of at least 1 out of 255 is
  // drawn. Wholly transparent texels therefore write no depth either.
  d->SetRenderState(RenderState::AlphaTestEnable, 1);
  d->SetRenderState(RenderState::AlphaRef, 1);
  d->SetRenderState(RenderState::AlphaFunc, gfx::kCmpGreaterEqual);
  d->SetRenderState(RenderState::ShadeMode, gfx::kShadeGouraud);
  // The device no longer matches what was cached, so the keys are made invalid and the next use
  // sends everything again.
  blendMode_ = -1;
  stageKey_ = -1;
  projectionKey_.valid = false;
}

// Modes: 0 is normal alpha, 1 opaque, 2 additive, 3 subtractive and 4 multiplying. Mode 3 leaves
// the destination times one minus the source, so 0.25 drawn over 0.8 gives 0.6. Without a device
// the mode is only recorded. An unknown mode keeps the old blend factors but still changes
// blendMode_.
void TRenderer::SetBlendMode(int mode) {
  if (!device_) {
    blendMode_ = mode;
    return;
  }
  // In target mode 4 the back buffer gathers alpha as grey levels, which EndRenderTarget later
  // moves into the texture. Mode 0 therefore adds to what is there instead of fading it.
  bool alphaTarget = targetTexture_ && targetMode_ == 4;
  gfx::IDisplayDevice* d = device_;
  auto blend = [d](uint32_t src, uint32_t dst) {
    d->SetRenderState(RenderState::AlphaBlendEnable, 1);
    d->SetRenderState(RenderState::SrcBlend, src);
    d->SetRenderState(RenderState::DestBlend, dst);
  };
  switch (mode) {
    case 0:
      if (alphaTarget) blend(gfx::kBlendSrcAlpha, gfx::kBlendOne);
      else blend(gfx::kBlendSrcAlpha, gfx::kBlendInvSrcAlpha);
      break;
    case 1: d->SetRenderState(RenderState::AlphaBlendEnable, 0); break;
    case 2: blend(gfx::kBlendSrcAlpha, gfx::kBlendOne); break;
    case 3:
      if (!alphaTarget) blend(gfx::kBlendZero, gfx::kBlendInvSrcColor);
      else if (optNewSubtractive_) blend(gfx::kBlendOne, gfx::kBlendOne);
      else blend(gfx::kBlendSrcAlpha, gfx::kBlendInvSrcAlpha);
      break;
    case 4: blend(gfx::kBlendZero, gfx::kBlendSrcColor); break;
    default: break;
  }
  blendMode_ = mode;
  SetStageForBlend();
}

void TRenderer::SetStageForBlend() {
  if (!device_) return;
  int mode = blendMode_;
  bool alphaTarget = targetTexture_ && targetMode_ == 4;
  // All inputs of the set-up are packed into one number so an unchanged set-up can be skipped.
  // Mode -1 becomes 0 in the low byte; mode 3 with a texture bound and nothing else gives 0x104.
  // Any new input that changes the stages needs a bit of its own here, or its change would be
  // missed.
  int key = ((mode + 1) & 0xFF) | (boundTexture_ ? 0x100 : 0) | (alphaTarget ? 0x200 : 0) |
            (optNewSubtractive_ ? 0x400 : 0) | (optNewRenderBlend_ ? 0x800 : 0);
  if (key == stageKey_) return;
  stageKey_ = key;
  gfx::IDisplayDevice* d = device_;
  // A factor of all ones acts as the constant 1 wherever kArgTFactor is selected below.
  d->SetRenderState(RenderState::TextureFactor, 0xFFFFFFFFu);
  if (alphaTarget) {
    if (mode == 3 && optNewSubtractive_) {
      d->SetTextureStageState(StageState::ColorArg1, gfx::kArgTFactor);
      if (!optNewRenderBlend_) d->SetTextureStageState(StageState::ColorOp, gfx::kOpSelectArg1);
    } else if (boundTexture_) {
      // Alpha is copied into all colour channels, so the target receives coverage instead of
      // colour. With the new_render_blend option the texture's alpha is also multiplied by that of
      // the vertices.
      d->SetTextureStageState(StageState::ColorArg1, gfx::kArgTexture | gfx::kArgAlphaReplicate);
      if (optNewRenderBlend_) {
        d->SetTextureStageState(StageState::ColorArg2, gfx::kArgDiffuse | gfx::kArgAlphaReplicate);
        d->SetTextureStageState(StageState::ColorOp, gfx::kOpModulate);
      } else {
        d->SetTextureStageState(StageState::ColorOp, gfx::kOpSelectArg1);
      }
    } else {
      d->SetTextureStageState(StageState::ColorArg1, gfx::kArgDiffuse | gfx::kArgAlphaReplicate);
      d->SetTextureStageState(StageState::ColorOp, gfx::kOpSelectArg1);
    }
    d->SetTextureStageState(StageState::AlphaArg1, gfx::kArgTFactor);
    d->SetTextureStageState(StageState::AlphaOp, gfx::kOpSelectArg1);
    return;
  }
  d->SetTextureStageState(StageState::ColorArg1, gfx::kArgTexture);
  if (optNewRenderBlend_) d->SetTextureStageState(StageState::ColorArg2, gfx::kArgCurrent);
  d->SetTextureStageState(StageState::ColorOp, gfx::kOpModulate);
  // Here the source alpha is fixed at 1. In mode 1 this also lets texels with alpha 0 pass the
  // alpha test from SetInitialStates, so an opaque draw has no holes.
  if (mode == 1 || (mode == 3 && optNewSubtractive_)) {
    d->SetTextureStageState(StageState::AlphaArg1, gfx::kArgTFactor);
    d->SetTextureStageState(StageState::AlphaOp, gfx::kOpSelectArg1);
  } else {
    d->SetTextureStageState(StageState::AlphaArg1, gfx::kArgTexture);
    d->SetTextureStageState(StageState::AlphaOp, gfx::kOpModulate);
  }
}

void TRenderer::SetFilter(int filter) {
  if (!device_) return;
  // 0 selects point sampling and 1 linear; other values leave the filter as it was.
  if (filter == 0) {
    device_->SetTextureStageState(StageState::MagFilter, gfx::kFilterPoint);
    device_->SetTextureStageState(StageState::MinFilter, gfx::kFilterPoint);
    device_->SetTextureStageState(StageState::MipFilter, gfx::kMipPoint);
  } else if (filter == 1) {
    device_->SetTextureStageState(StageState::MagFilter, gfx::kFilterLinear);
    device_->SetTextureStageState(StageState::MinFilter, gfx::kFilterLinear);
    device_->SetTextureStageState(StageState::MipFilter, gfx::kMipLinear);
  }
}

void TRenderer::SetAddressMode(int u, int v) {
  if (!device_) return;
  auto map = [](int a) -> uint32_t {
    // 1 wraps, 2 mirrors and anything else clamps. Begin2d asks for 3, so linear filtering at a
    // picture's edge does not mix in the opposite edge.
    return a == 1 ? gfx::kAddressWrap : a == 2 ? gfx::kAddressMirror : gfx::kAddressClamp;
  };
  device_->SetTextureStageState(StageState::AddressU, map(u));
  device_->SetTextureStageState(StageState::AddressV, map(v));
}

void TRenderer::SetCullMode(int mode) {
  if (!device_) return;
  device_->SetRenderState(RenderState::CullMode,
                          mode == 2 ? gfx::kCullCw : mode == 3 ? gfx::kCullCcw : gfx::kCullNone);
}

void TRenderer::SetShadeMode(int mode) {
  if (device_) device_->SetRenderState(RenderState::ShadeMode, mode == 2 ? gfx::kShadeGouraud : gfx::kShadeFlat);
}

void TRenderer::SetZEnable(bool on) {
  if (device_) device_->SetRenderState(RenderState::ZEnable, on ? 1 : 0);
}

void TRenderer::SetZWrite(bool on) {
  if (device_) device_->SetRenderState(RenderState::ZWriteEnable, on ? 1 : 0);
}

void TRenderer::SetAmbient(const float c[4]) {
  if (device_) device_->SetRenderState(RenderState::Ambient, TColor32::FromColor(c[0], c[1], c[2], c[3]).Get());
}

void TRenderer::SetMaterial(const gfx::Material& m) {
  if (device_) device_->SetMaterial(m);
}

void TRenderer::SetWorld(const TMat4& m) {
  if (device_) device_->SetTransform(gfx::TransformType::World, ToMatrix(m));
}

void TRenderer::SetView(const TMat4& m) {
  if (device_) device_->SetTransform(gfx::TransformType::View, ToMatrix(m));
}

void TRenderer::SetProjection(const TMat4& m) {
  projection_ = m;
  // The device now holds a projection Apply2dProjection did not make, so its key is dropped and
  // the next 2-D draw builds its own again.
  projectionKey_.valid = false;
  if (device_) device_->SetTransform(gfx::TransformType::Projection, ToMatrix(m));
}

// Sets a projection for the visible part of the viewport such that clipping cuts the picture
// instead of squeezing it. near_ and far_ are stored even when the visible part is empty, in which
// case the old projection stays.
void TRenderer::SetPerspective(float nearZ, float farZ, float fov, float aspect) {
  if (!device_) return;
  near_ = nearZ;
  far_ = farZ;
  TRect r = Cut(Cut(viewport_, screenRect_), clipRect_);
  float vw = static_cast<float>(viewport_.Width()), vh = static_cast<float>(viewport_.Height());
  if (r.Width() <= 0 || r.Height() <= 0 || vw <= 0 || vh <= 0) return;
  // The aspect is height over width, and 0 asks for the one of the visible part.
  if (aspect == 0) aspect = static_cast<float>(r.Height()) / static_cast<float>(r.Width());
  float ratio = static_cast<float>(r.Height()) / vh;
  // The angle is narrowed to the visible share of the height. A viewport 480 high with 240 visible
  // has a ratio of 0.5, so 90 degrees become about 53, because the tangent of half the angle is
  // what scales with height.
  if (ratio != 1.0f) fov = 2.0f * std::atan(std::tan(fov / 2.0f) * ratio);
  // These shift the centre of view back to the middle of the full viewport. If only the right half
  // of a 640 wide viewport is visible, ox is 0 + 320 / 640 = 0.5; with nothing cut off both are 0.
  float ox = (r.right - viewport_.right) / vw + (r.left - viewport_.left) / vw;
  float oy = (r.top - viewport_.top) / vh + (r.bottom - viewport_.bottom) / vh;
  TMat4 m;
  m.SetPerspective(nearZ, farZ, fov, aspect, ox, oy);
  SetProjection(m);
}

void TRenderer::SetOption(const str& name, const str& value) {
  // Values are read as numbers and anything above 0 switches the option on. The two new_ options
  // change nothing at once: they are part of the key in SetStageForBlend and act at its next call.
  bool on = value.ToInt() > 0;
  if (name.Equals("antialias")) {
    optAntialias_ = on;
    if (device_) {
      device_->SetRenderState(RenderState::Antialias,
                              on ? gfx::kAntialiasSortIndependent : gfx::kAntialiasNone);
    }
  } else if (name.Equals("hint_antialias")) {
    optHintAntialias_ = on;
  } else if (name.Equals("new_subtractive")) {
    optNewSubtractive_ = on;
  } else if (name.Equals("new_render_blend")) {
    optNewRenderBlend_ = on;
  }
}

bool TRenderer::GetOption(const char* name) const {
  str n(name);
  if (n.Equals("antialias")) return optAntialias_;
  if (n.Equals("hint_antialias")) return optHintAntialias_;
  if (n.Equals("new_subtractive")) return optNewSubtractive_;
  if (n.Equals("new_render_blend")) return optNewRenderBlend_;
  return false;
}

// --- Viewports ------------------------------------------------------------------------------

void TRenderer::ApplyViewport() { (void)ApplyViewportResult(); }

// Turns viewport_ and clipRect_ into the device's viewport, in real pixels. The device's answer is
// returned so that SetViewportRect and SetRenderTarget can undo a refused rectangle.
Result TRenderer::ApplyViewportResult() {
  if (!device_) return Result::Pointer;
  TRect r = Cut(viewport_, clipRect_);
  int W = screenRect_.Width(), H = screenRect_.Height();
  int left = std::max(0, r.left), top = std::max(0, r.top);
  int right = std::max(r.right, left), bottom = std::max(r.bottom, top);
  // A rectangle beyond the screen is pulled back to the last column or row. On a screen 640 wide,
  // 700 to 800 becomes left 639 and width 640 - 639 = 1.
  if (left >= W) left = W - 1;
  if (top >= H) top = H - 1;
  gfx::Viewport vp;
  vp.x = left;
  vp.y = top;
  vp.width = std::min(W, right) - left;
  vp.height = std::min(H, bottom) - top;
  float s = DisplayScale();
  if (s != 1.0f && s != 0.0f) {
    int x = static_cast<int>(vp.x * s + 0.5f), y = static_cast<int>(vp.y * s + 0.5f);
    int w = static_cast<int>(vp.width * s + 0.5f), h = static_cast<int>(vp.height * s + 0.5f);
    // Position and size are rounded separately, so together they can pass the edge. With W 100,
    // scale 1.5, x 1 and width 99 they become 2 and 149, ending at 151; the width is then cut to
    // 150 - 2 = 148.
    if ((x + w) / s > W) w = static_cast<int>(W * s + 0.5f) - x;
    if ((y + h) / s > H) h = static_cast<int>(H * s + 0.5f) - y;
    vp.x = x;
    vp.y = y;
    vp.width = w;
    vp.height = h;
  }
  return device_->SetViewport(vp);
}

void TRenderer::SetViewport(const TRect& rect) {
  // Pushed before the new rectangle is tried, so each SetViewport needs its RestoreViewport even
  // if the device refused the rectangle.
  savedViewports_.push_back(viewport_);
  SetViewportRect(rect);
}

void TRenderer::RestoreViewport() {
  if (savedViewports_.empty()) return;
  viewport_ = savedViewports_.back();
  savedViewports_.pop_back();
  ApplyViewport();
}

void TRenderer::SetViewportRect(const TRect& rect) {
  if (!device_) return;
  TRect previous = viewport_;
  viewport_ = rect;
  if (gfx::Failed(ApplyViewportResult())) {
    LogPrintf("Bad viewport: %d, %d, %d, %d", rect.left, rect.top, rect.right, rect.bottom);
    viewport_ = previous;
    ApplyViewport();
  }
}

void TRenderer::SetClipRect(const TRect& rect) {
  clipRect_ = rect;
  ApplyViewport();
}

// --- Render targets -------------------------------------------------------------------------

bool TRenderer::BeginRenderTarget(const std::shared_ptr<TTexture>& texture, int mode) {
  if (!device_ || broken_) return false;
  if (!texture || !texture->GetSurface()) {
    FlagDxBroken();
    return false;
  }
  targetMode_ = mode;
  targetTexture_ = texture;
  WaitForFlip();
  TDisplayHost* pd = PlatformImpl();
  if (pd) {
    // The scale is set to 1 before the viewport is applied, so that one texture pixel matches one
    // back buffer pixel.
    savedScale_ = pd->viewportScaleX;
    pd->viewportScaleX = 1.0f;
  }
  SetViewport(TRect(0, 0, texture->GetWidth(), texture->GetHeight()));
  targetRect_ = viewport_;
  if (pd) pd->Invalidate();
  gfx::SurfacePtr back = context_->GetBackBuffer();
  // Only the part that fits on the screen is used: a 1024 by 512 texture on an 800 by 600 screen
  // gives 800 by 512.
  gfx::Rect rect{0, 0, std::min(targetRect_.right, screenRect_.right),
                 std::min(targetRect_.bottom, screenRect_.bottom)};
  // Modes 2 and 3 start from the texture's present picture. Mode 4 starts from zero, because it
  // adds up alpha from nothing. Both happen before the scene is opened.
  if ((mode == 2 || mode == 3) && back) {
    back->Blt(&rect, texture->GetSurface(), &rect);
  } else if (mode == 4) {
    const float none[4] = {0, 0, 0, 0};
    FillRect(TRect(0, 0, texture->GetWidth(), texture->GetHeight()), none, nullptr);
  }
  WaitForFlip();
  if (!BeginDraw(false)) {
    targetTexture_.reset();
    RestoreViewport();
    if (pd) pd->viewportScaleX = savedScale_;
    return false;
  }
  return true;
}

void TRenderer::EndRenderTarget() {
  TDisplayHost* pd = PlatformImpl();
  if (pd) pd->viewportScaleX = savedScale_;
  if (!targetTexture_) return;
  std::shared_ptr<TTexture> texture = targetTexture_;
  // The scene must end before the back buffer is read or locked, and the viewport pushed by
  // BeginRenderTarget is taken off again.
  EndDraw(false);
  RestoreViewport();
  gfx::Rect rect{0, 0, std::min(targetRect_.right, screenRect_.right),
                 std::min(targetRect_.bottom, screenRect_.bottom)};
  targetRect_ = screenRect_;
  gfx::SurfacePtr back = context_->GetBackBuffer();
  gfx::IDeviceSurface* surface = texture->GetSurface();
  if (!surface) {
    FlagDxBroken();
    targetTexture_.reset();
    return;
  }
  rect.right = std::min(rect.right, surface->Width());
  rect.bottom = std::min(rect.bottom, surface->Height());
  if (back && !rect.Empty() && targetMode_ >= 0 && targetMode_ <= 3) {
    Result r = Result::Fail;
    // The direct copy is tried only on a 32 bit display; at other depths, or if it fails, the
    // pixels are converted one by one into the texture's format.
    if (displayDepth_ == 32) r = surface->Blt(&rect, back.get(), &rect);
    if (gfx::Failed(r)) surface->CopyConverted(rect, back.get(), rect);
    // The copied picture carries no useful alpha, so every pixel of the texture is made opaque,
    // including those outside the copied part. Mode 1 skips this.
    if (targetMode_ != 1 && texture->HasAlphaFlag() && surface->Format().alpha) {
      gfx::LockedRect lr;
      if (gfx::Succeeded(surface->Lock(nullptr, &lr))) {
        const int bytes = surface->Format().BytesPerPixel();
        const uint32_t alpha = surface->Format().alpha;
        const int width = surface->Width(), height = surface->Height();
        for (int y = 0; y < height; ++y) {
          uint8_t* row = lr.bits + static_cast<size_t>(y) * lr.pitch;
          for (int x = 0; x < width; ++x) {
            uint8_t* p = row + static_cast<size_t>(x) * bytes;
            gfx::WritePixel(p, bytes, gfx::ReadPixel(p, bytes) | alpha);
          }
        }
        surface->Unlock();
      }
    }
  } else if (back && !rect.Empty() && targetMode_ == 4 && texture->HasAlphaFlag()) {
    gfx::LockedRect bl, tl;
    if (gfx::Succeeded(back->Lock(&rect, &bl))) {
      if (gfx::Succeeded(surface->Lock(&rect, &tl))) {
        const gfx::PixelFormat& bf = back->Format();
        const gfx::PixelFormat& tf = surface->Format();
        int bb = bf.BytesPerPixel(), tb = tf.BytesPerPixel();
        const int redBits = gfx::MaskBits(bf.red), redShift = gfx::MaskShift(bf.red);
        const gfx::PixelCodec codec(tf);
        for (int y = 0; y < rect.Height(); ++y) {
          for (int x = 0; x < rect.Width(); ++x) {
            uint32_t bp = gfx::ReadPixel(bl.bits + static_cast<size_t>(y) * bl.pitch + static_cast<size_t>(x) * bb, bb);
            // The grey level drawn by SetStageForBlend is the alpha, so one channel is enough.
            // With 4 byte pixels the lowest byte is taken, otherwise red.
            uint32_t a;
            if (bb == 4) {
              a = bp & 0xFF;
            } else {
              uint32_t red = (bp & bf.red) >> redShift;
              // Short channels are widened by repeating their top bits, so that full stays full: a
              // 5 bit red of 31 gives 248 | 7 = 255, and 16 gives 128 | 4 = 132.
              a = redBits >= 8 ? red >> (redBits - 8)
                               : (red << (8 - redBits)) | (red >> (2 * redBits - 8 > 0 ? 2 * redBits - 8 : 0));
              a &= 0xFF;
            }
            uint8_t* tp = tl.bits + static_cast<size_t>(y) * tl.pitch + static_cast<size_t>(x) * tb;
            uint32_t argb = codec.Unpack(gfx::ReadPixel(tp, tb));
            // Only alpha is replaced; the colour already in the texture is kept.
            argb = (argb & 0x00FFFFFFu) | (a << 24);
            gfx::WritePixel(tp, tb, codec.Pack(argb));
          }
        }
        surface->Unlock();
      }
      back->Unlock();
    }
  }
  targetTexture_.reset();
}

bool TRenderer::SetRenderTarget(const gfx::SurfacePtr& current, const gfx::SurfacePtr& next) {
  if (current == next) return true;
  if (!device_ || !next) return true;
  device_->SetRenderTarget(next);
  TRect savedScreen = screenRect_;
  float s = DisplayScale();
  if (s == 0) s = 1;
  // The screen size is kept in unscaled units, so a surface 1500 wide at scale 1.5 counts as 1000.
  // The viewport is reset to all of it.
  screenRect_ = TRect(0, 0, static_cast<int>(std::lround(next->Width() / s)),
                      static_cast<int>(std::lround(next->Height() / s)));
  viewport_ = screenRect_;
  if (gfx::Failed(ApplyViewportResult())) {
    screenRect_ = savedScreen;
    LogPrintf("Bad viewport in switching render target!");
    viewport_ = savedScreen;
    Result r = ApplyViewportResult();
    if (gfx::Failed(r) && r == Result::CurrentlyNotAvail) {
      // A refusal at 16 bits is remembered in the context and marks the device broken. At other
      // depths it is logged once only, as warnedAlphaDepth_ is never cleared here.
      if (next->Format().bits == 16) {
        LogPrintf("Failed to SetRenderTarget with bit depth 16");
        context_->renderTarget16Failed = true;
        FlagDxBroken();
      } else if (!warnedAlphaDepth_) {
        warnedAlphaDepth_ = true;
        LogPrintf("Failed to SetRenderTarget with alpha bit depth %d", gfx::MaskBits(next->Format().alpha));
      }
    }
  }
  return true;
}

// --- Calibration ----------------------------------------------------------------------------

void TRenderer::CalibratePixelOffset() {
  if (calibrated_) return;
  // Set before any drawing so that a nested call returns at once. The early exits below clear it
  // again, which lets a later call retry.
  calibrated_ = true;
  TRenderFront* front = TRenderFront::Existing();
  if (!front || front->GetRenderer() != this) {
    calibrated_ = false;
    return;
  }
  std::shared_ptr<TTexture> small = TTexture::CreateBlank(16, 16, TTexture::kAlpha);
  std::shared_ptr<TTexture> target =
      TTexture::CreateBlank(1024, 512, TTexture::kAlpha | TTexture::kRenderTarget);
  if (!small || !target) {
    calibrated_ = false;
    return;
  }
  const float white[4] = {1, 1, 1, 1};
  FillRect(TRect(0, 0, 16, 16), white, small);
  gfx::IDeviceSurface* ss = small->GetSurface();
  gfx::LockedRect lr;
  if (gfx::Succeeded(ss->Lock(nullptr, &lr))) {
    int b = ss->Format().BytesPerPixel();
    uint32_t black = gfx::PackArgb(ss->Format(), 0xFF000000u);
    // The test picture is white with black pixels at two opposite corners, (0, 0) and (15, 15).
    // Both are found in place only if the picture is drawn exactly on the pixel grid.
    gfx::WritePixel(lr.bits, b, black);
    gfx::WritePixel(lr.bits + 15 * static_cast<size_t>(lr.pitch) + 15 * static_cast<size_t>(b), b, black);
    ss->Unlock();
  }
  const float red[4] = {1, 0, 0, 1};
  FillRect(TRect(0, 0, 512, 512), red, target);
  float found = -0.5f;
  if (!front->BeginRenderTarget(target, 0)) {
    calibrated_ = false;
    return;
  }
  front->Begin2d();
  // Point sampling is needed here, as linear filtering would blend the black corners with their
  // white neighbours.
  SetFilter(0);
  for (int i = 0; i < 10; ++i) {
    // Ten offsets from -0.5 to 0.4 are tried side by side, each copy 16 pixels further right. The
    // offset is part of the projection key, so each copy gets a projection of its own.
    pixelOffset_ = i * 0.1f - 0.5f;
    TDrawSpec spec(TVec2(16.0f * i, 0), 1, 1, 0);
    spec.mPivot = TVec2(0, 0);
    spec.mFlags |= TDrawSpec::kPivot;
    small->Draw(spec);
  }
  SetFilter(1);
  front->End2d();
  front->EndRenderTarget();
  gfx::IDeviceSurface* ts = target->GetSurface();
  if (gfx::Succeeded(ts->Lock(nullptr, &lr))) {
    int b = ts->Format().BytesPerPixel();
    auto dark = [&](int x, int y) {
      uint32_t argb = gfx::UnpackArgb(ts->Format(),
                                      gfx::ReadPixel(lr.bits + static_cast<size_t>(y) * lr.pitch + static_cast<size_t>(x) * b, b));
      return (argb & 0xFFFFFF) == 0;
    };
    for (int i = 0; i < 10; ++i) {
      // The first offset with both corners black wins: a match at i = 5 looks at (80, 0) and (95,
      // 15) and gives 0. Without a match, or if the lock fails, -0.5 stays.
      if (dark(16 * i, 0) && dark(16 * i + 15, 15)) {
        found = i * 0.1f - 0.5f;
        calibrationMatched_ = true;
        break;
      }
    }
    ts->Unlock();
  }
  pixelOffset_ = found;
  const float black[4] = {0, 0, 0, 1};
  // The trial was drawn in the back buffer, so it is painted black again. The pushed clip makes
  // sure the fill covers the whole screen whatever clip the front had.
  front->PushClipRect(screenRect_);
  FillRect(screenRect_, black, nullptr);
  front->PopClipRect();
}
