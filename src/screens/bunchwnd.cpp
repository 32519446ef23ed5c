/*
 * Runs the bouquet screen, where flowers, a vase and an accessory are put together for an order in
 * the game or for a record picked in the gallery. PostCreate finds the layers and controls, then
 * builds the items from script description tables, plus the saved record in gallery mode. Mouse
 * events are turned into item points, matched to the topmost item and passed on to it. Poise
 * changes go through IncPoise, which updates the order or the record copy, the client's face, the
 * stars and the price. SaveBunchToGallery packs the result into a record and draws its picture.
 * The vase must be chosen before an accessory can be tied, and the window owns the items in
 * mItems.
 */
#include "src/screens/bunchwnd.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <random>

#include "core/base/clock.h"
#include "core/files/file.h"
#include "core/files/stringtable.h"
#include "core/gfx/renderfront.h"
#include "core/gfx/texture.h"
#include "core/script/luawrap.h"
#include "core/ui/windowhost.h"
#include "core/ui/windowscript.h"
#include "core/ui/windowstyle.h"
#include "src/game/gamedata.h"
#include "src/game/gamelog.h"
#include "src/game/level.h"
#include "src/game/mediator.h"
#include "src/game/particlewnd.h"
#include "src/game/profile.h"
#include "src/gv/gvcontrols.h"
#include "src/gv/gvfactory.h"
#include "src/gv/gvmanager.h"
#include "src/gv/statenames.h"
#include "src/level/ordersmanager.h"
#include "src/screens/bunchrecord.h"

namespace {

const char* const kModule = "GBunchWnd";

// Answers the screen's questions from the level that is current at the moment of the call. Without
// a level the answers are 0 or null, so callers have to test pointers such as the accessories.
class LevelBunchGame : public GBunchGame {
 public:
  bool HasLevel() override { return Level() != nullptr; }
  int GetLevelNumber() override { return Level() ? Level()->GetLevelNumber() : 0; }
  GOrder* FindOrder(int id) override {
    GLevel* level = Level();
    // The cast gives null when the level has no orders manager or one of another class, and the
    // order is then reported as not found.
    auto* orders = level ? dynamic_cast<GOrdersManager*>(level->GetOrdersManager()) : nullptr;
    return orders ? orders->FindOrderRecord(id) : nullptr;
  }
  GLevelAccessories* GetAccessories() override { return Level() ? Level()->GetAccessories() : nullptr; }
  int GetProductScore(const str& name) override { return Level() ? Level()->GetProductScore(name) : 0; }

 private:
  static GLevel* Level() { return GLogicalMediator::Instance().GetLevel(); }
};

// The replacement set by SetBunchGame, not owned here. While it is null, GetBunchGame falls back
// to the level-backed game.
GBunchGame* g_game = nullptr;

// Finds a child by name and checks its class id before the static_cast. A window of the right name
// but of another class gives null, the same as a missing one, so callers need one test for both.
template <class T>
T* FindAs(TWindow* parent, const str& name) {
  TWindow* w = parent->FindChild(name, -1);
  return w && w->IsKindOf(T::GetClassId()) ? static_cast<T*>(w) : nullptr;
}

// Sets the factory's current manager for the scope.
class FactoryManagerScope {
 public:
  // Visuals are made in the factory's current manager, so this must be alive while items load. The
  // destructor puts the former manager back on every way out of the scope, including an early
  // continue, and nested scopes unwind in order.
  explicit FactoryManagerScope(GVManager* manager) : mSaved(GVFactory::Instance().currentManager) {
    GVFactory::Instance().currentManager = manager;
  }
  ~FactoryManagerScope() { GVFactory::Instance().currentManager = mSaved; }

 private:
  GVManager* mSaved;
};

// Without a host or a string table the bare argument is returned, so a price still shows its
// number.
str LabelText(const char* label, const str& argument) {
  TWindowHost* host = GetWindowHost();
  TStringTable* strings = host ? host->GetStringTable() : nullptr;
  return strings ? strings->GetString(label, argument) : argument;
}


}  // namespace

GBunchGame* GetBunchGame() {
  static LevelBunchGame level;
  return g_game ? g_game : &level;
}

void SetBunchGame(GBunchGame* game) { g_game = game; }

TWindow* GBunchWnd::Create() { return new GBunchWnd(); }
// The address of Create serves as the class id: it is unique to the class and needs no registry.
TClassId GBunchWnd::GetClassId() { return reinterpret_cast<TClassId>(&GBunchWnd::Create); }
bool GBunchWnd::IsKindOf(TClassId id) const { return id == GetClassId() || GVInterfaceLayer::IsKindOf(id); }

GBunchWnd::GBunchWnd() {
  mRandom.Seed(AppTimeNow());
  // Draws an id from 1 to 4: a random value of 0.5 gives 1 + 2 = 3. In gallery mode PostCreate
  // replaces it with the id stored in the record.
  mBestAccessoryId = 1 + static_cast<int>(4.0 * mRandom.NextReal53());
  mScript = ScreenScript();
  GLogicalMediator::Instance().SetBunchWnd(this);
  // These names are what the screen's script calls. Each binding holds this window's pointer, so
  // the destructor clears them.
  mBindings.Member("CPP_CreateFlowersGroup", this, &GBunchWnd::CreateFlowersGroup);
  mBindings.Member("CPP_CreateAccessory", this, &GBunchWnd::CreateAccessory);
  mBindings.Member("CPP_OnSellBouquet", this, &GBunchWnd::OnSellBouquet);
  mBindings.Member("CPP_SaveBunchToGallery", this, &GBunchWnd::SaveBunchToGallery);
  mBindings.Member("CPP_OnCancelBunch", this, &GBunchWnd::OnCancelBunch);
  mBindings.Member("CPP_AutoArrangeBunch", this, &GBunchWnd::AutoArrangeBunch);
  mBindings.Member("CPP_UpdateRemainText", this, &GBunchWnd::UpdateRemainText);
  mBindings.Member("CPP_SetBestAccessoryId", this, &GBunchWnd::SetBestAccessoryId);
}

GBunchWnd::~GBunchWnd() {
  // mItems owns the items. mFlowers, mVases, the groups and the current vase and accessory just
  // point at the same objects and must not delete them.
  for (auto& entry : mItems) delete entry.second;
  mItems.clear();
  GLogicalMediator& hub = GLogicalMediator::Instance();
  // The mediator is cleared only if it still names this window, so a bouquet window registered
  // later keeps its place.
  if (hub.GetBunchWnd() == this) hub.SetBunchWnd(nullptr);
  mBindings.Clear();
}

// --- set-up ------------------------------------------------------------------------------------

TLuaTable* GBunchWnd::Descriptions(const char* kind) {
  if (!mScript) return nullptr;
  // The outer table wrapper is dropped on return, while the sub-table goes into mTables. Callers
  // therefore get a borrowed pointer and must not delete it. Null means no script, no global table
  // or no such kind.
  std::unique_ptr<TLuaTable> all(mScript->GetGlobalTable("gBunchObjectsInitData"));
  if (!all) return nullptr;
  TLuaTable* sub = all->GetTable(kind);
  if (!sub) return nullptr;
  mTables.emplace_back(sub);
  return sub;
}

TLuaTable* GBunchWnd::Description(const char* kind, const str& name) {
  TLuaTable* table = Descriptions(kind);
  TLuaTable* entry = table ? table->GetTable(name.CStr()) : nullptr;
  if (entry) mTables.emplace_back(entry);
  return entry;
}

GVManager* GBunchWnd::LayerManager(GSeparateLayer* layer) const { return layer ? layer->GetManager() : nullptr; }

