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

#include <chrono>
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

GBunchWnd* Screen() { return dynamic_cast<GBunchWnd*>(Hub().GetBunchWnd()); }

// Where an item of the bouquet screen is drawn: a point inside its picture near its anchor.
Point ItemPoint(GBunchObject* item, int dx, int dy) {
  if (!item || !item->GetVisual()) return {-100, -100};
  GVObject* v = item->GetVisual();
  return {static_cast<int>(v->deltaX) + dx, static_cast<int>(v->deltaY) + dy};
}

GBunchObject* Flower(const char* name, bool inVase) {
  GBunchWnd* screen = Screen();
  if (!screen) return nullptr;
  for (GFlowerObject* f : screen->Flowers()) {
    if (f->GetDescriptionName() == name && f->IsInVase() == inVase) return f;
  }
  return nullptr;
}

int FlowersInVase() {
  GBunchWnd* screen = Screen();
  int n = 0;
  if (screen) {
    for (GFlowerObject* f : screen->Flowers()) n += f->IsInVase() ? 1 : 0;
  }
  return n;
}

// Screen positions of the game's layouts (assets/scripts/*.lua).
constexpr Point kGoalStart{400, 364}, kMapMenu{670, 554},
    kGallery{685, 461}, kQuit{400, 388}, kDialogYes{305, 361};
constexpr Point kGlassVase{600, 250}, kRibbonButton{598, 392}, kSell{736, 500}, kResultContinue{400, 484};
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
  const std::string folder = MakeProgramFolder(kRun.fixtures);
  RunGame<Driver>(folder, [](Driver* d) {
    NewPlayerToLevelOnesGoal(d);
    d->Click(kGoalStart.x, kGoalStart.y);
    d->WaitFor("game");
    // The customer drives up; a click on her car takes her order.
    d->Until("the drive-up customer", [] { return OrderState(true) == GOrder::kCalling; }, 15000);
    d->Settle(1500);
    d->Click([] {
      const GOrder* order = FirstOrder(true);
      GGameObject* table = nullptr;
      GLevel* level = Level();
      if (!order || !level || !level->FindAnyObject("drive_up_1", &table)) return Point{-100, -100};
      auto* drive = dynamic_cast<GOrdersTable*>(table);
      GGameObject* car = drive ? drive->FindCustomer(order->id) : nullptr;
      if (!car) return Point{-100, -100};
      TVec2 at = car->GetPosition() - Hub().GetFieldOffset();
      return Point{static_cast<int>(at.x), static_cast<int>(at.y)};
    });
    d->Until("the order accepted", [] { return OrderState(true) == GOrder::kAccepted; }, 5000);
    // Her flowers come from the harvest (the play-through test grows them); a ribbon is in stock.
    d->Check([] {
      auto* stats = dynamic_cast<GLevelStats*>(Level()->GetStats());
      ASSERT_TRUE(stats);
      stats->AddProduct("rose", 2, true);
      stats->AddProduct("tulip", 1, true);
      GetCoreHost()->GetMainScript()->DoLuaString("CPP_SetAccessoryUpTo('ribbon', 1)");
    });
    d->Until("the order full", [] { return FirstOrder(true) && FirstOrder(true)->isFull; }, 5000);
    // What the order's sell button does for a bouquet order.
    d->Check([] { GetCoreHost()->GetMainScript()->DoLuaString(str::Format("CPP_ShowBunchWnd(%d)", FirstOrder(true)->id)); });
    d->WaitFor("bunch", "bunch_wnd");
    d->Check([] {
      GBunchWnd* screen = Screen();
      ASSERT_TRUE(screen);
      EXPECT_EQ(screen->Flowers().size(), 3u);
      EXPECT_EQ(screen->Vases().size(), 3u);
    });
    d->Shot("bunch_opened", kBunchStill);
    // The glass vase, then every flower into it; one is dragged to turn it.
    d->Click(kGlassVase.x, kGlassVase.y);
    for (const char* name : {"rose", "rose", "tulip"}) {
      d->Click([=] { return ItemPoint(Flower(name, false), 24, 0); });
    }
    d->Until("three flowers in the vase", [] { return FlowersInVase() == 3; }, 3000);
    d->Drag({410, 275}, {470, 255});
    d->Click(kRibbonButton.x, kRibbonButton.y);
    d->Settle(500);
    d->Shot("bunch_arranged", {{0, 0, 800, 50}, {540, 340, 800, 600}});
    // The stars the customer gives the bouquet, for the gallery to show them again.
    static int stars = -1;
    d->Check([] {
      ASSERT_TRUE(Screen());
      stars = Screen()->GetShownStars();
    });
    d->Click(kSell.x, kSell.y);
    d->Until("the bouquet screen closed", [] { return Screen() == nullptr; }, 5000);
    d->Check([] {
      GGallery* gallery = Gallery();
      ASSERT_TRUE(gallery);
      ASSERT_EQ(gallery->PendingCount(), 1);
      EXPECT_GE(OrderState(true), GOrder::kSelling);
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
      EXPECT_EQ(r.bytes[bunchrecord::kVase], 1);       // glass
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
      EXPECT_EQ(GGalleryWnd::Rating(bunchrecord::GetFloat(gallery->GetRecord(0), bunchrecord::kPoise)), stars)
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
