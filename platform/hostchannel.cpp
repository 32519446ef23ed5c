/*
 * Moves fixed-size frames over local stream sockets, for the game's end and for the host's. The
 * text found by HostChannelSpec goes to OpenHostChannel, which yields a channel owning one
 * descriptor; SetHostChannel can then make it the process-wide one. On the game's end, received
 * bytes collect in a buffer from which Poll cuts whole frames, and a send waits only to finish a
 * frame already begun. HostEndpoint uses blocking calls and timeouts instead, and needs Listen and
 * Accept, or MakePair, before frames can pass.
 */
#include "platform/hostchannel.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

namespace platform {

namespace {

void PutWord(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

// Each byte is widened before its shift: as a plain int, a top byte of 0x80 or more would reach
// the sign bit.
uint32_t GetWord(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

void Encode(const HostFrame& f, uint8_t out[kHostFrameSize]) {
  PutWord(out, f.message);
  PutWord(out + 4, f.wParam);
  PutWord(out + 8, f.lParam);
}

HostFrame Decode(const uint8_t* in) {
  HostFrame f;
  f.message = GetWord(in);
  f.wParam = GetWord(in + 4);
  f.lParam = GetWord(in + 8);
  return f;
}

void SetNonBlocking(int fd) {
  // The old flags are read first so that only O_NONBLOCK is added. Close-on-exec keeps a child
  // process from holding a copy that would leave the connection open after the game closed its
  // own.
  int flags = ::fcntl(fd, F_GETFL, 0);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  ::fcntl(fd, F_SETFD, FD_CLOEXEC);
}

// Fills a socket address from a path ("@name" = abstract namespace). False when too long.
bool MakeAddress(const std::string& spec, sockaddr_un* addr, socklen_t* len) {
  std::memset(addr, 0, sizeof(*addr));
  addr->sun_family = AF_UNIX;
  if (spec.size() >= sizeof(addr->sun_path)) return false;
  std::memcpy(addr->sun_path, spec.data(), spec.size());
  // An abstract name starts with a NUL and is measured by its length, so no end NUL is counted:
  // with a two-byte family field "@name" gives 2 + 5 = 7, while "/tmp/a" gives 2 + 6 + 1 = 9.
  if (spec[0] == '@') addr->sun_path[0] = '\0';
  *len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + spec.size() +
                                (spec[0] == '@' ? 0 : 1));
  return true;
}

bool SendAll(int fd, const uint8_t* data, size_t n) {
  size_t done = 0;
  while (done < n) {
    ssize_t r = ::send(fd, data + done, n - done, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (r > 0) {
      done += static_cast<size_t>(r);
      continue;
    }
    if (r < 0 && errno == EINTR) continue;
    // With nothing sent yet, a full buffer refuses the frame whole and the stream stays aligned.
    // Once, say, 5 of 12 bytes are out, the reader would take the next frame's bytes for the
    // missing 7, so room is worth a wait of up to 100 ms.
    if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && done > 0) {
      // Never leave half a frame behind: wait briefly for room.
      pollfd p{fd, POLLOUT, 0};
      if (::poll(&p, 1, 100) > 0) continue;
    }
    return false;
  }
  return true;
}

// A connected stream socket.
class SocketHostChannel : public HostChannel {
 public:
  explicit SocketHostChannel(int fd) : fd_(fd) { SetNonBlocking(fd_); }
  ~SocketHostChannel() override { CloseSocket(); }

  bool Post(const HostFrame& frame) override {
    if (!alive_) return false;
    uint8_t bytes[kHostFrameSize];
    Encode(frame, bytes);
    if (!SendAll(fd_, bytes, sizeof(bytes))) {
      if (errno == EPIPE || errno == ECONNRESET || errno == ENOTCONN) alive_ = false;
      return false;
    }
    return true;
  }

  bool Poll(HostFrame* out) override {
    // Drain does nothing once the peer is gone, so frames that arrived before a hang-up can still
    // be taken here. An incomplete frame stays in the buffer until its rest comes.
    Drain();
    if (in_.size() - head_ < static_cast<size_t>(kHostFrameSize)) return false;
    *out = Decode(reinterpret_cast<const uint8_t*>(in_.data()) + head_);
    head_ += kHostFrameSize;
    // Frames are taken from the front by an offset; the consumed part is dropped only once it
    // is the larger part, so taking n frames copies O(n) bytes in all.
    if (head_ == in_.size()) {
      in_.clear();
      head_ = 0;
    } else if (head_ >= 4096 && head_ * 2 >= in_.size()) {
      // With 65,520 bytes buffered and no more arriving, this first runs after 2,730 frames, at
      // head_ = 32,760, and moves the other half to the front.
      in_.erase(0, head_);
      head_ = 0;
    }
    return true;
  }

  bool IsAlive() override {
    if (alive_) Drain();
    return alive_;
  }

 private:
  // Reads whatever is waiting; a hang-up or error marks the peer gone. A peer that sends more
  // than the bound ahead of what was taken is cut off.
  void Drain() {
    if (!alive_) return;
    char buffer[4096];
    for (;;) {
      size_t waiting = in_.size() - head_;
      // Reaching the bound already counts as too much, since the reads below can fill up to it but
      // not pass it. Unlike after a hang-up, the frames still buffered are thrown away.
      if (waiting >= kHostReceiveLimit) {
        CloseSocket();
        in_.clear();
        head_ = 0;
        return;
      }
      // At least 1 here, so a recv result of 0 can only mean that the peer closed. With 65,000
      // bytes waiting the room is 536.
      size_t room = std::min(sizeof(buffer), kHostReceiveLimit - waiting);
      ssize_t r = ::recv(fd_, buffer, room, MSG_DONTWAIT);
      if (r > 0) {
        in_.append(buffer, static_cast<size_t>(r));
        continue;
      }
      if (r == 0) {
        alive_ = false;
        return;
      }
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) alive_ = false;
      return;
    }
  }

  void CloseSocket() {
    alive_ = false;
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

  // Owned by this object. A hang-up clears alive_ but leaves the descriptor open; CloseSocket sets
  // it to -1, so a second call closes nothing.
  int fd_;
  bool alive_ = true;
  std::string in_;
  size_t head_ = 0;  // start of the first frame not yet taken
};

std::unique_ptr<HostChannel>& CurrentChannel() {
  static std::unique_ptr<HostChannel> channel;
  return channel;
}

}  // namespace

std::string HostChannelSpec(const char* commandLine) {
  if (!commandLine) return std::string();
  const char* p = std::strstr(commandLine, "-wnd=");
  if (!p) return std::string();
  p += 5;
  const char* end = std::strchr(p, ' ');
  return end ? std::string(p, static_cast<size_t>(end - p)) : std::string(p);
}

std::unique_ptr<HostChannel> OpenHostChannel(const std::string& spec) {
  if (spec.empty()) return nullptr;
  if (spec[0] == '/' || spec[0] == '@') {
    sockaddr_un addr;
    socklen_t len = 0;
    if (!MakeAddress(spec, &addr, &len)) return nullptr;
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return nullptr;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0) {
      ::close(fd);
      return nullptr;
    }
    return std::unique_ptr<HostChannel>(new SocketHostChannel(fd));
  }
  // An inherited descriptor, written in hexadecimal; it must be a connected stream socket.
  unsigned int value = 0;
  if (std::sscanf(spec.c_str(), "%x", &value) != 1 || value == 0 || value > 0xFFFFu) {
    return nullptr;
  }
  int fd = static_cast<int>(value);
  int type = 0;
  socklen_t typeLen = sizeof(type);
  // The call fails on a descriptor that is no socket, such as a pipe, and getpeername below fails
  // on a socket without a peer. A refused descriptor stays open and remains the caller's; only the
  // channel built at the end takes it over.
  if (::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &typeLen) != 0 || type != SOCK_STREAM) {
    return nullptr;
  }
  sockaddr_storage peer;
  socklen_t peerLen = sizeof(peer);
  if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLen) != 0) return nullptr;
  return std::unique_ptr<HostChannel>(new SocketHostChannel(fd));
}

