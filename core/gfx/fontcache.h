#pragma once
// The font cache: font names to vector fonts, loaded on first use and kept until the platform's
// teardown. "__DEFAULT" is the built-in font; any other name is read through the file layer,
// falling back to "fonts/default.mvec" and then to the built-in font when it cannot be opened.
// A file that does not parse is cached as null ("Font not found: %s"). Names that fall back
// share the one fallback font. Main thread only.
#include <cstddef>

#include "core/base/str.h"

class VecFont;

// The cached font for a name (loaded on first use); null when it failed to parse.
VecFont* GetCachedFont(const str& name);
// Destroys every cached font (platform teardown).
void ClearFontCache();
// How many fonts are loaded (not names cached).
size_t LoadedFontCountForTesting();
