/*
 * Shows one formatted text through a sprite that the window owns, and turns a click on a link in
 * that text into a click of a button. Init reads the style, translates the label and builds the
 * sprite through CreateSprite; a window of zero size keeps a null sprite_, which the later methods
 * check for before use. SetText is virtual and CreateSprite calls it, so a derived class gets its
 * first text the same way as later ones. The mouse methods share pressedLink_ and the sprite's
 * hover point, with a press remembered until the release that decides on the click.
 */
#include "core/ui/text.h"

#include "core/base/debuglog.h"
#include "core/files/stringtable.h"
#include "core/gfx/textsprite.h"
#include "core/script/luawrap.h"
#include "core/ui/button.h"
#include "core/ui/drawfront.h"
#include "core/ui/modalwindow.h"
#include "core/ui/windowhost.h"
#include "core/ui/windowmanager.h"
#include "core/ui/windowscript.h"
#include "core/ui/windowstyle.h"
#include "lua/llibs.h"
#include "lua/lua.h"

namespace {

TWindowManager* Manager() { return TWindowManager::GetInstance(); }

void Invalidate() {
  if (TWindowManager* wm = Manager()) wm->Invalidate();
}

// An empty text passes too, and so does one with several points such as "1.2.3"; TranslateLabel
// has already returned for an empty label.
bool OnlyDigitsAndPoints(const str& text) {
  for (int i = 0; i < text.Length(); ++i) {
    const char c = text.CStr()[i];
    if (!((c >= '0' && c <= '9') || c == '.')) return false;
  }
  return true;
}

// A rotation origin resolved like a placement coordinate against the parent's extent, then
// moved back by half the size (half) or the whole size (whole).
int ResolveOrigin(int v, int size, int parentSize, bool half, bool whole) {
  // The sum is made in 64 bits so that large inputs can't overflow before the clamp below.
  int64_t r = v;
  // With a parent extent of 800 and a size of 100, -20 gives 780, 80010 gives 400 - 50 + 10 = 360,
  // and 159980 gives 780. Values from 0 to 40000 are taken as they are.
  if (v < 0) {
    r = static_cast<int64_t>(parentSize) + v;
  } else if (v > 40000 && v <= 106666) {
    r = parentSize / 2 - size / 2 + (static_cast<int64_t>(v) - 80000);
  } else if (v > 106666) {
    r = static_cast<int64_t>(v) + parentSize - 160000;
  }
  // half wins when both are set; 780 with a size of 100 becomes 730 by half and 680 by whole.
  if (half) {
    r -= size / 2;
  } else if (whole) {
    r -= size;
  }
  if (r > (1 << 29)) r = 1 << 29;
  if (r < -(1 << 29)) r = -(1 << 29);
  return static_cast<int>(r);
}

// The "font" table's entries: 1 the name, 2 the size, 3 the colour.
void ReadFont(TWindowStyle& style, str* name, int* size, TColor* colour) {
  // Entries of an unusable type leave the caller's values alone, so the caller must set its
  // defaults first.
  lua_State* L = style.GetState();
  if (!L) return;
  TLuaStackGuard guard(L);
  if (!style.PushValue("font") || !lua_istable(L, -1)) return;
  lua_rawgeti(L, -1, 1);
  if (lua_isstring(L, -1)) *name = LuaToStr(L, -1);
  lua_pop(L, 1);
  lua_rawgeti(L, -1, 2);
  if (lua_type(L, -1) == LUA_TNUMBER) *size = lua_numbertoint32(lua_tonumber(L, -1));
  lua_pop(L, 1);
  lua_rawgeti(L, -1, 3);
  if (lua_istable(L, -1)) {
    // A missing or non-numeric component reads as 0, so {1, 0, 0} yields an alpha of 0.
    float c[4] = {0, 0, 0, 0};
    for (int i = 0; i < 4; ++i) {
      lua_rawgeti(L, -1, i + 1);
      c[i] = static_cast<float>(lua_tonumber(L, -1));
      lua_pop(L, 1);
    }
    *colour = TColor(c[0], c[1], c[2], c[3]);
  }
  lua_pop(L, 1);
}

}  // namespace

