// Every trophy earned by play in the real program: a new player finds every cup of the trophy
// room locked, plays the only level of a one-level list (src/testdata/ending/level_list.lua) on
// the trophy fixture's level 1 (src/testdata/trophies/level_1.lua: one customer, quick roses,
// a rose that sells for a fortune) through the screen, from the customer's car to the sold
// order, goes through the ending and the credits, and finds every cup gold in the trophy room;
// the profile holds them and the level handed them on as new. The trophy room's screens are
// compared with src/testdata/trophies/*.png (TB_UPDATE_TROPHY_REFERENCES=1 writes them anew).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ui/modalwindow.h"
#include "core/ui/windowmanager.h"
#include "src/game/level.h"
#include "src/game/mediator.h"
#include "src/gamerun_driver_test_util.h"
#include "src/gamerun_test_util.h"
#include "src/gv/gvobject.h"
#include "src/gv/statenames.h"
#include "src/level/actionplanner.h"
#include "src/screens/trophyroom.h"

namespace {

using namespace gamerun;

class TrophyDriver : public Driver {
 public:
  TrophyDriver() : Driver({"trophies", "TB_UPDATE_TROPHY_REFERENCES", 200, 15000, nullptr}) {}
};

// Screen positions of the game's layouts (assets/scripts/*.lua).
constexpr Point kMenuPlay{400, 260}, kMenuTrophies{495, 461}, kMapLevel1{162, 462}, kGoalStart{400, 364};

const char* const kTrophies[] = {"first_bloom", "all_levels", "rich"};

// The cups of the trophy room on the top screen, by trophy name.
std::vector<GTrophyItem*> Cups() {
  std::vector<GTrophyItem*> cups;
  TWindowManager* wm = TWindowManager::GetInstance();
  TModalWindow* top = wm ? wm->GetTopModal() : nullptr;
  for (int i = 1; top && i <= 8; ++i) {
    TWindow* w = top->FindChild(str::Format("trophy_button%d", i), -1);
    if (w && w->IsKindOf(GTrophyItem::GetClassId())) cups.push_back(static_cast<GTrophyItem*>(w));
  }
  return cups;
}

// Whether the cup shows the trophy as reached: its picture is in the "normal" (gold) state,
// not in "locked".
bool ShownReached(GTrophyItem* cup) {
  GVObject* visual = cup ? cup->GetObject() : nullptr;
  return visual && visual->GetCurrentStateKey() == TStateNames::Instance().MakeKey("normal", true);
}

void ExpectTheCups(bool reached) {
  std::vector<GTrophyItem*> cups = Cups();
  ASSERT_EQ(cups.size(), std::size(kTrophies));
  for (size_t i = 0; i < cups.size(); ++i) {
    EXPECT_EQ(cups[i]->GetTrophyName().ToStdString(), kTrophies[i]);
    EXPECT_EQ(ShownReached(cups[i]), reached) << kTrophies[i];
  }
}

std::string ActiveSeed() {
  GActionPlannerBase* planner = GLogicalMediator::Instance().GetActionPlanner();
  return planner ? planner->GetActiveSeed("seed").ToStdString() : std::string();
}

// A rose grown on the place through clicks where the objects are drawn: a pot set, a seed
// taken from the sac and planted, the rose watered and picked.
void GrowARose(Driver* d, const char* place) {
  d->Click([=] { return OnScreen(Find(place)); });
  d->Until("a pot on the bed", [=] { return AtPlace(place, "seed") != nullptr; }, 15000);
  d->Click([] {
    Point p = OnScreen(Find("seedsac_rose_1"));
    return Point{p.x, p.y - 30};
  });
  d->Until("the seed in the walker's hands", [] { return ActiveSeed() == "rose"; }, 15000);
  d->Click([=] { return OnPot(AtPlace(place, "seed")); });
  d->Until("the seed planted", [=] { return AtPlace(place, "grow") != nullptr; }, 15000);
  d->Until("the rose asking for water", [=] { return AtPlace(place, "water") != nullptr; }, 15000);
  d->Click([=] { return OnPot(AtPlace(place, "water")); });
  d->Until("the rose ripe", [=] { return AtPlace(place, "rose") != nullptr; }, 20000);
  d->Click([=] { return OnPot(AtPlace(place, "rose")); });
  d->Until("the rose picked", [=] { return AtPlace(place, "rose") == nullptr; }, 15000);
}

TEST(TrophyTest, EveryTrophyIsEarnedByPlayAndShownInTheTrophyRoom) {
  StartFresh();
  const std::string folder = MakeProgramFolder("trophies", "ending");
  RunGame<TrophyDriver>(folder, [](Driver* d) {
    d->WaitFor("mainmenu_dialog", "LoadingProgressing");
    d->WaitFor("newuser");
    d->Type("Rosa");
    d->Key(13);
    d->WaitFor("mainmenu_dialog", "trophies");
    // A new player has no trophy yet.
    d->Click(kMenuTrophies.x, kMenuTrophies.y);
    d->WaitFor("trophyroom", "trophy_button1");
    d->Check([] { ExpectTheCups(false); });
    d->Shot("locked");
    d->Key(27);
    d->WaitFor("mainmenu_dialog", "play");
    // The level, played through the screen: the customer's order taken at her car, a rose
    // grown and sold with the order's sell button.
    d->Click(kMenuPlay.x, kMenuPlay.y);
    d->WaitFor("levelmap", "map_level_button1");
    d->Click(kMapLevel1.x, kMapLevel1.y);
    d->WaitFor("leveltarget");
    d->Click(kGoalStart.x, kGoalStart.y);
    d->WaitFor("game");
    TakeTheDriveUpOrder(d);
    GrowARose(d, "bed_1_child_1");
    d->Until("the drive-up order full", [] {
      const GOrder* order = FirstOrder(true);
      return order && order->state == GOrder::kAccepted && order->isFull;
    }, 5000);
    d->Click([] { return SellButton(true); });
    d->WaitFor("level_stats", "medal_img");
    d->Settle(2000);
    // The level handed the trophies it reached on as new ones.
    d->Check([] {
      for (const char* t : kTrophies) {
        EXPECT_EQ(MainNumber(std::string("gGlobalPlayerInfo.last_trophies.") + t + " or 0"), 1) << t;
      }
      EXPECT_GE(MainNumber("GetMoney()"), 1500) << "the savings";
    });
    // "Continue": the ending, the credits, the map; Esc: the main menu and its trophy room.
    d->Key(13);
    d->WaitFor("ending", "message");
    d->Key(13);
    d->WaitFor("credits", "roll");
    d->Key(13);
    d->WaitFor("levelmap", "map_level_button1");
    d->Key(27);
    d->WaitFor("mainmenu_dialog", "trophies");
    d->Click(kMenuTrophies.x, kMenuTrophies.y);
    d->WaitFor("trophyroom", "trophy_button1");
    d->Check([] { ExpectTheCups(true); });
    d->Shot("reached");
    d->Check([] {
      for (const char* t : kTrophies) {
        EXPECT_EQ(MainNumber(std::string("gGlobalPlayerInfo.trophies.") + t + " or 0"), 1) << t;
      }
    });
    d->Quit();
  });
  for (const std::string& line : ErrorLines()) ADD_FAILURE() << "log: " << line;
}

}  // namespace
