/*
 * Carries out the steps that Lua scripts ask for while a scene plays. Bind registers the methods
 * under their script names; the slot numbers a script passes are turned into objects of the
 * manager's current scene, with slot 0 holding the acting character. The functions move products
 * between hands, sacs, machines and places, and pass the outcome on to the level's statistics, the
 * seed selection, the planner and the tutorial. Scene, character and level are looked up anew on
 * each call and not kept, and a function that lacks a scene or character it needs ends without
 * effect. Objects that may vanish during a step are held by id and looked up again.
 */
#include "src/level/levelhelpers.h"
#include "src/level/scenefunctions.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "core/script/luabind.h"
#include "src/game/level.h"
#include "src/game/levelstats.h"
#include "src/game/mediator.h"
#include "src/level/actionplanner.h"
#include "src/level/cow.h"
#include "src/level/lifecycleobject.h"
#include "src/level/logicalscene.h"
#include "src/level/objectcontainer.h"
#include "src/level/orderviews.h"
#include "src/level/personage.h"
#include "src/level/productstock.h"
#include "src/level/scenemanager.h"
#include "src/level/seedsac.h"
#include "src/level/sourcemachines.h"
#include "src/level/sourceunits.h"
#include "src/objects/simpleobject.h"

namespace {

GLogicalMediator& Hub() { return GLogicalMediator::Instance(); }

GLevelStats* Stats(GLevel* level) { return level ? level->GetLevelStats() : nullptr; }

void TutorialAction(GGameObject* object, const str& action) { Hub().OnTutorialAction(object, action); }

using levelobj::Seeds;

// The level's seed sacs glow again for what is selected and needed now.
void RefreshSeedSacs() {
  if (GActionPlannerBase* planner = Hub().GetActionPlanner()) planner->RefreshSeedSacs();
}

// The container that holds the object through its container link, or none.
GGameObject* LinkedContainer(GGameObject* object) {
  // Null is accepted: the cast then yields null and so does each step after it. Objects that are
  // not simple objects have no such link and give null as well.
  auto* simple = dynamic_cast<GSimpleObject*>(object);
  GIContainerListener* target = simple ? simple->GetContainerLink().GetTarget() : nullptr;
  return target ? target->GetOwnerObject() : nullptr;
}

}  // namespace

// --- Binding

