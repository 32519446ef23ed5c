// vskdump: lists the members of ".VSK" audio archives, or extracts one.
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "audio/data/archive.h"
#include "audio/data/message.h"
#include "audio/pack/vsk_writer.h"
#include "audio/data/property_set.h"

namespace {

// Opens each archive through the library's cVskFile and either prints its entries and symbols or
// copies one member to a file. Names are shown by looking up ids, first in a table built from the
// --names file and then in the library's own. A corrupt archive does not stop a listing: the loop
// goes on and the exit code remembers it. Library messages are routed to standard error through a
// sink registered for the run.
void Usage(FILE* out) {
  std::fprintf(out,
               "usage: vskdump [--names FILE] ARCHIVE...\n"
               "       vskdump -x NAME -o OUT ARCHIVE\n"
               "Lists each archive's entries (index, id, size, offset, and the name when\n"
               "known from --names or the library's property names), the members found by\n"
               "id (a later entry with the same id hides an earlier one), and the side-file\n"
               "symbols. A corrupt archive is reported and the exit code is 1.\n"
               "  --names FILE  a text file of member names, one a line, to show names\n"
               "  -x NAME       extract the member found for NAME (or 0x<id>) ...\n"
               "  -o OUT        ... into OUT\n"
               "  --help        this text\n");
}

// Keeps the library's messages out of standard output, where the listing goes; the first argument
// of a message is dropped.
class cPrintSink : public Torv::cMessageSink {
 public:
  void OnMessage(const char*, const char* text) override { std::fprintf(stderr, "vskdump: %s\n", text); }
};

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> archives;
  std::string namesFile, extract, out;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      Usage(stdout);
      return 0;
    } else if (a == "--names" && i + 1 < argc) {
      namesFile = argv[++i];
    } else if (a == "-x" && i + 1 < argc) {
      extract = argv[++i];
    } else if (a == "-o" && i + 1 < argc) {
      out = argv[++i];
    } else if (!a.empty() && a[0] == '-') {
      std::fprintf(stderr, "vskdump: unknown option %s\n", a.c_str());
      Usage(stderr);
      return 2;
    } else {
      archives.push_back(a);
    }
  }
  // Extraction writes to a single output file, so it needs -o and exactly one archive.
  if (archives.empty() || (!extract.empty() && (out.empty() || archives.size() != 1))) {
    Usage(stderr);
    return 2;
  }
  cPrintSink sink;
  Torv::SetMessageSink(&sink);

  std::map<uint32_t, std::string> names;
  Torv::BuildPropertyTable();
  if (!namesFile.empty()) {
    std::vector<uint8_t> bytes;
    if (!Torv::ReadWholeFile(namesFile, &bytes)) {
      std::fprintf(stderr, "vskdump: cannot read %s\n", namesFile.c_str());
      return 1;
    }
    std::string text(bytes.begin(), bytes.end()), line;
    // Runs one step past the last character so that a final line without a newline is still
    // stored. A trailing '\r' is removed first, since it would change the id computed from the
    // name.
    for (size_t i = 0; i <= text.size(); ++i) {
      if (i == text.size() || text[i] == '\n') {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) names[Torv::NameId(line)] = line;
        line.clear();
      } else {
        line += text[i];
      }
    }
  }
  // A name from the file wins over the library's for the same id; an id known to neither gives an
  // empty string.
  auto nameOf = [&names](uint32_t id) -> std::string {
    auto it = names.find(id);
    if (it != names.end()) return it->second;
    return Torv::cUnhasher::Contains(id) ? std::string(Torv::cUnhasher::Lookup(id)) : std::string();
  };

  int rc = 0;
  for (const std::string& path : archives) {
    Torv::cVskFile vsk(path.c_str());
    if (vsk.IsCorrupt()) {
      std::fprintf(stderr, "vskdump: %s: Error: VSK File appears to be corrupt\n", path.c_str());
      rc = 1;
      continue;
    }
    if (!extract.empty()) {
      uint32_t size = 0;
      const uint8_t* data = vsk.MemberData(Torv::NameId(extract), &size);
      if (!data) {
        std::fprintf(stderr, "vskdump: %s: no member %s\n", path.c_str(), extract.c_str());
        return 1;
      }
      std::string error;
      // The member's bytes are copied into a vector while vsk, which supplied the pointer, is
      // still alive.
      if (!Torv::WriteWholeFile(out, std::vector<uint8_t>(data, data + size), &error)) {
        std::fprintf(stderr, "vskdump: cannot write %s\n", error.c_str());
        return 1;
      }
      continue;
    }
    uint32_t end = 0;
    vsk.GetSize(&end);
    std::printf("%s: %u entries, data end %u\n", path.c_str(), vsk.GetEntryCount(), end);
    const auto& entries = vsk.Entries();
    for (uint32_t i = 0; i < entries.size(); ++i) {
      const auto& e = entries[i];
      // Index maps an id to the position of the entry that a lookup finds. If entries 2 and 5
      // share an id it holds 5, so row 2 is marked hidden and row 5 is not.
      bool hidden = vsk.Index().at(e.muId) != i;
      std::printf("  %5u 0x%08X %10u @%-10u %s%s\n", i, e.muId, e.muSize, e.muOffset,
                  nameOf(e.muId).c_str(), hidden ? " (hidden by a later entry)" : "");
    }
    for (const auto& p : vsk.Symbols().Properties())
      std::printf("  symbol 0x%08X = %s\n", p.first, p.second.GetString().c_str());
  }
  // The library holds the address of a local object, so it is cleared before sink is destroyed.
  Torv::SetMessageSink(nullptr);
  return rc;
}
