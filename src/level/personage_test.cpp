/*
 * Checks the walking character mostly without a level: what fits in its hands, which animation
 * names it asks for, when it idles, and how it ends tasks, walks away, sells and takes flowers.
 * Most tests get a character from Make, which runs Load and then Init on small Lua tables. A
 * recording subclass catches the animation names instead of playing them, and a recording planner
 * logs the requests for work. Product sizes come from a script function installed in SetUp, so the
 * capacity figures depend on it. The tests that need the away point or the statistics load a level
 * themselves.
 */
#include "src/level/personage.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/script/script.h"
#include "src/game/levelstats.h"
#include "src/level/objecttask.h"
#include "src/level/productstock.h"
#include "src/objects/objects_test_fixture.h"
#include "src/objects/simpleobject.h"

using namespace objtest;

namespace {

// A character that records the state names it would show.
class RecordingPersonage : public GPersonage {
 public:
  // Does not call the base class, so the name is noted and nothing is shown. The facing, load and
  // hiding names arrive here, in the order they were asked for, and that order is part of what the
  // tests compare.
  int SetSimpleAnimState(const str& state) override {
    states.push_back(state.ToStdString());
    return 0;
  }
  // Idle animations come through this call, which keeps them apart from the names in states.
  int SetAnimState(const str& state) override {
    played.push_back(state.ToStdString());
    return 0;
  }
  std::vector<std::string> states;
  std::vector<std::string> played;
};

// Logs each request for work as text, with " scene" added when a scene is passed, so a test can
// tell both kinds apart by comparing strings.
class RecordingPlanner : public gametest::TestPlanner {
 public:
  void CreatePersonageCommand(GGameObject* o, GLogicalSceneBase* scene) override {
    Call(std::string("planner.Command ") + o->GetName().CStr() + (scene ? " scene" : ""));
  }
  GSeedSelection* GetSeedSelection() override { return &seeds; }
  GProductStock stock;
  // Built on the stock above, so the stock must stay declared first: members are constructed in
  // order and destroyed in reverse.
  GSeedSelection seeds{&stock};
};

class PersonageTest : public ObjectsTest {
 protected:
  // The hub takes ownership of the planner and the fixture keeps a plain pointer to it. The script
  // function has to exist before products are put in hand, because it gives their size in units.
  void SetUp() override {
    ObjectsTest::SetUp();
    planner = new RecordingPlanner();
    hub.SetActionPlanner(std::unique_ptr<GActionPlannerBase>(planner));
    GGameData* data = GObjectFactory::Instance().GetGameData();
    ASSERT_TRUE(data && data->GetScript());
    // A crate takes both hands; everything else one unit.
    data->GetScript()->DoLuaString("function ConvertToUEP(p) if p == 'crate' then return 4 end return 1 end");
  }
  // A character initialised from the instance and saved tables (Lua text, "nil" for none).
  std::unique_ptr<RecordingPersonage> Make(const char* name, const std::string& instance = "{}",
                                           const std::string& saved = "nil", const char* typeText = "{}") {
    // The Lua tables die when this function returns, so the character has to take what it needs
    // during Load and Init. The text "nil" passes a null table, which is not the same as an empty
    // one. Names recorded during Init are cleared, so a test starts with an empty list.
    auto p = std::make_unique<RecordingPersonage>();
    std::unique_ptr<TLuaTable> type = Lua(typeText);
    EXPECT_TRUE(p->Load("walker", type.get()));
    std::unique_ptr<TLuaTable> inst = instance == "nil" ? nullptr : Lua(instance);
    std::unique_ptr<TLuaTable> save = saved == "nil" ? nullptr : Lua(saved);
    EXPECT_TRUE(p->Init(name, inst.get(), nullptr, save.get(), nullptr));
    p->states.clear();
    return p;
  }
  static GActionParams Item(const char* source = "", int kind = 2, const char* base = "") {
    GActionParams item;
    item.source = source;
    item.text3 = base;
    item.value = kind;
    return item;
  }
  // The cast picks the overload that takes a scene. A bare nullptr would fit the GGameObject
  // overload equally well and the call would not compile.
  static bool Put(GPersonage* p, const char* product, const GActionParams& item = Item()) {
    return p->PutProduct(product, item, static_cast<GLogicalScene*>(nullptr));
  }

