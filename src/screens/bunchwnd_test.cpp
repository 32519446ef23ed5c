/*
 * Drives the bouquet screen through its script functions and pointer presses, and checks what
 * comes of it: where items lie, the client's poise, stars and face, the accessory stock, the price
 * and the stored gallery record. A test states the order with Lines, opens the screen, acts
 * through Press and Run, and reads the reported sounds and actions with Taken, which also empties
 * the list. Gallery tests need a selected record before Open(0), because the screen works on its
 * own copy of that record. Record tests therefore save in game mode, commit the pending record,
 * select it, close the screen and open it again. The last tests take fees, poise and vase values
 * from the game's own scripts and aim at the pixels where a flower is drawn.
 */
#include "src/screens/bunchwnd.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <regex>
#include <fstream>
#include <sstream>
#include <set>
#include <string>
#include <vector>

#include "core/files/file.h"
#include "core/files/prefs.h"
#include "src/game/application.h"
#include "core/script/luawrap.h"
#include "src/game/gamedata.h"
#include "src/gv/gvmanager.h"
#include "src/gv/gvtextobject.h"
#include "src/screens/bunchrecord.h"
#include "src/screens/bunch_test_fixture.h"
#include "src/screens/gallerywnd.h"

namespace {

using bunchtest::BunchTest;
using bunchtest::Record;
using Strings = std::vector<std::string>;

constexpr float kPi = 3.1415927f;

// The best vase is known by the "_best" ending of its item name: "tin_best" has 8 characters, so
// the last 5 start at 3 and match. The length test comes first because size() is unsigned, and
// subtracting 5 from a shorter name would wrap round. A name of just those 5 characters does not
// count.
bool IsBest(GBunchObject* item) {
  const std::string name = item->GetItemName().ToStdString();
  return name.size() > 5 && name.compare(name.size() - 5, 5, "_best") == 0;
}

// The visual keeps its turn in radians while GetAngle gives whole degrees, so the two can be
// compared after this conversion; 0.7 rad, for example, is about 40.1 degrees.
float Degrees(GBunchObject* item) { return item->GetVisual()->rotate * 180.0f / kPi; }

// Looks for one report wherever it stands in the list, for steps that report several things. Where
// the exact list and its order matter, the tests compare Taken() as a whole instead.
bool Has(const Strings& all, const std::string& one) {
  for (const std::string& s : all)
    if (s == one) return true;
  return false;
}

// An order line here is name, amount and the number not delivered. A group's count is the
// difference, so tulip 2 with 1 missing gives 1, and lily 2 with 2 missing gives no group.
TEST_F(BunchTest, GameModeMakesGroupsOnlyForDeliveredLinesAndLaysThemOnTheTables) {
  // Three delivered kinds (tulip 1 of 2, lily none) and two tables.
  Lines({{"rose", 3, 0}, {"lily", 2, 2}, {"tulip", 2, 1}, {"daisy", 1, 0}});
  Open();
  ASSERT_NE(screen, nullptr);
  EXPECT_TRUE(screen->IsFromGame());
  EXPECT_EQ(screen->GetOrder(), &game.order);
  EXPECT_FLOAT_EQ(screen->GetPoiseAtOpening(), 500.0f);
  const auto& groups = screen->Groups();
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_EQ(groups.count("lily"), 0u);
  EXPECT_EQ(groups.at("rose").count, 3);
  EXPECT_EQ(groups.at("tulip").count, 1);
  // The index runs over the four order lines, not the three groups, so it may be 0 to 3 and leave
  // a gap where the undelivered line stood. Collecting the values in a set shows that no two
  // groups share one.
  std::set<int> levels;
  for (const auto& g : groups) {
    EXPECT_GE(g.second.levelIndex, 0);
    EXPECT_LT(g.second.levelIndex, 4);
    levels.insert(g.second.levelIndex);
  }
  EXPECT_EQ(levels.size(), 3u) << "each delivered line takes its own shuffled index";
  // Name order: daisy (no description: no flowers) on table 1, rose on table 2; tulip has no
  // table left.
  EXPECT_TRUE(groups.at("daisy").flowers.empty());
  ASSERT_EQ(groups.at("rose").flowers.size(), 3u);
  EXPECT_TRUE(groups.at("tulip").flowers.empty());
  GVManager* table2 = screen->TableLayers()[1]->GetManager();
  for (size_t i = 0; i < 3; ++i) {
    // The first table went to the daisies although they produced no flowers, which is why the
    // roses are looked for on the second. For the last rose, i = 2 gives a base of 2 x 6 - 10 = 2,
    // so its angle lies between -1 and 5.
    GFlowerObject* f = groups.at("rose").flowers[i];
    EXPECT_EQ(f->GetVisual()->GetManager(0), table2);
    EXPECT_FALSE(f->IsInVase());
    // step 20 / 3 = 6: i x 6 + [-3, 3] - 10.
    const int base = static_cast<int>(i) * 6 - 10;
    EXPECT_GE(f->GetAngle(), base - 3);
    EXPECT_LE(f->GetAngle(), base + 3);
    EXPECT_NEAR(Degrees(f), static_cast<float>(f->GetAngle()), 1e-3);
    EXPECT_FLOAT_EQ(f->GetVisual()->deltaZ, static_cast<float>(groups.at("rose").levelIndex + 1));
  }
  // Three vases (ids 1..3), a daisy that was not made, then the roses.
  EXPECT_EQ(screen->Vases().size(), 3u);
  // The counter reaches 7 although six items exist, because the daisy that could not be made has
  // used up an id. It must not be read as the number of items on the screen.
  EXPECT_EQ(screen->GetItemCounter(), 3 + 1 + 3);
  EXPECT_EQ(screen->Flowers().size(), 3u);
  // The best vase is marked and worth 200.
  ASSERT_GE(screen->GetBestVase(), 1);
  ASSERT_LE(screen->GetBestVase(), 3);
  int best = 0;
  for (GVaseObject* v : screen->Vases()) {
    if (IsBest(v)) {
      ++best;
      EXPECT_FLOAT_EQ(v->GetPoise(), 200.0f);
    }
  }
  EXPECT_EQ(best, 1);
  // Nothing sells yet; the face and stars show the client at 500 (+0.01).
  EXPECT_FALSE(Find<GVButton>("ready_button")->IsEnabled());
  // At 500.01 with a step of 100 the rating is 5 whole stars; the remaining 0.01 is far below the
  // half step needed for a sixth.
  EXPECT_EQ(StateOfControl("client_face"), "granny_happy-to-normal");
  EXPECT_EQ(screen->GetShownStars(), 5);
  EXPECT_EQ(StateOfControl("client_poise"), "star_5");
}

TEST_F(BunchTest, OneFlowerFansWithinTwentyDegreesOnATableAndSixtyInTheVase) {
  // The angles have a random part, so the bounds are checked over six rounds, each run at a
  // different clock value.
  for (int round = 0; round < 6; ++round) {
    Record().clear();
    Lines({{"rose", 1, 0}, {"tulip", 1, 0}, {"lily", 1, 0}});
    uitest::g_now = 1000 + 37 * round;
    Open();
    // With a single flower the step is the whole 20 degrees, so the angle is 0 x 20 + [-10, 10] -
    // 10, that is -20 to 0. In the vase the same sum with 60 gives -60 to 0. Lily is first in name
    // order and so gets a table, while tulip, being third, gets none.
    GFlowerObject* onTable = screen->Groups().at("lily").flowers.at(0);
    EXPECT_GE(onTable->GetAngle(), -20);
    EXPECT_LE(onTable->GetAngle(), 0);
    Press(VaseOf("tin"));
    // The third kind still goes into the vase through the script.
    Run("CPP_CreateFlowersGroup('tulip')");
    ASSERT_EQ(screen->Groups().at("tulip").flowers.size(), 1u);
    GFlowerObject* inVase = screen->Groups().at("tulip").flowers[0];
    EXPECT_TRUE(inVase->IsInVase());
    EXPECT_GE(inVase->GetAngle(), -60);
    EXPECT_LE(inVase->GetAngle(), 0);
    EXPECT_EQ(inVase->GetVisual()->GetManager(0), Find<GSeparateLayer>("bunch_flowers_layer")->GetManager());
    const int level = screen->Groups().at("tulip").levelIndex;
    // The pivot goes up and the anchor goes down by the same lift, so the two must be changed
    // together. At level 1 the lift is 100: pivot y -100, deltaY 400 and depth 3.
    const float lift = static_cast<float>(150 - 50 * level);
    EXPECT_FLOAT_EQ(inVase->GetPivot().y, -lift);
    EXPECT_FLOAT_EQ(inVase->GetVisual()->deltaY, 300 + lift);
    EXPECT_FLOAT_EQ(inVase->GetVisual()->deltaZ, static_cast<float>(4 - level));
    // A second call makes nothing more.
    Run("CPP_CreateFlowersGroup('tulip')");
    EXPECT_EQ(screen->Groups().at("tulip").flowers.size(), 1u);
    // The round's screen is destroyed before the next one opens; its end also clears the hub's
    // pointer and the script functions, so the next round starts with none bound.
    dialog->DeleteChildren();
    wm->DeletePendingWindows();
  }
}

TEST_F(BunchTest, APressBeforeAVaseOnlyReportsThenTheFlowerGoesIn) {
  Lines({{"rose", 2, 0}});
  Open();
  GFlowerObject* rose = screen->Groups().at("rose").flowers.at(0);
  Press(rose);
  EXPECT_EQ(Taken(), (Strings{"action click_bunch_rose"}));
  EXPECT_FALSE(rose->IsInVase());
  Run("CPP_CreateFlowersGroup('rose')");
  EXPECT_EQ(screen->GetInVaseCount(), 0) << "no vase chosen";

  GVaseObject* glass = VaseOf("glass");
  const bool glassBest = IsBest(glass);
  // Which vase is best differs between runs, so the expected gain is chosen at run time: 200 for
  // the marked one, otherwise the 40 of the glass's own description.
  const float glassPoise = glassBest ? 200.0f : 40.0f;
  Press(glass);
  Strings got = Taken();
  EXPECT_TRUE(Has(got, "sound vase_select"));
  EXPECT_TRUE(Has(got, "action click_bunch_" + glass->GetItemName().ToStdString()));
  EXPECT_TRUE(Has(got, "sound perfect_bouquet")) << "the vase's poise is above 0";
  EXPECT_EQ(screen->GetCurrentVase(), glass);
  // Opening the screen adds 0.01 to the order's poise, so the sum starts from 500.01 and a plain
  // glass makes it 540.01. The vase remembers what it really added, which is what a later change
  // of vase takes back.
  EXPECT_FLOAT_EQ(game.order.poise, 500.01f + glassPoise);
  EXPECT_FLOAT_EQ(glass->GetAddedPoise(), glassPoise);
  EXPECT_FLOAT_EQ(glass->GetVisual()->deltaY, 420) << "the chosen look";
  // The same vase again: only the tutorial action.
  Press(glass);
  EXPECT_EQ(Taken(), (Strings{"action click_bunch_" + glass->GetItemName().ToStdString()}));

  Press(rose);
  // The action already carries the new name, so the flower is renamed and moved before the press
  // is reported. Scripts waiting for these actions can tell a press that put the flower in from
  // one that did nothing, which reports plain click_bunch_rose.
  EXPECT_EQ(Taken(), (Strings{"action click_bunch_rose_in_vase"}));
  EXPECT_TRUE(rose->IsInVase());
  EXPECT_EQ(rose->GetItemName(), "rose_in_vase");
  EXPECT_EQ(screen->GetInVaseCount(), 1);
  EXPECT_EQ(rose->GetVisual()->GetManager(0), Find<GSeparateLayer>("bunch_flowers_layer")->GetManager());
  // Same lift as for flowers made straight into the vase: 150 at level 0 and 50 less for each
  // level. The depth adds a hundredth of the id, so a rose with id 4 at level 0 lies at 150.04,
  // and flowers of one kind get distinct depths, the later ones in front for a press.
  const float c = static_cast<float>((3 - rose->GetLevel()) * 50);
  EXPECT_FLOAT_EQ(rose->GetPivot().y, -c);
  EXPECT_FLOAT_EQ(rose->GetVisual()->deltaY, 300 + c);
  EXPECT_FLOAT_EQ(rose->GetVisual()->deltaZ, static_cast<float>(rose->GetId()) * 0.01f + c);
  EXPECT_EQ(GVStateKey(rose->GetVisual()->GetCurrentStateKey()).Name(), "standing");
  EXPECT_FALSE(Find<GVButton>("ready_button")->IsEnabled()) << "one of the two roses ordered is in";
  Press(screen->Groups().at("rose").flowers.at(1));
  Taken();
  EXPECT_TRUE(Find<GVButton>("ready_button")->IsEnabled()) << "the whole order is in";

  // Another vase takes the first one's poise back exactly.
  GVaseObject* tin = VaseOf("tin");
  // The tin's own poise is 0, so unless it is the best vase the exchange leads back to the opening
  // value: 540.01 - 40 + 0 = 500.01.
  const float tinPoise = IsBest(tin) ? 200.0f : 0.0f;
  Press(tin);
  EXPECT_FLOAT_EQ(game.order.poise, 500.01f + tinPoise);
  EXPECT_FLOAT_EQ(glass->GetVisual()->deltaY, 100) << "back to its first look";
  EXPECT_FLOAT_EQ(tin->GetVisual()->deltaY, 100) << "a vase without pos2 keeps its place";
}

TEST_F(BunchTest, DraggingAFlowerTurnsAndPullsItWithinItsLimits) {
  Lines({{"rose", 1, 0}, {"tulip", 1, 0}});
  Open();
  Press(VaseOf("tin"));
  GFlowerObject* rose = screen->Groups().at("rose").flowers.at(0);
  GFlowerObject* tulip = screen->Groups().at("tulip").flowers.at(0);
  Press(rose);
  Press(tulip);
  Taken();
  const float poise = game.order.poise;
  GVObject* v = rose->GetVisual();
  // Taken as a copy, because the drags below change the flower's pivot and the first check
  // compares against the value from before.
  const TVec2 pivot = rose->GetPivot();
  const float x = v->deltaX, y = v->deltaY;
  // Straight above the anchor: nothing changes.
  const float turned = v->rotate;
  rose->OnDragBegin(TVec2(x, y - 50));
  EXPECT_TRUE(rose->IsTouched());
  // The pointer moves straight up in line with the anchor, from 50 to 80 above it. Such a move has
  // no sideways part and must leave both turn and pull alone.
  rose->OnDrag(TVec2(x + pivot.x, y - 80));
  EXPECT_FLOAT_EQ(rose->GetPivot().y, pivot.y);
  EXPECT_FLOAT_EQ(v->rotate, turned);
  // Far to either side: the turn stops at 0.7 rad.
  rose->OnDragBegin(TVec2(v->deltaX, v->deltaY - 40));
  // The distance is far beyond what the turn allows, so the result is the limit itself. The points
  // are built from the current deltaX and deltaY each time, because an earlier drag may have
  // shifted the anchor. The sign is left out, as the limit is the same to both sides.
  rose->OnDrag(TVec2(v->deltaX + 5000, v->deltaY - 40));
  EXPECT_FLOAT_EQ(std::fabs(v->rotate), 0.7f);
  rose->OnDragBegin(TVec2(v->deltaX, v->deltaY - 40));
  rose->OnDrag(TVec2(v->deltaX - 5000, v->deltaY - 40));
  EXPECT_FLOAT_EQ(std::fabs(v->rotate), 0.7f);
  // The pivot stays within [-140, 0] however far it is pulled: a drag that ends near the
  // anchor pulls it up to -140, one that ends far away lets it down to 0.
  rose->OnDragBegin(TVec2(v->deltaX + 10, v->deltaY - 500));
  rose->OnDrag(TVec2(v->deltaX + 10, v->deltaY - 11));
  EXPECT_FLOAT_EQ(rose->GetPivot().y, -140.0f);
  EXPECT_FLOAT_EQ(v->centerY, -140.0f);
  // While a flower is pulled its depth follows the pivot and equals minus its y, so a pivot at
  // -140 gives 140. The visual's centerY has to move along with the pivot, since it is the point
  // the picture turns about.
  EXPECT_FLOAT_EQ(v->deltaZ, 140.0f);
  rose->OnDragBegin(TVec2(v->deltaX + 10, v->deltaY - 20));
  rose->OnDrag(TVec2(v->deltaX + 10, v->deltaY - 2000));
  EXPECT_FLOAT_EQ(rose->GetPivot().y, 0.0f);
  // One of two flowers touched: no bonus yet; the second first touch gives +200 and praise.
  EXPECT_FLOAT_EQ(game.order.poise, poise);
  tulip->OnDragBegin(TVec2(0, 0));
  // The full 200 arrives because the sum stays below the ceiling of 1000 even if the tin is the
  // best vase: 500.01 + 200 + 200 = 900.01.
  EXPECT_FLOAT_EQ(game.order.poise, poise + 200);
  EXPECT_TRUE(Has(Taken(), "sound perfect_bouquet"));
  EXPECT_EQ(screen->GetTouchedCount(), 2);
  tulip->OnDragBegin(TVec2(0, 0));
  EXPECT_EQ(screen->GetTouchedCount(), 2) << "a flower is touched once";
}

TEST_F(BunchTest, DragsThroughThePointerEndWithTheDropAction) {
  Lines({{"rose", 1, 0}});
  Open();
  Press(VaseOf("tin"));
  GFlowerObject* rose = screen->Groups().at("rose").flowers.at(0);
  Press(rose);
  // Straightens the flower, so that the point 16 pixels right of and below its anchor, used below,
  // does not depend on the random angle it got on the table.
  rose->SetAngle(0);
  Taken();
  GVObject* v = rose->GetVisual();
  TPoint at{static_cast<int>(v->deltaX) + 16, static_cast<int>(v->deltaY) + 16};
  screen->OnMouseDown(at);
  EXPECT_FLOAT_EQ(v->alpha, 1.0f);
  // One pixel of movement with the button down is enough for the flower to count as touched. The
  // larger move after it produces the turn, and letting go reports the end of the drag.
  screen->OnMouseMove(TPoint{at.x + 1, at.y});
  EXPECT_TRUE(rose->IsTouched());
  screen->OnMouseMove(TPoint{at.x + 30, at.y - 40});
  EXPECT_NE(v->rotate, 0.0f);
  screen->OnMouseUp(TPoint{at.x + 30, at.y - 40});
  EXPECT_TRUE(Has(Taken(), "action bunch_flower_drag_end"));
}

TEST_F(BunchTest, AccessoriesNeedAVaseAndAFlowerAndMoveTheStockByOne) {
  Lines({{"rose", 1, 0}});
  Open();
  // The script passes a number with a fraction and the id drops it: 2.7 becomes 2, which here is
  // the ribbon's id.
  Run("CPP_SetBestAccessoryId(2.7)");
  EXPECT_EQ(screen->GetBestAccessoryId(), 2);
  Run("CPP_CreateAccessory('bow', 0)");
  EXPECT_EQ(screen->GetCurrentAccessory(), nullptr) << "no vase";
  Press(VaseOf("tin"));
  Run("CPP_CreateAccessory('bow', 0)");
  EXPECT_EQ(screen->GetCurrentAccessory(), nullptr) << "no flower in the vase";
  Press(screen->Groups().at("rose").flowers.at(0));
  Taken();
  const float poise = game.order.poise;
  Run("CPP_CreateAccessory('bow', 0)");
  GAccessoryObject* bow = screen->GetCurrentAccessory();
  ASSERT_NE(bow, nullptr);
  // The id is kept because choosing the ribbon removes the bow; after that the bow's pointer must
  // not be used, and the id is what can still be looked up.
  const int bowId = bow->GetId();
  EXPECT_FLOAT_EQ(bow->GetVisual()->deltaZ, 5.0f) << "its own depth";
  EXPECT_FLOAT_EQ(bow->GetAddedPoise(), 30.0f);
  EXPECT_FLOAT_EQ(game.order.poise, poise + 30);
  EXPECT_EQ(game.accessories->GetCount("bow"), 1);
  Strings got = Taken();
  EXPECT_TRUE(Has(got, "product bow -1"));
  EXPECT_TRUE(Has(got, "sound perfect_bouquet"));
  EXPECT_EQ(Find<GVText>("accessory_text_bow")->GetTextObject()->GetText(), "1");

  // The ribbon is the best one: the stock's bonus; the bow goes back first.
  Run("CPP_CreateAccessory('ribbon', 0)");
  GAccessoryObject* ribbon = screen->GetCurrentAccessory();
  ASSERT_NE(ribbon, nullptr);
  EXPECT_EQ(screen->Items().count(bowId), 0u);
  EXPECT_EQ(game.accessories->GetCount("bow"), 2);
  EXPECT_EQ(game.accessories->GetCount("ribbon"), 0);
  EXPECT_FLOAT_EQ(ribbon->GetAddedPoise(), 90.0f);
  // Replacing takes back the bow's 30 before the ribbon's 90 is added, so the result is 90 above
  // the bare bouquet and not 120. The stock moves the same way: the bow returns to 2 and the
  // ribbon goes from 1 to 0.
  EXPECT_FLOAT_EQ(game.order.poise, poise + 90);
  EXPECT_EQ(ribbon->GetVisual()->GetManager(0), Find<GSeparateLayer>("bunch_flowers_layer")->GetManager());
  got = Taken();
  EXPECT_TRUE(Has(got, "product bow 1"));
  EXPECT_TRUE(Has(got, "product ribbon -1"));
  // The ribbon sold out: its button hides, the buy button blinks, the hint goes out.
  EXPECT_FALSE(Find<GVButton>("accessory_button_ribbon")->GetVisibleField());
  EXPECT_EQ(hints->last["ribbon"], "out");
  EXPECT_EQ(hints->last["bow"], "in");
  // Out of stock: nothing is made, the ribbon stays.
  Run("CPP_CreateAccessory('ribbon', 0)");
  // The stock is looked at before the current accessory is given up. With the order turned round,
  // a refused request would cost the player the ribbon already on the bouquet.
  EXPECT_EQ(screen->GetCurrentAccessory(), ribbon);
  // Pressing the accessory removes it and gives it back.
  Press(ribbon);
  EXPECT_EQ(screen->GetCurrentAccessory(), nullptr);
  EXPECT_EQ(game.accessories->GetCount("ribbon"), 1);
  EXPECT_FLOAT_EQ(game.order.poise, poise);
  // A stored added poise is taken over without a change, and removed from the description.
  Run("CPP_CreateAccessory('bow', 35)");
  ASSERT_NE(screen->GetCurrentAccessory(), nullptr);
  // A stored value marks an accessory whose gain is already part of the poise, as when a saved
  // bouquet is rebuilt. It is remembered as 35 so that removing the bow takes back that amount,
  // but the order's poise does not move now.
  EXPECT_FLOAT_EQ(screen->GetCurrentAccessory()->GetAddedPoise(), 35.0f);
  EXPECT_FLOAT_EQ(game.order.poise, poise);
  Run("__r = tostring(gBunchObjectsInitData.accessories.bow.added_poise)");
  EXPECT_EQ(Global("__r"), "nil");
  // A description without "xml": nothing, and the stock stays.
  const int before = screen->GetItemCounter();
  Run("CPP_CreateAccessory('pearl', 0)");
  // No id is used up here, unlike the daisy that has a group but no description to build from: the
  // request ends before an item is begun.
  EXPECT_EQ(screen->GetItemCounter(), before);  // no slot for it: nothing at all
}

TEST_F(BunchTest, CancelRestoresThePoiseAndTheStockAndSellingRecordsTheLeftovers) {
  Lines({{"rose", 3, 0}, {"tulip", 2, 0}, {"lily", 1, 1}});
  Open();
  Press(VaseOf("glass"));
  Press(screen->Groups().at("rose").flowers.at(0));
  Run("CPP_CreateAccessory('bow', 0)");
  ASSERT_NE(screen->GetCurrentAccessory(), nullptr);
  EXPECT_NE(game.order.poise, 500.0f);
  Run("CPP_OnSellBouquet()");
  // Leftovers are the delivered flowers of a kind that are not in the vase: three roses less the
  // one pressed in leaves 2. The sale itself leaves the screen and its items in place, so the
  // cancel that follows still has something to undo.
  EXPECT_EQ(game.order.lines[0].leftover, 2);
  EXPECT_EQ(game.order.lines[1].leftover, 2) << "the tulips lie on the table";
  EXPECT_EQ(game.order.lines[2].leftover, 0) << "no group";
  Run("CPP_OnCancelBunch()");
  // Cancelling restores the value noted before the opening's 0.01 was added, so the result is 500
  // and not 500.01. The bow goes back as well, which brings its stock to 2 again.
  EXPECT_FLOAT_EQ(game.order.poise, 500.0f);
  EXPECT_EQ(game.accessories->GetCount("bow"), 2);
  EXPECT_EQ(screen->GetCurrentAccessory(), nullptr);
  // Auto-arrange puts every table flower in.
  Run("CPP_AutoArrangeBunch()");
  for (GFlowerObject* f : screen->Flowers()) EXPECT_TRUE(f->IsInVase());
}

TEST_F(BunchTest, AutoArrangeChoosesTheFirstVaseWithoutPoise) {
  Lines({{"rose", 2, 0}});
  Open();
  Run("CPP_AutoArrangeBunch()");
  ASSERT_NE(screen->GetCurrentVase(), nullptr);
  // Arranging automatically brings no gain from the vase: glass at 40 and the best one at 200 are
  // passed over, clay at -50 or the tin at 0 is taken. With one best vase among the three, clay
  // and tin cannot both be ruled out.
  EXPECT_LE(screen->GetCurrentVase()->GetPoise(), 0.0f);
  EXPECT_EQ(screen->GetInVaseCount(), 2);
}

TEST_F(BunchTest, ThePressGoesToTheDeepestItemAndTiesToTheFirstMade) {
  Lines({{"rose", 3, 0}});
  Open();
  const auto& roses = screen->Groups().at("rose").flowers;
  // Places a flower by writing its visual's fields directly. The visual is then marked dirty and
  // updated by hand, so that the hit test works with the new place instead of the old one.
  auto put = [](GFlowerObject* f, float z) {
    GVObject* v = f->GetVisual();
    v->deltaX = 100;
    v->deltaY = 300;
    v->deltaZ = z;
    v->dirty = true;
    v->UpdateVisual();
  };
  for (GFlowerObject* f : roses) put(f, 2);
  // All three overlap at the same depth, so the first one made wins. Raising the third from 2 to 3
  // is then enough to bring it to the front.
  EXPECT_EQ(screen->FindItemAt(TVec2(110, 310)), roses[0]);
  put(roses[2], 3);
  EXPECT_EQ(screen->FindItemAt(TVec2(110, 310)), roses[2]);
  for (GFlowerObject* f : roses) put(f, -1000);
  EXPECT_EQ(screen->FindItemAt(TVec2(110, 310)), nullptr) << "at -1000 nothing is found";
  EXPECT_EQ(screen->FindItemAt(TVec2(5, 5)), nullptr);
}

TEST_F(BunchTest, PoiseStarsAndFacesFollowTheTables) {
  Lines({{"rose", 1, 0}});
  Open();
  // A row holds the poise before, the change asked for, the change really applied, and the poise,
  // face and stars after it. The range is 0 to 1000, so 30 with -50 applies just -30, and 1000
  // with 200 applies 0. Stars round the half down: 650 is 6 steps and 50 over, which stays 6,
  // while 651 gives 7.
  struct Case {
    float start;
    float delta;
    float applied;
    float poise;
    const char* face;
    int stars;
  } cases[] = {
      {1000, 200, 0, 1000, "granny_happy", 10},
      {700, 200, 200, 900, "granny_happy", 9},
      {500, 140, 140, 640, "granny_happy-to-normal", 6},
      {500, 150, 150, 650, "granny_happy-to-normal", 6},
      {500, 151, 151, 651, "granny_happy-to-normal", 7},
      {900, -50, -50, 850, "granny_angry-to-happy", 8},
      {800, 0, 0, 800, "granny_angry-to-happy", 8},
      {300, -50, -50, 250, "granny_angry-to-normal", 2},
      {30, -50, -30, 0, "granny_angry-to-normal", 0},
  };
  for (const Case& c : cases) {
    // Writing the order's poise directly changes nothing on the screen; the stars and face still
    // belong to the row before until IncPoise refreshes them.
    game.order.poise = c.start;
    EXPECT_FLOAT_EQ(screen->IncPoise(c.delta, true), c.applied) << c.start << " " << c.delta;
    EXPECT_FLOAT_EQ(game.order.poise, c.poise);
    EXPECT_EQ(StateOfControl("client_face"), c.face) << c.start << " " << c.delta;
    EXPECT_EQ(screen->GetShownStars(), c.stars) << c.start << " " << c.delta;
  }
  // Transitions: 6 -> 5 shows "lost" on 6, 5 -> 6 "earn" on 6; no change, no new state.
  game.order.poise = 640;
  // A change of 0 keeps the poise but brings the display up to date. 640 shows 6 stars, 540 has 40
  // over and shows 5, and 610 shows 6 again, so the steps below cross the same star down and up.
  screen->IncPoise(0, true);
  game.order.poise = 540;
  screen->IncPoise(0, true);
  EXPECT_EQ(StateOfControl("client_poise"), "star_6_lost");
  game.order.poise = 610;
  screen->IncPoise(0, true);
  EXPECT_EQ(StateOfControl("client_poise"), "star_6_earn");
  screen->IncPoise(1, true);
  EXPECT_EQ(StateOfControl("client_poise"), "star_6_earn");
  EXPECT_FLOAT_EQ(screen->GetBonusMoney(), 0.0f) << "no bonus in game mode";
}

TEST_F(BunchTest, WithoutAnOrderTheFaceIsDefaultWithNoStars) {
  game.hasOrder = false;
  Lines({{"rose", 1, 0}});
  Open();
  EXPECT_EQ(screen->GetOrder(), nullptr);
  EXPECT_TRUE(screen->Groups().empty());
  EXPECT_EQ(StateOfControl("client_face"), "default_happy-to-normal");
  EXPECT_EQ(screen->GetShownStars(), 0);
  EXPECT_EQ(StateOfControl("client_poise"), "star_0");
  EXPECT_FLOAT_EQ(screen->IncPoise(200, true), 200.0f) << "nothing to clamp";
}

TEST_F(BunchTest, MissingLayersAndControlsAreSkipped) {
  Lines({{"rose", 2, 0}});
  Run("gFromGame = 1 gBunchFlowersData = { order_id = 4 } gBunchObjectsInitData = BunchData()");
  // The window is made without children, so the layers, labels, buttons and images the screen
  // would use do not exist. The calls that follow must get through without them, and poise still
  // counts since the order is there.
  Run("GBunchWnd{ name = 'bunch', w = 800, h = 600 }()");
  screen = Find<GBunchWnd>("bunch");
  ASSERT_NE(screen, nullptr);
  EXPECT_TRUE(screen->Vases().empty()) << "no item layer";
  EXPECT_TRUE(screen->Flowers().empty()) << "no tables";
  Run("CPP_CreateFlowersGroup('rose') CPP_CreateAccessory('bow', 0) CPP_AutoArrangeBunch() CPP_OnSellBouquet()");
  // The star count keeps its initial -1, which differs from 0 stars: nothing has been shown yet.
  EXPECT_EQ(screen->GetShownStars(), -1) << "no star control";
  EXPECT_FLOAT_EQ(screen->IncPoise(10, true), 10.0f);
}

TEST_F(BunchTest, TheScreenReportsItsOpeningAndUnbindsWhenDestroyed) {
  Lines({{"rose", 1, 0}});
  Open();
  EXPECT_EQ(hub.GetBunchWnd(), screen);
  // Three ticks but one pair of reports, so the opening is announced once. The general action
  // comes before the one naming the game mode.
  for (int i = 0; i < 3; ++i) screen->OnTimer();
  EXPECT_EQ(Taken(), (Strings{"action bunch_opened", "action bunch_opened_game"}));
  TRect r;
  // Either name is accepted, because the tin carries the "_best" ending when it was chosen as the
  // best vase.
  EXPECT_TRUE(hub.GetBunchItemRect("tin", &r) || hub.GetBunchItemRect("tin_best", &r));
  EXPECT_FALSE(hub.GetBunchItemRect("nothing", &r));
  dialog->DeleteChildren();
    wm->DeletePendingWindows();
  EXPECT_EQ(hub.GetBunchWnd(), nullptr);
  Run("__r = tostring(CPP_CreateAccessory)");
  EXPECT_EQ(Global("__r"), "nil");
}

// --- gallery mode --------------------------------------------------------------------------------

class BunchGalleryTest : public BunchTest {
 protected:
  // Builds a gallery with one record in which just the bytes these tests read are set. The record
  // passes through the pending list and has to be committed before it can be found on a page; that
  // lookup also selects it for the screen.
  void SelectRecord(float poise, int bestVase = 2) {
    auto gallery = std::make_unique<GGallery>();
    GGalleryRecord record;
    record.bytes[bunchrecord::kLevel] = 7;
    std::memcpy(record.bytes.data() + bunchrecord::kPoise, &poise, sizeof poise);
    record.bytes[bunchrecord::kBestAccessory] = 3;
    record.bytes[bunchrecord::kBestVase] = static_cast<uint8_t>(bestVase);
    gallery->AddPendingRecord(record);
    gallery->CommitPending();
    ASSERT_NE(gallery->GetRecordOnPage(0, false, true), nullptr);
    // The raw pointer is taken before the gallery is handed over. The hub then owns the same
    // object, so the pointer stays good as long as the hub keeps that gallery.
    store = gallery.get();
    hub.SetGallery(std::move(gallery));
  }
  // Reads the poise of the screen's own copy of the record, which differs from the stored one
  // until a save. Offset 36 is the place SelectRecord writes through kPoise.
  float RecordPoise() {
    float v;
    std::memcpy(&v, screen->GetRecord()->bytes.data() + 36, sizeof v);
    return v;
  }
  GGallery* store = nullptr;
};

TEST_F(BunchGalleryTest, ImprovementsEarnHalfTheirPoiseAndTheBonusNeverGoesNegative) {
  SelectRecord(700);
  Open(0);
  ASSERT_NE(screen->GetRecord(), nullptr);
  EXPECT_FALSE(screen->IsFromGame());
  EXPECT_EQ(screen->GetBestAccessoryId(), 3) << "the record's";
  EXPECT_EQ(screen->GetBestVase(), 2);
  EXPECT_EQ(screen->GetShownStars(), 7);
  EXPECT_FALSE(Find<GVButton>("arrange_button")->IsEnabled());
  // Every accessory of the descriptions is offered without a stock.
  EXPECT_EQ(screen->Slots().size(), 3u);
  // In gallery mode a slot has no stock entry behind it, so the label shows 99 instead of a count,
  // and the button for buying more is hidden.
  EXPECT_EQ(Find<GVText>("accessory_text_bow")->GetTextObject()->GetText(), "99");
  EXPECT_FALSE(Find<GVButton>("buy_decors_btn")->GetVisibleField());
  GVaseObject* best = screen->Vases()[1];
  ASSERT_TRUE(IsBest(best));
  Press(best);
  // The opening's 0.01 applies here too, so 700 + 0.01 + 200 = 900.01. Half of each gain goes to
  // the bonus, the opening's included: 0.005 + 100 = 100.005.
  EXPECT_NEAR(RecordPoise(), 900.01f, 1e-3);
  EXPECT_NEAR(screen->GetBonusMoney(), 100.005f, 1e-3);
  // Back and forth never takes the bonus below 0.
  for (int i = 0; i < 3; ++i) {
    Press(VaseOf("clay"));
    Press(best);
  }
  EXPECT_GE(screen->GetBonusMoney(), 0.0f);
  // The saved poise itself is not touched until the bouquet is saved.
  float stored;
  std::memcpy(&stored, store->GetRecord(0).bytes.data() + 36, sizeof stored);
  EXPECT_FLOAT_EQ(stored, 700.0f);
}

TEST_F(BunchGalleryTest, ANegativeVaseTakesTheBonusToZeroNotBelow) {
  // Best vase 0 matches none of the vase ids, which start at 1, so clay is sure to keep its -50.
  SelectRecord(700, 0);
  Open(0);
  screen->IncPoise(20, true);  // bonus 10 (+0.005 from the opening)
  Press(VaseOf("clay"));       // -50
  // The vase costs half of 50, and 10.005 - 25 would be below zero, so the bonus stops at 0. The
  // poise takes the loss in full: 700.01 + 20 - 50 = 670.01.
  EXPECT_FLOAT_EQ(screen->GetBonusMoney(), 0.0f);
  EXPECT_NEAR(RecordPoise(), 670.01f, 1e-3);
}

TEST_F(BunchGalleryTest, WithoutASelectedRecordTheBouquetStartsEmpty) {
  auto gallery = std::make_unique<GGallery>();
  store = gallery.get();
  hub.SetGallery(std::move(gallery));
  Open(0);
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->GetRecord(), nullptr);
  EXPECT_EQ(screen->GetCurrentVase(), nullptr);
  EXPECT_TRUE(screen->Flowers().empty());
  EXPECT_EQ(StateOfControl("client_face"), "default_happy-to-normal");
  EXPECT_EQ(screen->GetShownStars(), 0);
  std::ifstream in(ResolvePath("user:debug_log.csv", false).ToStdString());
  std::stringstream log;
  log << in.rdbuf();
  EXPECT_NE(log.str().find("Warning;GBunchWnd;No gallery record selected"), std::string::npos);
  Run("CPP_SaveBunchToGallery()");
  EXPECT_EQ(store->Count(), 0) << "level 0: nothing saved";
}

}  // namespace

