// The result screens: the animators' steps, the values read from the level statistics, the
// texts counted up one value after the other, the star and the medal.
#include "src/hud/resultscreens.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/gfx/texture.h"
#include "core/ui/image.h"
#include "core/ui/text.h"
#include "core/ui/widget_test_fixture.h"
#include "src/game/gamecore_test_util.h"
#include "src/game/levelstats.h"

namespace {

TEST(AnimValueIteratorTest, CountsByItsStepWithoutPassingTheEndInEitherDirection) {
  struct Case {
    int start, end, step;
    std::vector<int> seen;
  } cases[] = {
      {0, 25, 2, {2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 25}},
      {0, 5, 1, {1, 2, 3, 4, 5}},
      {0, 3, 0, {1, 2, 3}},  // step 0 counts as 1
      {10, 4, 3, {7, 4}},    // counting down negates the step
      {0, 0, 1, {0}},
      {0, 255, 25, {25, 50, 75, 100, 125, 150, 175, 200, 225, 250, 255}},
  };
  for (const Case& c : cases) {
    GAnimValueIterator it(c.start, c.end, c.step);
    std::vector<int> seen;
    while (seen.size() < 50) {
      it.Step();
      seen.push_back(it.GetCurrent());
      if (it.IsDone()) break;
    }
    EXPECT_EQ(seen, c.seen) << c.start << ".." << c.end;
  }
}

TEST(ResultValuesTest, TheValuesComeFromTheLevelStatistics) {
  gametest::TestHost coreHost;
  coreHost.script.DoLuaString("function getReachedTrophies() end");
  GLevelStats stats(nullptr);
  stats.CountOrderResult(1, true, 30);   // done, fee 30
  stats.CountOrderResult(2, false, 10);  // not done
  stats.CountOrderLost(2);
  stats.CountMissedCall();  // the call rang out, and ended lost
  stats.CountOrderLost(2);
  stats.AddMoneyOfKind(7, 0);
  stats.AddMoneyOfKind(11, 1);
  stats.AddMoneyOfKind(13, 2);
  stats.AddMoneyOfKind(17, 3);
  stats.AddMoney(-20);  // a purchase in play
  GLevelResultValues v = ReadResultValues(stats);
  EXPECT_EQ(v.ordersDone, 1);
  EXPECT_EQ(v.ordersLost, 2);
  EXPECT_EQ(v.missedCalls, 1);
  EXPECT_EQ(v.fee, 30);
  EXPECT_EQ(v.gameBonuses, 7);
  EXPECT_EQ(v.timeBonuses, 11);
  EXPECT_EQ(v.harvestBonuses, 13);
  EXPECT_EQ(v.upfrontBonuses, 17);
  // The money in hand (what the HUD shows), not the earnings before the losses.
  EXPECT_EQ(v.money, stats.GetMoney());
  EXPECT_EQ(v.money, 58);
  EXPECT_EQ(stats.GetEarned(), 78);
  EXPECT_EQ(v.moneyLost, stats.GetSpent());
}

GLevelResultValues g_values;
GLevelResultValues TestValues() { return g_values; }

class ResultScreenTest : public uitest::WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    coreHost.strings["decimal_separator"] = ",";
    coreHost.strings["currency_string"] = "$%s";
    g_values = GLevelResultValues();
    SetResultValuesSource(&TestValues);
  }
  void TearDown() override {
    SetResultValuesSource(nullptr);
    WidgetTest::TearDown();
  }
  // The result window with the dialog's value texts, star and medal as children.
  template <class T>
  T* MakeScreen(const std::vector<const char*>& texts, int delay = 40) {
    T* w = Make<T>("{w = 400, h = 300}");
    for (const char* name : texts) Make<TText>(std::string("{w = 100, h = 20, name = '") + name + "'}", w);
    TWindow* star = new TWindow();
    star->SetName("star_glow");
    star->SetWindowFlags(star->GetFlags() & ~TWindow::kFlagVisible);
    w->AddChild(star);
    TImage* medal = new TImage();
    medal->SetName("medal_img");
    medal->SetImage(TTexture::CreateBlank(8, 8, 0), 1.0f);
    w->AddChild(medal);
    Post(w, "{anim_delay = " + std::to_string(delay) + "}");
    return w;
  }
  std::string Text(TWindow* w, const char* name) {
    return static_cast<TText*>(w->FindChild(name, -1))->GetText().ToStdString();
  }
  int TicksToFinish(GLevelStatsValues* w) {
    int ticks = 0;
    while (!w->IsFinished() && ticks < 10000) {
      w->OnTimer();
      ++ticks;
    }
    return ticks;
  }

  gametest::TestHost coreHost;
};

const std::vector<const char*> kWinTexts = {"orders_done_val",     "products_sold_val", "fee_val",
                                            "harvest_bonuses_val", "upfront_bonuses_val", "game_bonuses_val",
                                            "timebonuses_val",     "money_lost_val",    "money_earned_val"};

