/*
 * Drives HUD buttons that pass a press on to a game object and show which object needs attention
 * first. Adding or removing an entry changes a queue and calls the virtual Refresh, which tries
 * customers, then resources, then cow warnings, and stops at the first queue with entries.
 * RefreshFrom links the front object and calls Show, and then the matching icon is lit. Show and
 * Hide are virtual and look at the queues themselves, so a queue must be changed before they are
 * called. A press resolves the target again if needed, and without one offers the front resource
 * for quick buy.
 */
#include "src/hud/accelerators.h"

#include "core/ui/windowstyle.h"
#include "src/game/level.h"
#include "src/game/levelparts.h"
#include "src/game/mediator.h"
#include "src/gv/gveffect.h"
#include "src/gv/gvobject.h"
#include "src/gv/statenames.h"
#include "src/objects/simpleobject.h"

namespace {

const char* const kCustomerIcon = "queueacc_customer_icon";
const char* const kPhoneCustomerIcon = "queueacc_phonecustomer_icon";
const char* const kIncomingCallIcon = "incoming_call_phone_icon";
const char* const kResourceIcon = "queuepnt_resource_icon";
const char* const kCowIcon = "cow_warning_icon";

// dynamic_cast of null gives null, so callers can pass a failed lookup straight in and test the
// result once.
GAcceleratedObject* Accelerated(GGameObject* object) { return dynamic_cast<GAcceleratedObject*>(object); }

}  // namespace

void SetIconGlow(GVBaseInterfaceControl* icon, bool on, bool first) {
  GVObject* object = icon ? icon->GetObject() : nullptr;
  GVObject* view = object ? object->FindChild("main_view") : nullptr;
  GVEffects* effects = view ? view->effects : nullptr;
  if (!effects) return;
  for (int i = 0; i < effects->GetCount(); ++i) {
    GVEffect* effect = effects->GetItem(i);
    if (!effect || effect->GetTypeName() != "ObjectHighlightGlow") continue;
    if (on) {
      effects->StartOne(effect);
    } else {
      effects->StopOne(effect);
    }
    // Counts matching effects only: with first set, effects of other types before the glow are
    // passed over and do not end the loop.
    if (first) return;
  }
}

// --- GOrdersBarAccelerator ---------------------------------------------------------------

TClassId GOrdersBarAccelerator::GetClassId() { return reinterpret_cast<TClassId>(&GOrdersBarAccelerator::GetClassId); }
// Asking the base when the id differs makes an object match its ancestors too, which is what the
// static_cast in From relies on.
bool GOrdersBarAccelerator::IsKindOf(TClassId id) const { return id == GetClassId() || GVImage::IsKindOf(id); }
GOrdersBarAccelerator* GOrdersBarAccelerator::From(TWindow* window) {
  return window && window->IsKindOf(GetClassId()) ? static_cast<GOrdersBarAccelerator*>(window) : nullptr;
}

// The objects this button serves must not keep it. Only forgotten: the visual object may be
// gone already.
GOrdersBarAccelerator::~GOrdersBarAccelerator() {
  if (GAcceleratedObject* object = Accelerated(GetTarget())) object->ForgetAccelerator(this);
}

void GOrdersBarAccelerator::ForgetObject(GObjectId id) {
  if (GAcceleratedObject* object = Accelerated(GGameObject::FindById(id))) object->ForgetAccelerator(this);
}

// Derived destructors run before the base one, so each class releases the objects of its own queue
// while that vector still exists.
GOrderQueuedAccelerator::~GOrderQueuedAccelerator() {
  for (const Entry& e : mCustomers) ForgetObject(e.object);
}

GResourceQueuedAccelerator::~GResourceQueuedAccelerator() {
  for (const Entry& e : mResources) ForgetObject(e.object);
}

GSmartAccelerator::~GSmartAccelerator() {
  for (const Entry& e : mCowWarnings) ForgetObject(e.object);
}

void GOrdersBarAccelerator::PostCreate(TWindowStyle& style) {
  GVImage::PostCreate(style);
  // Without a level yet the name is still stored, so the target can be resolved later from it.
  SetTargetName(style.GetString("accelerator_for"));
}

