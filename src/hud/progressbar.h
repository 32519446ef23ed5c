#pragma once
// Progress bars: a value between a minimum and a maximum. TCustomProgressBar holds the range
// and computes the filled fraction; TProgressBar ("ProgressBar") shows it with a background,
// the full-length fill ("custom") and a foreground cut to the filled part; TProgressBarWArrow
// ("ProgressBarWArrow") adds an arrow that travels along the bar with the fill following it.
#include <memory>

#include "core/ui/window.h"

class TImage;
class TTexture;

class TCustomProgressBar : public TWindow {
 public:
  using ChangeCallback = void (*)(TCustomProgressBar* bar);

  static TClassId GetClassId();
  str GetClassName() const override { return "TCustomProgressBar"; }
  bool IsKindOf(TClassId id) const override;
  // Once: the window's init, then "MinRange", "MaxRange", "Value" and Layout.
  void Init(TWindowStyle& style) override;

  // Neither clamps; once initialised both end in Layout (SetValue calls the callback first).
  virtual void SetValue(float value);
  virtual void SetRange(float minimum, float maximum);
  virtual void Layout() = 0;

  // 1 at or above the maximum, 0 at or below the minimum, else the linear fraction.
  float GetFraction(float x) const;
  float GetFraction() const { return GetFraction(value_); }
  float GetValue() const { return value_; }
  float GetMinimum() const { return minimum_; }
  float GetMaximum() const { return maximum_; }
  bool IsInitialised() const { return initialised_; }
  void SetChangeCallback(ChangeCallback callback) { callback_ = callback; }

 protected:
  float minimum_ = 0.0f;
  float maximum_ = 0.0f;
  float value_ = 0.0f;
  ChangeCallback callback_ = nullptr;
  bool initialised_ = false;
};

class TProgressBar : public TCustomProgressBar {
 public:
  enum { kBackground = 0, kCustom = 1, kForeground = 2 };

  TProgressBar();
  ~TProgressBar() override;
  static TWindow* Create();
  static TClassId GetClassId();
  static TProgressBar* From(TWindow* window);
  str GetClassName() const override { return "TProgressBar"; }
  bool IsKindOf(TClassId id) const override;
  // "Background", "Custom", "Foreground", "dX", "dY", "dPiX", "dPiY", then the range.
  void Init(TWindowStyle& style) override;
  void Draw() override {}
  // The foreground is the fraction of the bar's width.
  void Layout() override;

  // 0 background, 1 custom, 2 foreground; false for another index.
  virtual bool SetImageTexture(int index, const std::shared_ptr<TTexture>& texture);
  // False for an empty name or a texture that does not load.
  virtual bool SetImage(int index, const str& name);

  TImage* GetImage(int index) const;

 protected:
  virtual TImage* ImageAt(int index) const;

  TImage* background_;
  TImage* custom_;
  TImage* foreground_;
};

class TProgressBarWArrow : public TProgressBar {
 public:
  enum { kArrow = 3 };

  static TWindow* Create();
  static TClassId GetClassId();
  str GetClassName() const override { return "TProgressBarWArrow"; }
  bool IsKindOf(TClassId id) const override;
  // Finds "pb_arrow_wnd" and its image "pb_arrow"; without the arrow window no Layout.
  void PostCreate(TWindowStyle& style) override;
  void Layout() override;

  TWindow* GetArrowWindow() const { return arrowWindow_; }
  TImage* GetArrowImage() const { return arrowImage_; }

 protected:
  TImage* ImageAt(int index) const override;

  float arrowX_ = 0.0f;
  float arrowY_ = 0.0f;
  int begin_ = 0;
  int end_ = 0;
  TImage* arrowImage_ = nullptr;
  TWindow* arrowWindow_ = nullptr;
};