// --- the gallery record ------------------------------------------------------------------------

namespace {

using namespace bunchrecord;

// The numbers a record stores in place of names. Each goes into a single byte, so it must not
// exceed 255, and a kind without an entry here has no number to be stored under.
const char* const kIds = R"(
id_bunch_object = {
  clients = { granny = 5 },
  flowers = { rose = 10, tulip = 11 },
  vases = { glass = 20, clay = 21, tin = 22 },
  accessories = { bow = 30, ribbon = 31 },
}
)";

class BunchRecordTest : public BunchTest {
 protected:
  void SetUp() override {
    BunchTest::SetUp();
    Put("assets/scripts/levels/game_datas.lua", kIds);
    BuildAssetIndex("assets", "");
    data.Load();
    hub.SetGameData(&data);
    auto gallery = std::make_unique<GGallery>();
    store = gallery.get();
    hub.SetGallery(std::move(gallery));
    core.script.DoLuaString("gPaid = {} function IncMoney(m) table.insert(gPaid, m) return 1234 end");
    Run("gGlobalPlayerInfo = { gTotalScore = 10 }");
  }
  // The hub holds a bare pointer to `data`, a member that dies with this test object, so it is
  // cleared before the rest is taken down.
  void TearDown() override {
    hub.SetGameData(nullptr);
    BunchTest::TearDown();
  }
  // Evaluates an expression in the core script, where gPaid lives, by way of the global __r; an
  // unset value comes back as "nil".
  std::string CoreLua(const std::string& expression) {
    core.script.DoLuaString(("__r = tostring(" + expression + ")").c_str());
    return core.script.GetGlobalString("__r").ToStdString();
  }
  // A game-mode bouquet: the tin chosen, the first rose in the vase and touched, a bow.
  void Arrange() {
    // The steps have to come in this order: a flower enters after a vase is chosen, and an
    // accessory is refused while no flower is in the vase. The result mixes one touched rose in
    // the vase with a rose and a tulip still lying outside, so a save has both kinds to store.
    Lines({{"rose", 2, 0}, {"tulip", 1, 0}});
    Open();
    Press(VaseOf("tin"));
    GFlowerObject* rose = screen->Groups().at("rose").flowers.at(0);
    Press(rose);
    rose->OnDragBegin(TVec2(rose->GetVisual()->deltaX + 5, rose->GetVisual()->deltaY - 30));
    rose->OnDrag(TVec2(rose->GetVisual()->deltaX + 40, rose->GetVisual()->deltaY - 60));
    Run("CPP_CreateAccessory('bow', 0)");
    ASSERT_NE(screen->GetCurrentAccessory(), nullptr);
  }
  void Close() {
    dialog->DeleteChildren();
    wm->DeletePendingWindows();
  }
  static std::string Logged() {
    std::ifstream in(ResolvePath("user:debug_log.csv", false).ToStdString());
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  GGameData data;
  GGallery* store = nullptr;
};

TEST_F(BunchRecordTest, AGameModeSaveFillsEveryFieldOfThePendingRecord) {
  Arrange();
  Run("CPP_SaveBunchToGallery()");
  ASSERT_EQ(store->PendingCount(), 1);
  store->CommitPending();
  const GGalleryRecord& r = store->GetRecord(0);
  EXPECT_EQ(r.bytes[kLevel], 7);
  EXPECT_EQ(r.bytes[kOrderId], 4);
  EXPECT_EQ(r.bytes[kClientId], 5);
  EXPECT_EQ(r.bytes[kFlowerCount], 3);
  EXPECT_NE(r.Day(), 0);
  EXPECT_GE(r.Month(), 1);
  EXPECT_GE(r.Year(), 2000);
  // The picture name starts with the level in three digits and the order id, here level 7 and
  // order 4; what follows keeps names apart.
  EXPECT_EQ(r.Name().ToStdString().substr(0, 7), "i007_4_");
  EXPECT_FLOAT_EQ(GetFloat(r, kPoise), game.order.poise);
  EXPECT_EQ(r.bytes[kBestAccessory], screen->GetBestAccessoryId());
  EXPECT_EQ(r.bytes[kBestVase], screen->GetBestVase());
  for (size_t zero : {33u, 34u, 35u, 42u, 43u, 445u, 453u}) EXPECT_EQ(r.bytes[zero], 0) << zero;
  // Flowers in group-name order, each group's in creation order.
  const auto& roses = screen->Groups().at("rose").flowers;
  GFlowerObject* expected[] = {roses[0], roses[1], screen->Groups().at("tulip").flowers.at(0)};
  for (size_t k = 0; k < 3; ++k) {
    // A flower slot holds the id, the in-vase and touched flags, then place, depth, turn and
    // pivot. Place and pivot are 16-bit whole numbers that lose their fraction, so 384.9 is stored
    // as 384, while depth and turn are kept as floats.
    const size_t at = kFlowers + kSlotSize * k;
    GFlowerObject* f = expected[k];
    SCOPED_TRACE(k);
    EXPECT_EQ(r.bytes[at], k < 2 ? 10 : 11);
    EXPECT_EQ(r.bytes[at + 1], f->IsInVase() ? 1 : 0);
    EXPECT_EQ(r.bytes[at + 2], f->IsTouched() ? 1 : 0);
    EXPECT_EQ(Get16(r, at + 4), static_cast<int>(f->GetVisual()->deltaX));
    EXPECT_EQ(Get16(r, at + 6), static_cast<int>(f->GetVisual()->deltaY));
    EXPECT_FLOAT_EQ(GetFloat(r, at + 8), f->GetVisual()->deltaZ);
    EXPECT_FLOAT_EQ(GetFloat(r, at + 12), f->GetVisual()->rotate);
    EXPECT_EQ(Get16(r, at + 16), static_cast<int>(f->GetPivot().x));
    EXPECT_EQ(Get16(r, at + 18), static_cast<int>(f->GetPivot().y));
  }
  EXPECT_EQ(r.bytes[kFlowers + 1], 1);
  EXPECT_EQ(r.bytes[kFlowers + 2], 1);
  EXPECT_EQ(r.bytes[kFlowers + kSlotSize + 1], 0);
  GVaseObject* tin = screen->GetCurrentVase();
  EXPECT_EQ(r.bytes[kVase], 22);
  EXPECT_EQ(Get16(r, kVase + 2), static_cast<int>(tin->GetAddedPoise()));
  EXPECT_EQ(Get16(r, kVase + 4), static_cast<int>(tin->GetVisual()->deltaX));
  EXPECT_EQ(Get16(r, kVase + 6), static_cast<int>(tin->GetVisual()->deltaY));
  EXPECT_EQ(r.bytes[kAccessory], 30);
  EXPECT_EQ(Get16(r, kAccessory + 2), 30);
  EXPECT_EQ(Get16(r, kAccessory + 4), 600);
  EXPECT_EQ(Get16(r, kAccessory + 6), 100);
  // Three flowers fill three slots; the bytes from there up to the vase must be zero, so that
  // nothing left over can be taken for a fourth flower.
  for (size_t at = kFlowers + 3 * kSlotSize; at < kVase; ++at) ASSERT_EQ(r.bytes[at], 0) << at;
  // Without a display no picture is made: the record stays and a line says so.
  EXPECT_NE(Logged().find("Bouquet picture not made"), std::string::npos);
}

// The order's poise is stored on the scale of ten stars of 100, whatever the client's patience:
// the gallery shows the stars this screen showed.
TEST_F(BunchRecordTest, TheRecordKeepsThePoiseOnTheScaleOfTenStars) {
  // The stored value is poise / maxPoise x 1000: 60 of 150 gives 400, and 120 of 120 gives 1000.
  // With a maximum of 0 there is nothing to divide by, so the poise is kept as it is and merely
  // cut to the range, 30 staying 30 and 1500 becoming 1000.
  struct Case {
    float maxPoise, poise, stored;
  } cases[] = {{150, 60, 400}, {1000, 500, 500}, {120, 120, 1000}, {150, 0, 0}, {0, 30, 30}, {0, 1500, 1000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.maxPoise);
    SCOPED_TRACE(c.poise);
    store->Clear();
    game.order.maxPoise = c.maxPoise;
    game.order.poiseStep = c.maxPoise / 10;
    game.order.poise = c.poise;
    Lines({{"rose", 1, 0}});
    Open();
    // Without the opening's nudge of 0.01.
    game.order.poise = c.poise;
    screen->UpdateStars();
    Run("CPP_SaveBunchToGallery()");
    ASSERT_EQ(store->PendingCount(), 1);
    store->CommitPending();
    const float stored = GetFloat(store->GetRecord(0), kPoise);
    EXPECT_NEAR(stored, c.stored, 0.01f);
    // Left out for a maximum of 0, where the step is 0 too and a count of stars has no meaning.
    if (c.maxPoise > 0) EXPECT_EQ(GGalleryWnd::Rating(stored), screen->GetShownStars());
    Close();
  }
}

TEST_F(BunchRecordTest, TwentyThreeFlowersStoreTheFirstTwentyInGroupOrder) {
  Lines({{"rose", 12, 0}, {"tulip", 11, 0}});
  Open();
  Run("CPP_SaveBunchToGallery()");
  store->CommitPending();
  const GGalleryRecord& r = store->GetRecord(0);
  // A record has room for 20 flowers. The 12 roses take slots 0 to 11, the first 8 tulips take 12
  // to 19, and the last three tulips are not stored.
  EXPECT_EQ(r.bytes[kFlowerCount], 20);
  EXPECT_EQ(r.bytes[kFlowers + kSlotSize * 11], 10);
  EXPECT_EQ(r.bytes[kFlowers + kSlotSize * 12], 11);
  EXPECT_EQ(r.bytes[kFlowers + kSlotSize * 19], 11);
}

TEST_F(BunchRecordTest, LevelZeroSavesNothing) {
  game.levelNumber = 0;
  Arrange();
  Run("CPP_SaveBunchToGallery()");
  EXPECT_EQ(store->PendingCount(), 0);
  EXPECT_EQ(store->Count(), 0);
}

TEST_F(BunchRecordTest, TwoSavesInOneSecondGetTwoNames) {
  Arrange();
  Run("CPP_SaveBunchToGallery() CPP_SaveBunchToGallery()");
  store->CommitPending();
  ASSERT_EQ(store->Count(), 2);
  // Level, order and second are the same for both saves, so the names must differ by something
  // more than these. Two equal names would make the second picture overwrite the first.
  EXPECT_NE(store->GetRecord(0).Name(), store->GetRecord(1).Name());
}

TEST_F(BunchRecordTest, AGalleryRebuildRestoresTheBouquet) {
  Arrange();
  // Place and pivot are compared as whole numbers because the record drops their fractions; depth
  // and turn come back as floats and are compared as such.
  struct Look {
    str name;
    bool inVase, touched;
    int x, y;
    float z, rotate;
    int px, py;
  };
  std::vector<Look> looks;
  for (const auto& g : screen->Groups())
    for (GFlowerObject* f : g.second.flowers)
      looks.push_back({f->GetDescriptionName(), f->IsInVase(), f->IsTouched(), static_cast<int>(f->GetVisual()->deltaX),
                       static_cast<int>(f->GetVisual()->deltaY), f->GetVisual()->deltaZ, f->GetVisual()->rotate,
                       static_cast<int>(f->GetPivot().x), static_cast<int>(f->GetPivot().y)});
  const float poise = game.order.poise;
  Run("CPP_SaveBunchToGallery()");
  store->CommitPending();
  ASSERT_NE(store->GetRecordOnPage(0, false, true), nullptr);
  Close();

  Open(0);
  ASSERT_NE(screen->GetCurrentVase(), nullptr);
  // The description name is used because the item name would read "tin_best" when the tin was the
  // best vase.
  EXPECT_EQ(screen->GetCurrentVase()->GetDescriptionName(), "tin");
  ASSERT_NE(screen->GetCurrentAccessory(), nullptr);
  EXPECT_EQ(screen->GetCurrentAccessory()->GetDescriptionName(), "bow");
  EXPECT_FLOAT_EQ(screen->GetCurrentAccessory()->GetAddedPoise(), 30.0f);
  float restored;
  std::memcpy(&restored, screen->GetRecord()->bytes.data() + kPoise, sizeof restored);
  // Rebuilding adds the opening's 0.01 and nothing else. If the vase and the bow were scored
  // again, the poise would grow at each opening of the same bouquet.
  EXPECT_NEAR(restored, poise + 0.01f, 1e-3) << "what the vase and bow gave is in the saved poise";
  std::vector<Look> back;
  for (const auto& g : screen->Groups())
    for (GFlowerObject* f : g.second.flowers)
      back.push_back({f->GetDescriptionName(), f->IsInVase(), f->IsTouched(), static_cast<int>(f->GetVisual()->deltaX),
                      static_cast<int>(f->GetVisual()->deltaY), f->GetVisual()->deltaZ, f->GetVisual()->rotate,
                      static_cast<int>(f->GetPivot().x), static_cast<int>(f->GetPivot().y)});
  ASSERT_EQ(back.size(), looks.size());
  for (size_t i = 0; i < looks.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(back[i].name, looks[i].name);
    EXPECT_EQ(back[i].inVase, looks[i].inVase);
    EXPECT_EQ(back[i].touched, looks[i].touched);
    EXPECT_EQ(back[i].x, looks[i].x);
    EXPECT_EQ(back[i].y, looks[i].y);
    EXPECT_FLOAT_EQ(back[i].z, looks[i].z);
    EXPECT_FLOAT_EQ(back[i].rotate, looks[i].rotate);
    EXPECT_EQ(back[i].px, looks[i].px);
    EXPECT_EQ(back[i].py, looks[i].py);
  }
  // Flowers outside the vase lie on the table of their group.
  for (GFlowerObject* f : screen->Flowers()) {
    if (f->IsInVase()) continue;
    // In gallery mode the group's index picks the table directly, unlike a new order, where tables
    // are dealt out in name order.
    const int table = screen->Groups().at(f->GetDescriptionName()).levelIndex;
    EXPECT_EQ(f->GetVisual()->GetManager(0), screen->TableLayers()[static_cast<size_t>(table)]->GetManager());
  }
}

TEST_F(BunchRecordTest, AGallerySavePaysTheTruncatedBonusOnceAndReplacesTheRecord) {
  Arrange();
  Run("CPP_SaveBunchToGallery()");
  store->CommitPending();
  // Copied before the save, since the record it comes from is about to be replaced.
  const str name = store->GetRecord(0).Name();
  ASSERT_NE(store->GetRecordOnPage(0, false, true), nullptr);
  Close();
  Open(0);
  screen->IncPoise(199.19f, true);  // 0.005 + 99.595
  EXPECT_NEAR(screen->GetBonusMoney(), 99.6f, 1e-3);
  Run("CPP_SaveBunchToGallery()");
  // The bonus of 99.6 is cut, not rounded, so 99 is paid. The same whole number goes into the
  // total score, 10 + 99 = 109, and into galleryBonus. Once paid, the bonus is used up, which is
  // why the later save leaves these figures alone.
  EXPECT_EQ(CoreLua("table.concat(gPaid, ',')"), "99");
  Run("__r = tostring(gGlobalPlayerInfo.gTotalScore) .. ' ' .. tostring(gGlobalPlayerInfo.galleryBonus)");
  EXPECT_EQ(Global("__r"), "109 99");
  EXPECT_NE(Logged().find("Info;GBunchWnd;Bonus money = 99 (1234)"), std::string::npos);
  EXPECT_EQ(store->Count(), 1);
  EXPECT_NE(store->GetRecord(0).Name(), name) << "a picture is never written over a stored record's";
  EXPECT_NEAR(GetFloat(store->GetRecord(0), kPoise), GetFloat(*screen->GetRecord(), kPoise), 1e-3);
  // A second save pays nothing more.
  Run("CPP_SaveBunchToGallery()");
  EXPECT_EQ(CoreLua("table.concat(gPaid, ',')"), "99");
  Run("__r = tostring(gGlobalPlayerInfo.gTotalScore)");
  EXPECT_EQ(Global("__r"), "109");
}

// A saved edit writes a new picture, stores the record naming it, then deletes the old picture.
// Killed in the middle (here: while the preference file is being replaced), the stored record
// still has its own picture, never the edit's.
TEST_F(BunchRecordTest, AnEditedBouquetAndItsPictureStayAPairThroughAKill) {
  CreateApplication();
  std::string content = "the first bouquet";
  // The writer refers to `content` rather than copying it, so changing the string later decides
  // what the next picture holds.
  SetBouquetPictureWriterForTesting([&](const str& file) {
    return SaveFileAtomic(file, content.data(), static_cast<int>(content.size()));
  });
  Arrange();
  Run("CPP_SaveBunchToGallery()");
  store->CommitPending();
  store->SaveForCurrentUser();
  const str first = store->GetRecord(0).Name();
  ASSERT_EQ(ReadEngineFile(GalleryPictureFile(first)), "the first bouquet");
  ASSERT_NE(store->GetRecordOnPage(0, false, true), nullptr);
  Close();
  Open(0);
  screen->IncPoise(50.0f, true);
  content = "the edited bouquet";
  // The stored pair as a fresh start reads it.
  const float firstPoise = GetFloat(store->GetRecord(0), kPoise);
  // Reads the state back through new preference and gallery objects, so the answer comes from the
  // files and not from `store`. The poise tells whether the record is the edited one, and the
  // picture is looked up under the name that record gives.
  auto storedPair = [&] {
    TPrefs prefs(false);
    GGallery gallery(&prefs);
    gallery.LoadFromPrefs(-1);
    if (gallery.Count() != 1) return std::string("records: ") + std::to_string(gallery.Count());
    const GGalleryRecord& r = gallery.GetRecord(0);
    const bool edited = GetFloat(r, kPoise) != firstPoise;
    return (edited ? "edited record, " : "first record, ") + ReadEngineFile(GalleryPictureFile(r.Name()));
  };
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(ready[0]);
    // The hook is called with the temporary file of a save. It lets the picture's file pass and
    // stops at the preference file, so the child halts after the new picture is written but before
    // the record naming it takes effect. One byte tells the parent, and the child then waits to be
    // killed.
    SetSaveHookForTesting([&](const str& temp) {
      if (temp.ToStdString().find("prefs.dat") == std::string::npos) return;
      char c = 1;
      if (::write(ready[1], &c, 1) != 1) _exit(3);
      for (;;) ::pause();
    });
    Run("CPP_SaveBunchToGallery()");
    // Reached if the save ends without touching the preference file. _exit leaves at once, so the
    // child does not go on to run the parent's remaining tests or its cleanup.
    _exit(2);
  }
  ::close(ready[1]);
  // The parent has closed its own writing end, so if the child leaves without sending the byte,
  // read returns 0 and the test fails instead of waiting for good.
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ::close(ready[0]);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  EXPECT_EQ(storedPair(), "first record, the first bouquet");
  // Not killed: the edit and its picture are stored, the old picture is gone.
  Run("CPP_SaveBunchToGallery()");
  // The child worked on its own copy of memory, so the parent's screen still holds the unsaved
  // edit and can store it now.
  EXPECT_EQ(storedPair(), "edited record, the edited bouquet");
  EXPECT_FALSE(FileExists(GalleryPictureFile(first)));
  // The writer refers to local variables of this test and has to be taken out before they go.
  SetBouquetPictureWriterForTesting(nullptr);
  FreeApplication();
}

