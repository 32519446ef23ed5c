// A customer's bouquet in the real program with synthetic input: a new player opens level 1
// (a test copy whose one customer wants her roses and tulip as a bouquet), takes her order at
// a click on her car, gets the flowers, and the order's sell button opens the bouquet screen.
// There a vase is picked, the flowers are clicked into it and one is turned, a ribbon is tied
// on and the bouquet is sold: the order is sold, the gallery record and its picture are saved,
// the level is won, and the gallery from the main menu shows the bouquet. Screens are compared
// with src/testdata/bouquet/*.png where nothing moves at random (TB_UPDATE_BOUQUET_REFERENCES=1
// writes them anew) and the log must hold no ERROR line.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/app/gl_test_fixture.h"
#include "core/app/test_platform.h"
#include "core/base/event.h"
#include "src/game/corehost.h"
#include "src/game/gallery.h"
#include "src/game/level.h"
#include "src/game/levelstats.h"
#include "src/game/mediator.h"
#include "src/gv/gvobject.h"
#include "src/gv/gvtextobject.h"
#include "src/bunch_test_util.h"
#include "src/gamerun_driver_test_util.h"
#include "src/gamerun_test_util.h"
#include "src/level/ordersmanager.h"
#include "src/level/orderviews.h"
#include "src/screens/bunchrecord.h"
#include "src/screens/bunchwnd.h"
#include "src/screens/gallerywnd.h"

