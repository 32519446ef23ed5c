#pragma once
// TSimpleHttp: one HTTP or HTTPS request at a time, run on a worker thread of its own so that
// the main thread never waits on the network. The response body is collected in memory; the
// owner drops a request by abandoning it, after which the worker stops and cleans up.
// Over libcurl: agent "vnlib", proxies from the environment, HTTPS with certificate and host
// verification, only http and https (also on redirects; a request that began over https is
// never redirected to http).
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "core/base/str.h"

// Limits of one request: the body it keeps, and its whole time (connecting alone is limited
// to 60 s). A request over either fails.
constexpr size_t kHttpMaxBodyBytes = 16u << 20;
constexpr long kHttpRequestTimeLimitMs = 120000;

// One started request. Shared by the owner and its worker; the last one to let go frees it.
struct THttpRequest {
  std::string url;
  std::string postData;
  bool post = false;
  uint32_t flags = 0;  // bit 0: do not cache a plain GET response (nothing is cached here)
  std::atomic<bool> abandoned{false};
  // 0 while running, 1 when the response was read completely, 2 when the request failed.
  std::atomic<int> status{0};
  std::atomic<uint32_t> bytesReceived{0};
  std::mutex bufferMutex;
  std::string response;  // guarded by bufferMutex
  bool tooLarge = false;  // the body went past kHttpMaxBodyBytes (worker thread only)
};

class TSimpleHttp {
 public:
  enum Status : int { kRunning = 0, kDone = 1, kFailed = 2 };

  TSimpleHttp();
  virtual ~TSimpleHttp();
  TSimpleHttp(const TSimpleHttp&) = delete;
  TSimpleHttp& operator=(const TSimpleHttp&) = delete;

  // Opens the shared session when needed, stores the request and abandons the current one.
  void SetRequest(const str& url, bool post, const char* postData);
  // Abandons the current request and starts a new one from the stored values.
  void Start(int flags);

  // The current request's state (status kFailed and empty when there is none).
  int GetStatus() const;
  uint32_t GetBytesReceived() const;
  // A copy of the body read so far.
  std::string GetResponse() const;
  bool HasRequest() const { return current_ != nullptr; }

  // Requests whose worker has not yet let go (tests: abandoning frees them).
  static int LiveRequests();
  // Test seam: the whole-request time limit in ms (0 = kHttpRequestTimeLimitMs again).
  static void SetTimeLimitForTesting(long ms);
  // Test seam: extra CA file trusted by HTTPS requests (empty = the system's only).
  static void SetCaFileForTesting(const std::string& path);

 private:
  void Abandon();

  str url_;
  str postData_;
  bool post_ = false;
  std::shared_ptr<THttpRequest> current_;
};