TText::TText(bool backdrop) {
  if (backdrop) flags_ |= kFlagBackdrop;
}

TText::~TText() {
  TTextSprite::Delete(sprite_);
  sprite_ = nullptr;
}

TWindow* TText::Create() { return new TText(false); }
// The address of Create serves as the class id, which IsKindOf compares on its way up the base
// classes.
TClassId TText::GetClassId() { return reinterpret_cast<TClassId>(&TText::Create); }
bool TText::IsKindOf(TClassId id) const { return id == GetClassId() || TWindow::IsKindOf(id); }

str TText::TranslateLabel(const str& label) {
  if (label.IsEmpty()) return label;
  TWindowManager* wm = Manager();
  TWindowScript* script = wm ? wm->GetScript() : nullptr;
  // With the lookup off the label is returned whole, a leading "#" included, so this test must
  // stay ahead of the next one.
  if (!script || !script->mStringTablePresent) return label;
  if (label.At(0) == '#') return label.Substr(1);
  if (OnlyDigitsAndPoints(label)) return label;
  TWindowHost* host = GetWindowHost();
  TStringTable* table = host ? host->GetStringTable() : nullptr;
  return table ? table->Lookup(label, 0, nullptr) : label;
}

void TText::Init(TWindowStyle& style) {
  str fontName = "__DEFAULT";
  int fontSize = 16;
  TColor colour(0, 1, 0, 1);
  ReadFont(style, &fontName, &fontSize, &colour);
  if (fontSize == 0) fontSize = 12;
  const str name = style.GetString("name", str());
  const str label = TranslateLabel(style.GetString("label", str()));
  const int defFlags = style.GetInt("defflags", 0);
  const int flags = style.GetInt("flags", defFlags);
  const int padding = style.GetInt("padding", 0);
  const float rotation = static_cast<float>(style.GetNumber("rotation", 0));
  const int originX = style.GetInt("rotationOriginX", 0);
  const int originY = style.GetInt("rotationOriginY", 0);
  const int align = style.GetInt("rotationAlign", 0);
  TWindow::Init(style);
  if (GetWidth() == 0 || GetHeight() == 0) {
    LogPrintf("ERROR: Attempting to create text window of size(0,0): named '%s', label '%s'",
              name.CStr(), label.CStr());
    return;
  }
  lineSpacing_ = padding;
  // The sprite must exist before the rotation is set, because SetRotation does nothing without
  // one.
  CreateSprite(label, GetWidth(), GetHeight(), flags, fontName, fontSize, colour);
  if (rotation != 0.0f) {
    const int parentW = parent_ ? parent_->GetWidth() : 0;
    const int parentH = parent_ ? parent_->GetHeight() : 0;
    const int x = ResolveOrigin(originX, GetWidth(), parentW, (align & 0x1) != 0, (align & 0x2) != 0);
    const int y = ResolveOrigin(originY, GetHeight(), parentH, (align & 0x4) != 0, (align & 0x8) != 0);
    SetRotation(rotation, x, y);
  }
}

bool TText::CreateSprite(const str& text, int width, int height, int flags, const str& fontName,
                         int fontSize, const TColor& color) {
  if (width == 0 || height == 0) return false;
  TTextSprite::Delete(sprite_);
  // The sprite starts empty and the text follows through SetText, where an override such as
  // TTextEdit's can record it and build its own display form.
  sprite_ = TTextSprite::Create(str(), width, height, flags, fontName.CStr(), fontSize, color);
  sprite_->SetUnderlineDistance(underlineDistance_);
  SetSize(width, height);
  SetText(text);
  return true;
}

void TText::SetText(const str& text) {
  // Equal text is dropped without a redraw, which matters because TTextEdit hands its text over
  // again on each timer tick.
  if (!sprite_ || text == sprite_->GetText()) return;
  // Every change redraws (also the first text of an empty label).
  Invalidate();
  sprite_->SetText(text);
}