namespace {

using namespace gamerun;

const RunSetup kRun{"bouquet", "TB_UPDATE_BOUQUET_REFERENCES", 150, 20000, nullptr};

// The shared driver with this run's fixtures and limits.
class Driver : public gamerun::Driver {
 public:
  Driver() : gamerun::Driver(kRun) {}
};

// How many colours the screen shows inside the rectangle (a picture, not a blank).
int ColoursIn(const Rect& r) {
  int w = 0, h = 0;
  std::vector<uint8_t> got = ScreenshotRgb(&w, &h);
  std::set<uint32_t> colours;
  for (int y = std::max(r.top, 0); y < std::min(r.bottom, h); ++y) {
    for (int x = std::max(r.left, 0); x < std::min(r.right, w); ++x) {
      const size_t i = (static_cast<size_t>(y) * w + x) * 3;
      colours.insert((uint32_t(got[i]) << 16) | (uint32_t(got[i + 1]) << 8) | got[i + 2]);
    }
  }
  return static_cast<int>(colours.size());
}

// --- The game as the test sees it ------------------------------------------------------------

GLogicalMediator& Hub() { return GLogicalMediator::Instance(); }
GGallery* Gallery() { return dynamic_cast<GGallery*>(Hub().GetGallery()); }

// Where an item of the bouquet screen is drawn: a point inside its picture near its anchor.
Point ItemPoint(GBunchObject* item, int dx, int dy) {
  if (!item || !item->GetVisual()) return {-100, -100};
  GVObject* v = item->GetVisual();
  return {static_cast<int>(v->deltaX) + dx, static_cast<int>(v->deltaY) + dy};
}

// The flower in the vase of the screen's flowers in creation order, counting from 0.
GFlowerObject* InVase(int n) {
  GBunchWnd* screen = BunchScreen();
  if (!screen) return nullptr;
  for (GFlowerObject* f : screen->Flowers()) {
    if (f->IsInVase() && n-- == 0) return f;
  }
  return nullptr;
}

// A point of the flower's picture where nothing is drawn over it (down its stem from the top).
Point OnTop(GFlowerObject* flower) {
  GBunchWnd* screen = BunchScreen();
  if (!screen || !flower) return {-100, -100};
  for (int y = 8; y < 240; y += 4) {
    const Point p = DrawnAt(flower, 24, static_cast<float>(y));
    if (screen->FindItemAt(TVec2(static_cast<float>(p.x), static_cast<float>(p.y))) == flower) return p;
  }
  ADD_FAILURE() << "flower " << flower->GetId() << " is hidden";
  return {-100, -100};
}

// The flower's stem ends where the chosen vase's picture is drawn, above its foot.
void ExpectStemEndInVase(GFlowerObject* flower) {
  ASSERT_TRUE(flower && BunchScreen() && BunchScreen()->GetCurrentVase());
  GVObject* vase = BunchScreen()->GetCurrentVase()->GetVisual();
  vase->UpdateVisual();
  const GVRect r = vase->GetBounds(nullptr, false);
  const Point end = DrawnAt(flower, 24, 239);
  EXPECT_GT(end.x, r.left + 10) << "flower " << flower->GetId();
  EXPECT_LT(end.x, r.right - 10) << "flower " << flower->GetId();
  EXPECT_LT(end.y, r.bottom) << "flower " << flower->GetId();
}

// The rating the screen shows: the gold stars of the row of ten (scripts/bunch.lua draws the
// 220 x 22 row at (16, 180) at 0.85 of its size).
int StarsOnScreen() {
  int w = 0, h = 0;
  std::vector<uint8_t> got = ScreenshotRgb(&w, &h);
  int stars = 0;
  for (int i = 0; i < 10; ++i) {
    const int x = 16 + static_cast<int>((22 * i + 11) * 0.85f), y = 180 + static_cast<int>(11 * 0.85f);
    const size_t at = (static_cast<size_t>(y) * w + x) * 3;
    if (at + 2 < got.size() && got[at] > 200 && got[at + 1] > 140 && got[at + 2] < 120) ++stars;
  }
  return stars;
}

// The stars of the order's poise: a star a tenth of her patience, the half rounding down.
int StarsOf(const GOrder* order) {
  if (!order || order->poiseStep <= 0) return -1;
  int stars = static_cast<int>(order->poise / order->poiseStep);
  if (order->poise - order->poiseStep * static_cast<float>(stars) > order->poiseStep * 0.5f) ++stars;
  return std::max(0, std::min(10, stars));
}

// The text of the screen's price label.
std::string PriceOnScreen() {
  TWindowManager* wm = TWindowManager::GetInstance();
  TWindow* w = wm && wm->GetTopModal() ? wm->GetTopModal()->FindChild("bunch_price", -1) : nullptr;
  auto* label = dynamic_cast<GVText*>(w);
  return label && label->GetTextObject() ? label->GetTextObject()->GetText().ToStdString() : std::string();
}

// Screen positions of the game's layouts (assets/scripts/*.lua).
constexpr Point kGoalStart{400, 364}, kMapMenu{670, 554},
    kGallery{685, 461}, kQuit{400, 388}, kDialogYes{305, 361};
constexpr Point kRibbonButton{598, 392}, kResultContinue{400, 484};
// The bouquet screen without the flowers, which lie and stand at random angles.
// The bouquet screen without the flowers, which lie and stand at random angles, and the stars
// (the customer's patience runs while she waits).
const std::vector<Rect> kBunchStill = {{0, 0, 800, 172}, {540, 200, 800, 600}};
// The gallery board without the first bouquet's picture (its flowers stand at random angles),
// its date and its stars (the customer's patience ran while she waited).
const std::vector<Rect> kGalleryStill = {{80, 60, 720, 118}, {240, 118, 720, 540}, {80, 234, 240, 540}};
// The first bouquet's picture in the gallery.
constexpr Rect kFirstPicture{135, 122, 234, 207};

TEST(BouquetTest, ABouquetOrderIsArrangedSoldAndShownInTheGallery) {
  // The stars the bouquet screen showed, for the gallery to show them again.
  static int shownStars = -1;
  const std::string folder = MakeProgramFolder(kRun.fixtures);
  RunGame<Driver>(folder, [](Driver* d) {
    NewPlayerToLevelOnesGoal(d);
    d->Click(kGoalStart.x, kGoalStart.y);
    d->WaitFor("game");
    // The customer drives up; a click on her car takes her order.
    TakeTheDriveUpOrder(d, 1500);
    // Her flowers come from the harvest (the play-through test grows them); a ribbon is in stock.
    // With the roses alone her order is not yet a bouquet: its sell button waits for the tulip.
    d->Check([] {
      auto* stats = dynamic_cast<GLevelStats*>(Level()->GetStats());
      ASSERT_TRUE(stats);
      stats->AddProduct("rose", 2, true);
      GetCoreHost()->GetMainScript()->DoLuaString("CPP_SetAccessoryUpTo('ribbon', 1)");
    });
    d->Until("the roses given to the order", [] { return FirstOrder(true) && FirstOrder(true)->canSell > 0; }, 5000);
    d->Settle(500);
    d->Check([] {
      GVButton* sell = SellButtonOf(FirstOrder(true));
      ASSERT_TRUE(sell);
      EXPECT_FALSE(sell->IsEnabled()) << "a bouquet of part of the order is no sale";
      auto* stats = dynamic_cast<GLevelStats*>(Level()->GetStats());
      stats->AddProduct("tulip", 1, true);
    });
    d->Until("the order full", [] { return FirstOrder(true) && FirstOrder(true)->isFull; }, 5000);
    d->Settle(500);
    d->Check([] {
      GVButton* sell = SellButtonOf(FirstOrder(true));
      ASSERT_TRUE(sell);
      EXPECT_TRUE(sell->IsEnabled());
    });
    // The order's sell button opens the bouquet screen.
    d->Click([] { return SellButton(true); });
    d->WaitFor("bunch", "bunch_wnd");
    d->Check([] {
      GBunchWnd* screen = BunchScreen();
      ASSERT_TRUE(screen);
      EXPECT_EQ(screen->Flowers().size(), 3u);
      EXPECT_EQ(screen->Vases().size(), 3u);
      EXPECT_EQ(StarsOnScreen(), StarsOf(FirstOrder(true)));
    });
    d->Shot("bunch_opened", kBunchStill);
    // The clay vase, then the flowers into it one by one: the sale waits for the last.
    auto stars = std::make_shared<int>(0);
    d->Check([=] { *stars = StarsOnScreen(); });
    d->Click(kClayVase.x, kClayVase.y);
    d->Check([=] {
      ASSERT_TRUE(BunchScreen() && BunchScreen()->GetCurrentVase());
      EXPECT_EQ(BunchScreen()->GetCurrentVase()->GetDescriptionName(), "clay");
      EXPECT_EQ(StarsOnScreen(), StarsOf(FirstOrder(true)));
      EXPECT_LE(StarsOnScreen(), *stars + 2) << "a vase is worth two stars at most";
    });
    for (const char* name : {"rose", "rose", "tulip"}) {
      d->Check([] { EXPECT_FALSE(ReadyEnabled()) << "the bouquet is not whole yet"; });
      d->Click([=] { return DrawnAt(BunchFlower(name, false), 24, 24); });
    }
    d->Until("three flowers in the vase", [] { return FlowersInVase() == 3; }, 3000);
    d->Check([] {
      EXPECT_TRUE(ReadyEnabled());
      for (int i = 0; i < 3; ++i) ExpectStemEndInVase(InVase(i));
    });
    // Each flower dragged by its head where it is drawn: it turns; the third touched pleases her.
    d->Check([=] { *stars = StarsOnScreen(); });
    for (int i = 0; i < 3; ++i) {
      auto from = std::make_shared<Point>();
      d->Check([=] { *from = OnTop(InVase(i)); });
      d->Drag([=] { return *from; }, [=] { return Point{from->x + (i == 1 ? -60 : 60), from->y - 20}; });
      d->Check([=] {
        GFlowerObject* f = InVase(i);
        ASSERT_TRUE(f);
        EXPECT_TRUE(f->IsTouched()) << "flower " << i;
        EXPECT_NE(f->GetVisual()->rotate, 0.0f) << "flower " << i;
        EXPECT_LE(-f->GetPivot().y * std::sin(std::fabs(f->GetVisual()->rotate)), 26.5f) << "its stem inside the vase";
        ExpectStemEndInVase(f);
      });
    }
    d->Check([=] {
      EXPECT_EQ(StarsOnScreen(), StarsOf(FirstOrder(true)));
      EXPECT_GE(StarsOnScreen(), std::min(10, *stars + 1)) << "every flower arranged by hand";
    });
    d->Click(kRibbonButton.x, kRibbonButton.y);
    d->Settle(500);
    d->Shot("bunch_arranged", {{0, 0, 800, 50}, {540, 340, 800, 440}, {540, 480, 800, 600}});
    // The price the screen shows is what the sale pays.
    auto price = std::make_shared<int>(-1);
    auto before = std::make_shared<int>(0);
    d->Check([=] {
      const std::string text = PriceOnScreen();
      ASSERT_EQ(text.rfind("Price: $", 0), 0u) << text;
      *price = std::atoi(text.substr(8).c_str());
      // Rose 30, tulip 40, and the lady's tip of up to a fifth on a whole bouquet.
      EXPECT_GE(*price, 100);
      EXPECT_LE(*price, 120);
      *before = Money();
      shownStars = BunchScreen() ? BunchScreen()->GetShownStars() : -1;
    });
    d->Click(kBunchSell.x, kBunchSell.y);
    d->Until("the bouquet screen closed", [] { return BunchScreen() == nullptr; }, 5000);
    d->Check([] {
      GGallery* gallery = Gallery();
      ASSERT_TRUE(gallery);
      ASSERT_EQ(gallery->PendingCount(), 1);
      EXPECT_GE(OrderState(true), GOrder::kSelling);
    });
    d->Until("the order sold", [] { return OrderState(true) == GOrder::kSold; }, 5000);
    d->Check([=] {
      EXPECT_NEAR(FirstOrder(true)->money, *price, 1) << "the sale pays the price shown (her patience ran on a moment)";
      EXPECT_NEAR(Money() - *before, *price, 1);
    });
    // The sale ends the level's last order: the level is won, its bouquets join the gallery.
    d->WaitFor("level_stats");
    d->Check([] {
      GGallery* gallery = Gallery();
      ASSERT_EQ(gallery->Count(), 1);
      const GGalleryRecord& r = gallery->GetRecord(0);
      EXPECT_EQ(r.bytes[bunchrecord::kLevel], 1);
      EXPECT_EQ(r.bytes[bunchrecord::kClientId], 1);  // lady
      EXPECT_EQ(r.bytes[bunchrecord::kFlowerCount], 3);
      EXPECT_EQ(r.bytes[bunchrecord::kVase], 2);       // clay
      EXPECT_EQ(r.bytes[bunchrecord::kAccessory], 1);  // ribbon
      EXPECT_GT(bunchrecord::GetFloat(r, bunchrecord::kPoise), 0.0f);
      for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(r.bytes[bunchrecord::kFlowers + bunchrecord::kSlotSize * i + 1], 1) << "flower " << i << " in the vase";
      }
      const std::string picture = UserFolder() + "/" + r.Name().ToStdString() + ".jpg";
      struct stat st {};
      ASSERT_EQ(stat(picture.c_str(), &st), 0) << picture;
      EXPECT_GT(st.st_size, 1000) << picture;
    });
    d->Click(kResultContinue.x, kResultContinue.y);
    d->WaitFor("shop");
    d->Key(27);
    d->WaitFor("levelmap", "map_level_button1");
    d->Click(kMapMenu.x, kMapMenu.y);
    d->WaitFor("mainmenu_dialog", "play");
    d->Click(kGallery.x, kGallery.y);
    d->WaitFor("gallery");
    d->Settle(500);
    d->Shot("gallery", kGalleryStill);
    d->Check([] {
      EXPECT_GT(ColoursIn(kFirstPicture), 20) << "no picture of the bouquet in the gallery";
      GGallery* gallery = Gallery();
      ASSERT_TRUE(gallery && gallery->Count() == 1);
      EXPECT_EQ(GGalleryWnd::Rating(bunchrecord::GetFloat(gallery->GetRecord(0), bunchrecord::kPoise)), shownStars)
          << "the gallery's stars are not those of the bouquet screen";
    });
    d->Key(27);
    d->WaitFor("mainmenu_dialog", "play");
    d->Quit();
  });
  std::string log = tbtest::ReadFile(UserFolder() + "/logfile.txt");
  EXPECT_NE(log.find("bunch: sold the bouquet of order"), std::string::npos) << log;
  for (const std::string& line : ErrorLines()) ADD_FAILURE() << "log: " << line;
}

}  // namespace
