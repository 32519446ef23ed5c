/*
 * Runs a level character: it carries goods, shows them in its hands, lifts and sets down plants,
 * and plays idle animations. Goods sit in the base class's product store, while mCarriedUnits
 * keeps the pot space they take up; adding or removing goods changes the store first, then the
 * units, and then redraws the hands from the store. Load reads the type's data and Init layers
 * instance and saved values over it. Tick counts down to idle animations, and the end of a task
 * without a listener frees the character and may ask the planner for the next command. Placing and
 * lifting plants runs scripts, so objects are found again by id afterwards.
 */
#include "src/level/levelhelpers.h"
#include "src/level/personage.h"

#include <algorithm>
#include <memory>

#include "core/script/luadata.h"
#include "core/script/luawrap.h"
#include "core/script/script.h"
#include "lua/lua.h"
#include "src/game/gamedata.h"
#include "src/game/level.h"
#include "src/game/levelstats.h"
#include "src/game/mediator.h"
#include "src/game/objectfactory.h"
#include "src/gv/gvobject.h"
#include "src/gv/statenames.h"
#include "src/level/lifecycleobject.h"
#include "src/level/logicalscene.h"
#include "src/level/objectcontainer.h"
#include "src/level/navgrid.h"
#include "src/level/productstock.h"
#include "src/objects/simpleobject.h"

namespace {

// Cuts off the fraction, so 2.9 gives 2 and -1.5 gives -1. Casting a double outside the int range
// is undefined in C++, so such values become 0; NaN fails both comparisons and ends up there too.
int TruncToInt(double v) {
  if (!(v > -2147483648.0 && v < 2147483648.0)) return 0;
  return static_cast<int>(v);
}

GGameData* GameData() { return GObjectFactory::Instance().GetGameData(); }

// The object shown in hand for a held product (empty: none; "product" is decided by its items).
str HandObjectOf(const str& product) {
  // Both seed kinds share one picture. A picture added here also belongs in kHandObjects, or it
  // would stay visible when the crate is shown.
  static const char* const kHands[][2] = {
      {"ground", "shovel"},   {"water", "leika"},         {"seed", "seeds"},
      {"hothouse_seed", "seeds"}, {"cola", "cola"},       {"scarycrow", "scarycrow"},
      {"ladybird", "ladybird"}, {"birdies", "birdies"},   {"butter", "butter"},
      {"milk", "milk"},       {"dry_plant", "dry_plant"}, {"fresh_plant", "fresh_plant"},
      {"packed_ground", "packed_ground"}};
  for (const auto& hand : kHands) {
    if (product == hand[0]) return hand[1];
  }
  return str();
}

// The pictures RebuildHandAnim hides one by one when it shows the crate.
const char* const kHandObjects[] = {"shovel", "leika", "cola", "seeds", "scarycrow", "ladybird", "birdies",
                                    "butter", "milk", "dry_plant", "fresh_plant", "packed_ground"};

// Adds to the set without clearing it, which lets Init extend the lists that Load read from the
// type. A null table or a missing list leaves the set as it was.
void ReadSceneList(TLuaTable* table, const char* key, std::set<str>& out) {
  std::unique_ptr<TLuaTable> list(table ? table->GetTable(key) : nullptr);
  if (!list) return;
  int n = list->GetN();
  for (int i = 1; i <= n; ++i) {
    // A successful push leaves the value on the Lua stack, so every pass that gets beyond this
    // line must pop exactly once, string or not.
    if (!list->PushFieldAt(i)) continue;
    lua_State* L = list->GetState();
    bool isString = lua_type(L, -1) == LUA_TSTRING;
    str value = isString ? LuaToStr(L, -1) : str();
    lua_pop(L, 1);
    if (isString) out.insert(value);
  }
}

}  // namespace

GPersonage::GPersonage() = default;
GPersonage::~GPersonage() = default;

GGameObject* GPersonage::Create() { return new GPersonage(); }

// Copies the type data by hand on top of CopyFrom. A new field filled by Load has to be added here
// too, or clones would start without it.
GGameObject* GPersonage::Clone() const {
  auto* copy = new GPersonage();
  copy->CopyFrom(*this);
  copy->mBannedScenes = mBannedScenes;
  copy->mAllowedScenes = mAllowedScenes;
  copy->mFreeAnimations = mFreeAnimations;
  copy->mPotCount = mPotCount;
  copy->mBarrowWorker = mBarrowWorker;
  return copy;
}

