/*
 * Keeps the running account of one level: money, bonuses, stock, orders, attacks and trophies,
 * plus the accessory counts, and turns them into flying texts and save text. Play events enter
 * through the counting methods, which update plain counters and maps and pass money changes
 * through AddMoney to the score display. Once a result is set, Booked() makes the earning and
 * order methods stop booking, while AddMoney itself stays open. Product stock is held twice, in
 * mProducts and in mMirror, and the two follow different rules. The main script calls back into
 * both classes through bound functions, so the bindings are set up and taken down with the
 * objects.
 */
#include "src/game/levelstats.h"

#include <algorithm>
#include <memory>

#include "core/base/numeric.h"
#include "core/script/luabind.h"
#include "core/script/luadata.h"
#include "core/script/luawrap.h"
#include "core/script/script.h"
#include "src/game/corehost.h"
#include "src/game/gamedata.h"
#include "src/game/gamelog.h"
#include "src/game/level.h"
#include "src/game/mediator.h"
#include "src/game/scriptcall.h"

// Replaces whichever placeholder comes first and leaves the other as it is; a template with
// neither comes back unchanged. Both placeholders are two characters long, hence the + 2: "$%d"
// with 50 has its placeholder at 1 and gives "$" + "50". The template is never passed to Format,
// so a stray percent sign in it does no harm.
str FillMoneyAmount(const str& tmpl, int amount) {
  int s = tmpl.Find("%s");
  int d = tmpl.Find("%d");
  int at = s < 0 ? d : (d < 0 ? s : std::min(s, d));
  if (at < 0) return tmpl;
  return tmpl.Substr(0, at) + str::Format("%d", amount) + tmpl.Substr(at + 2);
}

// The minus goes in front of the whole money string, not the number: penalty 10 with the template
// "$%s" gives "-$10". A template without "%s" is dropped and the bare number used. Without a core
// host the text inside the font tag is empty.
str OrderLostText(int penalty) {
  const str& money = GLogicalMediator::Instance().FormatMoney(false);
  str number = str::Format("%d", penalty);
  str amount = "-" + (money.Find("%s") < 0 ? number : FillMoneyTemplate(money, number));
  str text = GetCoreHost() ? GetCoreHost()->GetStringWithArgument("orderlost", amount) : str();
  return str::Format("<font size=\"20\" color=\"FF0000FF\">%s</font>", text.CStr());
}

namespace {

// What "CPP_AddTrophy" does while no statistics exist.
void AddTrophyNowhere(str) {}

// Returns null when there is no core host or no main script; callers then skip their binding work.
lua_State* MainState() {
  TScript* main = GetCoreHost() ? GetCoreHost()->GetMainScript() : nullptr;
  return main ? main->GetState() : nullptr;
}

}  // namespace

// --- GLevelStats

GLevelStats::GLevelStats(GLevel* level) : mLevel(level) {
  if (GGameData* data = GLogicalMediator::Instance().GetGameData()) {
    // The constructor takes ownership of the returned table and frees it when this block ends.
    std::unique_ptr<TLuaTable> types(data->GetProductTypes());
    if (types) {
      ForEachTableEntry(types.get(), [&](TLuaObjectWrapper*, TLuaObjectWrapper* value) {
        if (lua_State* L = value->GetState()) {
          TLuaStackGuard guard(L);
          value->Push();
          // Compares the exact type because lua_isstring would also accept numbers; entries that
          // are not strings are left out.
          if (lua_type(L, -1) == LUA_TSTRING) mProductTypes.insert(LuaToStr(L, -1));
        }
      });
    }
  }
  // Has to come before RecomputeTrophies: the set of trophies is filled only through AddTrophy,
  // which the script reaches by this name.
  if (lua_State* L = MainState()) LuaBindMember(L, "CPP_AddTrophy", this, &GLevelStats::AddTrophy);
  RecomputeTrophies();
  // This baseline is not moved again, so NewTrophies compares against the start of the level for
  // as long as the object lives.
  mTrophiesBefore = mTrophiesNow;
}