bool LoopbackHostChannel::Post(const HostFrame& frame) {
  std::lock_guard<std::mutex> lock(mutex_);
  posted_.push_back(frame);
  return true;
}

bool LoopbackHostChannel::Poll(HostFrame* out) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (incoming_.empty()) return false;
  *out = incoming_.front();
  incoming_.pop_front();
  return true;
}

void LoopbackHostChannel::Inject(const HostFrame& frame) {
  std::lock_guard<std::mutex> lock(mutex_);
  incoming_.push_back(frame);
}

std::deque<HostFrame> LoopbackHostChannel::TakePosted() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::deque<HostFrame> out;
  // Swapping under the lock empties posted_ in one step, so a frame posted from another thread is
  // neither lost nor returned twice.
  out.swap(posted_);
  return out;
}

// The pointer is borrowed and dangles once SetHostChannel replaces the channel.
HostChannel* GetHostChannel() { return CurrentChannel().get(); }

void SetHostChannel(std::unique_ptr<HostChannel> channel) { CurrentChannel() = std::move(channel); }

// --- HostEndpoint ----------------------------------------------------------------------------

HostEndpoint::HostEndpoint() = default;

HostEndpoint::~HostEndpoint() {
  Close();
  if (listenFd_ >= 0) ::close(listenFd_);
  if (!path_.empty() && path_[0] == '/') ::unlink(path_.c_str());
}

