#pragma once
// Audio events of the game, sent to the audio library by name. Tests replace the sink.
#include <functional>

#include "core/base/str.h"

// An event without values (a patch that declares parameters gets zeros).
void SendAudioEvent(const str& name);
// An event with one value (through VeskEvent_F, which reads that one only).
void SendAudioEventF(const str& name, float value);

// Test seam: receives every event (hasValue false for SendAudioEvent); null restores the
// audio library.
using AudioEventSink = std::function<void(const str& name, bool hasValue, float value)>;
void SetAudioEventSink(AudioEventSink sink);

// Test seam: the library function SendAudioEvent calls (VeskEvent; null restores it).
using VeskEventFunction = void (*)(const char* name, ...);
void SetVeskEventForTesting(VeskEventFunction function);