GLevelStats::~GLevelStats() {
  // The earlier binding holds a pointer to this object. Replacing it lets scripts go on calling
  // the name after the level's statistics are gone.
  if (lua_State* L = MainState()) LuaBindFunction(L, "CPP_AddTrophy", &AddTrophyNowhere);
}

// Spent grows by what was really taken, not by what was asked: with 30 in hand, AddMoney(-50)
// leaves 0 and books 20 as spent. Booked() is not checked here, so callers whose money must stop
// at the result check it themselves.
int GLevelStats::AddMoney(int amount) {
  int before = mMoney;
  mMoney = std::max(0, mMoney + amount);
  if (amount > 0) {
    mEarned += amount;
  } else {
    mSpent += before - mMoney;
  }
  if (GGameWndBase* wnd = GLogicalMediator::Instance().GetGameWnd()) wnd->UpdateScoreText(mMoney);
  return mMoney;
}

// A bonus is counted twice on purpose of the two totals: once under its kind and once in the money
// and earned totals through AddMoney.
int GLevelStats::AddMoneyOfKind(int amount, int kind) {
  if (Booked()) return mMoney;
  switch (kind) {
    case 1:
      mTimeBonus += amount;
      break;
    case 2:
      mHarvestBonus += amount;
      break;
    case 3:
      mUpfrontBonus += amount;
      break;
    case 4:
      // Returns before AddMoney, so neither the money in hand nor the earned total moves.
      mSpent -= amount;
      return mMoney;
    default:
      mFoolHandsBonus += amount;
      break;
  }
  return AddMoney(amount);
}

// Raises the earned total alone; the money in hand and its display stay as they are.
int GLevelStats::AddEarned(int amount) {
  mEarned += amount;
  return mEarned;
}

// Kinds outside 0 to 3 read as 0, although AddMoneyOfKind books unknown kinds under fool hands.
int GLevelStats::GetBonus(int kind) const {
  switch (kind) {
    case 0:
      return mFoolHandsBonus;
    case 1:
      return mTimeBonus;
    case 2:
      return mHarvestBonus;
    case 3:
      return mUpfrontBonus;
    default:
      return 0;
  }
}

// The money is booked at once in either mode; only the flying text waits. Between
// BeginDeferredMoney and FlushPendingMoney, gains of 5 and 10 add up and appear as a single 15.
void GLevelStats::EarnProductScore(GGameObject* source, const str& product, int count) {
  if (Booked()) return;
  int amount = count * (mLevel ? mLevel->GetProductScore(product) : 0);
  mHarvestBonus += amount;
  AddMoney(amount);
  if (mDeferring) {
    mDeferredTotal += amount;
  } else {
    ShowMoneyAtObject(source, amount, 2);
  }
}

void GLevelStats::BeginDeferredMoney(GGameObject* source, const str& product) {
  mDeferring = true;
  // Starting again without a flush drops the text still waiting, but not the money, which was
  // booked already.
  mDeferredTotal = 0;
  mDeferredSource = source;
  mDeferredProduct = product;
}

// Ends the deferral and shows the sum at the given object; a sum of 0 shows nothing.
void GLevelStats::FlushPendingMoney(GGameObject* source) {
  mDeferring = false;
  if (mDeferredTotal != 0) ShowMoneyAtObject(source, mDeferredTotal, 2);
  mDeferredSource = nullptr;
  mDeferredTotal = 0;
  mDeferredProduct = str();
}

// Does nothing when the level has no storehouse. With refresh set, delta is ignored.
void GLevelStats::TellStoreHouse(const str& product, int delta, bool refresh) {
  GGameObject* store = mLevel ? mLevel->GetStoreHouse() : nullptr;
  if (!store) return;
  if (refresh) {
    store->RefreshStock(product);
  } else {
    store->OnStockChanged(product, delta);
  }
}

void GLevelStats::UpdateOrderNeeds() {
  if (GOrdersManagerBase* orders = mLevel ? mLevel->GetOrdersManager() : nullptr) orders->UpdateProductNeeds();
}

