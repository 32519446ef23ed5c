// Deciphering arbitrary bytes and base64 text: never a read or write out of bounds.
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/base/cipher.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static CipherContext ctx("fuzzkey");
  if (size > 1 << 16) return 0;
  int n = static_cast<int>(size);
  for (bool b64 : {false, true}) {
    int need = ctx.Decrypt(data, n, nullptr, 0, b64);
    std::vector<uint8_t> out(static_cast<size_t>(need > 0 ? need : 1));
    if (ctx.Decrypt(data, n, out.data(), need, b64) != 0) __builtin_trap();
    if (ctx.GetLastLength() != need) __builtin_trap();
  }
  std::vector<char> text(data, data + size);
  text.push_back(0);
  str s = ctx.TransformString(str(text.data()));
  // Round trip of the input itself.
  std::vector<uint8_t> enc = ctx.EncryptBytes(data, n, true);
  std::vector<uint8_t> dec = ctx.DecryptBytes(enc.data(), static_cast<int>(enc.size()) - 1, true);
  if (dec.size() != size || (size && memcmp(dec.data(), data, size) != 0)) __builtin_trap();
  return 0;
}
