#pragma once
// GLevelStats: the economy of one level (money, earnings and bonuses, the product stock as
// the level sees it, orders, attacks, results, trophies) with its money display and flying
// money texts. GLevelAccessories: the level's accessory counts. Both belong to the level.
#include <map>
#include <set>

#include "core/base/str.h"
#include "core/base/vec.h"
#include "src/game/levelparts.h"

class GGameObject;
class GLevel;
class TLuaTable;

// The money template with its first "%s" or "%d" replaced by the amount; nothing else of the
// template is interpreted.
str FillMoneyAmount(const str& tmpl, int amount);
// The red lost-order text of a penalty: the string "orderlost" with minus the penalty as
// money ("Order lost! -$10").
str OrderLostText(int penalty);

class GLevelStats : public GLevelStatsBase {
 public:
  struct Product {
    int stock = 0;
    int collected = 0;
    int sold = 0;
  };
  struct Orders {
    int done = 0;
    int lost = 0;
    int notFulfilled = 0;
  };
  struct Attacks {
    int total = 0;
    int repelled = 0;
    int lost = 0;
  };

  // Reads the game data's product types, binds "CPP_AddTrophy" and takes the trophies
  // reached so far as those before the level.
  explicit GLevelStats(GLevel* level);
  // "CPP_AddTrophy" is left bound to a function that does nothing.
  ~GLevelStats() override;
  GLevelStats(const GLevelStats&) = delete;
  GLevelStats& operator=(const GLevelStats&) = delete;

  // Money: never below 0; gains are earned, losses booked as spent.
  int AddMoney(int amount);
  // Kinds 0 fool hands, 1 time, 2 harvest, 3 upfront (others: fool hands); kind 4 only
  // lowers spent.
  int AddMoneyOfKind(int amount, int kind);
  int AddEarned(int amount);
  int GetMoney() const { return mMoney; }
  int GetEarned() const { return mEarned; }
  int GetSpent() const { return mSpent; }
  int GetBonus(int kind) const;
  void EarnProductScore(GGameObject* source, const str& product, int count);
  void BeginDeferredMoney(GGameObject* source, const str& product);
  void FlushPendingMoney(GGameObject* source);

  // Products.
  void AddProduct(const str& product, int count, bool collected);
  int RemoveProduct(const str& product, int count, bool earn);
  // n units sold: counted and, with earn, booked as money.
  int CountProductSale(const str& product, int n, bool earn) { return RemoveProduct(product, n, earn); }
  bool GetProductStats(const str& product, int* stock, int* collected, int* sold) const;
  bool GetMirrorProductStats(const str& product, int* stock, int* collected, int* sold) const;
  int TakeMirrorProduct(const str& product, int count);
  void AddMirrorStock(const str& product, int count);
  bool FindStockedMirrorProduct(str* product, int* stock) const;
  void AddInProduction(const str& product, int delta);
  int GetInProduction(const str& product) const;
  const std::map<str, Product>& GetProducts() const { return mProducts; }
  const std::map<str, Product>& GetMirrorProducts() const { return mMirror; }
  int GetProductSales() const { return mProductSales; }
  // Money from products sold off outside orders (the storehouse).
  void AddProductSales(int amount) { mProductSales += amount; }
  int GetUnitsSold() const { return mUnitsSold; }

  // Orders and attacks.
  void CountOrderResult(int kind, bool fulfilled, int value);
  void CountOrderLost(int kind);
  void CountPhoneCall() { ++mPhoneCalls; }
  // Calls that rang out unanswered: a share of the orders lost, kept for the result screen
  // only (not in the save block).
  void CountMissedCall() { ++mMissedCalls; }
  int GetMissedCalls() const { return mMissedCalls; }
  void CountAttack(const str& name) { ++mAttacks[name].total; }
  void CountAttackEnd(const str& name, bool repelled);
  int GetNotFulfilledTotal() const;
  int GetPersonageSeconds() const;
  int GetFees() const { return mFees; }
  int GetOrdersCounted() const { return mOrdersCounted; }
  int GetOrdersLost() const { return mOrdersLost; }
  // Fulfilled orders of every kind.
  int GetOrdersDone() const {
    int done = 0;
    for (const auto& entry : mOrders) done += entry.second.done;
    return done;
  }
  int GetComboCount(int kind) const { return kind == 0 ? mHandCombos : kind == 1 ? mSeedCombos : 0; }
  void SetTimeStats(int secondsPast, int secondsLeft) {
    mSecondsPast = secondsPast;
    mSecondsLeft = secondsLeft;
  }
  int GetSecondsPast() const { return mSecondsPast; }
  int GetSecondsLeft() const { return mSecondsLeft; }

