#pragma once
// Accelerator buttons: a HUD image bound to one field object by name, whose press runs that
// object's accelerator action. The queue classes keep the objects that want the player's
// attention (customers, then missing resources, then cow warnings), bind the button to the
// front of the most urgent queue and light the matching icon. Objects are held by id, so an
// object that went is simply not found.
#include <vector>

#include "core/base/str.h"
#include "src/game/gameobject.h"
#include "src/game/levelparts.h"
#include "src/gv/gvcontrols.h"
#include "src/objects/objectparts.h"

class GAcceleratedObject;

class GOrdersBarAccelerator : public GVImage, public GAcceleratorControl {
 public:
  ~GOrdersBarAccelerator() override;
  static TClassId GetClassId();
  str GetClassName() const override { return "GOrdersBarAccelerator"; }
  bool IsKindOf(TClassId id) const override;
  static GOrdersBarAccelerator* From(TWindow* window);

  // The control's post-create, then the target named by "accelerator_for".
  void PostCreate(TWindowStyle& style) override;
  // The press: the target's accelerator action.
  bool OnDown(TVec2 point) override;

  str GetTargetName() const override { return mTargetName; }
  // Stores the name and resolves it.
  bool SetTargetName(const str& name) override;
  void ClearTarget() override { mTarget = 0; }
  // Empty name: no target, false. With a level: its object of that name (true when found);
  // without one: false, the target kept.
  virtual bool ResolveTarget();
  virtual void SaveVisibility();
  virtual void RestoreVisibility();
  virtual void Show();
  void Hide() override;

  // The bound object (null when none or gone).
  GGameObject* GetTarget() const;
  bool IsShown() const;

 protected:
  void SetTarget(GGameObject* object) { mTarget = object ? object->GetObjectId() : 0; }
  void SetShown(bool shown);
  // The object's accelerator action; false without an accelerated object.
  static bool ClickObject(GGameObject* object, TVec2 point);
  // The object links this button when it has no link yet or this button has no target.
  void LinkObject(GGameObject* object);
  void ForgetObject(GObjectId id);

  str mTargetName;
  GObjectId mTarget = 0;
  bool mSavedVisible = false;
};

class GOrderQueuedAccelerator : public GOrdersBarAccelerator, public GAcceleratorQueue, public GOrderQueueBase {
 public:
  ~GOrderQueuedAccelerator() override;
  static TWindow* Create();
  static TClassId GetClassId();
  str GetClassName() const override { return "GOrderQueuedAccelerator"; }
  bool IsKindOf(TClassId id) const override;

  void AddCustomer(GGameObject* object, int orderId, int state, int kind) override;
  // The order's state and kind from the orders manager (nothing when it has no such order).
  void AddCustomer(GGameObject* object, int orderId) override;
  void RemoveOrder(int orderId) override;
  void ClearQueues() override;
  bool Refresh() override;
  void Show() override;
  void Hide() override;

  size_t GetCustomerCount() const { return mCustomers.size(); }

 protected:
  struct Entry {
    int orderId = 0;
    str name;
    GObjectId object = 0;
  };
  // The front customer's order shown by its icons; nothing when the orders forgot it.
  void ShowOrder(int orderId);
  void CustomerIconsOff();
  // An icon child lit with a state and its glow, or back to "normal" without it.
  void IconOn(const char* icon, const str& state);
  void IconOff(const char* icon);
  // The front entry binds the button and shows; false (and hidden) for an empty queue.
  bool RefreshFrom(const std::vector<Entry>& queue);
  // The entry's object drops its link, then the entry goes.
  void RemoveEntry(std::vector<Entry>& queue, size_t index);

  std::vector<Entry> mCustomers;
};

class GResourceQueuedAccelerator : public GOrderQueuedAccelerator {
 public:
  ~GResourceQueuedAccelerator() override;
  static TWindow* Create();
  static TClassId GetClassId();
  str GetClassName() const override { return "GResourceQueuedAccelerator"; }
  bool IsKindOf(TClassId id) const override;

  bool OnDown(TVec2 point) override;
  void AddResource(const str& name) override;
  void AddResourceSource(GGameObject* object, const str& name) override;
  bool RemoveResource(const str& name) override;
  void ClearQueues() override;
  bool Refresh() override;
  void Show() override;
  void Hide() override;

  size_t GetResourceCount() const { return mResources.size(); }

 protected:
  void ShowResource(const str& name);
  // The front icons of both queues, the icons of empty ones off.
  void HideIcons();
  // Resolves a named target first; true when there is a target after it.
  bool ResolveForPress();
  // Without a target: the quick buy of the front resource.
  void OfferFrontResource();
  bool IsFrontObject(const std::vector<Entry>& queue, GGameObject* object) const;

  std::vector<Entry> mResources;
};

class GSmartAccelerator : public GResourceQueuedAccelerator {
 public:
  ~GSmartAccelerator() override;
  static TWindow* Create();
  static TClassId GetClassId();
  str GetClassName() const override { return "GSmartAccelerator"; }
  bool IsKindOf(TClassId id) const override;

  bool OnDown(TVec2 point) override;
  void AddCowWarning(GGameObject* object, const str& name) override;
  bool RemoveCowWarning(const str& name) override;
  void ClearQueues() override;
  bool Refresh() override;
  void Show() override;
  void Hide() override;

  size_t GetCowWarningCount() const { return mCowWarnings.size(); }

 protected:
  void ShowCowWarning(const str& name);

  std::vector<Entry> mCowWarnings;
};

// Every effect of that type of the icon's "main_view" object started or stopped (only the
// first one when first is set).
void SetIconGlow(GVBaseInterfaceControl* icon, bool on, bool first);
