/*
 * Fills two product popups from a product name and runs the fades of the larger one. The name
 * becomes string-table keys for the texts and the state of the icon child. The icon popup leaves
 * showing and hiding to its hint base. The information panel is driven by time: Show and Hide pass
 * the current clock to the phase code, and each timer tick reads the phase and writes visibility,
 * alpha and scaling into mObject.
 */
#include "src/hud/productpopups.h"

#include "core/ui/windowanim.h"
#include "core/ui/windowhost.h"
#include "core/ui/windowstyle.h"
#include "src/game/levelparts.h"
#include "src/game/mediator.h"
#include "src/gv/gvobject.h"
#include "src/gv/statenames.h"

namespace {

// A missing child, or one that is not a GVImage, is skipped, so a layout may leave the icon out.
void SetChildState(TWindow* owner, const char* name, const str& state) {
  TWindow* w = owner->FindChild(name, -1);
  if (w && w->IsKindOf(GVImage::GetClassId())) static_cast<GVImage*>(w)->SetAnimState(GVStateKey(state));
}

void SetChildText(TWindow* owner, const char* name, const str& text) {
  if (GVText* t = GVText::From(owner->FindChild(name, -1))) t->SetText(text);
}

}  // namespace

str ProductHeaderKey(const str& name) { return str("popup_seedinfo_") + name + "_header"; }
str ProductInfoKey(const str& name) { return str("popup_seedinfo_") + name + "_info"; }

// --- GVProductIconPopup ------------------------------------------------------------------

TWindow* GVProductIconPopup::Create() { return new GVProductIconPopup(); }
// The address of Create serves as the class id, unique without a registry; IsKindOf compares it
// and then asks the base class.
TClassId GVProductIconPopup::GetClassId() { return reinterpret_cast<TClassId>(&GVProductIconPopup::Create); }
bool GVProductIconPopup::IsKindOf(TClassId id) const { return id == GetClassId() || GVPopupHint::IsKindOf(id); }
GVProductIconPopup* GVProductIconPopup::From(TWindow* window) {
  return window && window->IsKindOf(GetClassId()) ? static_cast<GVProductIconPopup*>(window) : nullptr;
}

void GVProductIconPopup::PostCreate(TWindowStyle& style) {
  GVPopupHint::PostCreate(style);
  SetProduct(str());
}

void GVProductIconPopup::SetProduct(const str& name) {
  if (name.IsEmpty()) return;
  SetHint(ProductHeaderKey(name));
  SetChildState(this, "product_info_popup_icon", name);
}

// --- GVProductInfoPopup ------------------------------------------------------------------

TWindow* GVProductInfoPopup::Create() { return new GVProductInfoPopup(); }
TClassId GVProductInfoPopup::GetClassId() { return reinterpret_cast<TClassId>(&GVProductInfoPopup::Create); }
bool GVProductInfoPopup::IsKindOf(TClassId id) const { return id == GetClassId() || GVImage::IsKindOf(id); }
GVProductInfoPopup* GVProductInfoPopup::From(TWindow* window) {
  return window && window->IsKindOf(GetClassId()) ? static_cast<GVProductInfoPopup*>(window) : nullptr;
}

// The window's animation clock wins over the host's, and without both the time is 0. Show, Hide
// and OnTimer must all read this one clock, because mStart is compared with it.
uint32_t GVProductInfoPopup::Now() {
  if (TWindowAnim* anim = GetAnim()) return anim->GetTime();
  TWindowHost* host = GetWindowHost();
  return host ? host->GetTime() : 0;
}

void GVProductInfoPopup::Init(TWindowStyle& style) {
  GVImage::Init(style);
  if (mObject) {
    mObject->visible = false;
    mObject->dirty = true;
  }
  SetProduct(style.GetString("product"));
  ReadPhaseKeys(style);
}

void GVProductInfoPopup::PostCreate(TWindowStyle& style) {
  GVImage::PostCreate(style);
  SetTimer(40, true, true, false);
}

void GVProductInfoPopup::Show() { PhaseShow(Now()); }
void GVProductInfoPopup::Hide() { PhaseHide(Now()); }

void GVProductInfoPopup::SetProduct(const str& name) {
  // A fully shown panel keeps its product; a new one is taken only in another phase.
  if (name.IsEmpty() || mPhase == kShown) return;
  mProduct = name;
  SetChildText(this, "product_info_popup_infoheader", ProductHeaderKey(name));
  SetChildText(this, "product_info_popup_info", ProductInfoKey(name));
  GActionPlannerBase* planner = GLogicalMediator::Instance().GetActionPlanner();
  // The count is read once here and not refreshed by the timer; without a planner it shows 0.
  SetChildText(this, "product_info_popup_count", str::Format("%d", planner ? planner->GetProductCount(name) : 0));
  SetChildState(this, "product_info_popup_icon", name);
}

bool GVProductInfoPopup::OnTimer() {
  if (!mObject) return true;
  const uint32_t now = Now();
  switch (mPhase) {
    case kHidden:
      if (mObject->visible) {
        mObject->visible = false;
        mObject->dirty = true;
      }
      return true;
    case kWaiting:
      // The signed difference survives the wrap of the 32-bit clock: with mStart 5 and now
      // 0xFFFFFFFE it is -7, so the panel still waits, and at now 6 it is 1 and showing starts.
      if (static_cast<int32_t>(now - mStart) >= 0) mPhase = kShowing;
      return true;
    case kShown:
      if (!mObject->visible) {
        mObject->visible = true;
        mObject->dirty = true;
      }
      if (mSelfFade) {
        // The stay is a hiding phase that starts in the future: at now 1000 with mShowTime 3000,
        // mStart becomes 4000. As the phase leaves kShown at once, SetProduct is accepted again
        // from here on.
        mStart = now + static_cast<uint32_t>(mShowTime);
        mPhase = kHiding;
      }
      return true;
    case kShowing:
    case kHiding: {
      float level = Progress(now);
      // One level drives both alpha and scaling, so the panel changes size in step with its fade.
      mObject->alpha = level;
      mObject->scaling = level;
      mObject->visible = true;
      mObject->dirty = true;
      return true;
    }
    default:
      return true;
  }
}
