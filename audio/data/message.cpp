/*
 * Formats messages and log lines into a stack buffer and passes them on. A message goes to the
 * installed sink, or else to stderr and the log file; a log line goes to the log file, or else to
 * stderr. The sink pointer and the log descriptor are atomics, so threads read them without a
 * lock.
 */
#include "audio/data/message.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace Torv {

const char* const kMessageTitle = "Torv Framework Message";

namespace {

std::atomic<cMessageSink*> gSink{nullptr};
std::atomic<int> gLogFd{-1};

// Writes all of a buffer; gives up on an error.
void WriteAll(int fd, const char* data, size_t len) {
  // A write may take only part of the data, say 10 of 25 bytes; the loop then goes on with the
  // other 15.
  while (len > 0) {
    ssize_t n = ::write(fd, data, len);
    if (n <= 0) return;
    data += n;
    len -= size_t(n);
  }
}

// One line: inner line breaks become " | ", one '\n' at the end.
std::string OneLine(const char* prefix, const char* text) {
  std::string line = prefix;
  // Trailing breaks are cut first so that they leave no " | " at the end: "a\r\nb\n" becomes "a |
  // b" and one line break.
  size_t len = std::strlen(text);
  while (len > 0 && (text[len - 1] == '\n' || text[len - 1] == '\r')) --len;
  for (size_t i = 0; i < len; ++i) {
    char c = text[i];
    if (c == '\n') {
      line += " | ";
    } else if (c != '\r') {
      line += c;
    }
  }
  line += '\n';
  return line;
}

void WriteLog(const std::string& line) {
  int fd = gLogFd.load();
  if (fd >= 0) WriteAll(fd, line.data(), line.size());
}

void DefaultSink(const char* title, const char* text) {
  std::string line = OneLine((std::string(title) + ": ").c_str(), text);
  // Single writes without locks: the render thread must not wait here.
  WriteAll(2, line.data(), line.size());
  WriteLog(line);
}

}  // namespace

void ShowMessage(const char* format, ...) {
  char buffer[1024];
  va_list args;
  va_start(args, format);
  // Longer text is cut to fit and still ends in a zero byte; only a negative result leaves the
  // buffer unusable.
  int n = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  if (n < 0) buffer[0] = '\0';
  // Loaded once, so the test and the call see the same pointer even if another thread changes the
  // sink between them.
  cMessageSink* sink = gSink.load();
  if (sink) {
    sink->OnMessage(kMessageTitle, buffer);
  } else {
    DefaultSink(kMessageTitle, buffer);
  }
}

cMessageSink* SetMessageSink(cMessageSink* sink) { return gSink.exchange(sink); }

void SetLogFile(const char* path) {
  int fd = -1;
  if (path && *path) fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  // The new descriptor is published before the old one is closed, so later loads do not pick up
  // the closed one. If the open failed, -1 is stored and logging to a file stops.
  int old = gLogFd.exchange(fd);
  if (old >= 0) ::close(old);
}

void LogLine(const char* format, ...) {
  char buffer[1024];
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  if (n < 0) buffer[0] = '\0';
  std::string line = OneLine("", buffer);
  // Without a log file the line goes to stderr.
  if (gLogFd.load() >= 0) {
    WriteLog(line);
  } else {
    WriteAll(2, line.data(), line.size());
  }
}

// mPrevious is declared last, so the mutex and the list already exist when other threads can first
// reach this sink.
cMessageCapture::cMessageCapture() : mPrevious(SetMessageSink(this)) {}

// Puts back the sink found at construction, so nested captures must end in reverse order.
cMessageCapture::~cMessageCapture() { SetMessageSink(mPrevious); }

void cMessageCapture::OnMessage(const char* title, const char* text) {
  std::lock_guard<std::mutex> lock(mMutex);
  (void)title;
  mMessages.emplace_back(text);
}

std::vector<std::string> cMessageCapture::Messages() const {
  std::lock_guard<std::mutex> lock(mMutex);
  // Returns a copy made under the lock, so the caller can use it while new messages arrive.
  return mMessages;
}

size_t cMessageCapture::Count() const {
  std::lock_guard<std::mutex> lock(mMutex);
  return mMessages.size();
}

bool cMessageCapture::Contains(const std::string& text) const {
  std::lock_guard<std::mutex> lock(mMutex);
  return std::any_of(mMessages.begin(), mMessages.end(),
                     [&](const std::string& m) { return m.find(text) != std::string::npos; });
}

void cMessageCapture::Clear() {
  std::lock_guard<std::mutex> lock(mMutex);
  mMessages.clear();
}

}  // namespace Torv
