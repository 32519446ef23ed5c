/*
 * Checks the product stock and the seed selection that reads it, using doubles that write down
 * each call they receive. The fixture puts a recording upgrades manager and a recording game
 * window into the hub, so a test can compare the exact list of notices a change sent, including
 * the changes that must send none. The selection is given the fixture's own stock, so counts set
 * through one are seen through the other. Tests that make changes only as preparation clear the
 * call list before the part they measure.
 */
#include "src/level/productstock.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "src/objects/objects_test_fixture.h"
#include "src/objects/simpleobject.h"

using namespace objtest;

namespace {

class StockUpgrades : public gametest::TestUpgrades {
 public:
  void OnProductIn(const str& name) override { Call("in " + name.ToStdString()); }
  void OnProductOut(const str& name) override { Call("out " + name.ToStdString()); }
};

// An empty seed name leaves two spaces in the recorded text, which is why one expectation below
// reads "wnd.SetSeedType  0".
class SeedWnd : public LayeredWnd {
 public:
  void SetSeedType(const str& name, int count) override {
    Call("wnd.SetSeedType " + name.ToStdString() + " " + std::to_string(count));
  }
};

class StockTest : public ObjectsTest {
 protected:
  void SetUp() override {
    ObjectsTest::SetUp();
    hub.SetUpgradesManager(std::make_unique<StockUpgrades>());
    hub.SetGameWnd(&seedWnd);
    // Drops what the set-up itself recorded, so that each test starts from an empty list.
    Calls().clear();
  }
  void TearDown() override {
    hub.SetUpgradesManager(nullptr);
    ObjectsTest::TearDown();
  }
  // The base type alone decides whether the object counts as a cat. The caller owns the object and
  // must keep it alive as long as the reservation is meant to hold.
  static std::unique_ptr<GSimpleObject> Character(const char* name, const char* type = "walker") {
    auto o = std::make_unique<GSimpleObject>();
    o->SetName(name);
    o->SetBaseType(type);
    return o;
  }

  SeedWnd seedWnd;
  GProductStock stock;
  // Declared after the stock, so it is destroyed first and its pointer to the stock stays valid
  // for its whole life.
  GSeedSelection seeds{&stock};
};

// 3 - 5 clamps to 0 and tells nobody. A negative first add still lists "y" at 0, while
// onlyExisting keeps "w" out and the empty name is refused.
TEST_F(StockTest, AddProductClampsAndTellsOnlyOfGains) {
  EXPECT_EQ(stock.AddProduct("x", 3, false), 3);
  EXPECT_EQ(stock.AddProduct("x", -5, false), 0);
  EXPECT_EQ(stock.GetProductCount("x"), 0);
  EXPECT_EQ(stock.AddProduct("y", -2, false), 0);
  EXPECT_TRUE(stock.IsListed("y"));
  EXPECT_EQ(stock.AddProduct("w", 4, true), 0);
  EXPECT_FALSE(stock.IsListed("w"));
  EXPECT_EQ(stock.AddProduct("", 4, false), 0);
  EXPECT_FALSE(stock.IsListed(""));
  EXPECT_EQ(Calls(), (std::vector<std::string>{"in x"}));
}

// Counts from stored data may be int's extremes; a sum never wraps round.
TEST_F(StockTest, AddProductSaturatesAtIntsLargest) {
  const int most = std::numeric_limits<int>::max();
  EXPECT_EQ(stock.AddProduct("x", most, false), most);
  EXPECT_EQ(stock.AddProduct("x", most, false), most);
  EXPECT_EQ(stock.AddProduct("x", 1, false), most);
  // The largest int plus the smallest is -1, which clamps to 0.
  EXPECT_EQ(stock.AddProduct("x", std::numeric_limits<int>::min(), false), 0);
}

// "out" is sent whenever the resulting count is 0, even if nothing was created or the name is
// empty; the 6 sends nothing.
TEST_F(StockTest, SetProductCount) {
  EXPECT_EQ(stock.SetProductCount("z", 0, false), 0);
  EXPECT_FALSE(stock.IsListed("z"));
  EXPECT_EQ(stock.SetProductCount("z", 0, true), 0);
  EXPECT_TRUE(stock.IsListed("z"));
  EXPECT_EQ(stock.SetProductCount("q", -4, true), 0);
  EXPECT_EQ(stock.SetProductCount("q", 6, false), 6);
  EXPECT_EQ(stock.SetProductCount("", -1, true), 0);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"out z", "out z", "out q", "out "}));
}

TEST_F(StockTest, UnlistedProductsAreNeverShort) {
  EXPECT_TRUE(stock.HasProduct("water", 7));
  EXPECT_FALSE(stock.HasProduct("", 0));
  stock.AddProduct("water", 2, false);
  EXPECT_TRUE(stock.HasProduct("water", 2));
  EXPECT_FALSE(stock.HasProduct("water", 3));
  EXPECT_EQ(stock.GetProductCount("none"), 0);
}

