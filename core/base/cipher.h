#pragma once
// Blowfish in ECB mode with PKCS-style padding (1 to 8 bytes of value p), optionally carried
// as base64 text. Used to store the preference file, saved hiscores and the cheat code in
// their established formats; it is an encoding of those formats, not a protection.
#include <cstdint>
#include <memory>
#include <vector>

#include "core/base/str.h"

struct BlowfishState;

class CipherContext {
 public:
  // Key preparation: the key text is cut/extended with 'A' to 12 characters, characters 10 to
  // 12 become "AAA", and the base64 decoding of those 12 characters (9 bytes) keys Blowfish.
  explicit CipherContext(const str& key);
  // A context keyed by raw key bytes (1 to 56 bytes), without the text preparation.
  static std::unique_ptr<CipherContext> FromRawKey(const uint8_t* key, int n);
  ~CipherContext();
  CipherContext(const CipherContext&) = delete;
  CipherContext& operator=(const CipherContext&) = delete;

  // Enciphers length bytes. Result: the padded cipher text, or with asBase64 its base64 text
  // followed by a NUL (counted in the result length). Returns 0 when the result was copied to
  // out, else (null out or too small) the needed size, copying nothing.
  int Encrypt(const void* data, int length, void* out, int outSize, bool asBase64);
  // Deciphers (with fromBase64: base64 text of length characters, decoded first) and removes
  // the padding. A padding count that is negative or larger than the data gives an empty
  // result. Same result convention as Encrypt.
  int Decrypt(const void* data, int length, void* out, int outSize, bool fromBase64);
  // Length of the last result copied out (0 after construction).
  int GetLastLength() const;
  // Deciphers base64 text; the plain bytes up to the first NUL or the deciphered length.
  str TransformString(const str& base64Text);

  // Convenience forms over the two-call convention.
  std::vector<uint8_t> EncryptBytes(const void* data, int length, bool asBase64);
  std::vector<uint8_t> DecryptBytes(const void* data, int length, bool fromBase64);

  // One raw block (two big-endian halves), for the published test vectors.
  void EncipherBlock(uint8_t block[8]) const;
  void DecipherBlock(uint8_t block[8]) const;

 private:
  CipherContext();
  void Schedule(const uint8_t* key, int n);
  std::unique_ptr<BlowfishState> state_;
};

// The owning holder kept by the preference store and the hiscore lists.
using CipherContextPtr = std::unique_ptr<CipherContext>;

// Base64, RFC 4648 alphabet with '=' padding.
int Base64EncodedSize(int n);  // ceil(n / 3) * 4
int Base64DecodedSize(int n);  // ceil(n / 4) * 3
// Writes the characters (no terminator); returns their number.
int Base64Encode(char* out, const void* data, int n);
// Decodes n characters (a last incomplete group counts as completed with '='); returns the
// bytes produced. Characters outside the alphabet read as an all-ones 8-bit value.
int Base64Decode(void* out, const char* text, int n);
