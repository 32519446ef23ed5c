// UTF-8 walks over arbitrary NUL-terminated text, and the string's search and replace.
#include <cstdint>
#include <cstring>
#include <string>

#include "core/base/str.h"
#include "platform/platform.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  // Exactly size + 1 bytes on the heap so any overrun is seen.
  char* text = new char[size + 1];
  memcpy(text, data, size);
  text[size] = 0;
  int count = Utf8Length(text);
  if (count < 0 || static_cast<size_t>(count) > size) __builtin_trap();
  for (const char* p = text; *p; ++p) (void)Utf8Decode(p);
  std::u16string wide = platform::Utf8ToUtf16(text, strlen(text));
  std::string back = platform::Utf16ToUtf8(wide);
  (void)back;
  str s(text);
  size_t half = size / 2;
  str needle(text, static_cast<unsigned>(half < 4 ? half : 4));
  for (int flags = 0; flags < 8; ++flags) {
    (void)s.Find(needle, flags, static_cast<int>(size % 7));
    str r(s);
    r.Replace(needle, "xy", flags, static_cast<int>(size % 5));
  }
  (void)NarrowToWide(s);
  delete[] text;
  return 0;
}
