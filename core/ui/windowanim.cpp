/*
 * Runs a window's timer; on destruction it clears the window's pointer only if that still names
 * this task.
 */
#include "core/ui/windowanim.h"

#include "core/ui/window.h"

TWindowAnim::TWindowAnim(TWindow* window, TClock* clock) : TAnimTask(clock), mWindow(window) {}

TWindowAnim::~TWindowAnim() {
  if (mWindow && mWindow->anim_ == this) mWindow->anim_ = nullptr;
}

bool TWindowAnim::Step() { return mWindow ? mWindow->OnTimer() : false; }
