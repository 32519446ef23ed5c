// Messages of the audio library ("Torv Framework Message" boxes) and its log.
//
// Every message goes through ShowMessage, which formats at most 1023
// characters and hands the text to the current message sink. The default sink
// writes one line to stderr and to the library's log file (when one is set);
// it takes no lock and never waits for a user, so it is safe on the render
// thread. Tests install a cMessageCapture to see the messages.
#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace Torv {

// Title of every message box of the library.
extern const char* const kMessageTitle;  // "Torv Framework Message"

class cMessageSink {
 public:
  virtual ~cMessageSink() = default;
  // Called with the title and the formatted text (may end in '\n').
  // May be called from any thread, also the render thread: must not block.
  virtual void OnMessage(const char* title, const char* text) = 0;
};

// Shows a message (printf-style, at most 1023 characters).
void ShowMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Installs a sink (nullptr restores the default); returns the previous one
// (nullptr when it was the default).
cMessageSink* SetMessageSink(cMessageSink* sink);

// The library's log: lines appended to a file. No file is set by default.
// SetLogFile(nullptr) or "" closes it. LogLine writes one line (a '\n' is
// added when missing) to the log file, or to stderr when no file is set.
void SetLogFile(const char* path);
void LogLine(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Diagnostic trace texts: discarded.
inline void Trace(const char*, ...) {}

// Collects messages while it lives (installs itself, restores the previous
// sink when destroyed). Thread-safe.
class cMessageCapture : public cMessageSink {
 public:
  cMessageCapture();
  ~cMessageCapture() override;
  void OnMessage(const char* title, const char* text) override;

  std::vector<std::string> Messages() const;
  size_t Count() const;
  // Whether any message contains the text.
  bool Contains(const std::string& text) const;
  void Clear();

 private:
  mutable std::mutex mMutex;
  std::vector<std::string> mMessages;
  cMessageSink* mPrevious;
};

}  // namespace Torv