TWindow* GBunchWnd::GetBouquetLayer() const { return mBouquetLayer; }

int GBunchWnd::RandomInt(TRandom& random, int lo, int hi) {
  // Both ends are included: for -2 to 2 there are 5 values, so a random 0.99 gives -2 + 4 = 2 and
  // 0 gives -2. Equal ends return that one value.
  return lo + static_cast<int>(static_cast<double>(hi - lo + 1) * random.NextReal53());
}

// Gallery mode keeps its poise inside the record copy itself, so a save needs no separate field.
// Without a record, reading gives 0 and writing does nothing.
float GBunchWnd::RecordPoise() const { return mHasRecord ? bunchrecord::GetFloat(mRecord, bunchrecord::kPoise) : 0.0f; }
void GBunchWnd::SetRecordPoise(float poise) {
  if (mHasRecord) bunchrecord::PutFloat(&mRecord, bunchrecord::kPoise, poise);
}

// The order of the steps matters. Layers are found before any item is made in them, groups exist
// before their flowers, and the vases come before the saved accessory, which needs a chosen vase.
// The texts, stars and face are refreshed once everything is in place.
void GBunchWnd::PostCreate(TWindowStyle& style) {
  GVInterfaceLayer::PostCreate(style);
  mFromGame = mScript && mScript->GetGlobalNumber("gFromGame") == 1;
  GBunchGame* game = GetBunchGame();
  if (mFromGame) {
    mHasLevel = game->HasLevel();
  } else if (auto* gallery = dynamic_cast<GGallery*>(GLogicalMediator::Instance().GetGallery())) {
    if (const GGalleryRecord* selected = gallery->GetSelectedRecord()) {
      // A copy is edited, not the gallery's own record. The gallery sees the changes when
      // SaveBunchToGallery hands it a new record, so leaving the screen without saving changes
      // nothing there.
      mRecord = *selected;
      mHasRecord = true;
    }
  }

  const str itemLayerName = style.GetString("gvmanager_layer_name", "");
  if (!itemLayerName.IsEmpty()) {
    mItemLayer = FindAs<GSeparateLayer>(this, itemLayerName);
    if (mItemLayer) mLayers[itemLayerName] = mItemLayer;
  }
  mBouquetLayer = FindAs<GSeparateLayer>(this, "bunch_flowers_layer");
  if (mBouquetLayer) mLayers["bunch_flowers_layer"] = mBouquetLayer;
  // Table layers are numbered from 1 without gaps, since the first missing number ends the search.
  // Layer n is stored at index n - 1.
  for (int n = 1;; ++n) {
    const str name = str::Format("bunch_flowers_table_layer_%d", n);
    GSeparateLayer* layer = FindAs<GSeparateLayer>(this, name);
    if (!layer) break;
    mTableLayers.push_back(layer);
    mLayers[name] = layer;
  }
  mReadyButton = FindAs<GVButton>(this, "ready_button");
  mArrangeButton = FindAs<GVButton>(this, "arrange_button");
  mBuyDecorsButton = FindAs<GVButton>(this, "buy_decors_btn");
  mBonusLabel = FindAs<GVText>(this, "bonus_money_lbl");
  mPriceLabel = FindAs<GVText>(this, "bunch_price");
  mFace = FindAs<GVImage>(this, "client_face");
  mPoiseImage = FindAs<GVImage>(this, "client_poise");
  mFiveStar = FindAs<TPSimple>(this, "fivestar_particle");

  if (mFromGame && mHasLevel) {
    std::unique_ptr<TLuaTable> data(mScript ? mScript->GetGlobalTable("gBunchFlowersData") : nullptr);
    if (data) mOrder = game->FindOrder(static_cast<int>(data->GetNumber("order_id", 0)));
    if (mOrder) {
      mPoiseAtOpening = mOrder->poise;
      const size_t n = mOrder->lines.size();
      // Shuffles the numbers 0 to n - 1 so that each flower group gets a level of its own in
      // random order. CreateFlowersGroup turns this level into height and depth.
      std::vector<int> indices(n);
      for (size_t i = 0; i < n; ++i) indices[i] = static_cast<int>(i);
      std::minstd_rand shuffler(static_cast<unsigned>(std::time(nullptr)));
      std::shuffle(indices.begin(), indices.end(), shuffler);
      size_t k = 0;
      for (const GOrderLine& line : mOrder->lines) {
        // Just the delivered flowers reach the screen: 5 ordered with 2 missing gives a group of
        // 3. A line with nothing delivered makes no group.
        const int count = line.amount - line.missing;
        if (count <= 0) continue;
        if (!mGroups.count(line.name)) {
          GBunchFlowerGroup group;
          group.levelIndex = indices[k];
          group.name = line.name;
          group.count = count;
          group.label = FindAs<GVText>(this, str::Format("bunch_flower_group_%s", line.name.CStr()));
          mGroups[line.name] = group;
        }
        // k grows at most once per order line, so indices[k] stays within its n entries.
        ++k;
      }
    }
    if (GLevelAccessories* stock = game->GetAccessories()) {
      for (const auto& entry : stock->Items()) {
        GBunchAccessorySlot slot;
        // Points at the level's own stock entry, not at a copy, so UpdateRemainText sees each
        // change that MoveAccessoryStock makes.
        slot.stock = &entry.second;
        slot.label = FindAs<GVText>(this, "accessory_text_" + entry.first);
        slot.button = FindAs<GVButton>(this, "accessory_button_" + entry.first);
        mSlots[entry.first] = slot;
      }
    }
  }

  // In gallery mode this also selects the saved vase. It has to come before RebuildFromRecord,
  // because CreateAccessory refuses to work without a current vase.
  CreateVases();

  if (!mFromGame) {
    if (TLuaTable* accessories = Descriptions("accessories")) {
      // Gallery slots are made from the descriptions and keep a null stock. UpdateRemainText takes
      // that as unlimited and shows 99.
      ForEachTableEntry(accessories, [&](TLuaObjectWrapper* key, TLuaObjectWrapper*) {
        const str name = key->GetString();
        GBunchAccessorySlot slot;
        slot.label = FindAs<GVText>(this, "accessory_text_" + name);
        slot.button = FindAs<GVButton>(this, "accessory_button_" + name);
        mSlots[name] = slot;
      });
    }
    if (mHasRecord) {
      // Must be restored before the rebuild: CreateAccessory compares the saved accessory's id
      // with it to decide on the special poise.
      mBestAccessoryId = mRecord.bytes[bunchrecord::kBestAccessory];
      RebuildFromRecord();
    } else {
      GLOG(kLogWarning, kModule, "No gallery record selected: the bouquet starts empty");
    }
  } else {
    int k = 0;
    // Groups take the tables in the map's order, one table each. CreateFlowersOnTable ignores a
    // number beyond the last table layer.
    for (auto& entry : mGroups) CreateFlowersOnTable(entry.first, k++);
  }

  UpdateRemainText();
  // A tiny rise makes the face, stars, price and bonus label draw their first state. In gallery
  // mode it adds at most 0.005 to the bonus money, which is shown and paid in whole units.
  IncPoise(0.01f, true);
  CollectControls();
  if (!mFromGame && mArrangeButton) mArrangeButton->SetEnabled(false, false);
}

