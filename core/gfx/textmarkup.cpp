/*
 * Reads text markup one tag at a time. A caller holding text at a "<" hands it to the state, which
 * copies the tag into a small normalised buffer, picks the tag by prefix, looks up its attributes
 * there and changes its own fields. Bold, italic, underline, link and outline are plain values
 * that a closing tag resets, while fonts and alignments nest on two fixed stacks whose depth
 * counters may run past the stored entries. The UTF-8 decoder and the escaping helper work on
 * their own, without that state.
 */
#include "core/gfx/textmarkup.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Font sizes beyond this are held at it: larger ones only overflow the layout's positions.
constexpr int kMaxFontSize = 4096;
// The limit also leaves room for later arithmetic in int: a tab position is multiplied by 4 after
// this clamp.
constexpr long long kMaxMarkupNumber = 1000000;

// An attribute value inside the tag buffer.
struct Value {
  // Points into ParseTag's local buffer without a terminator of its own, so it is valid only
  // during that call and the number readers copy it first.
  const char* text = nullptr;
  int length = 0;
  // atoi's reading, held within +/-kMaxMarkupNumber (atoi itself is undefined past int).
  int ToInt() const {
    // strtoll stops at its own limits on overflow, so a huge number still arrives here as a large
    // one and is clamped; text without leading digits gives 0.
    long long v = std::strtoll(std::string(text, static_cast<size_t>(length)).c_str(), nullptr, 10);
    return static_cast<int>(std::max(-kMaxMarkupNumber, std::min(kMaxMarkupNumber, v)));
  }
  float ToFloat() const {
    return static_cast<float>(std::atof(std::string(text, static_cast<size_t>(length)).c_str()));
  }
};

