/*
 * Runs the trophy room's edit mode and the hover hints of its trophies. The room's script
 * functions switch mEditMode, the three drag handlers pass events on only while it is set, and
 * leaving the mode writes the trophies' places to a file. Each trophy reads its settings once in
 * PostCreate, finds its popup and shine among its children and fills in the hint text there, so
 * that hovering only has to show or hide the popup.
 */
#include "src/screens/trophyroom.h"

#include "core/ui/windowstyle.h"
#include "src/game/corehost.h"
#include "src/game/mediator.h"
#include "src/game/particlewnd.h"
#include "src/gv/gvscriptfuncs.h"
#include "src/screens/levelmap.h"

// --- GTrophyRoomWnd ----------------------------------------------------------------------------

TWindow* GTrophyRoomWnd::Create() { return new GTrophyRoomWnd(); }
TClassId GTrophyRoomWnd::GetClassId() { return reinterpret_cast<TClassId>(&GTrophyRoomWnd::Create); }
bool GTrophyRoomWnd::IsKindOf(TClassId id) const { return id == GetClassId() || GVInterfaceLayer::IsKindOf(id); }

GTrophyRoomWnd::~GTrophyRoomWnd() { mBindings.Clear(); }

void GTrophyRoomWnd::PostCreate(TWindowStyle& style) {
  GVInterfaceLayer::PostCreate(style);
  mBindings.Member("CPP_Trophies_EnterEditMode", this, &GTrophyRoomWnd::EnterEditMode);
  mBindings.Member("CPP_Trophies_QuitEditMode", this, &GTrophyRoomWnd::QuitEditMode);
  SetTimer(40, true, true, false);
}

// The three drag handlers share this test; outside edit mode the event ends here and the layer
// doesn't see the drag.
void GTrophyRoomWnd::OnChildDragBegin(GVInterfaceControl* control, TVec2 point) {
  if (mEditMode) GVInterfaceLayer::OnChildDragBegin(control, point);
}

void GTrophyRoomWnd::OnChildDrag(GVInterfaceControl* control, TVec2 point) {
  if (mEditMode) GVInterfaceLayer::OnChildDrag(control, point);
}

void GTrophyRoomWnd::OnChildDragEnd(GVInterfaceControl* control, GVInterfaceControl* target, TVec2 point) {
  if (mEditMode) GVInterfaceLayer::OnChildDragEnd(control, target, point);
}

void GTrophyRoomWnd::QuitEditMode() {
  mEditMode = false;
  // The callback limits the file to trophies, so a plain button is left out even if its name
  // begins with "trophy_button".
  const str text = BuildCoordsText(*this, "trophies_coords", "trophy_button", [](GVBaseInterfaceControl* c) {
    return c->IsKindOf(GTrophyItem::GetClassId());
  });
  SaveCoordsText("user:trophy_room_coords.lua", text);
}

// --- GTrophyItem -------------------------------------------------------------------------------

TWindow* GTrophyItem::Create() { return new GTrophyItem(); }
TClassId GTrophyItem::GetClassId() { return reinterpret_cast<TClassId>(&GTrophyItem::Create); }
bool GTrophyItem::IsKindOf(TClassId id) const { return id == GetClassId() || GVDragableButton::IsKindOf(id); }

// An empty hint gives "#", one that begins with "#" stays as it is, and one that begins with a
// digit is taken literally, so "3 stars" becomes "#3 stars". Anything else is a string key whose
// text receives the amount in groups of three digits, such as 12,500 for 12500.
str GTrophyItem::HintText(const str& hint, int amount) {
  if (hint.IsEmpty()) return "#";
  const char first = hint.CStr()[0];
  if (first == '#') return hint;
  if (first >= '0' && first <= '9') return "#" + hint;
  const str grouped = FormatNumberWithSeparator(amount, GLogicalMediator::Instance().GetDecimalSeparator(), 3);
  return "#" + FillMoneyTemplate(GetCoreHost()->GetString(hint), grouped);
}

void GTrophyItem::PostCreate(TWindowStyle& style) {
  GVDragableButton::PostCreate(style);
  mTrophy = style.GetString("trophy");
  mHint = style.GetString("trophy_hint");
  // The cast drops the fraction: 12500.8 becomes 12500.
  mRequired = static_cast<int>(style.GetNumber("trophy_req_amount", 0));
  // The popup is found by name, so trophy "gold" needs a child "trophy_hint_gold". A child of
  // another class is ignored and the trophy then has no popup.
  TWindow* popup = FindChild(str::Format("trophy_hint_%s", mTrophy.CStr()), -1);
  mPopup = popup && popup->IsKindOf(GVPopupHint::GetClassId()) ? static_cast<GVPopupHint*>(popup) : nullptr;
  if (mPopup) mPopup->SetHint(HintText(mHint, mRequired));
  const str shine = style.GetString("shine");
  TWindow* particles = shine.IsEmpty() ? nullptr : FindChild(shine, -1);
  // The shine gets this button's own visual object to follow, so it has to be set after the base
  // has created the control.
  if (particles && particles->IsKindOf(TPVOContoured::GetClassId()))
    static_cast<TPVOContoured*>(particles)->SetVisualObject(mObject);
}

bool GTrophyItem::OnEnter(TVec2 point) {
  const bool done = GVBaseInterfaceControl::OnEnter(point);
  if (mPopup) mPopup->Show();
  return done;
}

bool GTrophyItem::OnLeave(TVec2 point) {
  const bool done = GVButton::OnLeave(point);
  if (mPopup) mPopup->Hide();
  return done;
}
