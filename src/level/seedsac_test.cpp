/*
 * Checks GSeedSac on a loaded level, together with the planner's seed selection and stock, the
 * level's list of seed sacs and the info popup. The tests build their sacs through Make, which
 * loads the shared type table, initialises from Lua text and registers with the level. The sacs
 * record the views they ask for, and the window writes glow calls into the fixture's call log, so
 * expectations compare strings instead of pictures. Building a sac can add to those records too,
 * so tests clear them before the step they measure.
 */
#include "src/level/seedsac.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "src/game/level.h"
#include "src/level/actionplanner.h"
#include "src/objects/objects_test_fixture.h"

using namespace objtest;

namespace {

// The type names 'seed' as its main product, which is why the unknown 'weed' below still ends up
// as a "seed" sac. The one-cell grid also fixes the 4 by 3 mask that the mask test expects.
constexpr const char* kSacType = R"({ class_name = 'GSeedSac', main_expected = 'seed', take_scenes = { 'seed' },
  log_grid = { {1, 1} } })";

// Replaces the animation call by a record of the requested state names, oldest first, so
// views.back() is the look the sac has now.
class ViewSac : public GSeedSac {
 public:
  int SetSimpleAnimState(const str& state) override {
    views.push_back(state.ToStdString());
    return 0;
  }
  std::vector<std::string> views;
};

// Glow calls go into the same log as the fixture's sounds, so comparing the whole log also proves
// that nothing else was called.
class GlowWnd : public LayeredWnd {
 public:
  void SetProductGlow(const str& name, bool on) override {
    Call("glow " + name.ToStdString() + (on ? " on" : " off"));
  }
};

class SeedSacTest : public ObjectsTest {
 protected:
  void SetUp() override {
    ObjectsTest::SetUp();
    RegisterSeedSacClasses();
    auto owned = std::make_unique<GActionPlanner>();
    // The raw pointer is taken before the move, because owned is null once the hub has the
    // planner.
    planner = owned.get();
    hub.SetActionPlanner(std::move(owned));
    level = LoadLevel(1);
    ASSERT_TRUE(level);
    hub.SetGameWnd(&glowWnd);
    GGameData* data = GObjectFactory::Instance().GetGameData();
    // The seed lookup answers 1 for a hothouse seed, 0 for a plain one and -1 for an unknown one.
    // The cases with orchid, rose and weed rest on these three answers.
    data->GetScript()->DoLuaString(
        "function IsHothouseSeed(n) if n == 'orchid' then return 1 end if n == 'rose' or n == 'tulip' then return 0 end "
        "return -1 end");
  }
  void TearDown() override {
    // glowWnd belongs to the derived fixture and is destroyed before the base's members, so the
    // hub gets the base's window back first.
    hub.SetGameWnd(&wnd);
    ObjectsTest::TearDown();
  }
  // A sac from the instance table (Lua text).
  ViewSac* Make(const char* name, const std::string& instance) {
    auto* sac = new ViewSac();
    std::unique_ptr<TLuaTable> type = Lua(kSacType);
    // These checks are EXPECT and not ASSERT because a fatal assertion can only be used in a
    // function that returns void.
    EXPECT_TRUE(sac->Load("sac", type.get()));
    std::unique_ptr<TLuaTable> inst = Lua(instance);
    EXPECT_TRUE(sac->Init(name, inst.get(), nullptr, nullptr, nullptr));
    EXPECT_TRUE(level->RegisterObject(sac));
    return sac;
  }
  // Looks for the object's address in the level's list of seed sacs. This differs from
  // IsSeedSacName, which also accepts the sacs that the list leaves out.
  bool Tracked(GGameObject* o) const {
    const auto& sacs = level->GetSeedSacs();
    return std::find(sacs.begin(), sacs.end(), o) != sacs.end();
  }

  GActionPlanner* planner = nullptr;
  GLevel* level = nullptr;
  GlowWnd glowWnd;
};

