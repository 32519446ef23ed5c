#pragma once
// Audio events of the game, sent to the audio library by name. Tests replace the sink.
#include <functional>

#include "core/base/str.h"

// An event without values.
void SendAudioEvent(const str& name);
// An event with one value.
void SendAudioEventF(const str& name, float value);

// Test seam: receives every event (hasValue false for SendAudioEvent); null restores the
// audio library.
using AudioEventSink = std::function<void(const str& name, bool hasValue, float value)>;
void SetAudioEventSink(AudioEventSink sink);