  // Results.
  void SetResult(int result) { mResult = result; }
  int GetResult() const { return mResult; }
  // The result is decided: what play brings in or costs later (a pick or a sale that ends after
  // it, an order that leaves) is not booked; only the shop still spends.
  bool Booked() const { return mResult != 0; }
  bool IsGuru1();
  bool IsGuru2();
  int GetResultRank();
  void SetResultText(const str& text) { mResultText = text; }
  // Forces the statistics of an expert win for the developer cheat.
  void ForceExpert(int fees);

  // Fly texts.
  void ShowFlyText(const TVec2& point, const str& text, bool gain, int durationClass);
  void ShowMoneyText(const TVec2& point, int amount, int durationClass);
  void ShowMoneyAtObject(GGameObject* object, int amount, int durationClass);
  // A money text under the HUD's money counter (purchases and sales of objects).
  void ShowMoneyAtCounter(int amount);
  // The red lost-order text with the level's penalty ("Order lost! -$10").
  void ShowOrderLostText(const TVec2& point, int durationClass);
  void ShowBonusText(const TVec2& point, int amount, int durationClass);
  void ShowScoreText(const TVec2& point, int amount, int durationClass);

  // Trophies.
  void AddTrophy(str name);
  void RecomputeTrophies();
  void ReportNewTrophies();
  str BuildNewTrophiesText() const;
  bool TrophiesChanged() const { return mTrophiesChanged; }
  const std::set<str>& GetTrophies() const { return mTrophiesNow; }

  // The save block's share.
  void LoadFromSave(TLuaTable* block);
  int GetBeginMoney() const { return mBeginMoney; }
  void SetBeginMoney(int money) { mBeginMoney = money; }
  void WriteProducts(str& out) const;
  void WriteStats(str& out) const;

  // GLevelStatsBase.
  void AddMoney(int amount, int bonusKind) override { AddMoneyOfKind(amount, bonusKind); }
  void ShowFlyText(const TVec2& at, const str& text) override { ShowFlyText(at, text, true, 2); }
  void ShowLossText(const TVec2& at, const str& text) override { ShowFlyText(at, text, false, 2); }
  void CountCombo(int kind) override;
  void AddSeedCount(const str& seed, int delta) override { AddInProduction(seed, delta); }
  str GetResultText() override { return mResultText; }

 private:
  std::set<str> NewTrophies() const;
  void TellStoreHouse(const str& product, int delta, bool refresh);
  void UpdateOrderNeeds();
  void ShowScoreLabelText(const TVec2& point, int amount, int durationClass, const str& label);

  std::set<str> mTrophiesNow;
  std::set<str> mTrophiesBefore;
  bool mTrophiesChanged = false;
  GLevel* mLevel = nullptr;
  int mFoolHandsBonus = 0;
  int mTimeBonus = 0;
  int mHarvestBonus = 0;
  int mUpfrontBonus = 0;
  int mSpent = 0;
  int mSecondsPast = 0;
  int mSecondsLeft = 0;
  int mHandCombos = 0;
  int mSeedCombos = 0;
  int mMoney = 0;
  int mEarned = 0;
  int mBeginMoney = 0;
  int mFees = 0;
  int mPhoneCalls = 0;
  int mMissedCalls = 0;
  std::set<str> mProductTypes;
  std::map<str, Product> mProducts;
  std::map<str, Product> mMirror;
  std::map<str, int> mInProduction;
  std::map<int, Orders> mOrders;
  std::map<str, Attacks> mAttacks;
  int mProductSales = 0;
  int mUnitsSold = 0;
  int mOrdersCounted = 0;
  int mOrdersLost = 0;
  int mOrdersNotFulfilled = 0;
  bool mGuru1 = false;
  bool mGuru2 = false;
  int mResult = 0;
  GGameObject* mDeferredSource = nullptr;
  int mDeferredTotal = 0;
  str mDeferredProduct;
  str mResultText;
  bool mDeferring = false;
};

class GLevelAccessories {
 public:
  struct Accessory {
    str name;
    int poise = 200;
    int count = 0;
  };
  // Binds "CPP_SetAccessoryUpTo" in the main script; the destructor sets it to nil.
  GLevelAccessories();
  ~GLevelAccessories();
  GLevelAccessories(const GLevelAccessories&) = delete;
  GLevelAccessories& operator=(const GLevelAccessories&) = delete;

  // Every table entry of the definitions (Base_types.accessories) becomes an accessory.
  void Define(TLuaTable* table);
  void Add(const str& name, int delta);
  void SetUpTo(str name, int count);
  int GetCount(const str& name) const;
  bool Has(const str& name) const { return mItems.count(name) != 0; }
  const std::map<str, Accessory>& Items() const { return mItems; }
  void Load(TLuaTable* block);
  void Write(str& out) const;

 private:
  void CheckAllOut();
  std::map<str, Accessory> mItems;
  bool mBound = false;
};
