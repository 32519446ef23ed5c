#pragma once
// TWindowScript: the main window script, the script state the window manager keeps. It opens
// its own state with the engine's global functions ("GetConfig", "GetTimer") and hands calls
// that arrive while its coroutine is suspended to that coroutine.
#include "core/script/script.h"

class TWindowScript : public TScript {
 public:
  TWindowScript();
  ~TWindowScript() override = default;

  // Ends the coroutine run in progress and restores the stack to its height before the run;
  // nothing when none runs.
  virtual void AbandonRun();
  bool IsRunInProgress();

  // Resumes the suspended coroutine with (nil, closure) so that it runs the closure itself;
  // true when the resume succeeded.
  bool PassClosure() override;

  // Set once "strings.xml" loaded.
  bool mStringTablePresent = false;
};
