#pragma once
// Round indicators: a dial whose arrow turns through half a circle as the value moves from
// the minimum to the maximum (the level's round timer). The arrow is an indicator label, one
// image turned about a pivot that can wiggle from side to side (also the tutorial's arrows).
#include <memory>

#include "core/gfx/renderfront.h"
#include "src/hud/progressbar.h"

class TTexture;

class GRIndicatorLabel : public TWindow {
 public:
  enum Swing { kSwingNone = 0, kSwingUp = 1, kSwingDown = 2 };

  static TWindow* Create();
  static TClassId GetClassId();
  static GRIndicatorLabel* From(TWindow* window);
  str GetClassName() const override { return "GRIndicatorLabel"; }
  bool IsKindOf(TClassId id) const override;
  // "animated", "image", "angle", "dyc", "dxc", "yc", "xc", then Setup.
  void Init(TWindowStyle& style) override;
  void Draw() override;
  // The wiggle every 30 ms while animated.
  bool OnTimer() override;

  virtual void Setup(float pivotX, float pivotY, float offsetX, float offsetY, float angle,
                     const std::shared_ptr<TTexture>& image, bool animated);
  void SetAnimated(bool animated) { animated_ = animated; }
  void SetAngle(float degrees) { angle_ = degrees; }
  // The draw record from the pivot, swing, offset and angle.
  void Recompute();

  float GetAngle() const { return angle_; }
  float GetPivotX() const { return pivotX_; }
  float GetPivotY() const { return pivotY_; }
  float GetOffsetX() const { return offsetX_; }
  float GetOffsetY() const { return offsetY_; }
  float GetSwing() const { return swing_; }
  int GetSwingDirection() const { return direction_; }
  bool IsAnimated() const { return animated_; }
  bool IsSetUp() const { return setUp_; }
  const TDrawSpec& GetDrawSpec() const { return spec_; }
  const std::shared_ptr<TTexture>& GetImage() const { return image_; }

 private:
  TDrawSpec spec_;
  std::shared_ptr<TTexture> image_;
  float angle_ = 0;
  float pivotX_ = 0, pivotY_ = 0;
  float offsetX_ = 0, offsetY_ = 0;
  float swing_ = 0;
  bool setUp_ = false;
  int direction_ = kSwingNone;
  bool animated_ = false;
};

class GRoundIndicator : public TCustomProgressBar {
 public:
  static TWindow* Create();
  static TClassId GetClassId();
  str GetClassName() const override { return "GRoundIndicator"; }
  bool IsKindOf(TClassId id) const override;
  // Finds the direct child "arrow" once.
  void PostCreate(TWindowStyle& style) override;
  // The arrow's angle is 180 degrees times the fraction.
  void Layout() override;

  GRIndicatorLabel* GetArrow() const { return arrow_; }

 private:
  GRIndicatorLabel* arrow_ = nullptr;
};
