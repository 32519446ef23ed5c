/*
 * Runs HTTP requests in the background with libcurl, one detached thread per request, while the
 * owner polls for status, byte count and body. SetRequest stores what to send; Start copies it
 * into a new THttpRequest held jointly by the TSimpleHttp and its worker. RunRequest performs the
 * transfer, and its callbacks fill the body and watch the abandoned flag. Abandoning only sets
 * that flag and drops the owner's reference, so nothing waits for the network and the last holder
 * frees the request.
 */
#include "core/net/http.h"

#include <curl/curl.h>

#include <cstring>
#include <thread>

#include "core/base/debuglog.h"

namespace {

// Counts requests until they are freed, so an abandoned one is still included while its worker is
// finishing.
std::atomic<int> g_liveRequests{0};
std::atomic<long> g_timeLimitMs{kHttpRequestTimeLimitMs};

// The shared session: one curl share object for the whole process (name lookups and TLS
// sessions), opened on first use and never closed. Its data is guarded by one mutex per kind.
struct HttpSession {
  CURLSH* share = nullptr;
  std::mutex locks[CURL_LOCK_DATA_LAST];
  // Guards caFile, which workers read while another thread may be setting it.
  std::mutex caMutex;
  std::string caFile;
};

HttpSession& Session() {
  static HttpSession* session = new HttpSession();  // outlives detached workers
  return *session;
}

void LockShare(CURL*, curl_lock_data data, curl_lock_access, void*) {
  if (data >= 0 && data < CURL_LOCK_DATA_LAST) Session().locks[data].lock();
}

void UnlockShare(CURL*, curl_lock_data data, void*) {
  if (data >= 0 && data < CURL_LOCK_DATA_LAST) Session().locks[data].unlock();
}

std::once_flag g_sessionOnce;

CURLSH* OpenSession() {
  // The global setup must run once, before any transfer handle exists, even if two threads arrive
  // together. If the share cannot be created it stays null and requests run without sharing.
  std::call_once(g_sessionOnce, [] {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    CURLSH* share = curl_share_init();
    if (share) {
      curl_share_setopt(share, CURLSHOPT_LOCKFUNC, LockShare);
      curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, UnlockShare);
      curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
      curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    }
    Session().share = share;
  });
  return Session().share;
}

// Appends one chunk to the body under the lock that GetResponse takes. Returning a count other
// than n makes curl end the transfer with an error. A body of exactly kHttpMaxBodyBytes still
// passes; one byte more fails.
size_t WriteBody(char* data, size_t size, size_t count, void* user) {
  THttpRequest* r = static_cast<THttpRequest*>(user);
  size_t n = size * count;
  if (r->abandoned.load()) return 0;  // stops the transfer
  {
    std::lock_guard<std::mutex> lock(r->bufferMutex);
    if (r->response.size() + n > kHttpMaxBodyBytes) {
      r->tooLarge = true;
      return 0;  // stops the transfer
    }
    r->response.append(data, n);
  }
  r->bytesReceived.fetch_add(static_cast<uint32_t>(n));
  return n;
}

// WriteBody runs only when data arrives, so this callback is what lets an abandoned request stop
// while the connection is silent. A nonzero result ends the transfer.
int Progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<THttpRequest*>(user)->abandoned.load() ? 1 : 0;
}

bool IsConnectionError(CURLcode code) {
  switch (code) {
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
      return true;
    default:
      return false;
  }
}

