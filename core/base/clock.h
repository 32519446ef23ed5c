#pragma once
// A pausable millisecond clock on the application time.

// The application time in milliseconds ("now" of every TClock). By default the platform's
// wrapping millisecond clock; the platform object installs its own source (which leaves out
// time the host held the game), and tests install a fake one.
using AppTimeSource = unsigned (*)();
unsigned AppTimeNow();
// null restores the default.
void SetAppTimeSource(AppTimeSource source);

class TClock {
 public:
  TClock() = default;
  virtual ~TClock() = default;
  // Paused: the frozen value; else base + (now - start) - paused total.
  int GetTime() const;
  // start = now; base = frozen = value; paused total = 0; paused state unchanged.
  void Reset(int value = 0);
  // true when already paused; otherwise freezes the reading and returns false.
  bool Pause();
  // The first resume of a never-started clock starts it at 0; later resumes continue from the
  // frozen value.
  void Resume();
  // Reset(0) and paused.
  void Stop();
  bool IsPaused() const { return paused_; }
  bool IsStarted() const { return started_; }

 private:
  bool paused_ = true;
  bool started_ = false;
  unsigned startTime_ = 0;
  int base_ = 0;
  int frozen_ = 0;
  int pausedTotal_ = 0;
};
