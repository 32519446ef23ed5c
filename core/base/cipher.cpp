/*
 * Implements the Blowfish block cipher and Base64, and joins them into calls that encrypt and
 * decrypt whole buffers. Schedule must fill a context's tables before blocks are processed; the
 * key constructor and FromRawKey both call it. Encrypt pads to blocks of 8 bytes, enciphers them
 * and may write the result as Base64; the decrypting calls share DecipherAll, which reverses those
 * steps. Encrypt and Decrypt return 0 when done, or else the size they need, so a call with a null
 * buffer asks for the size.
 */
#include "core/base/cipher.h"

#include <cstring>
#include <string>

#include "core/base/blowfish_tables.h"

// Working tables of one key, held in raw arrays that stay unset until Schedule runs. Copying is
// deleted because two copies would free the same arrays. lastLength is the size GetLastLength
// reports.
struct BlowfishState {
  uint32_t* s[4];
  uint32_t* p;
  int lastLength = 0;
  BlowfishState() {
    for (auto& box : s) box = new uint32_t[256];
    p = new uint32_t[18];
  }
  ~BlowfishState() {
    for (auto& box : s) delete[] box;
    delete[] p;
  }
  BlowfishState(const BlowfishState&) = delete;
  BlowfishState& operator=(const BlowfishState&) = delete;

  // Each byte of x picks a word from its own box; the sums wrap at 32 bits, as the cipher
  // requires.
  uint32_t F(uint32_t x) const {
    return ((s[0][x >> 24] + s[1][(x >> 16) & 255]) ^ s[2][(x >> 8) & 255]) + s[3][x & 255];
  }
  void Encipher(uint32_t& l, uint32_t& r) const {
    uint32_t L = l, R = r;
    for (int i = 0; i < 16; ++i) {
      L ^= p[i];
      R ^= F(L);
      std::swap(L, R);
    }
    // Undoes the swap of the last round before the two remaining subkeys are mixed in.
    std::swap(L, R);
    R ^= p[16];
    L ^= p[17];
    l = L;
    r = R;
  }
  // The same rounds with the subkeys taken backwards, 17 down to 0. F needs no inverse, since a
  // round only XORs its result.
  void Decipher(uint32_t& l, uint32_t& r) const {
    uint32_t L = l, R = r;
    for (int i = 17; i > 1; --i) {
      L ^= p[i];
      R ^= F(L);
      std::swap(L, R);
    }
    std::swap(L, R);
    R ^= p[1];
    L ^= p[0];
    l = L;
    r = R;
  }
};

