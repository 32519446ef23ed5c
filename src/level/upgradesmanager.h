#pragma once
// GUpgradesManager: the upgrade definitions read from "upgrades.lua", the upgrades each field
// object owns and the ones bought, the sold objects, the shop's offers and new-offer states,
// the stock hints, purchases, sales and the quick-buy popup. One lives with the level hub
// across levels.
#include <map>
#include <memory>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

#include "core/base/str.h"
#include "core/base/vec.h"
#include "src/game/gamedata.h"
#include "src/game/levelparts.h"

class GGameObject;
class GLevel;
class TLuaTable;
class TScript;
struct lua_State;

// The parameters an upgrade writes into one of an object's tables, in reading order.
struct GUpgradeParams {
  std::vector<std::pair<str, int>> ints;
  std::vector<std::pair<str, float>> floats;
  std::vector<std::pair<str, str>> texts;
  bool Empty() const { return ints.empty() && floats.empty() && texts.empty(); }
  void Append(const GUpgradeParams& other);
  void Clear();
};

// One upgrade entry of a sequence, or the sale entry of an object.
struct GUpgradeRecord {
  GUpgradeParams objectParams;
  GUpgradeParams levelBaseParams;
  GUpgradeParams baseParams;
  str baseType;
  str func;
  int level = 0;
  int price = 0;
  int salePrice = 0;
  bool recommended = false;
  int index = -1;
  str animState;
  int page = 0;
  int action = 0;
  bool returnToShop = false;
  bool sold = false;
  str savedState;
  str sourceLink;
  int disableSeq = -1;
  int requiredSeq = -1;
  str requiredObject;
  int requiredCount = 0;
  // The first entry of the object parameters' integer list (false when the list is empty).
  bool FirstInt(int* value) const;
};

using GUpgradeSequence = std::vector<GUpgradeRecord>;
using GUpgradeDefinition = std::vector<GUpgradeSequence>;

// One item of a shop page.
struct GShopOffer {
  GUpgradeRecord* record = nullptr;
  int sequence = 0;
  str name;
  bool available = true;
  int page = 0;
};

// The last purchase that started a move.
struct GPendingPurchase {
  str objectName;
  int sequence = 0;
  int index = 0;
  int level = 0;
  int price = 0;
  str newObjectName;
  TVec2 oldPosition;
  int kind = 0;  // 0 upgrade with move, 1 new object, 4 expander, 5 sold object bought back
  void Reset();
};

class GUpgradesManager : public GUpgradesManagerBase {
 public:
  static constexpr const char* kUpgradesFile = "upgrades.lua";

  GUpgradesManager();
  ~GUpgradesManager() override;
  GUpgradesManager(const GUpgradesManager&) = delete;
  GUpgradesManager& operator=(const GUpgradesManager&) = delete;

  // --- Definitions.
  // Runs "<folder>/upgrades.lua" in the manager's own script; a file that fails to run is
  // fatal, a missing file or a missing "Upgrades" table keeps what was read before.
  void LoadUpgrades(const str& folder) override;
  void ClearDefinitions() override { mDefinitions.clear(); }
  // Reads one upgrade entry (the table on the top of the stack of L).
  void ReadUpgradeRecord(GUpgradeRecord* record, lua_State* L, int table, int index, int page, int action);
  static void ReadParams(lua_State* L, int table, GUpgradeParams* params);
  const std::map<str, GUpgradeDefinition>& GetDefinitions() const { return mDefinitions; }
  const GUpgradeDefinition* FindDefinition(const str& name) const;
  GUpgradeDefinition* FindDefinition(const str& name);
  GUpgradeRecord* FindSaleRecord(const str& name);
  const std::map<str, int>& GetSourceLinks() const { return mSourceLinks; }

