#include "src/game/audioevents.h"

#include "audio/api/vesk_exports.h"

namespace {
AudioEventSink& Sink() {
  static AudioEventSink sink;
  return sink;
}
VeskEventFunction gVeskEvent = nullptr;  // null: the library's
}  // namespace

void SendAudioEvent(const str& name) {
  if (Sink()) {
    Sink()(name, false, 0.0f);
    return;
  }
  // The library reads one double for each parameter the patch declares, which the game does
  // not know: it always gets as many as a patch may declare, so it never reads past them.
  static_assert(VESK_MAX_EVENT_PARAMETERS == 8, "one double per possible parameter");
  VeskEventFunction event = gVeskEvent ? gVeskEvent : &VeskEvent;
  event(name.CStr(), 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0);
}

void SendAudioEventF(const str& name, float value) {
  if (Sink()) {
    Sink()(name, true, value);
  } else {
    VeskEvent_F(name.CStr(), value);
  }
}

void SetAudioEventSink(AudioEventSink sink) { Sink() = std::move(sink); }

void SetVeskEventForTesting(VeskEventFunction function) { gVeskEvent = function; }
