/*
 * Turns mouse input into a value from 0 to 1 and shows it as a thumb window lying over a rail
 * drawn from textured triangles. Init reads the style, then SetRail and SetThumb load the looks
 * and settle the thickness, and PlaceThumb turns the value into a position. A press on the thumb
 * sets dragging_, later moves go through SetValue, and the release ends the drag; the parent hears
 * of each step through Deliver. Mouse capture keeps moves coming after the pointer has left the
 * slider.
 */
#include "core/ui/slider.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/gfx/renderfront.h"
#include "core/gfx/texture.h"
#include "core/ui/drawfront.h"
#include "core/ui/image.h"
#include "core/ui/message.h"
#include "core/ui/windowmanager.h"
#include "core/ui/windowstyle.h"
#include "lua/llibs.h"

namespace {

TWindowManager* Manager() { return TWindowManager::GetInstance(); }

// An empty name gives a null texture, which the drawing code takes as "no such piece".
std::shared_ptr<TTexture> Load(const str& name) {
  return name.IsEmpty() ? nullptr : TTexture::GetWithFlags(name, 0);
}

// The share of the surface the image covers (1 when they are the same size).
void ImageExtent(const TTexture& texture, float* u, float* v) {
  // A surface can be larger than its image: 12 pixels on a surface of 16 give 0.75, which keeps
  // the unused margin out of the drawing.
  int sw = 0, sh = 0;
  texture.GetSurfaceSize(&sw, &sh);
  *u = sw > 0 ? static_cast<float>(texture.GetWidth()) / static_cast<float>(sw) : 1.0f;
  *v = sh > 0 ? static_cast<float>(texture.GetHeight()) / static_cast<float>(sh) : 1.0f;
}

TLitVertex Vertex(float x, float y, uint32_t diffuse, float u, float v) {
  TLitVertex out{};
  out.x = x;
  out.y = y;
  out.z = 0.1f;
  out.reserved = 0.5f;
  out.diffuse = diffuse;
  out.specular = 0xFF000000u;
  out.tu = u;
  out.tv = v;
  return out;
}

}  // namespace

// The thumb exists from the start, so the other methods use it without a null check, but it
// becomes a child only in SetThumb or Init.
TSlider::TSlider() : thumb_(new TImage(true)) {}

TSlider::~TSlider() {
  // An attached thumb belongs to the child list, and deleting it here as well would free it twice.
  if (thumb_ && thumb_->GetParent() != this) delete thumb_;
  thumb_ = nullptr;
  for (auto& t : thumbTextures_) t.reset();
  for (auto& t : railTextures_) t.reset();
}

TWindow* TSlider::Create() { return new TSlider(); }
// The factory's address doubles as the class id, so it is unique without a separate anchor
// function.
TClassId TSlider::GetClassId() { return reinterpret_cast<TClassId>(&TSlider::Create); }
bool TSlider::IsKindOf(TClassId id) const { return id == GetClassId() || TWindow::IsKindOf(id); }

void TSlider::Init(TWindowStyle& style) {
  TWindow::Init(style);
  // A repeated call still runs the base Init above but leaves the slider's own settings alone.
  if (initialised_) return;
  initialised_ = true;
  const double w = style.GetNumber("w", 0);
  const double h = style.GetNumber("h", 0);
  // The default of -1 marks an absent "hslider"; the shape then decides, and a square slider is
  // vertical because the comparison is strict.
  if (style.GetNumber("hslider", -1) >= 0) {
    horizontal_ = style.GetBool("hslider", false);
  } else {
    horizontal_ = h < w;
  }
  const str railTop = style.GetString("railtop", str());
  const str railMid = style.GetString("railmid", str());
  const str railBot = style.GetString("railbot", str());
  const str normal = style.GetString("sliderimage", str());
  const str hovered = style.GetString("sliderrollimage", str());
  name_ = style.GetString("name", str());
  scale_ = static_cast<float>(style.GetNumber("scale", 1));
  crossOffset_ = static_cast<int>(lua_numbertoint32(style.GetNumber("yoffset", 0)));
  // Silent, so that creating a slider does not report a change to the parent.
  SetValue(static_cast<float>(style.GetNumber("value", 0)), true);
  SetRail(Load(railTop), Load(railMid), Load(railBot));
  SetThumb(Load(normal), Load(hovered));
  // SetValue above placed the thumb before it had its image, so the position is worked out again
  // with the real size.
  PlaceThumb();
  if (!thumb_->GetParent()) {
    AddChild(thumb_, true);
    UpdateSize();
  }
}