// Both stock maps grow, but the collected count is kept in mProducts only. With collected set, one
// unit leaves production whatever the count is, and the harvest score is booked unless the result
// is already decided.
void GLevelStats::AddProduct(const str& product, int count, bool collected) {
  Product& p = mProducts[product];
  p.stock += count;
  p.collected += count;
  mMirror[product].stock += count;
  if (collected) {
    AddInProduction(product, -1);
    int amount = Booked() ? 0 : count * (mLevel ? mLevel->GetEarnProductScore() : 0);
    mHarvestBonus += amount;
    AddMoney(amount);
  }
  UpdateOrderNeeds();
  TellStoreHouse(product, count, false);
}

// Returns the money booked, which is 0 without earn or after the result. A negative count undoes
// an earlier removal: -2 without earn adds 2 to the stock and the mirror and takes 2 off both sold
// counters.
int GLevelStats::RemoveProduct(const str& product, int count, bool earn) {
  auto it = mProducts.find(product);
  if (it == mProducts.end()) {
    // A product without an entry counts towards the units sold, but creates no entry and brings no
    // money.
    mUnitsSold += count;
    return 0;
  }
  it->second.stock -= count;
  it->second.sold += count;
  int amount = 0;
  if (earn && !Booked()) {
    amount = count * (mLevel ? mLevel->GetProductScore(product) : 0);
    AddMoney(amount);
    mProductSales += amount;
  }
  TellStoreHouse(product, -count, false);
  UpdateOrderNeeds();
  // Units put back (a cancelled plan) return to the mirror stock as well.
  if (!earn && count < 0) {
    // The mirror moves only when earn is false; a removal with earn leaves it alone.
    AddMirrorStock(product, -count);
  } else if (!earn) {
    TakeMirrorProduct(product, count);
  }
  // The second call comes after the mirror has been adjusted, so the refresh happens with all
  // counts final.
  TellStoreHouse(product, 0, true);
  mUnitsSold += count;
  return amount;
}

// Each output pointer may be null. For an unknown product the outputs are left untouched and false
// is returned.
bool GLevelStats::GetProductStats(const str& product, int* stock, int* collected, int* sold) const {
  auto it = mProducts.find(product);
  if (it == mProducts.end()) return false;
  if (stock) *stock = it->second.stock;
  if (collected) *collected = it->second.collected;
  if (sold) *sold = it->second.sold;
  return true;
}

bool GLevelStats::GetMirrorProductStats(const str& product, int* stock, int* collected, int* sold) const {
  auto it = mMirror.find(product);
  if (it == mMirror.end()) return false;
  if (stock) *stock = it->second.stock;
  if (collected) *collected = it->second.collected;
  if (sold) *sold = it->second.sold;
  return true;
}

// Takes at most what is there and returns that number: asking for 5 with 2 in stock takes 2. A
// count of 0 or less takes nothing, so this cannot be used to put units back.
int GLevelStats::TakeMirrorProduct(const str& product, int count) {
  auto it = mMirror.find(product);
  if (it == mMirror.end() || count <= 0) return 0;
  int taken = std::min(count, std::max(0, it->second.stock));
  it->second.stock -= taken;
  return taken;
}

void GLevelStats::AddMirrorStock(const str& product, int count) { mMirror[product].stock += count; }

// Picks the first match in the map's key order, skipping names found among the game data's product
// types.
bool GLevelStats::FindStockedMirrorProduct(str* product, int* stock) const {
  for (const auto& entry : mMirror) {
    if (entry.second.stock > 0 && !mProductTypes.count(entry.first)) {
      if (product) *product = entry.first;
      if (stock) *stock = entry.second.stock;
      return true;
    }
  }
  return false;
}

void GLevelStats::AddInProduction(const str& product, int delta) {
  auto it = mInProduction.find(product);
  if (it == mInProduction.end()) {
    // A first negative delta creates the entry at 0, and an empty name never creates one.
    if (!product.IsEmpty()) mInProduction[product] = std::max(delta, 0);
    return;
  }
  // The count stops at 0: 1 in production with a delta of -3 gives 0, and the surplus is not
  // remembered.
  it->second = std::max(0, it->second + delta);
}

int GLevelStats::GetInProduction(const str& product) const {
  auto it = mInProduction.find(product);
  return it == mInProduction.end() ? 0 : it->second;
}

