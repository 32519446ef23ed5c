// GUpgradesManager: purchases, their cancel, sales and the quick-buy popup.
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/base/debuglog.h"
#include "core/script/luabind.h"
#include "core/script/luadata.h"
#include "core/script/script.h"
#include "src/game/corehost.h"
#include "src/game/level.h"
#include "src/game/levelstats.h"
#include "src/game/mediator.h"
#include "src/level/upgradesmanager.h"
#include "src/objects/fieldobject.h"

namespace {

// Null when there is no level; the helpers below then read the purse as 0 and drop any amount.
GLevelStats* Stats() {
  GLevel* level = GLogicalMediator::Instance().GetLevel();
  return level ? level->GetLevelStats() : nullptr;
}

// With no statistics the purse reads 0, so an offer priced 0 still passes a price check.
int Purse() {
  GLevelStats* stats = Stats();
  return stats ? stats->GetMoney() : 0;
}

// Every purchase, refund and sale shows its amount under the money counter.
void AddMoney(int amount) {
  // The amount is signed: purchases pass a negative price, refunds and sales a positive sum.
  GLevelStats* stats = Stats();
  if (!stats) return;
  stats->AddMoney(amount);
  stats->ShowMoneyAtCounter(amount);
}

int LevelNumber() {
  GLevel* level = GLogicalMediator::Instance().GetLevel();
  return level ? level->GetLevelNumber() : 0;
}

// Takes the object out of the level and deletes it (a container with what it holds).
bool DeleteFromLevel(GLevel* level, GGameObject* object) {
  // The selection is cleared first, while the object still exists, so the level does not keep a
  // picked object that is about to be deleted.
  if (level->GetPickedObject() == object) level->ClearModeSelection();
  if (object->IsKindOf(GTypeId::GObjectContainer)) return level->DestroyContainer(object);
  return level->RemoveAndDeleteObject(object);
}

// The text with its one "%d" replaced by the number; every other character stays as it is.
str FillNumber(const str& text, int number) {
  // The text is not used as a format string itself, because any other percent sign in it would
  // then be interpreted. "f(%d)" with 5 becomes "f(5)"; a text without "%d" comes back unchanged,
  // and only the first "%d" is replaced.
  const char* s = text.CStr();
  const char* at = std::strstr(s, "%d");
  if (!at) return text;
  str out(s, static_cast<unsigned>(at - s));
  out += str::Format("%d", number);
  out += str(at + 2);
  return out;
}

// An object's save text without its own "name={...};" around it, when it has one.
str Unwrapped(const str& text, const str& name) {
  std::string t = text.ToStdString();
  std::string open = (LuaFieldKey(name) + "={").ToStdString();
  // The length test keeps the opening and the closing "};" from overlapping in a short text. With
  // an opening of 6 characters and a text of 20, the 12 characters from position 6 are returned.
  if (t.size() >= open.size() + 2 && t.compare(0, open.size(), open) == 0 && t.compare(t.size() - 2, 2, "};") == 0) {
    return str(t.substr(open.size(), t.size() - open.size() - 2));
  }
  return text;
}

TScript* MainScript() {
  GCoreHost* host = GetCoreHost();
  return host ? host->GetMainScript() : nullptr;
}

}  // namespace

// Remembers what CancelPendingPurchase needs to undo the purchase. The kind picks the branch
// there: 0 steps an upgrade back, 1 removes a new object, 4 removes an expander, 5 removes a
// bought-back object and marks it sold again. The new object's name is not set here; it is filled
// in once the object exists.
void GUpgradesManager::SetPending(const str& name, int sequence, const GUpgradeRecord& record, int level, int kind) {
  mPending.objectName = name;
  mPending.sequence = sequence;
  mPending.index = record.index;
  mPending.level = level;
  mPending.price = record.price;
  mPending.kind = kind;
}

void GUpgradesManager::StartMove(GGameObject* object) {
  if (GLevel* level = GLogicalMediator::Instance().GetLevel()) level->PlaceUpgradedObject(object, true, false);
}

// Brings a sold object back and starts its placement. The name is read from the restored object,
// since a cancel finds the object by that name and not by the offer's. False means nothing was
// restored, and BuyShopItem then returns the price.
bool GUpgradesManager::BuySoldObject(GUpgradeRecord* record, const str& name) {
  SetPending(name, 0, *record, LevelNumber(), 5);
  GGameObject* object = RestoreSoldObject(record, name, record->baseType);
  if (!object) return false;
  mPending.newObjectName = object->GetName();
  StartMove(object);
  return true;
}

