#pragma once
// The host channel: the link between an embedded game and the program that hosts it (a web
// portal's player). On Linux the host starts the game with "-wnd=" naming a local socket:
//   "-wnd=/path/to/socket"   a Unix domain socket the host listens on (the game connects)
//   "-wnd=@name"             the same in the abstract socket namespace
//   "-wnd=<hex>"             an inherited, already connected stream socket descriptor
// Both directions carry fixed 12-byte frames {message, wParam, lParam}, three little-endian
// 32-bit words, in the shape of the window messages the two sides exchanged elsewhere.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

namespace platform {

// The message numbers of the frames.
constexpr uint32_t kHostMsgUser = 0x0400;  // commands (game -> host), requests (host -> game)

struct HostFrame {
  uint32_t message = 0;
  uint32_t wParam = 0;
  uint32_t lParam = 0;
};
constexpr int kHostFrameSize = 12;

// Bytes a channel keeps received ahead of what was taken: a host that sends more is cut off
// (the channel then reports it gone).
constexpr size_t kHostReceiveLimit = 64 * 1024;

class HostChannel {
 public:
  virtual ~HostChannel() = default;
  // Sends one frame without blocking; false (silently) when the peer is gone.
  virtual bool Post(const HostFrame& frame) = 0;
  // Takes one received frame without blocking; false when none is waiting.
  virtual bool Poll(HostFrame* out) = 0;
  // True while the peer is there (no hang-up or error seen).
  virtual bool IsAlive() = 0;
};

// Opens the channel named by the text after "-wnd=" (up to the first blank). Null when the
// text names no live host.
std::unique_ptr<HostChannel> OpenHostChannel(const std::string& spec);
// The value text of "-wnd=" in a command line (up to the first blank); empty when absent.
std::string HostChannelSpec(const char* commandLine);

// A channel to ourselves ("--axtest": the game window stands for the host). Posted frames are
// kept for inspection; frames queued with Inject are received by Poll.
class LoopbackHostChannel : public HostChannel {
 public:
  bool Post(const HostFrame& frame) override;
  bool Poll(HostFrame* out) override;
  bool IsAlive() override { return true; }
  void Inject(const HostFrame& frame);
  // Frames posted so far, oldest first; the call empties the list.
  std::deque<HostFrame> TakePosted();

 private:
  std::mutex mutex_;
  std::deque<HostFrame> posted_;
  std::deque<HostFrame> incoming_;
};

// The process-wide channel of the running game (null when not embedded). The setter takes
// ownership and drops any earlier channel.
HostChannel* GetHostChannel();
void SetHostChannel(std::unique_ptr<HostChannel> channel);

// --- The host side (tests, tools) --------------------------------------------------------
// A host endpoint: listens on a socket path, accepts the game, reads its commands and sends
// requests. Commands are the game's texts rebuilt from consecutive 8-byte chunks.
class HostEndpoint {
 public:
  HostEndpoint();
  ~HostEndpoint();
  HostEndpoint(const HostEndpoint&) = delete;
  HostEndpoint& operator=(const HostEndpoint&) = delete;

  // Listens on a filesystem socket path (an old socket file is removed first).
  bool Listen(const std::string& path);
  // Makes a connected pair; the returned descriptor is the game's end (for "-wnd=<hex>").
  // The caller owns it.
  int MakePair();
  // Waits up to timeoutMs for the game to connect (listening endpoints only).
  bool Accept(int timeoutMs);
  bool IsConnected() const { return fd_ >= 0; }
  // Sends a host request (a frame with kHostMsgUser and wParam = number).
  bool SendRequest(uint32_t number);
  bool SendFrame(const HostFrame& frame);
  // Waits up to timeoutMs for the next frame.
  bool ReadFrame(HostFrame* out, int timeoutMs);
  // Waits up to timeoutMs for the next complete command text (the chunks up to the NUL).
  // Frames of other messages are skipped. *chunks gets the number of frames it took.
  bool ReadCommand(std::string* text, int timeoutMs, int* chunks = nullptr);
  // Drops the connection (the game then sees its host gone).
  void Close();
  const std::string& Path() const { return path_; }

 private:
  int listenFd_ = -1;
  int fd_ = -1;
  std::string path_;
  std::string pending_;
  int pendingChunks_ = 0;
};

}  // namespace platform