void GLevelStats::CountOrderResult(int kind, bool fulfilled, int value) {
  if (Booked()) return;
  Orders& o = mOrders[kind];
  if (fulfilled) {
    ++o.done;
    // An order fulfilled for 0 or less still counts as done but adds no fee. mFees holds order
    // income apart from other money because IsGuru2 measures it against the target.
    if (value > 0) {
      mFees += value;
      AddMoney(value);
      if (GGameWndBase* wnd = GLogicalMediator::Instance().GetGameWnd()) wnd->RefreshScoreText();
    }
  } else {
    ++o.notFulfilled;
    ++mOrdersNotFulfilled;
  }
  ++mOrdersCounted;
}

// Lost orders have their own total and do not raise mOrdersCounted. The penalty goes through
// AddMoney, so it cannot push the money below 0.
void GLevelStats::CountOrderLost(int kind) {
  if (Booked()) return;
  ++mOrders[kind].lost;
  ++mOrdersLost;
  AddMoney(-(mLevel ? mLevel->GetLostOrderPenalty() : 0));
}

// Records the outcome only; the total was raised by CountAttack.
void GLevelStats::CountAttackEnd(const str& name, bool repelled) {
  Attacks& a = mAttacks[name];
  if (repelled) {
    ++a.repelled;
  } else {
    ++a.lost;
  }
}

int GLevelStats::GetNotFulfilledTotal() const {
  int total = 0;
  for (const auto& entry : mOrders) total += entry.second.notFulfilled;
  return total;
}

int GLevelStats::GetPersonageSeconds() const {
  if (!mLevel) return 0;
  long long ms = 0;
  for (GGameObject* p : mLevel->Personages().Entries()) ms += p->GetTimeCounterMs();
  // Divides after summing so fractions are not lost per personage: 1500 ms twice gives 3 seconds,
  // where rounding each first would give 2. The sum is 64-bit to keep many long counters from
  // overflowing.
  return static_cast<int>(ms / 1000);
}

void GLevelStats::CountCombo(int kind) {
  if (kind == 0) ++mHandCombos;
  if (kind == 1) ++mSeedCombos;
}

// Needs at least one counted order, so a level that had none does not qualify by having no
// failures.
bool GLevelStats::IsGuru1() {
  mGuru1 = mResult == 3 && mOrdersLost == 0 && mOrdersNotFulfilled == 0 && mOrdersCounted > 0;
  return mGuru1;
}

// Also refreshes mGuru1, which GetResultRank reads afterwards. Fees must be above 0 even when the
// target is 0.
bool GLevelStats::IsGuru2() {
  IsGuru1();
  int target = mLevel ? mLevel->GetGuruTarget() : 0;
  mGuru2 = mFees > 0 && mFees >= target;
  return mGuru2;
}

int GLevelStats::GetResultRank() {
  if (mResult == 1) return 0;
  // Must run before the mGuru1 test below, since it brings that flag up to date.
  if (IsGuru2()) return 3;
  if (mGuru1) return 2;
  return mResult == 3 ? 1 : 0;
}

// Sets just what IsGuru1 checks; IsGuru2 passes too if fees is positive and reaches the level's
// target. The non-zero result also turns Booked() on, so later income is no longer counted.
void GLevelStats::ForceExpert(int fees) {
  mResult = 3;
  mOrdersCounted = 1;
  mOrdersLost = 0;
  mOrdersNotFulfilled = 0;
  // Clears the counts per kind as well, so GetNotFulfilledTotal and the saved order statistics
  // agree with the totals.
  for (auto& entry : mOrders) {
    entry.second.lost = 0;
    entry.second.notFulfilled = 0;
  }
  mFees = fees;
}

// --- Fly texts

void GLevelStats::ShowFlyText(const TVec2& point, const str& text, bool gain, int durationClass) {
  GGameWndBase* wnd = GLogicalMediator::Instance().GetGameWnd();
  if (!wnd) return;
  wnd->StartFlyingScore(text, point, gain ? 1 : 2, gain ? 2.0f : 1.5f, gain ? 50.0f : 30.0f, durationClass);
}