// Carries out one offer, chosen by the record's page and then its action. Two results must be kept
// apart: *created says whether the offer had an effect, which decides about the money, while the
// return value is the answer handed on to the shop's caller. An upgrade on page 0 with action 0,
// for example, sets *created but returns false. With apply set, actions 6 and 7 of page 0 do
// nothing.
bool GUpgradesManager::CarryOut(GUpgradeRecord* r, const str& n, int s, bool apply, bool* created) {
  int level = LevelNumber();
  GGameObject* object = nullptr;
  *created = false;
  // Common ending for offers that yield an object to be placed. With named set, the object's name
  // is stored so that a cancel can find and delete it.
  auto made = [&](GGameObject* o, bool named) {
    *created = o != nullptr;
    if (!o) return false;
    if (named) mPending.newObjectName = o->GetName();
    StartMove(o);
    return true;
  };
  switch (r->page) {
    case 0:
      switch (r->action) {
        case 0:
          // The purchase is recorded before it is known whether the upgrade works; BuyShopItem
          // puts the former records back if it does not.
          RecordPurchase(n, level, s, r->index);
          *created = ApplyUpgradeToObject(n, level, s, r->index, false, false, true) != nullptr;
          return false;
        case 1:
        case 7:
          if (apply && r->action == 7) return false;
          SetPending(n, s, *r, level, 1);
          RecordPurchase(n, level, s, r->index);
          return made(CreateNewObject(n, r->baseType, level, s, r->index), true);
        // Charging a source is not recorded as a purchase, so it leaves the purchase records as
        // they were.
        case 2:
          *created = ChargeSourceOffer(n, level, s, r);
          return false;
        case 3:
          RecordPurchase(n, level, s, r->index);
          *created = RunScriptOffer(n, level, s, r);
          return false;
        case 4:
          // No purchase is recorded for an expander, which is why a cancel of kind 4 only refunds
          // and deletes.
          SetPending(n, s, *r, level, 4);
          return made(CreateExpanderAtCentre(n, level, s, r), true);
        case 6:
          if (apply) return false;
          RecordPurchase(n, level, s, r->index);
          return made(ApplyUpgradeToObject(n, level, s, r->index, false, false, false), false);
        default:
          return false;
      }
    case 1:
      // Accessories and seeds are added at once; there is no object to place, hence the false
      // below.
      if (r->action == 0) *created = AddAccessoryOffer(n, level, s, r);
      if (r->action == 2) *created = AddSeedsOffer(n, level, s, r);
      return false;
    case 3:
      if (r->action == 0) {
        SetPending(n, s, *r, level, 0);
        RecordPurchase(n, level, s, r->index);
        object = ApplyUpgradeToObject(n, level, s, r->index, true, false, true);
        // The upgraded object is not registered as a new one: a cancel of kind 0 works from the
        // offer's name and the lowered index.
        made(object, false);
      } else if (r->action == 1) {
        SetPending(n, s, *r, level, 1);
        RecordPurchase(n, level, s, r->index);
        made(CreateNewObject(n, r->baseType, level, s, r->index), true);
      }
      // True even when no object came out of the offer, so a caller has to look at *created for
      // success.
      return true;
    default:
      return false;
  }
}

// Buys with money. The price is taken first and given back if the offer has no effect; the return
// value is CarryOut's answer and not proof of a purchase, except for sold objects, where it says
// whether the object was restored.
bool GUpgradesManager::BuyShopItem(const GShopOffer* offer) {
  if (!offer || !offer->record) return false;
  GUpgradeRecord* r = offer->record;
  mPending.Reset();
  // A short purse buys nothing and is charged nothing.
  if (Purse() < r->price) {
    LogPrintf("upgrades: '%s' costs %d, the purse holds %d; not bought", offer->name.CStr(), r->price, Purse());
    return false;
  }
  AddMoney(-r->price);
  if (r->sold) {
    bool moved = BuySoldObject(r, offer->name);
    if (!moved) AddMoney(r->price);
    return moved;
  }
  bool created = false;
  // A full copy, because CarryOut records the purchase before trying it. Swapping the copy back
  // undoes that record whatever entry it changed.
  std::map<str, std::vector<GObjectUpgrade>> purchased = mPurchased;
  bool result = CarryOut(r, offer->name, offer->sequence, false, &created);
  // What carried out nothing gives the money back and is not counted as bought.
  if (!created) {
    AddMoney(r->price);
    mPurchased.swap(purchased);
  } else if (GLevel* level = GLogicalMediator::Instance().GetLevel()) {
    level->SaveAfterFinish(true);
  }
  return result;
}

