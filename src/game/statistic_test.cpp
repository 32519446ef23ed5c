/*
 * Runs the tracker against a loopback HTTP server, a real script, a small profile and a clock
 * moved by hand, so that request lines, counter calls and submitted scores can be compared as
 * exact text. The fixture installs process-wide hooks before a test and takes them back after it.
 * Script globals that a tracker reads must be set before its first call, since whether it reports
 * is decided there. Trackers live inside the test bodies and so are gone before the script they
 * are bound to.
 */
#include "src/game/statistic.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "core/base/clock.h"
#include "core/base/settings.h"
#include "core/script/script.h"
#include "src/game/loopback_http_fixture.h"
#include "src/game/scriptcall.h"

namespace {

using gametest::LoopbackHttp;

// Milliseconds, while the requests carry seconds: 5000000 here appears as time=5000. Tests add to
// it instead of waiting.
unsigned g_now = 0;
unsigned Now() { return g_now; }

class Profile : public GStatisticProfile {
 public:
  int GetUserInt(const str& key, int def) override { return key == "uniq_id" ? 77 : def; }
  int GetTotalScore() override { return total; }
  void Save() override { ++saves; }
  int total = 1000;
  int saves = 0;
};

// The scripts' counters: calls are logged, kind 4 keeps the time played so far.
const char kCounters[] =
    "calls = '' played = 25\n"
    "function LevelStatistic(level, kind, op, value)\n"
    "  calls = calls .. level .. ',' .. kind .. ',' .. op .. ',' .. value .. ';'\n"
    "  if kind == 4 and op == 0 then return played end\n"
    "  if op == 0 then return kind * 10 end\n"
    "end\n";

class StatisticTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_now = 5000000;  // 5000 s
    SetAppTimeSource(&Now);
    SetSetting("trackerurl", server.Base().c_str());
    // The handler captures the fixture, so TearDown has to replace it before the fixture is
    // destroyed.
    SetFatalScriptHandler([this](const str& name) { fatal.push_back(name.ToStdString()); });
    script.DoLuaString(kCounters);
  }
  void TearDown() override {
    SetFatalScriptHandler(nullptr);
    SetSetting("trackerurl", "");
    SetAppTimeSource(nullptr);
  }
  // With enabled false the script global is left as it stands, so a test can try its own value.
  // The fixed seed makes the first session number equal to FirstSession().
  std::unique_ptr<GStatistic> MakeTracker(bool enabled) {
    if (enabled) script.DoLuaString("gSendTrackerReport = 1");
    auto t = std::make_unique<GStatistic>(&script);
    t->SetProfile(&profile);
    t->SetScoreSubmitter([this](int score, bool perPlayer, const str& data) {
      scores.push_back(std::to_string(score) + (perPlayer ? "/1/" : "/0/") + data.ToStdString());
    });
    t->Random().Seed(1);
    return t;
  }
  // Repeats the tracker's own draw on a second generator with the same seed. The added 1 keeps the
  // number above 0: a draw of 0.5 gives 1073741823 + 1 = 1073741824.
  static int FirstSession() {
    TRandom r;
    r.Seed(1);
    return static_cast<int>(r.NextReal53() * 2147483646.0) + 1;
  }
  std::string Calls() { return script.GetGlobalString("calls").ToStdString(); }

  LoopbackHttp server;
  TScript script;
  Profile profile;
  std::vector<std::string> scores;
  std::vector<std::string> fatal;
};

TEST(UrlEncodeTest, OnlyUnreservedBytesStayAsTheyAre) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"abcXYZ019-_.~", "abcXYZ019-_.~"}, {"1.0.0.22 beta", "1.0.0.22%20beta"},
               {"a&b=c?d#e/f", "a%26b%3Dc%3Fd%23e%2Ff"}, {"-42", "-42"},
               {"\xc3\xa9+%", "%C3%A9%2B%25"}, {"", ""}};
  // Encoding goes byte by byte, so the two bytes \xc3\xa9 become two groups, %C3%A9, and a percent
  // sign itself becomes %25.
  for (const Case& c : cases) EXPECT_EQ(UrlEncode(c.in).ToStdString(), c.out) << c.in;
}

