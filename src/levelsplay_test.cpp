// The game's own levels 1 to 3 (assets/scripts/levels and their level list) played to their
// ends in the real program through the screen, as a new player reaches them: level 1 won, level
// 2 lost by waiting and won at the retry, level 3 won, then the shop and the map with level 4
// open (its cow is for the level tests' player). The
// player is the attentive one of the level tests (src/level/attentiveplayer_test_util.h): she
// looks every second and a half of the game's clock and does what she decides by clicks where
// the objects are drawn (a point where the field takes the click and the level finds the
// object) and by the orders' sell buttons; nothing is put into stock and no object is clicked
// by a call. Each won level's result, medal, HUD, map savings and profile agree; the waited
// level's result says its goal was not reached. The game's clock runs faster than real time; TB_LEVELS_TRACE=1 writes
// each look to stderr.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/ui/windowmanager.h"
#include "platform/platform.h"
#include "src/game/level.h"
#include "src/game/levelstats.h"
#include "src/bunch_test_util.h"
#include "src/gamerun_driver_test_util.h"
#include "src/gamerun_test_util.h"
#include "src/level/attentiveplayer_test_util.h"

namespace {

using namespace gamerun;

// The game's clock, so many times real time while she plays (TB_LEVELS_TIME_SCALE sets another,
// to watch a run). The level's timers make up every period a frame took, up to a second of the
// game's clock, so only frames longer than 1000 / scale ms slow the game's clock down.
unsigned TimeScale() {
  const char* scale = getenv("TB_LEVELS_TIME_SCALE");
#if defined(TB_SANITIZED)
  // The sanitizers' slower frames make each click cost more of the game's clock.
  const unsigned fallback = 8;
#else
  const unsigned fallback = 20;
#endif
  return scale && std::atoi(scale) > 0 ? static_cast<unsigned>(std::atoi(scale)) : fallback;
}
// While nobody plays, the game's clock runs this many times faster.
constexpr unsigned kWaitSpeedUp = 2;
// A player looks this often (ms of the game's clock).
constexpr int kLookMs = 1500;
// The last level played; the map opens the one after it.
constexpr int kLastLevel = 3;

// How often a decided click found its object on the screen, by object.
struct Reach {
  std::map<std::string, int> tries, misses;
  int clicks = 0, sales = 0, helps = 0, bouquets = 0;
};

// The attentive player's decisions done as a player does them: a click where the object is
// drawn, a sale with the order's sell button. An object gone before its click is left out.
class ScreenActions : public attentive::Actions {
 public:
  ScreenActions(Driver* d, std::shared_ptr<Reach> reach) : d_(d), reach_(std::move(reach)) {}
  void Click(GGameObject* object) override {
    const GObjectId id = object->GetObjectId();
    const std::string name = object->GetBaseType().ToStdString();
    std::shared_ptr<Reach> reach = reach_;
    d_->ClickIf("game", [=](Point* p) {
      GGameObject* o = GGameObject::FindById(id);
      if (!o || !Level() || !Level()->IsInPlay()) return false;
      ++reach->tries[name];
      if (!PointOn(o, p)) {
        ++reach->misses[name];
        return false;
      }
      ++reach->clicks;
      return true;
    }, 0);
  }
  void Sell(int orderId) override {
    std::shared_ptr<Reach> reach = reach_;
    d_->ClickIf("game", [=](Point* p) {
      if (!SellButtonAt(orderId, p)) return false;
      ++reach->sales;
      return true;
    }, 0);
  }

