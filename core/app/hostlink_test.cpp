/*
 * Plays both ends of the link: a HostEndpoint reads commands and sends requests, while the game
 * side writes keys into the game state. Ticks, application time and volume are plain variables, so
 * elapsed times are exact and need no waiting. Most requests are written directly as
 * "windowmessage"; some tests send real frames and run HostLinkPumpStep to cover delivery and the
 * hold loop. A fixture test starts with an attached channel and no mode, and switches on the mode
 * it needs. The last two tests do without the fixture, to check the link when it is off and host
 * specs that are refused.
 */
#include "core/app/hostlink.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>

#include "core/base/clock.h"
#include "core/base/event.h"
#include "core/app/platformdata.h"
#include "platform/hostchannel.h"

namespace {

// Two separate clocks: g_tick drives the score throttle and the pause total, g_appTime the game
// clock behind the reported seconds. A test has to move the one its check depends on.
uint32_t g_tick = 1;
unsigned g_appTime = 0;
uint32_t FakeTick() { return g_tick; }
unsigned FakeAppTime() { return g_appTime; }

class HostLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetCommandLineText("");
    ResetHostLinkForTesting();
    DestroyGameState();
    // Not zero, because a broadcast stamped 0 would count as none sent and the next one would pass
    // the throttle.
    g_tick = 100000;
    g_appTime = 0;
    SetHostTickSourceForTesting(&FakeTick);
    SetAppTimeSource(&FakeAppTime);
    SetGameVolumeHooks([this] { return volume_; },
                       [this](float v) {
                         volume_ = v;
                         // The count shows whether a mute wrote the volume once or twice, which
                         // the value alone cannot tell.
                         ++volumeWrites_;
                       });
    int fd = host_.MakePair();
    char line[32];
    // The descriptor is written in hex, so 10 becomes "-wnd=a".
    std::snprintf(line, sizeof(line), "-wnd=%x", fd);
    ASSERT_TRUE(AttachHostWindow(line));
  }
  void TearDown() override {
    ResetHostLinkForTesting();
    DestroyGameState();
    SetHostTickSourceForTesting(nullptr);
    SetAppTimeSource(nullptr);
    // The hooks capture this fixture, so they must be gone before it is destroyed.
    SetGameVolumeHooks(nullptr, nullptr);
    SetCommandLineText("");
  }

  TGameState* State() { return GetGameState(); }
  void Set(const char* key, const char* value) { State()->SetState(key, value); }
  // Skips the channel and writes the key that the pump would write for a received frame.
  void Request(int n) { State()->SetStateInt("windowmessage", n); }

  // The next command the host received, or "" when none came.
  std::string Next(int timeoutMs = 500) {
    std::string text;
    // An empty command looks the same as none here, so the chunk test calls ReadCommand itself.
    return host_.ReadCommand(&text, timeoutMs) ? text : std::string();
  }
  // Waits up to 30 ms and uses up a command if one came, so a failed check also changes what Next
  // returns afterwards.
  bool Quiet() { return Next(30).empty(); }

  platform::HostEndpoint host_;
  float volume_ = 0.5f;
  int volumeWrites_ = 0;
};

TEST_F(HostLinkTest, CommandsGoOutInEightByteChunksEndingWithTheNul) {
  struct Case {
    const char* text;
    int chunks;
  };
  for (const Case& c : {Case{"Restart", 1}, Case{"SessionReady(\"<data></data>\")", 4},
                        Case{"GameEnd(\"<gamedata></gamedata>\")", 5}, Case{"", 1},
                        Case{"12345678", 2}}) {
    EXPECT_EQ(PostHostText(c.text), c.chunks) << c.text;
    std::string text;
    int chunks = 0;
    ASSERT_TRUE(host_.ReadCommand(&text, 500, &chunks)) << c.text;
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(chunks, c.chunks) << c.text;
  }
  // The last of the four frames of SessionReady carries its final five characters and the NUL.
  PostHostText("SessionReady(\"<data></data>\")");
  platform::HostFrame f;
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(host_.ReadFrame(&f, 500));
  EXPECT_EQ(f.message, platform::kHostMsgUser);
  EXPECT_EQ(f.wParam, 0x223E6174u);        // "ta>\""
  EXPECT_EQ(f.lParam & 0xFFFFu, 0x0029u);  // ")" and the NUL
}