void GSceneFunctions::Bind(lua_State* L) {
  // Each binding carries this object, so it has to live as long as scripts can call these names.
  // The names are what the scripts use, and some differ from the method they reach, such as the
  // two for PersTake and PersPlace.
  if (!L) return;
  LuaBindMember(L, "CPP_PlaySceneSound", this, &GSceneFunctions::PlaySceneSound);
  LuaBindMember(L, "CPP_SetAnimState", this, &GSceneFunctions::SetAnimState);
  LuaBindMember(L, "CPP_SetSimpleAnimState", this, &GSceneFunctions::SetSimpleAnimState);
  LuaBindMember(L, "CPP_PlacePotOnGround", this, &GSceneFunctions::PlacePotOnGround);
  LuaBindMember(L, "CPP_TakeFlower", this, &GSceneFunctions::TakeFlower);
  LuaBindMember(L, "CPP_TakeAction", this, &GSceneFunctions::TakeAction);
  LuaBindMember(L, "CPP_MakeAction", this, &GSceneFunctions::MakeAction);
  LuaBindMember(L, "CPP_SeedFlower", this, &GSceneFunctions::SeedFlower);
  LuaBindMember(L, "CPP_PlaceAction", this, &GSceneFunctions::PlaceAction);
  LuaBindMember(L, "CPP_ProductToStatistic", this, &GSceneFunctions::ProductToStatistic);
  LuaBindMember(L, "CPP_Unblock", this, &GSceneFunctions::Unblock);
  LuaBindMember(L, "CPP_TakeUnit", this, &GSceneFunctions::TakeUnit);
  LuaBindMember(L, "CPP_TakeSeed", this, &GSceneFunctions::TakeSeed);
  LuaBindMember(L, "CPP_FindEmptySeedSac", this, &GSceneFunctions::FindEmptySeedSac);
  LuaBindMember(L, "CPP_CreatePersonageCommand", this, &GSceneFunctions::CreatePersonageCommand);
  LuaBindMember(L, "CPP_RechargeGround", this, &GSceneFunctions::RechargeGround);
  LuaBindMember(L, "CPP_TakeProductCow", this, &GSceneFunctions::TakeProductCow);
  LuaBindMember(L, "CPP_SayToClient", this, &GSceneFunctions::SayToClient);
  LuaBindMember(L, "CPP_PlaceCola", this, &GSceneFunctions::PlaceCola);
  LuaBindMember(L, "CPP_TakeProductChurn", this, &GSceneFunctions::TakeProductChurn);
  LuaBindMember(L, "CPP_TakeProductDryer", this, &GSceneFunctions::TakeProductDryer);
  LuaBindMember(L, "CPP_TakeProductPackMachine", this, &GSceneFunctions::TakeProductPackMachine);
  LuaBindMember(L, "CPP_PlaceFlowerOutward", this, &GSceneFunctions::PlaceFlowerOutward);
  LuaBindMember(L, "CPP_MoveExpander", this, &GSceneFunctions::MoveExpander);
  LuaBindMember(L, "CPP_PersonageCarriesExpander", this, &GSceneFunctions::PersonageCarriesExpander);
  LuaBindMember(L, "CPP_FindGoopherHome", this, &GSceneFunctions::FindGoopherHome);
  LuaBindMember(L, "CPP_GoopherAction", this, &GSceneFunctions::GoopherAction);
  LuaBindMember(L, "CPP_GetObjectApproachQuadrant", this, &GSceneFunctions::GetObjectApproachQuadrant);
  LuaBindMember(L, "CPP_StoreHouseFPChanged", this, &GSceneFunctions::StoreHouseFPChanged);
  LuaBindMember(L, "CPP_ShowDirectedPersObjects", this, &GSceneFunctions::ShowDirectedPersObjects);
  LuaBindMember(L, "CPP_CheckBlinkHS", this, &GSceneFunctions::CheckBlinkHS);
  LuaBindMember(L, "CPP_podporka_PersTake", this, &GSceneFunctions::PersTake);
  LuaBindMember(L, "CPP_podporka_PersPlace", this, &GSceneFunctions::PersPlace);
  LuaBindMember(L, "CPP_StoreHeldProduct", this, &GSceneFunctions::StoreHeldProduct);
}

// Returns a reference, so the completer can be set through it from elsewhere. It is null until
// then, and MoveExpander does nothing in that case.
GSceneFunctions::CarryCompleter& GSceneFunctions::ExpanderCarryCompleter() {
  static CarryCompleter completer = nullptr;
  return completer;
}

// --- Lookups

GLevel* GSceneFunctions::Level() { return Hub().GetLevel(); }

// Null when the hub's planner is of another class, so callers have to test the result.
GActionPlanner* GSceneFunctions::Planner() { return dynamic_cast<GActionPlanner*>(Hub().GetActionPlanner()); }

GLogicalScene* GSceneFunctions::Scene() const { return mManager ? mManager->GetCurrentScene() : nullptr; }

GGameObject* GSceneFunctions::Object(int i) const {
  GLogicalScene* scene = Scene();
  return scene ? scene->GetObject(i) : nullptr;
}

GFieldObject* GSceneFunctions::FieldObject(int i) const { return AsFieldObject(Object(i)); }

// A type id of 0 matches nothing, so an object is never accepted by an unset type.
GGameObject* GSceneFunctions::ObjectOfKind(int i, int typeId) const {
  GGameObject* object = Object(i);
  return object && typeId != 0 && object->IsKindOf(typeId) ? object : nullptr;
}

