// Basic types shared by the whole audio library: result codes, the string,
// owning pointers and the recursive lock.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace Torv {

// Result codes of the library. Callers mostly ignore them.
enum : int32_t {
  kOk = 0,
  kFailed = 1,
  kNotFound = 2,         // not found or cannot open
  kNotSupported = 3,     // not supported or no object
  kOggFault = 7,         // decoder exception
  kAlreadyPresent = 9,
  kFadeNotSupported = 10,
  kPlayerTypeNotHandled = 11,
  kOutputSetupFailed = 12,
  kOutputBufferFailed = 13,
  kOggReadError = 19,
  kOggNotVorbis = 20,
  kOggVersionMismatch = 21,
  kOggBadHeader = 22,
};

// The library's string: a narrow string compared byte-wise.
class cString : public std::string {
 public:
  cString() = default;
  cString(const char* s) : std::string(s ? s : "") {}
  cString(const char* s, size_t n) : std::string(s, n) {}
  cString(const std::string& s) : std::string(s) {}
  cString(std::string&& s) : std::string(std::move(s)) {}
  cString(const cString&) = default;
  cString(cString&&) = default;
  cString& operator=(const cString&) = default;
  cString& operator=(cString&&) = default;
  virtual ~cString() = default;
};

// An owning pointer that deletes through the virtual destructor.
template <class T>
using cAutoPtr = std::unique_ptr<T>;

// A recursive lock.
class cCriticalSection {
 public:
  void Enter() { mMutex.lock(); }
  bool TryEnter() { return mMutex.try_lock(); }
  void Leave() { mMutex.unlock(); }
  // BasicLockable, so std::lock_guard and std::unique_lock work too.
  void lock() { Enter(); }
  bool try_lock() { return TryEnter(); }
  void unlock() { Leave(); }

 private:
  std::recursive_mutex mMutex;
};

// Holds a critical section for the lifetime of a scope.
class cAutoCriticalSection {
 public:
  explicit cAutoCriticalSection(cCriticalSection& cs) : mCs(cs) { mCs.Enter(); }
  ~cAutoCriticalSection() { mCs.Leave(); }
  cAutoCriticalSection(const cAutoCriticalSection&) = delete;
  cAutoCriticalSection& operator=(const cAutoCriticalSection&) = delete;

 private:
  cCriticalSection& mCs;
};

}  // namespace Torv
