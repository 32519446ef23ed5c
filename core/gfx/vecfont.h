#pragma once
// Vector fonts: ".mvec" files ("MVC4") holding, per character, an outline made of the
// rasteriser's shape commands (core/gfx/vecdraw.h) and the metrics that line layout needs.
//
// Layout (little-endian; coordinates int16 in 1/128 font units; y down, baseline 0):
//   0 "MVC4", 4 uint16 glyph count N, 6 three int16 (not read), 12 N records of 18 bytes
//   {uint32 code point, int16 xmin, xmax, top, bottom, advance, uint32 command offset}
//   sorted by code point, then the command lists, each ending with command 8.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/base/str.h"
#include "core/base/vec.h"

class VecFont {
 public:
  static constexpr float kTopPadding = 0.15f;
  static constexpr float kBottomPadding = 0.05f;

  VecFont();
  ~VecFont();
  VecFont(const VecFont&) = delete;
  VecFont& operator=(const VecFont&) = delete;

  // Takes the file's bytes. A buffer that is empty, not "MVC4", or whose counts and offsets
  // do not fit the file leaves a font without glyphs (and a log line); false then.
  bool Parse(std::vector<uint8_t> bytes);
  bool Parse(const uint8_t* bytes, size_t size);

  // Glyph index of a code point, or -1.
  int FindGlyph(unsigned codePoint) const;
  // The glyph's command list (null out of range) and its length in bytes.
  const uint8_t* GetGlyphData(int index) const;
  size_t GetGlyphDataSize(int index) const;
  float GetAdvance(int index) const;
  float GetXMin(int index) const;
  float GetXMax(int index) const;
  float GetTop(int index) const;
  float GetBottom(int index) const;
  float GetGlyphScale(int index) const;
  float GetMetricA() const { return ascent_; }
  float GetMetricB() const { return descent_; }
  float GetPadding(bool top) const;
  static float GetBodyFraction() { return 1.0f - kTopPadding - kBottomPadding; }
  uint8_t GetStrokeFlag() const { return strokeFlag_; }
  float GetStrokeFactor() const { return strokeFactor_; }
  void SetStroke(uint8_t flag, float factor) {
    strokeFlag_ = flag;
    strokeFactor_ = factor;
  }
  int GetGlyphCount() const { return count_; }
  // A number no other font of this process has had: the rasteriser's cache key part.
  uint32_t GetId() const { return id_; }

 private:
  struct Record {
    int16_t xmin, xmax, top, bottom, advance;
    uint32_t offset;
    uint32_t length;
  };
  void Clear();

  std::vector<uint8_t> data_;
  int count_ = 0;
  std::vector<uint32_t> codePoints_;
  std::vector<float> scales_;
  std::vector<Record> records_;
  float ascent_ = 0, descent_ = 0;
  uint8_t strokeFlag_ = 0;
  float strokeFactor_ = 1.0f;
  uint32_t id_;
};

// The font style of a stretch of text.
struct TFontStyle {
  str face;
  int32_t size = 16;
  TColor color;
};

// The built-in font image (the sample font, compiled into the program).
const uint8_t* BuiltinFontData();
size_t BuiltinFontSize();
