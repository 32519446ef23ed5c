// Events with odd values into the audio library, started once on the game's sample audio
// (assets/audio) over an output on a manual clock: each input is a run of events (a patch name
// of the sample projects, "Pause", "Unpause", or bytes of its own; up to eight values of any
// bits: NaN, infinities, huge and tiny numbers) with rendered blocks of odd lengths between
// them, as the render thread would have run them.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "audio/api/vesk_api.h"
#include "audio/api/vesk_exports.h"
#include "audio/graph/fuzz_util.h"
#include "audio/graph/node_functions.h"
#include "audio/mix/output_system.h"
#include "audio/mix/ring_output.h"

namespace {

// Every patch name the sample projects define.
std::vector<std::string> PatchNames() {
  std::vector<std::string> names = {"Pause", "Unpause"};
  for (const char* project : {"Effects.xml", "Music.xml"}) {
    std::ifstream in(std::string(TB_SOURCE_ROOT) + "/scripts/sample-audio/" + project, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::string xml = text.str();
    for (size_t at = xml.find("<Name>"); at != std::string::npos; at = xml.find("<Name>", at + 1)) {
      size_t end = xml.find("</Name>", at);
      if (end != std::string::npos) names.push_back(xml.substr(at + 6, end - at - 6));
    }
  }
  if (names.size() < 10) __builtin_trap();
  return names;
}

Torv::cCaptureRingOutput* Start() {
  vesktest::SilenceMessages();
  Torv::SetRingOutputBackend("manual");
  Torv::RandomSeed(1);
  Torv::cVeskApi::Init((std::string(TB_SOURCE_ROOT) + "/assets/audio").c_str(), nullptr);
  Torv::cTorvDirectSoundSystem* system = Torv::cVeskApi::GetOutputSystem();
  auto* ring = system ? dynamic_cast<Torv::cCaptureRingOutput*>(system->GetDevice()) : nullptr;
  if (!Torv::cVeskApi::IsInitialised() || !ring) __builtin_trap();
  system->Stop();  // this target renders
  return ring;
}

class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}
  bool More() const { return p_ < end_; }
  uint8_t Byte() { return p_ < end_ ? *p_++ : 0; }
  double Value() {
    switch (Byte() % 8) {
      case 0: {
        uint8_t raw[8] = {};
        for (uint8_t& b : raw) b = Byte();
        double v;
        std::memcpy(&v, raw, sizeof v);
        return v;
      }
      case 1: return 0.0 / 0.0;
      case 2: return 1.0 / 0.0;
      case 3: return -1e300;
      case 4: return 1e-320;
      default: return double(int8_t(Byte())) / 16.0;
    }
  }

 private:
  const uint8_t* p_;
  const uint8_t* end_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::vector<std::string> names = PatchNames();
  static Torv::cCaptureRingOutput* ring = Start();
  if (size > 512) return 0;
  Torv::cTorvDirectSoundSystem* system = Torv::cVeskApi::GetOutputSystem();
  Reader in(data, size);
  for (int event = 0; event < 16 && in.More(); ++event) {
    uint8_t pick = in.Byte();
    std::string name;
    if (pick == 0xFF) {
      for (int n = in.Byte() % 12; n > 0; --n) name += char(in.Byte());
    } else {
      name = names[pick % names.size()];
    }
    double v[VESK_MAX_EVENT_PARAMETERS];
    for (double& x : v) x = in.Value();
    Torv::cVeskApi::EventValues(name.c_str(), v, VESK_MAX_EVENT_PARAMETERS);
    // The blocks the render thread would have run before the next event.
    for (int blocks = in.Byte() % 4; blocks > 0; --blocks) {
      ring->AdvanceFrames(1 + in.Byte() * 16);
      system->Update();
    }
  }
  // Back to a quiet graph for the next input: everything stops and plays out.
  Torv::cVeskApi::EventValues("Unpause", nullptr, 0);
  for (int i = 0; i < 4; ++i) {
    ring->AdvanceFrames(2048);
    system->Update();
  }
  ring->ClearCaptured();
  return 0;
}