GPersonage* GSceneFunctions::Character() const { return dynamic_cast<GPersonage*>(Object(0)); }

// Removes an object for good, in a fixed order: its slot is emptied first, so the current scene no
// longer holds it there when the scenes using the object are aborted, and the deletion comes last.
// The pointer must not be used afterwards.
void GSceneFunctions::DeleteSlotObject(int i, GGameObject* object) {
  GLogicalScene* scene = Scene();
  if (scene) scene->ClearSlot(i);
  if (mManager) mManager->AbortScenes(object);
  if (GLevel* level = Level()) level->DeleteObject(object);
}

// Turns an offset into a direction from 1 to 8, with the borders at slopes of 1/3 and 3. (0,10)
// gives 1, (10,10) gives 2, (10,0) gives 3, (10,-10) gives 4, (0,-10) gives 5, (-10,-10) gives 6,
// (-10,0) gives 7 and (-10,10) gives 8. No offset at all, (0,0), gives 0.
int GSceneFunctions::QuadrantOf(int dx, int dy) {
  // Wide enough that three times an int never overflows.
  const long long x = dx, y = dy;
  if (std::llabs(3 * x) < y) return 1;
  // The tests run in order and a border belongs to just one side: (1,3) fails the strict test
  // above and gives 2, while (3,1) fails here and gives 3.
  if (3 * x >= y && x < 3 * y) return 2;
  if (-x < 3 * y && x >= 3 * y) return 3;
  if (-x >= 3 * y && -3 * x < y) return 4;
  if (std::llabs(3 * x) < -y) return 5;
  if (x >= 3 * y && 3 * x < y) return 6;
  if (x < 3 * y && -x >= 3 * y) return 7;
  if (-x < 3 * y && -3 * x >= y) return 8;
  return 0;
}

// The match is exact, so a new cat type has to be added here to be recognised.
bool GSceneFunctions::IsCatType(const str& baseType) {
  return baseType == "cat_black" || baseType == "cat_white" || baseType == "cat_3color" || baseType == "cat_red" ||
         baseType == "cat_gray";
}

// --- The functions

void GSceneFunctions::PlaySceneSound(str name) { Hub().PlaySoundEvent(name, 0.0); }

// The result is an int for the script: 1 when the object accepted the state, 0 when it refused or
// the slot holds no field object.
int GSceneFunctions::SetAnimState(int i, str state) {
  GFieldObject* object = FieldObject(i);
  return object && object->SetAnimState(state) ? 1 : 0;
}

int GSceneFunctions::SetSimpleAnimState(int i, str state) {
  GFieldObject* object = FieldObject(i);
  return object && object->SetSimpleAnimState(state) ? 1 : 0;
}

void GSceneFunctions::PlacePotOnGround(int i) {
  GLogicalScene* scene = Scene();
  GPersonage* character = Character();
  GFieldObject* point = FieldObject(i);
  if (!scene || !character || !point) return;
  str name;
  // A lookup that fails may have left something in the name, so it is emptied.
  if (!point->GetMainProduct(name)) name = str();
  character->PutObjectOnPoint(point, name, scene->GetAction().product, nullptr);
  GLevel* level = Level();
  // The tutorial gets a different action name when the level has a ground pot object.
  TutorialAction(nullptr, level && level->GetGroundPotObject() ? "place_ground_pot_on_ground" : "place_pot_on_ground");
}