// Reserving again by the same holder succeeds, but a second kind for that holder is refused.
// Releasing succeeds for the holder or when the kind is free, and fails for another character or
// an unknown kind.
TEST_F(StockTest, ReservationOneKindPerCharacterAndNoCats) {
  auto nancy = Character("nancy");
  auto neil = Character("neil");
  auto cat = Character("cat_1", "cat_gray");
  EXPECT_FALSE(seeds.Reserve("seed", cat.get()));
  EXPECT_FALSE(seeds.Reserve("seed", nullptr));
  EXPECT_FALSE(seeds.Reserve("tulip", nancy.get()));
  EXPECT_TRUE(seeds.Reserve("seed", nancy.get()));
  EXPECT_TRUE(seeds.Reserve("seed", nancy.get()));
  EXPECT_FALSE(seeds.Reserve("seed", neil.get()));
  EXPECT_FALSE(seeds.Reserve("hothouse_seed", nancy.get()));
  EXPECT_TRUE(seeds.Reserve("hothouse_seed", neil.get()));
  EXPECT_EQ(seeds.FindReservedBy(neil.get()), seeds.Find("hothouse_seed"));
  EXPECT_EQ(seeds.FindReservedBy(cat.get()), nullptr);
  EXPECT_FALSE(seeds.Release("seed", neil.get()));
  EXPECT_TRUE(seeds.Release("seed", nancy.get()));
  EXPECT_TRUE(seeds.Release("seed", neil.get()));  // free now
  EXPECT_FALSE(seeds.Release("tulip", neil.get()));
}

TEST_F(StockTest, AGoneReserverFreesItsKind) {
  auto neil = Character("neil");
  {
    // Destroyed at the end of this block with the reservation still standing, so the kind has to
    // become free without a ForgetReserver call.
    auto nancy = Character("nancy");
    ASSERT_TRUE(seeds.Reserve("seed", nancy.get()));
  }
  EXPECT_EQ(seeds.FindReserved(false), nullptr);
  EXPECT_TRUE(seeds.Reserve("seed", neil.get()));
}

TEST_F(StockTest, ForgetReserverAndFindReserved) {
  auto nancy = Character("nancy");
  ASSERT_TRUE(seeds.Reserve("seed", nancy.get()));
  seeds.SetSelectedSeed("seed", true, "rose");
  seeds.SetActiveSeed("seed", true, "rose");
  EXPECT_EQ(seeds.FindReserved(true), seeds.Find("seed"));
  // A disabled holder keeps the reservation and is passed over only by the search for enabled
  // ones.
  nancy->SetDisabled(true, str());
  EXPECT_EQ(seeds.FindReserved(true), nullptr);
  EXPECT_EQ(seeds.FindReserved(false), seeds.Find("seed"));
  // Forgetting the holder also clears the active and the selected seed of that kind.
  seeds.ForgetReserver(nancy.get());
  EXPECT_EQ(seeds.FindReserved(false), nullptr);
  EXPECT_TRUE(seeds.GetActiveSeed("seed").IsEmpty());
  EXPECT_FALSE(seeds.HasSelectedSeed("seed"));
}

TEST_F(StockTest, SelectedAndActiveSeeds) {
  EXPECT_FALSE(seeds.HasSelectedSeed("seed"));
  seeds.SetSelectedSeed("seed", true, "");
  EXPECT_FALSE(seeds.HasSelectedSeed("seed"));
  seeds.SetSelectedSeed("seed", true, "rose");
  EXPECT_TRUE(seeds.HasSelectedSeed("seed"));
  EXPECT_TRUE(seeds.IsSelectedSeedInStock("seed"));  // not listed: never short
  // Being listed at 0 is what makes the seed short; unlisted, it passed the same check just above.
  stock.SetProductCount("rose", 0, true);
  EXPECT_FALSE(seeds.IsSelectedSeedInStock("seed"));
  seeds.SetSelectedSeed("tulip", true, "rose");
  EXPECT_TRUE(seeds.GetSelectedSeed("tulip").IsEmpty());
  Calls().clear();
  stock.AddProduct("rose", 5, false);
  // The window gets the stock's count, 5. Switching off sends an empty name and 0 whatever seed is
  // passed, and an unknown kind sends nothing.
  seeds.SetActiveSeed("seed", true, "rose");
  seeds.SetActiveSeed("seed", false, "rose");
  seeds.SetActiveSeed("tulip", true, "rose");
  EXPECT_EQ(Calls(), (std::vector<std::string>{"in rose", "wnd.SetSeedType rose 5", "wnd.SetSeedType  0"}));
  seeds.SetSelectedSeed("seed", false, "x");
  EXPECT_TRUE(seeds.GetSelectedSeed("seed").IsEmpty());
}

TEST_F(StockTest, ChangeSelectedSeedStock) {
  // No selected seed, or one the stock does not list: nothing, nobody told.
  seeds.ChangeSelectedSeedStock("seed", 1);
  seeds.SetSelectedSeed("seed", true, "rose");
  seeds.ChangeSelectedSeedStock("seed", 1);
  seeds.ChangeSelectedSeedStock("tulip", 1);
  EXPECT_TRUE(Calls().empty());
  EXPECT_FALSE(stock.IsListed("rose"));
  stock.SetProductCount("rose", 2, true);
  Calls().clear();
  // 2 - 3 clamps to 0, then 0 + 2 gives 2. The window hears both counts, but the upgrades manager
  // hears neither "out" nor "in".
  seeds.ChangeSelectedSeedStock("seed", -3);
  EXPECT_EQ(stock.GetProductCount("rose"), 0);
  seeds.ChangeSelectedSeedStock("seed", 2);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"wnd.SetSeedType rose 0", "wnd.SetSeedType rose 2"}));
}

TEST_F(StockTest, ResetEmptiesEveryEntry) {
  auto nancy = Character("nancy");
  ASSERT_TRUE(seeds.Reserve("hothouse_seed", nancy.get()));
  seeds.SetSelectedSeed("hothouse_seed", true, "lily");
  seeds.Reset();
  EXPECT_EQ(seeds.FindReserved(false), nullptr);
  EXPECT_FALSE(seeds.HasSelectedSeed("hothouse_seed"));
  // The object's name plays no part, and the bare type "cat" is not enough.
  EXPECT_TRUE(IsCat(Character("c", "cat_3color").get()));
  EXPECT_FALSE(IsCat(Character("c", "cat").get()));
}

}  // namespace
