/*
 * Makes GUIDs and derives a 16-character computer identifier. The identifier starts from an
 * adapter address, or from a new GUID when there is none, and is cached under a mutex.
 */
#include "core/base/guid.h"

#include <cstring>
#include <mutex>

#include "platform/platform.h"

void NewGuid(TGuid* out) {
  if (!out) return;
  uint8_t bytes[16];
  platform::CreateGuid(bytes);
  memcpy(out->words, bytes, sizeof(bytes));
}

str NewGuidString() {
  TGuid g;
  NewGuid(&g);
  return str::Format("%08x%08x%08x%08x", g.words[0], g.words[1], g.words[2], g.words[3]);
}

str ComputerIdentifierFromBytes(const uint8_t bytes[8]) {
  // Each byte with its successor (the last with the first) gives two letters.
  static const char kLetters[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";  // 32 printable symbols
  char out[17];
  for (size_t i = 0; i < 8; ++i) {
    // Bytes 0x00, 0x1A give 26; 26 * 40503 keeps 4502 in 16 bits, so the indices are 12 and 22:
    // "NY".
    unsigned v = (static_cast<unsigned>(bytes[i]) << 8) | bytes[(i + 1) % 8];
    v = (v * 40503u) & 0xFFFFu;  // spread the bits of the pair
    out[2 * i] = kLetters[(v >> 5) & 31];
    out[2 * i + 1] = kLetters[v & 31];
  }
  out[16] = 0;
  return str(out);
}

str GetComputerIdentifier() {
  static std::mutex m;
  static str cached;
  std::lock_guard<std::mutex> lock(m);
  if (!cached.IsEmpty()) return str(cached.CStr());
  uint8_t source[8] = {0};
  if (!platform::FirstAdapterAddress(source)) {
    TGuid g;
    NewGuid(&g);
    memcpy(source, g.words, 8);
  }
  // Bytes 6 and 7 repeat 3 and 4, replacing GUID bytes too.
  source[6] = source[3];
  source[7] = source[4];
  cached = ComputerIdentifierFromBytes(source);
  return str(cached.CStr());
}
