#include "platform/instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace platform {
namespace {

int g_lockFd = -1;
int g_sockFd = -1;
std::string g_sockPath;
pid_t g_owner = 0;  // the process that took the lock (a forked child owns nothing)

uint64_t Fnv1a(const std::string& s) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : s) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

std::string SocketPath(const std::string& name) {
  return RuntimeFolder() + "/" + InstanceFileStem(name) + ".sock";
}

bool FillAddress(const std::string& path, sockaddr_un* addr) {
  std::memset(addr, 0, sizeof(*addr));
  addr->sun_family = AF_UNIX;
  if (path.size() >= sizeof(addr->sun_path)) return false;
  std::memcpy(addr->sun_path, path.c_str(), path.size() + 1);
  return true;
}

}  // namespace

namespace {

// A folder of this user that nobody else can enter, made when missing; empty (with a line on
// stderr) when the path holds something else.
std::string PrivateFolder(const std::string& s) {
  if (mkdir(s.c_str(), 0700) != 0 && errno != EEXIST) {
    std::fprintf(stderr, "Cannot make the runtime folder %s: %s\n", s.c_str(), std::strerror(errno));
    return std::string();
  }
  struct stat st;
  if (lstat(s.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) {
    std::fprintf(stderr, "Refusing the runtime folder %s: not a folder of this user\n", s.c_str());
    return std::string();
  }
  if ((st.st_mode & 077) != 0 && chmod(s.c_str(), 0700) != 0) {
    std::fprintf(stderr, "Refusing the runtime folder %s: open to other users\n", s.c_str());
    return std::string();
  }
  return s;
}

std::string Trimmed(std::string s) {
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

}  // namespace

std::string RuntimeFolder() {
  const char* dir = getenv("XDG_RUNTIME_DIR");
  if (dir && *dir == '/') {
    std::string s = Trimmed(dir);
    struct stat st;
    if (stat(s.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return s;
  }
  // The fallback lies in a folder every user can write to: it must be a real folder of this
  // user that nobody else can enter.
  const char* tmp = getenv("TMPDIR");
  std::string base = Trimmed(tmp && *tmp == '/' ? std::string(tmp) : std::string("/tmp"));
  std::string s = PrivateFolder(base + "/tansybrook-" + std::to_string(static_cast<unsigned long>(geteuid())));
  if (!s.empty()) return s;
  // Something else holds that name (placed by another user, say): a folder in the user's own
  // cache folder, so that nobody can keep the game from starting.
  const char* cache = getenv("XDG_CACHE_HOME");
  const char* home = getenv("HOME");
  std::string cacheBase;
  if (cache && *cache == '/') {
    cacheBase = Trimmed(cache);
  } else if (home && *home == '/') {
    cacheBase = Trimmed(home) + "/.cache";
    mkdir(cacheBase.c_str(), 0700);
  }
  if (cacheBase.empty()) return std::string();
  return PrivateFolder(cacheBase + "/tansybrook-runtime");
}

std::string InstanceFileStem(const std::string& name) {
  std::string readable;
  for (char c : name) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
        c == '_' || c == '-') {
      readable += c;
    }
  }
  if (readable.size() > 40) readable = readable.substr(readable.size() - 40);
  char hash[17];
  std::snprintf(hash, sizeof(hash), "%016llx", static_cast<unsigned long long>(Fnv1a(name)));
  return readable + "-" + hash;
}

bool AcquireInstanceLock(const std::string& name) {
  ReleaseInstanceLock();
  std::string folder = RuntimeFolder();
  if (folder.empty()) return false;
  std::string path = folder + "/" + InstanceFileStem(name) + ".lock";
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return false;
  }
  g_lockFd = fd;
  g_owner = getpid();
  // Holding the lock, any old socket file is stale.
  g_sockPath = SocketPath(name);
  unlink(g_sockPath.c_str());
  sockaddr_un addr;
  if (FillAddress(g_sockPath, &addr)) {
    int s = socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (s >= 0 && bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0) {
      g_sockFd = s;
    } else if (s >= 0) {
      close(s);
    }
  }
  return true;
}

bool SendRaiseRequest(const std::string& name) {
  if (RuntimeFolder().empty()) return false;
  sockaddr_un addr;
  if (!FillAddress(SocketPath(name), &addr)) return false;
  int s = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (s < 0) return false;
  static const char kRaise[] = "raise";
  ssize_t n = sendto(s, kRaise, sizeof(kRaise) - 1, MSG_DONTWAIT,
                     reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
  close(s);
  return n == static_cast<ssize_t>(sizeof(kRaise) - 1);
}

bool PollRaiseRequest() {
  if (g_sockFd < 0) return false;
  char buf[16];
  ssize_t n = recv(g_sockFd, buf, sizeof(buf), MSG_DONTWAIT);
  return n == 5 && std::memcmp(buf, "raise", 5) == 0;
}

void ReleaseInstanceLock() {
  if (g_sockFd >= 0) {
    close(g_sockFd);
    g_sockFd = -1;
    if (g_owner == getpid()) unlink(g_sockPath.c_str());
  }
  if (g_lockFd >= 0) {
    close(g_lockFd);
    g_lockFd = -1;
  }
}

}  // namespace platform