// The keep value decides what follows the picking: 1 counts the flower as a product of the level,
// 0 lets the character put an object of the bed's main type at the flower's partner, and other
// values do neither.
void GSceneFunctions::TakeFlower(int i, int keep) {
  GLogicalScene* scene = Scene();
  GPersonage* character = Character();
  GGameObject* flower = ObjectOfKind(i, GTypeId::GSimpleObject);
  if (!scene || !character || !flower) return;
  GGameObject* partner = flower->GetPartner();
  // The partner's id and the base type are taken now, because the flower is deleted before they
  // are used.
  const GObjectId partnerId = partner ? partner->GetObjectId() : 0;
  const str baseType = flower->GetBaseType();
  character->SetFacing(GetObjectApproachQuadrant(i), false);
  // Nothing taken means the flower stays in its slot and in the level.
  if (character->TakeFlower(flower, scene->GetAction().product, scene, keep) <= 0) return;
  DeleteSlotObject(i, flower);
  GLevel* level = Level();
  // A picked flower is harvested: it joins the level's products, which the orders take from.
  if (keep == 1) {
    if (GLevelStats* stats = Stats(level)) stats->AddProduct(baseType, 1, true);
  }
  if (keep != 0) return;
  // Looked up again, since the partner may have gone with the flower. A missing partner ends in a
  // null bed and nothing is placed.
  partner = GGameObject::FindById(partnerId);
  auto* bed = dynamic_cast<GObjectContainer*>(LinkedContainer(partner));
  str type;
  if (bed && bed->IsKindOf(GTypeId::GFlowerbed) && bed->GetMainType(type) && !type.IsEmpty()) {
    character->PutObjectOnPoint(partner, type, str(), nullptr);
  }
}

// Gives the character as many items as the scene's plan records promise. Each record is asked for
// its own product and kind, so records worth 2 and 1 lead to three items of the one product passed
// in. Records whose object is gone or is no field object add nothing.
void GSceneFunctions::TakeAction(int i, str product) {
  GLogicalScene* scene = Scene();
  GPersonage* character = Character();
  GGameObject* object = ObjectOfKind(i, GTypeId::GSimpleObject);
  if (!scene || !character || !object) return;
  int total = 0;
  for (const ScenePlanRecord& record : scene->GetPlanRecords()) {
    if (GFieldObject* target = AsFieldObject(GGameObject::FindById(record.object))) {
      total += target->GetActionAmount(record.product, record.kind);
    }
  }
  GLevelStats* stats = Stats(Level());
  // Money is gathered only for more than one item. The flush below has the same condition and also
  // runs when the loop stops early, so what was begun is always closed.
  if (total > 1 && stats) stats->BeginDeferredMoney(character, product);
  GActionParams item;
  item.source = object->GetName();
  // Hands that refuse one refuse the rest.
  for (int n = 0; n < total; ++n) {
    if (!character->PutProduct(product, item, scene)) break;
  }
  if (total > 1 && stats) stats->FlushPendingMoney(character);
}

void GSceneFunctions::MakeAction(int i, str product) {
  GLogicalScene* scene = Scene();
  GPersonage* character = Character();
  if (!scene || !character) return;
  // The answer is not used, and an empty slot is passed on as null.
  character->CanGiveProduct(FieldObject(i), product, scene);
}

void GSceneFunctions::SeedFlower(int i) {
  GLogicalScene* scene = Scene();
  GPersonage* character = Character();
  GGameObject* spot = ObjectOfKind(i, GTypeId::GSimpleObject);
  if (!scene || !character || !spot) return;
  // Nothing planted leaves the spot as it was, with no score.
  if (character->SeedFlower(spot, scene->GetAction().product, scene->GetAction().kind) <= 0) return;
  // The score needs the spot, so it is counted before the spot is deleted.
  if (GLevelStats* stats = Stats(Level())) stats->EarnProductScore(spot, "seed", 1);
  DeleteSlotObject(i, spot);
}

