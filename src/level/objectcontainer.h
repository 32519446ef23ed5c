#pragma once
// GObjectContainer: a field object that holds other field objects, its children (flowerbed
// points and what stands on them) and its expanders (placed on numbered lines). Both sets are
// registries of weak links: deleting a registry only unlinks. Every loop over a registry runs
// with a cursor that stays valid when an object detaches itself while it is being called.
#include <algorithm>
#include <list>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/base/str.h"
#include "core/base/vec.h"
#include "src/objects/cellgeometry.h"
#include "src/objects/simpleobject.h"

class GObjectContainer;

// A registry of object links over the link type L (a GObjectListener of some owner type).
template <class L>
class GContainerListener : public GIContainerListener {
 public:
  using Owner = std::remove_pointer_t<decltype(std::declval<L>().GetOwner())>;

  explicit GContainerListener(GObjectContainer* owner) : mOwner(owner) {}
  ~GContainerListener() override {
    std::list<L*> links;
    links.swap(mLinks);
    for (L* link : links) {
      Forget(link);
      link->OnTargetGone();
    }
  }
  GContainerListener(const GContainerListener&) = delete;
  GContainerListener& operator=(const GContainerListener&) = delete;

  void AddObjectListener(GIObjectListener* link) override { AddLink(static_cast<L*>(link)); }
  void RemoveObjectListener(GIObjectListener* link) override { RemoveLink(static_cast<L*>(link)); }
  GGameObject* GetOwnerObject() const override;

  // Appends; the link leaves a previous registry and remembers this one.
  virtual void AddLink(L* link) {
    if (!link) return;
    mLinks.push_back(link);
    link->Rebind(this);
    Remember(link);
  }
  // False when the link is not here; else it forgets this registry and leaves the list.
  virtual bool RemoveLink(L* link) {
    auto it = std::find(mLinks.begin(), mLinks.end(), link);
    if (it == mLinks.end()) return false;
    Forget(link);
    link->OnTargetGone();
    Erase(it);
    return true;
  }
  GObjectContainer* GetOwner() const { return mOwner; }
  // Appends; the link remembers this registry without leaving its previous one.
  virtual void AddLinkQuiet(L* link) {
    if (!link) return;
    mLinks.push_back(link);
    link->SetTarget(this);
    Remember(link);
  }
  // The entry at the running loop's cursor holds the link from now on (false outside a loop).
  virtual bool ReplaceAtCursor(L* link) {
    if (mCursors.empty() || !link) return false;
    Cursor* c = mCursors.back();
    if (c->it == mLinks.end() || c->removed) return false;
    *c->it = link;
    link->SetTarget(this);
    Remember(link);
    return true;
  }
  // Empties the list without telling the links.
  void ClearQuiet() {
    for (Cursor* c : mCursors) {
      c->it = mLinks.end();
      c->removed = true;
    }
    mLinks.clear();
  }

  // Visits every linked object (null owners skipped) until the visit returns true.
  template <class Visit>
  bool Find(Visit visit) {
    Cursor cursor;
    cursor.it = mLinks.begin();
    mCursors.push_back(&cursor);
    bool found = false;
    while (cursor.it != mLinks.end()) {
      cursor.removed = false;
      Owner* object = (*cursor.it)->GetOwner();
      if (object && visit(object)) {
        found = true;
        break;
      }
      if (!cursor.removed) ++cursor.it;
    }
    mCursors.erase(std::find(mCursors.begin(), mCursors.end(), &cursor));
    return found;
  }
  template <class Visit>
  void ForEach(Visit visit) {
    Find([&](Owner* o) {
      visit(o);
      return false;
    });
  }
  // The linked objects now, in registry order.
  std::vector<Owner*> Objects() const {
    std::vector<Owner*> out;
    for (L* link : mLinks) {
      if (link->GetOwner()) out.push_back(link->GetOwner());
    }
    return out;
  }
  bool Contains(const Owner* object) const {
    for (L* link : mLinks) {
      if (link->GetOwner() == object) return true;
    }
    return false;
  }
  size_t Size() const { return mLinks.size(); }
  bool Empty() const { return mLinks.empty(); }

 private:
  struct Cursor {
    typename std::list<L*>::iterator it;
    bool removed = false;
  };
  void Erase(typename std::list<L*>::iterator it) {
    auto next = std::next(it);
    for (Cursor* c : mCursors) {
      if (c->it == it) {
        c->it = next;
        c->removed = true;
      }
    }
    mLinks.erase(it);
  }
  // The object knows its container while it is linked here.
  void Remember(L* link);
  void Forget(L* link);

  std::list<L*> mLinks;
  std::vector<Cursor*> mCursors;
  GObjectContainer* mOwner;
};

using GChildRegistry = GContainerListener<GObjectListener<GSimpleObject>>;

class GObjectContainer : public GFieldObject {
 public:
  GObjectContainer();
  ~GObjectContainer() override;
  static GGameObject* Create();