bool GOrdersBarAccelerator::OnDown(TVec2 point) {
  GVBaseInterfaceControl::OnDown(point);
  ClickObject(GetTarget(), point);
  // The press counts as handled even when there was no target to click.
  return true;
}

bool GOrdersBarAccelerator::SetTargetName(const str& name) {
  mTargetName = name;
  return ResolveTarget();
}

bool GOrdersBarAccelerator::ResolveTarget() {
  if (mTargetName.IsEmpty()) {
    mTarget = 0;
    return false;
  }
  GLevel* level = GLogicalMediator::Instance().GetLevel();
  if (!level) return false;
  GGameObject* object = nullptr;
  level->FindObject(mTargetName, &object);
  // A name the level does not know clears the old target but stays in mTargetName for a later try.
  SetTarget(object);
  return object != nullptr;
}

GGameObject* GOrdersBarAccelerator::GetTarget() const { return mTarget ? GGameObject::FindById(mTarget) : nullptr; }

void GOrdersBarAccelerator::SetShown(bool shown) {
  if (!mObject) return;
  mObject->visible = shown;
  mObject->dirty = true;
}

bool GOrdersBarAccelerator::IsShown() const { return mObject && mObject->visible; }

void GOrdersBarAccelerator::SaveVisibility() {
  if (mObject) mSavedVisible = mObject->visible;
}

// Goes straight to SetShown, past the queue checks in the Show and Hide overrides. Without an
// earlier SaveVisibility it hides the button.
void GOrdersBarAccelerator::RestoreVisibility() { SetShown(mSavedVisible); }
void GOrdersBarAccelerator::Show() { SetShown(true); }
void GOrdersBarAccelerator::Hide() { SetShown(false); }

bool GOrdersBarAccelerator::ClickObject(GGameObject* object, TVec2) {
  GAcceleratedObject* accelerated = Accelerated(object);
  if (!accelerated) return false;
  accelerated->OnAcceleratorClick(0);
  return true;
}

void GOrdersBarAccelerator::LinkObject(GGameObject* object) {
  GAcceleratedObject* accelerated = Accelerated(object);
  // An object that already has a link is attached again only when GetTarget finds nothing, which
  // also covers a target that has since gone. Otherwise repeated refreshes leave the links alone.
  if (accelerated && (!accelerated->GetAccelerator() || !GetTarget())) accelerated->AttachAccelerator(this);
}

// --- GOrderQueuedAccelerator -------------------------------------------------------------

TWindow* GOrderQueuedAccelerator::Create() { return new GOrderQueuedAccelerator(); }
TClassId GOrderQueuedAccelerator::GetClassId() { return reinterpret_cast<TClassId>(&GOrderQueuedAccelerator::Create); }
bool GOrderQueuedAccelerator::IsKindOf(TClassId id) const {
  return id == GetClassId() || GOrdersBarAccelerator::IsKindOf(id);
}

void GOrderQueuedAccelerator::AddCustomer(GGameObject* object, int orderId, int state, int kind) {
  if (!object) return;
  // State 1 is queued for any kind, state 0 only for kind 1. For example, state 0 with kind 2 adds
  // no entry, though Refresh still runs. Duplicates are not filtered.
  if (state == 1 || (state == 0 && kind == 1)) mCustomers.push_back(Entry{orderId, str(), object->GetObjectId()});
  Refresh();
}

void GOrderQueuedAccelerator::AddCustomer(GGameObject* object, int orderId) {
  GLevel* level = GLogicalMediator::Instance().GetLevel();
  GOrdersManagerBase* orders = level ? level->GetOrdersManager() : nullptr;
  GOrderInfo order;
  if (orders && orders->FindOrder(orderId, &order)) AddCustomer(object, orderId, order.state, order.kind);
}