  RecordingPlanner* planner = nullptr;
};

// Goes through the factory rather than the constructor, so the class name in the type table must
// lead to the registered class. The clone must carry over the barrow flag and the banned scenes
// read by Load.
TEST_F(PersonageTest, KindAndFactoryClass) {
  RegisterPersonageClasses();
  std::unique_ptr<TLuaTable> type = Lua("{ class_name = 'GPersonage', barrow_worker = true, banned_scenes = { 'x' } }");
  std::unique_ptr<GGameObject> made(GObjectFactory::Instance().CreateObject("walker", type.get(), true));
  auto* p = dynamic_cast<GPersonage*>(made.get());
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(p->IsKindOf(GTypeId::GPersonage));
  EXPECT_TRUE(p->IsKindOf(GTypeId::GGameObject));
  EXPECT_FALSE(p->IsKindOf(GTypeId::GSimpleObject));
  EXPECT_EQ(p->GetClassName(), str("GPersonage"));
  EXPECT_FALSE(p->IsNotLocked(1));
  EXPECT_FALSE(p->IsPlaceable());
  EXPECT_TRUE(p->IsPersonage());
  std::unique_ptr<GGameObject> copy(p->Clone());
  auto* c = dynamic_cast<GPersonage*>(copy.get());
  ASSERT_NE(c, nullptr);
  EXPECT_TRUE(c->IsBarrowWorker());
  EXPECT_FALSE(c->CanPerform("x"));
}

// With a pot count of 2 and one unit per item, two milk fit in empty hands. After one is held, two
// more would make 3 and are refused, while one water makes exactly 2 and fits, so different small
// products share the same room.
TEST_F(PersonageTest, CapacityOfSmallProducts) {
  auto p = Make("walker_1");
  EXPECT_EQ(p->GetPotCount(), 2);
  EXPECT_TRUE(p->CanReceiveProduct("milk", 2));
  ASSERT_TRUE(Put(p.get(), "milk"));
  EXPECT_EQ(p->GetCarriedUnits(), 1);
  EXPECT_FALSE(p->CanReceiveProduct("milk", 2));
  EXPECT_TRUE(p->CanReceiveProduct("water", 1));
  EXPECT_EQ(p->GetFreeCarry("milk"), 1);
  EXPECT_TRUE(p->ConsumeProduct("milk"));
  EXPECT_EQ(p->GetCarriedUnits(), 0);
  // Never below zero.
  EXPECT_FALSE(p->ConsumeProduct("milk"));
  EXPECT_EQ(p->GetCarriedUnits(), 0);
}

// A crate converts to 4 units, which is capped at the pot count of 2 and so fills the hands. Such
// products follow their own limit instead of the unit sum: with a limit of 3 and one crate held, 2
// more make 3 and fit, 3 more make 4 and do not.
TEST_F(PersonageTest, ProductsThatFillTheHandsGoAloneUpToTheLimit) {
  auto p = Make("walker_1");
  EXPECT_TRUE(p->CanReceiveProduct("crate", 1));
  EXPECT_FALSE(p->CanReceiveProduct("crate", 2));  // limit 1 without "action_on_click"
  ASSERT_TRUE(Put(p.get(), "milk"));
  EXPECT_FALSE(p->CanReceiveProduct("crate", 1));

  auto q = Make("walker_2", "{ action_on_click = { crate = 3 } }");
  EXPECT_EQ(q->GetMaxCarry("crate"), 3);
  EXPECT_TRUE(q->CanReceiveProduct("crate", 3));
  ASSERT_TRUE(Put(q.get(), "crate"));
  EXPECT_TRUE(q->CanReceiveProduct("crate", 2));
  EXPECT_FALSE(q->CanReceiveProduct("crate", 3));
  // The limit changes only for a product that has one.
  q->SetMaxCarry("crate", 1);
  q->SetMaxCarry("milk", 5);
  EXPECT_EQ(q->GetMaxCarry("crate"), 1);
  // Milk has no entry in the limits, so the attempt to set 5 leaves no trace and the default of 1
  // is returned.
  EXPECT_EQ(q->GetMaxCarry("milk"), 1);
}

// A saved value wins over the instance value, here 4 over 3, and without an instance table the
// default of 2 stays.
TEST_F(PersonageTest, PotCountFromTablesAndSetter) {
  EXPECT_EQ(Make("a", "{ pot_count = 3 }")->GetPotCount(), 3);
  EXPECT_EQ(Make("a", "{ pot_count = 3 }", "{ pot_count = 4 }")->GetPotCount(), 4);
  EXPECT_EQ(Make("a", "nil")->GetPotCount(), 2);
  auto p = Make("a");
  // The rows run on one character, so their order matters: values from 2 to 4 are taken, others
  // leave the previous value. After 3, both 1 and 5 keep 3; after 2, both 0 and -3 keep 2.
  const struct {
    int value;
    int expected;
  } cases[] = {{3, 3}, {1, 3}, {5, 3}, {4, 4}, {2, 2}, {0, 2}, {-3, 2}};
  for (const auto& c : cases) {
    p->SetPotCount(c.value);
    EXPECT_EQ(p->GetPotCount(), c.expected) << c.value;
  }
}

// Without lists the character performs the scene asked for. A ban wins when a scene stands in both
// lists, and once the allowed list has entries, a scene it does not name is refused. The bare
// number among the banned names must not upset the loading.
TEST_F(PersonageTest, SceneListsDecideWhatItPerforms) {
  auto open = Make("a");
  EXPECT_TRUE(open->CanPerform("take_milk"));
  auto p = Make("a", "{ banned_scenes = { 'take_milk', 5 }, allowed_scenes = { 'take_milk', 'receive_water' } }");
  EXPECT_FALSE(p->CanPerform("take_milk"));
  EXPECT_TRUE(p->CanPerform("receive_water"));
  EXPECT_FALSE(p->CanPerform("make_goopher"));
  EXPECT_FALSE(p->CanPerform("5"));
}

// The object is called "x" in each row and only the base type changes, so the colour cannot come
// from the name.
TEST_F(PersonageTest, TickColoursByBaseType) {
  const struct {
    const char* type;
    float rgba[4];
  } cases[] = {{"main_heroine", {0.7f, 0.3f, 1.0f, 1.0f}}, {"neil", {0.3f, 0.3f, 1.0f, 1.0f}},
               {"phoenix", {1.0f, 1.0f, 0.3f, 1.0f}},     {"grace", {1.0f, 0.7f, 1.0f, 1.0f}},
               {"cat_black", {0, 1.0f, 0, 1.0f}}};
  for (const auto& c : cases) {
    auto p = Make("x");
    p->SetBaseType(c.type);
    float out[4];
    p->GetTickColor(out);
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(out[i], c.rgba[i]) << c.type << " " << i;
  }
}

// Of the five entries two survive loading: the empty name, the zero duration and the entry that is
// not a table are dropped. The missing season of "yawn" becomes -1, which fits any season, while
// "winter" keeps 9.
TEST_F(PersonageTest, IdleCountdownAndFreeAnimations) {
  std::unique_ptr<TLuaTable> type =
      Lua("{ free_anim = { { 'yawn', 3 }, { '', 4 }, { 'zero', 0 }, 'junk', { 'winter', 2, 9 } } }");
  RecordingPersonage p;
  ASSERT_TRUE(p.Load("walker", type.get()));
  ASSERT_EQ(p.GetFreeAnimations().size(), 2u);
  EXPECT_EQ(p.GetFreeAnimations()[0].season, -1);
  EXPECT_EQ(p.GetFreeAnimations()[1].season, 9);
  std::unique_ptr<TLuaTable> inst = Lua("{}");
  ASSERT_TRUE(p.Init("nancy", inst.get(), nullptr, nullptr, nullptr));
  EXPECT_TRUE(p.IsMainCharacter());
  int countdown = p.GetIdleCountdown();
  EXPECT_GE(countdown, 5);
  EXPECT_LE(countdown, 20);
  // One tick more than the countdown: from 5, five ticks reach 0 and the sixth goes below zero,
  // which triggers the pick.
  for (int i = 0; i <= countdown; ++i) p.Tick();
  // Without a level the season is -1: only the entry for any season plays.
  if (!p.played.empty()) {
    EXPECT_EQ(p.played, (std::vector<std::string>{"yawn"}));
    // The duration of 3 already reads 2 after the tick that started the animation.
    EXPECT_EQ(p.GetIdleCountdown(), 2);
  } else {
    // The pick fell on the winter entry: nothing plays, the countdown stays below zero and
    // the next tick picks again.
    EXPECT_LT(p.GetIdleCountdown(), 0);
    // The pick is random between two entries, so up to 64 more tries make it all but certain that
    // "yawn" comes up. The loop stops at the first animation, which is why the list holds exactly
    // one name.
    for (int i = 0; i < 64 && p.played.empty(); ++i) p.Tick();
    EXPECT_EQ(p.played, (std::vector<std::string>{"yawn"}));
  }
  EXPECT_FALSE(Make("cat_1")->IsMainCharacter());
}

// The countdown starts at 20 at most, so 30 ticks would be enough to start an animation if it were
// running. Held seeds freeze it at its value; after ClearProducts the disabled state keeps the
// animations away although the hands are empty.
TEST_F(PersonageTest, NoIdleAnimationWhileHoldingSeedsOrDisabled) {
  std::unique_ptr<TLuaTable> type = Lua("{ free_anim = { { 'yawn', 3 } } }");
  RecordingPersonage p;
  ASSERT_TRUE(p.Load("walker", type.get()));
  std::unique_ptr<TLuaTable> inst = Lua("{}");
  ASSERT_TRUE(p.Init("w", inst.get(), nullptr, nullptr, nullptr));
  ASSERT_TRUE(Put(&p, "seed"));
  int before = p.GetIdleCountdown();
  for (int i = 0; i < 30; ++i) p.Tick();
  EXPECT_EQ(p.GetIdleCountdown(), before);
  EXPECT_TRUE(p.played.empty());
  p.ClearProducts();  // drops the hands, disabled meanwhile
  EXPECT_FALSE(p.IsEnabled());
  for (int i = 0; i < 30; ++i) p.Tick();
  EXPECT_TRUE(p.played.empty());
  EXPECT_EQ(p.GetHeldSeedCount(), 0);
  EXPECT_EQ(p.GetCarriedUnits(), 0);
}

// The names are built from movement, facing and product, so running in direction 4 with milk gives
// "run_4_milk".
TEST_F(PersonageTest, HandAnimationNames) {
  auto p = Make("w");
  ASSERT_TRUE(Put(p.get(), "milk"));
  p->states.clear();
  p->SetFacing(4, true);
  EXPECT_EQ(p->states, (std::vector<std::string>{"run_4_milk", "hide_crate"}));
  // No change, no rebuild.
  p->states.clear();
  // Direction 3 is turned into facing 4, which the character already has, and it is still running.
  p->SetFacing(3, true);
  EXPECT_TRUE(p->states.empty());
  // Facings are the even numbers 2 to 8. Odd directions up to 7 go to the next even one, and
  // values outside 1 to 8, here 0 and 9, fall back to 2.
  const struct {
    int direction;
    int facing;
  } facings[] = {{0, 2}, {1, 2}, {2, 2}, {3, 4}, {5, 6}, {6, 6}, {7, 8}, {8, 8}, {9, 2}};
  for (const auto& f : facings) {
    p->SetFacing(f.direction, false);
    EXPECT_EQ(p->GetFacing(), f.facing) << f.direction;
  }
  // The last row left the character standing with facing 2. With a load the body's name comes
  // first and the hand names follow; with empty hands only the body's name is asked for.
  p->states.clear();
  p->RefreshIdleAnim();
  EXPECT_EQ(p->states, (std::vector<std::string>{"stay_2", "stay_2_milk", "hide_crate"}));
  auto empty = Make("e");
  empty->SetFacing(6, true);
  empty->states.clear();
  empty->RefreshIdleAnim();
  EXPECT_EQ(empty->states, (std::vector<std::string>{"run_6"}));
}

// A pot is shown in numbered slots instead of by a hand animation named after the product. Both
// slots and the number are hidden first, then the one pot held is shown in the first slot, so
// nothing from an earlier load can stay visible.
TEST_F(PersonageTest, HandAnimationWithoutHandObjectUsesSlots) {
  auto p = Make("w");
  ASSERT_TRUE(Put(p.get(), "pot"));
  p->states.clear();
  p->SetFacing(6, false);
  EXPECT_EQ(p->states,
            (std::vector<std::string>{"hide_pot_h1", "hide_pot_h2", "hide_number", "icon_pot_1_1", "stay_6_pot_h1"}));
}

// Compares the text exactly, including the order of fields and the closing marks. The pot count is
// written because Init reads it back from the saved table, ahead of the instance value.
TEST_F(PersonageTest, SaveText) {
  auto p = Make("walker_1", "{ pot_count = 3 }");
  p->SetPosition(TVec2(10, 20));
  str text;
  EXPECT_TRUE(p->SaveState(text));
  EXPECT_EQ(text, str("walker_1={pos_x=10; pos_y=20; pot_count=3;};"));
}

// Task and listener are null here, so the handler must cope with both. The logged command has no "
// scene" suffix. A disabled character is enabled again by the task's end, and no command is asked
// for in that same call.
TEST_F(PersonageTest, TaskEndOutsideASceneAsksForWork) {
  auto p = Make("walker_1");
  Calls().clear();
  p->OnTaskEnd(nullptr, nullptr, 0);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"planner.Command walker_1"}));
  Calls().clear();
  p->SetDisabled(true, str());
  p->OnTaskEnd(nullptr, nullptr, 1);
  EXPECT_TRUE(p->IsEnabled());
  EXPECT_TRUE(Calls().empty());
}

