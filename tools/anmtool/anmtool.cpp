// anmtool: writes the binary ".anm" form of an animation description given in its XML form.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/gfx/animtexture.h"
#include "core/base/debuglog.h"
#include "tools/common/tool_files.h"

namespace {

// The caller picks the stream: stdout for --help, stderr for bad arguments.
void Usage(FILE* out) {
  std::fprintf(out,
               "usage: anmtool [--version 1|2] [--no-script] <in.xml> <out.anm>\n"
               "Reads an animation description (<sequence> with <img>, <framelist> and an\n"
               "optional <script>) and writes its binary form. Version 2 (the default) keeps\n"
               "each frame's alpha; version 1 has none.\n");
}

}  // namespace

// Exit codes: 0 on success or help, 1 when reading, parsing or writing fails, 2 for wrong
// arguments.
int main(int argc, char** argv) {
  int version = 2;
  bool script = true;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      Usage(stdout);
      return 0;
    } else if (a == "--version" && i + 1 < argc) {
      // atoi gives 0 for text that is no number, so "--version x" is refused by the check below.
      version = std::atoi(argv[++i]);
    } else if (a == "--no-script") {
      script = false;
    } else {
      files.push_back(a);
    }
  }
  // An unknown option also lands in files, so "--foo in.xml out.anm" makes three names and ends
  // here.
  if (files.size() != 2 || (version != 1 && version != 2)) {
    Usage(stderr);
    return 2;
  }
  std::string text;
  if (!tools::ReadFile(files[0], text)) {
    std::fprintf(stderr, "anmtool: cannot read %s\n", files[0].c_str());
    return 1;
  }
  TAnimSequence seq;
  if (!ParseAnimXml(text.data(), text.size(), str(files[0].c_str()), &seq)) {
    std::fprintf(stderr, "anmtool: %s is not a complete animation description\n", files[0].c_str());
    return 1;
  }
  // The output is touched only after reading, parsing and encoding have finished, so a bad
  // description leaves an existing file as it was.
  std::vector<uint8_t> bytes = EncodeAnm(seq, version, script);
  if (!tools::WriteFileAtomic(files[1], bytes.data(), bytes.size())) {
    std::fprintf(stderr, "anmtool: cannot write %s\n", files[1].c_str());
    return 1;
  }
  std::printf("%s: %d frames, version %d\n", files[1].c_str(), seq.FrameCount(), version);
  return 0;
}