str TText::GetText() const { return sprite_ ? sprite_->GetText() : str(); }

void TText::SetRotation(float degrees, int originX, int originY) {
  if (sprite_) sprite_->SetRotation(degrees, originX, originY);
}

void TText::SetUnderlineDistance(int pixels) {
  // Kept even without a sprite, for CreateSprite to apply to the next one.
  underlineDistance_ = pixels;
  if (sprite_) sprite_->SetUnderlineDistance(pixels);
  Invalidate();
}

void TText::GetTextBounds(TRect& rect) const {
  if (sprite_) sprite_->GetBounds(rect, 1.0f);
}

void TText::Draw() {
  if (!sprite_) return;
  TWindowManager* wm = Manager();
  TWindowDrawFront* front = wm ? wm->GetDrawFront() : DefaultWindowDrawFront();
  front->DrawTextSprite(sprite_, GetLocalRect(), scale_, lineSpacing_, alpha_);
}

void TText::SetScrollPosition(float fraction, float /*unused*/) {
  if (!sprite_) return;
  sprite_->SetFirstLine((scrollBias_ + static_cast<float>(sprite_->GetMaxFirstLine(scale_, lineSpacing_))) *
                        fraction);
  Invalidate();
}

bool TText::OnMouseDown(TPoint point) {
  if (!sprite_) return false;
  // A press outside the links stores an empty string, which cancels any earlier press and makes
  // OnMouseUp return false.
  pressedLink_ = sprite_->GetLinkAt(TTextPoint{point.x, point.y}, lineSpacing_);
  return !pressedLink_.IsEmpty();
}

bool TText::OnMouseMove(TPoint point) {
  if (!sprite_) return false;
  TTextPoint p{point.x, point.y};
  // False from the sprite means no redraw and no capture. Otherwise the window takes the capture
  // that OnMouseLeave gives back.
  if (!sprite_->SetHoverPoint(&p, lineSpacing_)) return false;
  TWindowManager* wm = Manager();
  if (wm) {
    wm->Invalidate();
    wm->AddCapture(this);
  }
  return true;
}

bool TText::OnMouseLeave() {
  if (sprite_) sprite_->SetHoverPoint(nullptr, lineSpacing_);
  if (TWindowManager* wm = Manager()) {
    wm->Invalidate();
    wm->ReleaseCapture(this);
  }
  return true;
}

bool TText::OnMouseUp(TPoint point) {
  if (pressedLink_.IsEmpty()) return false;
  const str link = pressedLink_;
  // Cleared before the click runs, wherever the release lands, so one press can't trigger two
  // clicks; the local copy carries the name on.
  pressedLink_ = str();
  if (sprite_ && sprite_->GetLinkAt(TTextPoint{point.x, point.y}, lineSpacing_) == link) {
    TModalWindow* modal = GetModalWindow();
    TWindow* window = modal ? modal->FindChild(link, -1) : nullptr;
    if (TButton* button = TButton::FromWindow(window)) {
      button->Click();
    } else if (window) {
      LogPrintf("ERROR: Command window %s not a derived class of TButton", link.CStr());
    } else {
      LogPrintf("ERROR: Command window %s not found", link.CStr());
    }
  }
  return true;
}

str GetChildLabel(TWindow* window) {
  TWindow* found = window ? window->FindChild("label", -1) : nullptr;
  // IsKindOf guards the cast and also admits classes derived from TText, whose own GetText is then
  // called: a TTextEdit returns its raw text without the cursor tag.
  if (!found || !found->IsKindOf(TText::GetClassId())) return str();
  return static_cast<TText*>(found)->GetText();
}

void SetChildLabel(TWindow* window, const str& text) {
  TWindow* found = window ? window->FindChild("label", -1) : nullptr;
  if (found && found->IsKindOf(TText::GetClassId())) static_cast<TText*>(found)->SetText(text);
}