// Fails first for want of a name and then because no such object is found. The failed try leaves
// the character enabled and the name in place.
TEST_F(PersonageTest, GoAwayNeedsAKnownAwayObject) {
  auto p = Make("walker_1");
  EXPECT_FALSE(p->GoAway());
  p->SetAwayObjectName("nowhere");
  EXPECT_FALSE(p->GoAway());
  EXPECT_TRUE(p->IsEnabled());
  EXPECT_EQ(p->GetAwayObjectName(), str("nowhere"));
}

// The same away object serves two characters that differ in their tasks, so the refusal of the
// first comes from the lacking "moving" task and not from the target.
TEST_F(PersonageTest, GoAwayWalksToTheAwayPoint) {
  GLevel* level = LoadLevel(1);
  ASSERT_NE(level, nullptr);
  auto heap = Prototype("heap");
  auto* o = AsFieldObject(heap->Clone());
  auto placed = Placed(1);
  o->Init("heap_1", placed.get(), nullptr, nullptr, nullptr);
  ASSERT_TRUE(level->RegisterObject(o));
  // Without a "moving" task she cannot walk there: she stays, enabled, and takes work.
  auto still = Make("walker_2");
  still->SetAwayObjectName("heap_1");
  EXPECT_FALSE(still->GoAway());
  EXPECT_TRUE(still->IsEnabled());
  EXPECT_TRUE(still->GetRoute()->empty());
  RegisterTaskClasses();
  auto p = Make("walker_1", "{}", "nil", "{ tasks = { moving = { sub_type = 1, delay = 20 } } }");
  p->SetAwayObjectName("heap_1");
  EXPECT_TRUE(p->GoAway());
  // A started walk uses up the away name, whereas a failed try keeps it.
  EXPECT_TRUE(p->GetAwayObjectName().IsEmpty());
}