  int GetTypeId() const override { return GTypeId::GObjectContainer; }
  bool IsKindOf(int id) const override {
    return id == GTypeId::GObjectContainer || GFieldObject::IsKindOf(id);
  }
  str GetClassName() const override { return "GObjectContainer"; }
  GGameObject* Clone() const override;
  bool Load(const str& typeName, TLuaTable* table) override;
  bool Init(const str& name, TLuaTable* instance, TLuaTable* levelType, TLuaTable* saved,
            TLuaTable* typeTable) override;
  void Activate() override;
  const std::vector<TVec2>* GetRoute() const override { return nullptr; }
  TVec2 GetApproachPoint(TVec2& out, GGameObject*) override {
    out = TVec2(0, 0);
    return out;
  }
  void OnPlaced() override;
  void EditorMoveTo(const TVec2& point) override;
  void BeginMovingState(const TVec2& point) override;
  void EndMovingState(bool cancel) override;
  void OnPositionChanged(const TVec2& point, int mode) override;
  void RemoveFromLevel() override;
  void DestroyInLevel() override;
  int GetSellBonus() override;
  bool IsNotLocked(int) override { return false; }
  bool SaveState(str& text) override;
  void TakeOverFrom(GFieldObject* old) override;
  void ChangeVisualLayer(GVManager* from, GVManager* to) override;
  void SetVisible(bool visible) override;

  // What the level asks through the object model.
  GGameObject* InnerHitTest(int x, int y) override {
    return HitTestContents(TVec2(static_cast<float>(x), static_cast<float>(y)));
  }
  void AttachChild(GGameObject* child) override;
  void PlaceChild(GGameObject* child, int column, int row) override {
    PlaceChild(child, column, row, false);
  }
  bool AttachExpander(GGameObject* expander, int line) override;
  bool HoldsExpander(const str& baseType) const override;
  int RemoveAllPots() override { return RemoveLifeCycleChildren(); }
  void ReleaseContents() override { ReleasePoints(); }

  // The container branch.
  virtual void DestroyWithContents();
  virtual void AddChild(GSimpleObject* child);
  virtual TVec2 GetChildApproachPoint(TVec2& out, GSimpleObject* child, GGameObject* requester);
  virtual bool IsAwayPoint(const TVec2& point);
  virtual GSimpleObject* FindHeapWithAction(const str&, int) { return nullptr; }
  virtual TVec2 GetExpanderCell(TVec2& out, const str&, int) {
    out = TVec2(0, 0);
    return out;
  }
  virtual bool GetMainType(str&) { return false; }
  virtual GGameObject* HitTestContents(const TVec2& point);
  virtual int GetLineOfCell(const GNavCellPos&) { return 0; }
  virtual bool AddExpander(GSimpleObject* expander, int line);
  virtual void EndStateOnLine(int, const str&, int) {}
  virtual void ApplyExpanderToLine(GSimpleObject*, const str&, int) {}
  virtual bool RemoveExpander(GSimpleObject* expander);
  virtual GSimpleObject* FindExpanderOnLine(const str& stateName, int line);
  virtual bool HasExpanderOnLine(const str& baseType, int line);
  virtual bool HasExpanderOfType(const str& baseType);
  virtual bool HasExpanderWithProduct(const str& product);
  virtual GSimpleObject* FindFreeExpander(const str& product);
  virtual void NotifyLineChildrenA(GSimpleObject* expander);
  virtual void NotifyLineChildrenB(GSimpleObject* expander);
  virtual void OnChildNotice(GSimpleObject* child);
  virtual void OnChildNoticeEnd(const str&, GSimpleObject*) {}
  virtual void AddGoopher() {}
  virtual GSimpleObject* GetGoopherHome() { return nullptr; }
  virtual std::vector<GSimpleObject*>& FindChildrenWithAction(std::vector<GSimpleObject*>& out,
                                                              const str& action, int line);
  virtual void SetGoopherHomeHidden(bool) {}
  virtual void ReleasePoints();
  virtual void SetContentsVisible(bool visible);
  virtual void GetFreeExpanderCells(const str&, std::vector<GNavCellPos>&) {}
  virtual GSimpleObject* FindEmptyPot() { return nullptr; }
  virtual bool IsOrdinaryFlowerbed() const { return false; }
  virtual int GetLineLogY(int) const { return 0; }
  virtual bool AttachSeedHeap(GSimpleObject*) { return false; }
  virtual bool CreateSeedHeaps(TLuaTable*, TLuaTable*, bool) { return false; }
  virtual void TakeSeedHeaps(const std::vector<GGameObject*>&, bool) {}

  int GetDefaultTankVolume() const { return 10; }
  bool PlaceChild(GSimpleObject* child, int column, int row, bool checkBounds);
  bool PlaceChild(GGameObject* child, int column, int row, bool checkBounds);
  int RemoveLifeCycleChildren();
  GChildRegistry& Children() { return mChildren; }
  GChildRegistry& Expanders() { return mExpanders; }

 protected:
  void CopyContainer(const GObjectContainer& prototype) { CopyFrom(prototype); }
  // Every child, then every expander.
  template <class Visit>
  void ForEachContent(Visit visit) {
    mChildren.ForEach(visit);
    mExpanders.ForEach(visit);
  }
  GNavCellPos GetCell() const { return ScreenPointToCell(mPosition); }

  GChildRegistry mChildren{this};
  GChildRegistry mExpanders{this};
};

template <class L>
GGameObject* GContainerListener<L>::GetOwnerObject() const {
  return mOwner;
}

template <class L>
void GContainerListener<L>::Remember(L* link) {
  if (GGameObject* o = link->GetOwner())
    o->SetContainerPlace(mOwner, o->GetCellNumber(), o->GetCellIndex(0), o->GetCellIndex(1));
}

template <class L>
void GContainerListener<L>::Forget(L* link) {
  GGameObject* o = link->GetOwner();
  if (o && o->GetContainer() == mOwner)
    o->SetContainerPlace(nullptr, o->GetCellNumber(), o->GetCellIndex(0), o->GetCellIndex(1));
}

void RegisterContainerClasses();
