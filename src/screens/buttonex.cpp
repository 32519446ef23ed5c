/*
 * Gives a button two looks and one flag. PostCreate takes the normal texture from the picture
 * child, builds the grey copy from it and applies the starting state through SetEnabled, which
 * swaps textures and alphas and is also what the script calls. The mouse handlers read the same
 * flag. Init joins the platform's task list, so Update can rebuild the grey look later, and the
 * destructor leaves the list again.
 */
#include "src/screens/buttonex.h"

#include <string>

#include "core/app/platform.h"
#include "core/base/vec.h"
#include "core/gfx/texture.h"
#include "core/ui/image.h"
#include "core/ui/text.h"
#include "core/ui/windowstyle.h"

GButtonEx::~GButtonEx() {
  // The script global calls into this object, so it is unbound before the object goes.
  bindings_.Clear();
  if (taskAdded_) {
    if (TPlatform* platform = TPlatform::GetInstance()) platform->RemoveTask(this);
  }
}

TWindow* GButtonEx::Create() { return new GButtonEx(); }
TClassId GButtonEx::GetClassId() { return reinterpret_cast<TClassId>(&GButtonEx::Create); }
bool GButtonEx::IsKindOf(TClassId id) const { return id == GetClassId() || TButton::IsKindOf(id); }

void GButtonEx::Init(TWindowStyle& style) {
  TButton::Init(style);
  if (TPlatform* platform = TPlatform::GetInstance()) taskAdded_ = platform->AddTask(this);
}

void GButtonEx::PostCreate(TWindowStyle& style) {
  TButton::PostCreate(style);
  scale_ = static_cast<float>(style.GetNumber("scale", 1.0));
  TWindow* image = FindChild("image0", -1);
  // A child with the right name but another class counts as absent, which keeps the cast valid.
  image_ = image && image->IsKindOf(TImage::GetClassId()) ? static_cast<TImage*>(image) : nullptr;
  TWindow* label = FindChild("label", -1);
  label_ = label && label->IsKindOf(TText::GetClassId()) ? static_cast<TText*>(label) : nullptr;
  if (image_) {
    // Read before SetEnabled, which may put the grey texture in the image.
    normal_ = image_->GetTexture();
    MakeGrey();
  }
  SetEnabled(style.GetBool("enabled", true));
  const std::string binding = ("SetButtonEnabled_" + GetName()).ToStdString();
  bindings_.Member(binding.c_str(), this, &GButtonEx::SetEnabled);
}

uint32_t GButtonEx::GreyPixel(uint32_t argb) {
  // The sum is at most 765, so nothing overflows: 200 + 100 + 51 = 351 gives 117, and fractions
  // are dropped.
  const unsigned sum = ((argb >> 16) & 0xFF) + ((argb >> 8) & 0xFF) + (argb & 0xFF);
  const uint32_t g = sum / 3;
  return (argb & 0xFF000000u) | (g << 16) | (g << 8) | g;
}

void GButtonEx::MakeGrey() {
  if (!normal_) return;
  const int w = normal_->GetWidth();
  const int h = normal_->GetHeight();
  grey_ = TTexture::CreateBlank(w, h, TTexture::kAlpha);
  if (!grey_) return;
  normal_->Blit(0, 0, nullptr, grey_.get());
  uint32_t* pixels = nullptr;
  int pitch = 0;
  if (!grey_->Lock(&pixels, &pitch)) return;
  for (int y = 0; y < h; ++y) {
    // The pitch counts pixels, not bytes, because it steps a uint32_t pointer.
    uint32_t* row = pixels + static_cast<ptrdiff_t>(y) * pitch;
    for (int x = 0; x < w; ++x) row[x] = GreyPixel(row[x]);
  }
  grey_->Unlock();
}

bool GButtonEx::Update() {
  MakeGrey();
  // MakeGrey made a new texture object, while a disabled image still holds the previous one.
  if (image_ && !enabled_ && grey_) image_->SetImage(grey_, scale_);
  return true;
}

void GButtonEx::SetEnabled(bool enabled) {
  enabled_ = enabled;
  if (!image_) return;
  if (enabled) {
    image_->SetImage(normal_, scale_);
    image_->SetAlpha(1.0f);
    if (label_) label_->SetAlpha(1.0f);
  } else {
    image_->SetImage(grey_, scale_);
    image_->SetAlpha(0.9f);
    if (label_) label_->SetAlpha(0.7f);
  }
}

bool GButtonEx::OnMouseDown(TPoint point) {
  if (!enabled_) return true;
  return TButton::OnMouseDown(point);
}

bool GButtonEx::OnMouseMove(TPoint point) {
  if (!enabled_) return true;
  return TButton::OnMouseMove(point);
}