// The lists are emptied before the base loads, so loading again does not pile up entries, and a
// failed load leaves them empty.
bool GPersonage::Load(const str& typeName, TLuaTable* table) {
  mBannedScenes.clear();
  mAllowedScenes.clear();
  mFreeAnimations.clear();
  if (!GFieldObject::Load(typeName, table)) return false;
  ReadSceneList(table, "banned_scenes", mBannedScenes);
  ReadSceneList(table, "allowed_scenes", mAllowedScenes);
  std::unique_ptr<TLuaTable> anims(table->GetTable("free_anim"));
  int n = anims ? anims->GetN() : 0;
  for (int i = 1; i <= n; ++i) {
    std::unique_ptr<TLuaTable> entry(anims->GetTableAt(i));
    if (!entry) continue;
    FreeAnimation anim;
    anim.state = entry->GetStringAt(1);
    anim.duration = TruncToInt(entry->GetNumberAt(2, 0));
    // A missing season becomes -1, which PlayFreeAnimation takes as fitting any season.
    anim.season = TruncToInt(entry->GetNumberAt(3, -1));
    // Entries without a state or with no positive duration are dropped. The check comes after
    // truncation, so a duration of 0.5 counts as 0 and is dropped as well.
    if (anim.state.IsEmpty() || anim.duration <= 0) continue;
    mFreeAnimations.push_back(anim);
  }
  mBarrowWorker = table->GetBool("barrow_worker", false);
  return true;
}

void GPersonage::BindScriptFunctions() {
  GFieldObject::BindScriptFunctions();
  if (!mScript) return;
  lua_State* L = mScript->GetState();
  mBindings.Member(L, "CPP_EndDebugTask", this, &GPersonage::ScriptEndDebugTask);
  mBindings.Member(L, "CPP_ClearAway", this, &GPersonage::ScriptClearAway);
  mBindings.Member(L, "CPP_SetRunAnimState", this, &GPersonage::ScriptSetRunAnimState);
}

// GoAway and ClearProducts leave the character disabled; this gives a script a way to end that,
// besides OnTaskEnd.
int GPersonage::ScriptEndDebugTask() {
  SetDisabled(false, str());
  return 1;
}

// Without an instance table this stops after the pot count, so scene lists, the main character
// flag and the idle countdown keep their earlier values.
bool GPersonage::Init(const str& name, TLuaTable* instance, TLuaTable* levelType, TLuaTable* saved, TLuaTable* typeTable) {
  // The base binds the script functions (ours among them) once the script runs.
  GFieldObject::Init(name, instance, levelType, saved, typeTable);
  std::unique_ptr<TLuaTable> carry(instance ? instance->GetTable("action_on_click") : nullptr);
  if (carry) {
    TLuaObjectWrapper* key = nullptr;
    // Next advances key and hands over a value that this loop has to delete.
    while (TLuaObjectWrapper* value = carry->Next(key)) {
      str product = key->GetString();
      int limit = TruncToInt(value->GetNumber());
      delete value;
      // A limit that is already known wins over the one in the table.
      if (!product.IsEmpty() && !mMaxCarry.count(product)) mMaxCarry[product] = limit;
    }
  }
  mPotCount = instance ? TruncToInt(instance->GetNumber("pot_count", 2)) : 2;
  // The push only tests whether the save has the field, so the value is popped at once to keep the
  // Lua stack level. A saved count overrides the instance's count.
  if (saved && saved->PushField("pot_count")) {
    lua_pop(saved->GetState(), 1);
    mPotCount = TruncToInt(saved->GetNumber("pot_count", mPotCount));
  }
  if (!instance) return true;
  ReadSceneList(instance, "banned_scenes", mBannedScenes);
  ReadSceneList(instance, "allowed_scenes", mAllowedScenes);
  // Only these characters add up mIdleTime in Tick.
  mIsMainCharacter = name == "nancy" || name == "neil" || name == "grace" || name == "phoenix";
  // A draw from 0 up to but not including 1 gives a first wait of 5 to 20 ticks, so characters do
  // not all start idling together.
  mIdleCountdown = static_cast<int>(mRandom.NextReal53() * 16) + 5;
  return true;
}

// Asks the grid for a free spot near the current position. With no grid or no free spot the
// character stays where it is, but its depth is still set again from that point.
void GPersonage::PlaceOnFreePoint() {
  TVec2 point = mPosition;
  if (GNavigationGridBase* grid = GLogicalMediator::Instance().GetNavigationGrid()) {
    TVec2 found;
    if (grid->FindFreePoint(mName, mPosition, &found)) point = found;
  }
  SetScreenPosition(point, GZOrderAtPoint(point));
}

void GPersonage::Activate() {
  GFieldObject::Activate();
  mIdleTime = 0;
  PlaceOnFreePoint();
}