void GOrderQueuedAccelerator::RemoveEntry(std::vector<Entry>& queue, size_t index) {
  GAcceleratedObject* object = Accelerated(GGameObject::FindById(queue[index].object));
  // Must come before the erase, since the entry holds the id used to find the object. An entry
  // whose object is gone is simply erased.
  if (object && object->GetAccelerator()) object->AttachAccelerator(nullptr);
  queue.erase(queue.begin() + static_cast<std::ptrdiff_t>(index));
}

void GOrderQueuedAccelerator::RemoveOrder(int orderId) {
  for (size_t i = 0; i < mCustomers.size();) {
    if (mCustomers[i].orderId == orderId) {
      // The next entry slides into slot i, so i must not advance. With orders 7, 7, 9, removing 7
      // erases slot 0 twice and leaves 9 at the front.
      RemoveEntry(mCustomers, i);
      Refresh();
    } else {
      ++i;
    }
  }
}

void GOrderQueuedAccelerator::ClearQueues() {
  // The queue has to be empty first, because Hide does nothing while customers are waiting.
  mCustomers.clear();
  Hide();
}

bool GOrderQueuedAccelerator::RefreshFrom(const std::vector<Entry>& queue) {
  if (queue.empty()) {
    // Hide is virtual: in the derived classes the button stays up if another queue still has
    // entries. Clearing mTarget then lets LinkObject bind the front of the next queue, which
    // Refresh tries on a false result.
    Hide();
    mTarget = 0;
    return false;
  }
  if (GGameObject* object = GGameObject::FindById(queue.front().object)) {
    LinkObject(object);
  } else if (&queue != &mCustomers) {
    // A resource or cow warning without a live object must not leave the former target behind. The
    // name goes too, or ResolveForPress would find that target again and the press would not reach
    // OfferFrontResource. The customer queue, told apart by its address, keeps both.
    mTarget = 0;
    mTargetName = str();
  }
  Show();
  return true;
}

bool GOrderQueuedAccelerator::Refresh() {
  if (!RefreshFrom(mCustomers)) return false;
  ShowOrder(mCustomers.front().orderId);
  return true;
}

void GOrderQueuedAccelerator::ShowOrder(int orderId) {
  GLevel* level = GLogicalMediator::Instance().GetLevel();
  GOrdersManagerBase* orders = level ? level->GetOrdersManager() : nullptr;
  GOrderInfo order;
  // An unknown order leaves the icons as they were, and so does a kind other than 1 or 2 below.
  if (!orders || !orders->FindOrder(orderId, &order)) return;
  str state = str::Format("clients_small_%s", order.clientTypeName.CStr());
  if (order.kind == 1) {
    IconOn(kCustomerIcon, state);
    IconOff(kPhoneCustomerIcon);
    IconOff(kIncomingCallIcon);
  } else if (order.kind == 2) {
    IconOn(kPhoneCustomerIcon, state);
    IconOn(kIncomingCallIcon, "taxophone");
    IconOff(kCustomerIcon);
  }
}

void GOrderQueuedAccelerator::IconOn(const char* icon, const str& state) {
  TWindow* w = FindChild(icon, -1);
  if (!w || !w->IsKindOf(GVImage::GetClassId())) return;
  auto* image = static_cast<GVImage*>(w);
  // The key takes new words into the shared dictionary by copy, so the formatted text need not
  // outlive the call. A key has room for eight words, and "clients_small_" already uses two of
  // them.
  image->SetAnimState(GVStateKey(state));
  SetIconGlow(image, true, true);
}

void GOrderQueuedAccelerator::IconOff(const char* icon) {
  TWindow* w = FindChild(icon, -1);
  if (!w || !w->IsKindOf(GVImage::GetClassId())) return;
  auto* image = static_cast<GVImage*>(w);
  image->SetAnimState(GVStateKey(str("normal")));
  SetIconGlow(image, false, true);
}

void GOrderQueuedAccelerator::CustomerIconsOff() {
  IconOff(kCustomerIcon);
  IconOff(kPhoneCustomerIcon);
  IconOff(kIncomingCallIcon);
}