// The message goes out even when the clamped value equals the old one, so a drag held past the end
// keeps reporting 1.
void TSlider::SetValue(float value, bool silent) {
  if (!(value >= 0.0f)) value = 0.0f;  // NaN too
  if (value > 1.0f) value = 1.0f;
  value_ = value;
  PlaceThumb();
  if (!silent) Deliver(kSliderValChanged);
}

void TSlider::SetRail(const std::shared_ptr<TTexture>& top, const std::shared_ptr<TTexture>& middle,
                      const std::shared_ptr<TTexture>& bottom) {
  railTextures_[0] = top;
  railTextures_[1] = middle;
  railTextures_[2] = bottom;
  UpdateSize();
}

// The new image can change the thickness, hence UpdateSize. The thumb is not moved here; Init
// calls PlaceThumb afterwards.
void TSlider::SetThumb(const std::shared_ptr<TTexture>& normal,
                       const std::shared_ptr<TTexture>& hovered) {
  thumbTextures_[0] = normal;
  thumbTextures_[1] = hovered;
  thumb_->SetImage(normal, scale_);
  if (!thumb_->GetParent()) AddChild(thumb_, true);
  UpdateSize();
}

// The thumb travels over the length minus its own size, so it stays inside at both ends. With 200
// wide, a thumb of 12 and a value of 0.7, 188 * 0.7 = 131.6 is cut to 131.
void TSlider::PlaceThumb() {
  if (horizontal_) {
    thumb_->MoveTo(static_cast<int>(static_cast<float>(GetWidth() - thumb_->GetWidth()) * value_),
                   crossOffset_);
  } else {
    thumb_->MoveTo(crossOffset_,
                   static_cast<int>(static_cast<float>(GetHeight() - thumb_->GetHeight()) * value_));
  }
}

// Replaces only the size across the slider and keeps the length. A rail texture's width counts in
// both orientations, since a horizontal rail is drawn turned.
void TSlider::UpdateSize() {
  int thickness = 0;
  for (const auto& t : railTextures_) {
    if (t) thickness = std::max(thickness, static_cast<int>(scale_ * static_cast<float>(t->GetWidth())));
  }
  // The offset adds to the thumb's size: a thumb of 12 with an offset of 3 needs 15.
  const int across = std::abs(crossOffset_) + (horizontal_ ? thumb_->GetHeight() : thumb_->GetWidth());
  thickness_ = std::max(thickness, across);
  if (horizontal_) {
    SetSize(GetWidth(), thickness_);
  } else {
    SetSize(thickness_, GetHeight());
  }
}

void TSlider::Deliver(int type) {
  TWindowManager* wm = Manager();
  // Without a parent there is nobody to tell, and the message is dropped.
  if (!wm || !parent_) return;
  wm->DeliverMessage(parent_, new TMessage(type, name_, nullptr));
}

// Without a hover texture the normal one stays. The early return spares setting the same image
// again on every mouse move.
void TSlider::ShowThumb(bool hovered) {
  const std::shared_ptr<TTexture>& wanted =
      hovered && thumbTextures_[1] ? thumbTextures_[1] : thumbTextures_[0];
  if (thumb_->GetTexture() == wanted) return;
  thumb_->SetImage(wanted, scale_);
}

// Both the point and the thumb's rectangle are in the slider's own coordinates.
bool TSlider::OnThumb(TPoint point) const {
  return thumb_->GetParent() == this && thumb_->GetRect().Contains(point.x, point.y);
}

// Without a thumb image the press is declined. A press on the rail leaves the value alone and only
// asks the parent to page.
bool TSlider::OnMouseDown(TPoint point) {
  if (!thumb_->HasTexture() || thumb_->GetParent() != this) return false;
  if (OnThumb(point)) {
    dragging_ = 1;
    if (TWindowManager* wm = Manager()) wm->AddCapture(this);
    return true;
  }
  const TRect& r = thumb_->GetRect();
  const bool before = horizontal_ ? point.x < r.left : point.y < r.top;
  Deliver(before ? kSliderPageUp : kSliderPageDown);
  return true;
}

bool TSlider::OnMouseMove(TPoint point) {
  ShowThumb(OnThumb(point) || dragging_);
  TWindowManager* wm = Manager();
  // Capture is taken on mere hovering too, so that the first move outside still arrives here and
  // can restore the normal thumb.
  if (GetLocalRect().Contains(point.x, point.y) || dragging_) {
    if (wm) wm->AddCapture(this);
  } else {
    if (wm) wm->ReleaseCapture(this);
    ShowThumb(false);
  }
  if (!dragging_) return false;
  if (horizontal_) {
    // The value follows the pointer over the full length, not the thumb's travel: x = 100 of 200
    // gives 0.5. Positions off the ends are left to SetValue to clamp.
    SetValue(GetWidth() > 0 ? static_cast<float>(point.x) / static_cast<float>(GetWidth()) : 0.0f);
  } else {
    SetValue(GetHeight() > 0 ? static_cast<float>(point.y) / static_cast<float>(GetHeight()) : 0.0f);
  }
  return true;
}

