/*
 * Counts products by name and tracks, for each of two seed kinds, the active seed, the selected
 * seed and the character that reserved the kind. Stock changes made through AddProduct and
 * SetProductCount can notify the upgrades manager. The seed selection reads and changes the same
 * stock through a pointer that may be null, and passes seed changes on to the game window and the
 * level's objects. Reservers are held by id and looked up on use, so one that is gone no longer
 * blocks others.
 */
#include "src/level/productstock.h"

#include <algorithm>
#include <limits>

#include "src/game/levelparts.h"
#include "src/game/level.h"
#include "src/game/mediator.h"
#include "src/objects/fieldobject.h"

namespace {

void TellUpgrades(const str& name, bool in) {
  GUpgradesManagerBase* upgrades = GLogicalMediator::Instance().GetUpgradesManager();
  if (!upgrades) return;
  if (in) {
    upgrades->OnProductIn(name);
  } else {
    upgrades->OnProductOut(name);
  }
}

void ShowSeed(const str& seed, int count) {
  if (GGameWndBase* wnd = GLogicalMediator::Instance().GetGameWnd()) wnd->SetSeedType(seed, count);
}

}  // namespace

int GProductStock::GetProductCount(const str& name) const {
  auto it = mCounts.find(name);
  return it == mCounts.end() ? 0 : it->second;
}

// A name that is not listed counts as available in any amount, although GetProductCount gives 0
// for it. Once listed with 0, it is no longer available for n = 1. An empty name is refused unless
// it is listed.
bool GProductStock::HasProduct(const str& name, int n) const {
  auto it = mCounts.find(name);
  if (it != mCounts.end()) return it->second >= n;
  return !name.IsEmpty();
}

int GProductStock::AddProduct(const str& name, int delta, bool onlyExisting) {
  if (name.IsEmpty()) return 0;
  auto it = mCounts.find(name);
  if (it != mCounts.end()) {
    // A count from stored data may be anything; the sum stays within 0 .. int's largest.
    long long sum = static_cast<long long>(it->second) + delta;
    it->second = static_cast<int>(std::min<long long>(std::max<long long>(0, sum), std::numeric_limits<int>::max()));
    // The notice depends on the resulting count, not on the direction: 5 with a delta of -2 leaves
    // 3 and still reports the product as in, while 3 with -5 stops at 0 and reports nothing.
    if (it->second > 0) TellUpgrades(name, true);
    return it->second;
  }
  if (onlyExisting) return 0;
  int count = std::max(0, delta);
  mCounts[name] = count;
  if (delta > 0) TellUpgrades(name, true);
  return count;
}

int GProductStock::SetProductCount(const str& name, int value, bool create) {
  // The out notice depends on the value alone and is sent before the list is looked at, so it goes
  // out for an unlisted name too. Values of 1 and more send no notice here.
  if (value < 1) TellUpgrades(name, false);
  if (name.IsEmpty()) return 0;
  auto it = mCounts.find(name);
  if (it != mCounts.end()) {
    it->second = std::max(0, value);
    return it->second;
  }
  // Keeps an unlisted name unlisted, which matters because HasProduct treats it differently from a
  // listed 0.
  if (!create && value == 0) return 0;
  int count = std::max(0, value);
  mCounts[name] = count;
  return count;
}

bool IsCat(const GGameObject* object) {
  if (!object) return false;
  const str& type = object->GetBaseType();
  return type == "cat_black" || type == "cat_white" || type == "cat_3color" || type == "cat_red" ||
         type == "cat_gray";
}

// The two kinds are created here; FindEntry and Find do not add entries, so the methods turn down
// any other kind.
GSeedSelection::GSeedSelection(GProductStock* stock) : mStock(stock) {
  mEntries["seed"];
  mEntries["hothouse_seed"];
}

GSeedSelection::SeedEntry* GSeedSelection::FindEntry(const str& kind) {
  auto it = mEntries.find(kind);
  return it == mEntries.end() ? nullptr : &it->second;
}

const GSeedSelection::SeedEntry* GSeedSelection::Find(const str& kind) const {
  auto it = mEntries.find(kind);
  return it == mEntries.end() ? nullptr : &it->second;
}

// Compares names, not ids, so another object with the reserver's name counts as the same
// character. A reserver that is gone matches nobody.
bool GSeedSelection::SameCharacter(GObjectId id, const GGameObject* object) {
  GGameObject* reserver = GGameObject::FindById(id);
  return reserver && object && reserver->GetName() == object->GetName();
}

const str& GSeedSelection::GetActiveSeed(const str& kind) const {
  const SeedEntry* entry = Find(kind);
  return entry ? entry->activeSeed : mEmpty;
}