  // --- Upgrade state.
  // Prepares the tables an object is made from with the upgrades of the list (the level-up
  // sequence advanced); 0 unchanged, 1 upgraded, 2 upgraded with other base tables or type.
  int ReadLevelUpSeq(const str& name, const str& baseType, TLuaTable* objectTable, TLuaTable* savedTable,
                     TLuaTable* objectTypes, TLuaTable* levelTypes, TScript* levelScript,
                     std::vector<GObjectUpgrade>* list, int levelNumber);
  const str& GetEffectiveBaseType() const { return mEffectiveBaseType; }
  // The tables of the last preparation (not owned by the manager: the caller deletes those
  // that differ from its own).
  TLuaTable* GetPreparedObjectTable() const { return mPreparedObject; }
  TLuaTable* GetPreparedBaseTable() const { return mPreparedBase; }
  TLuaTable* GetPreparedLevelBaseTable() const { return mPreparedLevelBase; }
  const GUpgradeRecord* GetPreparedRecord() const { return mPreparedRecord.get(); }
  void RunUpgradeFunc(GGameObject* object);
  void SetObjectUpgrades(const str& name, const std::vector<GObjectUpgrade>& list);
  const std::vector<GObjectUpgrade>* GetObjectUpgrades(const str& name) const;
  void RecordPurchase(const str& name, int levelNumber, int sequence, int index);
  bool IsUpgradeReached(const str& name, int sequence, int count) const;
  bool IsSold(const str& name) const;
  const std::map<str, std::vector<GObjectUpgrade>>& GetPurchased() const { return mPurchased; }
  static void MergeRecord(GUpgradeRecord* accumulated, const GUpgradeRecord& record);
  // A copy of the source in the level script's state (none given: the source's) with the
  // parameters set (a new wrapper); none without a source.
  static TLuaTable* DeriveTable(const GUpgradeParams& params, TLuaTable* source, TScript* levelScript);

  // The level loader's side (the interface of the game core).
  int ReadLevelUpSeq(const str& name, int levelUpSeq, const std::vector<GObjectUpgrade>& records, int levelNumber,
                     LevelUpTables* tables) override;
  bool IsExcluded(const str& name, int) override { return IsSold(name); }
  // By object name, or by an offer's name (its "anim_state") among the owned records.
  bool IsPurchased(const str& name) override;
  void OnObjectUpgraded(GGameObject* object, int levelNumber) override;
  void LearnObject(const str& name, const std::vector<GObjectUpgrade>& records) override;

  // --- Object replacement.
  GGameObject* ApplyUpgradeToObject(const str& name, int levelNumber, int sequence, int index, bool lift,
                                    bool restore, bool stamp);
  GGameObject* CreateNewObject(const str& name, const str& baseType, int levelNumber, int sequence, int index);
  GGameObject* RestoreSoldObject(GUpgradeRecord* record, const str& name, const str& baseType);

  // --- Save blocks.
  void SaveState(str& text) override;
  void LoadState(TLuaTable* block) override;
  void LoadPurchasedUpgrades(int levelNumber, bool reload, TLuaTable* table) override;

  // --- Shop offers and stock hints.
  bool BuildShopList(int levelNumber, int page, std::vector<GShopOffer>* list, bool query);
  bool CheckNewShopItem(const GShopOffer& offer);
  bool ClearNewShopItem(const GShopOffer& offer);
  bool IsNewShopItem(const GShopOffer& offer) const;
  bool RegisterNewShopItem(const GShopOffer& offer, bool query, bool reRegister);
  bool CompareShopOffers(const GShopOffer& a, const GShopOffer& b) const;
  bool IsNewObjectAvailable(const GUpgradeRecord& record) const;
  // The state of an offer's key (-1: never registered).
  int GetNewOfferState(const str& name, int sequence, int index) const;
  void OnProductOut(const str& product) override;
  void OnProductIn(const str& product) override;
  void ClearOutOfStockSet() override { mOutOfStock.clear(); }
  const std::set<str>& GetOutOfStock() const { return mOutOfStock; }