// A gain gets its "+" from the markup, a loss its minus from the number itself. Zero shows
// nothing.
void GLevelStats::ShowMoneyText(const TVec2& point, int amount, int durationClass) {
  if (amount == 0) return;
  bool gain = amount > 0;
  // Markup values are read in quotes only; an outline colour has no alpha.
  str text = gain ? "<font size='20' color='44ff88'><outline color='841618' size='2'> +<b>"
                  : "<font size='20' color='ff4444'><outline color='FFFFFF' size='2'><b>";
  text += FillMoneyAmount(GLogicalMediator::Instance().FormatMoney(true), amount);
  text += "</b></outline></font>";
  ShowFlyText(point, text, gain, durationClass);
}

void GLevelStats::ShowMoneyAtObject(GGameObject* object, int amount, int durationClass) {
  if (object) ShowMoneyText(object->GetPosition(), amount, durationClass);
}

void GLevelStats::ShowMoneyAtCounter(int amount) {
  GGameWndBase* wnd = GLogicalMediator::Instance().GetGameWnd();
  if (wnd) ShowMoneyText(wnd->GetMoneyCounterPoint(), amount, 0);
}

void GLevelStats::ShowOrderLostText(const TVec2& point, int durationClass) {
  ShowFlyText(point, OrderLostText(mLevel ? mLevel->GetLostOrderPenalty() : 0), false, durationClass);
}

// Shared by the bonus and score texts, which differ only in the label they take from the game
// data.
void GLevelStats::ShowScoreLabelText(const TVec2& point, int amount, int durationClass, const str& label) {
  if (amount == 0) return;
  str text = "<font size='20' color='ffff00'><outline color='841618' size='2'><b>" + label + " +";
  text += FillMoneyAmount(GLogicalMediator::Instance().FormatMoney(true), amount);
  text += "</b></outline></font>";
  ShowFlyText(point, text, amount > 0, durationClass);
}

void GLevelStats::ShowBonusText(const TVec2& point, int amount, int durationClass) {
  GGameData* data = GLogicalMediator::Instance().GetGameData();
  ShowScoreLabelText(point, amount, durationClass, data ? data->GetFeeScoreText() : str());
}

void GLevelStats::ShowScoreText(const TVec2& point, int amount, int durationClass) {
  GGameData* data = GLogicalMediator::Instance().GetGameData();
  ShowScoreLabelText(point, amount, durationClass, data ? data->GetReadyProductScoreText() : str());
}

// --- Trophies

void GLevelStats::AddTrophy(str name) { mTrophiesNow.insert(name); }

// Rebuilds the set from nothing: the script is expected to call CPP_AddTrophy for each trophy
// reached. Without a main script the set stays empty.
void GLevelStats::RecomputeTrophies() {
  mTrophiesNow.clear();
  if (TScript* main = GetCoreHost() ? GetCoreHost()->GetMainScript() : nullptr) {
    ScriptCallGlobal(main, "getReachedTrophies");
  }
  mTrophiesChanged = mTrophiesNow != mTrophiesBefore;
}

std::set<str> GLevelStats::NewTrophies() const {
  std::set<str> added;
  for (const str& name : mTrophiesNow) {
    if (!mTrophiesBefore.count(name)) added.insert(name);
  }
  return added;
}

void GLevelStats::ReportNewTrophies() {
  // The baseline is not advanced, so a second call reports the same trophies again.
  for (const str& name : NewTrophies()) GLogicalMediator::Instance().GetKobModule().ReportTrophy(name);
}

// Builds Lua source for a table keyed by trophy name; with nothing new it is "trophies = {};".
str GLevelStats::BuildNewTrophiesText() const {
  str text = "trophies = {";
  for (const str& name : NewTrophies()) text += LuaFieldKey(name) + " = 1;";
  return text + "};";
}

// --- Save block

