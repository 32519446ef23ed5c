// Clicks while the walker is busy, in the real program on the play-through's level 1: a click
// that waits for her is kept, its object shows the waiting mark, and it is carried out once
// she is free.
#include <gtest/gtest.h>

#include <string>

#include "src/game/level.h"
#include "src/game/mediator.h"
#include "src/gameclasses.h"
#include "src/gamerun_driver_test_util.h"
#include "src/gamerun_test_util.h"
#include "src/gv/gvobject.h"
#include "src/gv/statenames.h"
#include "src/level/personage.h"
#include "src/objects/fieldobject.h"

namespace {

using namespace gamerun;

class ClicksTest : public ::testing::Test {
 protected:
  tbtest::ScopedUserHome home;
};

bool WalkerBusy() {
  GGameObject* w = Find("walker_1");
  return w && !w->IsEnabled();
}

// The busy tick of the object shows the waiting mark.
bool ShowsWaitingMark(GGameObject* o) {
  GFieldObject* f = AsFieldObject(o);
  GVObject* visual = f ? f->GetVisual() : nullptr;
  GVObject* tick = visual ? visual->FindChild("busy_check") : nullptr;
  return tick && tick->GetCurrentStateKey() == TStateNames::Instance().MakeKey("check_wait", true);
}

// A pot set; the sac clicked, and while the walker walks there the pot clicked: the click is
// kept with its mark on the pot and the seed planted once she has it.
TEST_F(ClicksTest, AClickOnAPotWhileTheWalkerWalksIsCarriedOutAfterSheArrives) {
  const std::string folder = MakeProgramFolder();
  RunGame<Driver>(folder, [](Driver* d) {
    NewPlayerToLevelOnesGoal(d);
    d->Click(400, 364);
    d->WaitFor("game");
    TakeTheDriveUpOrder(d);
    d->Click([] { return OnScreen(Find("bed_1_child_1")); });
    d->Until("a pot on the place", [] { return AtPlace("bed_1_child_1", "seed") != nullptr; }, 15000);
    d->Until("the walker free", [] { return !WalkerBusy(); }, 15000);
    d->Click([] {
      Point p = OnScreen(Find("seedsac_rose_1"));
      return Point{p.x, p.y - 30};
    });
    d->Check([] { EXPECT_TRUE(WalkerBusy()) << "the walker is not on her way to the sac"; });
    d->Click([] { return OnPot(AtPlace("bed_1_child_1", "seed")); });
    d->Check([] {
      GGameObject* pot = AtPlace("bed_1_child_1", "seed");
      ASSERT_TRUE(pot);
      EXPECT_TRUE(WalkerBusy());
      EXPECT_TRUE(AsFieldObject(pot)->IsClickWaiting()) << "the click on the pot was not kept";
      EXPECT_TRUE(ShowsWaitingMark(pot)) << "the pot does not show its waiting click";
    });
    d->Until("the seed planted", [] { return AtPlace("bed_1_child_1", "grow") != nullptr; }, 15000);
    d->Check([] { EXPECT_FALSE(ShowsWaitingMark(AtPlace("bed_1_child_1", "grow"))); });
    d->Quit();
  });
}

}  // namespace