TEST_F(HostLinkTest, ScoreBroadcastsAreThrottledToOnePerFiveSeconds) {
  EnableHostLinkB();
  // Scores go out only while the game is active, and request 7 makes it so.
  Request(7);
  Set("score", "10");
  EXPECT_EQ(Next(), "ScoreBroadcast(\"<game><score>10</score><time>0</time></game>\")");
  g_tick += 3000;
  Set("score", "20");
  EXPECT_TRUE(Quiet());
  // Now 6000 ms after the last score sent. The dropped one did not restart the five seconds, or
  // this one would be dropped too.
  g_tick += 3000;
  g_appTime += 6000;
  Set("score", "30");
  EXPECT_EQ(Next(), "ScoreBroadcast(\"<game><score>30</score><time>6</time></game>\")");
  // Not while the game is inactive.
  Set("gameover", "1");
  // Reads away ScoreSubmit and GameEnd, so that the silence checked below is about the score
  // alone.
  Next();
  Next();
  // Well past the throttle, which leaves the inactive game as the reason for the silence.
  g_tick += 10000;
  Set("score", "40");
  EXPECT_TRUE(Quiet());
}

TEST_F(HostLinkTest, LoadBroadcastOnlyInTheFirstModeBeforeSessionReady) {
  EnableHostLinkA();
  Set("loadbroadcast", "0");
  EXPECT_EQ(Next(), "LoadBroadcast(\"<data><percentcomplete>100</percentcomplete></data>\")");
  // The first notice has already put the link on hold, yet this one still goes out: a hold stops
  // the pump, not the keys.
  Set("sessionready", "0");
  EXPECT_EQ(Next(), "SessionReady(\"<data></data>\")");
  Set("loadbroadcast", "0");
  Set("sessionready", "0");  // once per run
  EXPECT_TRUE(Quiet());
}

TEST_F(HostLinkTest, LoadBroadcastNeverInTheSecondMode) {
  EnableHostLinkB();
  Set("loadbroadcast", "0");
  EXPECT_TRUE(Quiet());
  Set("sessionready", "0");
  EXPECT_EQ(Next(), "SessionReady(\"<data></data>\")");
  EXPECT_FALSE(State()->Hold());  // the second mode never pauses
}

TEST_F(HostLinkTest, GameReadyHoldsTheGameUntilTheHostResumesIt) {
  EnableHostLinkA();
  host_.SendRequest(7);
  TEvent e{};
  EXPECT_FALSE(HostLinkPumpStep(&e));  // delivers the start request
  EXPECT_TRUE(GetHostLinkState().gameActive);
  EXPECT_FLOAT_EQ(volume_, 0.5f);

  Set("gamemode", "story");
  EXPECT_EQ(Next(), "GameReady(\"<data><mode>story</mode></data>\")");
  EXPECT_TRUE(State()->Hold());
  EXPECT_EQ(volume_, 0.0f);
  EXPECT_TRUE(State()->QueryMuteGame());

  // The pump call below blocks in its hold loop, so the resume has to come from another thread.
  std::thread resume([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    host_.SendRequest(5);
  });
  EXPECT_FALSE(HostLinkPumpStep(&e));  // returns once the host resumed
  resume.join();
  EXPECT_FALSE(State()->Hold());
  EXPECT_FLOAT_EQ(volume_, 0.5f);
}

TEST_F(HostLinkTest, ValuesInHostMessagesAreEscaped) {
  EnableHostLinkB();
  // The second row holds the message's own closing tags and quote, which must arrive as content
  // and not end the text. The last row loses its control characters without a replacement.
  const std::pair<const char*, const char*> cases[] = {
      {"story", "story"},
      {"x</mode></data>\")Restart(\"", "x&lt;/mode&gt;&lt;/data&gt;&quot;)Restart(&quot;"},
      {"a&b 'c' \\d", "a&amp;b &apos;c&apos; &#92;d"},
      {"line\nbreak\t\x01", "linebreak"},
  };
  for (const auto& c : cases) {
    Set("gamemode", c.first);
    EXPECT_EQ(Next(), std::string("GameReady(\"<data><mode>") + c.second + "</mode></data>\")")
        << c.first;
  }
}

TEST_F(HostLinkTest, HostPausesCountOutOfThePlatformTime) {
  EnableHostLinkA();
  Request(7);
  // Earlier than the fixture's start tick, which does no harm: only the difference counts, 3500 -
  // 1000 = 2500.
  g_tick = 1000;
  Request(4);
  EXPECT_TRUE(State()->Hold());
  g_tick = 3500;
  Request(9);
  EXPECT_FALSE(State()->Hold());
  EXPECT_EQ(GetHostPausedTime(), 2500u);
}

TEST_F(HostLinkTest, StartAfterATakenMenuRequestDoesNotRestart) {
  EnableHostLinkA();
  Request(1);
  EXPECT_TRUE(State()->QueryJumpToMenu());
  EXPECT_FALSE(State()->QueryJumpToMenu());  // taken once
  Request(7);
  EXPECT_FALSE(State()->QueryRestartMode());
  // The start before this one used up breakPending, so this one counts as a restart.
  Request(7);
  EXPECT_TRUE(State()->QueryRestartMode());
  EXPECT_FALSE(State()->QueryRestartMode());
  Request(8);
  EXPECT_TRUE(State()->QueryRestartMode());
}

