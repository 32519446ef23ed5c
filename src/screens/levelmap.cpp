/*
 * Runs the level map's hover popup, its input guard and its edit mode. The map finds the popup
 * when it is created, and each button reaches it through its parent on enter and leave. Every
 * timer tick counts the guard down, and mouse events reach the layer only once it is zero. Leaving
 * edit mode turns the buttons' current places into a Lua table and saves it as a file.
 */
#include "src/screens/levelmap.h"

#include <map>

#include "core/base/debuglog.h"
#include "core/files/file.h"
#include "core/ui/windowstyle.h"
#include "src/game/mediator.h"
#include "src/gv/gvobject.h"
#include "src/gv/gvscriptfuncs.h"
#include "src/screens/shop.h"

str BuildCoordsText(const GVInterfaceLayer& layer, const char* table, const char* prefix,
                    const std::function<bool(GVBaseInterfaceControl*)>& filter) {
  // Keyed by name, so the output order is that of the strings: "map_level_button10" comes before
  // "map_level_button2".
  std::map<str, TVec2> places;
  for (GVBaseInterfaceControl* control : layer.Controls()) {
    if (filter && !filter(control)) continue;
    GVObject* object = control->GetObject();
    // A control that has an object is placed by the object's offsets; only one without an object
    // gives its own position.
    places[control->GetName()] = object ? TVec2(object->deltaX, object->deltaY) : control->GetPosition();
  }
  const str start(prefix);
  str text = str(table) + " = {\n";
  for (const auto& [name, at] : places) {
    // The length test comes first so that Substr is not asked for more than the name holds. A name
    // equal to the prefix passes.
    if (name.Length() < start.Length() || name.Substr(0, start.Length()) != start) continue;
    // The casts drop the fraction, so x=120.7 is written as 120, and %d needs an int. Lua accepts
    // the comma after the last entry.
    text += name + str::Format(" = { x=%d, y=%d },\n", static_cast<int>(at.x), static_cast<int>(at.y));
  }
  text += "};";
  return text;
}

bool SaveCoordsText(const str& path, const str& text) {
  if (SaveFileAtomic(path, text.CStr(), text.Length())) return true;
  LogPrintf("Cannot write the coordinates file %s", path.CStr());
  return false;
}

// --- GMapWnd -----------------------------------------------------------------------------------

TWindow* GMapWnd::Create() { return new GMapWnd(); }
// The address of the class's own Create serves as its id, so the check and the cast in From agree
// on one value.
TClassId GMapWnd::GetClassId() { return reinterpret_cast<TClassId>(&GMapWnd::Create); }
bool GMapWnd::IsKindOf(TClassId id) const { return id == GetClassId() || GVInterfaceLayer::IsKindOf(id); }
GMapWnd* GMapWnd::From(TWindow* window) {
  return window && window->IsKindOf(GetClassId()) ? static_cast<GMapWnd*>(window) : nullptr;
}

// The bound functions hold this map's pointer, so they must leave the script before the map is
// gone.
GMapWnd::~GMapWnd() { mBindings.Clear(); }

void GMapWnd::PostCreate(TWindowStyle& style) {
  GVInterfaceLayer::PostCreate(style);
  mBindings.Member("CPP_Map_EnterEditMode", this, &GMapWnd::EnterEditMode);
  mBindings.Member("CPP_Map_QuitEditMode", this, &GMapWnd::QuitEditMode);
  TWindow* parent = GetParent();
  TWindow* popup = parent ? parent->FindChild("level_popup_hint", -1) : nullptr;
  // May stay null when the layout has no popup, so users of GetLevelPopup check it.
  mLevelPopup = GVShopPopup::From(popup);
  if (mLevelPopup) mLevelPopup->Hide();
  // With the guard starting at 3, a 40 ms tick opens the map to the mouse after about 120 ms.
  SetTimer(40, true, true, false);
}

bool GMapWnd::OnTimer() {
  if (mInputGuard > 0) --mInputGuard;
  return true;
}

bool GMapWnd::OnMouseDown(TPoint point) {
  // A swallowed press still returns true, the same answer as one that is passed on.
  if (mInputGuard == 0) GVInterfaceLayer::OnMouseDown(point);
  return true;
}

bool GMapWnd::OnMouseUp(TPoint point) {
  if (mInputGuard == 0) GVInterfaceLayer::OnMouseUp(point);
  return true;
}

bool GMapWnd::OnMouseMove(TPoint point) {
  if (mInputGuard == 0) GVInterfaceLayer::OnMouseMove(point);
  return true;
}

void GMapWnd::OnChildDragBegin(GVInterfaceControl* control, TVec2 point) {
  // Outside edit mode the layer doesn't hear of the drag, so the button stays where it was.
  if (mEditMode) GVInterfaceLayer::OnChildDragBegin(control, point);
}

void GMapWnd::OnChildDrag(GVInterfaceControl* control, TVec2 point) {
  if (mEditMode) GVInterfaceLayer::OnChildDrag(control, point);
}

void GMapWnd::OnChildDragEnd(GVInterfaceControl* control, GVInterfaceControl* target, TVec2 point) {
  if (mEditMode) GVInterfaceLayer::OnChildDragEnd(control, target, point);
}

void GMapWnd::QuitEditMode() {
  mEditMode = false;
  // The result is not checked: a failed save is logged and edit mode is off all the same.
  SaveCoordsText("user:map_coords.lua", BuildCoordsText(*this, "map_levels_coords", "map_level_button"));
}

// --- GMapItem ----------------------------------------------------------------------------------

TWindow* GMapItem::Create() { return new GMapItem(); }
TClassId GMapItem::GetClassId() { return reinterpret_cast<TClassId>(&GMapItem::Create); }
bool GMapItem::IsKindOf(TClassId id) const { return id == GetClassId() || GVDragableButton::IsKindOf(id); }

void GMapItem::PostCreate(TWindowStyle& style) {
  GVDragableButton::PostCreate(style);
  // A missing key gives 0, which OnEnter takes as nothing to show; a fraction is cut off.
  mLevelNumber = static_cast<int>(style.GetNumber("level_num", 0));
  mLevelScore = static_cast<int>(style.GetNumber("level_score", 0));
}

bool GMapItem::OnEnter(TVec2 point) {
  const bool done = GVBaseInterfaceControl::OnEnter(point);
  GMapWnd* map = GMapWnd::From(GetParent());
  GVShopPopup* popup = map ? map->GetLevelPopup() : nullptr;
  if (mLevelNumber <= 0 || mLevelScore <= 0 || !popup) return done;
  GLogicalMediator& hub = GLogicalMediator::Instance();
  popup->SetHint(str::Format("#Level: %d", mLevelNumber));
  // Groups of three digits: 1234567 with "," becomes "1,234,567", and the money template "$%s"
  // then makes it "$1,234,567".
  const str score = FormatNumberWithSeparator(mLevelScore, hub.GetDecimalSeparator(), 3);
  popup->SetCountHint("#Score: " + FillMoneyTemplate(hub.FormatMoney(false), score));
  // Right of and above the button's corner: a button at (100, 100) puts the popup at (117, 83).
  popup->SetPosition(TVec2(mX + 17, mY - 17));
  popup->Show();
  return done;
}

bool GMapItem::OnLeave(TVec2 point) {
  const bool done = GVButton::OnLeave(point);
  GMapWnd* map = GMapWnd::From(GetParent());
  if (map && map->GetLevelPopup()) map->GetLevelPopup()->Hide();
  return done;
}
