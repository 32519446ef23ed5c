// The engine entry's host switches with a test host on the other end of the host channel.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "core/app/eventpump.h"
#include "core/app/gamestate.h"
#include "core/app/hostlink.h"
#include "core/app/platform.h"
#include "core/base/settings.h"
#include "core/app/test_platform.h"
#include "harness/test_env.h"
#include "platform/hostchannel.h"
#include "platform/platform.h"

namespace {

// The test plays the host: its endpoint listens on a fresh socket before the engine starts, so the
// path given with "-wnd=" can be connected to during start-up. The link, the pump and the settings
// outlive a single run, so SetUp resets them.
class HostEntryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetHostLinkForTesting();
    ResetEventPumpForTesting();  // the first pump call of a run sends the start-up notices
    ClearSettings();
    SetSetting("gamename", "HostGame");
    socket_ = tbtest::MakeTempDir("host") + "/host.sock";
    ASSERT_TRUE(host_.Listen(socket_));
    // No plug-ins unless a test asks for them.
    platform::SetLibraryFolderForTesting(tbtest::MakeTempDir("nolibs"));
  }
  void TearDown() override {
    platform::SetLibraryFolderForTesting("");
    ResetHostLinkForTesting();
  }

  // Empty when nothing comes in time, so a missing message fails a comparison instead of blocking
  // the test.
  std::string Next(int timeoutMs = 2000) {
    std::string text;
    return host_.ReadCommand(&text, timeoutMs) ? text : std::string();
  }

  std::string socket_;
  platform::HostEndpoint host_;
};

TEST_F(HostEntryTest, FirstPortalModeHoldsUntilTheHostAnswers) {
  std::vector<std::string> seen;
  // The host needs its own thread because the first pump call waits for its answers. The exchange
  // is strictly ordered: two notices, the start request, GameReady, then the resume.
  std::thread hostThread([&] {
    // A failed ASSERT leaves only this lambda. The size check on the list at the end then fails
    // the test as well.
    ASSERT_TRUE(host_.Accept(5000));
    seen.push_back(Next());  // LoadBroadcast, which pauses
    seen.push_back(Next());  // SessionReady
    host_.SendRequest(7);    // start
    seen.push_back(Next());  // GameReady
    host_.SendRequest(5);    // resume
  });
  bool heldAfterReady = false;
  tbtest::RunInPlatform("-wnd=" + socket_ + " -qel", [&](TPlatform* p) {
    EXPECT_TRUE(IsPortalEditionA());
    EXPECT_EQ(GetSetting("activex").ToStdString(), "1");
    EXPECT_EQ(GetGameState()->GetState("systemmode").ToStdString(), "qel");
    TEvent e{};
    p->GetNextEvent(&e);  // the first call sends the notices and waits for the host
    EXPECT_NE(e.type, kEventQuit);
    EXPECT_TRUE(GetHostLinkState().gameActive);
    // This change makes the link send GameReady with the mode "story" and hold the game loop until
    // the host resumes it.
    GetGameState()->SetState("gamemode", "story");
    heldAfterReady = GetGameState()->Hold();
    // Pumping lets the resume request in. The limit of three turns makes a lost resume fail the
    // check below instead of looping forever.
    for (int i = 0; i < 3 && GetGameState()->Hold(); ++i) p->GetNextEvent(&e);
    EXPECT_FALSE(GetGameState()->Hold());
  });
  // The thread writes to the list of messages, so it must have ended before the list is read.
  hostThread.join();
  EXPECT_TRUE(heldAfterReady);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0], "LoadBroadcast(\"<data><percentcomplete>100</percentcomplete></data>\")");
  EXPECT_EQ(seen[1], "SessionReady(\"<data></data>\")");
  EXPECT_EQ(seen[2], "GameReady(\"<data><mode>story</mode></data>\")");
}

