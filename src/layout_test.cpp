// The layout of every level of our content as the real program shows it at the start: each
// object that stands on the field (beds, sources, machines, the phone, the drive-up place)
// lies inside the field the player sees, clear of the HUD, wherever the player scrolls the
// view, and none stands under another.
// A picture's box is its drawn frames (children with no alpha left out), less a margin of
// transparent edge; two boxes may touch but not overlap.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <memory>
#include <string>
#include <vector>

#include "core/base/event.h"
#include "src/game/corehost.h"
#include "src/game/gameobject.h"
#include "src/game/level.h"
#include "src/game/mediator.h"
#include "src/gamerun_driver_test_util.h"
#include "src/gamerun_test_util.h"
#include "src/gameclasses.h"
#include "src/gv/gvobject.h"
#include "src/level/sourceunits.h"
#include "harness/test_env.h"

namespace {

using namespace gamerun;

struct Box {
  std::string name;
  float left, top, right, bottom;
  // A car waits on the drive-up's pad: the two belong on one another.
  bool car = false, pad = false;
};

// The drawn frames of the visual and its children (two levels down, as the view frames them),
// on the screen.
void Unite(GVObject* v, const TVec2& offset, Box* box) {
  GVRect r = v->GetDrawnBounds(2);
  if (!(r.right > r.left && r.bottom > r.top)) return;
  box->left = r.left - offset.x;
  box->top = r.top - offset.y;
  box->right = r.right - offset.x;
  box->bottom = r.bottom - offset.y;
}

// The drive-up's waiting cars.
std::vector<GGameObject*> Cars() {
  std::vector<GGameObject*> cars;
  if (GLevel* level = Level()) {
    for (GGameObject* o : level->SimpleObjects().Entries()) {
      if (o->IsKindOf(GTypeId::GOrderClient) && o->GetVisual() && o->GetVisual()->effective.visible) cars.push_back(o);
    }
  }
  return cars;
}

// The standing objects (the same objects as the game frames the view on), with the waiting
// cars when asked.
std::vector<Box> StandingBoxes(bool withCars) {
  std::vector<Box> boxes;
  GLevel* level = Level();
  if (!level) return boxes;
  const TVec2 offset = GLogicalMediator::Instance().GetFieldOffset();
  std::vector<GGameObject*> objects = level->StandingObjects();
  if (withCars) {
    for (GGameObject* car : Cars()) objects.push_back(car);
  }
  for (GGameObject* o : objects) {
    o->GetVisual()->UpdateVisual();
    Box b{o->GetName().ToStdString(), 1e9f, 1e9f, -1e9f, -1e9f};
    b.car = o->IsKindOf(GTypeId::GOrderClient);
    b.pad = o->IsKindOf(GTypeId::GOrdersTable);
    Unite(o->GetVisual(), offset, &b);
    if (b.right > b.left) boxes.push_back(b);
  }
  return boxes;
}

// Pictures have a transparent edge: this much of each side does not count.
constexpr float kEdge = 0.12f;

Box Core(const Box& b) {
  float dx = (b.right - b.left) * kEdge, dy = (b.bottom - b.top) * kEdge;
  return {b.name, b.left + dx, b.top + dy, b.right - dx, b.bottom - dy, b.car, b.pad};
}

std::string Describe(const Box& b) {
  return b.name + " (" + std::to_string(static_cast<int>(b.left)) + "," + std::to_string(static_cast<int>(b.top)) +
         ")-(" + std::to_string(static_cast<int>(b.right)) + "," + std::to_string(static_cast<int>(b.bottom)) + ")";
}

// The field the player sees between the HUD's bars, right of the orders panel.
constexpr float kFieldLeft = 190, kFieldTop = 46, kFieldRight = 800, kFieldBottom = 530;

void ExpectALayoutThatShowsEveryObject(int number, bool withCars = false) {
  std::vector<Box> boxes = StandingBoxes(withCars);
  ASSERT_GE(boxes.size(), 6u) << "level " << number << ": too few objects found";
  for (const Box& b : boxes) {
    Box c = Core(b);
    EXPECT_TRUE(c.left >= kFieldLeft && c.top >= kFieldTop && c.right <= kFieldRight && c.bottom <= kFieldBottom)
        << "level " << number << ": " << Describe(b) << " is not wholly on the field the player sees";
  }
  for (size_t i = 0; i < boxes.size(); ++i) {
    for (size_t j = i + 1; j < boxes.size(); ++j) {
      Box a = Core(boxes[i]), b = Core(boxes[j]);
      if ((a.car && b.pad) || (a.pad && b.car)) continue;
      bool overlap = a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
      EXPECT_FALSE(overlap) << "level " << number << ": " << Describe(boxes[i]) << " and " << Describe(boxes[j])
                            << " stand on one another";
    }
  }
}

// A program folder that plays our level of the number as its first (level 1's own test copy
// is replaced); a level other than the first plays without the first level's tutorial, as
// it has none, and so does the first when asked.
std::string FolderPlaying(int number, bool tutorial = true) {
  const std::string folder = MakeProgramFolder();
  const std::string levels = folder + "/assets/scripts/levels/";
  EXPECT_EQ(unlink((levels + "level_1.lua").c_str()), 0);
  EXPECT_EQ(unlink((levels + "level_1_content.lua").c_str()), 0);
  Link(ProgramFolder() + "/assets/scripts/levels/level_" + std::to_string(number) + ".lua", levels + "level_1.lua");
  if (number != 1 || !tutorial) {
    EXPECT_EQ(unlink((levels + "tutorial_01.lua").c_str()), 0);
    FILE* none = fopen((levels + "tutorial_01.lua").c_str(), "w");
    EXPECT_TRUE(none);
    if (none) {
      fputs("tutorials = {}\n", none);
      fclose(none);
    }
  }
  return folder;
}

void StartTheLevel(Driver* d, std::function<void()> atTheMap = nullptr) {
  NewPlayerToLevelOnesGoal(d, atTheMap);
  d->Click(400, 364);
  d->WaitFor("game");
  d->Settle(1500);
}

class LayoutTest : public ::testing::TestWithParam<int> {};

TEST_P(LayoutTest, EveryObjectStandsOnTheVisibleFieldAndNoneUnderAnother) {
  const int number = GetParam();
  tbtest::ScopedUserHome home;
  const std::string folder = FolderPlaying(number);
  RunGame<Driver>(folder, [number](Driver* d) {
    StartTheLevel(d);
    d->Check([number] { ExpectALayoutThatShowsEveryObject(number); });
    // However far the player scrolls the view, it keeps them in view.
    for (int key : {kKeyLeft, kKeyUp, kKeyRight, kKeyDown}) {
      for (int i = 0; i < 12; ++i) d->Key(static_cast<uint8_t>(key));
      d->Settle(300);
      d->Check([number] { ExpectALayoutThatShowsEveryObject(number); });
    }
    d->Check([number] {
      if (::testing::Test::HasFailure()) KeepScreen("layout_" + std::to_string(number));
    });
    d->Quit();
  });
  for (const std::string& line : ErrorLines()) ADD_FAILURE() << "log: " << line;
}

INSTANTIATE_TEST_SUITE_P(Levels, LayoutTest, ::testing::Values(1, 2, 3, 4),
                         [](const ::testing::TestParamInfo<int>& info) { return "level_" + std::to_string(info.param); });

// The pots on the level's places.
int PotsOnPlaces() {
  int pots = 0;
  if (GLevel* level = Level()) {
    for (GGameObject* o : level->SimpleObjects().Entries()) {
      if (o->GetBaseType() == "pot" && o->GetContainer()) ++pots;
    }
  }
  return pots;
}

// A level carries its objects into the next one, where they keep the places they had (the
// saved places win over the next level's own): the level before, with a pot on each of its
// places, leaves its save block, and the next level, loaded with it, shows every object in
// the field and none under another, the carried pots on its beds, nor its two waiting cars
// under anything.
class CarryLayoutTest : public ::testing::TestWithParam<int> {};

TEST_P(CarryLayoutTest, WhatTheLevelBeforeLeavesStandsClearOfTheNextLevelsObjects) {
  const int number = GetParam();
  tbtest::ScopedUserHome home;
  const int beds = number - 1;
  // The game runs in a child process: the block goes from one run to the next in a file.
  const std::string blockFile = std::string(getenv("HOME")) + "/carried_block.lua";
  // Level 1's tutorial would hold the pots back for the first customer's order.
  RunGame<Driver>(FolderPlaying(number - 1, false), [=](Driver* d) {
    StartTheLevel(d);
    for (int bed = 1; bed <= beds; ++bed) {
      for (int place = 1; place <= 3; ++place) {
        const std::string name = "bed_" + std::to_string(bed) + "_child_" + std::to_string(place);
        d->Click([name] { return OnScreen(Find(name.c_str())); });
        d->Until("a pot on " + name, [name] { return AtPlace(name.c_str(), "seed") != nullptr; }, 15000);
        // She stood by the place she worked: the next click waits until she has stepped off.
        d->Until("the walker free", [] {
          GGameObject* w = Find("walker_1");
          return w && w->IsEnabled();
        }, 15000);
        d->Settle(300);
      }
    }
    d->Check([blockFile] {
      // The level plays as the first: its block is the second's, which the next run (the next
      // level, again as the first) reads as its own.
      std::string block = Level()->BuildSaveBlock().ToStdString();
      for (size_t at; (at = block.find("level_2")) != std::string::npos;) block.replace(at, 7, "level_1");
      EXPECT_NE(block.find("base_type=\"pot\""), std::string::npos) << block;
      FILE* f = fopen(blockFile.c_str(), "w");
      ASSERT_TRUE(f);
      fputs(block.c_str(), f);
      fclose(f);
    });
    d->Quit();
  });
  ASSERT_FALSE(::testing::Test::HasFailure());
  // A new player of its own plays the next level.
  tbtest::ScopedUserHome next;
  RunGame<Driver>(FolderPlaying(number), [=](Driver* d) {
    StartTheLevel(d, [blockFile] {
      std::ifstream in(blockFile);
      std::stringstream block;
      block << in.rdbuf();
      ASSERT_FALSE(block.str().empty());
      GetCoreHost()->GetMainScript()->DoLuaString(block.str().c_str());
    });
    d->Check([=] { EXPECT_EQ(PotsOnPlaces(), 3 * beds) << "the pots of the level before are not carried"; });
    d->Until("two cars waiting", [] { return Cars().size() == 2; }, 40000);
    d->Settle(1000);
    d->Check([number] { ExpectALayoutThatShowsEveryObject(number, true); });
    for (int key : {kKeyLeft, kKeyUp, kKeyRight, kKeyDown}) {
      for (int i = 0; i < 12; ++i) d->Key(static_cast<uint8_t>(key));
      d->Settle(300);
      d->Check([number] { ExpectALayoutThatShowsEveryObject(number, true); });
    }
    d->Check([number] {
      if (::testing::Test::HasFailure()) KeepScreen("carried_" + std::to_string(number));
    });
    d->Quit();
  });
  for (const std::string& line : ErrorLines()) ADD_FAILURE() << "log: " << line;
}

INSTANTIATE_TEST_SUITE_P(Levels, CarryLayoutTest, ::testing::Values(2, 3),
                         [](const ::testing::TestParamInfo<int>& info) { return "into_level_" + std::to_string(info.param); });

// The seed the walker carries.
std::string SeedInHand() {
  GActionPlannerBase* planner = GLogicalMediator::Instance().GetActionPlanner();
  return planner ? planner->GetActiveSeed("seed").ToStdString() : std::string();
}

int PumpUnits() {
  auto* pump = dynamic_cast<GSourceUnitArray*>(Find("waterpump_1"));
  return pump ? pump->GetUnitCount() : -1;
}

// A point on the right of a pot's picture, clear of the plant on the place in front of it.
Point RightOnPot(GGameObject* o) {
  Point p = OnScreen(o);
  return {p.x + 12, p.y - 14};
}

// A click where the object is drawn, left out when the condition holds as it is due.
void ClickUnless(Driver* d, std::function<bool()> unless, std::function<Point()> at) {
  auto point = std::make_shared<Point>();
  auto skip = std::make_shared<bool>(false);
  d->Add([=](TEvent*) {
    *skip = unless();
    *point = at();
    return false;
  }, 0);
  const std::function<bool(Point*)> here = [=](Point* p) {
    *p = *point;
    return !*skip;
  };
  for (int type : {kEventMouseMove, kEventLButtonDown, kEventLButtonUp}) d->Event(type, 0, here);
  d->Settle(300);
}

TVec2 ViewOrigin() { return GLogicalMediator::Instance().GetFieldOffset(); }

// The pump that runs dry scrolls the view to itself, no further than the player's own scrolls
// go: the level stays clear of the HUD. A click on it for the refill brings the player's view
// back, and the refill keeps it there.
TEST(PumpViewTest, TheDryPumpsScrollKeepsTheLevelInViewAndItsRefillBringsTheViewBack) {
  tbtest::ScopedUserHome home;
  const std::string folder = FolderPlaying(2);
  RunGame<Driver>(folder, [](Driver* d) {
    StartTheLevel(d);
    // The player's own view, a step off the start.
    d->Key(kKeyLeft);
    d->Key(kKeyDown);
    d->Settle(300);
    auto before = std::make_shared<TVec2>();
    d->Check([before] { *before = ViewOrigin(); });
    // Six roses ask for more water than the pump's four units.
    for (const char* place : {"bed_1_child_1", "bed_1_child_2", "bed_1_child_3", "bed_2_child_1", "bed_2_child_2",
                              "bed_2_child_3"}) {
      d->Click([=] { return OnScreen(Find(place)); });
      d->Until("a pot on the bed", [=] { return AtPlace(place, "seed") != nullptr; }, 15000);
      // The seeds taken before stay in the walker's hands (a click on the sac would put them back).
      ClickUnless(d, [] { return SeedInHand() == "rose"; }, [] {
        Point p = OnScreen(Find("seedsac_rose_1"));
        return Point{p.x, p.y - 30};
      });
      d->Until("the seed in the walker's hands", [] { return SeedInHand() == "rose"; }, 15000);
      d->Click([=] { return RightOnPot(AtPlace(place, "seed")); });
      d->Until("the seed planted", [=] { return AtPlace(place, "seed") == nullptr; }, 15000);
    }
    auto units = std::make_shared<int>(0);
    for (int i = 0; i < 4; ++i) {
      d->Until("a rose asking for water", [] { return !InState("water").empty(); }, 30000);
      d->Check([units] { *units = PumpUnits(); });
      d->Click([] { return RightOnPot(InState("water").front()); });
      d->Until("the pump giving water", [units] { return PumpUnits() < *units; }, 20000);
    }
    d->Until("the pump dry", [] { return PumpUnits() == 0; }, 5000);
    d->Settle(600);
    d->Check([before] {
      const TVec2 at = ViewOrigin();
      fprintf(stderr, "the view: the player's at (%d, %d), the dry pump's at (%d, %d)\n", int(before->x),
              int(before->y), int(at.x), int(at.y));
      EXPECT_FALSE(at.x == before->x && at.y == before->y) << "the dry pump did not scroll the view to itself";
      ExpectALayoutThatShowsEveryObject(2);
    });
    d->Check([] { fprintf(stderr, "the dry pump's view: %s\n", KeepScreen("pump_dry").c_str()); });
    // Its hint says to click it; "OK" closes the hint.
    d->WaitFor("popup_help");
    d->Click(400, 377);
    d->WaitFor("game");
    d->Click([] {
      Point p = OnScreen(Find("waterpump_1"));
      return Point{p.x, p.y - 30};
    });
    d->Until("the player's view back", [before] {
      const TVec2 at = ViewOrigin();
      return at.x == before->x && at.y == before->y;
    }, 3000);
    d->Until("the pump refilled", [] { return PumpUnits() == 4; }, 20000);
    d->Check([before] {
      const TVec2 at = ViewOrigin();
      EXPECT_EQ(at.x, before->x);
      EXPECT_EQ(at.y, before->y);
      ExpectALayoutThatShowsEveryObject(2);
      fprintf(stderr, "the view back: %s\n", KeepScreen("pump_view_back").c_str());
    });
    d->Quit();
  });
  for (const std::string& line : ErrorLines()) ADD_FAILURE() << "log: " << line;
}

}  // namespace
