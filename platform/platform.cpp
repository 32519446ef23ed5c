/*
 * Wraps Linux, POSIX and SDL calls in small functions that report failure through an empty string,
 * null, false or a fallback instead of throwing an error of their own. Three pieces of shared
 * state sit behind mutexes: the time scale, the library folder override and the message box
 * handler. Optional libraries pass through one chain, from name mapping to a path in a chosen
 * folder to an absolute load. Message boxes go to the handler if one is set, then to SDL, then to
 * stderr.
 */
#include "platform/platform.h"

#include <SDL.h>
#include <dlfcn.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <sys/random.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <thread>

namespace platform {

// --- Process paths -------------------------------------------------------------------------

std::string ExecutablePath() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
  if (n <= 0) return std::string();
  // readlink adds no terminating NUL, so the string must be built from the returned length.
  return std::string(buf, static_cast<size_t>(n));
}

std::string ExecutableFolder() {
  std::string path = ExecutablePath();
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return std::string();
  // For a program directly in the root, such as "/tool", cutting at the slash would give an empty
  // string, which callers take as unknown.
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string CurrentFolder() {
  char buf[PATH_MAX];
  if (!getcwd(buf, sizeof(buf))) return std::string();
  return std::string(buf);
}

// --- Timers --------------------------------------------------------------------------------

namespace {

uint64_t SteadyMs() {
  using namespace std::chrono;
  return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// The scaled clock: anchor + (steady - steadyAnchor) * scale, re-anchored at each change.
struct TimeScaleState {
  std::mutex lock;
  unsigned scale = 1;
  uint64_t steadyAnchor = 0;
  uint64_t anchor = 0;
};
TimeScaleState& ScaleState() {
  static TimeScaleState state;
  return state;
}
// Lets the clock skip the mutex until a scale has been set. While it is false, scaled time and
// steady time are the same.
std::atomic<bool> gScaled{false};

// The caller holds s.lock. With both anchors at 1000 and a scale of 10, a steady time of 1050
// gives 1000 + 50 * 10 = 1500.
uint64_t ScaledMs(TimeScaleState& s, uint64_t steady) { return s.anchor + (steady - s.steadyAnchor) * s.scale; }

}  // namespace

// The cast keeps the low 32 bits, so the value wraps after about 49.7 days; compare two readings
// by unsigned difference.
uint32_t TimeGetTime() {
  const uint64_t steady = SteadyMs();
  if (!gScaled.load(std::memory_order_acquire)) return static_cast<uint32_t>(steady);
  TimeScaleState& s = ScaleState();
  std::lock_guard<std::mutex> hold(s.lock);
  return static_cast<uint32_t>(ScaledMs(s, steady));
}

void SetTimeScaleForTests(unsigned scale) {
  if (scale == 0) scale = 1;
  TimeScaleState& s = ScaleState();
  std::lock_guard<std::mutex> hold(s.lock);
  const uint64_t steady = SteadyMs();
  // The current reading is taken with the old scale and anchors before they are overwritten, so
  // the new rate starts from the time already shown.
  s.anchor = gScaled.load() ? ScaledMs(s, steady) : steady;
  s.steadyAnchor = steady;
  s.scale = scale;
  // Going back to scale 1 does not clear the flag if the clock has moved ahead. After 50 ms at
  // scale 10 it is 450 ms ahead of steady time, and dropping the offset would turn it back.
  gScaled.store(scale != 1 || s.anchor != steady, std::memory_order_release);
}

unsigned TimeScale() {
  if (!gScaled.load(std::memory_order_acquire)) return 1;
  TimeScaleState& s = ScaleState();
  std::lock_guard<std::mutex> hold(s.lock);
  return s.scale;
}

unsigned TimeBeginPeriod(unsigned) { return 0; }
unsigned TimeEndPeriod(unsigned) { return 0; }

void SleepMs(unsigned ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// --- Identity ------------------------------------------------------------------------------

void CreateGuid(uint8_t out[16]) {
  size_t got = 0;
  // getrandom may deliver fewer bytes than asked for, so the loop goes on from where it stopped. A
  // failure leaves it, and the bytes already received are kept.
  while (got < 16) {
    ssize_t n = getrandom(out + got, 16 - got, 0);
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  if (got < 16) {
    // The generator is shared by all callers and changes with each draw, hence the mutex. It is
    // seeded once, on the first fallback.
    static std::mutex m;
    static std::mt19937_64 gen(std::random_device{}() ^
                               static_cast<uint64_t>(
                                   std::chrono::high_resolution_clock::now().time_since_epoch().count()));
    std::lock_guard<std::mutex> lock(m);
    for (size_t i = got; i < 16; ++i) out[i] = static_cast<uint8_t>(gen());
  }
  // Only the upper four bits here and the upper two of byte 8 are fixed: 0xAB becomes 0x4B, and
  // 0xFF in byte 8 becomes 0xBF. The other 122 bits stay as generated.
  out[6] = static_cast<uint8_t>((out[6] & 0x0F) | 0x40);  // version 4
  out[8] = static_cast<uint8_t>((out[8] & 0x3F) | 0x80);  // RFC 4122 variant
}

bool FirstAdapterAddress(uint8_t out[6]) {
  struct ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return false;
  bool found = false;
  for (struct ifaddrs* it = list; it && !found; it = it->ifa_next) {
    // An interface can be listed without an address, so the null test must come first. AF_PACKET
    // entries are the ones that carry the hardware address.
    if (!it->ifa_addr || it->ifa_addr->sa_family != AF_PACKET) continue;
    if (it->ifa_flags & IFF_LOOPBACK) continue;
    auto* ll = reinterpret_cast<struct sockaddr_ll*>(it->ifa_addr);
    if (ll->sll_halen != 6) continue;
    bool allZero = true;
    for (int i = 0; i < 6; ++i) allZero = allZero && ll->sll_addr[i] == 0;
    if (allZero) continue;
    std::memcpy(out, ll->sll_addr, 6);
    found = true;
  }
  // ll points into this list, so the address has to be copied out before the list is freed.
  freeifaddrs(list);
  return found;
}

// --- Optional shared libraries -------------------------------------------------------------

namespace {
std::mutex gLibMutex;
std::string gLibFolderOverride;
}  // namespace

void SetLibraryFolderForTesting(const std::string& folder) {
  std::lock_guard<std::mutex> lock(gLibMutex);
  gLibFolderOverride = folder;
}

// Both slash kinds end a folder part, and the extension is matched in any case while the base name
// keeps its own: "dir\KOB.DLL" becomes "KOB.so". A name ending in a slash gives an empty result,
// which LibraryPathFor turns into an empty path.
std::string MapLibraryName(const std::string& windowsName) {
  std::string name = windowsName;
  size_t sep = name.find_last_of("/\\");
  if (sep != std::string::npos) name = name.substr(sep + 1);
  // Without this test, size() - 4 would wrap round for a shorter name.
  if (name.size() >= 4) {
    std::string ext = name.substr(name.size() - 4);
    for (char& c : ext) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    if (ext == ".dll") name = name.substr(0, name.size() - 4) + ".so";
  }
  return name;
}

std::string LibraryPathFor(const std::string& windowsName) {
  std::string folder;
  {
    // The override is copied under the lock, which is released before the file system is asked for
    // the executable's folder.
    std::lock_guard<std::mutex> lock(gLibMutex);
    folder = gLibFolderOverride;
  }
  if (folder.empty()) folder = ExecutableFolder();
  if (folder.empty()) return std::string();
  std::string name = MapLibraryName(windowsName);
  if (name.empty() || name == "." || name == "..") return std::string();
  if (folder.back() != '/') folder += '/';
  return folder + name;
}

LibraryHandle LoadLibraryAbsolute(const std::string& absolutePath) {
  // dlopen searches the system's library path for a name without a slash; demanding a leading '/'
  // rules that out. The empty test also covers a failed LibraryPathFor.
  if (absolutePath.empty() || absolutePath[0] != '/') return nullptr;
  if (access(absolutePath.c_str(), R_OK) != 0) return nullptr;
  // RTLD_NOW makes an unresolved function fail the load here instead of at its first call.
  // RTLD_LOCAL keeps the library's symbols from resolving references in libraries loaded later.
  return dlopen(absolutePath.c_str(), RTLD_NOW | RTLD_LOCAL);
}

LibraryHandle LoadOptionalLibrary(const std::string& windowsName) {
  return LoadLibraryAbsolute(LibraryPathFor(windowsName));
}

void* LibrarySymbol(LibraryHandle lib, const char* name) {
  if (!lib || !name) return nullptr;
  return dlsym(lib, name);
}

void FreeLibrary(LibraryHandle lib) {
  if (lib) dlclose(lib);
}

// --- Text conversion -----------------------------------------------------------------------

std::u16string Utf8ToUtf16(const char* s, size_t n) {
  std::u16string out;
  if (!s) return out;
  // No UTF-8 sequence yields more UTF-16 units than it has bytes, so n units are enough.
  out.reserve(n);
  const auto* p = reinterpret_cast<const unsigned char*>(s);
  size_t i = 0;
  while (i < n) {
    uint32_t c = p[i];
    int extra = 0;
    // Smallest code point that needs this sequence length. A lower result is an overlong form and
    // is rejected below, as C0 80 is for U+0000.
    uint32_t minValue = 0;
    if (c < 0x80) {
      extra = 0;
    } else if ((c & 0xE0) == 0xC0) {
      extra = 1; c &= 0x1F; minValue = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2; c &= 0x0F; minValue = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3; c &= 0x07; minValue = 0x10000;
    } else {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    size_t j = 1;
    bool ok = true;
    for (; j <= static_cast<size_t>(extra); ++j) {
      // The length test comes first, so a sequence cut off by the end of the input is not read
      // past n.
      if (i + j >= n || (p[i + j] & 0xC0) != 0x80) { ok = false; break; }
      c = (c << 6) | (p[i + j] & 0x3F);
    }
    if (!ok || c < minValue || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
      out.push_back(0xFFFD);
      // A complete but forbidden sequence is skipped whole. A broken one is skipped up to the byte
      // that broke it, which is then decoded afresh: E2 82 41 gives U+FFFD and 'A'.
      i += ok ? j : (j > 1 ? j : 1);
      continue;
    }
    i += j;
    if (c >= 0x10000) {
      // The remaining 20 bits are split in two halves: U+1F600 leaves 0xF600, whose upper part
      // 0x3D gives D83D and lower part 0x200 gives DE00.
      c -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
  }
  return out;
}

std::u16string Utf8ToUtf16(const std::string& utf8) { return Utf8ToUtf16(utf8.data(), utf8.size()); }

// The lead byte tells the length and each following byte holds six bits: 0x20AC becomes E2 82 AC.
// Surrogates are not checked here; Utf16ToUtf8 replaces lone ones before calling.
static void AppendUtf8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::string Utf16ToUtf8(const char16_t* s, size_t n) {
  std::string out;
  if (!s) return out;
  out.reserve(n * 2);
  for (size_t i = 0; i < n; ++i) {
    uint32_t c = s[i];
    // The i + 1 < n test keeps a high surrogate at the very end from reading beyond the input; it
    // then counts as a lone one.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    AppendUtf8(out, c);
  }
  return out;
}

std::string Utf16ToUtf8(const std::u16string& utf16) {
  return Utf16ToUtf8(utf16.data(), utf16.size());
}

size_t Utf16Length(const char16_t* s) {
  if (!s) return 0;
  size_t n = 0;
  while (s[n]) ++n;
  return n;
}

// --- Message boxes -------------------------------------------------------------------------

namespace {
std::mutex gBoxMutex;
MessageBoxHandler gBoxHandler;

// The low four bits hold the button set. OK/Cancel also answers OK.
int DefaultAnswer(unsigned flags) { return (flags & 0xF) == kMbYesNo ? kIdYes : kIdOk; }

bool DisplayAvailable() {
  const char* driver = getenv("SDL_VIDEODRIVER");
  // These SDL drivers show nothing on screen, so they overrule a display named in the environment.
  if (driver && (strcmp(driver, "offscreen") == 0 || strcmp(driver, "dummy") == 0)) return false;
  const char* x = getenv("DISPLAY");
  const char* w = getenv("WAYLAND_DISPLAY");
  return (x && *x) || (w && *w);
}

int DefaultMessageBox(const std::string& text, const std::string& caption, unsigned flags) {
  if (DisplayAvailable()) {
    Uint32 sdlFlags = SDL_MESSAGEBOX_INFORMATION;
    // The icon values share bits (0x30 is 0x10 | 0x20), so the whole field is compared, not single
    // bits. Question and information icons both keep the SDL information type.
    unsigned icon = flags & 0xF0;
    if (icon == kMbIconError) sdlFlags = SDL_MESSAGEBOX_ERROR;
    else if (icon == kMbIconWarning) sdlFlags = SDL_MESSAGEBOX_WARNING;
    SDL_MessageBoxButtonData buttons[2];
    int count = 0;
    unsigned kind = flags & 0xF;
    if (kind == kMbYesNo) {
      buttons[0] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, kIdYes, "Yes"};
      buttons[1] = {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, kIdNo, "No"};
      count = 2;
    } else if (kind == kMbOkCancel) {
      buttons[0] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, kIdOk, "OK"};
      buttons[1] = {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, kIdCancel, "Cancel"};
      count = 2;
    } else {
      buttons[0] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT,
                    kIdOk, "OK"};
      count = 1;
    }
    SDL_MessageBoxData data{};
    data.flags = sdlFlags;
    data.window = nullptr;
    data.title = caption.c_str();
    data.message = text.c_str();
    data.numbuttons = count;
    data.buttons = buttons;
    int pressed = -1;
    // SDL gives -1 when the box is closed without a button. That case, like a failed call, goes on
    // to stderr and the default answer.
    if (SDL_ShowMessageBox(&data, &pressed) == 0 && pressed >= 0) return pressed;
  }
  fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
  fflush(stderr);
  return DefaultAnswer(flags);
}
}  // namespace

int MessageBox(const std::string& text, const std::string& caption, unsigned flags) {
  MessageBoxHandler handler;
  {
    std::lock_guard<std::mutex> lock(gBoxMutex);
    // The handler is copied and called outside the lock, so it may itself call MessageBox or
    // SetMessageBoxHandler without a deadlock.
    handler = gBoxHandler;
  }
  if (handler) return handler(text, caption, flags);
  return DefaultMessageBox(text, caption, flags);
}

void SetMessageBoxHandler(MessageBoxHandler handler) {
  std::lock_guard<std::mutex> lock(gBoxMutex);
  gBoxHandler = std::move(handler);
}

}  // namespace platform