void GSeedSelection::SetActiveSeed(const str& kind, bool on, const str& seed) {
  SeedEntry* entry = FindEntry(kind);
  if (!entry) return;
  entry->activeSeed = on ? seed : str();
  if (!entry->activeSeed.IsEmpty()) {
    ShowSeed(entry->activeSeed, mStock ? mStock->GetProductCount(entry->activeSeed) : 0);
  } else {
    ShowSeed(str(), 0);
  }
  // Seed sacs update their look.
  GLevel* level = GLogicalMediator::Instance().GetLevel();
  if (!level) return;
  // Objects get the kind as a number: 1 for "hothouse_seed" and 0 for "seed".
  const int kindIndex = kind == "hothouse_seed" ? 1 : 0;
  // By id: an object may go while another is told.
  std::vector<GObjectId> ids;
  for (const GLevelObjectRegistry* registry : {&level->SimpleObjects(), &level->Containers(), &level->Personages()}) {
    for (GGameObject* object : registry->Entries()) ids.push_back(object->GetObjectId());
  }
  for (GObjectId id : ids) {
    if (GFieldObject* field = AsFieldObject(GGameObject::FindById(id))) field->OnSelectionChanged(on ? 1 : 0, kindIndex, 2);
  }
}

const str& GSeedSelection::GetSelectedSeed(const str& kind) const {
  const SeedEntry* entry = Find(kind);
  return entry ? entry->selectedSeed : mEmpty;
}

// Both the flag and a name are needed: switching a selection on with an empty seed does not count
// as selected.
bool GSeedSelection::HasSelectedSeed(const str& kind) const {
  const SeedEntry* entry = Find(kind);
  return entry && entry->selected && !entry->selectedSeed.IsEmpty();
}

bool GSeedSelection::IsSelectedSeedInStock(const str& kind) const {
  return HasSelectedSeed(kind) && mStock && mStock->HasProduct(GetSelectedSeed(kind), 1);
}

void GSeedSelection::SetSelectedSeed(const str& kind, bool on, const str& seed) {
  SeedEntry* entry = FindEntry(kind);
  if (!entry) return;
  entry->selectedSeed = on ? seed : str();
  entry->selected = on;
}

// Reserving again by the holder succeeds and changes nothing. A living holder keeps others out,
// while a gone one is replaced.
bool GSeedSelection::Reserve(const str& kind, GGameObject* object) {
  SeedEntry* entry = FindEntry(kind);
  if (!entry || !object || IsCat(object)) return false;
  if (entry->reserver == object->GetObjectId()) return true;
  if (GGameObject::FindById(entry->reserver)) return false;
  // A character may hold one kind at a time: whoever has "seed" is refused "hothouse_seed" until
  // it is released.
  for (auto& other : mEntries) {
    if (&other.second != entry && SameCharacter(other.second.reserver, object)) return false;
  }
  entry->reserver = object->GetObjectId();
  return true;
}

bool GSeedSelection::Release(const str& kind, GGameObject* object) {
  SeedEntry* entry = FindEntry(kind);
  if (!entry || !object) return false;
  if (entry->reserver == object->GetObjectId()) {
    entry->reserver = 0;
    return true;
  }
  // True also when nobody living holds the kind, so false means that another living object has it.
  return GGameObject::FindById(entry->reserver) == nullptr;
}

const GSeedSelection::SeedEntry* GSeedSelection::FindReservedBy(const GGameObject* object) const {
  for (const auto& entry : mEntries) {
    if (SameCharacter(entry.second.reserver, object)) return &entry.second;
  }
  return nullptr;
}

const GSeedSelection::SeedEntry* GSeedSelection::FindReserved(bool enabledOnly) const {
  for (const auto& entry : mEntries) {
    GGameObject* reserver = GGameObject::FindById(entry.second.reserver);
    if (reserver && (!enabledOnly || reserver->IsEnabled())) return &entry.second;
  }
  return nullptr;
}

// Clears the whole entry, with its active and selected seeds, where Release gives up just the
// reservation.
void GSeedSelection::ForgetReserver(const GGameObject* object) {
  for (auto& entry : mEntries) {
    if (!SameCharacter(entry.second.reserver, object)) continue;
    entry.second = SeedEntry();
  }
}

void GSeedSelection::ChangeSelectedSeedStock(const str& kind, int delta) {
  SeedEntry* entry = FindEntry(kind);
  if (!entry || !mStock) return;
  str seed = entry->selectedSeed;
  // A seed without a listed count is not tracked, so nothing is stored or shown for it.
  if (!mStock->IsListed(seed)) return;
  int count = std::max(0, mStock->GetProductCount(seed) + delta);
  mStock->Store(seed, count);
  // Running out makes the seed's sac available again: a count of 2 with a delta of -3 is stored as
  // 0 and gets here.
  if (count <= 0) {
    if (GLevel* level = GLogicalMediator::Instance().GetLevel()) level->SetSeedSacAvailability(seed, true);
  }
  ShowSeed(seed, count);
}

// The entries stay and just their contents are reset, so both kinds remain known.
void GSeedSelection::Reset() {
  for (auto& entry : mEntries) entry.second = SeedEntry();
}