 private:
  Driver* d_;
  std::shared_ptr<Reach> reach_;
};

// The run's limits: the levels' clocks, twice over for the retries, on a loaded machine.
class LevelsDriver : public Driver {
 public:
  LevelsDriver() : Driver({"levels", "", 1700, 20000, nullptr}) {}
};

int RunSeconds() {
  static const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  return static_cast<int>(std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count());
}

// A help popup that the level opens the first time something happens is read and closed
// with its "OK", as a new player does (the level stands still while it is open).
void CloseHelp(Driver* d, std::shared_ptr<Reach> reach) {
  d->Decide([=](Driver* d) {
    if (TopModalName() != "popup_help") return;
    ++reach->helps;
    d->Settle(300);
    d->ClickIf("popup_help", [](Point* p) { return MiddleOf("ok", p); }, 300);
  });
}

// A bouquet order's sale opens the bouquet screen: the clay vase, the flowers on the table
// clicked into it one by one, and the bouquet sold.
void ArrangeTheBouquet(Driver* d, std::shared_ptr<Reach> reach) {
  d->Decide([=](Driver* d) {
    if (TopModalName() != "bunch" || !BunchScreen()) return;
    ++reach->bouquets;
    d->Settle(500);
    d->ClickIf("bunch", [](Point* p) { return *p = kClayVase, true; }, 300);
    const size_t flowers = BunchScreen()->Flowers().size();
    for (size_t i = 0; i < flowers; ++i) {
      d->ClickIf("bunch", [](Point* p) {
        GBunchWnd* screen = BunchScreen();
        if (!screen) return false;
        for (GFlowerObject* f : screen->Flowers()) {
          if (f->IsInVase()) continue;
          *p = DrawnAt(f, 24, 24);
          return true;
        }
        return false;
      }, 300);
    }
    d->Until("the bouquet whole", [] { return TopModalName() != "bunch" || ReadyEnabled(); }, 10000);
    d->ClickIf("bunch", [](Point* p) { return *p = kBunchSell, true; }, 300);
    d->Until("the bouquet sold", [] { return TopModalName() != "bunch"; }, 10000);
  });
}

bool ResultShown() { return TopModalName() == "level_stats" || TopModalName() == "level_try_again"; }

// The level's goal popup closed by "Start": the level runs.
void StartTheLevel(Driver* d, int number) {
  d->WaitFor("leveltarget", "start");
  d->ClickIf("leveltarget", [](Point* p) { return MiddleOf("start", p); }, 300);
  d->WaitFor("game");
  d->Check([=] {
    GLevel* level = Level();
    ASSERT_TRUE(level);
    EXPECT_EQ(level->GetLevelNumber(), number);
    EXPECT_TRUE(level->IsInPlay()) << LevelState();
    EXPECT_EQ(MoneyShown("cur_scores"), 0) << ShownText("cur_scores");
  });
}

// The running level played to the end of its clock by the attentive player.
void PlayToTheResult(Driver* d, int number, std::shared_ptr<Reach> reach) {
  auto player = std::make_shared<std::unique_ptr<attentive::Player>>();
  d->Check([=] {
    *player = std::make_unique<attentive::Player>(Level());
    EXPECT_TRUE((*player)->Ready()) << "level " << number << " has no orders, sacs or bed places";
  });
  d->Repeat("the result of level " + std::to_string(number), ResultShown, [=](Driver* d) {
    auto inPlay = [] { return Level() && Level()->IsInPlay() && TopModalName() == "game"; };
    CloseHelp(d, reach);
    ArrangeTheBouquet(d, reach);
    d->Decide([=](Driver* d) {
      ScreenActions act(d, reach);
      if (getenv("TB_LEVELS_TRACE") && Level()) {
        fprintf(stderr, "look: level %d at %d s, run %d s, %d clicks, top %s\n", number, Level()->GetElapsedSeconds(),
                RunSeconds(), reach->clicks, TopModalName().c_str());
      }
      if (inPlay() && *player) (*player)->SellFull(&act);
    });
    d->Decide([=](Driver* d) {
      ScreenActions act(d, reach);
      if (inPlay() && *player) (*player)->Tend(&act);
    });
    d->Settle(kLookMs / static_cast<int>(TimeScale()));
  }, 30 * 60 * 1000);
  d->Check([=] {
    GLevel* level = Level();
    ASSERT_TRUE(level);
    GLevelStats* stats = level->GetLevelStats();
    printf("level %d played: $%d, orders done %d, lost %d; %d clicks, %d sales, %d help popups, %d bouquets so far; %d s of the level's clock at %d s of the run\n",
           number, stats->GetMoney(), stats->GetOrdersDone(), stats->GetOrdersLost(), reach->clicks, reach->sales,
           reach->helps, reach->bouquets, level->GetElapsedSeconds(), RunSeconds());
    fflush(stdout);
    for (const auto& t : reach->tries) {
      const int missed = reach->misses.count(t.first) ? reach->misses.at(t.first) : 0;
      if (missed) printf("  %s: %d of %d clicks found no point on the screen\n", t.first.c_str(), missed, t.second);
      EXPECT_LT(missed, t.second) << "no click on a " << t.first << " reached it";
    }
  });
}

// The running level left alone to the end of its clock: its result says the goal was missed.
void WaitToTheResult(Driver* d, int number, std::shared_ptr<Reach> reach) {
  d->Check([] { platform::SetTimeScaleForTests(kWaitSpeedUp * TimeScale()); });
  d->Repeat("the result of level " + std::to_string(number), ResultShown, [=](Driver* d) {
    CloseHelp(d, reach);
    d->Settle(200);
  }, 30 * 60 * 1000);
  d->Check([] { platform::SetTimeScaleForTests(TimeScale()); });
  WaitForTheCountedResult(d, "level_try_again", "money_earned_val");
  d->Check([=] {
    GLevel* level = Level();
    ASSERT_TRUE(level);
    printf("level %d waited: $%d, orders lost %d; %d s of the level's clock at %d s of the run\n", number,
           level->GetLevelStats()->GetMoney(), level->GetLevelStats()->GetOrdersLost(), level->GetElapsedSeconds(),
           RunSeconds());
    fflush(stdout);
    EXPECT_EQ(ShownText("heading"), Label("result_lost_title"));
    EXPECT_EQ(ShownText("advice"), Label("result_lost_body"));
    EXPECT_EQ(MoneyShown("money_earned_val"), MoneyShown("cur_scores")) << ShownText("money_earned_val");
    EXPECT_LT(MoneyShown("money_earned_val"), level->MedalMark("bronze", 0));
    EXPECT_EQ(MainNumber("IsLevelCompleted(" + std::to_string(number) + ") and 1 or 0"), 0);
  });
}

// A won level's result: it agrees with the HUD and the profile; its medal is one of the marks,
// at least the given one (bronze is the level's goal).
void ExpectAWin(Driver* d, int number, const char* medal, const int* savings, int* money) {
  WaitForTheCountedResult(d, "level_stats", "medal_img");
  ExpectTheResultAgrees(d, number, savings, money);
  d->Check([=] {
    EXPECT_GE(*money, Level()->MedalMark(medal, 0)) << "level " << number << " won below " << medal;
    EXPECT_EQ(MainNumber("IsLevelCompleted(" + std::to_string(number) + ") and 1 or 0"), 1);
  });
}

// "Continue" on the result and "Done" in the shop: the map, its savings the profile's.
void ThroughTheShopToTheMap(Driver* d, int next, int* savings, const int* money) {
  d->Key(13);
  d->WaitFor("shop");
  d->Key(13);
  d->WaitFor("levelmap", "map_level_button" + std::to_string(next));
  d->Check([=] { *savings += *money; });
  ExpectTheSavings(d, savings);
}

// The level map's button of a level, where the level list places it.
void OpenTheLevel(Driver* d, int number) {
  d->ClickIf("levelmap", [number](Point* p) {
    TWindowManager* wm = TWindowManager::GetInstance();
    TModalWindow* top = wm ? wm->GetTopModal() : nullptr;
    TWindow* button = top ? top->FindChild(str(("map_level_button" + std::to_string(number)).c_str()), -1) : nullptr;
    if (!button) return false;
    const std::string entry = "LevelList[" + std::to_string(number) + "].map";
    *p = {MainNumber(entry + ".x") + button->GetWidth() / 2, MainNumber(entry + ".y") + button->GetHeight() / 2};
    return true;
  }, 300);
}

TEST(LevelsPlayTest, ANewPlayerWinsLevelsOneToThreeByPlayLosesTheSecondByWaitingAndReachesTheFourth) {
  StartFresh();
  auto reach = std::make_shared<Reach>();
  int savings = 0;
  std::map<int, int> money;
  RunGame<LevelsDriver>(ProgramFolder(), [&](Driver* d) {
    RunSeconds();
    platform::SetTimeScaleForTests(TimeScale());
    NewPlayerToLevelOnesGoal(d);
    StartTheLevel(d, 1);
    PlayToTheResult(d, 1, reach);
    ExpectAWin(d, 1, "gold", &savings, &money[1]);
    ThroughTheShopToTheMap(d, 2, &savings, &money[1]);
    for (int number = 2; number <= kLastLevel; ++number) {
      OpenTheLevel(d, number);
      StartTheLevel(d, number);
      if (number == 2) {
        // Left alone, the level is lost; "Try again" starts it anew.
        WaitToTheResult(d, number, reach);
        d->Key(13);
        StartTheLevel(d, number);
      }
      PlayToTheResult(d, number, reach);
      ExpectAWin(d, number, "bronze", &savings, &money[number]);
      ThroughTheShopToTheMap(d, number + 1, &savings, &money[number]);
    }
    d->Check([] {
      EXPECT_EQ(MainNumber("IsLevelOpen(" + std::to_string(kLastLevel + 1) + ") and 1 or 0"), 1)
          << "the next level is not open";
    });
    d->Quit();
  }, [] { platform::SetTimeScaleForTests(1); });
  for (const std::string& line : ErrorLines()) ADD_FAILURE() << "log: " << line;
}

}  // namespace
