// GUpgradesManager: the shop's pages of offers, the new-offer states and the stock hints.
#include <algorithm>
#include <set>

#include "src/game/level.h"
#include "src/game/mediator.h"
#include "src/level/upgradesmanager.h"

namespace {

// Without a level the answer is no, so callers need no null check of their own. The object found
// is dropped, since only its existence matters.
bool HasObjectOfType(GLevel* level, const str& baseType) {
  GGameObject* o = nullptr;
  return level && level->FindObjectByBaseType(baseType, &o);
}

bool HasPlacedOfType(GLevel* level, const str& baseType) {
  GGameObject* o = nullptr;
  return level && level->FindPlacedObjectByBaseType(baseType, &o);
}

// Some flowerbed of the level has a free cell for an expander of the base type.
bool HasFreeExpanderCell(GLevel* level, const str& baseType) {
  if (!level) return false;
  for (GGameObject* c : level->Containers().Entries()) {
    if (c->IsKindOf(GTypeId::GFlowerbed) && c->CountFreeExpanderCells(baseType) > 0) return true;
  }
  return false;
}

// Gives 0 without a level, which keeps products whose links open at level 1 or later out of the
// stock hints.
int CurrentLevelNumber() {
  GLevel* level = GLogicalMediator::Instance().GetLevel();
  return level ? level->GetLevelNumber() : 0;
}

}  // namespace

// Works in two modes. With query set, it stops at the first offer that would count as new and
// leaves the offer states alone. Otherwise it fills and sorts the list, registers the offers that
// are due and returns whether any of them is still new.
bool GUpgradesManager::BuildShopList(int levelNumber, int page, std::vector<GShopOffer>* list, bool query) {
  GLevel* level = GLogicalMediator::Instance().GetLevel();
  list->clear();
  std::set<str> returned;
  bool result = false;
  for (auto& entry : mSaleRecords) {
    GUpgradeRecord& r = entry.second;
    if (r.page != page || !r.returnToShop || !r.sold) continue;
    list->push_back(GShopOffer{&r, 0, entry.first, true, page});
    // Objects sold back are offered as they were, so the loop over the definitions skips their
    // names and does not list them again.
    returned.insert(entry.first);
  }
  auto linkedOut = [&](const GUpgradeRecord& r) {
    return !mOutOfStock.empty() && !r.sourceLink.IsEmpty() && mOutOfStock.count(r.sourceLink) != 0;
  };
  for (auto& definition : mDefinitions) {
    const str& name = definition.first;
    if (returned.count(name)) continue;
    const std::vector<GObjectUpgrade>* owned = nullptr;
    if (page == 0 || page == 3) owned = GetObjectUpgrades(name);
    int sequences = static_cast<int>(definition.second.size());
    for (int i = 0; i < sequences; ++i) {
      GUpgradeSequence& sequence = definition.second[static_cast<size_t>(i)];
      int start = 0;
      if (owned) {
        // Finds the highest level owned in this sequence and uses it as the start index. With
        // levels 1 and 2 owned, start is 2, which is the third record.
        for (const GObjectUpgrade& e : *owned) {
          if (e.seq == i) start = std::max(start, e.upg_lev);
        }
      }
      bool first = true;
      for (int k = start; k < static_cast<int>(sequence.size()); ++k) {
        GUpgradeRecord& r = sequence[static_cast<size_t>(k)];
        if (r.page != page) continue;
        // Records of other pages are skipped before this point, so wasFirst marks the next step
        // within the page asked for.
        bool wasFirst = first;
        first = false;
        int a = r.action;
        GShopOffer offer{&r, i, name, true, page};
        if (page == 0 || page == 3) {
          bool open = !IsUpgradeReached(name, i, r.index);
          // Action 1 needs an object of the base type to exist, and action 7 needs that there is
          // none.
          if (page == 0 && a == 1) open = open && HasObjectOfType(level, r.baseType);
          if (page == 0 && a == 7) open = open && !HasObjectOfType(level, r.baseType);
          bool avail = r.level <= levelNumber;
          if (r.disableSeq >= 0) open = !IsUpgradeReached(name, r.disableSeq, 1);
          // A required object replaces the rules in the else branch: such a record need not be the
          // next step, nor need the object have upgrades already.
          if (!r.requiredObject.IsEmpty()) {
            open = open && IsUpgradeReached(r.requiredObject, r.requiredSeq, r.requiredCount);
          } else {
            if (!owned && a != 1 && a != 3 && a != 4 && a != 7) avail = false;
            // Only the next step of a sequence is offered, so the later ones wait until it is
            // bought.
            if (!wasFirst) avail = false;
            if (a == 1 && open && avail && page == 3) avail = IsNewObjectAvailable(r);
            if (a == 0 && open && avail && page == 3) {
              GGameObject* o = nullptr;
              avail = level && level->FindAnyObject(name, &o);
            }
          }
          if (a == 4) {
            open = open && HasFreeExpanderCell(level, r.baseType);
            if (r.baseType == "sprinkler_hot") {
              open = open && (HasPlacedOfType(level, "hothouse20") || HasPlacedOfType(level, "hothouse30"));
            }
          }
          if (!open || !avail) continue;
          // Only offers that open at exactly this level, or whose linked product has run out, can
          // become new. Older ones are listed without being registered.
          bool due = r.level == levelNumber || linkedOut(r);
          if (query) {
            if (due && RegisterNewShopItem(offer, true, false)) return true;
          } else {
            if (due && RegisterNewShopItem(offer, false, false)) result = true;
            list->push_back(offer);
          }
        } else if (page == 1 || page == 2) {
          bool avail = r.level <= levelNumber;
          offer.available = avail;
          if (!query) {
            if (a == 2 && !(level && level->HasSeedType(r.sourceLink))) continue;
            if (!avail) continue;
            if (r.level == levelNumber && a != 0 && a != 2 && RegisterNewShopItem(offer, false, false)) result = true;
            // For action 0 the state is dropped and starts again at 2, so the offer counts as new
            // on each rebuild while its product is out.
            if (linkedOut(r) && RegisterNewShopItem(offer, false, a == 0)) result = true;
            list->push_back(offer);
          } else {
            if (!avail) continue;
            if (r.level == levelNumber) {
              if (a == 0 || a == 2) continue;
              if (RegisterNewShopItem(offer, true, false)) return true;
            } else if (linkedOut(r)) {
              // Action 0 answers yes whatever its state, because building the list would register
              // it afresh.
              if (RegisterNewShopItem(offer, true, false) || a == 0) return true;
            }
          }
        }
      }
    }
  }
  if (!query) {
    // The stable sort keeps offers that compare equal in the order they were added, with returned
    // objects ahead of defined ones.
    std::stable_sort(list->begin(), list->end(),
                     [this](const GShopOffer& a, const GShopOffer& b) { return CompareShopOffers(a, b); });
  }
  return result;
}