// A task with a listener is left to that listener. Otherwise the character is enabled again before
// the planner is asked, which ends the disabled state set by GoAway or ClearProducts. A result of
// 1 skips the request for a new command.
void GPersonage::OnTaskEnd(GObjectTaskBase* task, GTaskListener* listener, int result) {
  GFieldObject::OnTaskEnd(task, listener, result);
  if (listener) return;
  if (!IsEnabled()) SetDisabled(false, str());
  if (result == 1) return;
  if (GActionPlannerBase* planner = GLogicalMediator::Instance().GetActionPlanner()) {
    planner->CreatePersonageCommand(this, nullptr);
  }
}

// Idle time and the countdown stand still while the character is disabled or holds seeds of either
// kind.
bool GPersonage::Tick() {
  GFieldObject::Tick();
  if (IsEnabled() && GetHeldSeedCount() <= 0) {
    if (--mIdleCountdown < 0) PlayFreeAnimation();
    if (mIsMainCharacter) mIdleTime += mTimerPeriod;
  }
  return true;
}

// Starts at a random entry and takes the first one from there on that fits the season, without
// wrapping round. With 4 entries a draw of 0.6 starts at index 2, so only 2 and 3 are tried. If
// none fits, the countdown stays below zero and the next eligible Tick tries again.
void GPersonage::PlayFreeAnimation() {
  if (mFreeAnimations.empty()) return;
  size_t k = static_cast<size_t>(mRandom.NextReal53() * static_cast<double>(mFreeAnimations.size()));
  // Keeps the index inside the list even if the draw were exactly 1.
  k = std::min(k, mFreeAnimations.size() - 1);
  GLevel* level = CurrentLevel();
  int season = level ? level->GetSeasonOfLevel(level->GetLevelNumber()) : -1;
  for (size_t i = k; i < mFreeAnimations.size(); ++i) {
    const FreeAnimation& anim = mFreeAnimations[i];
    if (anim.season < 0 || anim.season == season) {
      SetAnimState(anim.state);
      // Added to the countdown, which is below zero here: from -1, a duration of 30 leaves 29
      // ticks.
      mIdleCountdown += anim.duration;
      return;
    }
  }
}

// Returns true only if the walk has started. The early exits keep the target name, so a later call
// can try again; once the task start has been attempted, the name is cleared either way.
bool GPersonage::GoAway() {
  if (mAwayObjectName.IsEmpty()) return false;
  GFieldObject* target = FindLevelObject(mAwayObjectName);
  if (!target) return false;
  TVec2 point;
  target->GetAwayPoint(point, this);
  if (IsNoPoint(point)) return false;
  // A route that is already there is kept, and a new one is built only when it is empty.
  if (mRoute.empty()) {
    if (auto* grid = dynamic_cast<GNavigationGrid*>(GLogicalMediator::Instance().GetNavigationGrid())) {
      grid->BuildRoute(mPosition, point, mRoute);
    }
  }
  SetDisabled(true, str());
  if (!StartTaskByName("moving", nullptr)) {
    // A type without a "moving" task cannot walk away: she stays, and stays usable.
    SetDisabled(false, str());
    // A leftover route would be taken as ready by the next call and lead to the old target.
    mRoute.clear();
    SetAwayObjectName(str());
    return false;
  }
  SetAwayObjectName(str());
  return true;
}

void GPersonage::RemoveFromLevel() {
  if (GLevel* level = CurrentLevel()) level->DeletePersonage(this);
}

void GPersonage::DestroyInLevel() {
  if (GLevel* level = CurrentLevel()) level->DestroyPersonage(this);
}

// Appends one Lua table entry to the text. With base text "x=1;" and 3 pots the braces hold "x=1;
// pot_count=3;". Init reads pot_count back.
bool GPersonage::SaveState(str& text) {
  str base;
  GFieldObject::SaveState(base);
  text += LuaFieldKey(mName) + "={" + (base.IsEmpty() ? str() : base + " ") + str::Format("pot_count=%d;};", mPotCount);
  return true;
}

int GPersonage::SetSimpleAnimState(const str& state) {
  if (!mVisual) return 0;
  return mVisual->SetState(TStateNames::Instance().MakeKey(state.CStr(), true), true, false, true);
}

void GPersonage::OnActivityPaused() { SetVisible(false); }

// A current task carries on from where it was. Without one the old spot may have been taken
// meanwhile, so a free point is found before the character is shown.
void GPersonage::OnActivityResumed() {
  if (GObjectTaskBase* task = mTaskQueue.GetCurrent()) {
    task->Resume();
  } else {
    PlaceOnFreePoint();
  }
  SetVisible(true);
}

// --- Products.

int GPersonage::UnitsOf(const str& product) const {
  // Capped at the pot count, so one large product fills the character but never overfills it: with
  // 3 pots, a conversion of 5 counts as 3. Without game data a product counts as 1.
  GGameData* data = GameData();
  int uep = data ? data->ConvertToUep(product) : 1;
  return std::min(uep, mPotCount);
}

