// meshtool: writes a ".mesh" file from a small text form:
//   v x y z nx ny nz u v     one vertex (numbers; stored in thousandths)
//   f a b c                  one triangle (vertex indices from 0)
//   # ...                    a comment
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/common/tool_files.h"

namespace {

void Usage(FILE* out) {
  std::fprintf(out,
               "usage: meshtool <in.txt> <out.mesh>\n"
               "Text form: lines 'v x y z nx ny nz u v' and 'f a b c' (indices from 0);\n"
               "'#' starts a comment. Values are stored in thousandths (-32.768 to 32.767).\n");
}

// Appends the low 16 bits, low byte first. Negative values come out in two's complement: -1000 is
// 0xFC18 and is written as 18 FC.
void Put16(std::vector<uint8_t>* out, int v) {
  out->push_back(static_cast<uint8_t>(v & 0xFF));
  out->push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
    Usage(stdout);
    return 0;
  }
  if (argc != 3) {
    Usage(stderr);
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::fprintf(stderr, "meshtool: cannot read %s\n", argv[1]);
    return 1;
  }
  // Both lists are flat: eight values per vertex and three indices per triangle.
  std::vector<int> values;
  std::vector<int> indices;
  std::string line;
  int lineNo = 0;
  while (std::getline(in, line)) {
    ++lineNo;
    size_t hash = line.find('#');
    // Cutting the comment before parsing lets it follow data on the same line; a line left blank
    // is skipped below.
    if (hash != std::string::npos) line.erase(hash);
    std::istringstream ls(line);
    std::string kind;
    if (!(ls >> kind)) continue;
    if (kind == "v") {
      for (int k = 0; k < 8; ++k) {
        double d;
        if (!(ls >> d)) {
          std::fprintf(stderr, "meshtool: line %d: a vertex needs 8 numbers\n", lineNo);
          return 1;
        }
        long v = std::lround(d * 1000.0);
        // Checked after rounding, because each value must fit a signed 16-bit field: 32.767
        // becomes 32767 and passes, 32.768 does not.
        if (v < -32768 || v > 32767) {
          std::fprintf(stderr, "meshtool: line %d: %g is out of range\n", lineNo, d);
          return 1;
        }
        values.push_back(static_cast<int>(v));
      }
    } else if (kind == "f") {
      for (int k = 0; k < 3; ++k) {
        long i;
        // Only the sign is checked here; the upper bound waits until all lines are read, so a
        // triangle may come before its vertices.
        if (!(ls >> i) || i < 0) {
          std::fprintf(stderr, "meshtool: line %d: a triangle needs 3 indices\n", lineNo);
          return 1;
        }
        indices.push_back(static_cast<int>(i));
      }
    } else {
      std::fprintf(stderr, "meshtool: line %d: unknown line '%s'\n", lineNo, kind.c_str());
      return 1;
    }
  }
  // Both divisions are exact, since an incomplete line has already ended the program.
  size_t vertices = values.size() / 8, triangles = indices.size() / 3;
  // The header stores each count in 16 bits, so 65535 is the most it can hold.
  if (vertices > 65535 || triangles > 65535) {
    std::fprintf(stderr, "meshtool: too many vertices or triangles\n");
    return 1;
  }
  for (int i : indices)
    if (static_cast<size_t>(i) >= vertices) {
      std::fprintf(stderr, "meshtool: index %d is not below the vertex count %zu\n", i, vertices);
      return 1;
    }
  // The layout is a four-byte tag, two counts, 16 bytes per vertex and 6 per triangle. Three
  // vertices and one triangle make 8 + 48 + 6 = 62 bytes.
  std::vector<uint8_t> out = {'T', 'R', 'I', 'S'};
  Put16(&out, static_cast<int>(vertices));
  Put16(&out, static_cast<int>(triangles));
  for (int v : values) Put16(&out, v);
  for (int i : indices) Put16(&out, i);
  // The file is built in memory first, so errors found in the text leave an existing output alone.
  if (!tools::WriteFileAtomic(argv[2], out.data(), out.size())) {
    std::fprintf(stderr, "meshtool: cannot write %s\n", argv[2]);
    return 1;
  }
  std::printf("%s: %zu vertices, %zu triangles\n", argv[2], vertices, triangles);
  return 0;
}