bool HostEndpoint::Listen(const std::string& path) {
  sockaddr_un addr;
  socklen_t len = 0;
  if (path.empty() || !MakeAddress(path, &addr, &len)) return false;
  if (path[0] == '/') ::unlink(path.c_str());
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(fd, 4) != 0) {
    ::close(fd);
    return false;
  }
  listenFd_ = fd;
  path_ = path;
  return true;
}

int HostEndpoint::MakePair() {
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return -1;
  Close();
  fd_ = fds[0];
  ::fcntl(fd_, F_SETFD, FD_CLOEXEC);
  // This end is left without close-on-exec, so that a game started by exec can inherit it.
  return fds[1];
}

bool HostEndpoint::Accept(int timeoutMs) {
  // An existing connection is kept. Close leaves the listening socket open, so a later Accept can
  // take the next game.
  if (fd_ >= 0) return true;
  if (listenFd_ < 0) return false;
  pollfd p{listenFd_, POLLIN, 0};
  if (::poll(&p, 1, timeoutMs) <= 0) return false;
  int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) return false;
  fd_ = fd;
  return true;
}

bool HostEndpoint::SendFrame(const HostFrame& frame) {
  if (fd_ < 0) return false;
  uint8_t bytes[kHostFrameSize];
  Encode(frame, bytes);
  size_t done = 0;
  while (done < sizeof(bytes)) {
    ssize_t r = ::send(fd_, bytes + done, sizeof(bytes) - done, MSG_NOSIGNAL);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    done += static_cast<size_t>(r);
  }
  return true;
}

bool HostEndpoint::SendRequest(uint32_t number) {
  HostFrame f;
  f.message = kHostMsgUser;
  f.wParam = number;
  return SendFrame(f);
}

bool HostEndpoint::ReadFrame(HostFrame* out, int timeoutMs) {
  if (fd_ < 0) return false;
  uint8_t bytes[kHostFrameSize];
  size_t done = 0;
  while (done < sizeof(bytes)) {
    pollfd p{fd_, POLLIN, 0};
    int r = ::poll(&p, 1, timeoutMs);
    if (r <= 0) {
      if (r < 0 && errno == EINTR) continue;
      return false;  // a frame is never split by the sender, so nothing is lost
    }
    ssize_t n = ::recv(fd_, bytes + done, sizeof(bytes) - done, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  *out = Decode(bytes);
  return true;
}

// The timeout applies to each wait for data, not to the whole text. Characters gathered before a
// timeout stay in pending_, and the next call goes on from them.
bool HostEndpoint::ReadCommand(std::string* text, int timeoutMs, int* chunks) {
  HostFrame f;
  while (ReadFrame(&f, timeoutMs)) {
    if (f.message != kHostMsgUser) continue;
    uint8_t bytes[8];
    PutWord(bytes, f.wParam);
    PutWord(bytes + 4, f.lParam);
    ++pendingChunks_;
    // The words 0x64636261 and 0x00676665 give "abcdefg" and its NUL in one chunk; bytes after the
    // NUL are dropped. A text of 8 characters needs a second chunk for the NUL.
    for (uint8_t b : bytes) {
      if (b == 0) {
        *text = pending_;
        if (chunks) *chunks = pendingChunks_;
        pending_.clear();
        pendingChunks_ = 0;
        return true;
      }
      pending_ += static_cast<char>(b);
    }
  }
  return false;
}

void HostEndpoint::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

}  // namespace platform
