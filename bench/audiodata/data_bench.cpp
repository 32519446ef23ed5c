/*
 * Times four parts of the audio data path apart from one another: turning a name into an id,
 * opening an archive member, decoding Ogg audio and parsing project XML. Each benchmark builds its
 * input before its timed loop, so the loop holds only the work under test and the short-lived
 * objects that work needs. The archive and project runs install a sink that drops messages, and
 * set it back to null at the end because the sink is a local object.
 */
#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "audio/data/archive.h"
#include "audio/data/message.h"
#include "audio/pack/ogg_fixture.h"
#include "audio/pack/vsk_writer.h"
#include "audio/data/project.h"
#include "audio/data/xml_reader.h"

namespace {

class cQuietSink : public Torv::cMessageSink {
 public:
  void OnMessage(const char*, const char*) override {}
};

void BM_NameId(benchmark::State& state) {
  const std::string name = "Sounds\\Flowers\\watering_can_splash_03.ogg";
  for (auto _ : state) benchmark::DoNotOptimize(Torv::NameId(name));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(name.size()));
}
BENCHMARK(BM_NameId);

// One lookup through 8 archives of 500 members each (the member is in the last).
void BM_ArchiveLookup(benchmark::State& state) {
  cQuietSink sink;
  Torv::SetMessageSink(&sink);
  // The process id keeps runs that overlap in time out of each other's folder.
  std::string dir = "/tmp/vesk_bench_" + std::to_string(getpid()) + "/";
  ::mkdir(dir.c_str(), 0755);
  // The archive number is part of each member name, so Sounds\a7_250.ogg exists only in Bank7.VSK,
  // the last one written.
  for (int a = 0; a < 8; ++a) {
    std::vector<Torv::tVskMemberData> members;
    for (int m = 0; m < 500; ++m)
      members.push_back({"Sounds\\a" + std::to_string(a) + "_" + std::to_string(m) + ".ogg",
                         std::vector<uint8_t>(64, uint8_t(m))});
    Torv::WriteVsk(dir + "Bank" + std::to_string(a) + ".VSK", members);
  }
  Torv::cPersist::Init(dir.c_str());
  const Torv::tVariant name("Sounds\\a7_250.ogg");
  for (auto _ : state) {
    // Reset for each pass, so the delete below never sees the previous reader. Deleting the reader
    // is part of the measured time.
    Torv::cIReader* r = nullptr;
    Torv::cPersist::OpenArchiveMember(name, &r);
    delete r;
  }
  Torv::cPersist::Shutdown();
  for (int a = 0; a < 8; ++a) ::unlink((dir + "Bank" + std::to_string(a) + ".VSK").c_str());
  ::rmdir(dir.c_str());
  Torv::SetMessageSink(nullptr);
}
BENCHMARK(BM_ArchiveLookup);

// Decoding one second of stereo 44.1 kHz through the streaming chain, in
// render-block reads (882 frames).
void BM_OggDecodeOneSecond(benchmark::State& state) {
  std::vector<uint8_t> ogg = Torv::EncodeOggSine(2, 44100, 44100);
  // 882 frames of 4 bytes each, 3528 bytes in all.
  std::vector<uint8_t> block(882 * 4);
  for (auto _ : state) {
    // Reading uses the chain up, so each pass builds a new one over the same encoded bytes. Each
    // object points to the one before it and is destroyed first.
    Torv::cMemoryReader bytes(ogg.data(), uint32_t(ogg.size()), false);
    Torv::cOggReader decoder(&bytes, false);
    Torv::cSoundReaderBuffer sound(&decoder, &decoder);
    uint32_t n = 0, total = 0;
    // A short read marks the end. If exactly 44100 frames come out, 50 reads fill the block and a
    // 51st, returning 0, ends the loop.
    do {
      sound.Read(block.data(), uint32_t(block.size()), &n);
      total += n;
    } while (n == block.size());
    benchmark::DoNotOptimize(total);
  }
  state.SetLabel("1 s of stereo audio per iteration");
}
BENCHMARK(BM_OggDecodeOneSecond)->Unit(benchmark::kMillisecond);

// Parsing a project of 200 patch definitions.
void BM_ParseProject(benchmark::State& state) {
  cQuietSink sink;
  Torv::SetMessageSink(&sink);
  Torv::BuildPropertyTable();
  std::string xml = "<Project><Name>Bench</Name>";
  for (int i = 0; i < 200; ++i)
    xml += "<Patch><PropertySet><Name>Patch " + std::to_string(i) +
           "</Name><PlayerType>LoopBox</PlayerType><Volume>0.8</Volume><Pan>0.5</Pan>"
           "<Url>Sounds\\s" + std::to_string(i) + ".ogg</Url><ResourceLoopEnabled>false</ResourceLoopEnabled>"
           "<SoundList><StringList><String>a.ogg</String><String>b.ogg</String></StringList></SoundList>"
           "</PropertySet></Patch>";
  xml += "</Project>";
  for (auto _ : state) {
    Torv::cMemoryReader bytes(xml.data(), uint32_t(xml.size()), false);
    // A new project each time keeps definitions from piling up across passes; its destruction is
    // timed too.
    Torv::cTorvProject project;
    Torv::ParseProjectDocument(&bytes, &project);
    benchmark::DoNotOptimize(project.mDefinitions.size());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(xml.size()));
  Torv::SetMessageSink(nullptr);
}
BENCHMARK(BM_ParseProject)->Unit(benchmark::kMicrosecond);

}  // namespace
