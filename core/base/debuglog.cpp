#include "core/base/debuglog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>

const char* const kLogWrapBanner =
    "\n\n\n\n ****************** LOG WRAP AROUND ******************\n\n\n\n";

namespace {

std::mutex& LogMutex() {
  static std::mutex* m = new std::mutex();
  return *m;
}
std::string gLogPath;  // guarded by LogMutex, like the two below
// The log stays open from its first line to the next LogOpen; each line is one unbuffered
// write at the kept position, so it is in the file before the next statement runs.
int gLogFd = -1;
unsigned long gWritePos = 0;
bool gWriteFailureShown = false;  // once for each LogOpen

void CloseLogFile() {
  if (gLogFd >= 0) close(gLogFd);
  gLogFd = -1;
}

// Writes the whole buffer at the offset; false when the file refuses it.
bool WriteAt(const char* data, size_t n, unsigned long offset) {
  while (n > 0) {
    ssize_t done = pwrite(gLogFd, data, n, static_cast<off_t>(offset));
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return false;
    data += done;
    n -= static_cast<size_t>(done);
    offset += static_cast<unsigned long>(done);
    gWritePos = offset;
  }
  return true;
}

void MakeFolders(const std::string& folder) {
  if (folder.empty() || access(folder.c_str(), F_OK) == 0) return;
  std::string partial;
  size_t i = 0;
  while (i <= folder.size()) {
    size_t slash = folder.find('/', i);
    if (slash == std::string::npos) slash = folder.size();
    partial = folder.substr(0, slash);
    if (!partial.empty() && access(partial.c_str(), F_OK) != 0) mkdir(partial.c_str(), 0755);
    i = slash + 1;
  }
}

}  // namespace

void LogOpen(const char* folder) {
  std::lock_guard<std::mutex> lock(LogMutex());
  CloseLogFile();
  if (!folder) {
    gLogPath.clear();
    gWritePos = 0;
    return;
  }
  std::string dir(folder);
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  MakeFolders(dir);
  gLogPath = dir + "/logfile.txt";
  unlink(gLogPath.c_str());
  gWritePos = 0;
  gWriteFailureShown = false;
}

str GetLogPath() {
  std::lock_guard<std::mutex> lock(LogMutex());
  return str(gLogPath.c_str());
}

namespace {
// Set while the program's static data is made, before main.
const std::chrono::steady_clock::time_point gProgramStart = std::chrono::steady_clock::now();
}  // namespace

double SecondsSinceStart() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - gProgramStart).count();
}

void LogVPrintf(const char* format, va_list args) {
  time_t now = time(nullptr);
  char timeText[64];
  struct tm local;
  if (localtime_r(&now, &local) && asctime_r(&local, timeText)) {
    size_t n = strlen(timeText);
    if (n && timeText[n - 1] == '\n') timeText[n - 1] = 0;
  } else {
    timeText[0] = 0;
  }
  // One line whatever the message holds: its own line breaks at the end go, every other
  // control byte is escaped, so text from files cannot plant lines.
  std::string message = str::VFormat(format, args).ToStdString();
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.pop_back();
  str line = str::Format("%s: ", timeText);
  line += str(LogEscapeControls(message));
  line += '\n';

  std::lock_guard<std::mutex> lock(LogMutex());
  if (gLogPath.empty()) return;
  // Opened (never truncated) on the first line; a log that cannot be opened drops the line.
  if (gLogFd < 0) gLogFd = open(gLogPath.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  bool written = gLogFd >= 0;
  if (written && gWritePos > kLogWrapLimit) {
    gWritePos = kLogWrapKeep;
    written = WriteAt(kLogWrapBanner, strlen(kLogWrapBanner), gWritePos);
  }
  written = written && WriteAt(line.CStr(), static_cast<size_t>(line.Length()), gWritePos);
  if (!written && !gWriteFailureShown) {
    gWriteFailureShown = true;
    fprintf(stderr, "Cannot write the log file %s: %s\n", gLogPath.c_str(), strerror(errno));
  }
}

void LogPrintf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  LogVPrintf(format, args);
  va_end(args);
}

namespace {

// The one escaper of the log: "\xNN" for the bytes that must not stand as they are.
std::string EscapeBytes(const std::string& bytes, bool controlsOnly) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size());
  for (unsigned char c : bytes) {
    bool control = (c < 0x20 && c != '\t') || c == 0x7F;
    if (!controlsOnly && c == '\\') {
      out += "\\\\";
    } else if (controlsOnly ? !control : (c >= 0x20 && c < 0x7F)) {
      out += static_cast<char>(c);
    } else {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

}  // namespace

std::string LogEscape(const std::string& bytes) { return EscapeBytes(bytes, false); }

std::string LogEscapeControls(const std::string& bytes) { return EscapeBytes(bytes, true); }

void TFailure::Report(const char* message, int line, const char* file) {
  LogPrintf("%s(%d): %s", file ? file : "", line, message ? message : "");
}

void TFailure::Report(const char* message) { LogPrintf("%s", message ? message : ""); }

TFailure& TFailure::Instance() {
  static TFailure instance;
  return instance;
}

TFailure* gFailure = &TFailure::Instance();