TEST_F(HostLinkTest, BreakIntervalAndTheRestartButton) {
  EnableHostLinkB();
  Set("cmdline", "-orvex -com_interval=120 -x");
  // Restarts the game clock at application time 0, so the game's seconds equal g_appTime / 1000
  // from here on.
  Request(7);
  EXPECT_EQ(State()->GetState("restartbutton").ToStdString(), "0");
  g_appTime = 120000;
  EXPECT_EQ(State()->GetState("restartbutton").ToStdString(), "0");
  g_appTime = 121000;
  EXPECT_EQ(State()->GetState("restartbutton").ToStdString(), "1");
  Set("restartbutton", "1");
  EXPECT_TRUE(Quiet());  // no score submitted yet
  Set("level", "3");
  Set("sublevel", "2");
  Set("score", "77");
  // Reads away the ScoreBroadcast, so the next read returns the ScoreSubmit.
  Next();
  Set("gameover", "1");
  EXPECT_EQ(Next(),
            "ScoreSubmit(\"<game><score>77</score><time>121</time><level>3</level>"
            "<sublevel>2</sublevel></game>\")");
  EXPECT_EQ(Next(), "GameEnd(\"<gamedata></gamedata>\")");
  Set("restartbutton", "1");
  EXPECT_EQ(Next(), "Restart");
}

TEST_F(HostLinkTest, BreakIntervalNeedsAValue) {
  EnableHostLinkB();
  // Each line stops the parser at a different step: no separator, nothing after the separator, no
  // digit, no switch at all.
  for (const char* line : {"-orvex -com_interval", "-orvex -com_interval=", "-com_interval=x",
                           "-orvex"}) {
    Set("cmdline", line);
    Request(7);
    // 1000 seconds of play, so an interval wrongly read as 0 would show up as a due break.
    g_appTime += 1000000;
    EXPECT_EQ(State()->GetState("restartbutton").ToStdString(), "0") << line;
    EXPECT_EQ(GetHostLinkState().breakInterval, -1) << line;
  }
}

TEST_F(HostLinkTest, TheMuteKeyIsTakenByTheLink) {
  EnableHostLinkB();
  Request(7);
  Set("mute", "1");
  EXPECT_EQ(volume_, 0.0f);
  EXPECT_EQ(volumeWrites_, 1);  // the game state's own rule did not run as well
  EXPECT_TRUE(State()->QueryMuteGame());
  Set("mute", "0");
  EXPECT_FLOAT_EQ(volume_, 0.5f);
  EXPECT_FALSE(State()->QueryMuteGame());
  // Host mute and unmute.
  Request(2);
  EXPECT_EQ(volume_, 0.0f);
  Request(3);
  EXPECT_FLOAT_EQ(volume_, 0.5f);
}

TEST_F(HostLinkTest, GamePauseGoesToTheHostInTheSecondMode) {
  EnableHostLinkB();
  Request(7);
  Set("pause", "1");
  EXPECT_EQ(Next(), "GamePause(\"<data>true</data>\")");
  Set("pause", "1");  // no change: nothing
  EXPECT_TRUE(Quiet());
  EXPECT_EQ(volume_, 0.0f);
  Set("pause", "0");
  EXPECT_EQ(Next(), "GamePause(\"<data>false</data>\")");
  EXPECT_FLOAT_EQ(volume_, 0.5f);
  Set("breaknow", "1");
  EXPECT_EQ(Next(), "GameBreak(\"<data><breakpoint>1</breakpoint></data>\")");
  Set("breaknow", "1");
  EXPECT_EQ(Next(), "GameBreak(\"<data><breakpoint>2</breakpoint></data>\")");
}

TEST_F(HostLinkTest, ALostHostGivesQuitEvents) {
  EnableHostLinkB();
  TEvent e{};
  // With the host present the step returns false, so the quits below come from the loss.
  EXPECT_FALSE(HostLinkPumpStep(&e));
  host_.Close();
  // Run twice because the quit is repeated on each call while the host is gone; the event is
  // cleared so that an old type cannot pass the check.
  for (int i = 0; i < 2; ++i) {
    e = TEvent{};
    EXPECT_TRUE(HostLinkPumpStep(&e));
    EXPECT_EQ(e.type, kEventQuit);
  }
  PostHostText("Restart");  // fails silently
}

