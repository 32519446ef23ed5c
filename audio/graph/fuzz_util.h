// Shared set-up of the audio fuzzers: a sink that drops messages, a clock
// following the mix time, block rendering and loading the input as a project.
#pragma once

#include <cstdint>
#include <vector>

#include "audio/mix/float_mixer.h"
#include "audio/data/message.h"
#include "audio/mix/mix_test_util.h"
#include "audio/data/sound_reader.h"
#include "audio/graph/sound_system.h"

namespace vesktest {

class cQuietSink : public Torv::cMessageSink {
 public:
  void OnMessage(const char*, const char*) override {}
};

// Routes the library's messages into a sink that drops them, and its log lines (stderr
// without a log file: one line per input in the fuzzer's log) to nowhere.
inline void SilenceMessages() {
  static cQuietSink sink;
  Torv::SetMessageSink(&sink);
  Torv::SetLogFile("/dev/null");
}

// Renders blocks of 882 frames of the master bus (control pass, then mix).
inline void Render(uint32_t blocks) {
  TorvMix::cBusMixer* master = TorvMix::GetMasterBus();
  std::vector<float> out(882 * 2);
  for (uint32_t b = 0; b < blocks && master; ++b) {
    int32_t kind = 0;
    master->GetSignalKind(&kind);
    uint32_t produced = 0;
    master->Read(out.data(), uint32_t(out.size() * 4), &produced, 1.0f, 0);
  }
}

// Loads the input as project "Fuzz.xml"; the ids of every definition loaded.
inline std::vector<uint32_t> LoadFuzzProject(const uint8_t* data, size_t size) {
  Torv::cTorvSoundSystem* system = Torv::cTorvSoundSystem::Get();
  {
    Torv::cMemoryReader bytes(data, uint32_t(size), false);
    system->LoadProject("Fuzz.xml", &bytes);
  }
  std::vector<uint32_t> ids;
  for (const Torv::tProjectEntry& e : system->Projects())
    for (const auto& def : e.mProject->mDefinitions) ids.push_back(def.first);
  return ids;
}

}  // namespace vesktest