  // --- Purchases, sales, quick buy.
  bool BuyShopItem(const GShopOffer* offer);
  // done (when given) tells whether anything was carried out.
  bool ApplyShopItem(GUpgradeRecord* record, const str& name, int sequence, bool* done = nullptr);
  bool CancelPendingPurchase();
  const GPendingPurchase& GetPendingPurchase() const { return mPending; }
  bool CanSell(GGameObject* object);
  bool GetSaleOffer(GGameObject* object, str* animState, int* salePrice, int* buyBackPrice);
  bool SellObject(GGameObject* object) override;
  void OfferQuickBuy(const str& name) override;
  GGameObject* CreateExpanderAtCentre(const str& name, int levelNumber, int sequence, GUpgradeRecord* record);
  bool ChargeSourceOffer(const str& name, int levelNumber, int sequence, GUpgradeRecord* record);
  bool RunScriptOffer(const str& name, int levelNumber, int sequence, GUpgradeRecord* record);
  bool AddAccessoryOffer(const str& name, int levelNumber, int sequence, GUpgradeRecord* record);
  bool AddSeedsOffer(const str& name, int levelNumber, int sequence, GUpgradeRecord* record);

  // The level's sale mode (the interface of the game core).
  bool CanUpgrade(GGameObject* object) override { return CanSell(object); }
  void SetOfferObject(GGameObject* object) override;
  GGameObject* GetOfferObject() override;
  void ClearOfferObject() override { mOfferObject = 0; }
  bool GetUpgradeOffer(GGameObject* object, str* animState, int* salePrice, int* buyBackPrice) override {
    return GetSaleOffer(object, animState, salePrice, buyBackPrice);
  }
  void RevertOffer() override { CancelPendingPurchase(); }

  TScript* GetScript() const { return mScript.get(); }

 private:
  using OfferKey = std::tuple<str, int, int>;
  struct Carried;
  // Carries out a record by its page and action; with apply the quick-buy variant.
  bool CarryOut(GUpgradeRecord* record, const str& name, int sequence, bool apply, bool* created);
  bool BuySoldObject(GUpgradeRecord* record, const str& name);
  void SetPending(const str& name, int sequence, const GUpgradeRecord& record, int level, int kind);
  void StartMove(GGameObject* object);
  void ForgetPrepared();
  static str SaleKey(GGameObject* object);

  GPendingPurchase mPending;
  std::unique_ptr<TScript> mScript;
  str mEffectiveBaseType;
  TLuaTable* mPreparedObject = nullptr;
  TLuaTable* mPreparedBase = nullptr;
  TLuaTable* mPreparedSaved = nullptr;
  TLuaTable* mPreparedLevelBase = nullptr;
  std::map<str, GUpgradeDefinition> mDefinitions;
  std::map<str, std::vector<GObjectUpgrade>> mObjectUpgrades;
  std::map<str, std::vector<GObjectUpgrade>> mPurchased;
  std::unique_ptr<GUpgradeRecord> mPreparedRecord;
  std::map<str, GUpgradeRecord> mSaleRecords;
  std::map<OfferKey, int> mNewOffers;
  std::map<str, int> mSourceLinks;
  std::set<str> mOutOfStock;
  // The level loader's last preparation: the name and its list with the level-up applied.
  str mLoaderName;
  std::vector<GObjectUpgrade> mLoaderList;
  int mLoaderLevelUp = -1;
  GObjectId mOfferObject = 0;
};

// The quick-buy popup offered when an empty source is clicked; one at a time.
class GQuickBuy {
 public:
  static GQuickBuy& Instance();
  ~GQuickBuy();
  void Show(const str& name, GUpgradeRecord* record, int sequence);
  void Apply();
  void Cancel() { mActive = false; }
  bool IsActive() const { return mActive; }
  // Binds "CPP_ApplyQuickBuy" and "CPP_CancelQuickBuy" in the window manager's script (again
  // after that script was replaced).
  void Bind();

 private:
  GQuickBuy();
  str mName;
  GUpgradeRecord* mRecord = nullptr;
  int mSequence = -1;
  bool mActive = false;
  TScript* mBoundIn = nullptr;
};

// Installs a manager with the hub when it has none.
void InstallUpgradesManager();