int GPersonage::GetHeldSeedCount() const { return GetHeldCount("hothouse_seed") + GetHeldCount("seed"); }

// Small products share the pot space: with 4 pots, 2 units each and 2 carried, one more fits (4)
// but two do not (6). A product that fills all pots by itself may only be carried with its own
// kind, up to its carry limit; the two seed kinds count as one here.
bool GPersonage::CanReceiveProduct(const str& product, int n) {
  int units = UnitsOf(product);
  if (units < mPotCount) return n * units + mCarriedUnits <= mPotCount;
  int held = IsSeedType(product) ? GetHeldSeedCount() : GetHeldCount(product);
  return mProductCount == held && held + n <= GetMaxCarry(product);
}

// If the base refuses the product, nothing else changes. The score further down goes to the put
// that fills the character up.
bool GPersonage::PutProduct(const str& product, const GActionParams& item, GLogicalScene* scene) {
  if (!GFieldObject::PutProduct(product, item, static_cast<GGameObject*>(nullptr))) return false;
  if (scene) scene->CloseJoining(product);
  int units = UnitsOf(product);
  mCarriedUnits += units;
  RebuildHandAnim();
  if (units != 0) {
    // A product that takes all the pots is full at its carry limit, so with a limit of 3 the third
    // one scores. Smaller products are full when their units together reach the pot count.
    bool full = units >= mPotCount ? GetMaxCarry(product) > 0 && GetHeldCount(product) == GetMaxCarry(product)
                                   : mCarriedUnits >= mPotCount;
    if (full) {
      if (GGameData* data = GameData()) data->AwardComboScore(this, 0, product, mPotCount);
    }
  }
  return true;
}

// The scene may veto the score, and a null receiver is passed to it as an empty name. Without a
// scene there is no veto.
void GPersonage::EarnScore(GFieldObject* receiver, const str& product, GLogicalScene* scene) {
  if (scene && !scene->GivesScore(product, receiver ? receiver->GetName() : str())) return;
  GLevel* level = CurrentLevel();
  if (GLevelStats* stats = level ? level->GetLevelStats() : nullptr) stats->EarnProductScore(this, product, 1);
}

bool GPersonage::GiveProduct(GFieldObject* receiver, const str& product, GLogicalScene* scene) {
  bool result = GFieldObject::GiveProduct(receiver, product, static_cast<GGameObject*>(nullptr));
  if (scene) scene->CloseJoining(product);
  // The clamp matters because UnitsOf follows the current pot count. A product converting to 4
  // adds 2 units with 2 pots; if the count is raised to 4 before it is given away, 4 are taken off
  // again.
  mCarriedUnits = std::max(0, mCarriedUnits - UnitsOf(product));
  EarnScore(receiver, product, scene);
  RebuildHandAnim();
  return result;
}

// Unlike GiveProduct this stops when the base refuses, and no score is earned.
bool GPersonage::DropProduct(const str& product, GActionParams* out) {
  if (!GFieldObject::DropProduct(product, out)) return false;
  mCarriedUnits = std::max(0, mCarriedUnits - UnitsOf(product));
  RebuildHandAnim();
  return true;
}

bool GPersonage::CanGiveProduct(GFieldObject* receiver, const str& product, GLogicalScene* scene) {
  // The receiver hears of the hand-over; its answer does not stop it.
  if (receiver) receiver->CanGiveProduct(product);
  EarnScore(receiver, product, scene);
  RebuildHandAnim();
  return true;
}

bool GPersonage::ConsumeProduct(const str& product) {
  bool result = GFieldObject::ConsumeProduct(product);
  mCarriedUnits = std::max(0, mCarriedUnits - UnitsOf(product));
  RebuildHandAnim();
  return result;
}

// Does nothing while disabled or when no units are carried. The character then stays disabled
// until OnTaskEnd or a script enables it.
void GPersonage::ClearProducts() {
  if (!IsEnabled() || mCarriedUnits <= 0) return;
  SetDisabled(true, str());
  StartTaskByName("free_hand", nullptr);
  mCarriedUnits = 0;
  // The names of carried objects exist only in the stored items, so the objects must be attached
  // to the holder before the base empties the store.
  for (const auto& entry : mProducts) {
    if (entry.second.Count() < 1) continue;
    for (const GActionParams& item : entry.second.items) {
      if (GFieldObject* object = FindLevelObject(item.source)) {
        SetCarriedObject(object);
        object->AttachHolder(this, false);
      }
    }
  }
  GFieldObject::ClearProducts();
  RebuildHandAnim();
}

// Changes only products that already have a limit; others keep the default of 1 from GetMaxCarry.
// An entry in mMaxCarry also makes RebuildHandAnim show a count icon, so adding one has a visible
// effect.
void GPersonage::SetMaxCarry(const str& product, int n) {
  auto it = mMaxCarry.find(product);
  if (it != mMaxCarry.end()) it->second = n;
}