// Removes one obstacle at a time, so each refusal has its own cause: no spot, a spot without a
// partner, no reserved seed, and at last a reserved seed with none active. A character is no
// simple object and cannot serve as a point.
TEST_F(PersonageTest, PlacingAndPlantingRefuseWhatTheyCannotUse) {
  auto p = Make("walker_1");
  EXPECT_EQ(p->PutObjectOnPoint(nullptr, "plain", str(), nullptr), 0);
  RecordingPersonage notSimple;
  EXPECT_EQ(p->PutObjectOnPoint(&notSimple, "plain", str(), nullptr), 0);
  EXPECT_EQ(p->SeedFlower(nullptr, "seed", 0), 0);
  GSimpleObject spot, place;
  EXPECT_EQ(p->SeedFlower(&spot, "seed", 0), 0);  // no partner
  spot.SetPartner(&place);
  // No reserved seed kind.
  EXPECT_EQ(p->SeedFlower(&spot, "seed", 0), 0);
  // Reserved, but no active seed.
  ASSERT_TRUE(planner->seeds.Reserve("seed", p.get()));
  EXPECT_EQ(p->SeedFlower(&spot, "seed", 0), 0);
  // The refused plantings must not have loosened the spot from its place.
  EXPECT_EQ(spot.GetPartner(), &place);
}

