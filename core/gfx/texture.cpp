/*
 * Makes, caches and draws textures. The loading functions build a cache name from the file and its
 * options, return the texture already cached under it, or else enter a new one and then load its
 * pixels. Loading, locking, copying and restoring are passed on to the TTextureData that each
 * texture owns, while quad drawing happens here: image pixels become four vertices that go to the
 * render front. Quads are drawn only in 2D mode, and Blit does nothing inside a draw block.
 */
#include "core/gfx/texture.h"

#include <algorithm>
#include <string>

#include "core/assets/assetmanager.h"
#include "core/base/debuglog.h"
#include "core/gfx/imagecodec.h"
#include "core/gfx/renderfront.h"
#include "core/base/settings.h"

namespace {

// Two living textures cannot share an address, so this name is unique for as long as its texture
// exists.
str AddressName(const void* p) {
  return str::Format("%lx:tex:r", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(p)));
}

}  // namespace

// With one slash style, "art\a.png" and "art/a.png" find the same cache entry instead of loading
// twice.
str TextureFileKey(const str& file) {
  str key = file;
  key.Replace("\\", "/", str::kAll);
  return key;
}

TTexture::TTexture() : data_(NewTextureData()) {}

TTexture::~TTexture() {
  // A texture made without a file leaves the cache: its address may be reused.
  if (data_ && data_->fileName.IsEmpty()) {
    if (TAssetManager* m = TAssetManager::Instance()) m->Remove(AddressName(this));
  }
}

std::shared_ptr<TTexture> TTexture::Lookup(const str& cacheName) {
  TAssetManager* m = TAssetManager::Instance();
  // Without an asset manager every lookup is a miss, and each request makes a texture of its own.
  return m ? AssetCast<TTexture>(m->Find(cacheName)) : nullptr;
}

std::shared_ptr<TTexture> TTexture::Create(str name) {
  std::shared_ptr<TTexture> texture(new TTexture());
  // The object has to exist before its name does, since an empty name is replaced by one made from
  // the address.
  if (name.IsEmpty()) name = AddressName(texture.get());
  texture->cacheName_ = name;
  if (TAssetManager* m = TAssetManager::Instance()) m->Add(name, texture);
  return texture;
}

// "art\a.png" with alpha and mipmaps is cached as "art/a.png:a:m:tex". kLoadNoAlpha adds nothing
// to the name, so it shares an entry with a load that has no alpha flag, and whichever came first
// has settled the alpha.
std::shared_ptr<TTexture> TTexture::GetWithFlags(str file, unsigned flags) {
  str name = TextureFileKey(file);
  if (flags & kLoadAlpha) name += ":a";
  if (flags & kLoadMipmap) name += ":m";
  name += ":tex";
  if (std::shared_ptr<TTexture> hit = Lookup(name)) return hit;
  std::shared_ptr<TTexture> texture = Create(name);
  TTextureData* d = texture->data_.get();
  // kLoadAlpha wins when both alpha flags are given.
  if (flags & kLoadAlpha)
    d->flags |= TTextureData::kAlpha;
  else if (flags & kLoadNoAlpha)
    d->flags &= static_cast<uint8_t>(~TTextureData::kAlpha);
  else
    d->flags |= TTextureData::kImageAlpha;
  if (flags & kLoadMipmap) d->flags |= TTextureData::kMipmap;
  // Load gets the file name with its "?" options still in it, but without the cache suffixes.
  if (!d->Load(TextureFileKey(file).CStr(), nullptr)) return nullptr;
  return texture;
}

std::shared_ptr<TTexture> TTexture::Get(str file) {
  // The ":s" keeps simple textures apart from the others: DrawQuad refuses a simple one, so it
  // must not be handed to a caller that wants to draw quads.
  str name = TextureFileKey(file) + ":s:tex";
  if (std::shared_ptr<TTexture> hit = Lookup(name)) return hit;
  std::shared_ptr<TTexture> texture = Create(name);
  texture->data_->flags |= TTextureData::kSimple | TTextureData::kImageAlpha;
  if (!texture->data_->Load(TextureFileKey(file).CStr(), nullptr)) return nullptr;
  return texture;
}