// Hands over up to count items and returns the number it set out to give: 5 asked with 3 held
// returns 3. A count below 1 is returned unchanged, and the result is not lowered if the receiver
// leaves halfway.
int GSceneFunctions::PlaceAction(int i, str product, int count) {
  GLogicalScene* scene = Scene();
  GPersonage* character = Character();
  if (!scene || !character) return 0;
  if (count < 1) return count;
  const int n = std::min(count, character->GetHeldCount(product));
  GLevelStats* stats = Stats(Level());
  if (n > 1 && stats) stats->BeginDeferredMoney(character, product);
  // The receiver may leave while it takes the products: looked up for every one.
  const GObjectId receiverId = Object(i) ? Object(i)->GetObjectId() : 0;
  for (int k = 0; k < n; ++k) {
    GFieldObject* receiver = receiverId ? AsFieldObject(GGameObject::FindById(receiverId)) : nullptr;
    // An empty slot (id 0) is allowed and gives to no receiver; only a receiver that was there and
    // has gone ends the loop.
    if (receiverId && !receiver) break;
    character->GiveProduct(receiver, product, scene);
  }
  if (n > 1 && stats) stats->FlushPendingMoney(character);
  return n;
}

void GSceneFunctions::ProductToStatistic(int number) {
  GPersonage* character = Scene() ? Character() : nullptr;
  if (character) character->CountSoldProducts(number);
}

void GSceneFunctions::Unblock(int i) {
  if (GGameObject* object = Object(i)) object->SetDisabled(false, str());
}

// Slot i is the holder and slot j the unit that gets attached to it.
void GSceneFunctions::TakeUnit(int i, int j) {
  GFieldObject* holder = FieldObject(i);
  GFieldObject* unit = FieldObject(j);
  if (holder && unit) unit->AttachHolder(holder, true);
}

// Moves a seed between a sac and the character's hands: take set means from the sac, 0 means back
// into it. Both ways keep four things in step: the sac's contents, the hands, the active seed of
// the kind and the hints on the waiting spots.
void GSceneFunctions::TakeSeed(int i, int take, int count) {
  GLogicalScene* scene = Scene();
  GPersonage* character = Character();
  auto* sac = dynamic_cast<GSeedSac*>(ObjectOfKind(i, GTypeId::GSeedSac));
  if (!scene || !character || !sac || !sac->IsKindOf(GTypeId::GSimpleObject)) return;
  GLevel* level = Level();
  GSeedSelectionBase* seeds = Seeds();
  const str kind = sac->GetMainExpected();
  str seed;
  // The seed's name is read before anything changes. Taking clears the sac's main product later,
  // and returning clears the active seed.
  if (take) {
    sac->GetMainProduct(seed);
  } else if (seeds) {
    seed = seeds->GetActiveSeed(kind);
  }
  // By id: hints and hooks may reach scripts that change the level.
  std::vector<GObjectId> spots;
  GObjectId last = 0;
  if (level) {
    std::vector<GGameObject*> found;
    level->FindObjectsInLifeCycleState(kind, &found);
    for (GGameObject* spot : found) spots.push_back(spot->GetObjectId());
    const std::vector<GGameObject*>& tracked = level->GetSeedSacs();
    if (!tracked.empty()) last = tracked.back()->GetObjectId();
  }
  GActionParams item;
  item.source = sac->GetName();

  if (!take) {
    // A seed change at a sac that still holds its own seed: the seed in hand goes back into the
    // sac it came from, never over the other sac's seed.
    GActionParams inHand;
    GGameObject* from = nullptr;
    // The source in the held item is the sac's name, stored when the seed was taken. With a rose
    // from sac A in hand and sac B still holding a tulip, the rose goes back to A, provided A is
    // now empty; otherwise the clicked sac is used.
    if (!sac->GetSeedType().IsEmpty() && character->PeekProduct(kind, inHand) && level &&
        level->FindObject(inHand.source, &from)) {
      auto* source = dynamic_cast<GSeedSac*>(from);
      if (source && source != sac && source->GetSeedType().IsEmpty()) sac = source;
    }
    bool held = false;
    while (character->GetHeldCount(kind) > 0) {
      held = true;
      // Without this break a refused item would leave the held count unchanged and the loop would
      // never end.
      if (!character->GiveProduct(nullptr, kind, scene)) break;
    }
    // One item goes into the sac however many were held, and the seed's name follows it.
    sac->PutProduct(kind, item, nullptr);
    sac->SetMainProduct(seed);
    // The tutorial hears of a drop only if the character really held something.
    if (held) TutorialAction(character, "drop_seed");
    if (GGameWndBase* window = Hub().GetGameWnd()) window->SetSeedType(str(), 0);
    if (seeds) seeds->SetActiveSeed(kind, false, str());
    // Comes after the active seed was cleared, so the glow is worked out from the new state.
    RefreshSeedSacs();
    // Only a positive count gives up the character's hold on this kind.
    if (count > 0 && seeds) seeds->Release(kind, character);
    for (GObjectId id : spots) {
      if (GGameObject* spot = GGameObject::FindById(id)) spot->HideSeedHint();
    }
    GGameObject* remembered = GGameObject::FindById(last);
    // The level gets the name of the last tracked sac, if it still exists; taking a seed sets this
    // name to empty.
    if (remembered && level) level->SetSeedKindName(kind, remembered->GetName());
    return;
  }

  // The sac is emptied completely, while the character receives one item below.
  while (sac->GetHeldCount(kind) > 0) {
    if (!sac->GiveProduct(nullptr, kind, nullptr)) break;
  }
  sac->SetMainProduct(str());
  character->PutProduct(kind, item, scene);
  character->ShowSeedIcon(seed);
  if (seeds) seeds->SetActiveSeed(kind, true, seed);
  RefreshSeedSacs();
  TutorialAction(character, "take_seed_" + seed);
  GOrdersManagerBase* orders = level ? level->GetOrdersManager() : nullptr;
  const int need = orders ? orders->GetProductNeedAmount(seed) : 0;
  // Hints appear only if there are spots for the whole need. A need of 2 with 3 spots marks the
  // first 2; a need of 4 with 3 spots marks none.
  if (need <= static_cast<int>(spots.size())) {
    for (int k = 0; k < need; ++k) {
      if (GGameObject* spot = GGameObject::FindById(spots[static_cast<size_t>(k)])) spot->ShowSeedHint(seed);
    }
  }
  if (level) level->SetSeedKindName(kind, str());
}