GFlowerObject* GBunchWnd::CreateFlower(const str& name, bool inVase) {
  // The counter moves on even when the flower cannot be made, so an id is not handed out twice.
  // The caller sets the factory's manager beforehand, and must pass the flower to AddItem, or
  // nothing owns it.
  ++mItemCounter;
  TLuaTable* d = Description("flowers", name);
  if (!d) return nullptr;
  // The flower's place and level travel to Load through the description table, so both must be
  // written before the call. They are set anew for each flower because the flowers of one name
  // share a description.
  d->SetNumber("in_vase", inVase ? 1 : 0);
  auto group = mGroups.find(name);
  d->SetNumber("level", group == mGroups.end() ? 0 : group->second.levelIndex);
  auto* flower = new GFlowerObject(this);
  if (!flower->Load(name, mItemCounter, d)) {
    delete flower;
    return nullptr;
  }
  // Counts flowers made directly in the vase. Those that get there later are counted by
  // MoveFlowerToBunch, and CreateAccessory needs at least one.
  if (inVase) ++mInVaseCount;
  return flower;
}

GVaseObject* GBunchWnd::CreateVase(const str& name, TLuaTable* d) {
  ++mItemCounter;
  auto* vase = new GVaseObject(this);
  if (!vase->Load(name, mItemCounter, d)) {
    delete vase;
    return nullptr;
  }
  return vase;
}

void GBunchWnd::CreateVases() {
  TLuaTable* vases = Descriptions("vases");
  if (!vases || !LayerManager(mItemLayer)) return;
  FactoryManagerScope scope(LayerManager(mItemLayer));
  str savedName;
  GGameData* data = GLogicalMediator::Instance().GetGameData();
  // The record stores the vase as a one-byte id, while the tables are keyed by name, so the id is
  // translated first. An empty name leaves no vase marked as saved.
  if (!mFromGame && mHasRecord && data) savedName = data->GetBunchObjectName(mRecord.bytes[bunchrecord::kVase], 2);
  int n = 0, saved = 0;
  // First walk: counts the vases and notes the 1-based position of the saved one. saved stays 0
  // when there is no match, and no position equals 0.
  ForEachTableEntry(vases, [&](TLuaObjectWrapper* key, TLuaObjectWrapper*) {
    ++n;
    if (!savedName.IsEmpty() && key->GetString() == savedName) saved = n;
  });
  // Draws a position from 1 to n: with 5 vases a random 0.5 gives 2 + 1 = 3. A gallery record
  // overrides the draw, so the same vase stays the best one when the bouquet is opened again.
  mBestVase = static_cast<int>(mRandom.NextReal53() * n) + 1;
  if (!mFromGame && mHasRecord) mBestVase = mRecord.bytes[bunchrecord::kBestVase];
  struct Entry {
    str key;
    TLuaTable* description;
  };
  // Second walk: gathers keys and descriptions in the same order as the first, because saved and
  // mBestVase are positions in that order. Changing the tables and loading vases waits until the
  // walk is over.
  std::vector<Entry> entries;
  ForEachTableEntry(vases, [&](TLuaObjectWrapper* key, TLuaObjectWrapper*) {
    TLuaTable* d = vases->GetTable(key->GetString().CStr());
    if (d) mTables.emplace_back(d);
    entries.push_back({key->GetString(), d});
  });
  for (size_t i = 1; i <= entries.size(); ++i) {
    TLuaTable* d = entries[i - 1].description;
    if (!d) {
      // Takes the id that CreateVase would have used, so the numbering of the later vases does not
      // depend on a missing description.
      ++mItemCounter;
      continue;
    }
    const bool restored = !mFromGame && mHasRecord && static_cast<int>(i) == saved;
    // The best vase is set apart by its item name and a poise of 200. The change must be in the
    // table before CreateVase loads from it.
    if (static_cast<int>(i) == mBestVase) {
      d->SetString("name", d->GetString("name") + "_best");
      d->SetNumber("poise", 200);
    }
    // The record's poise already contains this vase's share. The preloaded mark keeps SelectVase
    // from adding it again, and added_poise tells how much to take off when another vase is
    // chosen.
    if (restored) {
      d->SetBool("preloaded", true);
      d->SetNumber("added_poise", bunchrecord::Get16(mRecord, bunchrecord::kVase + 2));
    }
    GVaseObject* vase = CreateVase(entries[i - 1].key, d);
    if (!vase) continue;
    mVases.push_back(vase);
    AddItem(vase);
    if (restored) SelectVase(vase);
  }
}

void GBunchWnd::CreateFlowersOnTable(const str& name, int table) {
  if (table < 0 || table >= static_cast<int>(mTableLayers.size())) return;
  GVManager* manager = LayerManager(mTableLayers[static_cast<size_t>(table)]);
  if (!manager) return;
  auto it = mGroups.find(name);
  // A group that already has flowers is left alone, so a second call cannot double it.
  if (it == mGroups.end() || !it->second.flowers.empty()) return;
  GBunchFlowerGroup& group = it->second;
  FactoryManagerScope scope(manager);
  TRandom random;
  random.Seed(AppTimeNow());
  // Spreads the group over about 20 degrees, starting at -10, with a random shift of half a step.
  // Four flowers give a step of 5 and angles near -10, -5, 0 and 5, each off by up to 2. Above 20
  // flowers the step is 0.
  const int step = group.count > 0 ? 20 / group.count : 0;
  int sum = 0;
  for (int i = 0; i < group.count; ++i) {
    if (GFlowerObject* flower = CreateFlower(name, false)) {
      flower->SetAngle(sum + RandomInt(random, step / -2, step / 2) - 10);
      flower->SetPivot(flower->GetPivot().x, flower->GetPivot().y);
      if (GVObject* v = flower->GetVisual()) {
        v->deltaZ = static_cast<float>(group.levelIndex + 1);
        v->dirty = true;
      }
      group.flowers.push_back(flower);
      AddItem(flower);
      mFlowers.push_back(flower);
    }
    // Moves on even if a flower could not be made, so the others keep their places in the fan.
    sum += step;
  }
  UpdateRemainText();
}

void GBunchWnd::CreateFlowersGroup(str name) {
  GVManager* manager = LayerManager(mBouquetLayer);
  // The script may call this at any time, but flowers placed straight into the bouquet need its
  // layer and a chosen vase.
  if (!manager || !mCurrentVase) return;
  auto it = mGroups.find(name);
  if (it == mGroups.end() || !it->second.flowers.empty()) return;
  GBunchFlowerGroup& group = it->second;
  FactoryManagerScope scope(manager);
  TRandom random;
  random.Seed(AppTimeNow());
  // The bouquet's fan is wider than the table's: 60 degrees from -30. Three flowers give a step of
  // 20 and angles near -30, -10 and 10, each off by up to 10.
  const int step = group.count > 0 ? 60 / group.count : 0;
  int sum = 0;
  for (int i = 0; i < group.count; ++i) {
    if (GFlowerObject* flower = CreateFlower(name, true)) {
      flower->SetAngle(sum + RandomInt(random, step / -2, step / 2) - 30);
      // Staggers the groups by level: 0 gets 150, 1 gets 100, 2 gets 50 and 3 gets 0. The pivot
      // goes down by this amount while the visual's offset grows by it, and lower levels also get
      // the greater depth.
      const float lift = static_cast<float>(150 - 50 * group.levelIndex);
      flower->SetPivot(flower->GetPivot().x, flower->GetPivot().y - lift);
      if (GVObject* v = flower->GetVisual()) {
        v->deltaY += lift;
        v->deltaZ = static_cast<float>(4 - group.levelIndex);
        v->dirty = true;
      }
      // Comes after the angle, pivot and offset are set, because the allowed turn depends on how
      // much stem lies below the vase's mouth.
      flower->KeepStemInVase();
      group.flowers.push_back(flower);
      AddItem(flower);
      mFlowers.push_back(flower);
    }
    sum += step;
  }
  UpdateRemainText();
}

// --- pointer input -----------------------------------------------------------------------------