// -1 means the offer was never registered, which differs from 0, registered but no longer new.
int GUpgradesManager::GetNewOfferState(const str& name, int sequence, int index) const {
  auto it = mNewOffers.find(OfferKey(name, sequence, index));
  return it == mNewOffers.end() ? -1 : it->second;
}

bool GUpgradesManager::CheckNewShopItem(const GShopOffer& offer) {
  if (!offer.record) return false;
  auto it = mNewOffers.find(OfferKey(offer.name, offer.sequence, offer.record->index));
  if (it == mNewOffers.end()) return false;
  bool isNew = it->second > 0;
  // The first look moves 2 to 1. The offer still counts as new at 1, until its next registration
  // lowers it to 0.
  if (it->second == 2) it->second = 1;
  return isNew;
}

bool GUpgradesManager::ClearNewShopItem(const GShopOffer& offer) {
  if (!offer.record) return false;
  auto it = mNewOffers.find(OfferKey(offer.name, offer.sequence, offer.record->index));
  if (it == mNewOffers.end()) return false;
  // The entry stays in the map with 0. Erasing it would let the next registration start again at
  // 2.
  it->second = 0;
  return true;
}

bool GUpgradesManager::IsNewShopItem(const GShopOffer& offer) const {
  if (!offer.record) return false;
  return GetNewOfferState(offer.name, offer.sequence, offer.record->index) > 0;
}

// A new key starts at 2 and gives true until CheckNewShopItem has lowered it to 1. The
// registration after that sets 0 and gives false, as do later ones unless reRegister is set. A
// query changes nothing and takes an unknown key as new.
bool GUpgradesManager::RegisterNewShopItem(const GShopOffer& offer, bool query, bool reRegister) {
  if (!offer.record) return false;
  OfferKey key(offer.name, offer.sequence, offer.record->index);
  if (query) {
    auto it = mNewOffers.find(key);
    return it == mNewOffers.end() || it->second == 2;
  }
  if (reRegister) mNewOffers.erase(key);
  int& state = mNewOffers.emplace(key, 2).first->second;
  if (state == 2) return true;
  if (state == 1) state = 0;
  return false;
}

// Page 1 sorts by action, then new offers first, then price. Other pages sort by price alone.
bool GUpgradesManager::CompareShopOffers(const GShopOffer& a, const GShopOffer& b) const {
  if (!a.record || !b.record) return false;
  if (a.page == 1 && b.page == 1) {
    if (a.record->action != b.record->action) return a.record->action < b.record->action;
    bool newA = IsNewShopItem(a), newB = IsNewShopItem(b);
    if (newA != newB) return newA;
  }
  return a.record->price < b.record->price;
}

bool GUpgradesManager::IsNewObjectAvailable(const GUpgradeRecord& record) const {
  GLevel* level = GLogicalMediator::Instance().GetLevel();
  // The smaller model also counts: a placed flowerbed20 makes flowerbed30 available, and
  // hothouse20 does the same for hothouse30.
  if (record.baseType == "flowerbed30" && HasPlacedOfType(level, "flowerbed20")) return true;
  if (record.baseType == "hothouse30" && HasPlacedOfType(level, "hothouse20")) return true;
  return HasPlacedOfType(level, record.baseType) || HasObjectOfType(level, record.baseType);
}

void GUpgradesManager::OnProductOut(const str& product) {
  auto it = mSourceLinks.find(product);
  // Products without a source link, or whose link opens at a later level, give no hint.
  if (it == mSourceLinks.end() || it->second > CurrentLevelNumber()) return;
  mOutOfStock.insert(product);
  if (GGameWndBase* wnd = GLogicalMediator::Instance().GetGameWnd()) wnd->SetShopButtonBlinking(true);
}

void GUpgradesManager::OnProductIn(const str& product) {
  auto it = mSourceLinks.find(product);
  if (it == mSourceLinks.end() || it->second > CurrentLevelNumber()) return;
  mOutOfStock.erase(product);
  // The button keeps blinking while another product is still out. With two out, the first to
  // return changes nothing.
  if (mOutOfStock.empty()) {
    if (GGameWndBase* wnd = GLogicalMediator::Instance().GetGameWnd()) wnd->SetShopButtonBlinking(false);
  }
}