// Carries out an offer without touching the money: the caller charges according to *done, as
// GQuickBuy::Apply does. A null done is allowed and is replaced by a local flag, so the code below
// can write through it.
bool GUpgradesManager::ApplyShopItem(GUpgradeRecord* r, const str& name, int sequence, bool* done) {
  bool ignored = false;
  if (!done) done = &ignored;
  *done = false;
  if (!r) return false;
  mPending.Reset();
  if (r->sold) {
    *done = BuySoldObject(r, name);
    return true;
  }
  bool& created = *done;
  bool result = CarryOut(r, name, sequence, true, &created);
  // The offer's entry is set to 0 even if nothing was carried out. find is used so that an offer
  // without an entry does not gain one.
  auto it = mNewOffers.find(OfferKey(name, sequence, r->index));
  if (it != mNewOffers.end()) it->second = 0;
  // On page 0 only actions 1 and 4 that really made an object answer true; the other pages pass on
  // CarryOut's answer.
  if (r->page == 0) return (r->action == 1 || r->action == 4) && created;
  return result;
}

// Undoes the purchase remembered in mPending. Without a level or a remembered name nothing
// happens, not even a refund.
bool GUpgradesManager::CancelPendingPurchase() {
  GLevel* level = GLogicalMediator::Instance().GetLevel();
  if (mPending.objectName.IsEmpty() || !level) return false;
  // One step back, never below 0: index 3 becomes 2, and 0 stays 0. The recording and the upgrade
  // below use this lowered index.
  mPending.index = mPending.index - 1 < 0 ? 0 : mPending.index - 1;
  // The refund comes before the object is looked up, so a false result below does not mean the
  // money was kept.
  AddMoney(mPending.price);
  GGameObject* object = nullptr;
  switch (mPending.kind) {
    case 4:
      if (!level->FindObject(mPending.newObjectName, &object)) return false;
      return DeleteFromLevel(level, object);
    case 1:
    case 5:
      if (mPending.kind == 5) {
        // The sale record is marked sold again, so the object can be bought back another time.
        if (GUpgradeRecord* sale = FindSaleRecord(mPending.objectName)) sale->sold = true;
      }
      RecordPurchase(mPending.objectName, mPending.level, mPending.sequence, mPending.index);
      if (level->FindContainer(mPending.newObjectName, &object) || level->FindObject(mPending.newObjectName, &object)) {
        return DeleteFromLevel(level, object);
      }
      return false;
    default:
      RecordPurchase(mPending.objectName, mPending.level, mPending.sequence, mPending.index);
      // Applying the lowered index brings the object back to its former upgrade instead of
      // deleting it.
      return ApplyUpgradeToObject(mPending.objectName, mPending.level, mPending.sequence, mPending.index, false, true,
                                  true) != nullptr;
  }
}

// --- Sales.

str GUpgradesManager::SaleKey(GGameObject* object) {
  // Expander sources of one base type share a sale record; other objects are found by their own
  // name.
  return object->IsKindOf(GTypeId::GExpanderSource) ? object->GetBaseType() : object->GetName();
}

bool GUpgradesManager::CanSell(GGameObject* object) {
  if (!object) return false;
  GUpgradeRecord* r = FindSaleRecord(SaleKey(object));
  return r && !r->sold;
}

// The three outputs must not be null and stay untouched when the result is false. The sold flag is
// not looked at here, so prices are given for a sold record too; CanSell is the test for that.
bool GUpgradesManager::GetSaleOffer(GGameObject* object, str* animState, int* salePrice, int* buyBackPrice) {
  if (!object) return false;
  GUpgradeRecord* r = FindSaleRecord(SaleKey(object));
  if (!r) return false;
  *animState = r->animState;
  *salePrice = r->salePrice;
  *buyBackPrice = r->price;
  return true;
}