TVec2 GBunchWnd::ItemPoint(TPoint point) const {
  TVec2 p(static_cast<float>(point.x), static_cast<float>(point.y));
  // Moves the origin from this window to the item layer: with the window at 20 and the layer at
  // 50, a window x of 100 becomes 70. Without an item layer the point stays as it is.
  if (mItemLayer) {
    const TRect layer = mItemLayer->GetGlobalRect();
    const TRect own = GetGlobalRect();
    p.x -= static_cast<float>(layer.left - own.left);
    p.y -= static_cast<float>(layer.top - own.top);
  }
  return p;
}

GBunchObject* GBunchWnd::FindItemAt(TVec2 itemPoint) {
  // Depths must lie above this start value to be found. The comparison below is strict, so among
  // items of equal depth the first one in mItems wins.
  float bestDepth = -1000.0f;
  GBunchObject* best = nullptr;
  for (auto& entry : mItems) {
    GBunchObject* item = entry.second;
    TVec2 p = itemPoint;
    if (GVObject* v = item->GetVisual()) {
      // The view origin is looked up per item, because the items live in the managers of different
      // layers, which may be scrolled differently.
      if (GVManager* m = v->GetManager(0)) {
        // The manager's view origin: a point on the window lies that far into its world.
        p.x += m->Viewport().left;
        p.y += m->Viewport().top;
      }
    }
    if (!item->HitTest(p)) continue;
    const float depth = item->GetDepth();
    if (bestDepth < depth) {
      bestDepth = depth;
      best = item;
    }
  }
  return best;
}

bool GBunchWnd::OnMouseDown(TPoint point) {
  GVInterfaceLayer::OnMouseDown(point);
  mPressedFlag = true;
  if (GBunchObject* item = FindItemAt(ItemPoint(point))) {
    // Set before OnPress, so that RemoveItem can clear it if the press leads to the item being
    // deleted. The item gets the window point here, while the drag calls get item points.
    mPressed = item;
    return item->OnPress(TVec2(static_cast<float>(point.x), static_cast<float>(point.y)));
  }
  return true;
}

bool GBunchWnd::OnMouseMove(TPoint point) {
  GVInterfaceLayer::OnMouseMove(point);
  const TVec2 itemPoint = ItemPoint(point);
  const TVec2 windowPoint(static_cast<float>(point.x), static_cast<float>(point.y));
  // A drag starts with the first move after a press on an item, with no minimum distance. That
  // move calls OnDragBegin alone, and OnDrag follows from the next one.
  if (mPressedFlag && mPressed) {
    if (mDraggingFlag) {
      mPressed->OnDrag(itemPoint);
    } else {
      mDraggingFlag = true;
      mPressed->OnDragBegin(itemPoint);
    }
  }
  GBunchObject* under = FindItemAt(itemPoint);
  if (under) under->OnHover(windowPoint);
  mHovered = under;
  // Enter and leave calls are held back during a drag, so items passed on the way do not react.
  // mLastEntered keeps its value, and the first move after the drop makes up for the change.
  if (mDraggingFlag) return true;
  if (under != mLastEntered) {
    if (mLastEntered) mLastEntered->OnLeave(windowPoint);
    if (under) under->OnEnter(windowPoint);
    mLastEntered = under;
  }
  return true;
}

bool GBunchWnd::OnMouseUp(TPoint point) {
  GVInterfaceLayer::OnMouseUp(point);
  const TVec2 itemPoint = ItemPoint(point);
  if (mDraggingFlag) {
    // The drop comes before the search below, so OnRelease goes to the item that lies under the
    // pointer once the dragged one has been put down. That need not be the item that was pressed.
    mDraggingFlag = false;
    if (mPressed) mPressed->OnDrop(itemPoint);
  }
  mPressedFlag = false;
  mPressed = nullptr;
  if (GBunchObject* under = FindItemAt(itemPoint))
    under->OnRelease(TVec2(static_cast<float>(point.x), static_cast<float>(point.y)));
  return true;
}

bool GBunchWnd::OnTimer() {
  GVInterfaceLayer::OnTimer();
  // Reports the opening to the tutorial once, on the second tick rather than during creation. The
  // second action tells the two modes apart.
  if (++mTicks == 2) {
    GLogicalMediator& hub = GLogicalMediator::Instance();
    hub.OnTutorialAction(nullptr, "bunch_opened");
    hub.OnTutorialAction(nullptr, str("bunch_opened_") + (mFromGame ? "game" : "gallery"));
  }
  return true;
}

// --- items -------------------------------------------------------------------------------------

GBunchObject* GBunchWnd::FindItemByName(const str& name) {
  for (auto& entry : mItems) {
    if (entry.second->GetItemName() == name) return entry.second;
  }
  return nullptr;
}

bool GBunchWnd::GetItemBounds(const str& name, float* left, float* top, float* right, float* bottom) {
  GBunchObject* item = FindItemByName(name);
  GVObject* v = item ? item->GetVisual() : nullptr;
  GVManager* m = v ? v->GetManager(0) : nullptr;
  if (!m) return false;
  // Pending changes are applied before the bounds are read. The output values are written only
  // when true is returned.
  v->UpdateVisual();
  GVRect r = v->GetBounds(nullptr, true);
  // Goes from the manager's world to the global rectangle's coordinates: a left edge of 300, a
  // view origin of 100 and an owner at 50 give 250.
  float dx = -m->Viewport().left, dy = -m->Viewport().top;
  if (TWindow* owner = m->GetOwnerWindow()) {
    const TRect g = owner->GetGlobalRect();
    dx += static_cast<float>(g.left);
    dy += static_cast<float>(g.top);
  }
  *left = r.left + dx;
  *top = r.top + dy;
  *right = r.right + dx;
  *bottom = r.bottom + dy;
  return true;
}

void GBunchWnd::MoveFlowerToBunch(GFlowerObject* flower) {
  ++mInVaseCount;
  GVObject* v = flower->GetVisual();
  GVManager* target = LayerManager(mBouquetLayer);
  if (!v || !target) return;
  GVManager* from = v->GetManager(0);
  // A flower already in the bouquet stops here, since the removal below would otherwise take it
  // out of its own layer. For the others, adding comes before removing, so the visual is never
  // without a manager.
  if (from == target) return;
  v->AddToManager(target, true);
  if (from) v->RemoveFromManager(from, true);
}

void GBunchWnd::HighlightFlower(int id) {
  for (auto& entry : mGroups) {
    for (GFlowerObject* flower : entry.second.flowers) {
      if (GVObject* v = flower->GetVisual()) {
        // The flower with this id stays opaque and the rest fade to half. EndFlowerDrag must
        // follow to bring them back.
        v->alpha = flower->GetId() == id ? 1.0f : 0.5f;
        v->dirty = true;
      }
    }
  }
}

void GBunchWnd::EndFlowerDrag() {
  for (auto& entry : mGroups) {
    for (GFlowerObject* flower : entry.second.flowers) {
      if (GVObject* v = flower->GetVisual()) {
        v->alpha = 1.0f;
        v->dirty = true;
      }
    }
  }
  GLogicalMediator::Instance().OnTutorialAction(nullptr, "bunch_flower_drag_end");
}

bool GBunchWnd::CountTouchedFlower() {
  ++mTouchedCount;
  // True at the moment the count reaches the number of flowers. The caller must count each flower
  // once, as nothing here checks for repeats.
  return mTouchedCount == static_cast<int>(mFlowers.size());
}

