#pragma once
// The debug log "logfile.txt": one time-stamped line per call, written straight to the file,
// wrapping past 102400 bytes back to 51200 (the start of the run always stays).
// Thread-safe: one mutex around every write.
#include <string>

#include "core/base/str.h"

// With a folder: creates it when missing, sets the log to folder + "/logfile.txt", deletes any
// old file of that name and starts at offset 0. With null: logging off.
void LogOpen(const char* folder);
// Formats and appends one line ("<ctime text>: <message>\n"); line breaks at the message's end
// are dropped and its other control bytes escaped (LogEscapeControls). Does nothing while
// logging is off.
// When the file cannot be written, one line says so on stderr (once for each LogOpen).
void LogPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LogVPrintf(const char* format, va_list args);
// A copy of the log path (empty when logging is off).
str GetLogPath();
// Seconds since the program was loaded (for log lines that time the start).
double SecondsSinceStart();

// Text from files as one printable log line: printable ASCII stays (a backslash doubled), every
// other byte becomes "\xNN".
std::string LogEscape(const std::string& bytes);
// What every log line gets: control bytes (line breaks, escape sequences, NUL; not tabs)
// become "\xNN", all else stays, UTF-8 too.
std::string LogEscapeControls(const std::string& bytes);

// Offsets of the wrap rule.
constexpr unsigned kLogWrapLimit = 102400;
constexpr unsigned kLogWrapKeep = 51200;
extern const char* const kLogWrapBanner;

// Routes failure messages with a source position into the log.
class TFailure {
 public:
  virtual ~TFailure() = default;
  // "<file>(<line>): <message>"
  virtual void Report(const char* message, int line, const char* file);
  // "<message>"
  virtual void Report(const char* message);
  // The one instance for the whole run.
  static TFailure& Instance();
};

// Process-wide pointer to the failure reporter (the particle system reports through it).
extern TFailure* gFailure;
