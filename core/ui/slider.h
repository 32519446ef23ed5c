#pragma once
// TSlider: a horizontal or vertical slider with a value from 0 to 1: a rail of three textures
// (two caps and a stretched middle) and a thumb image that can be dragged, with a second look
// while hovered. It tells its parent about value changes (kSliderValChanged), releases
// (kSliderMouseUp) and clicks on the rail (kSliderPageUp, kSliderPageDown). Window type
// "Slider".
#include <memory>

#include "core/ui/window.h"

class TImage;
class TTexture;

class TSlider : public TWindow {
 public:
  TSlider();
  // Releases the textures; the thumb goes with the children (or here when it never joined).
  ~TSlider() override;

  static TWindow* Create();
  static TClassId GetClassId();
  str GetClassName() const override { return "TSlider"; }
  bool IsKindOf(TClassId id) const override;
  // "w", "h", "hslider", "railtop", "railmid", "railbot", "sliderimage", "sliderrollimage",
  // "scale", "yoffset", "value"; applied once.
  void Init(TWindowStyle& style) override;
  void Draw() override;
  bool OnMouseDown(TPoint point) override;
  bool OnMouseUp(TPoint point) override;
  bool OnMouseMove(TPoint point) override;
  bool OnMouseLeave() override;

  float GetValue() const { return value_; }
  // Clamped to 0..1; the thumb follows; kSliderValChanged unless silent.
  void SetValue(float value, bool silent = false);
  void SetRail(const std::shared_ptr<TTexture>& top, const std::shared_ptr<TTexture>& middle,
               const std::shared_ptr<TTexture>& bottom);
  void SetThumb(const std::shared_ptr<TTexture>& normal, const std::shared_ptr<TTexture>& hovered);
  void PlaceThumb();
  void UpdateSize();
  void SetRailAlpha(float alpha) { railAlpha_ = alpha; }

  TImage* GetThumb() const { return thumb_; }
  bool IsHorizontal() const { return horizontal_; }
  bool IsDragging() const { return dragging_ != 0; }
  int GetThickness() const { return thickness_; }

 protected:
  // Hands the message to the parent at once.
  void Deliver(int type);
  void ShowThumb(bool hovered);
  bool OnThumb(TPoint point) const;

  int dragging_ = 0;
  bool initialised_ = false;
  TImage* thumb_;
  std::shared_ptr<TTexture> thumbTextures_[2];
  std::shared_ptr<TTexture> railTextures_[3];
  float value_ = 0.0f;
  float scale_ = 1.0f;
  float railAlpha_ = 1.0f;
  int crossOffset_ = 0;
  int thickness_ = 0;
  bool horizontal_ = false;
};
