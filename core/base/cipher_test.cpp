/*
 * Checks the block cipher, the base64 helpers and the size, padding and key rules of
 * CipherContext, using fixed vectors, hand-worked lengths and round trips. Hex and ToHex carry the
 * vectors between text and bytes, and BlocksEndingWith enciphers chosen plain blocks so that
 * Decrypt meets a padding byte which Encrypt would not write. The buffer calls are mostly used in
 * pairs: a null output asks for the size, then a real buffer takes the bytes and GetLastLength
 * tells how many came out. Each test builds its own contexts, so the tests share only constant
 * tables and helpers and can run in any order.
 */
#include "core/base/cipher.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Takes two digits at a time, so "F0E1" gives the bytes 0xF0 and 0xE1. An odd last digit is
// dropped, and a pair that stoul cannot parse throws.
std::vector<uint8_t> Hex(const std::string& h) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < h.size(); i += 2) {
    out.push_back(static_cast<uint8_t>(std::stoul(h.substr(i, 2), nullptr, 16)));
  }
  return out;
}

// Upper-case digits are needed because the result is compared as text with the vector table.
std::string ToHex(const uint8_t* b, size_t n) {
  static const char d[] = "0123456789ABCDEF";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    s += d[b[i] >> 4];
    s += d[b[i] & 15];
  }
  return s;
}

// The key may have any even number of digits, but plain and cipher need exactly 16, since the
// block calls work in place on 8 bytes.
struct BlockVector {
  const char* key;
  const char* plain;
  const char* cipher;
};

