#pragma once
// New GUIDs and the computer identifier.
#include <cstdint>

#include "core/base/str.h"

struct TGuid {
  uint32_t words[4];
};

// A new GUID as four 32-bit words.
void NewGuid(TGuid* out);
// 32 lower-case hexadecimal digits ("%08x%08x%08x%08x" of the four words).
str NewGuidString();
// A 16-character printable text that stays the same on one machine (from the first network
// adapter's address; from a new GUID, so different every run, when there is none). The first
// call's result is kept for the rest of the process.
str GetComputerIdentifier();
// The mapping from 8 source bytes to the 16 characters.
str ComputerIdentifierFromBytes(const uint8_t bytes[8]);