TEST_F(BunchRecordTest, ABonusBelowOneIsNotPaidButTheRecordIsReplaced) {
  Arrange();
  Run("CPP_SaveBunchToGallery()");
  store->CommitPending();
  ASSERT_NE(store->GetRecordOnPage(0, false, true), nullptr);
  Close();
  Open(0);
  screen->IncPoise(0.79f, true);  // 0.4
  Run("CPP_SaveBunchToGallery()");
  // The bonus is 0.005 + 0.395 = 0.4, which is cut to 0, so IncMoney is not called. The improved
  // poise is stored all the same.
  EXPECT_EQ(CoreLua("table.concat(gPaid, ',')"), "");
  EXPECT_NEAR(GetFloat(store->GetRecord(0), kPoise), GetFloat(*screen->GetRecord(), kPoise), 1e-3);
}

TEST_F(BunchRecordTest, ATamperedPictureNameIsReplacedOnSave) {
  Arrange();
  Run("CPP_SaveBunchToGallery()");
  store->CommitPending();
  GGalleryRecord r = store->GetRecord(0);
  // A picture name becomes part of a file path, so one with directory parts must not be carried
  // over. The save gives the record a new name built from its level 7 and order 4.
  GGallery::SetRecordName(&r, "../../outside");
  store->ReplaceRecord(0, r);
  ASSERT_NE(store->GetRecordOnPage(0, false, true), nullptr);
  Close();
  Open(0);
  Run("CPP_SaveBunchToGallery()");
  const std::string name = store->GetRecord(0).Name().ToStdString();
  EXPECT_TRUE(IsSafePictureName(name.c_str())) << name;
  EXPECT_EQ(name.substr(0, 7), "i007_4_");
}

}  // namespace

