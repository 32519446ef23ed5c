/*
 * Checks the channel from both ends inside one process, over real sockets and the loopback. Some
 * tests pair OpenHostChannel with a HostEndpoint; others keep a raw descriptor as the host, so
 * that they can send many frames in one block. They cover byte order, delivery after a hang-up,
 * the receive bound, the order of frames and the refusal of unsuitable descriptors.
 */
#include "platform/hostchannel.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

namespace {

TEST(HostChannelTest, FramesCrossBothWaysOverASocketPath) {
  platform::HostEndpoint host;
  // The process id keeps test runs at the same time apart, and an abstract name leaves no file
  // behind.
  std::string path = "@tb-hostchannel-test-" + std::to_string(getpid());
  ASSERT_TRUE(host.Listen(path));
  // Connecting works before Accept is called because the listening socket queues the connection.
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
  // Polls for about 100 ms at most. Both frames were sent before the loop, so the second can be
  // taken below without another wait.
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
  // This call itself reads the waiting request into the buffer and then meets the end of the
  // stream. The channel is therefore gone while Poll still has one frame to give.
  EXPECT_FALSE(game->IsAlive());
  platform::HostFrame f;
  ASSERT_TRUE(game->Poll(&f));
  EXPECT_EQ(f.wParam, 5u);
  EXPECT_FALSE(game->Poll(&f));
  EXPECT_FALSE(game->Post({platform::kHostMsgUser, 0, 0}));  // silently dropped
}

// A game channel over one end of a new socket pair; *hostFd gets the other end.
std::unique_ptr<platform::HostChannel> RawPairChannel(int* hostFd) {
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return nullptr;
  *hostFd = fds[0];
  char spec[16];
  std::snprintf(spec, sizeof(spec), "%x", fds[1]);
  // The channel takes over fds[1]; the test must close *hostFd itself.
  return platform::OpenHostChannel(spec);
}

// Builds the bytes apart from the channel's own encoder, so a wrong byte order there would show.
// 0x0400 becomes 00 04 00 00.
std::string FrameBytes(uint32_t message, uint32_t wParam, uint32_t lParam) {
  std::string out;
  for (uint32_t v : {message, wParam, lParam}) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  }
  return out;
}

TEST(HostChannelTest, AHostFloodingFramesIsCutOffAtTheBound) {
  int host = -1;
  std::unique_ptr<platform::HostChannel> game = RawPairChannel(&host);
  ASSERT_NE(game, nullptr);
  // The host sends frames without pause while the game reads once: far more than the bound.
  std::atomic<size_t> sent{0};
  std::thread flood([&] {
    std::string block;
    for (int i = 0; i < 4096; ++i) block += FrameBytes(platform::kHostMsgUser, 1, 0);
    while (sent < (size_t(100) << 20)) {
      ssize_t n = ::send(host, block.data(), block.size(), MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += size_t(n);
    }
  });
  while (sent < 2 * platform::kHostReceiveLimit) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  platform::HostFrame f;
  // One call is enough: at least 128 KiB has been sent by now, and the channel reads on until it
  // holds 64 KiB, then closes its end.
  game->Poll(&f);
  EXPECT_FALSE(game->IsAlive());
  flood.join();  // the host's sends fail once the game closed its end
  EXPECT_LT(sent.load(), size_t(100) << 20);
  int taken = 0;
  while (game->Poll(&f)) ++taken;
  EXPECT_LE(size_t(taken) * platform::kHostFrameSize, platform::kHostReceiveLimit);
  ::close(host);
}

TEST(HostChannelTest, ManyWaitingFramesAreTakenInOrder) {
  int host = -1;
  std::unique_ptr<platform::HostChannel> game = RawPairChannel(&host);
  ASSERT_NE(game, nullptr);
  // 65,536 / 12 - 1 = 5,460 frames, or 65,520 bytes: just under the bound, because reaching it
  // would cut the host off.
  const uint32_t count = platform::kHostReceiveLimit / platform::kHostFrameSize - 1;
  std::string frames;
  for (uint32_t i = 0; i < count; ++i) frames += FrameBytes(platform::kHostMsgUser, 1, i);
  // Nobody reads during this send, so the whole block has to fit into the socket's buffer.
  ASSERT_EQ(::send(host, frames.data(), frames.size(), 0), static_cast<ssize_t>(frames.size()));
  platform::HostFrame f;
  for (uint32_t i = 0; i < count; ++i) {
    ASSERT_TRUE(game->Poll(&f)) << i;
    ASSERT_EQ(f.lParam, i);
  }
  EXPECT_FALSE(game->Poll(&f));
  EXPECT_TRUE(game->IsAlive());
  ::close(host);
}

TEST(HostChannelTest, ADescriptorThatIsNoConnectedSocketIsRefused) {
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  char spec[16];
  std::snprintf(spec, sizeof(spec), "%x", pipeFds[0]);
  // The pipe's end is refused but not closed, so the test still closes both.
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
  // The first call emptied the list. Posted frames also do not come back through Poll; only
  // injected ones do.
  EXPECT_TRUE(loop.TakePosted().empty());
  platform::HostFrame f;
  EXPECT_FALSE(loop.Poll(&f));
  loop.Inject({platform::kHostMsgUser, 9, 0});
  ASSERT_TRUE(loop.Poll(&f));
  EXPECT_EQ(f.wParam, 9u);
}

}  // namespace
