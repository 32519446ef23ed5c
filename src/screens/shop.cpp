#include "src/screens/shop.h"

#include "core/ui/windowstyle.h"

// --- GVShopPopup -------------------------------------------------------------------------------

TWindow* GVShopPopup::Create() { return new GVShopPopup(); }
TClassId GVShopPopup::GetClassId() { return reinterpret_cast<TClassId>(&GVShopPopup::Create); }
bool GVShopPopup::IsKindOf(TClassId id) const { return id == GetClassId() || GVPopupHint::IsKindOf(id); }
GVShopPopup* GVShopPopup::From(TWindow* window) {
  return window && window->IsKindOf(GetClassId()) ? static_cast<GVShopPopup*>(window) : nullptr;
}

void GVShopPopup::Init(TWindowStyle& style) {
  GVPopupHint::Init(style);
  mCountControl = style.GetString("cnt_hinttextcontrol");
  mCountHint = style.GetString("cnt_hint");
}

void GVShopPopup::SetHint(const str& text) {
  GVPopupHint::SetHint(text);
  if (mCountControl.IsEmpty()) return;
  if (GVText* t = GVText::From(FindChild(mCountControl, -1))) t->SetVisible(false);
}

void GVShopPopup::SetCountHint(const str& text) {
  if (text.IsEmpty()) return;
  mCountHint = text;
  if (mCountControl.IsEmpty()) return;
  if (GVText* t = GVText::From(FindChild(mCountControl, -1))) {
    t->SetText(text);
    t->SetVisible(true);
  }
}
