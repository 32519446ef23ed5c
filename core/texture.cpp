/*
 * Makes blank textures on the display device and draws a texture as one quad. CreateBlank gets a
 * surface from the renderer, then registers the new texture in the asset manager under a name
 * built from its address, which the destructor takes out again. Draw turns a spec into corners and
 * texture coordinates and hands four vertices to the draw front.
 */
#include "core/texture.h"

#include "core/assetmanager.h"
#include "core/device/renderer.h"
#include "core/renderfront.h"

TTexture::~TTexture() {
  // A texture made without a file leaves the cache: its address may be reused.
  if (!cacheName_.IsEmpty()) {
    if (TAssetManager* m = TAssetManager::Instance()) m->Remove(cacheName_);
  }
}

std::shared_ptr<TTexture> TTexture::CreateBlank(int width, int height, int flags) {
  TRenderer* renderer = GetDisplayRenderer();
  if (!renderer || width <= 0 || height <= 0) return nullptr;
  gfx::SurfacePtr surface = renderer->CreateTextureSurface(
      width, height, (flags & kAlpha) != 0, (flags & kRenderTarget) != 0);
  if (!surface) return nullptr;
  std::shared_ptr<TTexture> texture(new TTexture());
  texture->surface_ = std::move(surface);
  texture->flags_ = flags;
  texture->blankWidth_ = width;
  texture->blankHeight_ = height;
  texture->cacheName_ = str::Format("%lx:tex:r", reinterpret_cast<unsigned long>(texture.get()));
  if (TAssetManager* m = TAssetManager::Instance()) m->Add(texture->cacheName_, texture);
  return texture;
}

void TTexture::ReleaseVideoMemory() {}

void TTexture::Restore() {
  if (surface_ && surface_->IsLost() != gfx::Result::Ok) surface_->Restore();
}

void TTexture::Draw(const TDrawSpec& spec) {
  TRenderFront* front = TRenderFront::Existing();
  if (!front || !surface_) return;
  float w = static_cast<float>(GetWidth()), h = static_cast<float>(GetHeight());
  TRect src = (spec.mFlags & TDrawSpec::kSourceRect) ? spec.mSourceRect
                                                     : TRect(0, 0, GetWidth(), GetHeight());
  float sw = static_cast<float>(src.Width()), sh = static_cast<float>(src.Height());
  // The corners are offsets from the pivot, so the pivot lies at the origin: a 40 x 20 source
  // without a given pivot runs from (-20, -10) to (20, 10).
  TVec2 pivot = (spec.mFlags & TDrawSpec::kPivot) ? spec.mPivot : TVec2(sw / 2, sh / 2);
  TVec2 corners[4] = {TVec2(-pivot.x, -pivot.y), TVec2(sw - pivot.x, -pivot.y),
                      TVec2(sw - pivot.x, sh - pivot.y), TVec2(-pivot.x, sh - pivot.y)};
  // Pixels become fractions of the whole surface: columns 16 to 48 of a 64 wide texture give 0.25
  // to 0.75. Mirroring swaps these and leaves the corners in place.
  TVec2 uv[2] = {TVec2(src.left / w, src.top / h), TVec2(src.right / w, src.bottom / h)};
  if (spec.mFlags & TDrawSpec::kMirrorX) std::swap(uv[0].x, uv[1].x);
  if (spec.mFlags & TDrawSpec::kMirrorY) std::swap(uv[0].y, uv[1].y);
  TLitVertex v[4];
  BuildQuadVertices(TVec2(0, 0), v, corners, uv, spec.mMatrix, spec.mAlpha * spec.mTint[3],
                    spec.mTint);
  // With -1 the front keeps its current blend mode.
  if (spec.mBlendMode != -1) front->SetBlendMode(spec.mBlendMode);
  front->SetTexture(AssetCast<TTexture>(this));
  TVertexSet set(v, 4);
  front->DrawVertices(6, set);
}
