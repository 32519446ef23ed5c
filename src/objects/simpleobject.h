#pragma once
// The field objects between the common base and most concrete ones: GSimpleObject (stands on
// a container, has approach points and a partner, shows its busy tick and numbers, lights up
// under the pointer), GAcceleratedObject (an orders-bar accelerator can trigger its click),
// GHeapActionObject (expects one main product and offers its action again after each scene)
// and GQueueAcceleratedObject, the link of some of them to an accelerator queue.
#include <vector>

#include "src/objects/fieldobject.h"
#include "src/objects/objectlistener.h"

class GAcceleratorControl;
class TWindow;

class GSimpleObject : public GFieldObject {
 public:
  GSimpleObject();
  ~GSimpleObject() override;
  static GGameObject* Create();

  int GetTypeId() const override { return GTypeId::GSimpleObject; }
  bool IsKindOf(int id) const override { return id == GTypeId::GSimpleObject || GFieldObject::IsKindOf(id); }
  str GetClassName() const override { return "GSimpleObject"; }

  bool Load(const str& typeName, TLuaTable* table) override;
  bool Init(const str& name, TLuaTable* instance, TLuaTable* levelType, TLuaTable* saved, TLuaTable* typeTable) override;
  GGameObject* Clone() const override;
  void RemoveFromLevel() override;
  void DestroyInLevel() override;
  const std::vector<TVec2>* GetRoute() const override { return nullptr; }
  TVec2 GetApproachPoint(TVec2& out, GGameObject* requester) override;
  const std::vector<TVec2>* GetApproachPoints() const override { return &mApproachPoints; }
  // A plain simple object accepts no clicks.
  bool IsNotLocked(int) override { return false; }
  bool OnMouseEnter() override;
  bool OnMouseLeave() override;
  void OnLockChanged(bool locked) override;
  void UpdateBusyIndicator() override;

  virtual void SetPartner(GGameObject* partner) { mPartner = partner; }
  virtual GGameObject* GetPartner() const { return mPartner; }
  virtual void SetMainProduct(const str&) {}
  virtual bool IsFlower() const { return false; }
  // Up to three digit states of the number (999 and more shows 999).
  virtual void ShowNumber(int n, const str& prefix, const str& second, const str& third);
  void SetChildPlacement(int cellX, int cellY, int line);
  int GetLineNumber() const { return mLineNumber; }
  GObjectListener<GSimpleObject>& GetContainerLink() { return mContainerLink; }

  // Expander sources standing on a container's line: the link by which the container's
  // expander registry holds them (none: not an expander) and what the container asks of them.
  virtual GObjectListener<GSimpleObject>* GetExpanderLink() { return nullptr; }
  // Neither reserved nor busy.
  virtual bool IsExpanderFree() { return false; }
  virtual void TendLineChild(GSimpleObject*) {}
  virtual void ReleaseLineChild(GSimpleObject*) {}
  virtual void OnLineChildNotice(GSimpleObject*) {}
  // The object that supplies its tank ("sourcer"), empty when none.
  virtual str GetSourcerName() const { return str(); }
  // What the planner asks of an expander before a pest click: enough stock for one run, and
  // whether it is working now.
  virtual bool HasStockForWork() { return true; }
  virtual bool IsExpanderWorking() const { return false; }
  // A container's next activation passes the object over once (it was taken over from an
  // older container and is already running).
  void SetSkipActivation(bool skip) { mSkipActivation = skip; }
  bool ConsumeSkipActivation() {
    bool skip = mSkipActivation;
    mSkipActivation = false;
    return skip;
  }

 protected:
  void CopySimple(const GSimpleObject& prototype);
  void ReadApproachPoints(TLuaTable* table);

  GObjectListener<GSimpleObject> mContainerLink;
  std::vector<TVec2> mApproachPoints;
  GGameObject* mPartner = nullptr;
  int mCellX = 0;
  int mCellY = 0;
  int mLineNumber = 0;
  bool mSkipActivation = false;
};

class GAcceleratedObject : public GSimpleObject {
 public:
  GAcceleratedObject() = default;
  ~GAcceleratedObject() override;

  int GetTypeId() const override { return GTypeId::GAcceleratedObject; }
  bool IsKindOf(int id) const override { return id == GTypeId::GAcceleratedObject || GSimpleObject::IsKindOf(id); }
  str GetClassName() const override { return "GAcceleratedObject"; }
  GGameObject* Clone() const override;

  // Without a control true; else the control's answer to this object's name.
  virtual bool AttachAccelerator(GAcceleratorControl* accelerator);
  // Only while the control still serves this object.
  virtual void DetachAccelerator();
  virtual GAcceleratorControl* GetAccelerator() const { return mAccelerator; }
  virtual void OnAcceleratorClick(int) { OnClick(); }
  // The control is being destroyed: forgotten without calling it.
  void ForgetAccelerator(GAcceleratorControl* accelerator) {
    if (mAccelerator == accelerator) mAccelerator = nullptr;
  }

 protected:
  GAcceleratorControl* mAccelerator = nullptr;
};

// The link to an accelerator queue control of the orders bar (not owned).
class GQueueAcceleratedObject {
 public:
  virtual ~GQueueAcceleratedObject() = default;
  virtual void SetQueue(TWindow* queue) { mQueue = queue; }
  virtual TWindow* GetQueue() const { return mQueue; }

 protected:
  TWindow* mQueue = nullptr;
};

class GHeapActionObject : public GAcceleratedObject {
 public:
  GHeapActionObject() = default;
  static GGameObject* Create();

  int GetTypeId() const override { return GTypeId::GHeapActionObject; }
  bool IsKindOf(int id) const override { return id == GTypeId::GHeapActionObject || GAcceleratedObject::IsKindOf(id); }
  str GetClassName() const override { return "GHeapActionObject"; }

  bool Load(const str& typeName, TLuaTable* table) override;
  bool Init(const str& name, TLuaTable* instance, TLuaTable* levelType, TLuaTable* saved, TLuaTable* typeTable) override;
  GGameObject* Clone() const override;
  void Activate() override;
  void OnSceneEnd(const str& sceneName) override;
  bool GetMainProduct(str& out) override;
  void OnProductStored(const str&) override {}
  void AttachHolder(GFieldObject*, bool) override {}
  void OnActivityPaused() override;
  void OnActivityResumed() override;
  // The fields as "name={...};" (name as a table key), nothing when there is no text.
  bool SaveState(str& text) override;

  const str& GetMainExpected() const { return mMainExpected; }
  const str& GetMainExpectedSubtype() const { return mMainExpectedSubtype; }
  int GetMainActionKind() const { return mMainActionKind; }

 protected:
  void CopyHeap(const GHeapActionObject& prototype);

  str mMainExpected;
  str mMainExpectedSubtype;
  int mMainActionKind = 0;
};