void GOrderQueuedAccelerator::Show() {
  // The queue decides, not the caller: Show has no effect on an empty queue and Hide none on a
  // filled one.
  if (!mCustomers.empty()) SetShown(true);
}

void GOrderQueuedAccelerator::Hide() {
  if (!mCustomers.empty()) return;
  SetShown(false);
  IconOff(kIncomingCallIcon);
  IconOff(kCustomerIcon);
}

// --- GResourceQueuedAccelerator ----------------------------------------------------------

TWindow* GResourceQueuedAccelerator::Create() { return new GResourceQueuedAccelerator(); }
TClassId GResourceQueuedAccelerator::GetClassId() {
  return reinterpret_cast<TClassId>(&GResourceQueuedAccelerator::Create);
}
bool GResourceQueuedAccelerator::IsKindOf(TClassId id) const {
  return id == GetClassId() || GOrderQueuedAccelerator::IsKindOf(id);
}

void GResourceQueuedAccelerator::AddResource(const str& name) {
  // Id 0 stands for no object. When the lookup finds none and this entry is at the front,
  // RefreshFrom drops the target and a press offers the resource by name.
  mResources.push_back(Entry{0, name, 0});
  Refresh();
}

void GResourceQueuedAccelerator::AddResourceSource(GGameObject* object, const str& name) {
  if (!object) return;
  mResources.push_back(Entry{0, name, object->GetObjectId()});
  Refresh();
}

bool GResourceQueuedAccelerator::RemoveResource(const str& name) {
  for (size_t i = 0; i < mResources.size(); ++i) {
    if (mResources[i].name == name) {
      // Takes out just the first match, so a resource added twice needs two removals.
      RemoveEntry(mResources, i);
      Refresh();
      return true;
    }
  }
  return false;
}

void GResourceQueuedAccelerator::ClearQueues() {
  mCustomers.clear();
  mResources.clear();
  Hide();
}

bool GResourceQueuedAccelerator::Refresh() {
  // Customers win: resources are looked at only when this returns false, and by then the base has
  // cleared mTarget.
  if (GOrderQueuedAccelerator::Refresh()) return true;
  if (!RefreshFrom(mResources)) return false;
  ShowResource(mResources.front().name);
  return true;
}

void GResourceQueuedAccelerator::ShowResource(const str& name) { IconOn(kResourceIcon, str::Format("resources_%s", name.CStr())); }

void GResourceQueuedAccelerator::Show() {
  if (!mCustomers.empty()) {
    // Puts out the icon of the less urgent queue. Refresh lights the front entry's own icon after
    // Show returns.
    IconOff(kResourceIcon);
  } else if (!mResources.empty()) {
    CustomerIconsOff();
  }
  if (!mCustomers.empty() || !mResources.empty()) SetShown(true);
}

void GResourceQueuedAccelerator::Hide() {
  // Also runs when just the customer queue is empty. With one resource waiting, its icon is lit,
  // the customer icons go off and the button stays visible.
  HideIcons();
  if (mCustomers.empty() && mResources.empty()) SetShown(false);
}

void GResourceQueuedAccelerator::HideIcons() {
  if (!mResources.empty()) {
    ShowResource(mResources.front().name);
  } else {
    IconOff(kResourceIcon);
  }
  if (!mCustomers.empty()) {
    ShowOrder(mCustomers.front().orderId);
  } else {
    CustomerIconsOff();
  }
}

bool GResourceQueuedAccelerator::ResolveForPress() {
  // Covers a name set before the level existed and an object that went and came back under the
  // same name. A live target is not looked up again.
  if (!GetTarget() && !mTargetName.IsEmpty()) ResolveTarget();
  return GetTarget() != nullptr;
}

void GResourceQueuedAccelerator::OfferFrontResource() {
  if (mResources.empty()) return;
  if (GUpgradesManagerBase* upgrades = GLogicalMediator::Instance().GetUpgradesManager()) {
    upgrades->OfferQuickBuy(mResources.front().name);
  }
}

bool GResourceQueuedAccelerator::IsFrontObject(const std::vector<Entry>& queue, GGameObject* object) const {
  return object && !queue.empty() && queue.front().object == object->GetObjectId();
}

