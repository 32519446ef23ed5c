/*
 * Turns a value within a range into the width of a foreground image, and in the arrow variant into
 * the arrow's place as well. Init of the image bar loads and places the images, then lets the base
 * read range and value and do the first Layout. After that, changes of value, range or texture go
 * through the virtual Layout, which each concrete bar defines. Three images are created with the
 * bar and become its children in Init.
 */
#include "src/hud/progressbar.h"

#include "core/gfx/texture.h"
#include "core/ui/image.h"
#include "core/ui/windowstyle.h"

// --- TCustomProgressBar

TClassId TCustomProgressBar::GetClassId() { return reinterpret_cast<TClassId>(&TCustomProgressBar::GetClassId); }

bool TCustomProgressBar::IsKindOf(TClassId id) const { return id == GetClassId() || TWindow::IsKindOf(id); }

void TCustomProgressBar::Init(TWindowStyle& style) {
  if (initialised_) return;
  TWindow::Init(style);
  // initialised_ is still false here, so loading the range and value neither calls the callback
  // nor lays out a half-ready bar; one Layout follows at the end.
  SetRange(static_cast<float>(style.GetNumber("MinRange", 0)), static_cast<float>(style.GetNumber("MaxRange", 100)));
  SetValue(static_cast<float>(style.GetNumber("Value", 0)));
  initialised_ = true;
  Layout();
}

void TCustomProgressBar::SetValue(float value) {
  value_ = value;
  if (!initialised_) return;
  // The callback sees the new value but the old layout. Calling SetValue from it without a stop
  // condition would recurse.
  if (callback_) callback_(this);
  Layout();
}

void TCustomProgressBar::SetRange(float minimum, float maximum) {
  minimum_ = minimum;
  maximum_ = maximum;
  if (initialised_) Layout();
}

// With range 50 to 150, a value of 75 gives 0.25. The two tests also guard the division: when
// minimum equals maximum one of them always catches a numeric x, and x equal to both gives 1
// because the maximum is tested first.
float TCustomProgressBar::GetFraction(float x) const {
  if (x >= maximum_) return 1.0f;
  if (x <= minimum_) return 0.0f;
  return (x - minimum_) / (maximum_ - minimum_);
}

// --- TProgressBar

TProgressBar::TProgressBar() : background_(new TImage()), custom_(new TImage()), foreground_(new TImage()) {}

TProgressBar::~TProgressBar() {
  // Images that never became children are still ours; children go with the window.
  for (TImage* image : {background_, custom_, foreground_}) {
    if (image->GetParent() != this) delete image;
  }
}

TWindow* TProgressBar::Create() { return new TProgressBar(); }
TClassId TProgressBar::GetClassId() { return reinterpret_cast<TClassId>(&TProgressBar::Create); }
bool TProgressBar::IsKindOf(TClassId id) const { return id == GetClassId() || TCustomProgressBar::IsKindOf(id); }

TProgressBar* TProgressBar::From(TWindow* window) {
  return window && window->IsKindOf(GetClassId()) ? static_cast<TProgressBar*>(window) : nullptr;
}

void TProgressBar::Init(TWindowStyle& style) {
  if (initialised_) return;
  // The results are ignored, so an empty or unloadable name just leaves that image without a
  // texture.
  SetImage(kBackground, style.GetString("Background"));
  SetImage(kCustom, style.GetString("Custom"));
  SetImage(kForeground, style.GetString("Foreground"));
  int dX = style.GetInt("dX");
  int dPiX = style.GetInt("dPiX");
  int dY = style.GetInt("dY");
  int dPiY = style.GetInt("dPiY");
  AddChild(background_);
  AddChild(custom_);
  AddChild(foreground_);
  // dPiX and dPiY shift all three images, dX and dY only the fill images against the background:
  // with dPiX 4 and dX 3 the background sits at 4, the others at 7.
  background_->MoveTo(dPiX, dPiY);
  foreground_->MoveTo(dX + dPiX, dY + dPiY);
  custom_->MoveTo(dX + dPiX, dY + dPiY);
  TCustomProgressBar::Init(style);
}

