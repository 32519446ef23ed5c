#pragma once
// TImage: one texture in a window sized to the texture times a scale, optionally mirrored,
// turned by a quarter turn, faded, or scaled to the display ("autoscale"). Window type
// "Bitmap"; buttons build their state images from it.
#include <memory>

#include "core/ui/widgetlinks.h"
#include "core/ui/window.h"

class TTexture;

class TImage : public TWindow, public TImageLink {
 public:
  static constexpr int kFlipX = 0x1;
  static constexpr int kFlipY = 0x2;

  // Opaque; drawn in the backdrop pass when backdrop is set.
  explicit TImage(bool backdrop = false);
  ~TImage() override;

  static TWindow* Create();
  static TClassId GetClassId();
  str GetClassName() const override { return "TImage"; }
  bool IsKindOf(TClassId id) const override;
  // "image", "mask", "scale", "alpha", "mipmap", "hflip", "vflip", "rotate", "autoscale".
  void Init(TWindowStyle& style) override;
  void Draw() override;

  // The window becomes the texture's size times the scale (rounded half up; swapped when
  // turned).
  void SetImage(const std::shared_ptr<TTexture>& texture, float scale);
  void SetRotate(bool on);
  void SetFlip(int bits);
  // Opaque only at exactly 1 with a texture that has no alpha channel.
  void SetAlpha(float alpha);
  std::shared_ptr<TTexture> GetTexture() const { return texture_; }
  float GetScale() const { return scale_; }
  float GetAlpha() const { return alpha_; }
  int GetFlip() const { return flip_; }
  bool GetRotate() const { return rotate_; }

  // TImageLink
  void SetBitmap(const str& image, float scale) override;
  bool HasTexture() const override { return texture_ != nullptr; }

 private:
  void Resize();

  std::shared_ptr<TTexture> texture_;
  float scale_ = 1.0f;
  float alpha_ = 1.0f;
  int flip_ = 0;
  bool rotate_ = false;
};
