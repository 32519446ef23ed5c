#pragma once
// The program's version block (compiled in from the project's version and name).
#include "core/base/str.h"

struct TVersionBlock {
  str version;       // "major.minor.patch.tweak"
  str productName;
  str internalName;
};

// False (fields empty) when the program carries no version block.
bool ReadVersionBlock(TVersionBlock* out);