void GSceneFunctions::FindEmptySeedSac() {
  GLogicalScene* scene = Scene();
  GPersonage* character = Character();
  GActionPlanner* planner = Planner();
  if (!scene || !character || !planner) return;
  // The sac is bound to the scene, so the steps that follow can reach it as a scene object.
  if (GGameObject* sac = planner->FindSeedReturnTarget(character)) scene->BindObject(sac);
}

void GSceneFunctions::CreatePersonageCommand(int i, int j, str name, int kind, str product, str action, int flag) {
  GGameObject* personage = ObjectOfKind(i, GTypeId::GPersonage);
  GGameObject* second = Object(j);
  GActionPlanner* planner = Planner();
  if (!personage || !second || !planner) return;
  // Starts as null because the lookup's result is not tested: the list below takes it as it is, in
  // first place.
  GGameObject* named = nullptr;
  if (GLevel* level = Level()) level->FindObject(name, &named);
  const std::vector<GGameObject*> objects = {named, second};
  planner->GetCommandManager().CreateCommand(personage, &objects, kind, product, action, nullptr, flag != 0);
}

void GSceneFunctions::RechargeGround(int i, int j) {
  GFieldObject* units = AsFieldObject(ObjectOfKind(i, GTypeId::GSourceUnitArray));
  if (!units) return;
  // The amount used when slot j holds neither a compost nor a cow, or is empty.
  int amount = 1000;
  GGameObject* source = Object(j);
  if (auto* compost = dynamic_cast<GCompost*>(source)) {
    amount = compost->GetGroundCount();
  } else if (auto* cow = dynamic_cast<GCow*>(source)) {
    amount = cow->GetGroundCount();
  }
  units->ChargeUnits(amount);
}