// Inside the slider the capture is kept for hovering; outside it is released. The message goes
// last, when the drag has ended and the parent sees IsDragging() as false.
bool TSlider::OnMouseUp(TPoint point) {
  if (!dragging_) return false;
  dragging_ = 0;
  ShowThumb(OnThumb(point));
  if (!GetLocalRect().Contains(point.x, point.y)) {
    if (TWindowManager* wm = Manager()) wm->ReleaseCapture(this);
    ShowThumb(false);
  }
  Deliver(kSliderMouseUp);
  return true;
}

bool TSlider::OnMouseLeave() {
  if (dragging_) {
    // Let go for a moment so that moves and the release outside still reach the slider
    // (its move takes the capture again).
    if (TWindowManager* wm = Manager()) wm->ReleaseCapture(this);
    return true;
  }
  ShowThumb(false);
  if (TWindowManager* wm = Manager()) wm->ReleaseCapture(this);
  return true;
}

void TSlider::Draw() {
  TWindowManager* wm = Manager();
  TWindowDrawFront* front = wm ? wm->GetDrawFront() : DefaultWindowDrawFront();
  int a = static_cast<int>(railAlpha_ * 255.0f);
  // SetRailAlpha takes any number, so the clamp keeps the alpha within its eight bits. An alpha of
  // 0.5 becomes 127, giving 0x7FFFFFFF.
  a = std::max(0, std::min(255, a));
  const uint32_t diffuse = (static_cast<uint32_t>(a) << 24) | 0xFFFFFFu;
  const float length = static_cast<float>(horizontal_ ? GetWidth() : GetHeight());
  auto extent = [](const std::shared_ptr<TTexture>& t) {
    return t ? static_cast<float>(t->GetHeight()) : 0.0f;
  };
  const float topLen = extent(railTextures_[0]);
  const float botLen = extent(railTextures_[2]);
  // With a length of 200 and caps of 6 the pieces start at 0, 6 and 194, and the middle is
  // stretched to 188.
  const float starts[3] = {0.0f, topLen, length - botLen};
  const float lengths[3] = {topLen, length - topLen - botLen, botLen};
  for (int i = 0; i < 3; ++i) {
    const std::shared_ptr<TTexture>& t = railTextures_[i];
    // Caps longer than the slider make the middle negative (10 - 6 - 6 = -2), and it is left out.
    if (!t || lengths[i] <= 0.0f) continue;
    const float tw = static_cast<float>(t->GetWidth());
    float umax = 1, vmax = 1;
    ImageExtent(*t, &umax, &vmax);
    const float a0 = starts[i], a1 = starts[i] + lengths[i];
    TLitVertex v[6];
    if (horizontal_) {
      // Turned a quarter turn: the texture's height runs along the slider.
      const float c0 = (static_cast<float>(GetHeight()) - tw) / 2.0f, c1 = c0 + tw;
      // The texture's top-left corner lands at the lower left: u runs upwards from c1 to c0 and v
      // runs along x.
      const TLitVertex p00 = Vertex(a0, c1, diffuse, 0, 0), p10 = Vertex(a0, c0, diffuse, umax, 0);
      const TLitVertex p11 = Vertex(a1, c0, diffuse, umax, vmax), p01 = Vertex(a1, c1, diffuse, 0, vmax);
      // Two triangles share the diagonal p00 to p11. The corners run clockwise on the screen here
      // and in the vertical case, so the quarter turn does not flip the winding.
      v[0] = p00; v[1] = p10; v[2] = p11; v[3] = p00; v[4] = p11; v[5] = p01;
    } else {
      const float c0 = (static_cast<float>(GetWidth()) - tw) / 2.0f, c1 = c0 + tw;
      const TLitVertex p00 = Vertex(c0, a0, diffuse, 0, 0), p10 = Vertex(c1, a0, diffuse, umax, 0);
      const TLitVertex p11 = Vertex(c1, a1, diffuse, umax, vmax), p01 = Vertex(c0, a1, diffuse, 0, vmax);
      v[0] = p00; v[1] = p10; v[2] = p11; v[3] = p00; v[4] = p11; v[5] = p01;
    }
    front->DrawTriangles(t, v, 6);
  }
}