// Takes the pointer by value: curl is handed raw pointers into the request, which this reference
// keeps alive even after the owner has abandoned it.
void RunRequest(std::shared_ptr<THttpRequest> r, CURLSH* share) {
  // URLs beginning "https:" (exactly, lower case) take the HTTPS path; the rest GET or POST.
  bool https = r->url.compare(0, 6, "https:") == 0;
  const char* path = https ? "HTTPS" : (r->post ? "POST" : "InternetOpenUrl");
  bool posting = r->post;

  CURL* h = curl_easy_init();
  if (!h) {
    LogPrintf("Error creating connection (%s) %d", path, static_cast<int>(CURLE_FAILED_INIT));
    r->status.store(TSimpleHttp::kFailed);
    return;
  }
  curl_slist* headers = nullptr;
  curl_easy_setopt(h, CURLOPT_URL, r->url.c_str());
  curl_easy_setopt(h, CURLOPT_USERAGENT, "vnlib");
  // Keeps curl from using signals for its timeouts, which is not workable with several threads.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  if (share) curl_easy_setopt(h, CURLOPT_SHARE, share);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  // A request that started over TLS never continues in clear text.
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, https ? "https" : "http,https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, 60L);
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, g_timeLimitMs.load());
  // Refuses a body whose announced length is too large; WriteBody catches those that announce
  // none.
  curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kHttpMaxBodyBytes));
  // Certificates and host names are always checked, whatever the case of the scheme.
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  {
    std::lock_guard<std::mutex> lock(Session().caMutex);
    // Curl copies this string, so the lock need not be held during the transfer.
    if (!Session().caFile.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, Session().caFile.c_str());
  }
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, WriteBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, r.get());
  // Progress is not called unless this is switched off.
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, Progress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, r.get());
  if (https || posting) {
    headers = curl_slist_append(headers, "Pragma: no-cache");
    headers = curl_slist_append(headers, "Cache-Control: no-cache");
  }
  if (posting) {
    headers = curl_slist_append(headers, "Content-Type: application/x-www-form-urlencoded");
    // An empty value removes the header, so curl does not wait for a "100 Continue" before sending
    // a larger body.
    headers = curl_slist_append(headers, "Expect:");
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    // Curl does not copy the post data; it stays valid because r lives until the function returns.
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, r->postData.c_str());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE, static_cast<long>(std::strlen(r->postData.c_str())));
  }
  if (headers) curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);

  CURLcode code = curl_easy_perform(h);
  long responseCode = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &responseCode);
  curl_easy_cleanup(h);
  curl_slist_free_all(headers);

  // An HTTP error status such as 404 is still CURLE_OK here, so it counts as done. The status is
  // stored last, when the body is complete.
  if (code == CURLE_OK && !r->abandoned.load()) {
    r->status.store(TSimpleHttp::kDone);
    return;
  }
  if (!r->abandoned.load()) {
    if (r->tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
      LogPrintf("HTTP response (%s) is larger than %u bytes; the request failed", path,
                static_cast<unsigned>(kHttpMaxBodyBytes));
    } else if (code == CURLE_OPERATION_TIMEDOUT && responseCode != 0) {
      // Reached only if a response had begun; a timeout before that has response code 0 and is
      // logged below as a connection error.
      LogPrintf("HTTP request (%s) took longer than %ld ms; the request failed", path,
                g_timeLimitMs.load());
    } else if (code == CURLE_UNSUPPORTED_PROTOCOL && responseCode != 0) {
      LogPrintf("HTTP request (%s) was redirected to an address it may not follow", path);
    }
  }
  if (!r->abandoned.load() && responseCode == 0 && IsConnectionError(code)) {
    LogPrintf("Error creating connection (%s) %d", path, static_cast<int>(code));
  }
  r->status.store(TSimpleHttp::kFailed);
}

std::shared_ptr<THttpRequest> NewRequest() {
  g_liveRequests.fetch_add(1);
  return std::shared_ptr<THttpRequest>(new THttpRequest(), [](THttpRequest* r) {
    delete r;
    g_liveRequests.fetch_sub(1);
  });
}

}  // namespace

TSimpleHttp::TSimpleHttp() = default;

TSimpleHttp::~TSimpleHttp() { Abandon(); }

void TSimpleHttp::SetRequest(const str& url, bool post, const char* postData) {
  OpenSession();
  url_ = url;
  postData_ = postData ? str(postData) : str();
  post_ = post;
  // Until the next Start there is no current request, so GetStatus reports kFailed.
  Abandon();
}

void TSimpleHttp::Start(int flags) {
  Abandon();
  CURLSH* share = OpenSession();
  // A new object for each start, so a worker still winding down cannot write into the new
  // response.
  std::shared_ptr<THttpRequest> r = NewRequest();
  r->url = url_.ToStdString();
  r->postData = postData_.ToStdString();
  r->post = post_;
  r->flags = static_cast<uint32_t>(flags);
  current_ = r;
  try {
    std::thread(RunRequest, r, share).detach();
  } catch (const std::system_error&) {
    // The system could not create a thread; the request is marked failed so that polling ends.
    LogPrintf("Error creating connection (thread) %d", 0);
    r->status.store(kFailed);
  }
}

int TSimpleHttp::GetStatus() const { return current_ ? current_->status.load() : kFailed; }

uint32_t TSimpleHttp::GetBytesReceived() const {
  return current_ ? current_->bytesReceived.load() : 0;
}

std::string TSimpleHttp::GetResponse() const {
  if (!current_) return std::string();
  // The worker may be appending, so a copy is returned under the lock; before completion it holds
  // the part received so far.
  std::lock_guard<std::mutex> lock(current_->bufferMutex);
  return current_->response;
}

void TSimpleHttp::Abandon() {
  if (!current_) return;
  // Set before the reset, since afterwards the owner can no longer reach the request.
  current_->abandoned.store(true);
  current_.reset();
}

int TSimpleHttp::LiveRequests() { return g_liveRequests.load(); }

void TSimpleHttp::SetTimeLimitForTesting(long ms) {
  // Zero or a negative value restores the default limit.
  g_timeLimitMs.store(ms > 0 ? ms : kHttpRequestTimeLimitMs);
}

void TSimpleHttp::SetCaFileForTesting(const std::string& path) {
  std::lock_guard<std::mutex> lock(Session().caMutex);
  Session().caFile = path;
}