void GBunchWnd::SelectVase(GVaseObject* vase) {
  if (!vase || vase == mCurrentVase) return;
  const bool preloaded = vase->IsPreloaded();
  if (!preloaded) GLogicalMediator::Instance().PlaySoundEvent("vase_select", 0);
  if (GVaseObject* previous = mCurrentVase) {
    previous->Advance();
    // The old vase's share is taken off before the new one's is added, because IncPoise cuts at
    // the maximum. With 950 of 1000, an old share of 100 and a new one of 200, this gives 850 and
    // then 1000. The other order would end at 900.
    IncPoise(-previous->GetAddedPoise(), !previous->IsPreloaded());
    // Once put aside, a preloaded vase counts as an ordinary one: choosing it again adds its poise
    // and plays the sound. Taking off its saved share above leaves the bonus money alone.
    previous->SetPreloaded(false);
  }
  mCurrentVase = vase;
  vase->Advance();
  // Stores what was really added, which can be less than the vase's poise near the maximum, so a
  // later change takes off exactly that much.
  if (!preloaded) vase->SetAddedPoise(IncPoise(vase->GetPoise(), true));
  UpdateRemainText();
  if (!preloaded && vase->GetPoise() > 0) PlayPraiseEffect();
}

void GBunchWnd::MoveAccessoryStock(const str& name, int delta) {
  // The level's stock and the action planner each keep a count of the product, so both are told of
  // the same change.
  if (GLevelAccessories* stock = GetBunchGame()->GetAccessories()) stock->Add(name, delta);
  if (GActionPlannerBase* planner = GLogicalMediator::Instance().GetActionPlanner())
    planner->AddProduct(name, delta, false);
}

void GBunchWnd::CreateAccessory(str name, float addedPoise) {
  GVManager* itemManager = LayerManager(mItemLayer);
  // An accessory needs a chosen vase and at least one flower in it. That is why RebuildFromRecord
  // restores the accessory after the flowers.
  if (!itemManager || !mCurrentVase || mInVaseCount < 1) return;
  TLuaTable* d = Description("accessories", name);
  if (!d) return;
  auto slot = mSlots.find(name);
  if (slot == mSlots.end()) return;
  const GLevelAccessories::Accessory* stock = slot->second.stock;
  if (mFromGame && (!stock || stock->count <= 0)) return;
  GVManager* manager = itemManager;
  const str layerName = d->GetString("vlayer", "");
  auto layer = mLayers.find(layerName);
  // The description may name a layer of its own. An unknown name, or a layer without a manager,
  // leaves the accessory in the item layer.
  if (layer != mLayers.end() && LayerManager(layer->second)) manager = LayerManager(layer->second);
  {
    FactoryManagerScope scope(manager);
    ++mItemCounter;
    // A bouquet has one accessory at a time. The old one goes first, which gives back its stock
    // and takes off its poise before the new one is loaded.
    RemoveAccessory();
    // The accessory whose id was drawn as the best gets its poise here: the stock's own value, or
    // 200 in gallery mode, where there is no stock.
    if (static_cast<int>(d->GetNumber("id", 0)) == mBestAccessoryId)
      d->SetNumber("poise", stock ? stock->poise : 200);
    // A positive value comes from a saved record and tells Load what this accessory had already
    // added.
    if (addedPoise > 0) d->SetNumber("added_poise", addedPoise);
    auto* accessory = new GAccessoryObject(this, stock);
    if (accessory->Load(name, mItemCounter, d)) {
      AddItem(accessory);
      mCurrentAccessory = accessory;
      // The stock falls only after a successful load, so an accessory that could not be made costs
      // nothing.
      if (mFromGame) MoveAccessoryStock(name, -1);
    } else {
      delete accessory;
    }
  }
  UpdateRemainText();
}

void GBunchWnd::RemoveAccessory() {
  GAccessoryObject* accessory = mCurrentAccessory;
  if (!accessory) return;
  const str name = accessory->GetDescriptionName();
  if (mFromGame && accessory->GetStock() && mSlots.count(name)) MoveAccessoryStock(name, +1);
  // The added poise has to be read before RemoveItem, which deletes the accessory.
  IncPoise(-accessory->GetAddedPoise(), true);
  RemoveItem(accessory->GetId());
  mCurrentAccessory = nullptr;
  UpdateRemainText();
}

void GBunchWnd::RemoveItem(int id) {
  auto it = mItems.find(id);
  if (it == mItems.end()) return;
  GBunchObject* item = it->second;
  // Fields that may still point at the item are cleared before it is deleted. Otherwise the next
  // mouse event would call into freed memory.
  if (mPressed == item) mPressed = nullptr;
  if (mHovered == item) mHovered = nullptr;
  if (mLastEntered == item) mLastEntered = nullptr;
  if (mCurrentAccessory == item) mCurrentAccessory = nullptr;
  if (auto* flower = dynamic_cast<GFlowerObject*>(item)) mFlowers.remove(flower);
  mItems.erase(it);
  delete item;
}

void GBunchWnd::UpdateRemainText() {
  // Decides on the ready button: a vase must be chosen and the flowers must satisfy
  // IsBouquetComplete.
  const bool canSell = mCurrentVase && IsBouquetComplete();
  bool soldOut = false;
  GUpgradesManagerBase* upgrades = GLogicalMediator::Instance().GetUpgradesManager();
  for (auto& entry : mSlots) {
    GBunchAccessorySlot& slot = entry.second;
    // A slot is in one of three states: in stock, with its count shown; sold out, with the button
    // hidden; or without stock data as in the gallery, where 99 is shown and the button for buying
    // more is hidden.
    if (slot.stock && slot.stock->count > 0) {
      if (slot.button) slot.button->SetVisible(true);
      if (slot.label) slot.label->SetText(str::Format("%d", slot.stock->count));
      if (upgrades) upgrades->OnProductIn(entry.first);
    } else if (slot.stock) {
      if (slot.button) slot.button->SetVisible(false);
      if (slot.label) slot.label->SetText(str());
      if (upgrades) upgrades->OnProductOut(entry.first);
      soldOut = true;
    } else {
      if (slot.button) slot.button->SetVisible(true);
      if (slot.label) slot.label->SetText("99");
      if (mBuyDecorsButton) mBuyDecorsButton->SetVisible(false);
    }
  }
  // One sold-out accessory is enough to make the buy button blink.
  if (mBuyDecorsButton) mBuyDecorsButton->OnControlEvent(soldOut ? kGVEventBlink : kGVEventNormal);
  if (mReadyButton) mReadyButton->SetEnabled(canSell, true);
  UpdatePrice();
}

int GBunchWnd::GetPrice() {
  if (!mFromGame || !mOrder) return 0;
  GBunchGame* game = GetBunchGame();
  // Adds up the delivered flowers in a wide type, so the products cannot overflow an int. With 5
  // ordered, 1 missing and a score of 30, a line gives 120.
  long long earned = 0;
  for (const GOrderLine& line : mOrder->lines) {
    const int delivered = line.amount - line.missing;
    if (delivered > 0) earned += static_cast<long long>(delivered) * game->GetProductScore(line.name);
  }
  // The last argument is true only when the order was filled and all its flowers stand in the
  // vase, so the price can change as flowers are moved.
  return OrderPayment(*mOrder, earned, IsBouquetComplete() && mOrder->isFull);
}

void GBunchWnd::UpdatePrice() {
  if (!mPriceLabel || !mFromGame || !mOrder) return;
  mPriceLabel->SetText("#" + LabelText("bunch_price", str::Format("%d", GetPrice())));
}