void GSceneFunctions::TakeProductCow(int i, str product, str text, int count) {
  GLogicalScene* scene = Scene();
  GPersonage* character = Character();
  GGameObject* cow = ObjectOfKind(i, GTypeId::GCow);
  if (!scene || !character || !cow) return;
  // Any count but 1 takes nothing now and creates a command for the character instead. The object
  // always comes from slot 1, not from i; the product is passed as the command's object name and
  // the text as its action.
  if (count != 1) {
    CreatePersonageCommand(0, 1, product, 3, str(), text, 0);
    return;
  }
  GActionParams item;
  item.source = cow->GetName();
  // This text is the name StoreHeldProduct later books the item under, and the source is how it
  // finds the giver.
  item.text3 = text;
  item.value = 1;
  character->PutProduct(product, item, scene);
}

void GSceneFunctions::SayToClient(int i) {
  if (auto* phone = dynamic_cast<GOrdersPhone*>(ObjectOfKind(i, GTypeId::GOrdersPhone))) phone->OnCallDone();
}

void GSceneFunctions::PlaceCola(int i) {
  if (auto* client = dynamic_cast<GOrderClient*>(ObjectOfKind(i, GTypeId::GOrderClient))) client->OnWaterDelivered();
}

// Shared by the churn, the dryer and the pack machine. The type id makes sure the slot holds the
// machine meant, and the item carries the same details as one taken from a cow.
void GSceneFunctions::TakeMachineProduct(int i, int typeId, const str& product, const str& text) {
  GLogicalScene* scene = Scene();
  GPersonage* character = Character();
  GGameObject* machine = ObjectOfKind(i, typeId);
  if (!scene || !character || !machine) return;
  GActionParams item;
  item.source = machine->GetName();
  item.text3 = text;
  item.value = 1;
  character->PutProduct(product, item, scene);
}

void GSceneFunctions::TakeProductChurn(int i, str product, str text) {
  TakeMachineProduct(i, GTypeId::GChurn, product, text);
}

void GSceneFunctions::TakeProductDryer(int i, str product, str text) {
  TakeMachineProduct(i, GTypeId::GDryer, product, text);
}

void GSceneFunctions::TakeProductPackMachine(int i, str product, str text) {
  TakeMachineProduct(i, GTypeId::GPackMachine, product, text);
}

// Puts the partner of the object in slot i down at that object's place and wakes it: visible,
// active again and, for a plant, with its attached object let go and its life cycle unblocked.
void GSceneFunctions::PlaceFlowerOutward(int i) {
  GLogicalScene* scene = Scene();
  GGameObject* place = ObjectOfKind(i, GTypeId::GSimpleObject);
  if (!scene || !place) return;
  GFieldObject* flower = AsFieldObject(place->GetPartner());
  if (!flower) return;
  const TVec2 at = place->GetPosition();
  flower->SetScreenPosition(at, GZOrderAtPoint(at));
  flower->SetVisible(true);
  flower->ResumeActivity();
  if (auto* plant = dynamic_cast<GLifeCycleObject*>(flower)) {
    if (plant->GetAttachedObject()) plant->SetAttachedObject(nullptr);
    plant->SetLifeCycleBlocked(false);
  }
  // The flower is told that the scene has ended for it, although the scene is still the current
  // one.
  flower->OnSceneEnd(scene->GetName());
}

void GSceneFunctions::MoveExpander(int i) {
  GGameObject* source = ObjectOfKind(i, GTypeId::GExpanderSource);
  if (!source) return;
  if (CarryCompleter complete = ExpanderCarryCompleter()) complete(source);
}

// In the hands an expander is a product named by its base type. Both branches must use that same
// name, or the character could not give back what was put there.
void GSceneFunctions::PersonageCarriesExpander(int flag) {
  GLogicalScene* scene = Scene();
  GPersonage* character = Character();
  GGameObject* source = ObjectOfKind(1, GTypeId::GExpanderSource);
  if (!scene || !character || !source) return;
  if (flag != 0) {
    character->PutProduct(source->GetBaseType(), GActionParams(), scene);
  } else {
    character->GiveProduct(nullptr, source->GetBaseType(), scene);
  }
}