// Pays the sale price and destroys the object. Its key, base type and saved state are all read
// before DestroyInLevel, after which the pointer must not be used.
bool GUpgradesManager::SellObject(GGameObject* object) {
  if (!object) return false;
  str key = SaleKey(object);
  GUpgradeRecord* r = FindSaleRecord(key);
  if (!r || r->sold) return false;
  AddMoney(r->salePrice);
  r->sold = true;
  r->level = LevelNumber();
  r->baseType = object->GetBaseType();
  if (r->returnToShop) {
    str state;
    object->SaveState(state);
    // The object's own wrapper is taken off and the text wrapped again under the sale key, because
    // the two can differ: an expander source is saved under its base type.
    r->savedState = LuaFieldKey(key) + "={" + Unwrapped(state, object->GetName()) + "};";
  }
  if (mOfferObject == object->GetObjectId()) mOfferObject = 0;
  if (GLevel* level = GLogicalMediator::Instance().GetLevel()) level->ClearModeSelection();
  object->DestroyInLevel();
  return true;
}

// Kept as an id and looked up on each request, so no pointer to a deleted object is left behind.
void GUpgradesManager::SetOfferObject(GGameObject* object) { mOfferObject = object ? object->GetObjectId() : 0; }

GGameObject* GUpgradesManager::GetOfferObject() { return GGameObject::FindById(mOfferObject); }

// --- Offers carried out.

GGameObject* GUpgradesManager::CreateExpanderAtCentre(const str& name, int, int, GUpgradeRecord*) {
  GLevel* level = GLogicalMediator::Instance().GetLevel();
  if (!level) return nullptr;
  GGameObject* object = level->CreateExpander(nullptr, name, 0);
  if (!object) return nullptr;
  TVec2 origin, size;
  GNavigationGridBase* grid = GLogicalMediator::Instance().GetNavigationGrid();
  if (grid && grid->GetArea(&origin, &size)) {
    // Half the size is cut to whole units before it is added: a width of 101 gives 50, so with an
    // origin of 10 the centre lies at 60. Without a grid or an area the object stays where
    // CreateExpander put it.
    TVec2 centre(origin.x + static_cast<float>(static_cast<int>(size.x / 2)),
                 origin.y + static_cast<float>(static_cast<int>(size.y / 2)));
    if (GFieldObject* field = dynamic_cast<GFieldObject*>(object)) {
      field->SetScreenPosition(centre, GZOrderAtPoint(centre));
    } else {
      object->PlaceAt(centre, 0);
    }
  }
  return object;
}

bool GUpgradesManager::ChargeSourceOffer(const str& name, int, int, GUpgradeRecord* record) {
  GLevel* level = GLogicalMediator::Instance().GetLevel();
  GGameObject* object = nullptr;
  if (!level || !record || !(level->FindObject(name, &object) || level->FindContainer(name, &object))) return false;
  int amount = 0;
  if (!record->FirstInt(&amount)) return false;
  GFieldObject* field = dynamic_cast<GFieldObject*>(object);
  // A charge that adds no unit counts as not carried out, so the buyer gets the money back.
  return field && field->ChargeUnits(amount) > 0;
}

bool GUpgradesManager::RunScriptOffer(const str&, int, int, GUpgradeRecord* record) {
  GLevel* level = GLogicalMediator::Instance().GetLevel();
  if (!record || !level) return false;
  int amount = 0;
  if (!record->FirstInt(&amount)) return false;
  // Whether the script then runs well is not checked; the offer counts as carried out once the
  // text is handed over.
  level->GetScript().DoLuaString(FillNumber(record->func, amount));
  return true;
}

bool GUpgradesManager::AddAccessoryOffer(const str& name, int, int, GUpgradeRecord* record) {
  int amount = 0;
  if (!record || !record->FirstInt(&amount)) return false;
  GLevel* level = GLogicalMediator::Instance().GetLevel();
  if (level && level->GetAccessories()) level->GetAccessories()->Add(name, amount);
  // The planner lists the product if it was not listed yet, unlike the seeds below, which are
  // added only to an existing entry.
  if (GActionPlannerBase* planner = GLogicalMediator::Instance().GetActionPlanner()) {
    planner->AddProduct(name, amount, false);
  }
  return true;
}