namespace {

// A number of our content's file: the first match's group.
float ContentNumber(const std::string& path, const std::string& pattern) {
  // The match refers into the searched text, so the text is held in a local for as long as m is
  // used. If the pattern is not found the test is marked failed but goes on with 0.
  std::smatch m;
  const std::string text = bunchtest::ReadSource(path);
  if (!std::regex_search(text, m, std::regex(pattern))) {
    ADD_FAILURE() << "no " << pattern << " in " << path;
    return 0;
  }
  return std::stof(m[1].str());
}

// Stars as the rating shows them: a whole star per step, the half rounding down.
int StarsOf(float poise, float step) {
  // The whole steps are counted first, and one more star is given if the rest is above half a
  // step. With a step of 100, 250 gives 2 and 251 gives 3; the result is held to 0 to 10. The step
  // must be above 0.
  int stars = static_cast<int>(poise / step);
  if (poise - step * static_cast<float>(stars) > step * 0.5f) ++stars;
  return std::max(0, std::min(10, stars));
}

// Where the pixel (x, y) of the item's picture is drawn, turned as it is.
TPoint DrawnAt(GBunchObject* item, float x, float y) {
  // The visual is updated first so that its matrix matches the current place and turn. The pixel
  // is counted from the picture's top left, so the pivot is taken off before the matrix is
  // applied, and the result is rounded to the nearest whole pixel for use as a pointer position.
  GVObject* v = item->GetVisual();
  v->UpdateVisual();
  const TVec2 p = v->drawSpec->mMatrix.TransformPoint(TVec2(x, y) - v->drawSpec->mPivot);
  return TPoint{static_cast<int>(std::lround(p.x)), static_cast<int>(std::lround(p.y))};
}

class BunchContentTest : public BunchTest {
 protected:
  // Opens the screen for a lady of our content whose patience has run down to `poise`, with
  // our content's vases.
  void OpenForLady(float poise) {
    game.client.key = "granny";
    // Fee and greatest poise come from the lady's entry while the client's key stays granny. A
    // star is a tenth of that poise, so the expected ratings follow the content when its numbers
    // change.
    game.client.fee = static_cast<int>(ContentNumber(kStages, "lady = \\{[^}]*fee = (\\d+)"));
    game.order.maxPoise = ContentNumber(kStages, "lady = \\{[^}]*poise = (\\d+)");
    game.order.poiseStep = game.order.maxPoise / 10;
    game.order.poise = poise;
    std::string vases;
    int x = 400;
    for (const char* name : {"glass", "clay", "jug"}) {
      // The third argument of Vase in the bouquet script is the vase's poise, and it may be
      // negative. The vases are then set 60 pixels apart.
      const float p = ContentNumber(kBunch, std::string("Vase\\(\"") + name + "\", \\d+, (-?\\d+)\\)");
      vases += std::string(name) + " = { xml = 'bitem', name = '" + name + "', pos = { " + std::to_string(x) +
               ", 560 }, pos2 = { 384, 420 }, poise = " + std::to_string(p) + " }, ";
      x += 60;
    }
    // Our flowers stand on their stem's end, the head at the top.
    PutXml("bstem", "<description><main id=\"bstem\" hit_test=\"default\"><images><img name=\"disc.png\"/>"
                    "</images><framelist><frame x=\"0\" y=\"0\" w=\"32\" h=\"240\" regx=\"16\" regy=\"240\" "
                    "centering=\"left\"/></framelist><states><state id=\"lying\"/><state id=\"standing\"/>"
                    "<state id=\"standing_touched\"/></states></main></description>");
    // Replaces the vases and gives flowers the long-stemmed picture; a kind without "xml" is left
    // out, so it still produces no flowers.
    Run("gFromGame = 1 gBunchFlowersData = { order_id = 4 } local d = BunchData() d.vases = { " + vases +
        "} for _, f in pairs(d.flowers) do if f.xml then f.xml = 'bstem' f.pos2 = { 400, 280 } end end "
        "BunchScreen({}, d)");
    screen = Find<GBunchWnd>("bunch");
    ASSERT_NE(screen, nullptr);
    Taken();
  }
  // A click on the flower's head where it is drawn.
  void PressHead(GBunchObject* flower) {
    // The picture is 32 by 240 with its registration point at the bottom centre, so (16, 20) lies
    // near the top on the head. Press and release fall on the same point, which makes it a click
    // and not a drag.
    const TPoint at = DrawnAt(flower, 16, 20);
    screen->OnMouseMove(at);
    screen->OnMouseDown(at);
    screen->OnMouseUp(at);
  }
  std::string Price() { return Find<GVText>("bunch_price")->GetTextObject()->GetText().ToStdString(); }
  bool CanSell() { return Find<GVButton>("ready_button")->IsEnabled(); }