int GPersonage::GetMaxCarry(const str& product) const {
  auto it = mMaxCarry.find(product);
  return it == mMaxCarry.end() ? 1 : it->second;
}

// A ban wins over a permission, and an empty list of allowed scenes permits everything that is not
// banned.
bool GPersonage::CanPerform(const str& action) const {
  if (mBannedScenes.count(action)) return false;
  return mAllowedScenes.empty() || mAllowedScenes.count(action) > 0;
}

void GPersonage::ShowSeedIcon(const str& seed) {
  SetSimpleAnimState("icon_seed_" + seed);
  RefreshIdleAnim();
}

void GPersonage::GetTickColor(float out[4]) const {
  float r = 0, g = 1.0f, b = 0;
  if (mBaseType == "main_heroine") {
    r = 0.7f, g = 0.3f, b = 1.0f;
  } else if (mBaseType == "neil") {
    r = 0.3f, g = 0.3f, b = 1.0f;
  } else if (mBaseType == "phoenix") {
    r = 1.0f, g = 1.0f, b = 0.3f;
  } else if (mBaseType == "grace") {
    r = 1.0f, g = 0.7f, b = 1.0f;
  }
  out[0] = r, out[1] = g, out[2] = b, out[3] = 1.0f;
}

// Folds directions into the even facings used in state names such as "run_4_shovel": 3 and 4
// become 4, 5 and 6 become 6, 7 and 8 become 8, and anything else becomes 2. The hands are redrawn
// only on a real change.
void GPersonage::SetFacing(int direction, bool running) {
  int facing = 2;
  if (direction >= 3 && direction <= 4) facing = 4;
  if (direction >= 5 && direction <= 6) facing = 6;
  if (direction >= 7 && direction <= 8) facing = 8;
  bool changed = facing != mFacing || running != mRunning;
  mFacing = facing;
  mRunning = running;
  if (changed) RebuildHandAnim();
}

// Values outside 2 to 4 are ignored. The crate drawing in RebuildHandAnim and HidePots has
// pictures for 4 pots at most.
void GPersonage::SetPotCount(int n) {
  if (n >= 2 && n <= 4) mPotCount = n;
}

// --- Hand animation.

void GPersonage::HidePots(int shown) {
  // Hides the crate pots after the shown ones, then both hand pots: with 2 shown, pots 3 and 4 go.
  for (int i = shown + 1; i <= 4; ++i) SetSimpleAnimState(str::Format("hide_pot%d", i));
  for (int i = 1; i <= 2; ++i) SetSimpleAnimState(str::Format("hide_pot_h%d", i));
}