void GLevelStats::LoadFromSave(TLuaTable* block) {
  if (!block) return;
  // The saved amount goes to mBeginMoney only; mMoney counts what this level brings and is not
  // touched.
  mBeginMoney = TruncToInt(block->GetNumber("begin_money", 0));
  TLuaTable* products = block->GetTable("products");
  ForEachTableEntry(products, [&](TLuaObjectWrapper* key, TLuaObjectWrapper* value) {
    if (!value->IsTable()) return;
    value->Push();
    TLuaTable entry(value->GetState());
    int cur = TruncToInt(entry.GetNumber("cur", 0));
    Product& p = mProducts[key->GetString()];
    // Stock is overwritten and the level's counters restart at 0, whereas the mirror is added to.
    // The two therefore match only if the mirror had no stock of this product before.
    p.stock = cur;
    p.collected = 0;
    p.sold = 0;
    mMirror[key->GetString()].stock += cur;
  });
  // GetTable hands over a wrapper that this method must free.
  delete products;
}

// Writes only the stock, under the "cur" key that LoadFromSave reads; with no products the whole
// table is left out.
void GLevelStats::WriteProducts(str& out) const {
  if (mProducts.empty()) return;
  out += "products={";
  for (const auto& entry : mProducts) out += LuaFieldKey(entry.first) + str::Format("={cur=%d};", entry.second.stock);
  out += "};";
}

// Empty groups are left out, but level_stats and begin_money are written every time.
void GLevelStats::WriteStats(str& out) const {
  if (!mProducts.empty()) {
    out += "products_stats={";
    for (const auto& entry : mProducts) {
      out += LuaFieldKey(entry.first) + str::Format("={col=%d,sold=%d};", entry.second.collected, entry.second.sold);
    }
    out += "};";
  }
  if (!mAttacks.empty()) {
    out += "attack_stats={";
    for (const auto& entry : mAttacks) {
      out += LuaFieldKey(entry.first) +
             str::Format("={tot=%d,rep=%d,los=%d};", entry.second.total, entry.second.repelled, entry.second.lost);
    }
    out += "};";
  }
  if (!mOrders.empty()) {
    out += "orders_stats={";
    for (const auto& entry : mOrders) {
      const char* kind = entry.first == 1 ? "drive_up" : entry.first == 2 ? "phone_call" : "unknown";
      out += str(kind) + str::Format("={done=%d,nf=%d,los=%d};", entry.second.done, entry.second.notFulfilled,
                                     entry.second.lost);
    }
    out += "};";
  }
  // "money" is the earned total rather than the money in hand, and "product_sold" is sales income,
  // not a number of units.
  out += str::Format(
      "level_stats={money=%d;product_sold=%d;time_bonus=%d;harvest_bonus=%d;upfront_bonus=%d;"
      "foolhands_bonus=%d;fee=%d;phone_calls=%d;};",
      mEarned, mProductSales, mTimeBonus, mHarvestBonus, mUpfrontBonus, mFoolHandsBonus, mFees, mPhoneCalls);
  // The money in hand: what was brought in and what the level left of it.
  out += str::Format("begin_money=%d;", mBeginMoney + mMoney);
}

// --- GLevelAccessories

GLevelAccessories::GLevelAccessories() {
  if (lua_State* L = MainState()) {
    LuaBindMember(L, "CPP_SetAccessoryUpTo", this, &GLevelAccessories::SetUpTo);
    // Remembers that the binding was made, so the destructor clears the name only if this object
    // set it.
    mBound = true;
  }
}

GLevelAccessories::~GLevelAccessories() {
  if (!mBound) return;
  if (lua_State* L = MainState()) LuaUnbind(L, "CPP_SetAccessoryUpTo");
}

// Starts from an empty list, so earlier counts are lost. It has to run before Load, which ignores
// names not defined here.
void GLevelAccessories::Define(TLuaTable* table) {
  mItems.clear();
  GGameData* data = GLogicalMediator::Instance().GetGameData();
  ForEachTableEntry(table, [&](TLuaObjectWrapper* key, TLuaObjectWrapper* value) {
    if (!value->IsTable()) return;
    value->Push();
    TLuaTable entry(value->GetState());
    Accessory a;
    a.name = key->GetString();
    a.poise = TruncToInt(entry.GetNumber("poise", 200));
    mItems[a.name] = a;
    if (data) data->RegisterAccessoryValue(a.name, a.poise);
  });
}