// Butter scores 7 and anything else 3. The first two held items, butter and cheese, earn 7 + 3 =
// 10. Since the items stay in hand, the second call starts again from the first one and books all
// three, 7 + 3 + 7 = 17, which brings the gain to 27.
TEST_F(PersonageTest, SoldProductsAreCountedAndBookedButStayHeld) {
  GLevel* level = LoadLevel(1);
  ASSERT_TRUE(level);
  level->GetScript().DoLuaString("function GetScore(n) if n == 'butter' then return 7 end return 3 end");
  level->SetStats(std::make_unique<GLevelStats>(level));
  GLevelStats* stats = level->GetLevelStats();
  ASSERT_TRUE(stats);
  stats->AddProduct("butter", 5, true);
  stats->AddProduct("cheese", 5, true);
  auto p = Make("walker_1");
  p->SetPotCount(4);
  for (const char* base : {"butter", "cheese", "butter"}) ASSERT_TRUE(Put(p.get(), "product", Item("", 1, base)));
  const int before = stats->GetMoney();
  p->CountSoldProducts(2);
  EXPECT_EQ(stats->GetMoney() - before, 10);
  EXPECT_EQ(p->GetHeldCount("product"), 3);
  int stock = 0, collected = 0, sold = 0;
  ASSERT_TRUE(stats->GetProductStats("butter", &stock, &collected, &sold));
  EXPECT_EQ(sold, 1);
  // More than held counts only what is held; nothing held counts nothing.
  p->CountSoldProducts(10);
  EXPECT_EQ(stats->GetMoney() - before, 27);
  auto empty = Make("walker_2");
  empty->CountSoldProducts(3);
  EXPECT_EQ(stats->GetMoney() - before, 27);
}