// Tries three layouts in turn. A held product with its own hand object wins and ends the search;
// otherwise more than 2 pots give a crate, unless a held product can be carried in numbers; what
// remains is drawn as pots in the two hands. Pictures of the other layouts have to be hidden
// explicitly, since showing one does not replace them.
void GPersonage::RebuildHandAnim() {
  const char* prefix = mRunning ? "run" : "stay";
  int total = mProductCount;
  if (total < 1) SetSimpleAnimState("hide");
  int shown = 0;
  for (const auto& entry : mProducts) {
    const str& name = entry.first;
    int count = entry.second.Count();
    str hand = HandObjectOf(name);
    // Finished goods get a hand object only if all of them are of one listed kind. Two milks show
    // milk, while milk with butter makes two kinds and shows neither. A held "outward" counts as a
    // further kind.
    if (name == "product") {
      std::set<str> kinds;
      for (const GActionParams& item : entry.second.items) kinds.insert(item.value == 1 ? item.text3 : str("product"));
      if (GetHeldCount("outward") > 0) kinds.insert("outward");
      hand = str();
      if (kinds.size() == 1) {
        const str& only = *kinds.begin();
        if (only == "butter" || only == "milk" || only == "dry_plant" || only == "fresh_plant" ||
            only == "packed_ground") {
          hand = only;
        }
      }
    }
    if (count > 0 && !hand.IsEmpty()) {
      SetSimpleAnimState(str::Format("%s_%d_%s", prefix, mFacing, hand.CStr()));
      SetSimpleAnimState("hide_crate");
      return;
    }
    if (count <= 0) {
      if (!hand.IsEmpty()) SetSimpleAnimState("hide_" + hand);
      SetSimpleAnimState("hide_hand_object");
    }
  }
  // Up to 2 pots fit in the hands, so the crate is considered only above that.
  bool twoHanded = mPotCount <= 2;
  if (!twoHanded) {
    bool lastSingle = false;
    bool anyMulti = false;
    for (const auto& entry : mProducts) {
      int count = entry.second.Count();
      if (count <= 0) continue;
      // One product with a limit above 1 sends the whole load to the two-handed layout.
      if (GetMaxCarry(entry.first) > 1) {
        anyMulti = true;
        twoHanded = true;
        break;
      }
      lastSingle = true;
      // The pot number runs on across products: one unit of x visited before two of y gives x1, y2
      // and y3. At most 4 pots are drawn.
      for (int unit = 0; unit < count && shown <= 3; ++unit) {
        ++shown;
        SetSimpleAnimState(str::Format("%s_%d_%s%d", prefix, mFacing, entry.first.CStr(), shown));
      }
    }
    if (!twoHanded) {
      if (shown >= 1 && lastSingle) {
        SetSimpleAnimState(str::Format("%s_%d_%s", prefix, mFacing, "crate"));
        for (const char* object : kHandObjects) SetSimpleAnimState(str("hide_") + object);
        HidePots(shown);
      } else {
        SetSimpleAnimState("hide_crate");
        if (!anyMulti) HidePots(shown);
      }
      return;
    }
  }
  int slots = std::min(total, 2);
  for (int i = 1; i <= 2; ++i) SetSimpleAnimState(str::Format("hide_pot_h%d", i));
  int i = shown;
  for (const auto& entry : mProducts) {
    const str& name = entry.first;
    int count = entry.second.Count();
    if (count <= 0) continue;
    // A product with a listed limit shows a single icon instead of separate pots. With a limit of
    // 3, two held give the "_1" icon and three the "_2" icon.
    auto limit = mMaxCarry.find(name);
    if (limit != mMaxCarry.end()) {
      SetSimpleAnimState(str::Format(count < limit->second ? "icon_%s_1" : "icon_%s_2", name.CStr()));
      return;
    }
    SetSimpleAnimState("hide_number");
    str icon;
    for (const GActionParams& item : entry.second.items) {
      ++i;
      str handState;
      // TakeFlower stores value 1 for modes other than 0. Such an item sets no icon of its own,
      // and its hand picture may follow its source instead of the product name.
      if (item.value == 1) {
        const str& shownName = item.source == "outward" ? item.source : name;
        handState = str::Format("%s_%d_%s_h%d", prefix, mFacing, shownName.CStr(), i);
      } else {
        icon = str::Format("icon_%s_%d_%d", name.CStr(), slots, i);
        handState = str::Format("%s_%d_%s_h%d", prefix, mFacing, name.CStr(), i);
      }
      SetSimpleAnimState(icon);
      SetSimpleAnimState(handState);
      if (i >= slots) return;
    }
  }
}

// The first product actually held sets the body pose: "carry" when running, "stay" when standing,
// or a seed pose without a facing when standing with seeds. The hands are then redrawn over it.
// With nothing held the plain run or stay pose is used.
void GPersonage::RefreshIdleAnim() {
  for (const auto& entry : mProducts) {
    if (entry.second.Count() <= 0) continue;
    str state = !mRunning && IsSeedType(entry.first) ? str("staywithseeds")
                                                      : str::Format("%s_%d", mRunning ? "carry" : "stay", mFacing);
    SetSimpleAnimState(state);
    RebuildHandAnim();
    return;
  }
  SetSimpleAnimState(str::Format("%s_%d", mRunning ? "run" : "stay", mFacing));
}

// Sells up to n items from the front of the stock in the statistics only; the items stay held. A
// negative n sells nothing.
void GPersonage::CountSoldProducts(int n) {
  const std::vector<GActionParams>* items = GetProductItems("product");
  GLevel* level = CurrentLevel();
  GLevelStats* stats = level ? level->GetLevelStats() : nullptr;
  if (!items || !stats) return;
  const int before = stats->GetMoney();
  // A copy: booking money may reach scripts that change what the character holds.
  const std::vector<GActionParams> sold(items->begin(), items->begin() + std::min<size_t>(items->size(), n > 0 ? n : 0));
  for (const GActionParams& item : sold) stats->CountProductSale(item.text3, 1, true);
  // The gain is measured as the change in money, so it includes whatever the sales triggered. No
  // text appears when it is zero.
  const int gained = stats->GetMoney() - before;
  if (gained == 0) return;
  GLogicalMediator& hub = GLogicalMediator::Instance();
  const float scale = hub.GetScaleInfo();
  const TVec2 offset = hub.GetFieldOffset();
  // Turns the field position into the text position by scaling first and then taking off the
  // offset: 100 at scale 1.5 with offset 20 gives 130.
  stats->ShowMoneyText(TVec2(mPosition.x * scale - offset.x, mPosition.y * scale - offset.y), gained, 2);
}

// --- Placing and planting.

