// zxml: wraps XML text in the "ZXML" form, unwraps it, and prints documents as the engine
// reads them.
#include <cstdio>
#include <string>
#include <vector>

#include "core/files/xml.h"
#include "tools/common/tool_files.h"

namespace {

// Shared by the help path, which prints it to stdout and returns 0, and the argument errors, which
// print it to stderr and return 2.
const char kUsage[] =
    "usage: zxml wrap INPUT.xml OUTPUT     compress XML text into the ZXML form\n"
    "       zxml unwrap INPUT OUTPUT.xml   inflate a ZXML file back to its text\n"
    "       zxml print INPUT               parse INPUT (plain or ZXML) and print the tree\n"
    "                                      the way the engine writes it\n"
    "       zxml --help\n";


}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc < 3) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  // The input is read before the command name is checked, so an unknown command with an unreadable
  // file returns 1, not 2.
  std::string command = argv[1];
  std::string input;
  if (!tools::ReadFile(argv[2], input)) {
    std::fprintf(stderr, "zxml: cannot read %s\n", argv[2]);
    return 1;
  }
  // Handled ahead of the argc < 4 test because print takes no output path.
  if (command == "print") {
    TXmlNode doc;
    doc.LoadFromBuffer(input.data(), input.size());
    for (size_t i = 0; i < doc.ChildCount(); ++i) std::fputs(doc.Child(i)->ToString().CStr(), stdout);
    return 0;
  }
  // "zxml wrap a.xml" gives argc 3 and stops here, so argv[3] exists whenever the write below is
  // reached.
  if (argc < 4 || (command != "wrap" && command != "unwrap")) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  std::vector<uint8_t> out;
  if (command == "wrap") {
    if (!ZxmlWrap(input.data(), input.size(), out)) {
      std::fprintf(stderr, "zxml: cannot compress %s\n", argv[2]);
      return 1;
    }
  } else if (!ZxmlUnwrap(reinterpret_cast<const uint8_t*>(input.data()), input.size(), out)) {
    std::fprintf(stderr, "zxml: %s is not a valid ZXML file\n", argv[2]);
    return 1;
  }
  // Conversion has already succeeded in memory, so a failed wrap or unwrap returns without
  // touching OUTPUT.
  if (!tools::WriteFileAtomic(argv[3], out.data(), out.size())) {
    std::fprintf(stderr, "zxml: cannot write %s\n", argv[3]);
    return 1;
  }
  return 0;
}