// Modes 0 and 1 note the base type as source and differ in the kind, 2 or 1. Mode 2 notes the
// object's own name, because that very flower has to be found again, and returns 0. The base type
// goes into text3 in each mode.
TEST_F(PersonageTest, TakeFlowerByMode) {
  auto p = Make("walker_1");
  p->SetPotCount(4);
  GSimpleObject place;
  place.SetName("point_1");
  struct Case {
    int mode;
    int result;
    const char* source;
    int kind;
  } cases[] = {{0, 1, "rose_pot", 2}, {1, 1, "rose_pot", 1}, {2, 0, "flower_2", 1}};
  for (const Case& c : cases) {
    // The flower lives for one round while the place outlives it, so TakeFlower has to clear the
    // link on both sides or the place would point to a destroyed object.
    GSimpleObject flower;
    flower.SetName(str::Format("flower_%d", c.mode));
    flower.SetBaseType("rose_pot");
    flower.SetPartner(&place);
    place.SetPartner(&flower);
    EXPECT_EQ(p->TakeFlower(&flower, "outward", nullptr, c.mode), c.result) << c.mode;
    EXPECT_EQ(flower.GetPartner(), nullptr) << c.mode;
    EXPECT_EQ(place.GetPartner(), nullptr) << c.mode;
    const std::vector<GActionParams>* items = p->GetProductItems("outward");
    ASSERT_TRUE(items) << c.mode;
    EXPECT_EQ(items->back().source, str(c.source)) << c.mode;
    EXPECT_EQ(items->back().text3, str("rose_pot")) << c.mode;
    EXPECT_EQ(items->back().value, c.kind) << c.mode;
    p->ClearProducts();
  }
  EXPECT_EQ(p->TakeFlower(nullptr, "outward", nullptr, 0), 0);
}

}  // namespace