bool GResourceQueuedAccelerator::OnDown(TVec2 point) {
  GVBaseInterfaceControl::OnDown(point);
  if (!ResolveForPress()) {
    OfferFrontResource();
    return true;
  }
  GGameObject* target = GetTarget();
  // Decided before the click. After a press on the front resource's object the display is left
  // alone; after a press on another target Refresh binds the button to the front again.
  if (IsFrontObject(mResources, target)) {
    ClickObject(target, point);
  } else {
    ClickObject(target, point);
    Refresh();
  }
  return true;
}

// --- GSmartAccelerator -------------------------------------------------------------------

TWindow* GSmartAccelerator::Create() { return new GSmartAccelerator(); }
TClassId GSmartAccelerator::GetClassId() { return reinterpret_cast<TClassId>(&GSmartAccelerator::Create); }
bool GSmartAccelerator::IsKindOf(TClassId id) const {
  return id == GetClassId() || GResourceQueuedAccelerator::IsKindOf(id);
}

void GSmartAccelerator::AddCowWarning(GGameObject* object, const str& name) {
  if (!object) return;
  mCowWarnings.push_back(Entry{0, name, object->GetObjectId()});
  Refresh();
}

bool GSmartAccelerator::RemoveCowWarning(const str& name) {
  for (size_t i = 0; i < mCowWarnings.size(); ++i) {
    if (mCowWarnings[i].name == name) {
      RemoveEntry(mCowWarnings, i);
      Refresh();
      return true;
    }
  }
  return false;
}

void GSmartAccelerator::ClearQueues() {
  mCustomers.clear();
  mResources.clear();
  Hide();
  mCowWarnings.clear();
  // With a cow warning queued, the Hide before this one relit its icon and kept the button up.
  // This call sees three empty queues, so the icon goes off and the button is hidden.
  Hide();
}

bool GSmartAccelerator::Refresh() {
  // Cow warnings come last: one customer or resource is enough to keep them from binding the
  // button.
  if (GResourceQueuedAccelerator::Refresh()) return true;
  if (!RefreshFrom(mCowWarnings)) return false;
  ShowCowWarning(mCowWarnings.front().name);
  return true;
}

void GSmartAccelerator::ShowCowWarning(const str& name) { IconOn(kCowIcon, str::Format("phonepanel_%s", name.CStr())); }

void GSmartAccelerator::Show() {
  // The branches follow the order of urgency in Refresh, so the icons of the queues that are not
  // being served go dark.
  if (!mCustomers.empty()) {
    IconOff(kResourceIcon);
    IconOff(kCowIcon);
  } else if (!mResources.empty()) {
    CustomerIconsOff();
    IconOff(kCowIcon);
  } else if (!mCowWarnings.empty()) {
    IconOff(kResourceIcon);
    CustomerIconsOff();
  }
  if (!mCustomers.empty() || !mResources.empty() || !mCowWarnings.empty()) SetShown(true);
}

void GSmartAccelerator::Hide() {
  // Refresh passes through here for each empty queue it tries. With a single cow warning, the
  // empty customer and resource queues both call Hide, yet the button stays up until the warning
  // itself is bound.
  if (!mCowWarnings.empty()) {
    ShowCowWarning(mCowWarnings.front().name);
  } else {
    IconOff(kCowIcon);
  }
  HideIcons();
  if (mCustomers.empty() && mResources.empty() && mCowWarnings.empty()) SetShown(false);
}

bool GSmartAccelerator::OnDown(TVec2 point) {
  GVBaseInterfaceControl::OnDown(point);
  if (!ResolveForPress()) {
    OfferFrontResource();
    return true;
  }
  GGameObject* target = GetTarget();
  // Works as in the base class, but the front cow warning's object is also clicked without a
  // Refresh afterwards.
  if (IsFrontObject(mCowWarnings, target) || IsFrontObject(mResources, target)) {
    ClickObject(target, point);
  } else {
    ClickObject(target, point);
    Refresh();
  }
  return true;
}