std::shared_ptr<TTexture> TTexture::GetMasked(str file, str mask, bool mipmaps) {
  // The mask is part of the name, so one image with two masks gives two textures: "a.jpg" with
  // "b.png" and mipmaps becomes "a.jpg:b.png:m:tex".
  str name = TextureFileKey(file) + ":" + mask;
  if (mipmaps) name += ":m";
  name += ":tex";
  if (std::shared_ptr<TTexture> hit = Lookup(name)) return hit;
  std::shared_ptr<TTexture> texture = Create(name);
  texture->data_->flags |= TTextureData::kAlpha;
  if (mipmaps) texture->data_->flags |= TTextureData::kMipmap;
  if (!texture->data_->Load(TextureFileKey(file).CStr(), mask.CStr())) return nullptr;
  return texture;
}

std::shared_ptr<TTexture> TTexture::CreateBlank(int width, int height, int flags) {
  // Checked first, so that a bad size never enters the cache.
  if (width <= 0 || height <= 0) return nullptr;
  std::shared_ptr<TTexture> texture = Create(str());
  TTextureData* d = texture->data_.get();
  d->flags |= TTextureData::kBlank;
  // The caller's Flags have their own bit values, different from LoadFlags (kAlpha is 1,
  // kLoadAlpha is 2), so each is translated by name.
  if (flags & kAlpha) d->flags |= TTextureData::kAlpha;
  if (flags & kSimple) d->flags |= TTextureData::kSimple;
  if (!d->CreateSurface(width, height, true)) return nullptr;
  return texture;
}

bool TTexture::Save(str file, float quality) {
  // The extension counts wherever it stands in the name, and ".jpg" wins when both occur.
  bool jpeg = file.Find(".jpg") >= 0;
  if (!jpeg && file.Find(".png") < 0) {
    LogPrintf("TTexture::Save only supports .jpg and .png files");
    return false;
  }
  uint32_t* pixels = nullptr;
  int pitch = 0;
  if (!Lock(&pixels, &pitch)) return false;
  int w = static_cast<int>(data_->imageWidth), h = static_cast<int>(data_->imageHeight);
  const auto* bytes = reinterpret_cast<const uint8_t*>(pixels);
  // Lock counts the pitch in 32-bit pixels while the writers take bytes: 32 becomes 128. Unlock
  // follows even when writing failed.
  bool ok = jpeg ? WriteJpeg(file, quality, w, h, pitch * 4, bytes)
                 : WritePng(file, bytes, w, h, pitch * 4);
  Unlock();
  return ok;
}

bool TTexture::Lock(uint32_t** pixels, int* pitch) {
  return data_ && data_->Lock(pixels, pitch);
}

void TTexture::Unlock() {
  if (data_) data_->Unlock();
}

int TTexture::GetWidth() const {
  return data_ ? static_cast<int>(data_->imageWidth) : 0;
}
int TTexture::GetHeight() const {
  return data_ ? static_cast<int>(data_->imageHeight) : 0;
}

void TTexture::GetSurfaceSize(int* width, int* height) const {
  // Adding 1 and clearing the lowest bit rounds up to even: 300 + 2 * 106 = 512 stays, 25 becomes
  // 26.
  int w = data_ ? static_cast<int>(data_->imageWidth + 2 * data_->marginX) : 0;
  int h = data_ ? static_cast<int>(data_->imageHeight + 2 * data_->marginY) : 0;
  *width = (w + 1) & ~1;
  *height = (h + 1) & ~1;
}

void TTexture::ReleaseVideoMemory() {
  if (data_) data_->Release();
}

void TTexture::Restore() {
  if (data_) data_->Restore();
}

void TTexture::Draw(const TDrawSpec& spec) {
  DrawQuad(spec);
}