// A harvest books the picked flower into the level's products: the scene takes it into the
// hands and gives it away at once. Nothing of it stays in the hands; a seed held before stays.
TEST_F(PersonageTest, APickedFlowerLeavesTheHandsWhenItIsBooked) {
  // Runs once with empty hands and once with a seed in hand, as the hands have to be redrawn
  // differently in the two cases.
  for (bool seedHeld : {false, true}) {
    auto p = Make("walker_1");
    if (seedHeld) {
      ASSERT_TRUE(Put(p.get(), "seed", Item("seedsac_rose_1")));
    }
    GSimpleObject rose;
    rose.SetName("rose_dyn_1");
    rose.SetBaseType("rose");
    ASSERT_EQ(p->TakeFlower(&rose, "rose", nullptr, 1), 1) << seedHeld;
    EXPECT_EQ(p->GetHeldCount("rose"), 1) << seedHeld;
    p->states.clear();
    // A null receiver means that no object gets the flower, and the call must still succeed and
    // take it out of the hands.
    ASSERT_TRUE(p->GiveProduct(nullptr, "rose", static_cast<GLogicalScene*>(nullptr))) << seedHeld;
    EXPECT_EQ(p->GetHeldCount("rose"), 0) << seedHeld;
    EXPECT_EQ(p->GetProductCount(), seedHeld ? 1 : 0) << seedHeld;
    // The seed takes one unit, so the count must drop from 2 to 1 here and not to 0; without the
    // seed it drops from 1 to 0.
    EXPECT_EQ(p->GetCarriedUnits(), seedHeld ? 1 : 0) << seedHeld;
    EXPECT_EQ(p->GetCarriedObject(), nullptr) << seedHeld;
    // Empty hands hide everything; with the seed the hands show the seeds again.
    const std::vector<std::string> shown =
        seedHeld ? std::vector<std::string>{"hide_hand_object", "stay_0_seeds", "hide_crate"}
                 : std::vector<std::string>{"hide", "hide_hand_object", "hide_pot_h1", "hide_pot_h2"};
    EXPECT_EQ(p->states, shown) << seedHeld;
    // A name with "rose" in it would mean the hands were redrawn before the flower was out of
    // them.
    for (const std::string& s : p->states) EXPECT_EQ(s.find("rose"), std::string::npos) << s;
  }
}