// The count stops at 0: 2 with a delta of -5 gives 0. An unknown name is logged and changes
// nothing.
void GLevelAccessories::Add(const str& name, int delta) {
  auto it = mItems.find(name);
  if (it == mItems.end()) {
    GLogManager::Instance().Write(GLogRecord(
        0, 0, kLogAlert, "GLevelAccessories",
        str::Format("\xF3\xEA\xF0\xE0\xF8\xE5\xED\xE8\xE5 '%s' \xED\xE5 \xED\xE0\xE9\xE4\xE5\xED\xEE \xE2 "
                    "\xF3\xEA\xF0\xE0\xF8\xE5\xED\xE8\xFF\xF5!",
                    name.CStr()),
        ".\\src\\GLevel", 947));
    return;
  }
  it->second.count = std::max(0, it->second.count + delta);
  GUpgradesManagerBase* upgrades = GLogicalMediator::Instance().GetUpgradesManager();
  // The upgrades manager hears of a product coming in after any change that leaves some, but of
  // products going out only once every accessory is at 0.
  if (it->second.count > 0) {
    if (upgrades) upgrades->OnProductIn(name);
  } else {
    CheckAllOut();
  }
  // Logs the delta as requested next to the count that resulted, so the two need not add up when
  // the floor at 0 applied.
  GLogManager::Instance().Write(GLogRecord(
      0, 0, kLogInfo, "GLevelAccessories",
      str::Format("\xE7\xED\xE0\xF7\xE5\xED\xE8\xE5 \xF3\xEA\xF0\xE0\xF8\xE5\xED\xE8\xFF '%s' "
                  "\xE8\xE7\xEC\xE5\xED\xE5\xED\xEE \xED\xE0 %d = %d",
                  name.CStr(), delta, it->second.count),
      ".\\src\\GLevel", 942));
}

// One accessory still in stock is enough to stop here. When all are at 0, each defined accessory
// is reported out, including those that were empty before.
void GLevelAccessories::CheckAllOut() {
  for (const auto& entry : mItems) {
    if (entry.second.count > 0) return;
  }
  GUpgradesManagerBase* upgrades = GLogicalMediator::Instance().GetUpgradesManager();
  if (!upgrades) return;
  for (const auto& entry : mItems) upgrades->OnProductOut(entry.first);
}

// Only ever raises a count: from 3, asking for 5 passes 2 more to the action planner, and asking
// for 2 does nothing.
void GLevelAccessories::SetUpTo(str name, int count) {
  auto it = mItems.find(name);
  if (it == mItems.end() || it->second.count >= count) return;
  // Taken before the count is overwritten, because the planner is given the increase and not the
  // new total.
  int difference = count - it->second.count;
  it->second.count = count;
  if (GActionPlannerBase* planner = GLogicalMediator::Instance().GetActionPlanner()) {
    planner->AddProduct(name, difference, false);
  }
}

int GLevelAccessories::GetCount(const str& name) const {
  auto it = mItems.find(name);
  return it == mItems.end() ? 0 : it->second.count;
}

// Accessories missing from the save keep their present count, and saved names that are no longer
// defined are skipped. The planner receives absolute counts here, unlike in SetUpTo.
void GLevelAccessories::Load(TLuaTable* block) {
  if (!block) return;
  TLuaTable* saved = block->GetTable("accessories");
  GActionPlannerBase* planner = GLogicalMediator::Instance().GetActionPlanner();
  ForEachTableEntry(saved, [&](TLuaObjectWrapper* key, TLuaObjectWrapper* value) {
    if (!value->IsNumber()) return;
    auto it = mItems.find(key->GetString());
    if (it == mItems.end()) return;
    it->second.count = TruncToInt(value->GetNumber());
    if (planner) planner->SetProductCount(it->first, it->second.count, true);
  });
  delete saved;
  // Runs once all counts are in; checking during the loop could report everything out while later
  // entries were still unread.
  CheckAllOut();
}

// Zero counts are written too, so loading sets those accessories back to 0 instead of leaving them
// as they are.
void GLevelAccessories::Write(str& out) const {
  out += "accessories={";
  for (const auto& entry : mItems) out += LuaFieldKey(entry.first) + str::Format("=%d;", entry.second.count);
  out += "};";
}