// A subtype gives a sac that has a seed and is listed by the level. A seed_type alone gives a sac
// that counts its own product as held but is empty and unlisted. The orchid case shows that the
// lookup can change the main product from the type's "seed" to "hothouse_seed", and that its
// action kind is then 0.
TEST_F(SeedSacTest, InitFromTheSubtypeOrTheSeedType) {
  struct Case {
    const char* instance;
    const char* mainProduct;
    const char* subtype;
    int held;
    int kind;
    int availability;
    bool hothouse;
    bool tracked;
  } cases[] = {
      {"{ main_expected_subtype = 'rose' }", "seed", "rose", 1, kActionTake, GSeedSac::kHasSeed, false, true},
      {"{ main_expected_subtype = 'orchid' }", "hothouse_seed", "orchid", 1, 0, GSeedSac::kHasSeed, true, true},
      // A seed the game data does not know: the type's product, nothing held, still listed.
      {"{ main_expected_subtype = 'weed' }", "seed", "weed", 0, kActionTake, GSeedSac::kHasSeed, false, true},
      {"{ seed_type = 'hothouse_seed' }", "hothouse_seed", "", 1, kActionReceive, GSeedSac::kEmpty, true, false},
      {"{ }", "", "", 0, kActionReceive, GSeedSac::kEmpty, false, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    // The sacs of earlier cases stay in the level, so the names run from sac_1 to sac_5 to keep
    // them apart.
    const std::string name = "sac_" + std::to_string(++n);
    ViewSac* sac = Make(name.c_str(), c.instance);
    EXPECT_EQ(sac->GetMainExpected(), str(c.mainProduct)) << c.instance;
    EXPECT_EQ(sac->GetMainExpectedSubtype(), str(c.subtype)) << c.instance;
    EXPECT_EQ(sac->GetProductCount(), c.held) << c.instance;
    EXPECT_EQ(sac->GetMainActionKind(), c.kind) << c.instance;
    EXPECT_EQ(sac->GetAvailability(), c.availability) << c.instance;
    EXPECT_EQ(sac->IsHothouse(), c.hothouse) << c.instance;
    EXPECT_EQ(Tracked(sac), c.tracked) << c.instance;
    EXPECT_TRUE(level->IsSeedSacName(name.c_str())) << c.instance;
    if (c.availability == GSeedSac::kEmpty) {
      // The check is fatal because back() on an empty vector is undefined.
      ASSERT_FALSE(sac->views.empty());
      EXPECT_EQ(sac->views.back(), "empty");
    }
  }
  EXPECT_TRUE(level->HasSeedType("rose"));
  // Being unknown to the lookup does not matter here: the listed weed sac is enough for the level
  // to have that seed type.
  EXPECT_TRUE(level->HasSeedType("weed"));
}

TEST_F(SeedSacTest, AvailabilityGlowsOnceAndChangingTheSeedSwitchesTheOldGlowOff) {
  ViewSac* sac = Make("sac_1", "{ main_expected_subtype = 'rose' }");
  Calls().clear();
  sac->SetAvailable(false);  // not available: nothing
  sac->SetAvailable(true);
  sac->SetAvailable(true);
  // Three calls leave one entry: the first changes nothing on a sac that is not flagged, the
  // second glows and the third finds the flag already set.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"glow rose on"}));
  EXPECT_EQ(sac->GetAvailability(), GSeedSac::kAvailable);
  Calls().clear();
  sac->SetMainProduct("tulip");
  // The single entry shows that the new seed does not inherit the glow. The sac falls back to
  // kHasSeed and has to be flagged again for tulip.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"glow rose off"}));
  EXPECT_EQ(sac->GetAvailability(), GSeedSac::kHasSeed);
  EXPECT_EQ(sac->views.back(), "tulip");
  GNameKind first;
  ASSERT_TRUE(sac->GetActions().First(first));
  // The action is named after the product kind "seed", not after the subtype, so changing rose to
  // tulip leaves it the same.
  EXPECT_EQ(first, (GNameKind{"seed", kActionTake}));
  // An empty sac never glows.
  sac->SetMainProduct(str());
  Calls().clear();
  sac->SetAvailable(true);
  EXPECT_TRUE(Calls().empty());
  EXPECT_EQ(sac->GetAvailability(), GSeedSac::kEmpty);
  ASSERT_TRUE(sac->GetActions().First(first));
  // With the seed gone, the first action turns from taking a seed to receiving one.
  EXPECT_EQ(first, (GNameKind{"seed", kActionReceive}));
}

// The count tells the caller what was given back: 3 when the sac's seed was also the selected one,
// 1 when the sac only held its item, 0 when it held nothing.
TEST_F(SeedSacTest, GiveBackProductCounts) {
  GSeedSelection* seeds = planner->GetSeedSelection();
  ViewSac* held = Make("sac_1", "{ main_expected_subtype = 'rose' }");
  ViewSac* bare = Make("sac_2", "{ main_expected_subtype = 'weed' }");
  str name;
  seeds->SetSelectedSeed("seed", true, "rose");
  EXPECT_EQ(held->GiveBackProduct(name), 3);
  EXPECT_EQ(name, str("seed"));
  EXPECT_FALSE(seeds->HasSelectedSeed("seed"));
  // The first call cleared the selection, so the same sac now answers 1 instead of 3.
  EXPECT_EQ(held->GiveBackProduct(name), 1);
  EXPECT_EQ(bare->GiveBackProduct(name), 0);
  // Taking back restores the selection for the sac's own kind only.
  EXPECT_FALSE(held->TakeBackProduct("hothouse_seed"));
  EXPECT_TRUE(held->TakeBackProduct("seed"));
  EXPECT_EQ(seeds->GetSelectedSeed("seed"), str("rose"));
}

TEST_F(SeedSacTest, PlanningSelectsTheSeedAndCancellingPutsThePreviousBack) {
  GSeedSelection* seeds = planner->GetSeedSelection();
  ViewSac* sac = Make("sac_1", "{ main_expected_subtype = 'rose' }");
  // Another seed of the same kind is selected first, so that cancelling has something to put back.
  seeds->SetSelectedSeed("seed", true, "tulip");
  Calls().clear();
  EXPECT_TRUE(sac->OnActionPlanned());
  EXPECT_EQ(Calls(), (std::vector<std::string>{"sound click_ok"}));
  EXPECT_EQ(seeds->GetSelectedSeed("seed"), str("rose"));
  // Stands in for the busy count of a planned action. CancelPlan has to lower it again, or the sac
  // would go on refusing clicks.
  sac->IncBusy();
  sac->CancelPlan();
  EXPECT_EQ(seeds->GetSelectedSeed("seed"), str("tulip"));
  EXPECT_EQ(sac->GetBusyCount(), 0);
}

TEST_F(SeedSacTest, AcceptsClicksOnlyWhenIdleAndStocked) {
  ViewSac* sac = Make("sac_1", "{ main_expected_subtype = 'rose' }");
  EXPECT_FALSE(sac->IsNotLocked(0));  // no rose in stock
  planner->SetProductCount("rose", 1, true);
  EXPECT_TRUE(sac->IsNotLocked(0));
  sac->IncBusy();
  EXPECT_FALSE(sac->IsNotLocked(0));
  // Each obstacle is lifted before the next one is set, so every refusal has a single cause.
  sac->DecBusy();
  sac->SetLocked(true);
  EXPECT_FALSE(sac->IsNotLocked(0));
  sac->SetLocked(false);
  // Without a subtype the selection decides.
  ViewSac* empty = Make("sac_2", "{ seed_type = 'seed' }");
  EXPECT_FALSE(empty->IsNotLocked(0));
  // The rose stock of 1 set above still counts, so choosing the seed is all that was lacking.
  planner->GetSeedSelection()->SetSelectedSeed("seed", true, "rose");
  EXPECT_TRUE(empty->IsNotLocked(0));
  EXPECT_TRUE(sac->CanReceiveProduct("seed", 1) == false);
  EXPECT_FALSE(empty->CanReceiveProduct("seed", 1));  // holds its item
  str suffix = "take_seed";
  sac->GetCommandSuffix(suffix);
  // The incoming text is replaced by the class name, not extended by it.
  EXPECT_EQ(suffix, str("GSeedSac"));
}

TEST_F(SeedSacTest, MaskSaveKindAndClone) {
  ViewSac* sac = Make("sac_1", "{ main_expected_subtype = 'rose' }");
  sac->BuildMask();
  const GObjectMask& mask = sac->GetMask();
  ASSERT_EQ(mask.width, 4);
  ASSERT_EQ(mask.height, 3);
  for (int y = 0; y < 3; ++y) {
    // The top row's 4 cells are free and the other 8 are filled.
    for (int x = 0; x < 4; ++x) EXPECT_EQ(mask.GetCellAt(x, y), y == 0 ? 0 : 255) << x << "," << y;
  }
  str text;
  EXPECT_TRUE(sac->SaveState(text));
  // The sac was never placed, so both coordinates are -1000. Neither the subtype nor the
  // availability is part of the saved text.
  EXPECT_EQ(text.ToStdString(), "sac_1={pos_x=-1000; pos_y=-1000; };");
  for (int id : {GTypeId::GSeedSac, GTypeId::GHeapActionObject, GTypeId::GAcceleratedObject, GTypeId::GSimpleObject,
                 GTypeId::GGameObject}) {
    EXPECT_TRUE(sac->IsKindOf(id)) << id;
  }
  EXPECT_FALSE(sac->IsKindOf(GTypeId::GPersonage));
  EXPECT_EQ(sac->GetClassName(), str("GSeedSac"));
  EXPECT_TRUE(sac->IsSeedSource());
  std::unique_ptr<GGameObject> copy(sac->Clone());
  // ViewSac does not override Clone, so the copy is only required to be a GSeedSac. The caller
  // owns it.
  auto* c = dynamic_cast<GSeedSac*>(copy.get());
  ASSERT_TRUE(c);
  EXPECT_EQ(c->GetMainExpected(), str("seed"));
  // Leaving the level takes it off the seed objects.
  sac->OnRemoveFromLevel();
  EXPECT_FALSE(Tracked(sac));
}

TEST_F(SeedSacTest, TheLevelFlagsTheSacsOfASeedAndAnEmptySelectedStockGlows) {
  ViewSac* rose = Make("sac_1", "{ main_expected_subtype = 'rose' }");
  ViewSac* tulip = Make("sac_2", "{ main_expected_subtype = 'tulip' }");
  level->SetSeedSacAvailability("rose", true);
  EXPECT_EQ(rose->GetAvailability(), GSeedSac::kAvailable);
  EXPECT_EQ(tulip->GetAvailability(), GSeedSac::kHasSeed);
  level->SetSeedSacAvailability("rose", false);
  EXPECT_EQ(rose->GetAvailability(), GSeedSac::kHasSeed);
  // The selected seed's stock runs out: its sacs are flagged.
  planner->SetProductCount("tulip", 1, true);
  planner->GetSeedSelection()->SetSelectedSeed("seed", true, "tulip");
  // One tulip less one leaves zero, and reaching zero for the selected seed is what flags its sac.
  planner->ChangeSelectedSeedStock("seed", -1);
  EXPECT_EQ(tulip->GetAvailability(), GSeedSac::kAvailable);
  EXPECT_EQ(planner->GetProductCount("tulip"), 0);
}

TEST_F(SeedSacTest, AnActiveSeedChangeOffersEverySacsMainActionAgain) {
  ViewSac* sac = Make("sac_1", "{ main_expected_subtype = 'rose' }");
  // The actions are emptied so that the one found afterwards can only come from the change of the
  // active seed.
  sac->GetActions().Clear();
  planner->GetSeedSelection()->SetActiveSeed("seed", true, "rose");
  GNameKind first;
  ASSERT_TRUE(sac->GetActions().First(first));
  EXPECT_EQ(first, (GNameKind{"seed", kActionTake}));
}

class RecordingInfoHost : public GProductInfoHost {
 public:
  void ShowProductInfo(const str& product, const TVec2& at) override {
    shown.push_back(product.ToStdString());
    where = at;
  }
  void HideProductInfo() override { ++hides; }
  std::vector<std::string> shown;
  TVec2 where;
  int hides = 0;
};

TEST_F(SeedSacTest, ThePointerOverASacShowsItsSeedInTheInfoPopup) {
  ViewSac* sac = Make("sac_1", "{ main_expected_subtype = 'rose' }");
  ViewSac* empty = Make("sac_2", "{}");
  // Without a popup nothing is shown.
  EXPECT_TRUE(sac->OnMouseEnter());
  EXPECT_TRUE(sac->OnMouseLeave());
  RecordingInfoHost host;
  // The accessor returns a reference to the shared pointer, so assigning to it installs the popup.
  // The host is a local, hence the reset to null at the end.
  ProductInfoHost() = &host;
  sac->SetScreenPosition(TVec2(100, 50), 0);
  EXPECT_TRUE(sac->OnMouseEnter());
  ASSERT_EQ(host.shown, std::vector<std::string>{"rose"});
  const float zoom = hub.GetScaleInfo();
  const TVec2 origin = hub.GetFieldOffset();
  // The popup gets window coordinates: the sac's field position times the zoom, less the field
  // offset.
  EXPECT_FLOAT_EQ(host.where.x, sac->GetPosition().x * zoom - origin.x);
  EXPECT_FLOAT_EQ(host.where.y, sac->GetPosition().y * zoom - origin.y);
  EXPECT_TRUE(sac->OnMouseLeave());
  EXPECT_EQ(host.hides, 1);
  // A sac without a seed shows nothing.
  EXPECT_TRUE(empty->OnMouseEnter());
  // The count is still the 1 left by the rose sac.
  EXPECT_EQ(host.shown.size(), 1u);
  ProductInfoHost() = nullptr;
}

}  // namespace

// A walker who takes the sac's seed leaves the sac without its main product; it still has the
// seeds of its stock and looks as it does with them, and looks empty only when none are left.
TEST_F(SeedSacTest, ASacWhoseSeedIsInHandLooksEmptyOnlyWithoutSeedsLeft) {
  // Covers several seeds left, the last one and none. Availability is kEmpty in all three, so only
  // the view tells them apart.
  for (int stock : {5, 1, 0}) {
    SCOPED_TRACE(stock);
    ViewSac* sac = Make(("sac_" + std::to_string(stock)).c_str(), "{ main_expected_subtype = 'rose' }");
    planner->SetProductCount("rose", stock, true);
    sac->views.clear();
    sac->SetMainProduct(str());
    EXPECT_EQ(sac->GetAvailability(), GSeedSac::kEmpty);
    ASSERT_FALSE(sac->views.empty());
    EXPECT_EQ(sac->views.back(), stock > 0 ? "rose" : "empty");
    // The seed put back: the sac's own look again.
    sac->SetMainProduct("rose");
    EXPECT_EQ(sac->views.back(), "rose");
  }
}
