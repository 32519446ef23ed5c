#pragma once
// Animated textures: one sheet image cut into frames by a description, an XML file (".xml")
// or its binary form (".anm"). Each frame has a rectangle in the sheet, a registration point
// (placed on the drawing position), an optional 2-D transform, an opacity and named anchors.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/base/str.h"
#include "core/gfx/texture.h"
#include "core/base/vec.h"

struct TAnimAnchor {
  str name;
  int x = 0, y = 0;
};

struct TAnimFrame {
  static constexpr float kNoTransform = -10000000.0f;
  str name;
  int x = 0, y = 0, w = 0, h = 0;
  int regX = 0, regY = 0;
  std::vector<TAnimAnchor> anchors;
  // a, b, c, d, e, f: rows (a, b, 0), (c, d, 0), (e, f, 1); a = kNoTransform: none.
  float xform[6] = {kNoTransform, 0, 0, 0, 0, 0};
  float alpha = 1.0f;
  bool HasTransform() const { return xform[0] != kNoTransform; }
};

struct TAnimSequence {
  str name, source;
  str fileName;  // the description as given
  str imageName, maskName;
  str directory;  // fileName up to and including its last '/' or '\\'
  str script;
  int maxFrameWidth = 0, maxFrameHeight = 0;
  int currentFrame = 0;  // -1: nothing is drawn
  int regX = 0, regY = 0, sheetWidth = 0, sheetHeight = 0;
  std::vector<TAnimFrame> frames;
  int FrameCount() const { return static_cast<int>(frames.size()); }
};

// Parses the binary form into seq (frames, names, script). False on a damaged file: counts
// and lengths are checked against the bytes present.
bool ParseAnm(const uint8_t* data, size_t size, TAnimSequence* seq);
// The binary form of seq (version 1: four unused floats after the sheet size and no frame
// alpha; version 2: frame alpha). The script chunk is written when withScript is set.
std::vector<uint8_t> EncodeAnm(const TAnimSequence& seq, int version, bool withScript = true);
// Parses the XML form; logs the "Animation %s does not contain ..." lines with fileName.
bool ParseAnimXml(const char* text, size_t size, const str& fileName, TAnimSequence* seq);

class TAnimatedTexture : public TTexture {
  TB_ASSET_CLASS(TAnimatedTexture, TTexture)
 public:
  explicit TAnimatedTexture(const str& file);
  ~TAnimatedTexture() override;

  // Cache name file + ":" + image + ":" + mask. Empty when the description or image fails.
  static std::shared_ptr<TAnimatedTexture> Get(str file, str imageOverride = str(),
                                               str maskOverride = str());

  bool LoadDescription(const str& imageOverride, const str& maskOverride);
  bool LoadImage();

  void Draw(const TDrawSpec& spec) override;
  // The current frame's size; 0 without a valid current frame.
  int GetWidth() const override;
  int GetHeight() const override;

  // {x, y, x + w, y + h}; all zero for an index out of range.
  TRect GetFrameRect(int index) const;
  // The frame's registration point (index must be valid).
  TVec2 GetFrameRegistration(int index) const;
  int GetFrameCount() const { return seq_.FrameCount(); }
  int GetCurrentFrame() const { return seq_.currentFrame; }
  void SetCurrentFrame(int index) { seq_.currentFrame = index; }
  const TAnimFrame* GetFrame(int index) const;
  const TAnimSequence& GetSequence() const { return seq_; }

 private:
  TAnimSequence seq_;
};
