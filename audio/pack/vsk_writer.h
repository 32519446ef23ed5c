// Writing ".VSK" archives (tools and tests; the library only reads them).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Torv {

struct tVskMemberData {
  std::string mName;  // member name; its name id addresses it
  std::vector<uint8_t> mBytes;
  uint32_t Id() const;
};

// The archive image: 32-byte header (word 0 "VSK1", word 3 the entry count),
// the entry table {id, index, size, offset}, then the members in order.
std::vector<uint8_t> BuildVsk(const std::vector<tVskMemberData>& members);

// Writes an archive through a temporary file renamed over the target.
bool WriteVsk(const std::string& path, const std::vector<tVskMemberData>& members,
              std::string* error = nullptr);

// Whole-file helpers.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* bytes);
bool WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes,
                    std::string* error = nullptr);

}  // namespace Torv
