// Test helpers for the graph's node classes: a small effects project around
// a 1 kHz tone (mixer channels, a bus with an effect return, loop boxes) and
// level measurement of rendered audio.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "audio/data/archive.h"
#include "audio/mix/mix_test_util.h"
#include "audio/pack/ogg_fixture.h"
#include "audio/graph/patch_test_util.h"

namespace vesktest {

constexpr int kToneFrames = 4410;          // 100 ms
constexpr double kToneAmplitude = 0.5;     // of full scale
constexpr double kToneFrequency = 1000.0;  // Hz

inline Torv::tVskMemberData ToneMember() {
  Torv::tVskMemberData tone;
  tone.mName = "Sounds\\tone.ogg";
  tone.mBytes = Torv::EncodeOggSine(2, 44100, kToneFrames, kToneFrequency, kToneAmplitude);
  return tone;
}

// The wiring of the sample effects: "click" plays the tone at half volume
// through "Sfx Bus" into "Master Bus Bus"; "echo click" is muted on its own
// output and heard through send 0 into the return bus "Echo Return".
inline std::string EffectsProject(const std::string& extra = "") {
  return Def("Root Control Mixer Channel", "MixerChannel", Text("ChildName", "Sfx Mixer")) +
         Def("Sfx Mixer", "Mixer", "<SoundList>" + List({"click MC", "echo click MC"}) + "</SoundList>") +
         Def("click MC", "MixerChannel", Text("Volume", "0.5") + Text("ChildName", "click")) +
         Def("click", "LoopBox", Text("ResourceName", "Tone") + Text("OutputBusMixerChannel", "Sfx MC")) +
         Def("echo click MC", "MixerChannel",
             Text("Mute", "0") + Text("SendLevel0", "1.0") + Text("ChildName", "echo click")) +
         Def("echo click", "LoopBox",
             Text("ResourceName", "Tone") + Text("OutputBusMixerChannel", "Sfx MC")) +
         Def("Tone", "SampleResource", Text("Url", "Sounds\\tone.ogg")) +
         Def("Sfx MC", "MixerChannel", Text("ChildName", "Sfx Bus")) +
         Def("Sfx Bus", "Bus",
             Text("OutputBusMixerChannel", "Master MC") + "<SoundList>" + List({"Echo MC"}) + "</SoundList>") +
         Def("Echo MC", "MixerChannel", Text("ChildName", "Echo Return")) +
         Def("Echo Return", "Bus", Text("EffectsReturnNumber", "0")) +
         Def("Master MC", "MixerChannel", Text("ChildName", "Master Bus Bus")) +
         Def("Master Bus Bus", "Bus") + extra;
}

// The sample archives of the program folder (assets/audio).
inline std::string SampleFolder() { return std::string(TB_SOURCE_ROOT) + "/assets/audio"; }

// Levels of interleaved stereo audio in 16-bit scale.
struct tLevels {
  double rmsLeft = 0, rmsRight = 0;
  size_t first = 0, last = 0;  // first and last frame above the threshold
  size_t loudFrames = 0;
  bool equalChannels = true;
  size_t Length() const { return loudFrames ? last - first + 1 : 0; }
};

template <class T>
tLevels MeasureStereo(const std::vector<T>& samples, double threshold = 1.5) {
  tLevels l;
  double sumL = 0, sumR = 0;
  bool any = false;
  for (size_t f = 0; f + 1 < samples.size(); f += 2) {
    double a = double(samples[f]), b = double(samples[f + 1]);
    if (std::fabs(a - b) > 1.0) l.equalChannels = false;
    if (std::fabs(a) > threshold || std::fabs(b) > threshold) {
      if (!any) l.first = f / 2;
      l.last = f / 2;
      any = true;
    }
  }
  if (!any) return l;
  for (size_t f = l.first; f <= l.last; ++f) {
    sumL += double(samples[2 * f]) * double(samples[2 * f]);
    sumR += double(samples[2 * f + 1]) * double(samples[2 * f + 1]);
  }
  l.loudFrames = l.last - l.first + 1;
  l.rmsLeft = std::sqrt(sumL / double(l.loudFrames));
  l.rmsRight = std::sqrt(sumR / double(l.loudFrames));
  return l;
}

// The RMS of the tone at a gain, in 16-bit scale.
inline double ToneRms(double gain) { return kToneAmplitude * 32767.0 * gain / std::sqrt(2.0); }

inline double Db(double ratio) { return 20.0 * std::log10(ratio); }

// Renders `frames` of the master bus in blocks of 882 frames.
inline std::vector<float> RenderFrames(uint32_t frames) {
  std::vector<float> all;
  for (uint32_t done = 0; done < frames; done += 882) {
    std::vector<float> block = RenderMaster(882);
    all.insert(all.end(), block.begin(), block.end());
  }
  return all;
}

}  // namespace vesktest
