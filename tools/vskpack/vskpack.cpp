// vskpack: writes a ".VSK" audio archive from files.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "audio/pack/vsk_writer.h"
#include "audio/data/property_set.h"

namespace {

// Turns the command line into a list of named members, reads their files into memory and passes
// the list to WriteVsk. Reading comes first, so a file that cannot be read ends the run before the
// archive is begun. Members keep the order of the command line.
void Usage(FILE* out) {
  std::fprintf(out,
               "usage: vskpack [--root DIR] -o OUT.VSK ENTRY...\n"
               "Writes an audio archive. Each ENTRY is FILE or NAME=FILE. A member is\n"
               "found by the name id of its NAME: the name exactly as the project refers\n"
               "to it (for example Sounds\\click.ogg), or 0x followed by the id in hex.\n"
               "Without NAME the member is named by FILE as given (relative to --root,\n"
               "which is also where FILE is read from).\n"
               "  -o OUT      the archive to write (written to OUT.tmp, then renamed)\n"
               "  --root DIR  folder the FILEs are read from\n"
               "  -v          list the members written\n"
               "  --help      this text\n");
}

}  // namespace

int main(int argc, char** argv) {
  std::string out, root;
  bool verbose = false;
  std::vector<std::string> entries;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      Usage(stdout);
      return 0;
    } else if (a == "-o" && i + 1 < argc) {
      out = argv[++i];
    } else if (a == "--root" && i + 1 < argc) {
      root = argv[++i];
    } else if (a == "-v") {
      verbose = true;
    } else if (!a.empty() && a[0] == '-') {
      std::fprintf(stderr, "vskpack: unknown option %s\n", a.c_str());
      Usage(stderr);
      return 2;
    } else {
      entries.push_back(a);
    }
  }
  if (out.empty()) {
    Usage(stderr);
    return 2;
  }
  // The root is joined to file names by plain concatenation, so it must end in a slash; an empty
  // root leaves paths as given.
  if (!root.empty() && root.back() != '/') root += '/';
  std::vector<Torv::tVskMemberData> members;
  for (const std::string& e : entries) {
    // The first '=' splits. With --root data, "click=snd/c.ogg" reads data/snd/c.ogg and names the
    // member "click"; plain "snd/c.ogg" reads the same file but is named "snd/c.ogg", without the
    // root.
    size_t eq = e.find('=');
    Torv::tVskMemberData m;
    std::string file = eq == std::string::npos ? e : e.substr(eq + 1);
    m.mName = eq == std::string::npos ? e : e.substr(0, eq);
    if (!Torv::ReadWholeFile(root + file, &m.mBytes)) {
      std::fprintf(stderr, "vskpack: cannot read %s\n", (root + file).c_str());
      return 1;
    }
    members.push_back(std::move(m));
  }
  std::string error;
  if (!Torv::WriteVsk(out, members, &error)) {
    std::fprintf(stderr, "vskpack: cannot write %s\n", error.c_str());
    return 1;
  }
  if (verbose) {
    // Printed after the write succeeded, with the id under which the member is found.
    for (const auto& m : members)
      std::printf("0x%08X %10zu %s\n", m.Id(), m.mBytes.size(), m.mName.c_str());
  }
  return 0;
}
