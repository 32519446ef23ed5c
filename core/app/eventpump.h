#pragma once
// The event pump and the game window's window procedure: window-system messages become
// engine events, one per call; the window procedure keeps the platform record's flags.
#include "core/base/event.h"
#include "platform/events.h"

class TPlatformData;

// Fills the event on every call (one message at most; idle when the queue is empty).
void EventPump(TPlatformData* impl, TEvent* event);
// The game window's window procedure: updates the record's flags for one message.
void PlatformWndProc(TPlatformData* impl, const platform::Message& msg);
// Activation.
void SetWindowActive(TPlatformData* impl, bool active, bool force);
void OnActivateApp(TPlatformData* impl, bool active);
// The mouse-cursor thread's routine: refreshes the software cursor until the stop flag is set.
int CursorThread(TPlatformData* impl);

// Engine key codes from virtual-key codes.
int TranslateKeyDown(int virtualKey);
int TranslateKeyUp(int virtualKey);

// Forgets the pump's process-wide state (first-call flag, stored high surrogate): tests.
void ResetEventPumpForTesting();
// When set, the pump skips its first-call pause (tests).
void SetEventPumpFirstCallDone();
