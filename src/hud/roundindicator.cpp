/*
 * Draws an image turned about a pivot, wiggling if asked, and uses it as the needle of a dial.
 * Init reads the style and hands everything to Setup; from there Recompute folds pivot, swing,
 * offset and angle into one draw record that Draw passes on as it stands. A changed angle or swing
 * therefore shows only after another Recompute, which both the label's timer and the dial's Layout
 * call.
 */
#include "src/hud/roundindicator.h"

#include "core/gfx/texture.h"
#include "core/ui/drawfront.h"
#include "core/ui/windowmanager.h"
#include "core/ui/windowstyle.h"

// --- GRIndicatorLabel

TWindow* GRIndicatorLabel::Create() { return new GRIndicatorLabel(); }
TClassId GRIndicatorLabel::GetClassId() { return reinterpret_cast<TClassId>(&GRIndicatorLabel::Create); }
bool GRIndicatorLabel::IsKindOf(TClassId id) const { return id == GetClassId() || TWindow::IsKindOf(id); }

GRIndicatorLabel* GRIndicatorLabel::From(TWindow* window) {
  return window && window->IsKindOf(GetClassId()) ? static_cast<GRIndicatorLabel*>(window) : nullptr;
}

void GRIndicatorLabel::Init(TWindowStyle& style) {
  TWindow::Init(style);
  bool animated = style.GetBool("animated", false);
  str name = style.GetString("image");
  std::shared_ptr<TTexture> image = name.IsEmpty() ? nullptr : TTexture::GetWithFlags(name, 0);
  float angle = static_cast<float>(style.GetNumber("angle", 0));
  float dyc = static_cast<float>(style.GetNumber("dyc", 0));
  float dxc = static_cast<float>(style.GetNumber("dxc", 0));
  float yc = static_cast<float>(style.GetNumber("yc", 0));
  float xc = static_cast<float>(style.GetNumber("xc", 0));
  Setup(xc, yc, dxc, dyc, angle, image, animated);
}

void GRIndicatorLabel::Setup(float pivotX, float pivotY, float offsetX, float offsetY, float angle,
                             const std::shared_ptr<TTexture>& image, bool animated) {
  pivotX_ = pivotX;
  pivotY_ = pivotY;
  angle_ = angle;
  image_ = image;
  offsetX_ = offsetX;
  offsetY_ = offsetY;
  setUp_ = true;
  animated_ = animated;
  // Only an animated set-up gives a direction; a label set up without animation keeps kSwingNone,
  // which neither branch of OnTimer moves.
  if (animated) direction_ = kSwingDown;
  SetTimer(30, true, true, false);
  Recompute();
}

void GRIndicatorLabel::Recompute() {
  if (!image_ || !setUp_) return;
  spec_ = TDrawSpec(TVec2(0, 0));
  // The swing shifts the pivot but not the placement: with xc = 6, dxc = 10 and a swing of 8 the
  // pivot is 14 and the translation stays 16.
  spec_.mPivot = TVec2(pivotX_ + swing_, pivotY_);
  spec_.mMatrix.m[2][0] = pivotX_ + offsetX_;
  spec_.mMatrix.m[2][1] = pivotY_ + offsetY_;
  spec_.mFlags = TDrawSpec::kPivot;
  spec_.mMatrix.Rotate(-(angle_ * 3.1415927f / 180.0f));
}

void GRIndicatorLabel::Draw() {
  if (!image_ || !setUp_) return;
  TWindowManager* wm = TWindowManager::GetInstance();
  TWindowDrawFront* front = wm ? wm->GetDrawFront() : DefaultWindowDrawFront();
  if (front) front->DrawTextureSpec(image_, spec_);
}

bool GRIndicatorLabel::OnTimer() {
  if (!animated_) return true;
  if (direction_ == kSwingUp) {
    // The bound is tested before the step, so 10 still goes to 12; the next tick sets 10 again and
    // turns.
    if (swing_ <= 10) {
      swing_ += 2;
    } else {
      swing_ = 10;
      direction_ = kSwingDown;
    }
  } else if (direction_ == kSwingDown) {
    if (swing_ >= -10) {
      swing_ -= 2;
    } else {
      swing_ = -10;
      direction_ = kSwingUp;
    }
  }
  Recompute();
  return true;
}

// --- GRoundIndicator

TWindow* GRoundIndicator::Create() { return new GRoundIndicator(); }
TClassId GRoundIndicator::GetClassId() { return reinterpret_cast<TClassId>(&GRoundIndicator::Create); }
bool GRoundIndicator::IsKindOf(TClassId id) const { return id == GetClassId() || TCustomProgressBar::IsKindOf(id); }

void GRoundIndicator::PostCreate(TWindowStyle& style) {
  TWindow::PostCreate(style);
  for (TWindow* child : Children()) {
    // The first child with both the name and the class wins; a namesake of another class is passed
    // over.
    if (child->GetName() == "arrow" && child->IsKindOf(GRIndicatorLabel::GetClassId())) {
      arrow_ = static_cast<GRIndicatorLabel*>(child);
      break;
    }
  }
  Layout();
}

void GRoundIndicator::Layout() {
  if (!initialised_ || !arrow_) return;
  // A value of 15 in a range of 0 to 60 is a fraction of 0.25, so 45 degrees.
  arrow_->SetAngle(GetFraction() * 180.0f);
  arrow_->Recompute();
}
