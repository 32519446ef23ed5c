#pragma once
// The software rasteriser of vector shapes (glyph outlines): scan-converts shape commands at a
// quarter-pixel grid (16 coverage samples per pixel) into horizontal spans of constant
// coverage, drawn as one-pixel-high lines through the draw front or written straight into the
// pixels of a locked texture. Every shape drawn is remembered as its spans, keyed by its
// address, an owner id and every parameter, so drawing it again only replays the spans.
// One instance per platform (Instance); main thread only.
//
// Shape commands (numbers little-endian, coordinates int16 / 128 shape units, y down):
//   1 new fill group; 2 f left fill; 3 f right fill; 4 x y move; 5 x y line;
//   6 cx cy x y quadratic curve; 7 r g b define the next colour; 8 end.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/gfx/renderfront.h"
#include "core/base/vec.h"

class TTexture;

namespace vecdraw {
enum Command : uint8_t {
  kCmdGroup = 1, kCmdLeftFill = 2, kCmdRightFill = 3, kCmdMove = 4, kCmdLine = 5,
  kCmdCurve = 6, kCmdColor = 7, kCmdEnd = 8,
};
// Bytes of a command including its operands (0 for an unknown command byte).
int CommandSize(uint8_t command);
// The length of the command list at data (up to and including command 8), or 0 when the
// list runs past size bytes or holds an unknown command.
size_t ShapeLength(const uint8_t* data, size_t size);
}  // namespace vecdraw

class TVnMiniVecDraw {
 public:
  static constexpr int kCoverageWidth = 3200;  // pixels around the shape origin
  static constexpr int kCoverageOrigin = 1600;
  static constexpr int kBuckets = 2039;
  static constexpr int kBatchVertices = 256;

  TVnMiniVecDraw();
  ~TVnMiniVecDraw();
  TVnMiniVecDraw(const TVnMiniVecDraw&) = delete;
  TVnMiniVecDraw& operator=(const TVnMiniVecDraw&) = delete;

  // The platform's rasteriser: null until CreateInstance (first display mode) made it.
  static TVnMiniVecDraw* Instance();
  // Makes the rasteriser (and calibrates it) when there is none; returns it.
  static TVnMiniVecDraw* CreateInstance();
  static void DestroyInstance();

  // --- public settings ---
  float mScaleX = 1.0f, mScaleY = 1.0f;  // quarter pixels per shape unit
  float mCos = 1.0f, mSin = 0.0f;
  float mStrokeWidth[2] = {0, 0};        // pixels; strokes before the first 0 are drawn
  uint8_t mSlant = 0;                    // x -= y / 3 before scaling
  uint8_t mSurfaceOpaque = 0;            // target writes replace the pixel
  uint8_t mSurfaceComposite = 0;         // target writes blend onto a target with alpha

  // Starts drawing at pixel (x, y) onto the screen (no target) or into the texture, which is
  // locked here (a failed lock: the texture receives nothing). Always true.
  bool Begin(float x, float y, const std::shared_ptr<TTexture>& target);
  // The same into a caller's 32-bit b, g, r, a pixel buffer (pitch in bytes).
  bool BeginPixels(float x, float y, uint8_t* pixels, int width, int height, int pitchBytes);
  // Moves the pen to pixel (x, y) (quarter fractions kept) on the current target.
  void MovePen(float x, float y);
  void SetColor(int entry, const TColor& colour, float alpha);
  // Draws the shape with its origin dx, dy quarter pixels from the pen. The shape must stay
  // at its address while the rasteriser lives; owner tells apart shapes that can share an
  // address over time (a font's id). size bounds the reading of the commands.
  void RenderCached(const uint8_t* shape, int dx, int dy, uint32_t owner = 0,
                    size_t size = SIZE_MAX);
  void Flush();
  void End();
  void Calibrate();
  // A horizontal segment x0..x1 (quarter pixels, inclusive) on quarter row y in the current
  // palette entry's edge colours (calibration).
  void DrawSpan(int x0, int x1, int y);

