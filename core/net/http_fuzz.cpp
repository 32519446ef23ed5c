// Fuzzes HTTP response handling: a loopback server answers each request with the input's
// bytes; the request must end (done or failed) with a body within the limit.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/net/http.h"

namespace {

int g_listen = -1;
int g_port = 0;

bool SetUpOnce() {
  g_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (g_listen < 0 || ::bind(g_listen, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 ||
      ::listen(g_listen, 8) != 0) {
    std::abort();
  }
  socklen_t len = sizeof(addr);
  ::getsockname(g_listen, reinterpret_cast<sockaddr*>(&addr), &len);
  g_port = ntohs(addr.sin_port);
  // A request that the response leaves hanging ends here.
  TSimpleHttp::SetTimeLimitForTesting(1000);
  return true;
}

// Serves one waiting connection (up to waitMs for it): reads the request head, sends the
// bytes, closes. False when none came.
bool ServeOne(const uint8_t* data, size_t size, int waitMs) {
  pollfd p{g_listen, POLLIN, 0};
  if (::poll(&p, 1, waitMs) <= 0) return false;
  int fd = ::accept(g_listen, nullptr, nullptr);
  if (fd < 0) return false;
  std::string request;
  char buffer[2048];
  while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
    pollfd q{fd, POLLIN, 0};
    if (::poll(&q, 1, 1000) <= 0) break;
    ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
    if (n <= 0) break;
    request.append(buffer, static_cast<size_t>(n));
  }
  size_t done = 0;
  while (done < size) {
    ssize_t n = ::send(fd, data + done, size - done, MSG_NOSIGNAL);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  ::shutdown(fd, SHUT_WR);
  ::close(fd);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = SetUpOnce();
  (void)ready;
  bool post = size > 0 && (data[0] & 1) != 0;
  TSimpleHttp http;
  http.SetRequest(str(("http://127.0.0.1:" + std::to_string(g_port) + "/f").c_str()), post,
                  post ? "a=1" : nullptr);
  http.Start(0);
  // Every connection gets the same answer (a redirect may come back for more).
  ServeOne(data, size, 2000);
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (http.GetStatus() == TSimpleHttp::kRunning && std::chrono::steady_clock::now() < end) {
    ServeOne(data, size, 1);
  }
  if (http.GetStatus() == TSimpleHttp::kRunning) std::abort();  // the time limit did not hold
  if (http.GetResponse().size() > kHttpMaxBodyBytes) std::abort();
  return 0;
}
