/*
 * Maps control events between index, style-table name and "_ch" variant; names and indexes share
 * one array, so a lookup in either direction agrees.
 */
#include "src/gv/gvcontrolevents.h"

namespace {

// Must follow the enum's order, since kNames[event] is read directly.
const char* const kNames[kGVEventCount] = {
    "normal",    "down",    "up",       "enter",      "move",     "leave",  "press",
    "disable",   "blink",   "normal_ch", "down_ch",   "up_ch",    "enter_ch", "move_ch",
    "leave_ch",  "press_ch", "disable_ch", "blink_ch", "reinit"};

}  // namespace

const char* GVControlEventName(int event) {
  return event >= 0 && event < kGVEventCount ? kNames[event] : "";
}

int GVControlEventIndex(const str& name) {
  for (int i = 0; i < kGVEventCount; ++i)
    if (name == str(kNames[i])) return i;
  return -1;
}

int GVCheckedEvent(int event) {
  return event >= kGVEventNormal && event <= kGVEventBlink ? event + kGVEventNormalChecked : event;
}