void TTexture::DrawQuad(const TDrawSpec& spec) {
  TRenderFront* front = TRenderFront::Existing();
  if (!data_ || !front || !front->IsIn2d() || IsSimple()) return;
  // Without a surface (lost, or not made) nothing is drawn, not an untextured quad.
  if (!data_->GetSurface() || data_->surfaceWidth == 0 || data_->surfaceHeight == 0) return;
  TRect src =
      (spec.mFlags & TDrawSpec::kSourceRect)
          ? spec.mSourceRect
          : TRect(0, 0, static_cast<int>(data_->imageWidth), static_cast<int>(data_->imageHeight));
  float w = static_cast<float>(src.Width()), h = static_cast<float>(src.Height());
  TVec2 pivot = (spec.mFlags & TDrawSpec::kPivot) ? spec.mPivot : TVec2(w / 2, h / 2);
  // The corners run clockwise from the top left and are measured from the pivot, so the matrix
  // turns and scales about it. A 40 x 20 source with the default pivot spans (-20, -10) to (20,
  // 10).
  TVec2 corners[4] = {TVec2(-pivot.x, -pivot.y), TVec2(w - pivot.x, -pivot.y),
                      TVec2(w - pivot.x, h - pivot.y), TVec2(-pivot.x, h - pivot.y)};
  // Positions are swapped while the texture coordinates stay, which flips the picture inside the
  // same rectangle even when the pivot is off centre.
  if (spec.mFlags & TDrawSpec::kMirrorY) {
    std::swap(corners[0].y, corners[2].y);
    std::swap(corners[1].y, corners[3].y);
  }
  if (spec.mFlags & TDrawSpec::kMirrorX) {
    std::swap(corners[0].x, corners[1].x);
    std::swap(corners[2].x, corners[3].x);
  }
  // Texture coordinates are fractions of the surface, not of the image: an image 300 wide on a
  // surface of 512 ends at about 0.586.
  float sw = static_cast<float>(data_->surfaceWidth), sh = static_cast<float>(data_->surfaceHeight);
  TVec2 uv[2] = {TVec2(src.left / sw, src.top / sh), TVec2(src.right / sw, src.bottom / sh)};
  TLitVertex v[4];
  BuildQuadVertices(TVec2(0, 0), v, corners, uv, spec.mMatrix, spec.mAlpha * spec.mTint[3],
                    spec.mTint);
  static CachedSettingBool culling(settingnames::kSoftwareTextureCulling);
  if (culling.Get()) {
    // An empty clip rectangle skips the test, and the quad is drawn.
    TRect clip = front->TopClipRect();
    if (!clip.IsEmpty()) {
      TRect view = front->GetViewport();
      // The clip rectangle is made relative to the viewport to match the vertices: left 110 in a
      // viewport that starts at 100 becomes 10.
      float l = static_cast<float>(clip.left - view.left),
            t = static_cast<float>(clip.top - view.top);
      float r = static_cast<float>(clip.right - view.left),
            b = static_cast<float>(clip.bottom - view.top);
      float minX = v[0].x, maxX = v[0].x, minY = v[0].y, maxY = v[0].y;
      for (const TLitVertex& p : v) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
      }
      // The box encloses the transformed corners, so a turned quad is dropped only when it lies
      // wholly outside. Touching the edge still draws.
      if (maxX < l || minX > r || maxY < t || minY > b) return;
    }
  }
  front->SetTexture(AssetCast<TTexture>(this));
  // A blend mode of -1 keeps the one the render front has now.
  if (spec.mBlendMode != -1) front->SetBlendMode(spec.mBlendMode);
  TVertexSet set(v, 4);
  front->DrawVertices(static_cast<int>(gfx::Primitive::TriangleFan), set);
}

void TTexture::DrawAt(float x, float y, float alpha, float scale, float angle, int flags) {
  TDrawSpec spec(TVec2(x, y), alpha, scale, flags);
  if (angle != 0.0f) spec.mMatrix.Rotate(angle);
  // Goes through the virtual Draw, so a derived class's own drawing is used here too.
  Draw(spec);
}

void TTexture::Blit(int x, int y, const TRect* src, TTexture* target) {
  if (!data_) return;
  if (TRenderFront* front = TRenderFront::Existing())
    if (front->IsInDrawBlock()) return;
  if (!src) {
    data_->Blit(x, y, nullptr, target);
    return;
  }
  TRect r = *src;
  // Only the source is clamped; x and y stay as given. With an 8 x 8 image, (-4, -4, 100, 100)
  // becomes (0, 0, 8, 8) and its first pixel still lands on (x, y).
  r.left = std::max(r.left, 0);
  r.top = std::max(r.top, 0);
  r.right = std::min(r.right, static_cast<int>(data_->imageWidth));
  r.bottom = std::min(r.bottom, static_cast<int>(data_->imageHeight));
  data_->Blit(x, y, &r, target);
}