namespace {

// Gives null both for an object that has gone and for one of another class, so callers test once
// after scripts have run.
GSimpleObject* SimpleById(GObjectId id) { return dynamic_cast<GSimpleObject*>(GGameObject::FindById(id)); }

void RefreshSacs() {
  if (GActionPlannerBase* planner = GLogicalMediator::Instance().GetActionPlanner()) planner->RefreshSeedSacs();
}

// A pot that now stands on a place with ground in it passes its "ground" state over once.
void SkipGroundOnce(GGameObject* object) {
  if (auto* cycle = dynamic_cast<GLifeCycleObject*>(object)) cycle->RemoveFromCycle("ground", true);
}

}  // namespace

// Creates an object of the given type on a place and links the two as partners. Returns 1 when it
// stands there, and 0 if the place, level, container or a suitable object is lacking.
int GPersonage::PutObjectOnPoint(GGameObject* point, const str& typeName, const str& product, const GActionParams* item) {
  auto* place = dynamic_cast<GSimpleObject*>(point);
  GLevel* level = CurrentLevel();
  if (!place || !level) return 0;
  GGameObject* container = place->GetContainer();
  GGameObject* made = level->CreateObjectOfType(typeName, nullptr, str());
  auto* object = dynamic_cast<GSimpleObject*>(made);
  if (!object || !container) {
    // An object that cannot be placed is deleted again, so it is not left in the level without a
    // container.
    if (made) level->RemoveAndDeleteObject(made);
    return 0;
  }
  container->AttachChild(object);
  object->SetPositionWithDepth(place->GetPosition());
  object->SetPartner(place);
  place->SetPartner(object);
  object->SetChildPlacement(place->GetCellIndex(0), place->GetCellIndex(1), place->GetLineNumber());
  // The id is taken before activation, because the pointer may be dead afterwards. Position,
  // partners and cell are all set by then, so activation finds the object fully placed.
  const GObjectId madeId = object->GetObjectId();
  object->Activate();
  if (level->GetGroundPotObject()) {
    RefreshSacs();
    // Activation and the refresh run scripts: the new object may have gone.
    SkipGroundOnce(GGameObject::FindById(madeId));
  }
  // With no receiver, giving simply spends the product from the character's hands.
  if (!product.IsEmpty()) GiveProduct(nullptr, product, static_cast<GLogicalScene*>(nullptr));
  (void)item;
  return 1;
}

// The spot's partner is the real place, and the flower takes the spot's position as its partner.
// The flower's type comes from the seed this character has reserved, not from the product
// argument. The product is held before those checks, so it is held even when 0 is returned.
int GPersonage::SeedFlower(GGameObject* spot, const str& product, int item) {
  auto* where = dynamic_cast<GSimpleObject*>(spot);
  if (!where || !where->GetPartner()) return 0;
  auto* place = dynamic_cast<GSimpleObject*>(where->GetPartner());
  mCarriedObject = 0;
  HoldProduct(product, item);
  GSeedSelectionBase* seeds = levelobj::Seeds();
  const GSeedSelectionBase::SeedEntry* entry = seeds ? seeds->FindReservedBy(this) : nullptr;
  if (!entry || entry->activeSeed.IsEmpty()) return 0;
  GLevel* level = CurrentLevel();
  if (!level || !place || !place->GetContainer()) return 0;
  GGameObject* made = level->CreateObjectOfType(entry->activeSeed, nullptr, str());
  auto* flower = dynamic_cast<GSimpleObject*>(made);
  if (!flower) {
    if (made) level->RemoveAndDeleteObject(made);
    return 0;
  }
  place->GetContainer()->AttachChild(flower);
  flower->SetPositionWithDepth(place->GetPosition());
  where->SetPartner(nullptr);
  flower->SetPartner(place);
  place->SetPartner(flower);
  flower->SetChildPlacement(place->GetCellIndex(0), place->GetCellIndex(1), place->GetLineNumber());
  // The states the line's expanders told the spot to pass over go on for the flower.
  auto* grown = dynamic_cast<GLifeCycleObject*>(flower);
  // Copied before activation, so the flower begins its cycle with the states to skip already
  // known.
  if (grown) grown->CopySkipLists(dynamic_cast<GLifeCycleObject*>(where));
  flower->Activate();
  return 1;
}