TEST_F(StatisticTest, ASessionStartIsReportedWithItsEncodedValues) {
  // The ampersand and equals sign must come out as %26 and %3D; left as they are, they would add a
  // second id parameter to the query.
  script.DoLuaString("gGameVersionPostfix = ' beta&id=1'");
  auto t = MakeTracker(true);
  script.DoLuaString("CPP_StatisticOnGameSessionStart() CPP_StatisticOnGameStart()");
  auto lines = server.WaitFor(1);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "GET /portal/gametrack/Track?cmd=startgame&id=77&session=" +
                          std::to_string(FirstSession()) +
                          "&time=5000&name=MeadowEmpress&var=main&ver=1.0.0.22%20beta%26id%3D1&api=1 HTTP/1.1");
  EXPECT_TRUE(fatal.empty());
}

TEST_F(StatisticTest, AFinishedLevelIsReportedWithItsCountersAndPause) {
  auto t = MakeTracker(true);
  t->OnGameSessionStart();
  t->OnGameStart();
  // Waiting here makes sure the start request has arrived first, so that lines[1] below is the
  // level's.
  server.WaitFor(1);
  // Each value is 100 plus its number, which shows where a number lands in the query: misc1=102 is
  // value 2, elives=110 is value 10.
  for (int n = 0; n <= 10; ++n) t->SetValue(0, n, 100 + n);
  t->SetValue(1, 3, -1);    // skipped
  t->SetValue(0, 11, -1);   // no such value
  g_now += 10000;
  t->OnLevelStart(3);
  EXPECT_TRUE(t->IsLevelRunning());
  // Kind 4, operation 0 reads the time played before, 25, which returns in the report as prevtime;
  // kind 1, operation 1 counts the start.
  EXPECT_EQ(Calls(), "3,4,0,1;3,1,1,1;");
  g_now += 20000;
  script.DoLuaString("CPP_StatisticOnPause(true)");
  g_now += 30000;
  script.DoLuaString("CPP_StatisticOnPause(false)");
  t->OnPause(false);  // no pause open: nothing added
  EXPECT_EQ(t->GetPauseTotal(), 30);
  g_now += 40000;
  // Changed between start and end so that bscore (1000) and escore (1450) differ. The level times
  // count from the session start: btime is 10, etime 100.
  profile.total = 1450;
  t->OnLevelEnd(1);
  EXPECT_FALSE(t->IsLevelRunning());
  EXPECT_EQ(profile.saves, 1);
  // Playing time 90 s less 30 s of pause.
  EXPECT_EQ(Calls(), "3,4,0,1;3,1,1,1;3,3,1,1;3,1,0,1;3,3,0,1;3,2,0,1;3,4,1,60;");
  auto lines = server.WaitFor(2);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1], "GET /portal/gametrack/Track?cmd=endlevel&id=77&session=" +
                          std::to_string(FirstSession()) +
                          "&level=3&btime=10&etime=100&bscore=1000&escore=1450&blives=0&elives=110"
                          "&endcause=1&prevtime=25&pausetime=30&misc1=102&misc2=105&misc3=104"
                          "&misc4=109&misc5=100&misc6=103&misc7=106&misc8=107&misc9=108&misc10=101 HTTP/1.1");
}

// Cause 0 is counted under kind 2, cause 1 under kind 3, and cause 2 under neither. The reads and
// the time played follow in each case; that time is 0 because the clock stands still.
TEST_F(StatisticTest, EndCausesCountTheirKind) {
  struct Case {
    int cause;
    const char* counted;
  } cases[] = {{0, "5,2,1,1;"}, {1, "5,3,1,1;"}, {2, ""}};
  for (const Case& c : cases) {
    auto t = MakeTracker(true);
    t->OnGameSessionStart();
    t->OnLevelStart(5);
    script.DoLuaString("calls = ''");
    t->OnLevelEnd(c.cause);
    EXPECT_EQ(Calls(), std::string(c.counted) + "5,1,0,1;5,3,0,1;5,2,0,1;5,4,1,0;") << c.cause;
    EXPECT_NE(t->LastRequest().Find(str::Format("&endcause=%d&", c.cause)), -1) << c.cause;
  }
}

