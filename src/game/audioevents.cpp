#include "src/game/audioevents.h"

#include "audio/api/vesk_exports.h"

namespace {
AudioEventSink& Sink() {
  static AudioEventSink sink;
  return sink;
}
}  // namespace

void SendAudioEvent(const str& name) {
  if (Sink()) {
    Sink()(name, false, 0.0f);
  } else {
    VeskEvent(name.CStr());
  }
}

void SendAudioEventF(const str& name, float value) {
  if (Sink()) {
    Sink()(name, true, value);
  } else {
    VeskEvent_F(name.CStr(), value);
  }
}

void SetAudioEventSink(AudioEventSink sink) { Sink() = std::move(sink); }
