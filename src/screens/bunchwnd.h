#pragma once
// The bouquet-making screen ("GBunchWnd"). In game mode (gFromGame == 1) it arranges the
// flowers delivered for one order of the current level; in gallery mode it rebuilds the
// gallery's selected bouquet for improving. The player picks a vase, presses flowers into it,
// turns and pulls them, adds at most one accessory and sells or saves the bouquet; the
// client's poise, face and stars follow every choice.
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <vector>

#include "core/base/random.h"
#include "src/game/gallery.h"
#include "src/game/levelparts.h"
#include "src/game/levelstats.h"
#include "src/gv/gvlayer.h"
#include "src/screens/bunchitems.h"
#include "src/screens/screenscript.h"

class GButtonEx;
class GLevel;
class GSeparateLayer;
class GVButton;
class GVImage;
class GVText;
class TPSimple;
class TWindowScript;
struct GOrder;

// What the screen uses of the level in game mode; the current level's by default.
class GBunchGame {
 public:
  virtual ~GBunchGame() = default;
  virtual bool HasLevel() = 0;
  virtual int GetLevelNumber() = 0;
  // The order record (its poise and lines are changed in place), or null.
  virtual GOrder* FindOrder(int id) = 0;
  virtual GLevelAccessories* GetAccessories() = 0;
  // What one unit of the product earns when sold.
  virtual int GetProductScore(const str& name) = 0;
};
GBunchGame* GetBunchGame();
// Null restores the current level's.
void SetBunchGame(GBunchGame* game);

struct GBunchFlowerGroup {
  int levelIndex = 0;
  str name;
  int count = 0;
  GVText* label = nullptr;
  std::vector<GFlowerObject*> flowers;
};

struct GBunchAccessorySlot {
  const GLevelAccessories::Accessory* stock = nullptr;  // null in gallery mode
  GVText* label = nullptr;
  GVButton* button = nullptr;
};

class GBunchWnd : public GVInterfaceLayer, public GBunchWndBase {
 public:
  GBunchWnd();
  ~GBunchWnd() override;
  static TWindow* Create();
  static TClassId GetClassId();
  str GetClassName() const override { return "GBunchWnd"; }
  bool IsKindOf(TClassId id) const override;

  void PostCreate(TWindowStyle& style) override;
  bool OnTimer() override;
  bool OnMouseDown(TPoint point) override;
  bool OnMouseUp(TPoint point) override;
  bool OnMouseMove(TPoint point) override;

  bool GetItemBounds(const str& name, float* left, float* top, float* right, float* bottom) override;

  // The script functions.
  void CreateFlowersGroup(str name);
  void CreateAccessory(str name, float addedPoise);
  void OnSellBouquet();
  void SaveBunchToGallery();
  void OnCancelBunch();
  void AutoArrangeBunch();
  void UpdateRemainText();
  // A vase holds flowers, and in game mode every flower the order asks for is in it.
  bool IsBouquetComplete() const;
  // What selling the bouquet pays now (game mode with an order; 0 otherwise): the delivered
  // flowers, and on a whole bouquet the tip of the client's poise. Shown in "bunch_price".
  int GetPrice();
  void UpdatePrice();
  void SetBestAccessoryId(int id) { mBestAccessoryId = id; }

  // Scoring: the change applied (the poise is kept in range).
  float IncPoise(float delta, bool bonus);
  void UpdateStars();
  void PlayPraiseEffect();

  // What the items call.
  void SelectVase(GVaseObject* vase);
  void RemoveAccessory();
  void MoveFlowerToBunch(GFlowerObject* flower);
  void HighlightFlower(int id);
  void EndFlowerDrag();
  // One more flower touched; true when now every flower on the screen is.
  bool CountTouchedFlower();

  GBunchObject* FindItemByName(const str& name);
  GBunchObject* FindItemAt(TVec2 itemPoint);
  void RemoveItem(int id);
  // Rebuilds the bouquet of the gallery record (gallery mode).
  void RebuildFromRecord();

