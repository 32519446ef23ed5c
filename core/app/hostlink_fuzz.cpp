// Fuzzes the host link's frames: the input, sent by a host over the host channel, is taken
// frame by frame into the game state (requests, holds and resumes) until the host hangs up.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "core/app/gamestate.h"
#include "core/app/hostlink.h"
#include "core/base/event.h"
#include "platform/hostchannel.h"

namespace {
float g_volume = 0.5f;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = [] {
    SetGameVolumeHooks([] { return g_volume; }, [](float v) { g_volume = v; });
    return true;
  }();
  (void)ready;
  if (size == 0 || size > 60000) return 0;
  ResetHostLinkForTesting();
  DestroyGameState();
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) std::abort();
  char line[32];
  std::snprintf(line, sizeof(line), "-wnd=%x", fds[1]);
  if (!AttachHostWindow(line)) std::abort();
  // The first byte picks the portal mode; the rest is what the host sends before leaving.
  if (data[0] & 1) {
    EnableHostLinkA();
  } else {
    EnableHostLinkB();
  }
  size_t done = 1;
  while (done < size) {
    ssize_t n = ::send(fds[0], data + done, size - done, MSG_NOSIGNAL);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  ::close(fds[0]);
  for (int i = 0; i < 4; ++i) {
    TEvent e{};
    if (HostLinkPumpStep(&e) && e.type == kEventQuit) break;
    if (TGameState* gs = GetGameState()) {
      gs->QueryRestartMode();
      gs->QueryJumpToMenu();
    }
  }
  DetachHostWindow();
  ResetHostLinkForTesting();
  DestroyGameState();
  return 0;
}