TEST_F(HostLinkTest, AHeldGameWhoseHostIsLostQuits) {
  EnableHostLinkA();
  // Without "-pq=" the first mode passes the pump's opening loss check, so this covers the one
  // inside the hold loop.
  Request(4);
  ASSERT_TRUE(State()->Hold());
  std::thread drop([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    host_.Close();
  });
  TEvent e{};
  EXPECT_TRUE(HostLinkPumpStep(&e));
  drop.join();
  EXPECT_EQ(e.type, kEventQuit);
}

TEST_F(HostLinkTest, AHeldGameEndsOnACloseRequest) {
  EnableHostLinkA();
  Request(4);
  ASSERT_TRUE(State()->Hold());
  // The event queue has to be running before SDL_PushEvent. The host stays connected here, so only
  // the pushed event can end the hold.
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
  SDL_Event quit;
  SDL_zero(quit);
  quit.type = SDL_QUIT;  // what SIGTERM turns into
  SDL_PushEvent(&quit);
  TEvent e{};
  EXPECT_TRUE(HostLinkPumpStep(&e));
  SDL_QuitSubSystem(SDL_INIT_EVENTS);
  EXPECT_EQ(e.type, kEventQuit);
  EXPECT_TRUE(State()->Hold());  // the host still holds it; the program ends all the same
}

TEST_F(HostLinkTest, SystemModeNamesThePortal) {
  EnableHostLinkB();
  EXPECT_EQ(State()->GetState("systemmode").ToStdString(), "orvex");
  // Both modes are on now, and the first one's name wins.
  EnableHostLinkA();
  EXPECT_EQ(State()->GetState("systemmode").ToStdString(), "qel");
  Set("cmdline", "-ruv");  // read only outside the second mode: ignored here
  EXPECT_EQ(State()->GetState("systemmode").ToStdString(), "qel");
}

TEST_F(HostLinkTest, RuvWinsOutsideTheSecondMode) {
  EnableHostLinkA();
  Set("cmdline", "-qel -ruv");
  EXPECT_EQ(State()->GetState("systemmode").ToStdString(), "ruv");
  EXPECT_EQ(State()->GetState("other").ToStdString(), "");
}

TEST_F(HostLinkTest, HostWindowModePostsNothing) {
  SetCommandLineText("-pq=1 -wnd=5");
  EnableHostLinkA();
  Set("gamemode", "story");
  // SetUp's channel is still attached, so silence means that nothing was posted, not that there
  // was nowhere to post it.
  EXPECT_TRUE(Quiet());
  EXPECT_TRUE(GetHostLinkState().gameActive);
  EXPECT_FALSE(State()->Hold());
}

TEST_F(HostLinkTest, WindowMessagesReachTheHost) {
  // No mode is on: raw window messages need only a channel.
  EXPECT_TRUE(SendHostWindowMessage(platform::kHostMsgUser, 1, 0));
  platform::HostFrame f;
  ASSERT_TRUE(host_.ReadFrame(&f, 500));
  EXPECT_EQ(f.message, platform::kHostMsgUser);
  EXPECT_EQ(f.wParam, 1u);
  EXPECT_EQ(f.lParam, 0u);
  EXPECT_TRUE(SendHostFullScreenRequest(false));
  ASSERT_TRUE(host_.ReadFrame(&f, 500));
  EXPECT_EQ(f.wParam, 0u);
  DetachHostWindow();
  EXPECT_FALSE(SendHostWindowMessage(platform::kHostMsgUser, 0, 0));
}

TEST(HostLinkOffTest, OutsideBothModesTheHandlerDoesNothing) {
  ResetHostLinkForTesting();
  // Called directly, without a game state, so the answers are the handler's own.
  TQelOrvexHandler handler;
  EXPECT_FALSE(handler.Set("windowmessage", "1"));
  EXPECT_STREQ(handler.Get("systemmode", "plain"), "plain");
  EXPECT_FALSE(handler.QueryJumpToMenu());
  EXPECT_FALSE(handler.Hold());
  EXPECT_EQ(GetHostPausedTime(), 0u);
  EXPECT_TRUE(HostWindowAlive());  // no host was asked for
}

TEST(HostChannelTest, SpecsThatNameNoHostAreRefused) {
  // "ffff" read as hex is descriptor 65535, which the test does not expect to be open.
  for (const char* spec : {"", "zz", "0", "/nonexistent/socket", "@tb-no-such-socket", "ffff"}) {
    EXPECT_EQ(platform::OpenHostChannel(spec), nullptr) << spec;
  }
  EXPECT_FALSE(AttachHostWindow("-wnd=/nonexistent/socket"));
  // The failed attach still counts as asking for a host, so the link reports it missing until the
  // reset below.
  EXPECT_FALSE(HostWindowAlive());
  ResetHostLinkForTesting();
}

}  // namespace
