#pragma once
// The platform layer, first part: process paths, the millisecond clock, GUIDs, the network
// adapter address, optional shared libraries, UTF-8/UTF-16 conversion and message boxes.
// Linux implementation over POSIX and SDL2.
#include <cstdint>
#include <functional>
#include <string>

namespace platform {

// --- Process paths -------------------------------------------------------------------------
// Absolute path of the running executable (from /proc/self/exe); empty when unknown.
std::string ExecutablePath();
// Folder of the running executable, without a trailing '/'; empty when unknown.
std::string ExecutableFolder();
// The process's current working folder, without a trailing '/' (except "/"); empty when unknown.
std::string CurrentFolder();

// --- Timers --------------------------------------------------------------------------------
// Milliseconds since an arbitrary start, wrapping at 2^32 (like timeGetTime).
uint32_t TimeGetTime();
// For tests only (nothing in the program calls it): the clock above runs `scale` times faster
// from now on, without a jump, and the waits for input shorten to match; 1 (the default) is
// real time, 0 counts as 1.
void SetTimeScaleForTests(unsigned scale);
unsigned TimeScale();
// Timer-resolution requests (timeBeginPeriod/timeEndPeriod): accepted, nothing to do on Linux.
// Return 0 (success).
unsigned TimeBeginPeriod(unsigned periodMs);
unsigned TimeEndPeriod(unsigned periodMs);
// Sleeps the calling thread.
void SleepMs(unsigned ms);

// --- Identity ------------------------------------------------------------------------------
// Fills 16 bytes with a new random (version 4) GUID from getrandom(). Always succeeds
// (falls back to a time-seeded generator when the kernel call is unavailable).
void CreateGuid(uint8_t out[16]);
// The hardware address of the first non-loopback network adapter that has one (getifaddrs).
// Writes 6 bytes and returns true; false (out untouched) when there is none.
bool FirstAdapterAddress(uint8_t out[6]);

// --- Optional shared libraries -------------------------------------------------------------
// Libraries are loaded only from the executable's folder by absolute path; a Windows-style
// name "x.dll" maps to "x.so". Nothing is ever looked up by bare name on the search path.
using LibraryHandle = void*;
// "vnlocale.dll" -> "vnlocale.so"; other names are returned unchanged. Only the base name
// is used (any folder part is dropped).
std::string MapLibraryName(const std::string& windowsName);
// The absolute path a name maps to in the executable's folder.
std::string LibraryPathFor(const std::string& windowsName);
// Loads "<executable folder>/<mapped name>"; null when missing or not loadable.
LibraryHandle LoadOptionalLibrary(const std::string& windowsName);
// Loads a library by absolute path (a relative path is refused, giving null).
LibraryHandle LoadLibraryAbsolute(const std::string& absolutePath);
// Looks a symbol up in a loaded library; null when missing or when the handle is null.
void* LibrarySymbol(LibraryHandle lib, const char* name);
// Frees a loaded library; null is ignored.
void FreeLibrary(LibraryHandle lib);
// Test seam: replaces the folder optional libraries are loaded from (empty = the executable's
// folder again).
void SetLibraryFolderForTesting(const std::string& folder);

// --- Text conversion -----------------------------------------------------------------------
// UTF-8 -> UTF-16 (malformed bytes become U+FFFD; code points above U+FFFF become pairs).
std::u16string Utf8ToUtf16(const std::string& utf8);
std::u16string Utf8ToUtf16(const char* utf8, size_t n);
// UTF-16 -> UTF-8 (a lone surrogate becomes U+FFFD).
std::string Utf16ToUtf8(const std::u16string& utf16);
std::string Utf16ToUtf8(const char16_t* utf16, size_t n);
// Length in units of a NUL-terminated UTF-16 text; 0 for null.
size_t Utf16Length(const char16_t* s);

// --- Message boxes -------------------------------------------------------------------------
// Flags as in the Windows call the engine uses (only these are honoured).
enum MessageBoxFlags : unsigned {
  kMbOk = 0x0,
  kMbOkCancel = 0x1,
  kMbYesNo = 0x4,
  kMbIconError = 0x10,
  kMbIconQuestion = 0x20,
  kMbIconWarning = 0x30,
  kMbIconInformation = 0x40,
};
// Results.
enum MessageBoxResult : int { kIdOk = 1, kIdCancel = 2, kIdYes = 6, kIdNo = 7 };

// Shows a message box (an SDL message box when a display is there, otherwise the caption and
// text go to stderr and the default answer, OK/Yes, is returned).
int MessageBox(const std::string& text, const std::string& caption, unsigned flags = kMbOk);

// Test seam: replaces what MessageBox does. An empty function restores the default.
using MessageBoxHandler =
    std::function<int(const std::string& text, const std::string& caption, unsigned flags)>;
void SetMessageBoxHandler(MessageBoxHandler handler);

}  // namespace platform
