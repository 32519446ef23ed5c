#include "platform/hostchannel.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

namespace {

TEST(HostChannelTest, FramesCrossBothWaysOverASocketPath) {
  platform::HostEndpoint host;
  std::string path = "@tb-hostchannel-test-" + std::to_string(getpid());
  ASSERT_TRUE(host.Listen(path));
  std::unique_ptr<platform::HostChannel> game = platform::OpenHostChannel(path);
  ASSERT_NE(game, nullptr);
  ASSERT_TRUE(host.Accept(1000));

  EXPECT_TRUE(game->Post({platform::kHostMsgUser, 0x64636261u, 0x00676665u}));  // "abcdefg"
  std::string text;
  int chunks = 0;
  ASSERT_TRUE(host.ReadCommand(&text, 1000, &chunks));
  EXPECT_EQ(text, "abcdefg");
  EXPECT_EQ(chunks, 1);

  platform::HostFrame f;
  EXPECT_FALSE(game->Poll(&f));
  ASSERT_TRUE(host.SendRequest(7));
  ASSERT_TRUE(host.SendFrame({0x0402, 1, 2}));
  for (int i = 0; i < 100 && !game->Poll(&f); ++i) usleep(1000);
  EXPECT_EQ(f.message, platform::kHostMsgUser);
  EXPECT_EQ(f.wParam, 7u);
  ASSERT_TRUE(game->Poll(&f));
  EXPECT_EQ(f.message, 0x0402u);
  EXPECT_EQ(f.lParam, 2u);
  EXPECT_TRUE(game->IsAlive());
}

TEST(HostChannelTest, RequestsSentBeforeTheHostLeftAreStillDelivered) {
  platform::HostEndpoint host;
  int fd = host.MakePair();
  ASSERT_GE(fd, 0);
  char spec[16];
  std::snprintf(spec, sizeof(spec), "%x", fd);
  std::unique_ptr<platform::HostChannel> game = platform::OpenHostChannel(spec);
  ASSERT_NE(game, nullptr);
  host.SendRequest(5);
  host.Close();
  EXPECT_FALSE(game->IsAlive());
  platform::HostFrame f;
  ASSERT_TRUE(game->Poll(&f));
  EXPECT_EQ(f.wParam, 5u);
  EXPECT_FALSE(game->Poll(&f));
  EXPECT_FALSE(game->Post({platform::kHostMsgUser, 0, 0}));  // silently dropped
}

TEST(HostChannelTest, ADescriptorThatIsNoConnectedSocketIsRefused) {
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  char spec[16];
  std::snprintf(spec, sizeof(spec), "%x", pipeFds[0]);
  EXPECT_EQ(platform::OpenHostChannel(spec), nullptr);
  close(pipeFds[0]);
  close(pipeFds[1]);
  EXPECT_EQ(platform::HostChannelSpec("-x -wnd=/tmp/a.sock -qel"), "/tmp/a.sock");
  EXPECT_EQ(platform::HostChannelSpec("-qel"), "");
}

TEST(HostChannelTest, LoopbackKeepsWhatWasPosted) {
  platform::LoopbackHostChannel loop;
  loop.Post({platform::kHostMsgUser, 1, 2});
  EXPECT_EQ(loop.TakePosted().size(), 1u);
  EXPECT_TRUE(loop.TakePosted().empty());
  platform::HostFrame f;
  EXPECT_FALSE(loop.Poll(&f));
  loop.Inject({platform::kHostMsgUser, 9, 0});
  ASSERT_TRUE(loop.Poll(&f));
  EXPECT_EQ(f.wParam, 9u);
}

}  // namespace
