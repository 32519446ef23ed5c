#pragma once
// TWindowScript: the main window script. This first cut holds what the platform relies on
// (the string-table flag and abandoning a run on a close request); the script host makes it a
// script state of its own.
class TWindowScript {
 public:
  TWindowScript() = default;
  virtual ~TWindowScript() = default;
  TWindowScript(const TWindowScript&) = delete;
  TWindowScript& operator=(const TWindowScript&) = delete;

  // Ends a run in progress and restores the script's stack; nothing when none runs.
  virtual void AbandonRun() { runInProgress_ = false; }
  bool IsRunInProgress() const { return runInProgress_; }

  // Set once "strings.xml" loaded.
  bool mStringTablePresent = false;

 protected:
  bool runInProgress_ = false;
};