TEST_F(HostEntryTest, SecondPortalModeQuitsWhenTheHostGoes) {
  std::thread hostThread([&] {
    ASSERT_TRUE(host_.Accept(5000));
    EXPECT_EQ(Next(), "SessionReady(\"<data></data>\")");
    // Closing without any request is the event under test: the pump has to turn the lost
    // connection into a quit event.
    host_.Close();
  });
  int quitAfter = -1;
  tbtest::RunInPlatform("-wnd=" + socket_ + " -orvex -com_interval=30", [&](TPlatform* p) {
    EXPECT_TRUE(IsPortalEditionB());
    EXPECT_EQ(GetHostLinkState().breakInterval, 30);  // "cmdline" reached the link
    EXPECT_EQ(GetGameState()->GetState("systemmode").ToStdString(), "orvex");
    TEvent e{};
    // The host closes at a moment the engine cannot foresee, so the loop polls up to 2000 times
    // with a 1 ms sleep, about two seconds or more. quitAfter stays -1 if no quit comes.
    for (int i = 0; i < 2000; ++i) {
      p->GetNextEvent(&e);
      if (e.type == kEventQuit) {
        quitAfter = i;
        break;
      }
      platform::SleepMs(1);
    }
  });
  hostThread.join();
  EXPECT_GE(quitAfter, 0);
}

TEST_F(HostEntryTest, HostWindowModePostsNothing) {
  tbtest::RunInPlatform("-wnd=" + socket_ + " -pq=1", [&](TPlatform* p) {
    EXPECT_TRUE(IsPortalEditionA());
    TEvent e{};
    p->GetNextEvent(&e);
    EXPECT_TRUE(GetHostLinkState().gameActive);  // sending only marks the game active
    EXPECT_FALSE(GetGameState()->Hold());
    EXPECT_TRUE(p->SetFullScreen(true));  // goes to the host; the display stays windowed
    EXPECT_TRUE(p->IsFullScreen());
  });
  // Accepted only after the run: this mode does not wait for the host, and the connection and its
  // frame stay queued on the listening socket.
  ASSERT_TRUE(host_.Accept(1000));
  platform::HostFrame f;
  ASSERT_TRUE(host_.ReadFrame(&f, 1000));  // the full-screen request is all that came
  EXPECT_EQ(f.message, platform::kHostMsgUser);
  EXPECT_EQ(f.wParam, 1u);
  // A short wait is enough, since the engine has already finished and can send nothing more.
  EXPECT_FALSE(host_.ReadFrame(&f, 100));
}

TEST_F(HostEntryTest, TestHarnessModeIsItsOwnHost) {
  tbtest::RunInPlatform("--axtest -qel", [&](TPlatform*) {
    EXPECT_EQ(GetSetting("activex").ToStdString(), "1");
    // The cast gives null for any other kind of channel, so it also proves that this mode uses the
    // in-process loopback and no socket.
    auto* loop = dynamic_cast<platform::LoopbackHostChannel*>(platform::GetHostChannel());
    ASSERT_NE(loop, nullptr);
    GetGameState()->SetState("breaknow", "1");
    // The 53 bytes work out at eight per frame: six full frames carry 48 and the seventh the last
    // 5.
    EXPECT_EQ(loop->TakePosted().size(), 7u);  // 52 characters and the NUL
    loop->Inject(platform::HostFrame{platform::kHostMsgUser, 5, 0});
    TEvent e{};
    // The injected resume request is taken in by a pump call, so the hold is checked only after
    // one.
    TPlatform::GetInstance()->GetNextEvent(&e);
    EXPECT_FALSE(GetGameState()->Hold());
  });
}

TEST_F(HostEntryTest, PluginsAndStartupValuesReachTheGameState) {
  // Replaces the empty folder from SetUp, and must come before the platform starts because
  // plug-ins are loaded during start-up.
  platform::SetLibraryFolderForTesting(TB_WEB_TEST_LIB_DIR);
  tbtest::RunInPlatform("-x", [&](TPlatform*) {
    TGameState* gs = GetGameState();
    ASSERT_NE(gs, nullptr);
    EXPECT_EQ(gs->GetState("plugin:get").ToStdString(), "from-plugin");
    EXPECT_NE(gs->StoredValue("cmdline").ToStdString().find("-x"), std::string::npos);
    EXPECT_FALSE(gs->StoredValue("userdatadir").IsEmpty());
  });
  EXPECT_EQ(GetGameState(), nullptr);  // gone with the platform
}

TEST(HostEntryDeathTest, AHostWindowThatIsNotThereEndsTheProcess) {
  // EXPECT_EXIT runs the start-up in a child process, so the exit does not end the test program.
  EXPECT_EXIT(tbtest::RunInPlatform("-wnd=/nonexistent/host.sock", [](TPlatform*) {}),
              ::testing::ExitedWithCode(255), "");
}

}  // namespace