// Returns 1 only after the home has been bound to the scene, so a script may use it as a scene
// object just when it gets 1.
int GSceneFunctions::FindGoopherHome(int i) {
  GLogicalScene* scene = Scene();
  GGameObject* object = ObjectOfKind(i, GTypeId::GSimpleObject);
  if (!scene || !object) return 0;
  auto* container = dynamic_cast<GObjectContainer*>(LinkedContainer(object));
  GSimpleObject* home = container ? container->GetGoopherHome() : nullptr;
  if (!home) return 0;
  scene->BindObject(home);
  return 1;
}

// The result says only whether the character is a cat; the answer about giving the product is not
// passed on.
int GSceneFunctions::GoopherAction(int i, str product) {
  GLogicalScene* scene = Scene();
  GPersonage* character = Character();
  if (!scene || !character) return 0;
  character->CanGiveProduct(FieldObject(i), product, scene);
  return IsCatType(character->GetBaseType()) ? 1 : 0;
}

// The offset belongs to the scene; slot i only has to be filled. 0 stands for a missing scene,
// character or object, as well as for no offset.
int GSceneFunctions::GetObjectApproachQuadrant(int i) {
  GLogicalScene* scene = Scene();
  if (!scene || !Character() || !Object(i)) return 0;
  const TVec2& offset = scene->GetApproachOffset();
  return QuadrantOf(lua_numbertoint32(offset.x), lua_numbertoint32(offset.y));
}

void GSceneFunctions::StoreHouseFPChanged(str name) {
  GLevel* level = Level();
  if (GGameObject* store = level ? level->GetStoreHouse() : nullptr) store->OnStockChanged(name, 0);
}

void GSceneFunctions::ShowDirectedPersObjects(int i) {
  GPersonage* character = Character();
  if (!character || !Object(i)) return;
  character->SetFacing(GetObjectApproachQuadrant(i), false);
}

void GSceneFunctions::CheckBlinkHS() { RefreshSeedSacs(); }

void GSceneFunctions::PersTake(str product) {
  GLogicalScene* scene = Scene();
  GPersonage* character = Character();
  // The item is put with empty details, so it names no source.
  if (scene && character) character->PutProduct(product, GActionParams(), scene);
}

// What the character took from a cow or a machine (held as `product`, each item naming what it
// is) joins the level's products, which the storehouse keeps; the giver lets go of its unit.
// The storehouse room its take plan kept is the room the product takes now.
void GSceneFunctions::StoreHeldProduct(str product) {
  // Without a scene or a character the hands are left alone.
  GPersonage* character = Scene() ? Character() : nullptr;
  if (!character) return;
  GLevel* level = Level();
  GLevelStats* stats = Stats(level);
  GActionParams item;
  // One item is handled in each pass until the hands refuse to drop another. The giver is looked
  // up each time, because items may come from different objects and a giver may be gone; the item
  // is still counted then.
  while (character->DropProduct(product, &item)) {
    GGameObject* giver = nullptr;
    if (level && level->FindAnyObject(item.source, &giver) && AsFieldObject(giver)) {
      AsFieldObject(giver)->DropProduct(product, nullptr);
    }
    // "product" in the planner's stock is the storehouse's free room.
    if (GActionPlanner* planner = Planner()) planner->AddProduct("product", 1, true);
    // An item held as "product" whose text3 is "milk" adds 1 to milk; with an empty text3 the held
    // name itself is counted.
    if (stats) stats->AddProduct(item.text3.IsEmpty() ? product : item.text3, 1, false);
  }
}

// The counterpart of PersTake: the product leaves the hands with no receiver.
void GSceneFunctions::PersPlace(str product) {
  GLogicalScene* scene = Scene();
  GPersonage* character = Character();
  if (scene && character) character->GiveProduct(nullptr, product, scene);
}