// The value of the first occurrence of the attribute's name: the text between the first quote
// after it (double, else single) and the next one (double, else single).
bool FindAttribute(const char* tag, const char* name, Value* out) {
  const char* at = std::strstr(tag, name);
  if (!at) return false;
  at += std::strlen(name);
  const char* open = std::strchr(at, '"');
  if (!open) open = std::strchr(at, '\'');
  if (!open) return false;
  const char* close = std::strchr(open + 1, '"');
  if (!close) close = std::strchr(open + 1, '\'');
  if (!close) return false;
  out->text = open + 1;
  out->length = static_cast<int>(close - open - 1);
  return true;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Hexadecimal after an optional "#" (0 when it does not parse): R, G, B with A = 1, or with
// eight digits and withAlpha R, G, B, A.
TColor ParseColor(const Value& v, bool withAlpha) {
  const char* p = v.text;
  int n = v.length;
  if (n > 0 && *p == '#') {
    ++p;
    --n;
  }
  // "ff0000" becomes 0xFF0000, which shifts 16, 8 and 0 split into 1, 0, 0. Digits beyond eight
  // push the earliest ones out of the 32 bits.
  uint32_t bits = 0;
  for (int i = 0; i < n; ++i) {
    int d = HexDigit(p[i]);
    if (d < 0) break;
    bits = (bits << 4) | static_cast<uint32_t>(d);
  }
  auto byte = [&](int shift) { return static_cast<float>((bits >> shift) & 0xFF) / 255.0f; };
  if (withAlpha && n == 8) return TColor(byte(24), byte(16), byte(8), byte(0));
  return TColor(byte(16), byte(8), byte(0), 1.0f);
}

bool HasPrefix(const char* name, const char* prefix) {
  return std::strncmp(name, prefix, std::strlen(prefix)) == 0;
}

// Only ASCII letters change, whatever the locale, so the bytes of UTF-8 sequences pass through
// intact.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

// The style in fontStack[0] is left as it is: the caller has to fill in the base style that the
// font tags inherit from.
void TTextMarkupState::Reset() {
  fontDepth = 0;
  bold = italic = underline = 0;
  alignTop = 0;
  alignStack[0] = -1;
  linkId = str();
  linkColor = TColor();
  outlineSize = 0;
  outlineColor = TColor();
}

bool TTextMarkupState::ParseTag(const char* text, int length, int& consumed, bool& lineBreak,
                                int& pad, bool& cursor, bool& alignChanged, int& tab) {
  // The outputs are cleared before the first return, so they hold on failure too. pad is the
  // exception: it keeps the caller's value unless a br tag carries one.
  tab = 0;
  consumed = 0;
  lineBreak = cursor = alignChanged = false;
  if (length <= 0 || text[0] != '<') return false;
  // Copy up to the ">" (at most kTagLimit characters): spaces outside quotes dropped, lower
  // case except in a value from its "=" to the next space.
  char tag[kTagLimit + 1];
  int n = 0, i = 0;
  bool quoted = false, keepCase = false;
  for (;;) {
    if (i >= length || text[i] == 0) return false;  // not closed: text
    char c = text[i++];
    if (c == '"' || c == '\'') quoted = !quoted;
    // The case rule ends at a space even inside quotes, where the space itself is kept: "Big Font"
    // is stored as "Big font".
    if (c == ' ') {
      keepCase = false;
      if (!quoted) continue;
    }
    if (c == '=') keepCase = true;
    tag[n++] = keepCase ? c : Lower(c);
    // Stopping at kTagLimit leaves the last array element for the terminator. consumed counts
    // input bytes, so dropped spaces make it larger than n.
    if (c == '>' || n == kTagLimit) break;
  }
  tag[n] = 0;
  consumed = i;
  const char* name = tag + 1;
  Value v;
  // "br" has to be tested before "b", which would match it as well. By the same prefix rule
  // "<bold>" acts as "<b>".
  if (HasPrefix(name, "br")) {
    if (FindAttribute(tag, "pad", &v)) pad = v.ToInt();
    lineBreak = true;
  } else if (HasPrefix(name, "/p")) {
    lineBreak = true;
  } else if (HasPrefix(name, "a")) {
    if (FindAttribute(tag, "id", &v)) linkId = str(v.text, static_cast<unsigned>(v.length));
    linkColor = FindAttribute(tag, "color", &v) ? ParseColor(v, false) : Style().color;
  } else if (HasPrefix(name, "/a")) {
    linkId = str();
    linkColor = Style().color;
  } else if (HasPrefix(name, "b")) {
    bold = 1;
  } else if (HasPrefix(name, "/b")) {
    bold = 0;
  } else if (HasPrefix(name, "i")) {
    italic = 1;
  } else if (HasPrefix(name, "/i")) {
    italic = 0;
  } else if (HasPrefix(name, "u")) {
    underline = 1;
  } else if (HasPrefix(name, "/u")) {
    underline = 0;
  } else if (HasPrefix(name, "cursor")) {
    cursor = true;
  } else if (HasPrefix(name, "center") || HasPrefix(name, "left") || HasPrefix(name, "right")) {
    // The depth grows even when the array is full, so that closing tags still pair up with the
    // openings that were not stored.
    ++alignTop;
    if (alignTop < kStackSize) alignStack[alignTop] = name[0] == 'c' ? 1 : name[0] == 'l' ? 0 : 2;
    alignChanged = true;
  } else if (HasPrefix(name, "/center") || HasPrefix(name, "/left") ||
             HasPrefix(name, "/right")) {
    if (alignTop > 0) --alignTop;
    alignChanged = true;
  } else if (HasPrefix(name, "font")) {
    ++fontDepth;
    if (fontDepth < kStackSize) {
      TTextStyle& s = fontStack[fontDepth];
      // Starting from the entry below makes each missing attribute inherit its value.
      s = fontStack[fontDepth - 1];
      if (FindAttribute(tag, "size", &v)) s.size = std::max(-kMaxFontSize, std::min(kMaxFontSize, v.ToInt()));
      if (FindAttribute(tag, "color", &v)) s.color = ParseColor(v, true);
      if (FindAttribute(tag, "face", &v)) s.face = str(v.text, static_cast<unsigned>(v.length));
    }
  } else if (HasPrefix(name, "/font")) {
    if (fontDepth > 0) --fontDepth;
  } else if (HasPrefix(name, "outline")) {
    if (FindAttribute(tag, "color", &v)) {
      outlineColor = ParseColor(v, false);
      outlineColor.a = 1.0f;
    }
    outlineSize = FindAttribute(tag, "size", &v) ? v.ToFloat() : 2.0f;
  } else if (HasPrefix(name, "/outline")) {
    outlineSize = 0;
    outlineColor = TColor();
  } else if (HasPrefix(name, "tab")) {
    if (FindAttribute(tag, "pos", &v)) tab = v.ToInt() * 4;
  }
  return true;
}

unsigned Utf8DecodeAt(const char* text, int length, int& index) {
  const unsigned char c = static_cast<unsigned char>(text[index]);
  if (c < 0xC0) return c;
  const int extra = c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
  // For E2 82 with length 2, index 0 plus 2 extra bytes reaches the end, so index moves to 1 and a
  // caller's loop finishes.
  if (index + extra >= length) {
    index = length - 1;
    return kUtf8Truncated;
  }
  unsigned cp = c & (c < 0xE0 ? 0x1Fu : c < 0xF0 ? 0x0Fu : 0x07u);
  // Each step appends six bits: E2 82 AC gives 0x2, then 0x82, then 0x20AC.
  for (int k = 1; k <= extra; ++k)
    cp = (cp << 6) | (static_cast<unsigned char>(text[index + k]) & 0x3Fu);
  index += extra;
  return cp;
}

str EscapeMarkup(const str& text) {
  const char* t = text.CStr();
  const int n = text.Length();
  int specials = 0;
  auto special = [](char c) { return c == '<' || c == '\\' || c == '%'; };
  // Counting first lets plain text return unchanged and gives the exact size otherwise: six bytes
  // with two specials become eight.
  for (int i = 0; i < n; ++i) specials += special(t[i]);
  if (specials == 0) return text;
  std::string out;
  out.reserve(static_cast<size_t>(n + specials));
  for (int i = 0; i < n; ++i) {
    if (special(t[i])) out += '\\';
    out += t[i];
  }
  return str(out);
}