  // Adds the quarter-pixel run x0..x1 (inclusive) to the current slot's coverage row.
  void AddRun(int x0, int x1);
  // The coverage difference row of a slot (kCoverageWidth + 1 cells, the last a guard).
  const int16_t* CoverageRow(int slot) const { return coverage_[slot].data(); }
  void ClearCoverage();

  // Statistics: shapes scan-converted and shapes replayed from the cache.
  int RasterisedCount() const { return rasterised_; }
  int ReplayedCount() const { return replayed_; }
  // The ramp colour (ARGB) of a slot at a level (0..31), and a palette entry's slot.
  uint32_t RampColor(int slot, int level) const { return ramps_[slot][level]; }
  int SlotOf(int entry) const { return palette_[entry & 255].slot; }
  void SetLineOffsets(float startX, float endX, float y) {
    offStartX_ = startX;
    offEndX_ = endX;
    offY_ = y;
  }
  void GetLineOffsets(float* startX, float* endX, float* y) const {
    *startX = offStartX_;
    *endX = offEndX_;
    *y = offY_;
  }
  int BatchLimit() const { return batchLimit_; }
  void SetCurrentEntry(int entry);

 private:
  struct Edge {
    float x0, y0, x1, y1;
    int32_t nextInRow;
    int32_t nextActive;
    float x, dx;
    uint8_t fill, group;
  };
  struct SpanRec {
    int16_t x0, x1, y;
    uint8_t level, slot;
  };
  static constexpr size_t kKeySize = 48;
  using Key = std::array<uint8_t, kKeySize>;
  struct Entry {
    Key key;
    size_t firstSpan;
    int32_t next;
  };
  struct PaletteEntry {
    uint32_t edge[4] = {0, 0, 0, 0};
    int slot = 2;
  };
  struct Target {
    std::shared_ptr<TTexture> texture;
    uint8_t* pixels = nullptr;
    int width = 0, height = 0, pitch = 0;
    bool raw = false;
    bool active = false;
  };

  void ReadShape(const uint8_t* shape, size_t size);
  void Segment(float x0, float y0, float x1, float y1, uint8_t fill, uint8_t group);
  void AddEdge(float x0, float y0, float x1, float y1, uint8_t fill, uint8_t group, bool stroke);
  void AddStroke(float x0, float y0, float x1, float y1, int k);
  void ScanConvert();
  void EmitRow(int pixelRow);
  void EmitSpan(int x0, int x1, int row, int level, int slot);
  void AddLine(float x0, float x1, float y, uint32_t colour);
  void WriteTarget();
  void ResetTarget();

  // Line batch.
  std::vector<TTransformedVertex> batch_;
  TVertexSet batchSet_;
  int batchCount_ = 0;
  int batchLimit_ = kBatchVertices;

  PaletteEntry palette_[256];
  uint32_t ramps_[4][32] = {};
  int currentEntry_ = 0, currentSlot_ = 2;
  float offStartX_ = 0.25f, offEndX_ = 0.25f, offY_ = 0.25f;
  int penX_ = 0, penY_ = 0, fracX_ = 0, fracY_ = 0;

  // Edges and rows of the shape being read.
  std::vector<Edge> edges_;
  std::vector<int32_t> rows_;
  int rowsInUse_ = 0;
  int lowRow_ = 0, highRow_ = -1;
  int quarterX_ = 0, quarterY_ = 0;  // X & 3, Y & 3 of the shape being drawn
  int originColumn_ = 0, originRow_ = 0;

  // Coverage rows (difference arrays) with a guard cell.
  std::array<std::vector<int16_t>, 4> coverage_;
  int touchedLow_ = kCoverageWidth, touchedHigh_ = 0;
  bool touched_[4] = {};

  // Cache.
  std::vector<int32_t> buckets_;
  std::vector<Entry> entries_;
  std::vector<SpanRec> spans_;
  bool recording_ = false;

  Target target_;
  int rasterised_ = 0, replayed_ = 0;
};