TEST_F(StatisticTest, DisabledTheTrackerSendsNothingButStillSubmitsScores) {
  for (const char* setting : {"", "gSendTrackerReport = 2", "gSendTrackerReport = '1x'"}) {
    // The script outlives each round, so the value of the round before has to be cleared first.
    // Neither 2 nor '1x' passes the test for exactly 1.
    script.DoLuaString("gSendTrackerReport = nil");
    script.DoLuaString(setting);
    auto t = MakeTracker(false);
    script.DoLuaString(
        "CPP_StatisticOnGameSessionStart() CPP_StatisticOnGameStart() CPP_StatisticOnPause(true)"
        " CPP_StatisticKeepScore(1234.9, 1, 2, 3) CPP_StatisticKeepScore(0, 1, 1, 1)");
    t->OnLevelStart(2);
    EXPECT_TRUE(t->IsLevelRunning());
    t->OnLevelEnd(1);
    EXPECT_FALSE(t->IsEnabled()) << setting;
    EXPECT_TRUE(t->LastRequest().IsEmpty()) << setting;
    EXPECT_EQ(Calls(), "") << setting;
    EXPECT_EQ(profile.saves, 0);
  }
  // One entry for each of the three rounds: 1234.9 is cut to 1234, and the score of 0 is not
  // submitted.
  EXPECT_EQ(scores, (std::vector<std::string>(3, "1234/1/g1=1;g2=2;g3=3;")));
  // The decision was made at the first call; setting the global later changes nothing.
  auto t = MakeTracker(false);
  t->OnGameStart();
  script.DoLuaString("gSendTrackerReport = 1");
  t->OnGameStart();
  EXPECT_TRUE(t->LastRequest().IsEmpty());
  // That nothing arrives cannot be waited for, so a request sent by mistake gets 200 ms to show
  // up.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(server.Count(), 0u);
}

// A start during a running session draws no new number; only after OnSessionEnd does the next
// start draw again.
TEST_F(StatisticTest, ASecondSessionStartKeepsTheFirstSession) {
  auto t = MakeTracker(true);
  t->OnGameSessionStart();
  int first = t->GetSession();
  EXPECT_EQ(first, FirstSession());
  t->OnGameSessionStart();
  EXPECT_EQ(t->GetSession(), first);
  t->OnSessionEnd();
  EXPECT_FALSE(t->IsSessionStarted());
  t->OnGameSessionStart();
  EXPECT_NE(t->GetSession(), first);
  EXPECT_GE(t->GetSession(), 1);
}

TEST_F(StatisticTest, WithoutAnAddressNothingIsSent) {
  SetSetting("trackerurl", "");
  auto t = MakeTracker(true);
  t->OnGameSessionStart();
  t->OnGameStart();
  EXPECT_TRUE(t->LastRequest().IsEmpty());
  // A base without the closing slash gets one.
  SetSetting("trackerurl", ("http://127.0.0.1:1" + std::string("/x")).c_str());
  t->OnGameStart();
  EXPECT_EQ(t->LastRequest().Find("http://127.0.0.1:1/x/gametrack/Track?cmd=startgame&"), 0);
}

TEST_F(StatisticTest, AMissingCounterFunctionIsFatal) {
  script.DoLuaString("LevelStatistic = nil");
  auto t = MakeTracker(true);
  EXPECT_EQ(t->LevelStatistic(1, 4, 0, 1), 0);
  EXPECT_EQ(fatal, std::vector<std::string>{"LevelStatistic"});
  script.DoLuaString("function LevelStatistic() return 'x' end");
  // A result that is no number counts as 0 without being fatal; fatal still holds one entry at the
  // end.
  EXPECT_EQ(t->LevelStatistic(1, 4, 0, 1), 0);
  script.DoLuaString("function LevelStatistic(l, k, o, v) return v + 0.7 end");
  // Results are cut to whole numbers: 1 + 0.7 gives 1, and 9 + 0.7 gives 9.
  EXPECT_EQ(t->LevelStatistic(1, 2, 1, 9), 1);  // operation 1 passes 1
  EXPECT_EQ(t->LevelStatistic(1, 4, 1, 9), 9);
  EXPECT_EQ(fatal.size(), 1u);
}

// The inner block ends the tracker's life, and its destructor must take the functions out of the
// script, which lives on.
TEST_F(StatisticTest, TheScriptFunctionsGoWithTheTracker) {
  { auto t = MakeTracker(true); }
  script.DoLuaString("__n = (CPP_StatisticOnGameSessionStart == nil and CPP_StatisticKeepScore == nil) and 1 or 0");
  EXPECT_EQ(script.GetGlobalNumber("__n"), 1);
}

}  // namespace