bool GUpgradesManager::AddSeedsOffer(const str& name, int, int, GUpgradeRecord* record) {
  int amount = 0;
  if (!record || !record->FirstInt(&amount)) return false;
  GLogicalMediator& hub = GLogicalMediator::Instance();
  int count = 0;
  if (GActionPlannerBase* planner = hub.GetActionPlanner()) {
    planner->AddProduct(name, amount, true);
    // Read after the add, so the window gets the new total: 3 in stock and 5 bought show 8.
    // Without a planner it is told 0.
    count = planner->GetProductCount(name);
  }
  if (GLevel* level = hub.GetLevel()) {
    for (GGameObject* sac : level->GetSeedSacs()) {
      // Sacs of this seed are no longer out; sacs with other seeds keep their state.
      if (sac->GetSeedType() == name) sac->SetSeedsOut(false);
    }
  }
  if (GGameWndBase* wnd = hub.GetGameWnd()) wnd->RefreshSeedType(name, count);
  return true;
}

// --- Quick buy.

void GUpgradesManager::OfferQuickBuy(const str& name) {
  // Offers the first record with action 2, searching the sequences in order. The sequence number
  // goes along so that Apply can find the record again.
  auto it = mDefinitions.find(name);
  if (it == mDefinitions.end()) return;
  for (size_t s = 0; s < it->second.size(); ++s) {
    for (GUpgradeRecord& r : it->second[s]) {
      if (r.action == 2) {
        GQuickBuy::Instance().Show(name, &r, static_cast<int>(s));
        return;
      }
    }
  }
}

GQuickBuy& GQuickBuy::Instance() {
  static GQuickBuy quickBuy;
  return quickBuy;
}

GQuickBuy::GQuickBuy() { Bind(); }

GQuickBuy::~GQuickBuy() = default;

// Binds once for each main script: a repeated call with the same script does nothing, and a new
// script gets its own bindings. The constructor may run before there is a script, so Show calls
// this again.
void GQuickBuy::Bind() {
  TScript* main = MainScript();
  if (!main || main == mBoundIn) return;
  mBoundIn = main;
  LuaBindMember(main->GetState(), "CPP_ApplyQuickBuy", this, &GQuickBuy::Apply);
  LuaBindMember(main->GetState(), "CPP_CancelQuickBuy", this, &GQuickBuy::Cancel);
}

void GQuickBuy::Show(const str& name, GUpgradeRecord* record, int sequence) {
  // One popup at a time: a further call is ignored until Apply or Cancel has ended the open one.
  if (mActive || !record || name.IsEmpty() || sequence < 0) return;
  Bind();
  TScript* main = MainScript();
  if (!main) return;
  mRecord = record;
  mName = name;
  mSequence = sequence;
  // Set before the script is run, since Apply does nothing while it is false.
  mActive = true;
  int canBuy = Purse() >= record->price ? 1 : 0;
  // Both texts go through LuaQuote, so a quote mark inside a name cannot break the script text.
  main->DoLuaString("gUpgradeType=" + LuaQuote(record->animState) + str::Format("; gCanBuy=%d; gPrice=%d;", canBuy, record->price) +
                    " gUpgradeName=" + LuaQuote(name) + "; DoModal('scripts/quick_buy.lua');");
}

// Runs when the popup is accepted. The active flag is dropped first, so a second callback does
// nothing and every early return leaves the way free for the next popup. The purse is compared
// again because gCanBuy was worked out when the popup opened.
void GQuickBuy::Apply() {
  if (!mActive) return;
  mActive = false;
  auto* manager = dynamic_cast<GUpgradesManager*>(GLogicalMediator::Instance().GetUpgradesManager());
  if (!manager) return;
  // The record is looked up again: the definitions may have been read anew meanwhile.
  mRecord = nullptr;
  if (GUpgradeDefinition* definition = manager->FindDefinition(mName)) {
    // Definitions that were read anew may have fewer sequences than when the popup opened.
    if (mSequence >= 0 && mSequence < static_cast<int>(definition->size())) {
      for (GUpgradeRecord& r : (*definition)[static_cast<size_t>(mSequence)]) {
        if (r.action == 2) {
          mRecord = &r;
          break;
        }
      }
    }
  }
  if (!mRecord) return;
  // A short purse buys nothing.
  if (Purse() < mRecord->price) {
    LogPrintf("upgrades: quick buy of '%s' refused, the purse is short", mName.CStr());
    return;
  }
  bool done = false;
  // The offer is carried out first and charged afterwards, the reverse of BuyShopItem, so no
  // refund is needed here.
  manager->ApplyShopItem(mRecord, mName, mSequence, &done);
  // What carried out nothing costs nothing.
  if (done) AddMoney(-mRecord->price);
}
