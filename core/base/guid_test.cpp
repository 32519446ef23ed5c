/*
 * Checks the form and uniqueness of GUID strings, and that the computer identifier is stable,
 * alphanumeric and sensitive to its source bytes.
 */
#include "core/base/guid.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>

namespace {

TEST(Guid, StringsHave32HexDigitsAndDiffer) {
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    str g = NewGuidString();
    ASSERT_EQ(g.Length(), 32);
    for (int k = 0; k < 32; ++k) {
      char c = g.At(static_cast<unsigned>(k));
      ASSERT_TRUE(isdigit(static_cast<unsigned char>(c)) || (c >= 'a' && c <= 'f')) << g.CStr();
    }
    seen.insert(g.CStr());
  }
  // A repeated string would be merged by the set and lower its size below 200.
  EXPECT_EQ(seen.size(), 200u);
}

TEST(Guid, WordsInMemoryOrder) {
  TGuid g;
  NewGuid(&g);
  str s = str::Format("%08x%08x%08x%08x", g.words[0], g.words[1], g.words[2], g.words[3]);
  EXPECT_EQ(s.Length(), 32);
  NewGuid(nullptr);  // ignored
}

TEST(ComputerId, StableAndPrintable) {
  str a = GetComputerIdentifier();
  str b = GetComputerIdentifier();
  EXPECT_EQ(a.Length(), 16);
  // The second call is answered from the cache, even on a machine without an adapter.
  EXPECT_TRUE(a.Equals(b.CStr()));
  for (int i = 0; i < 16; ++i) {
    EXPECT_TRUE(isalnum(static_cast<unsigned char>(a.At(static_cast<unsigned>(i))))) << a.CStr();
  }
}

TEST(ComputerId, MappingIsFixedAndUsesEveryByte) {
  // The last two bytes repeat bytes 3 and 4, the same layout GetComputerIdentifier builds.
  const uint8_t src[8] = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E, 0x3C, 0x4D};
  str a = ComputerIdentifierFromBytes(src);
  EXPECT_TRUE(a.Equals(ComputerIdentifierFromBytes(src).CStr()));
  for (int i = 0; i < 8; ++i) {
    uint8_t other[8];
    memcpy(other, src, 8);
    // One flipped bit in each position in turn must alter the text.
    other[i] ^= 0x01;
    EXPECT_FALSE(a.Equals(ComputerIdentifierFromBytes(other).CStr())) << i;
  }
}

}  // namespace
