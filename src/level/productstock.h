#pragma once
// The level's product stock (product name -> count, never below 0) and the seed selection:
// per seed kind the seed chosen at a seed sac, the seed active in a character's hands and the
// walking character holding that kind. Both belong to the action planner.
#include <map>

#include "core/base/str.h"
#include "src/game/gameobject.h"
#include "src/game/levelparts.h"

class GProductStock {
 public:
  int GetProductCount(const str& name) const;
  // A product the stock does not list is never short (the empty name always is).
  bool HasProduct(const str& name, int n) const;
  int AddProduct(const str& name, int delta, bool onlyExisting);
  int SetProductCount(const str& name, int value, bool create);
  bool IsListed(const str& name) const { return mCounts.count(name) > 0; }
  void Clear() { mCounts.clear(); }
  // The count as it is, nobody told.
  void Store(const str& name, int count) { mCounts[name] = count < 0 ? 0 : count; }
  const std::map<str, int>& Counts() const { return mCounts; }

 private:
  std::map<str, int> mCounts;
};

// Cats are walking characters that never hold a seed kind.
bool IsCat(const GGameObject* object);

class GSeedSelection final : public GSeedSelectionBase {
 public:
  // The kinds "seed" and "hothouse_seed"; the stock is the planner's.
  explicit GSeedSelection(GProductStock* stock);

  const str& GetActiveSeed(const str& kind) const override;
  void SetActiveSeed(const str& kind, bool on, const str& seed) override;
  const str& GetSelectedSeed(const str& kind) const override;
  bool HasSelectedSeed(const str& kind) const override;
  bool IsSelectedSeedInStock(const str& kind) const override;
  void SetSelectedSeed(const str& kind, bool on, const str& seed) override;
  bool Reserve(const str& kind, GGameObject* object) override;
  bool Release(const str& kind, GGameObject* object) override;
  const SeedEntry* FindReservedBy(const GGameObject* object) const override;
  const SeedEntry* FindReserved(bool enabledOnly) const override;
  void ForgetReserver(const GGameObject* object) override;
  void ChangeSelectedSeedStock(const str& kind, int delta) override;
  void Reset() override;
  const SeedEntry* Find(const str& kind) const override;

 private:
  SeedEntry* FindEntry(const str& kind);
  static bool SameCharacter(GObjectId id, const GGameObject* object);

  std::map<str, SeedEntry> mEntries;
  str mEmpty;
  GProductStock* mStock;
};