  // State.
  bool IsFromGame() const { return mFromGame; }
  GOrder* GetOrder() const { return mOrder; }
  float GetPoiseAtOpening() const { return mPoiseAtOpening; }
  GVaseObject* GetCurrentVase() const { return mCurrentVase; }
  GAccessoryObject* GetCurrentAccessory() const { return mCurrentAccessory; }
  const std::map<int, GBunchObject*>& Items() const { return mItems; }
  const std::map<str, GBunchFlowerGroup>& Groups() const { return mGroups; }
  const std::map<str, GBunchAccessorySlot>& Slots() const { return mSlots; }
  const std::list<GFlowerObject*>& Flowers() const { return mFlowers; }
  const std::vector<GVaseObject*>& Vases() const { return mVases; }
  int GetItemCounter() const { return mItemCounter; }
  int GetBestAccessoryId() const { return mBestAccessoryId; }
  int GetBestVase() const { return mBestVase; }
  int GetTouchedCount() const { return mTouchedCount; }
  int GetInVaseCount() const { return mInVaseCount; }
  int GetShownStars() const { return mShownStars; }
  float GetBonusMoney() const { return mBonusMoney; }
  // The record being edited (gallery mode), null without one.
  const GGalleryRecord* GetRecord() const { return mHasRecord ? &mRecord : nullptr; }
  TWindow* GetBouquetLayer() const;
  const std::vector<GSeparateLayer*>& TableLayers() const { return mTableLayers; }

 private:
  TVec2 ItemPoint(TPoint point) const;
  GVManager* LayerManager(GSeparateLayer* layer) const;
  GFlowerObject* CreateFlower(const str& name, bool inVase);
  GVaseObject* CreateVase(const str& name, TLuaTable* description);
  void CreateVases();
  void CreateFlowersOnTable(const str& name, int table);
  void AddItem(GBunchObject* item) { mItems[item->GetId()] = item; }
  // A sub-table of gBunchObjectsInitData ("flowers", "vases", "accessories"), or null.
  TLuaTable* Descriptions(const char* kind);
  TLuaTable* Description(const char* kind, const str& name);
  int RandomInt(TRandom& random, int lo, int hi);
  // Photographs the bouquet into the picture file; false when no picture was written.
  bool MakePicture(const str& file);
  void DrawPictureItems();
  float RecordPoise() const;
  void SetRecordPoise(float poise);
  // Gives one of the accessory back to the stock or takes one (game mode).
  void MoveAccessoryStock(const str& name, int delta);

  int mItemCounter = 0;
  GOrder* mOrder = nullptr;
  float mPoiseAtOpening = 0;
  GVButton* mReadyButton = nullptr;
  GVButton* mArrangeButton = nullptr;
  GVButton* mBuyDecorsButton = nullptr;
  GVText* mBonusLabel = nullptr;
  GVText* mPriceLabel = nullptr;
  GSeparateLayer* mItemLayer = nullptr;
  GSeparateLayer* mBouquetLayer = nullptr;
  std::vector<GSeparateLayer*> mTableLayers;
  std::map<str, GSeparateLayer*> mLayers;
  std::map<int, GBunchObject*> mItems;
  GVImage* mFace = nullptr;
  GVImage* mPoiseImage = nullptr;
  GBunchObject* mPressed = nullptr;
  bool mPressedFlag = false;
  bool mDraggingFlag = false;
  std::map<str, GBunchFlowerGroup> mGroups;
  std::list<GFlowerObject*> mFlowers;
  std::vector<GVaseObject*> mVases;
  GVaseObject* mCurrentVase = nullptr;
  GAccessoryObject* mCurrentAccessory = nullptr;
  std::map<str, GBunchAccessorySlot> mSlots;
  int mBestAccessoryId = 1;
  int mBestVase = 0;
  int mTouchedCount = 0;
  int mInVaseCount = 0;
  int mShownStars = -1;
  float mBonusMoney = 0;
  GBunchObject* mHovered = nullptr;
  GBunchObject* mLastEntered = nullptr;
  bool mFromGame = true;
  TRandom mRandom;
  TWindowScript* mScript = nullptr;
  bool mHasLevel = false;
  // A copy of the gallery's selected record: the poise changes it, a save stores it.
  GGalleryRecord mRecord;
  bool mHasRecord = false;
  TPSimple* mFiveStar = nullptr;
  int mTicks = 0;
  std::vector<std::unique_ptr<TLuaTable>> mTables;
  TScreenBindings mBindings;
};

// Test seam: writes the bouquet picture in place of the screen's renderer (true when written).
// Empty function = the renderer.
void SetBouquetPictureWriterForTesting(std::function<bool(const str& file)> writer);
