/*
 * Turns the bytes of a font file into parallel arrays sorted by code point and answers glyph
 * questions by index. Parse checks the whole file into local vectors and moves them into the
 * members only when each record has passed, then derives the ascent, the descent and the glyph
 * scales. Callers get an index from FindGlyph and hand it to the getters, which answer an index
 * out of range with a neutral value. Glyph pointers lead into data_, so they hold only until the
 * next Parse or the font's end.
 */
#include "core/gfx/vecfont.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "core/base/debuglog.h"
#include "core/gfx/vecdraw.h"

namespace {

// Atomic, so fonts constructed on different threads still draw different numbers.
std::atomic<uint32_t> g_nextFontId{1};

// Works byte by byte because the 18-byte records leave fields unaligned, and so the host's byte
// order does not matter.
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
int16_t S16(const uint8_t* p) { return static_cast<int16_t>(U16(p)); }
uint32_t U32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

constexpr size_t kHeaderSize = 12;
// 4 + 5 * 2 + 4 bytes in the file; sizeof(Record) differs, since Record also has a length.
constexpr size_t kRecordSize = 18;

}  // namespace

VecFont::VecFont() : id_(g_nextFontId.fetch_add(1)) {}

VecFont::~VecFont() = default;

// Resets the stroke settings too, so SetStroke has to follow Parse; id_ is kept.
void VecFont::Clear() {
  data_.clear();
  count_ = 0;
  codePoints_.clear();
  scales_.clear();
  records_.clear();
  ascent_ = descent_ = 0;
  strokeFlag_ = 0;
  strokeFactor_ = 1.0f;
}

bool VecFont::Parse(const uint8_t* bytes, size_t size) {
  if (!bytes) {
    Clear();
    return false;
  }
  return Parse(std::vector<uint8_t>(bytes, bytes + size));
}

bool VecFont::Parse(std::vector<uint8_t> bytes) {
  Clear();
  const size_t size = bytes.size();
  if (size < 4 || std::memcmp(bytes.data(), "MVC4", 4) != 0) {
    LogPrintf("ERROR: vector font is not MVC4 (%u bytes)", static_cast<unsigned>(size));
    return false;
  }
  if (size < kHeaderSize) {
    LogPrintf("ERROR: vector font header cut short (%u bytes)", static_cast<unsigned>(size));
    return false;
  }
  const uint8_t* d = bytes.data();
  // At most 65535, so listsStart stays below 1.2 million and cannot overflow.
  const size_t n = U16(d + 4);
  const size_t listsStart = kHeaderSize + kRecordSize * n;
  if (listsStart > size) {
    LogPrintf("ERROR: vector font holds %u glyph records but only %u bytes",
              static_cast<unsigned>(n), static_cast<unsigned>(size));
    return false;
  }
  std::vector<uint32_t> codes(n);
  std::vector<Record> records(n);
  for (size_t i = 0; i < n; ++i) {
    const uint8_t* r = d + kHeaderSize + kRecordSize * i;
    codes[i] = U32(r);
    Record& rec = records[i];
    rec.xmin = S16(r + 4);
    rec.xmax = S16(r + 6);
    rec.top = S16(r + 8);
    rec.bottom = S16(r + 10);
    rec.advance = S16(r + 12);
    rec.offset = U32(r + 14);
    // FindGlyph's binary search needs strictly rising codes; a duplicate is refused as well.
    if (i > 0 && codes[i] <= codes[i - 1]) {
      LogPrintf("ERROR: vector font glyph %u out of order", static_cast<unsigned>(i));
      return false;
    }
    // Also keeps size - rec.offset at 1 or more, so the subtraction below cannot wrap.
    if (rec.offset < listsStart || rec.offset >= size) {
      LogPrintf("ERROR: vector font glyph %u command offset %u outside the file",
                static_cast<unsigned>(i), static_cast<unsigned>(rec.offset));
      return false;
    }
    size_t length = vecdraw::ShapeLength(d + rec.offset, size - rec.offset);
    if (length == 0) {
      LogPrintf("ERROR: vector font glyph %u has a broken command list",
                static_cast<unsigned>(i));
      return false;
    }
    rec.length = static_cast<uint32_t>(length);
  }
  data_ = std::move(bytes);
  count_ = static_cast<int>(n);
  codePoints_ = std::move(codes);
  records_ = std::move(records);

  int w = FindGlyph(0x57);
  if (w >= 0) {
    // y points down, so a top above the baseline is negative: -12800 stored gives an ascent of
    // 100.
    ascent_ = -records_[static_cast<size_t>(w)].top / 128.0f;
  } else {
    // No "W": the highest top among the ASCII glyphs.
    for (int i = 0; i < count_ && codePoints_[static_cast<size_t>(i)] < 128; ++i)
      ascent_ = std::max(ascent_, -records_[static_cast<size_t>(i)].top / 128.0f);
  }
  for (int i = 0; i < count_ && codePoints_[static_cast<size_t>(i)] < 128; ++i) {
    // The underscore lies below the letters and would otherwise stretch the descent of the whole
    // font.
    if (codePoints_[static_cast<size_t>(i)] == 0x5F) continue;
    descent_ = std::max(descent_, records_[static_cast<size_t>(i)].bottom / 128.0f);
  }
  // GetPadding reads ascent_ and descent_, so both must be final here. With 100 and 20 the padded
  // values are 122.5 and 27.5.
  float paddedA = ascent_ + GetPadding(true);
  float paddedD = descent_ + GetPadding(false);
  scales_.assign(n, 1.0f);
  for (size_t i = 0; i < n; ++i) {
    float a = paddedA > 0 ? (-records_[i].top / 128.0f) / paddedA : 0.0f;
    float dd = paddedD > 0 ? (records_[i].bottom / 128.0f) / paddedD : 0.0f;
    // Only shrinks: a top of -200 against 122.5 gives a = 1.63 and a scale of 0.6125, while glyphs
    // that fit keep 1.
    if (a > 1.0f || dd > 1.0f) scales_[i] = 1.0f / std::max(a, dd);
  }
  return true;
}