bool GBunchWnd::IsBouquetComplete() const {
  const bool anyInVase =
      std::any_of(mFlowers.begin(), mFlowers.end(), [](GFlowerObject* f) { return f->IsInVase(); });
  if (!anyInVase) return false;
  // In game mode the bouquet is what the order asks for: every ordered flower delivered and in
  // the vase (a partial bouquet is no sale of the whole order).
  if (!mFromGame || !mOrder) return true;
  for (const GOrderLine& line : mOrder->lines) {
    if (line.amount <= 0) continue;
    auto group = mGroups.find(line.name);
    if (group == mGroups.end()) return false;
    int inVase = 0;
    for (GFlowerObject* flower : group->second.flowers) inVase += flower->IsInVase() ? 1 : 0;
    // Measured against the ordered amount, not the delivered one: a group of 4 for an order of 5
    // fails even with all 4 in the vase.
    if (inVase < line.amount) return false;
  }
  return true;
}

void GBunchWnd::AutoArrangeBunch() {
  if (!mCurrentVase) {
    for (GVaseObject* vase : mVases) {
      // Picks the first vase that has no poise of its own, so automatic arranging does not hand
      // the player the best vase. A vase already chosen is kept.
      if (vase->GetPoise() <= 0) {
        SelectVase(vase);
        break;
      }
    }
  }
  // A press may move the flower between layers; walk a copy.
  std::vector<GFlowerObject*> flowers(mFlowers.begin(), mFlowers.end());
  for (GFlowerObject* flower : flowers) {
    if (!flower->IsInVase()) flower->OnPress(TVec2(0, 0));
  }
}

void GBunchWnd::OnCancelBunch() {
  // Must come before the poise is reset, because removing the accessory lowers the order's poise.
  // The other way round, its share would be missing from the opening value.
  RemoveAccessory();
  if (mOrder) mOrder->poise = mPoiseAtOpening;
}

void GBunchWnd::OnSellBouquet() {
  if (!mFromGame || !mOrder) return;
  for (GOrderLine& line : mOrder->lines) {
    auto group = mGroups.find(line.name);
    if (group == mGroups.end()) continue;
    int inVase = 0;
    for (GFlowerObject* flower : group->second.flowers) inVase += flower->IsInVase() ? 1 : 0;
    // Flowers delivered but not used: 6 in the group with 4 in the vase leaves 2. With none left
    // over, the line's field is not touched.
    const int leftover = group->second.count - inVase;
    if (leftover >= 1) line.leftover = leftover;
  }
}

// --- scoring -----------------------------------------------------------------------------------

float GBunchWnd::IncPoise(float delta, bool bonus) {
  // Returns the part of delta that really took effect, which callers keep in order to undo it
  // later. Without an order or a record nothing is stored and delta comes back unchanged.
  str face = "default";
  float applied = delta;
  float poise = 0;
  // Keeps the poise between 0 and the maximum and corrects the applied part. 950 + 200 with a
  // maximum of 1000 gives 1000 and 50 applied; 30 - 100 gives 0 and -30 applied.
  auto apply = [&](float value, float maximum) {
    value += delta;
    if (value > maximum) {
      applied = delta - (value - maximum);
      value = maximum;
    } else if (value < 0) {
      applied = delta - value;
      value = 0;
    }
    return value;
  };
  if (mFromGame && mOrder) {
    mOrder->poise = apply(mOrder->poise, mOrder->maxPoise);
    poise = mOrder->poise;
    face = mOrder->clientType ? mOrder->clientType->key : str("default");
  } else if (!mFromGame && mHasRecord) {
    poise = apply(RecordPoise(), 1000.0f);
    SetRecordPoise(poise);
    GGameData* data = GLogicalMediator::Instance().GetGameData();
    const str name = data ? data->GetBunchObjectName(mRecord.bytes[bunchrecord::kClientId], 0) : str();
    face = name.IsEmpty() ? str("default") : name;
  }
  // The direction of the change and the line of 800 choose the face's transition. A delta of 0, as
  // for a vase without poise, counts as a fall here.
  const char* suffix = delta > 0 ? (poise >= 800 ? "_happy" : "_happy-to-normal")
                                 : (poise >= 800 ? "_angry-to-happy" : "_angry-to-normal");
  const str state = face + suffix;
  if (mFace) {
    mFace->SetAnimState(GVStateKey(face + "_normal"));
    mFace->SetAnimState(GVStateKey(state));
  }
  GLOG(kLogInfo, kModule,
       str::Format("IncPoise(%d) = %d (%s)", static_cast<int>(delta), static_cast<int>(poise), state.CStr()));
  if (!mFromGame && bonus) {
    // Each 200 points of poise are worth 100 of money, so 150 applied points give 75. Poise cut
    // off at the maximum earns nothing. The sum stays a float so that small parts are not lost
    // between changes.
    mBonusMoney += applied * 100.0f / 200.0f;
    if (mBonusMoney < 0) mBonusMoney = 0;
    if (mBonusLabel)
      mBonusLabel->SetText("#" + LabelText("bonus_money", str::Format("%d", static_cast<int>(mBonusMoney))));
  }
  UpdateStars();
  UpdatePrice();
  return applied;
}

void GBunchWnd::UpdateStars() {
  if (!mPoiseImage) return;
  float step = 100, value = 0;
  if (mFromGame && mOrder) {
    step = mOrder->poiseStep;
    value = mOrder->poise;
  } else if (!mFromGame && mHasRecord) {
    value = RecordPoise();
  }
  // Half steps are rounded: with a step of 100, a poise of 270 gives 2 whole steps and a rest of
  // 70, so 3 stars.
  const int stars = bunchrecord::Stars(value, step);
  if (stars == mShownStars) return;
  GVStateKey transition;
  // A negative mShownStars means nothing has been shown yet, so the first display has no
  // transition.
  if (mShownStars >= 0) {
    // The transition is named after the higher of the two counts: going from 3 to 5 uses star_5
    // with earn, and going back from 5 to 3 uses star_5 with lost.
    transition = GVStateKey(str::Format("star_%d", stars < mShownStars ? mShownStars : stars));
    transition.AppendWordId(TStateNames::Instance().GetWordId(stars < mShownStars ? "lost" : "earn", false));
  }
  mPoiseImage->SetAnimState(GVStateKey(str::Format("star_%d", stars)));
  mPoiseImage->SetAnimState(transition);
  mShownStars = stars;
}

void GBunchWnd::PlayPraiseEffect() {
  if (mFiveStar) {
    // Particle scripts with a Start function are started through it, and the others through their
    // gActive flag. The sound below plays even without the particle window.
    if (TScript* script = mFiveStar->GetParticleSystem()->GetScript())
      script->DoLuaString("if(Start) then Start(); else gActive = true; end;");
  }
  GLogicalMediator::Instance().PlaySoundEvent("perfect_bouquet", 0);
}

// --- gallery -----------------------------------------------------------------------------------