// Published Blowfish test vectors (ECB with 8-byte keys, then variable key lengths).
const BlockVector kVectors[] = {
    {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
    {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
    {"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
    {"1111111111111111", "1111111111111111", "2466DD878B963C9D"},
    {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
    {"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
    {"0101010101010101", "0123456789ABCDEF", "FA34EC4847B268B2"},
    {"0000000000000000", "FFFFFFFFFFFFFFFF", "014933E0CDAFF6E4"},
    {"F0", "FEDCBA9876543210", "F9AD597C49DB005E"},
    {"F0E1", "FEDCBA9876543210", "E91D21C1D961A6D6"},
    {"F0E1D2", "FEDCBA9876543210", "E9C2B70A1BC65CF3"},
    {"F0E1D2C3", "FEDCBA9876543210", "BE1E639408640F05"},
    {"F0E1D2C3B4A59687", "FEDCBA9876543210", "E87A244E2CC85E82"},
    {"F0E1D2C3B4A5968778", "FEDCBA9876543210", "15750E7A4F4EC577"},
    {"F0E1D2C3B4A5968778695A4B3C2D1E0F", "FEDCBA9876543210", "93142887EE3BE15C"},
    {"F0E1D2C3B4A5968778695A4B3C2D1E0F0011223344556677", "FEDCBA9876543210", "05044B62FA52D080"},
};

TEST(Blowfish, PublishedVectors) {
  for (const auto& v : kVectors) {
    std::vector<uint8_t> key = Hex(v.key);
    auto ctx = CipherContext::FromRawKey(key.data(), static_cast<int>(key.size()));
    ASSERT_NE(ctx, nullptr);
    std::vector<uint8_t> block = Hex(v.plain);
    ctx->EncipherBlock(block.data());
    EXPECT_EQ(ToHex(block.data(), 8), v.cipher) << "key " << v.key;
    // The block now holds the enciphered bytes, so this checks that deciphering undoes the step
    // above, even if that step gave a wrong value.
    ctx->DecipherBlock(block.data());
    EXPECT_EQ(ToHex(block.data(), 8), v.plain) << "key " << v.key;
  }
  uint8_t k[1] = {0};
  EXPECT_EQ(CipherContext::FromRawKey(k, 0), nullptr);
  EXPECT_EQ(CipherContext::FromRawKey(nullptr, 4), nullptr);
}

TEST(Base64, Rfc4648Vectors) {
  const char* cases[][2] = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},
                            {"foo", "Zm9v"},  {"foob", "Zm9vYg=="},  {"fooba", "Zm9vYmE="},
                            {"foobar", "Zm9vYmFy"}};
  for (const auto& c : cases) {
    int n = static_cast<int>(strlen(c[0]));
    // The buffer has exactly the promised size and is filled with a character outside the
    // alphabet, so a position left unwritten shows up in the comparison.
    std::string enc(static_cast<size_t>(Base64EncodedSize(n)), '#');
    EXPECT_EQ(Base64Encode(&enc[0], c[0], n), static_cast<int>(strlen(c[1])));
    EXPECT_EQ(enc, c[1]);
    int m = static_cast<int>(strlen(c[1]));
    // The decoded size is only an upper bound: "Zg==" reserves 3 bytes but yields 1, so just the
    // returned count is compared.
    std::string dec(static_cast<size_t>(Base64DecodedSize(m)), '#');
    int got = Base64Decode(&dec[0], c[1], m);
    EXPECT_EQ(std::string(dec.data(), static_cast<size_t>(got)), c[0]);
  }
  // An incomplete last group decodes as if '=' completed it.
  char out[8];
  // Three characters carry 18 bits, enough for two whole bytes; two characters carry 12 bits,
  // enough for one.
  EXPECT_EQ(Base64Decode(out, "Zm8", 3), 2);
  EXPECT_EQ(std::string(out, 2), "fo");
  EXPECT_EQ(Base64Decode(out, "Zg", 2), 1);
  EXPECT_EQ(out[0], 'f');
  EXPECT_EQ(Base64EncodedSize(16), 24);
  EXPECT_EQ(Base64DecodedSize(24), 18);
  EXPECT_EQ(Base64DecodedSize(5), 6);
}

TEST(Cipher, PaddingSizes) {
  CipherContext c("somekey");
  const uint8_t data[16] = {0};
  struct Case {
    int length;
    bool base64;
    int needed;
  };
  // Padding adds at least one byte, so 8 bytes grow to 16 and not 8. As base64 those 16 bytes take
  // 24 characters plus the NUL, giving 25; empty input becomes one block of 8, then 12 + 1 = 13.
  const Case cases[] = {{0, false, 8}, {1, false, 8},  {7, false, 8},  {8, false, 16},
                        {9, false, 16}, {8, true, 25}, {0, true, 13}, {16, false, 24}};
  for (const auto& k : cases) {
    EXPECT_EQ(c.Encrypt(data, k.length, nullptr, 0, k.base64), k.needed) << k.length;
  }
  // A null buffer asks for the size and leaves the last length alone.
  EXPECT_EQ(c.GetLastLength(), 0);
  std::vector<uint8_t> out(25);
  // 24 bytes would hold the text but not its NUL, which counts towards the needed size.
  EXPECT_EQ(c.Encrypt(data, 8, out.data(), 24, true), 25);  // too small: nothing copied
  EXPECT_EQ(c.GetLastLength(), 0);
  EXPECT_EQ(c.Encrypt(data, 8, out.data(), 25, true), 0);
  EXPECT_EQ(c.GetLastLength(), 25);
  EXPECT_EQ(out[24], 0);
  EXPECT_EQ(strlen(reinterpret_cast<char*>(out.data())), 24u);
}

TEST(Cipher, RoundTripsRawAndBase64) {
  CipherContext c("round-trip-key");
  // The lengths lie on both sides of the 8-byte block edge, where the padding changes from one
  // byte to a whole block.
  for (int n : {0, 1, 7, 8, 9, 100}) {
    std::vector<uint8_t> plain(static_cast<size_t>(n));
    // No value repeats within 100 bytes, so misplaced bytes are noticed. Index 83 gives 3072,
    // which is a zero byte, so the length cannot come from a search for NUL.
    for (int i = 0; i < n; ++i) plain[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 37 + 1);
    for (bool b64 : {false, true}) {
      std::vector<uint8_t> enc = c.EncryptBytes(plain.data(), n, b64);
      // The NUL after base64 text is part of the result length but must not be decoded as a
      // character.
      int encLen = b64 ? static_cast<int>(enc.size()) - 1 : static_cast<int>(enc.size());
      int size = c.Decrypt(enc.data(), encLen, nullptr, 0, b64);
      EXPECT_EQ(size, n);
      // The spare byte keeps the pointer non-null when n is 0; a null output would be taken as a
      // size query and leave the last length unchanged.
      std::vector<uint8_t> dec(static_cast<size_t>(n) + 1);
      EXPECT_EQ(c.Decrypt(enc.data(), encLen, dec.data(), n, b64), 0);
      EXPECT_EQ(c.GetLastLength(), n);
      dec.resize(static_cast<size_t>(n));
      EXPECT_EQ(dec, plain) << n << (b64 ? " base64" : " raw");
    }
  }
  // The 10 bytes include the inner NUL, where TransformString has to stop although "junk" was
  // enciphered too.
  std::vector<uint8_t> t = c.EncryptBytes("hello\0junk", 10, true);
  EXPECT_STREQ(c.TransformString(reinterpret_cast<const char*>(t.data())).CStr(), "hello");
  EXPECT_TRUE(c.TransformString("").IsEmpty());
}

TEST(Cipher, KeyPreparation) {
  const char plain[] = "the same text";
  // Equal cipher text for the same plain text stands for equal prepared keys, as the key itself
  // cannot be read back.
  auto enc = [&](const char* key) {
    CipherContext c(key);
    return c.EncryptBytes(plain, sizeof(plain), false);
  };
  EXPECT_EQ(enc("abcde"), enc("abcdeAAAAAAA"));          // extended with 'A'
  EXPECT_EQ(enc("abcdefghiXYZ"), enc("abcdefghiQRS"));   // characters 10 to 12 ignored
  EXPECT_EQ(enc("abcdefghiXYZmore"), enc("abcdefghi"));  // beyond the 12th ignored
  // The ninth character is the last one that counts, so changing it must change the result.
  EXPECT_NE(enc("abcdefghi"), enc("abcdefghj"));
  // The key is the base64 decoding of the prepared text.
  uint8_t raw[9];
  // Twelve characters are three full groups of 3 bytes each, which fill raw exactly.
  ASSERT_EQ(Base64Decode(raw, "abcdefghiAAA", 12), 9);
  auto rawCtx = CipherContext::FromRawKey(raw, 9);
  EXPECT_EQ(enc("abcdefghi"), rawCtx->EncryptBytes(plain, sizeof(plain), false));
}

// Builds cipher text whose last deciphered byte is `pad`.
std::vector<uint8_t> BlocksEndingWith(CipherContext& c, int blocks, uint8_t pad) {
  // No padding is added here, so Decrypt takes pad itself as the count. Enciphering block by block
  // matches ECB, where no block depends on another.
  std::vector<uint8_t> buf(static_cast<size_t>(blocks) * 8, 0x41);
  buf.back() = pad;
  for (int i = 0; i < blocks; ++i) c.EncipherBlock(buf.data() + i * 8);
  return buf;
}

TEST(Cipher, PaddingByteTable) {
  CipherContext c("padkey");
  struct Case {
    int blocks;
    uint8_t pad;
    int plainLength;
  };
  const Case cases[] = {
      {2, 8, 8},     {2, 1, 15},  {2, 12, 4},   // above 8 but within the data: removed
      {2, 16, 0},    {2, 17, 0},                // larger than the data: empty
      {2, 0x80, 0},  {2, 0xFF, 0},              // negative as a signed byte: empty
      {1, 0, 8},
  };
  // The 64-byte output exceeds every case, so each call copies and updates the last length, even
  // for an empty result.
  for (const auto& k : cases) {
    std::vector<uint8_t> ct = BlocksEndingWith(c, k.blocks, k.pad);
    std::vector<uint8_t> out(64, 0xEE);
    EXPECT_EQ(c.Decrypt(ct.data(), static_cast<int>(ct.size()), out.data(), 64, false), 0);
    EXPECT_EQ(c.GetLastLength(), k.plainLength) << "pad " << int(k.pad);
  }
}

TEST(Cipher, ShortAndDamagedInputStaysInBounds) {
  CipherContext c("k");
  // Not a multiple of 8: zero-filled up to the block, never read past the input.
  std::vector<uint8_t> three = {1, 2, 3};
  std::vector<uint8_t> out(16);
  int need = c.Decrypt(three.data(), 3, nullptr, 0, false);
  // The deciphered padding byte of such input is arbitrary, so only the upper bound of one block
  // can be checked.
  EXPECT_LE(need, 8);
  EXPECT_EQ(c.Decrypt(three.data(), 3, out.data(), 16, false), 0);
  // Base64 with characters outside the alphabet, and cut short.
  std::string junk = "!!@@##$$%%^^&&**(";
  std::vector<uint8_t> d = c.DecryptBytes(junk.data(), static_cast<int>(junk.size()), true);
  // The 17 characters form five groups, at most 15 bytes, which fill up to two blocks; the result
  // therefore stays below this bound.
  EXPECT_LE(d.size(), 24u);
  EXPECT_TRUE(c.DecryptBytes(nullptr, 10, true).empty());
  EXPECT_TRUE(c.DecryptBytes("abc", 0, true).empty());
  // A negative length counts as empty input, which still produces one block of padding.
  EXPECT_EQ(c.Encrypt(nullptr, -5, nullptr, 0, false), 8);
}

}  // namespace
