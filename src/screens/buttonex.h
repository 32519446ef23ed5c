#pragma once
// GButtonEx: the game's push button for screens built from engine windows ("GButtonEx"): a
// TButton whose look is its "image0" and "label" children, with an enabled state the layout's
// script switches through "SetButtonEnabled_<name>". Disabled, it shows a grey copy of its
// image made at run time (made again whenever the display's assets are restored) and takes no
// presses or hovering.
#include <memory>

#include "core/base/task.h"
#include "core/ui/button.h"
#include "src/screens/screenscript.h"

class TImage;
class TText;
class TTexture;

class GButtonEx : public TButton, public TTask {
 public:
  GButtonEx() = default;
  ~GButtonEx() override;

  static TWindow* Create();
  static TClassId GetClassId();
  str GetClassName() const override { return "GButtonEx"; }
  bool IsKindOf(TClassId id) const override;
  // The button's init, then the restore task joins the platform's task list.
  void Init(TWindowStyle& style) override;
  // "scale" and "enabled"; binds "SetButtonEnabled_<name>".
  void PostCreate(TWindowStyle& style) override;
  void Draw() override {}
  bool OnMouseDown(TPoint point) override;
  bool OnMouseMove(TPoint point) override;
  virtual void SetEnabled(bool enabled);

  // Remakes the grey texture; stays in the list.
  bool Update() override;

  bool IsEnabled() const { return enabled_; }
  const std::shared_ptr<TTexture>& GetNormalTexture() const { return normal_; }
  const std::shared_ptr<TTexture>& GetGreyTexture() const { return grey_; }
  // A pixel's grey: the mean of R, G and B in all three, the alpha kept.
  static uint32_t GreyPixel(uint32_t argb);

 private:
  void MakeGrey();

  TImage* image_ = nullptr;
  TText* label_ = nullptr;
  std::shared_ptr<TTexture> normal_;
  std::shared_ptr<TTexture> grey_;
  bool enabled_ = true;
  float scale_ = 1.0f;
  bool taskAdded_ = false;
  TScreenBindings bindings_;
};