void TProgressBar::Layout() {
  // The width is cut to whole pixels: a bar 200 wide at 0.25 gets a foreground of 50.
  foreground_->SetSize(static_cast<int>(GetFraction() * static_cast<float>(GetWidth())), GetHeight());
}

TImage* TProgressBar::ImageAt(int index) const {
  switch (index) {
    case kBackground:
      return background_;
    case kCustom:
      return custom_;
    case kForeground:
      return foreground_;
    default:
      return nullptr;
  }
}

TImage* TProgressBar::GetImage(int index) const { return ImageAt(index); }

bool TProgressBar::SetImageTexture(int index, const std::shared_ptr<TTexture>& texture) {
  // ImageAt is virtual, so an index added by a derived class, such as kArrow, works through this
  // same path.
  TImage* image = ImageAt(index);
  if (!image) return false;
  image->SetImage(texture, 1.0f);
  if (initialised_) Layout();
  return true;
}

bool TProgressBar::SetImage(int index, const str& name) {
  if (name.IsEmpty()) return false;
  std::shared_ptr<TTexture> texture = TTexture::GetWithFlags(name, 0);
  if (!texture) return false;
  return SetImageTexture(index, texture);
}

// --- TProgressBarWArrow

TWindow* TProgressBarWArrow::Create() { return new TProgressBarWArrow(); }
TClassId TProgressBarWArrow::GetClassId() { return reinterpret_cast<TClassId>(&TProgressBarWArrow::Create); }
bool TProgressBarWArrow::IsKindOf(TClassId id) const { return id == GetClassId() || TProgressBar::IsKindOf(id); }

TImage* TProgressBarWArrow::ImageAt(int index) const {
  return index == kArrow ? arrowImage_ : TProgressBar::ImageAt(index);
}

void TProgressBarWArrow::PostCreate(TWindowStyle& style) {
  begin_ = style.GetInt("beg_arrow");
  end_ = style.GetInt("end_arrow");
  arrowWindow_ = FindChild("pb_arrow_wnd", -1);
  // Without this, a search that returns the bar itself would make Layout move the whole bar as its
  // arrow.
  if (arrowWindow_ == this) arrowWindow_ = nullptr;
  background_->MoveTo(style.GetInt("dBgX"), style.GetInt("dBgY"));
  if (!arrowWindow_) return;
  arrowX_ = static_cast<float>(style.GetInt("dArrX"));
  arrowY_ = static_cast<float>(style.GetInt("dArrY"));
  TWindow* arrow = arrowWindow_->FindChild("pb_arrow", -1);
  arrowImage_ = arrow && arrow->IsKindOf(TImage::GetClassId()) ? static_cast<TImage*>(arrow) : nullptr;
  // arrowImage_ must be set first, since ImageAt returns it for kArrow. The arrow offsets are read
  // earlier too, because setting a texture on an initialised bar already calls Layout.
  if (arrowImage_) SetImage(kArrow, style.GetString("Arrow"));
  Layout();
}

// With begin_ 10, end_ 210, an arrow 20 wide, a custom image 220 wide and fraction 0.5, the arrow
// travels 100, room is 200, fill is 100 and the foreground is 120 wide. At 0 it is 20, up to the
// arrow's middle, and at 1 it is 220, the full custom width. While begin_, end_ and the arrow are
// unset, this is simply the fraction of the custom width.
void TProgressBarWArrow::Layout() {
  float f = GetFraction();
  int a = arrowImage_ ? arrowImage_->GetWidth() : 0;
  int travel = static_cast<int>(f * static_cast<float>(end_ - begin_));
  // A custom image narrower than the start of the travel leaves no room: no fill beyond it.
  int room = custom_->GetWidth() - a / 2 - begin_;
  // With room at 0 the foreground stays at begin_ plus half the arrow for every fraction, while
  // the arrow still travels.
  if (room < 0) room = 0;
  int fill = static_cast<int>(f * static_cast<float>(room));
  foreground_->SetSize(begin_ + a / 2 + fill, foreground_->GetHeight());
  if (arrowWindow_) arrowWindow_->MoveTo(static_cast<int>(arrowX_) + travel, static_cast<int>(arrowY_));
}
