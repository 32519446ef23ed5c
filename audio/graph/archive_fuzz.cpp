// Fuzzes the archive reader: index checks, member reads and seeks, and the
// Ogg decoder over each member.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "audio/data/archive.h"
#include "audio/graph/fuzz_util.h"

namespace {

const std::string& ScratchPath() {
  // Built once, on the first call; the process id keeps fuzzers running side by side off each
  // other's file.
  static const std::string path = [] {
    const char* tmp = std::getenv("TMPDIR");
    return std::string(tmp && *tmp ? tmp : "/tmp") + "/vesk_archive_fuzz_" + std::to_string(getpid()) + ".VSK";
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vesktest::SilenceMessages();
  const std::string& path = ScratchPath();
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);

  Torv::cVskFile vsk(path.c_str());
  uint8_t buf[4096];
  int decoded = 0;
  for (const auto& entry : vsk.Index()) {
    Torv::cIReader* raw = nullptr;
    if (vsk.OpenReader(entry.first, &raw) != Torv::kOk) continue;
    std::unique_ptr<Torv::cIReader> reader(raw);
    reader->Open();
    uint32_t n = 0;
    reader->Read(buf, sizeof buf, &n);
    if (auto* seek = Torv::SeekFace(reader.get())) {
      // Tries a small offset from 0 to 96, then a negative one, and ends at 0 so the decoder below
      // starts at the member's beginning.
      seek->Seek(int32_t(entry.first % 97), nullptr);
      reader->Read(buf, 13, &n);
      seek->Seek(-1, nullptr);
      reader->Read(buf, 13, &n);
      seek->Seek(0, nullptr);
    }
    // Decodes only the first two members that open, which bounds the time an input with many
    // members can take.
    if (decoded++ < 2) {
      Torv::cOggReader ogg(reader.get(), false);
      Torv::cSoundReaderBuffer sound(&ogg, &ogg);
      sound.mbLooping = (entry.first & 1) != 0;
      for (int i = 0; i < 4; ++i) sound.Read(buf, sizeof buf, &n);
    }
  }
  // Opens the same file again, this time through cPersist. The order below matters: the member
  // reader is deleted before Shutdown, and the file is removed last.
  Torv::cPersist::OpenArchive(path.c_str());
  Torv::cIReader* raw = nullptr;
  if (Torv::cPersist::OpenArchiveMember(Torv::tVariant("Project.xml"), &raw) == Torv::kOk) delete raw;
  Torv::cPersist::Shutdown();
  ::unlink(path.c_str());
  return 0;
}