  const std::string kStages = "assets/scripts/levels/stages.lua";
  const std::string kBunch = "assets/scripts/bunch.lua";
};

TEST_F(BunchContentTest, TheRatingAndThePriceFollowTheBouquetOnOurContentsValues) {
  struct Case {
    const char* what;
    std::vector<GOrderLine> lines;
    std::vector<const char*> putIn;  // flowers pressed into the vase, by kind
    bool touchAll;
    bool sellable;
  };
  const Case cases[] = {
      {"the vase alone", {{"rose", 2, 0}, {"tulip", 1, 0}}, {}, false, false},
      {"the wanted flowers", {{"rose", 2, 0}, {"tulip", 1, 0}}, {"rose", "rose", "tulip"}, false, true},
      {"the wanted flowers, each turned", {{"rose", 2, 0}, {"tulip", 1, 0}}, {"rose", "rose", "tulip"}, true, true},
      {"part of the order", {{"rose", 2, 0}, {"tulip", 1, 0}}, {"rose", "tulip"}, true, false},
      {"a flower the order asks for not delivered", {{"rose", 2, 0}, {"tulip", 1, 1}}, {"rose", "rose"}, true, false},
  };
  const float opening = 120;  // the lady waited: one star left
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Lines(c.lines);
    game.order.isFull = true;
    // The order is whole when no line has anything undelivered; one missing tulip clears the flag,
    // as in the last case.
    for (const GOrderLine& line : c.lines) game.order.isFull = game.order.isFull && line.missing == 0;
    OpenForLady(opening);
    EXPECT_EQ(screen->GetShownStars(), 1);
    GVaseObject* glass = VaseOf("glass");
    Press(glass);
    float poise = opening + 0.01f + (IsBest(glass) ? 200.0f : ContentNumber(kBunch, "Vase\\(\"glass\", \\d+, (-?\\d+)\\)"));
    EXPECT_FLOAT_EQ(game.order.poise, poise);
    EXPECT_LE(screen->GetShownStars(), 3) << "a vase is worth a star or two, not the whole rating";
    for (const char* kind : c.putIn) {
      // Takes the first flower of the kind still outside the vase, so naming "rose" twice puts in
      // two different roses.
      for (GFlowerObject* f : screen->Groups().at(kind).flowers) {
        if (f->IsInVase()) continue;
        PressHead(f);
        EXPECT_TRUE(f->IsInVase());
        break;
      }
    }
    if (c.touchAll) {
      // Beginning a drag on a flower outside the vase does not count as a touch. With part of the
      // order one flower is still outside, so the 200 is not given. In the last case the two roses
      // are the whole screen and both are in, so it is.
      for (GFlowerObject* f : screen->Flowers()) f->OnDragBegin(TVec2(0, 0));
      // Every flower on the screen turned by hand: +200 once.
      if (static_cast<int>(c.putIn.size()) == static_cast<int>(screen->Flowers().size())) poise += 200;
    }
    EXPECT_FLOAT_EQ(game.order.poise, poise);
    EXPECT_EQ(screen->GetShownStars(), StarsOf(poise, game.order.poiseStep));
    EXPECT_EQ(CanSell(), c.sellable);
    // Rose 30, tulip 40 each; the tip (the lady's fee, scaled by her poise) on a whole bouquet.
    long long earned = 0;
    for (const GOrderLine& line : c.lines) earned += (line.amount - line.missing) * (line.name == "rose" ? 30 : 40);
    // The fee is a percentage of the flowers' value, scaled by how much poise is left, and the
    // fraction is dropped. With 100 earned, a fee of 20 and half the poise left, the tip is 10.
    // The delivered flowers count towards the price even when they are not in the vase.
    const int tip = c.sellable ? static_cast<int>(poise / game.order.maxPoise * earned * game.client.fee / 100.0) : 0;
    EXPECT_EQ(Price(), std::to_string(earned + tip)) << "the bench has no string table: the number alone";
    EXPECT_EQ(screen->GetPrice(), earned + tip);
    dialog->DeleteChildren();
    wm->DeletePendingWindows();
  }
}