namespace {

inline uint32_t LoadBE(const uint8_t* b) {
  // Widened first: a byte of 0x80 or more shifted by 24 would overflow a signed int.
  return (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | uint32_t(b[3]);
}
inline void StoreBE(uint8_t* b, uint32_t v) {
  b[0] = uint8_t(v >> 24);
  b[1] = uint8_t(v >> 16);
  b[2] = uint8_t(v >> 8);
  b[3] = uint8_t(v);
}

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Characters outside the alphabet map to all ones; '=' to zero.
struct DecodeTable {
  uint8_t v[256];
  DecodeTable() {
    memset(v, 0xFF, sizeof(v));
    for (int i = 0; i < 64; ++i) v[static_cast<uint8_t>(kAlphabet[i])] = static_cast<uint8_t>(i);
    v[static_cast<uint8_t>('=')] = 0;
  }
};
const DecodeTable kDecode;

}  // namespace

// --- Base64 --------------------------------------------------------------------------------

int Base64EncodedSize(int n) { return n <= 0 ? 0 : (n + 2) / 3 * 4; }
// An upper bound: "RA==" counts as 3 bytes but decodes to 1.
int Base64DecodedSize(int n) { return n <= 0 ? 0 : (n + 3) / 4 * 3; }

// Writes no terminator. The single byte 68 gives "RA==": its top six bits are 17, R, the rest give
// A, and each '=' stands for an absent byte.
int Base64Encode(char* out, const void* data, int n) {
  const auto* in = static_cast<const uint8_t*>(data);
  int o = 0;
  for (int i = 0; i < n; i += 3) {
    uint32_t b0 = in[i];
    uint32_t b1 = i + 1 < n ? in[i + 1] : 0;
    uint32_t b2 = i + 2 < n ? in[i + 2] : 0;
    uint32_t v = (b0 << 16) | (b1 << 8) | b2;
    out[o++] = kAlphabet[(v >> 18) & 63];
    out[o++] = kAlphabet[(v >> 12) & 63];
    out[o++] = i + 1 < n ? kAlphabet[(v >> 6) & 63] : '=';
    out[o++] = i + 2 < n ? kAlphabet[v & 63] : '=';
  }
  return o;
}

int Base64Decode(void* outPtr, const char* text, int n) {
  auto* out = static_cast<uint8_t*>(outPtr);
  int o = 0;
  for (int i = 0; i < n; i += 4) {
    char c[4];
    // A short last group is filled with '=', so "QUJDRA" decodes to the four bytes "ABCD".
    for (int k = 0; k < 4; ++k) c[k] = i + k < n ? text[i + k] : '=';
    uint8_t v[4];
    for (int k = 0; k < 4; ++k) v[k] = kDecode.v[static_cast<uint8_t>(c[k])];
    int count = 3;
    if (c[3] == '=') {
      count = 2;
      if (c[2] == '=') count = 1;
    }
    uint8_t bytes[3] = {uint8_t((v[0] << 2) | (v[1] >> 4)), uint8_t((v[1] << 4) | (v[2] >> 2)),
                        uint8_t((v[2] << 6) | v[3])};
    for (int k = 0; k < count; ++k) out[o++] = bytes[k];
  }
  return o;
}

// --- CipherContext -------------------------------------------------------------------------

CipherContext::CipherContext() : state_(new BlowfishState()) {}

// Cuts the key text or fills it with 'A' to 12 characters, then sets the last three to 'A', so
// only the first nine characters matter: "AB" becomes "ABAAAAAAAAAA".
CipherContext::CipherContext(const str& key) : state_(new BlowfishState()) {
  std::string text(key.CStr(), static_cast<size_t>(key.Length()));
  if (text.size() != 12) text = (text + "AAAAAAAAAAAA").substr(0, 12);
  text = text.substr(0, 9) + "AAA";
  // Stays zero at the end where '=' in the key makes the decoding shorter than nine bytes.
  uint8_t raw[9] = {0};
  uint8_t decoded[9];
  int n = Base64Decode(decoded, text.data(), 12);
  memcpy(raw, decoded, static_cast<size_t>(n < 9 ? n : 9));
  Schedule(raw, 9);
}

std::unique_ptr<CipherContext> CipherContext::FromRawKey(const uint8_t* key, int n) {
  // Blowfish takes at most 56 key bytes; a length of 0 would make Schedule divide by zero.
  if (!key || n <= 0 || n > 56) return nullptr;
  std::unique_ptr<CipherContext> ctx(new CipherContext());
  ctx->Schedule(key, n);
  return ctx;
}

CipherContext::~CipherContext() = default;

void CipherContext::Schedule(const uint8_t* key, int n) {
  BlowfishState& st = *state_;
  for (int b = 0; b < 4; ++b) memcpy(st.s[b], kBlowfishInitS[b], sizeof(kBlowfishInitS[b]));
  int j = 0;
  for (int i = 0; i < 18; ++i) {
    uint32_t data = 0;
    for (int k = 0; k < 4; ++k) {
      data = (data << 8) | key[j];
      // The key repeats over the 72 bytes of subkeys: nine bytes go round eight times.
      j = (j + 1) % n;
    }
    st.p[i] = kBlowfishInitP[i] ^ data;
  }
  // Each output is the next input and replaces table words that the following Encipher already
  // uses, so the order of these loops fixes the result.
  uint32_t l = 0, r = 0;
  for (int i = 0; i < 18; i += 2) {
    st.Encipher(l, r);
    st.p[i] = l;
    st.p[i + 1] = r;
  }
  for (int b = 0; b < 4; ++b) {
    for (int i = 0; i < 256; i += 2) {
      st.Encipher(l, r);
      st.s[b][i] = l;
      st.s[b][i + 1] = r;
    }
  }
  st.lastLength = 0;
}

void CipherContext::EncipherBlock(uint8_t block[8]) const {
  uint32_t l = LoadBE(block), r = LoadBE(block + 4);
  state_->Encipher(l, r);
  StoreBE(block, l);
  StoreBE(block + 4, r);
}

void CipherContext::DecipherBlock(uint8_t block[8]) const {
  uint32_t l = LoadBE(block), r = LoadBE(block + 4);
  state_->Decipher(l, r);
  StoreBE(block, l);
  StoreBE(block + 4, r);
}

int CipherContext::Encrypt(const void* data, int length, void* out, int outSize, bool asBase64) {
  if (length < 0 || (!data && length > 0)) length = 0;
  // Adds 1 to 8 bytes, a full block when the length is already a multiple: 5 bytes become 8, and 8
  // become 16.
  int pad = 8 - (length % 8);
  int padded = length + pad;
  // One more for the zero terminator: 8 padded bytes make 12 characters, so 13 are needed.
  int needed = asBase64 ? Base64EncodedSize(padded) + 1 : padded;
  if (!out || outSize < needed) return needed;

  std::vector<uint8_t> buf(static_cast<size_t>(padded));
  if (length) memcpy(buf.data(), data, static_cast<size_t>(length));
  memset(buf.data() + length, pad, static_cast<size_t>(pad));
  for (int i = 0; i < padded; i += 8) EncipherBlock(buf.data() + i);
  if (asBase64) {
    char* text = static_cast<char*>(out);
    int n = Base64Encode(text, buf.data(), padded);
    text[n] = 0;
  } else {
    memcpy(out, buf.data(), static_cast<size_t>(padded));
  }
  state_->lastLength = needed;
  return 0;
}

namespace {
// Deciphers into plain bytes (padding removed).
std::vector<uint8_t> DecipherAll(const CipherContext& ctx, const void* data, int length,
                                 bool fromBase64) {
  std::vector<uint8_t> buf;
  if (length <= 0 || !data) return buf;
  if (fromBase64) {
    buf.resize(static_cast<size_t>(Base64DecodedSize(length)) + 8);
    int n = Base64Decode(buf.data(), static_cast<const char*>(data), length);
    buf.resize(static_cast<size_t>(n));
  } else {
    const auto* p = static_cast<const uint8_t*>(data);
    buf.assign(p, p + length);
  }
  int n = static_cast<int>(buf.size());
  if (n == 0) return buf;
  // A partial last block is filled with zeros, as only whole blocks can be deciphered.
  int rounded = (n + 7) / 8 * 8;
  buf.resize(static_cast<size_t>(rounded), 0);
  for (int i = 0; i < rounded; i += 8) ctx.DecipherBlock(buf.data() + i);
  // The padding count is the last byte read as signed.
  int pad = static_cast<int8_t>(buf[static_cast<size_t>(rounded) - 1]);  // NOLINT(bugprone-signed-char-misuse)
  int plain = rounded - pad;
  // With 8 bytes, a last byte of 3 leaves 5; a negative count or one above 8 gives an empty
  // result.
  if (plain < 0 || plain > rounded) plain = 0;
  buf.resize(static_cast<size_t>(plain));
  return buf;
}
}  // namespace

int CipherContext::Decrypt(const void* data, int length, void* out, int outSize, bool fromBase64) {
  std::vector<uint8_t> plain = DecipherAll(*this, data, length, fromBase64);
  int needed = static_cast<int>(plain.size());
  if ((!out && needed > 0) || outSize < needed) return needed;
  if (needed) memcpy(out, plain.data(), plain.size());
  state_->lastLength = needed;
  return 0;
}

int CipherContext::GetLastLength() const { return state_->lastLength; }

str CipherContext::TransformString(const str& base64Text) {
  int size = Decrypt(base64Text.CStr(), base64Text.Length(), nullptr, 0, true);
  if (size <= 0) return str();
  std::vector<char> buf(static_cast<size_t>(size));
  if (Decrypt(base64Text.CStr(), base64Text.Length(), buf.data(), size, true) != 0) return str();
  // The text ends at the first zero byte, or at the full size if there is none.
  int n = 0;
  while (n < size && buf[static_cast<size_t>(n)]) ++n;
  return str(buf.data(), static_cast<unsigned>(n));
}

// In Base64 form the vector includes the terminator, which must be left out of the length given to
// DecryptBytes, or it would be decoded as one more character.
std::vector<uint8_t> CipherContext::EncryptBytes(const void* data, int length, bool asBase64) {
  int size = Encrypt(data, length, nullptr, 0, asBase64);
  std::vector<uint8_t> out(static_cast<size_t>(size));
  Encrypt(data, length, out.data(), size, asBase64);
  return out;
}

std::vector<uint8_t> CipherContext::DecryptBytes(const void* data, int length, bool fromBase64) {
  std::vector<uint8_t> plain = DecipherAll(*this, data, length, fromBase64);
  state_->lastLength = static_cast<int>(plain.size());
  return plain;
}