// Mode 2 carries the flower itself, hidden and remembered by name; other modes carry only its base
// type. Mode 0 stores the item with value 2, the others with 1. Mode 2 returns 0 even when the
// flower was stored.
int GPersonage::TakeFlower(GGameObject* object, const str& product, GLogicalScene* scene, int mode) {
  GFieldObject* flower = AsFieldObject(object);
  if (!flower) return 0;
  GObjectId placeId = 0;
  // The place's id has to be noted before the links are cut, as the flower no longer leads to it
  // afterwards. Only a flowerbed point is remembered for refilling.
  if (GGameObject* partner = flower->GetPartner()) {
    if (partner->GetTypeId() == GTypeId::GFlowerbedPoint) placeId = partner->GetObjectId();
    partner->SetPartner(nullptr);
    flower->SetPartner(nullptr);
  }
  const str baseType = flower->GetBaseType();
  GActionParams item;
  if (mode == 2) {
    item.source = flower->GetName();
    if (auto* simple = dynamic_cast<GSimpleObject*>(flower)) simple->GetContainerLink().Detach();
    flower->PauseActivity();
    if (auto* cycle = dynamic_cast<GLifeCycleObject*>(flower)) {
      // The target's name travels in text2, where PlaceHeldOutward looks it up as the pot to
      // replace.
      item.text2 = cycle->GetOutwardTarget();
      cycle->SetLifeCycleBlocked(true);
    }
    flower->SetVisible(false);
    const GObjectId flowerId = flower->GetObjectId();
    if (GSimpleObject* place = SimpleById(placeId)) {
      // The emptied place gets what its container puts on an empty place.
      str type;
      auto* container = dynamic_cast<GObjectContainer*>(place->GetContainer());
      if (container) container->GetMainType(type);
      // The empty product name means the refill costs the character nothing.
      if (!type.IsEmpty()) PutObjectOnPoint(place, type, str(), nullptr);
      // Fetched again, because placing the refill activated it and the old pointer may no longer
      // hold.
      place = SimpleById(placeId);
      GLevel* level = CurrentLevel();
      // With a ground pot object in the level, PutObjectOnPoint has its own refresh and ground
      // skip for what it places; this covers a level without one.
      if (place && level && !level->GetGroundPotObject() && place->GetPartner()) {
        const GObjectId partnerId = place->GetPartner()->GetObjectId();
        RefreshSacs();
        SkipGroundOnce(GGameObject::FindById(partnerId));
      }
    }
    // The refill ran scripts: without the flower there is nothing to hold.
    if (!GGameObject::FindById(flowerId)) return 0;
  } else {
    item.source = baseType;
  }
  item.text3 = baseType;
  item.value = mode == 0 ? 2 : 1;
  if (mode == 1) {
    if (GGameData* data = GameData()) data->OnSeedRemoved(item.text3, false);
  }
  const bool stored = PutProduct(product, item, scene);
  return mode == 2 ? 0 : (stored ? 1 : 0);
}

// Puts the carried flower where its target pot stands and returns that place, or null if it
// cannot. The product is only peeked at, so it stays in the hands and the caller may try again.
GSimpleObject* GPersonage::PlaceHeldOutward(const str& product) {
  GActionParams held;
  GLevel* level = CurrentLevel();
  if (!level || GetHeldCount(product) <= 0 || !PeekProduct(product, held)) return nullptr;
  GGameObject* flowerObject = nullptr;
  GGameObject* potObject = nullptr;
  if (!level->FindObject(held.source, &flowerObject)) return nullptr;
  auto* flower = dynamic_cast<GLifeCycleObject*>(flowerObject);
  // Moved by an earlier try whose scene did not start: the same place again.
  GGameObject* kept = flower ? flower->GetAttachedObject() : nullptr;
  if (kept && kept->GetName() == held.text2) {
    auto* place = dynamic_cast<GSimpleObject*>(flower->GetPartner());
    return place && place->GetPartner() == flower ? place : nullptr;
  }
  if (!level->FindObject(held.text2, &potObject)) return nullptr;
  auto* pot = dynamic_cast<GSimpleObject*>(potObject);
  auto* place = pot ? dynamic_cast<GSimpleObject*>(pot->GetPartner()) : nullptr;
  // Nothing moves unless the whole move can be made (the flower never owns itself or its place).
  if (!flower || !place || pot == flower || place == flower || !place->GetContainer()) return nullptr;
  // Both links between pot and place are cut before the flower takes over, so no partner still
  // points at the pot. The pot is taken out of its container and the level, and handed to the
  // flower.
  place->SetPartner(nullptr);
  pot->SetPartner(nullptr);
  pot->GetContainerLink().Detach();
  level->RemoveObject(pot, false);
  // This link is also the mark of a finished move: a repeated call finds the pot's name here and
  // moves nothing.
  flower->SetAttachedObject(pot);
  place->GetContainer()->AttachChild(flower);
  place->SetPartner(flower);
  flower->SetPartner(place);
  flower->SetChildPlacement(place->GetCellIndex(0), place->GetCellIndex(1), place->GetLineNumber());
  return place;
}

// Has to run before the factory is asked for an object of class "GPersonage", since it finds the
// creator by that name.
void RegisterPersonageClasses() { GObjectFactory::Instance().RegisterObjectClass("GPersonage", &GPersonage::Create); }