TEST_F(ResultScreenTest, TheWinScreenCountsEachValueInTurnAndEndsWithTheStarAndTheMedal) {
  g_values.ordersDone = 3;
  g_values.productsSold = 25;
  g_values.fee = 5;
  g_values.money = 12345;
  auto* w = MakeScreen<GLevelStatsValues>(kWinTexts);
  ASSERT_EQ(w->GetAnimatorCount(), 11u);
  EXPECT_EQ(w->GetAnimator(1)->GetStep(), 2);   // 25 / 10
  EXPECT_EQ(w->GetAnimator(2)->GetStep(), 1);   // 5 / 10 is 0
  EXPECT_EQ(w->GetAnimator(8)->GetStep(), 617);  // 12345 / 20
  // The orders first, one step a tick; the next value waits.
  for (int i = 0; i < 3; ++i) w->OnTimer();
  EXPECT_EQ(Text(w, "orders_done_val"), "3");
  EXPECT_EQ(Text(w, "products_sold_val"), "");
  EXPECT_EQ(w->GetRunningIndex(), 1u);
  // 25 counts in 13 steps of 2.
  for (int i = 0; i < 12; ++i) w->OnTimer();
  EXPECT_EQ(Text(w, "products_sold_val"), "$24");
  w->OnTimer();
  EXPECT_EQ(Text(w, "products_sold_val"), "$25");
  EXPECT_EQ(w->GetRunningIndex(), 2u);
  // A value of 0 shows after one tick.
  for (int i = 0; i < 5; ++i) w->OnTimer();  // the fee
  w->OnTimer();
  EXPECT_EQ(Text(w, "harvest_bonuses_val"), "$0");
  EXPECT_EQ(w->GetRunningIndex(), 4u);
  TImage* medal = static_cast<TImage*>(w->FindChild("medal_img", -1));
  TWindow* star = w->FindChild("star_glow", -1);
  // The medal stays transparent until its fade begins.
  EXPECT_FLOAT_EQ(medal->GetAlpha(), 0.0f);
  while (w->GetRunningIndex() < 9) w->OnTimer();
  EXPECT_EQ(Text(w, "money_earned_val"), "<b>$12,345</b>");
  EXPECT_FALSE(star->IsVisible());
  w->OnTimer();
  EXPECT_TRUE(star->IsVisible());
  // The medal takes 11 steps.
  EXPECT_EQ(TicksToFinish(w), 11);
  EXPECT_FLOAT_EQ(medal->GetAlpha(), 1.0f);
  EXPECT_TRUE(w->OnTimer());  // finished: nothing more
}

TEST_F(ResultScreenTest, WithEveryValueOneTheWinScreenTakesTwentyOneTicks) {
  g_values = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  auto* w = MakeScreen<GLevelStatsValues>(kWinTexts, 100);
  EXPECT_EQ(TicksToFinish(w), 21);
  // The timer runs every "anim_delay" ms through the dialog's task list.
  auto* timed = MakeScreen<GLevelStatsValues>(kWinTexts, 100);
  for (int i = 0; i < 22; ++i) {
    uitest::g_now += 100;
    dialog->GetTaskList()->Update(0);
  }
  EXPECT_TRUE(timed->IsFinished());
}

// The lost count splits into the calls that rang out and the customers who gave up waiting.
TEST_F(ResultScreenTest, TheTryAgainScreenCountsItsValuesWithoutStarOrMedal) {
  g_values.ordersDone = 2;
  g_values.ordersLost = 7;
  g_values.missedCalls = 3;
  g_values.money = 40;
  auto* w = MakeScreen<GLevelTryAgainValues>({"orders_done_val", "missed_calls_val", "customers_lost_val",
                                               "products_sold_val", "fee_val", "money_earned_val"});
  EXPECT_TRUE(w->IsKindOf(GLevelStatsValues::GetClassId()));
  ASSERT_EQ(w->GetAnimatorCount(), 6u);
  EXPECT_EQ(TicksToFinish(w), 2 + 3 + 4 + 1 + 1 + 20);
  EXPECT_EQ(Text(w, "missed_calls_val"), "3");
  EXPECT_EQ(Text(w, "customers_lost_val"), "4");
  EXPECT_EQ(Text(w, "money_earned_val"), "<b>$40</b>");
}

TEST_F(ResultScreenTest, MissingTextsAreSkippedAndTheScriptCanAppendMoreValues) {
  g_values.fee = 3;
  auto* w = MakeScreen<GLevelStatsValues>({"fee_val"});
  EXPECT_EQ(TicksToFinish(w), 1 + 1 + 3 + 6 + 1 + 11);
  EXPECT_EQ(Text(w, "fee_val"), "$3");
  ws->DoLuaString("CPP_OnLevelStatsValuesInitComplete()");
  EXPECT_EQ(w->GetAnimatorCount(), 22u);
  EXPECT_FALSE(w->IsFinished());
  EXPECT_EQ(w->GetModalWindow()->GetFocusWindow(), w);
}

TEST_F(ResultScreenTest, TheScriptFunctionsAreClearedWithTheWindow) {
  auto* w = MakeScreen<GLevelTryAgainValues>({});
  delete w;
  ws->DoLuaString("r = tostring(CPP_OnLevelStatsValuesInitComplete) .. tostring(CPP_OnLevelTryAgainValuesInitComplete)");
  EXPECT_EQ(ws->GetGlobalString("r"), "nilnil");
}

}  // namespace