namespace {

GGallery* Gallery() { return dynamic_cast<GGallery*>(GLogicalMediator::Instance().GetGallery()); }

int Truncate(float v) { return GVTruncate(v); }

// The kinds used in this file are 0 for clients, 1 for flowers, 2 for vases and 3 for accessories.
// An id of 0 stands for none, which is also the answer without game data.
unsigned char BunchId(const str& name, int kind) {
  GGameData* data = GLogicalMediator::Instance().GetGameData();
  return data ? data->GetBunchObjectId(name, kind) : 0;
}

str BunchName(unsigned char id, int kind) {
  GGameData* data = GLogicalMediator::Instance().GetGameData();
  return data ? data->GetBunchObjectName(id, kind) : str();
}

// The order's poise on the record's scale, where ten stars are kRecordPoiseMax: the gallery then
// shows the stars this screen showed, and an edit from the gallery starts from them.
float GalleryPoise(const GOrder& order) {
  const float max = bunchrecord::kRecordPoiseMax;
  // Scales by the order's own maximum: 600 of 800 becomes 750 of 1000. Without a positive maximum
  // the poise is taken as it is, and the result is then held between 0 and 1000.
  const float poise = order.maxPoise > 0 ? order.poise * max / order.maxPoise : order.poise;
  return std::max(0.0f, std::min(poise, max));
}

// A new picture name that no picture file and no record of the gallery bears.
str NewPictureName(GGallery* gallery, int level, int order) {
  str name = GalleryPictureName(level, order);
  const str base = name;
  auto used = [gallery](const str& n) {
    return (gallery && gallery->IsNameUsed(n)) || FileExists(GalleryPictureFile(n));
  };
  // Tries the suffixes _2 to _99 after the plain name. The name must be shorter than the record's
  // name field, so a long one gives way to a compact form: level 7, order 12 and n = 2 make
  // i007_12_2.
  for (int n = 2; used(name) && n < 100; ++n) {
    name = base + str::Format("_%d", n);
    if (static_cast<size_t>(name.Length()) >= GGalleryRecord::kNameSize) name = str::Format("i%03d_%d_%d", level, order, n);
  }
  return name;
}

// Flushes a written file to the disk.
bool SyncFile(const str& resolved) {
  int fd = OpenRegularFile(resolved.CStr(), O_RDONLY);
  if (fd < 0) return false;
  // The result is kept until after the close, so the descriptor is released whether or not the
  // flush worked.
  bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

// Writes the texture as the picture through a temporary file, flushed and renamed over the
// old one.
bool SavePicture(TTexture* texture, const str& file) {
  const str temp = file + ".part.jpg";
  if (!texture->Save(temp, 1.0f)) return false;
  const str from = ResolvePath(temp, false), to = ResolvePath(file, false);
  // The data is flushed before the rename, so the final name does not come to stand for a
  // half-written file after a crash. A failure at any step removes the temporary file and leaves
  // the old picture as it was.
  if (from.IsEmpty() || to.IsEmpty() || !SyncFile(from) || std::rename(from.CStr(), to.CStr()) != 0) {
    FileDelete(temp);
    return false;
  }
  return true;
}

std::function<bool(const str&)>& PictureWriterForTesting() {
  // Empty unless a test sets it. SaveBunchToGallery then draws the real picture.
  static std::function<bool(const str&)> writer;
  return writer;
}

}  // namespace

void GBunchWnd::SaveBunchToGallery() {
  using namespace bunchrecord;
  // The level number is also the mark of a used record, and 0 means there is nothing to save
  // under, so no bonus is paid either.
  const int level = mFromGame ? GetBunchGame()->GetLevelNumber() : (mHasRecord ? mRecord.bytes[kLevel] : 0);
  if (level == 0) return;
  GGallery* gallery = Gallery();
  if (!mFromGame) {
    // Pays whole units only: 74.9 pays 74.
    const int m = static_cast<int>(mBonusMoney);
    if (m > 0) {
      const int r = GPlayerProfile::Instance().IncMoney(m);
      const str spaces(std::string(37, ' ').c_str());
      // The script keeps its own totals, so they are raised by the same amount as the profile.
      // galleryBonus may not exist yet and is then created with this value.
      const str text = str::Format("gGlobalPlayerInfo.gTotalScore = gGlobalPlayerInfo.gTotalScore + %d;", m) + spaces +
                       "if(gGlobalPlayerInfo.galleryBonus) then" + spaces +
                       str::Format("gGlobalPlayerInfo.galleryBonus = gGlobalPlayerInfo.galleryBonus + %d;", m) +
                       spaces + "else" + spaces + str::Format("gGlobalPlayerInfo.galleryBonus = %d;", m) + spaces +
                       "end;";
      if (mScript) mScript->DoLuaString(text);
      GLOG(kLogInfo, kModule, str::Format("Bonus money = %d (%d)", m, r));
      // Paid once: a second save of the same improvements pays nothing.
      mBonusMoney = 0;
    }
  }
  GGalleryRecord record;
  GGallery::ClearRecord(&record);
  record.bytes[kLevel] = static_cast<uint8_t>(level);
  if (mFromGame) {
    // The record has one byte for the order's id, so just the low eight bits are kept: 300 is
    // stored as 44.
    record.bytes[kOrderId] = static_cast<uint8_t>(mOrder ? mOrder->id & 0xff : 0);
    record.bytes[kClientId] = mOrder && mOrder->clientType ? BunchId(mOrder->clientType->key, 0) : 0;
    PutFloat(&record, kPoise, mOrder ? GalleryPoise(*mOrder) : 0.0f);
  } else if (mHasRecord) {
    record.bytes[kOrderId] = mRecord.bytes[kOrderId];
    record.bytes[kClientId] = mRecord.bytes[kClientId];
    PutFloat(&record, kPoise, RecordPoise());
  }
  record.bytes[kBestAccessory] = static_cast<uint8_t>(mBestAccessoryId);
  record.bytes[kBestVase] = static_cast<uint8_t>(mBestVase);
  // Layout shared by the vase and the accessory: the id at 0, the added poise at 2, and the x and
  // y offsets at 4 and 6. CreateVases and RebuildFromRecord read the poise back from the same
  // place, so both sides must change together.
  auto putItem = [&](size_t at, GBunchObject* item, int kind, float added) {
    record.bytes[at] = BunchId(item->GetDescriptionName(), kind);
    Put16(&record, at + 2, Truncate(added));
    if (GVObject* v = item->GetVisual()) {
      Put16(&record, at + 4, Truncate(v->deltaX));
      Put16(&record, at + 6, Truncate(v->deltaY));
    }
  };
  if (mCurrentAccessory) putItem(kAccessory, mCurrentAccessory, 3, mCurrentAccessory->GetAddedPoise());
  if (mCurrentVase) putItem(kVase, mCurrentVase, 2, mCurrentVase->GetAddedPoise());
  size_t slot = 0;
  for (auto& entry : mGroups) {
    for (GFlowerObject* flower : entry.second.flowers) {
      // The 20 slots of 20 bytes start at 44 and end at 444, where the vase begins, so one more
      // flower would overwrite it. The break leaves the inner loop, and each later group stops at
      // the same test.
      if (slot >= kMaxFlowers) break;
      const size_t at = kFlowers + kSlotSize * slot++;
      record.bytes[at] = BunchId(flower->GetDescriptionName(), 1);
      record.bytes[at + 1] = flower->IsInVase() ? 1 : 0;
      record.bytes[at + 2] = flower->IsTouched() ? 1 : 0;
      if (GVObject* v = flower->GetVisual()) {
        Put16(&record, at + 4, Truncate(v->deltaX));
        Put16(&record, at + 6, Truncate(v->deltaY));
        PutFloat(&record, at + 8, v->deltaZ);
        PutFloat(&record, at + 12, v->rotate);
      }
      Put16(&record, at + 16, Truncate(flower->GetPivot().x));
      Put16(&record, at + 18, Truncate(flower->GetPivot().y));
    }
  }
  record.bytes[kFlowerCount] = static_cast<uint8_t>(slot);

  // A picture is never written over one a stored record names: each save makes a picture of a
  // new name first, then the record that names it is stored, then the old picture goes. A kill
  // at any point leaves every stored record with its own picture (at worst a picture no record
  // names).
  const str name = NewPictureName(gallery, level, record.bytes[kOrderId]);
  GGallery::SetRecordName(&record, name);
  const str file = GalleryPictureFile(name);
  const bool made = PictureWriterForTesting() ? PictureWriterForTesting()(file) : MakePicture(file);
  if (!made) GLOG(kLogError, kModule, "Bouquet picture not made: " + file);
  // A bouquet made in the game is new: it waits in the gallery as a pending record and replaces
  // nothing, so there is no old picture to remove.
  if (mFromGame) {
    if (gallery) gallery->AddPendingRecord(record);
    return;
  }
  // Read before mRecord is overwritten below, after which the old picture's name would be lost.
  const str oldName = mHasRecord ? mRecord.Name() : str();
  const int selected = gallery ? gallery->GetSelection() : -1;
  const bool replaced = gallery && gallery->ReplaceRecord(selected, record) == 0;
  // The copy follows what was saved, so another save from this screen starts from the new record
  // and its picture name.
  if (mHasRecord) mRecord = record;
  // If the gallery did not take the record, the stored one still names the old picture, which
  // therefore has to stay.
  if (!replaced) return;
  gallery->SaveForCurrentUser();
  // The old name comes from save data: only a safe name that no other record bears is deleted.
  if (IsSafePictureName(oldName) && oldName != name && !gallery->IsNameUsed(oldName, -1)) {
    FileDelete(GalleryPictureFile(oldName));
  }
}

void SetBouquetPictureWriterForTesting(std::function<bool(const str& file)> writer) {
  PictureWriterForTesting() = std::move(writer);
}

namespace {

bool Within(const GVObject* object, const GVObject* root) {
  // Walks up the parents, so the parts of an item count as the item. A null root matches nothing,
  // which keeps the filter right when there is no vase or accessory.
  for (; root && object; object = object->Parent()) {
    if (object == root) return true;
  }
  return false;
}

}  // namespace

void GBunchWnd::DrawPictureItems() {
  // Of the vases and decorations only the chosen vase and the tied decoration are in the
  // picture, over the stems as on the screen; the shelf's other vases stay out.
  const GVObject* vase = mCurrentVase ? mCurrentVase->GetVisual() : nullptr;
  const GVObject* decor = mCurrentAccessory ? mCurrentAccessory->GetVisual() : nullptr;
  auto chosen = [vase, decor](const GVObject* o) { return Within(o, vase) || Within(o, decor); };
  GVManager* first = vase ? vase->GetManager(0) : nullptr;
  GVManager* second = decor ? decor->GetManager(0) : nullptr;
  if (first) first->Draw(chosen);
  // When both items share one manager, the first call has already drawn them, as the filter lets
  // both through. Otherwise the accessory is drawn after the vase and so over it.
  if (second && second != first) second->Draw(chosen);
}

bool GBunchWnd::MakePicture(const str& file) {
  TRenderFront* front = TRenderFront::Existing();
  if (!front) return false;
  // The bouquet is first drawn at screen size on a page of its own, and a part of that page is
  // then scaled down to the small picture.
  std::shared_ptr<TTexture> page = TTexture::CreateBlank(800, 600, 0);
  if (!page || !front->BeginRenderTarget(page, 0)) return false;
  const float white[4] = {1, 1, 1, 1};
  front->FillRect(TRect(0, 0, page->GetWidth(), page->GetHeight()), white);
  // End2d is called only if Begin2d succeeded, which keeps the two in balance. The same holds for
  // the second pass.
  const bool began = front->Begin2d();
  if (TWindow* bouquet = FindChild("bunch_flowers_layer", -1)) {
    bouquet->MoveTo(bouquet->GetRect().left - GetRect().left, bouquet->GetRect().top);
    bouquet->DrawTree(0);
  }
  DrawPictureItems();
  if (began) front->End2d();
  front->EndRenderTarget();
  std::shared_ptr<TTexture> picture = TTexture::CreateBlank(103, 89, TTexture::kAlpha);
  if (!picture) return false;
  if (front->BeginRenderTarget(picture, 0)) {
    front->FillRect(TRect(0, 0, picture->GetWidth(), picture->GetHeight()), white);
    const bool in2d = front->Begin2d();
    TDrawSpec spec(TVec2(0, 0), 1.0f, 0.225f, TDrawSpec::kSourceRect | TDrawSpec::kPivot);
    // The part cut out is 460 by 400. Scaled by 0.225 it measures 103.5 by 90, which just covers
    // the picture's 103 by 89.
    spec.mSourceRect = TRect(180, 120, 640, 520);
    spec.mPivot = TVec2(0, 0);
    page->Draw(spec);
    if (in2d) front->End2d();
    front->EndRenderTarget();
  }
  return SavePicture(picture.get(), file);
}

void GBunchWnd::RebuildFromRecord() {
  using namespace bunchrecord;
  GVManager* bouquet = LayerManager(mBouquetLayer);
  if (!bouquet || !mHasRecord) return;
  // The count comes from save data and may be any byte value. It is held to 20 because a slot
  // beyond that would read the vase's bytes as a flower.
  const int count = std::min<int>(mRecord.bytes[kFlowerCount], static_cast<int>(kMaxFlowers));
  int made = 0;
  // First pass: makes one group per flower name, numbered in order of appearance, so that A, B, A
  // gives A level 0 and B level 1. The second pass needs these levels to find each flower's table.
  for (int k = 0; k < count; ++k) {
    const str name = BunchName(mRecord.bytes[kFlowers + kSlotSize * k], 1);
    if (name.IsEmpty() || mGroups.count(name)) continue;
    GBunchFlowerGroup group;
    group.levelIndex = made++;
    group.name = name;
    group.count = 1;
    mGroups[name] = group;
  }
  for (int k = 0; k < count; ++k) {
    const size_t at = kFlowers + kSlotSize * static_cast<size_t>(k);
    const str name = BunchName(mRecord.bytes[at], 1);
    if (name.IsEmpty()) {
      GLOG(kLogWarning, kModule, str::Format("Gallery flower id %d unknown: skipped", mRecord.bytes[at]));
      continue;
    }
    const bool inVase = mRecord.bytes[at + 1] == 1;
    auto group = mGroups.find(name);
    // Flowers in the vase go to the bouquet layer, and the others to the table of their group's
    // level. If that table does not exist, the bouquet layer takes them as well.
    GVManager* manager = bouquet;
    if (!inVase && group != mGroups.end()) {
      const int table = group->second.levelIndex;
      if (table < static_cast<int>(mTableLayers.size()) && LayerManager(mTableLayers[static_cast<size_t>(table)]))
        manager = LayerManager(mTableLayers[static_cast<size_t>(table)]);
    }
    FactoryManagerScope scope(manager);
    GFlowerObject* flower = CreateFlower(name, inVase);
    if (!flower) continue;
    if (GVObject* v = flower->GetVisual()) v->rotate = GetFloat(mRecord, at + 12);
    flower->SetPivot(Get16(mRecord, at + 16), Get16(mRecord, at + 18));
    if (GVObject* v = flower->GetVisual()) {
      // Written after SetPivot, so the saved offsets are what remains whatever the pivot change
      // does to the visual.
      v->deltaX = Get16(mRecord, at + 4);
      v->deltaY = Get16(mRecord, at + 6);
      v->deltaZ = GetFloat(mRecord, at + 8);
      v->dirty = true;
    }
    // GFlowerObject has no setter for its touched flag, so a flower saved as touched goes through
    // the start of a drag instead.
    if (mRecord.bytes[at + 2] == 1) flower->OnDragBegin(TVec2(0, 0));
    if (group != mGroups.end()) group->second.flowers.push_back(flower);
    AddItem(flower);
    mFlowers.push_back(flower);
  }
  // Comes last, since CreateAccessory wants a chosen vase and a flower in it. An id of 0 means
  // that no accessory was tied, and the saved share of the poise goes along so that it can be
  // taken off later.
  const unsigned char accessory = mRecord.bytes[kAccessory];
  const str accessoryName = accessory ? BunchName(accessory, 3) : str();
  if (!accessoryName.IsEmpty()) CreateAccessory(accessoryName, Get16(mRecord, kAccessory + 2));
}