int VecFont::FindGlyph(unsigned codePoint) const {
  auto it = std::lower_bound(codePoints_.begin(), codePoints_.end(), codePoint);
  if (it == codePoints_.end() || *it != codePoint) return -1;
  return static_cast<int>(it - codePoints_.begin());
}

const uint8_t* VecFont::GetGlyphData(int index) const {
  if (index < 0 || index >= count_) return nullptr;
  return data_.data() + records_[static_cast<size_t>(index)].offset;
}

size_t VecFont::GetGlyphDataSize(int index) const {
  if (index < 0 || index >= count_) return 0;
  return records_[static_cast<size_t>(index)].length;
}

float VecFont::GetAdvance(int index) const {
  return index < 0 || index >= count_ ? 0.0f : records_[static_cast<size_t>(index)].advance / 128.0f;
}
float VecFont::GetXMin(int index) const {
  return index < 0 || index >= count_ ? 0.0f : records_[static_cast<size_t>(index)].xmin / 128.0f;
}
float VecFont::GetXMax(int index) const {
  return index < 0 || index >= count_ ? 0.0f : records_[static_cast<size_t>(index)].xmax / 128.0f;
}
float VecFont::GetTop(int index) const {
  return index < 0 || index >= count_ ? 0.0f : records_[static_cast<size_t>(index)].top / 128.0f;
}
float VecFont::GetBottom(int index) const {
  return index < 0 || index >= count_ ? 0.0f
                                      : records_[static_cast<size_t>(index)].bottom / 128.0f;
}
float VecFont::GetGlyphScale(int index) const {
  return index < 0 || index >= count_ ? 1.0f : scales_[static_cast<size_t>(index)];
}

// The paddings are shares of the full line, of which the body is 0.8. A body of 120 makes a line
// of 150, with 22.5 above and 7.5 below.
float VecFont::GetPadding(bool top) const {
  return (top ? kTopPadding : kBottomPadding) * (ascent_ + descent_) / GetBodyFraction();
}
