#pragma once
// The control events of visual-object controls: their indexes and the names that key a
// control's "states" and "funcs" style tables, the ticked check box's "_ch" variants, which
// events a tutorial may block, and the result a fired event reports.
#include "core/base/str.h"

enum GVControlEvent {
  kGVEventNormal = 0,
  kGVEventDown,
  kGVEventUp,
  kGVEventEnter,
  kGVEventMove,
  kGVEventLeave,
  kGVEventPress,
  kGVEventDisable,
  kGVEventBlink,
  kGVEventNormalChecked,  // 9 to 17: the "_ch" variants of 0 to 8
  kGVEventReinit = 18,
  kGVEventCount = 19
};

// The result of a fired event: what was mapped for it.
enum GVControlResult { kGVNothing = 0, kGVStateOnly = 1, kGVFunctionOnly = 2, kGVStateAndFunction = 3 };

// The event's name ("" outside 0 to 18).
const char* GVControlEventName(int event);
// The index of a name, -1 for none.
int GVControlEventIndex(const str& name);
// The "_ch" variant of events 0 to 8; other events stay as they are.
int GVCheckedEvent(int event);
// Every event but "normal" and "move" is refused while a tutorial blocks the control.
inline bool GVTutorialMayBlock(int event) { return event != kGVEventNormal && event != kGVEventMove; }
inline int GVCombineResult(bool stateSet, bool functionRun) {
  return (stateSet ? kGVStateOnly : 0) | (functionRun ? kGVFunctionOnly : 0);
}
