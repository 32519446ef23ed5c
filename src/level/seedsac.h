#pragma once
// GSeedSac: a placed sac from which the walking character takes seeds. It belongs to one seed
// kind (its main product, "seed" or "hothouse_seed") and shows one seed (its subtype), which
// the player may change. While it has a seed it holds one item of its kind so the planner can
// take from it; it keeps the planner's seed selection in step with what was planned and shows
// the availability glow the level switches.
#include "core/base/str.h"
#include "src/objects/simpleobject.h"

// The level window's product-info popup as the seed sacs use it; the level window installs it.
class GProductInfoHost {
 public:
  virtual ~GProductInfoHost() = default;
  // Filled for the product, placed at the screen point and faded in.
  virtual void ShowProductInfo(const str& product, const TVec2& at) = 0;
  virtual void HideProductInfo() = 0;
};
GProductInfoHost*& ProductInfoHost();

class GSeedSac : public GHeapActionObject, public GQueueAcceleratedObject {
 public:
  // 0 has a seed, 1 available (highlighted), 2 empty.
  enum { kHasSeed = 0, kAvailable = 1, kEmpty = 2 };

  GSeedSac() = default;
  ~GSeedSac() override = default;
  static GGameObject* Create() { return new GSeedSac(); }

  int GetTypeId() const override { return GTypeId::GSeedSac; }
  bool IsKindOf(int id) const override { return id == GTypeId::GSeedSac || GHeapActionObject::IsKindOf(id); }
  str GetClassName() const override { return "GSeedSac"; }
  GGameObject* Clone() const override;
  bool Init(const str& name, TLuaTable* instance, TLuaTable* levelType, TLuaTable* saved, TLuaTable* typeTable) override;

  bool CanReceiveProduct(const str& name, int count) override;
  void OnProductStored(const str&) override {}
  bool IsNotLocked(int kind) override;
  bool OnActionPlanned() override;
  bool TakeBackProduct(const str& name) override;
  int GiveBackProduct(str& name) override;
  bool IsSeedSource() override { return true; }
  void GetCommandSuffix(str& text) override { text = "GSeedSac"; }
  void OnSelectionChanged(int, int, int kind) override {
    if (kind == 2) OfferMainAction();
  }
  bool SaveState(str& text) override;
  void OnRemoveFromLevel() override;
  void CancelPlan() override;
  void OnActivityPaused() override;
  void OnActivityResumed() override;
  void BuildMask() override;
  void SetMainProduct(const str& seed) override;
  void OnAcceleratorClick(int) override;
  // The product-info popup shows the sac's seed while the pointer rests on the sac.
  bool OnMouseEnter() override;
  bool OnMouseLeave() override;
  str GetSeedType() const override { return mMainExpectedSubtype; }
  void SetAvailable(bool flag);
  void SetSeedsOut(bool out) override { SetAvailable(out); }

  void OfferMainAction();
  void RefreshView();
  int GetAvailability() const { return mAvailability; }
  bool IsHothouse() const override { return mHothouse; }
  const str& GetPreviousSeed() const { return mPreviousSeed; }

 private:
  // One item of the kind, naming the sac as its source.
  void HoldOneSeed();
  void SetGlowEffects(bool on);

  str mPreviousSeed;
  bool mHothouse = false;
  int mAvailability = kHasSeed;
  bool mGlowPaused = false;
};

// The seed sac's class with the game factory.
void RegisterSeedSacClasses();
