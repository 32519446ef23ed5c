// Ogg Vorbis encoding for fixtures: generated tones for tests and samples.
#pragma once

#include <cstdint>
#include <vector>

namespace Torv {

// Encodes interleaved 16-bit samples (VBR, quality -0.1 .. 1.0). Empty on failure.
std::vector<uint8_t> EncodeOgg(const std::vector<int16_t>& interleaved, int channels, int rate,
                               float quality = 0.4f);

// Interleaved sine: `frames` frames, every channel the same tone.
std::vector<int16_t> SineSamples(int channels, int rate, int frames, double frequency,
                                 double amplitude = 0.5);

// EncodeOgg(SineSamples(...)).
std::vector<uint8_t> EncodeOggSine(int channels, int rate, int frames, double frequency = 440.0,
                                   double amplitude = 0.5);

}  // namespace Torv
