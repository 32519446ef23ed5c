#include "src/game/gamemusic.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/base/clock.h"
#include "src/game/audioevents.h"

namespace {

unsigned g_now = 100000;
unsigned FakeNow() { return g_now; }

class GameMusicTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_now = 100000;
    SetAppTimeSource(&FakeNow);
    SetAudioEventSink([this](const str& name, bool hasValue, float) {
      events_.push_back(std::string(name.CStr()) + (hasValue ? "=value" : "") + "@" +
                        std::to_string(g_now - 100000));
    });
  }
  void TearDown() override {
    SetAudioEventSink(nullptr);
    SetAppTimeSource(nullptr);
  }
  // Advances the fake clock in steps of 10 ms, updating at each step.
  void Run(unsigned ms) {
    for (unsigned t = 0; t < ms; t += 10) {
      g_now += 10;
      music_.Update();
    }
  }
  GGameMusic music_;
  std::vector<std::string> events_;
};

using Events = std::vector<std::string>;

TEST_F(GameMusicTest, TheFirstRequestPlaysAtOnce) {
  music_.PlayTrack("music_menu", 0, true);
  EXPECT_EQ(events_, Events{"music_menu@0"});
  Run(10000);
  EXPECT_EQ(events_.size(), 1u);  // period 0: never again
}

TEST_F(GameMusicTest, ChangesWithinASecondAreQueuedThenSentAfterTheirPeriod) {
  music_.PlayTrack("a", 0, true);
  g_now += 300;
  music_.PlayTrack("b", 1500, true);
  EXPECT_EQ(music_.QueuedCount(), 1u);
  Run(1000);  // the queue is taken at 1000 ms: "b" becomes current without being sent
  EXPECT_EQ(music_.GetCurrentTrack(), str("b"));
  EXPECT_EQ(events_, Events{"a@0"});
  Run(600);  // sent on the first pass past its period
  EXPECT_EQ(events_, (Events{"a@0", "b@1510"}));
}

TEST_F(GameMusicTest, AQueuedTrackWithPeriodZeroIsNeverSent) {
  music_.PlayTrack("a", 0, true);
  music_.PlayTrack("b", 0, true);
  Run(5000);
  EXPECT_EQ(music_.GetCurrentTrack(), str("b"));
  EXPECT_EQ(events_, Events{"a@0"});
}

TEST_F(GameMusicTest, AskingForTheCurrentTrackRestartsItThroughAStop) {
  music_.PlayTrack("a", 0, true);
  g_now += 1500;
  music_.PlayTrack("a", 0, true);
  EXPECT_EQ(events_, (Events{"a@0", "Stop Music@1500"}));
  Run(2000);
  EXPECT_EQ(events_.size(), 2u);  // exactly 2000 ms is not past the stop period
  Run(10);
  EXPECT_EQ(events_, (Events{"a@0", "Stop Music@1500", "a@3510"}));
}

TEST_F(GameMusicTest, ARestartWithinASecondQueuesTheStop) {
  music_.PlayTrack("a", 0, true);
  g_now += 200;
  music_.PlayTrack("a", 0, true);
  EXPECT_EQ(music_.QueuedCount(), 1u);
  Run(800);  // taken at 1000 ms: current "Stop Music", not sent
  EXPECT_EQ(music_.GetCurrentTrack(), str("Stop Music"));
  EXPECT_EQ(events_, Events{"a@0"});
  Run(1010);  // past 2000 ms the pending track is sent
  EXPECT_EQ(events_, (Events{"a@0", "a@2010"}));
}

TEST_F(GameMusicTest, TwoSwitchesSendOneStopAndTheLastTrack) {
  music_.PlayTrack("menu", 0, true);
  g_now += 5000;
  music_.SwitchTrack("level1", 0);
  music_.SwitchTrack("level2", 0);
  Run(2010);
  EXPECT_EQ(events_, (Events{"menu@0", "Stop Music@5000", "level2@7010"}));
}

TEST_F(GameMusicTest, APeriodRepeatsTheTrack) {
  music_.PlayTrack("loop", 5000, true);
  Run(15100);
  EXPECT_EQ(events_, (Events{"loop@0", "loop@5010", "loop@10020", "loop@15030"}));
}

TEST_F(GameMusicTest, AnEmptyTrackNeverSendsOrRestartsTheClock) {
  music_.PlayTrack("a", 0, true);
  g_now += 1000;
  music_.PlayTrack("", 300, true);
  Run(2000);
  EXPECT_EQ(events_, Events{"a@0"});
  g_now += 100;
  music_.PlayTrack("x", 0, true);  // the clock still counts from "a": applied at once
  EXPECT_EQ(events_, (Events{"a@0", "x@3100"}));
}

}  // namespace