TEST_F(BunchContentTest, AFlowerDraggedWhereItIsDrawnTurnsAndRisesWithItsStemInsideTheVase) {
  Lines({{"rose", 1, 0}});
  OpenForLady(500);
  Press(VaseOf("glass"));
  GFlowerObject* rose = screen->Groups().at("rose").flowers.at(0);
  PressHead(rose);
  ASSERT_TRUE(rose->IsInVase());
  GVObject* v = rose->GetVisual();
  const float stem = -rose->GetPivot().y;
  // The stem below the pivot is minus its y, and times the sine of the turn it gives how far the
  // stem's end stands off to the side. With the bound of 26.5 a stem of 140 may turn about 0.19
  // rad, one of 60 about 0.46, so a raised flower has more room to turn.
  EXPECT_LE(stem * std::sin(std::fabs(v->rotate)), 26.5f) << "the stem's end is inside the vase from the start";
  // Pressed on its head and led round its stem's end to the right (neither nearer nor farther):
  // it turns, as far as its stem's end stays inside the vase.
  TPoint at = DrawnAt(rose, 16, 20);
  ASSERT_EQ(screen->FindItemAt(TVec2(static_cast<float>(at.x), static_cast<float>(at.y))), rose);
  // Plain copies of the anchor, because deltaY changes once the flower is pulled and the last part
  // compares against this starting height.
  const float ax = v->deltaX, ay = v->deltaY;
  const float r = std::hypot(static_cast<float>(at.x) - ax, static_cast<float>(at.y) - ay);
  screen->OnMouseMove(at);
  screen->OnMouseDown(at);
  TPoint to = at;
  for (int i = 1; i <= 6; ++i) {
    // Six steps of 0.1 rad along a circle round the anchor. The distance stays r, so the flower is
    // asked to turn but not to rise or sink; the whole-pixel points make it drift slightly, hence
    // the tolerance of 2 below.
    const float a = 0.1f * static_cast<float>(i);
    to = TPoint{static_cast<int>(ax + r * std::sin(a)), static_cast<int>(ay - r * std::cos(a))};
    screen->OnMouseMove(to);
  }
  screen->OnMouseUp(to);
  EXPECT_TRUE(rose->IsTouched());
  EXPECT_GT(v->rotate, 0.0f) << "turned to the right";
  // A flower at level 0 enters with a pivot of -150, which the first drag brings into the range of
  // 0 to -140, so the expected depth is the smaller of its stem and 140.
  EXPECT_NEAR(-rose->GetPivot().y, std::min(stem, 140.0f), 2.0f) << "neither lifted nor sunk (a pull keeps 140 at most below the mouth)";
  const float firstTurn = v->rotate;
  // The pointer asked for more than the stem allows, so the turn rests exactly at the limit the
  // flower itself reports for its current depth.
  EXPECT_NEAR(firstTurn, rose->MaxTurnInVase(), 1e-5f);
  EXPECT_LE(-rose->GetPivot().y * std::sin(firstTurn), 26.5f) << "the stem's end stays inside the vase";
  // Pulled up and on to the right: less stem below the vase's mouth, so it turns further.
  at = DrawnAt(rose, 16, 20);
  ASSERT_EQ(screen->FindItemAt(TVec2(static_cast<float>(at.x), static_cast<float>(at.y))), rose);
  screen->OnMouseMove(at);
  screen->OnMouseDown(at);
  // Moves 120 right and 150 up in all. Going away from the anchor lets the pivot come nearer to 0,
  // which shortens the stem below the mouth and raises the limit for the turn, so the flower ends
  // up leaning further than before.
  for (int i = 1; i <= 6; ++i) screen->OnMouseMove(TPoint{at.x + 20 * i, at.y - 25 * i});
  screen->OnMouseUp(TPoint{at.x + 120, at.y - 150});
  EXPECT_LT(-rose->GetPivot().y, stem) << "the flower rose in the vase";
  EXPECT_LT(v->deltaY, ay) << "its stem's end rose with it";
  EXPECT_GT(v->rotate, firstTurn);
  EXPECT_LE(-rose->GetPivot().y * std::sin(std::fabs(v->rotate)), 26.5f);
}

}  // namespace
