/*
 * Draws byte-coded vector shapes as antialiased horizontal spans. RenderCached reads a shape into
 * edges, scans them in quarter-pixel rows, sums the coverage of four such rows into one pixel row
 * and records the spans, so that a later call with the same key replays them. Spans become vertex
 * pairs in one shared batch, which goes to the render front or is written into the current
 * target's pixels. Begin or BeginPixels chooses the target, and End must follow to flush the batch
 * and release a locked texture. Colours live apart from the spans, in ramps that are looked up
 * when a span is drawn.
 */
#include "core/gfx/vecdraw.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/base/debuglog.h"
#include "core/gfx/renderfront.h"
#include "core/gfx/texture.h"
#include "core/gfx/device/displayhost.h"

namespace vecdraw {

// Sizes include the command byte itself: a curve is 1 byte plus four 2-byte coordinates, 9 in
// total. Unknown commands give 0, which callers must test for before advancing, or they would loop
// on the same byte.
int CommandSize(uint8_t command) {
  switch (command) {
    case kCmdGroup: return 1;
    case kCmdLeftFill: case kCmdRightFill: return 2;
    case kCmdMove: case kCmdLine: return 5;
    case kCmdCurve: return 9;
    case kCmdColor: return 4;
    case kCmdEnd: return 1;
    default: return 0;
  }
}

// Walks the commands and returns the length including the end command. Data that is null, unknown,
// cut short or without an end command gives 0.
size_t ShapeLength(const uint8_t* data, size_t size) {
  if (!data) return 0;
  size_t at = 0;
  while (at < size) {
    int n = CommandSize(data[at]);
    // at is below size here, so the subtraction cannot wrap around.
    if (n == 0 || size - at < static_cast<size_t>(n)) return 0;
    if (data[at] == kCmdEnd) return at + 1;
    at += static_cast<size_t>(n);
  }
  return 0;
}

}  // namespace vecdraw

namespace {

TVnMiniVecDraw* g_instance = nullptr;

int FloorDiv4(int v) { return v >> 2; }  // arithmetic shift: floor
// Pairs with FloorDiv4 for negative values too: -1 splits into cell -1 and remainder 3.
int Mod4(int v) { return v & 3; }

// Reads a little-endian signed 16-bit value in units of 1/128: bytes 80 01 are 384, which is 3.0,
// and 80 FF are -128, which is -1.0.
float ReadCoord(const uint8_t* p) {
  int16_t v = static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
  return static_cast<float>(v) / 128.0f;
}

uint32_t WithAlpha(const TColor& c, int alpha) {
  TColor32 rgb = TColor32::FromColor(c.r, c.g, c.b, 0.0f);
  return (rgb.Get() & 0x00FFFFFFu) | (static_cast<uint32_t>(alpha & 0xFF) << 24);
}

}  // namespace

TVnMiniVecDraw* TVnMiniVecDraw::Instance() { return g_instance; }

// Creates and calibrates the shared instance on the first call; later calls return it without
// calibrating again. Instance gives null until then.
TVnMiniVecDraw* TVnMiniVecDraw::CreateInstance() {
  if (!g_instance) {
    g_instance = new TVnMiniVecDraw();
    g_instance->Calibrate();
  }
  return g_instance;
}

void TVnMiniVecDraw::DestroyInstance() {
  delete g_instance;
  g_instance = nullptr;
}

TVnMiniVecDraw::TVnMiniVecDraw()
    : batch_(kBatchVertices), batchSet_(batch_.data(), 0) {
  // AddLine writes just the position and the diffuse colour, so the other vertex fields keep these
  // values for the life of the batch.
  for (TTransformedVertex& v : batch_) {
    v = TTransformedVertex{0, 0, 0.1f, 0.5f, 0, 0, 0, 0};
  }
  // Entries 255 and 254 are the colours of stroke groups 0 and 1 in ScanConvert. Their slots 0 and
  // 1 are emitted before slots 2 and 3, so in a pixel row the strokes lie beneath the fills of
  // entries 0 and 1.
  palette_[0].slot = 2;
  palette_[1].slot = 3;
  palette_[254].slot = 1;
  palette_[255].slot = 0;
  for (auto& row : coverage_) row.assign(kCoverageWidth + 1, 0);  // + guard cell
  buckets_.assign(kBuckets, -1);
  edges_.reserve(512);
  // -1 marks an empty row. RenderCached relies on the table being empty when a new shape starts.
  rows_.assign(4096, -1);
}

TVnMiniVecDraw::~TVnMiniVecDraw() {
  ResetTarget();
}

// Unlocks a texture that is still locked and forgets the target. It does not flush, so callers
// that want the pending lines call End first.
void TVnMiniVecDraw::ResetTarget() {
  if (target_.active && target_.texture && target_.pixels) target_.texture->Unlock();
  target_ = Target();
}

bool TVnMiniVecDraw::Begin(float x, float y, const std::shared_ptr<TTexture>& target) {
  if (!target) {
    if (TRenderFront* front = TRenderFront::Existing()) front->SetTexture(nullptr);
  }
  MovePen(x, y);
  // Drawing again to the same texture, or again to the screen, keeps the lock and the batch, so
  // several shapes can share one lock.
  bool same = target_.active ? (!target_.raw && target_.texture == target)
                             : !target;
  if (!same) {
    // The pending lines belong to the old target, so they are flushed before it is dropped.
    End();
    ResetTarget();
    if (target) {
      target_.texture = target;
      target_.active = true;
      uint32_t* pixels = nullptr;
      int pitch = 0;
      // If the lock fails the target stays active with null pixels, and Flush then discards its
      // lines instead of sending them to the screen.
      if (target->Lock(&pixels, &pitch)) {
        target_.pixels = reinterpret_cast<uint8_t*>(pixels);
        // Lock gives the pitch in pixels; the target keeps it in bytes.
        target_.pitch = pitch * 4;
        target_.width = target->GetWidth();
        target_.height = target->GetHeight();
      }
    }
  }
  return true;
}

void TVnMiniVecDraw::MovePen(float x, float y) {
  penX_ = static_cast<int>(x);
  penY_ = static_cast<int>(y);
  // Both casts round toward zero, so the whole and quarter parts share a sign: 10.75 gives 10 and
  // 3, -1.25 gives -1 and -1. RenderCached later folds a negative quarter into the column.
  fracX_ = static_cast<int>(4.0f * x) % 4;
  fracY_ = static_cast<int>(4.0f * y) % 4;
}

// Draws into memory owned by the caller. Lines are written when the batch is flushed, so the
// buffer must stay valid until End or until another target is chosen.
bool TVnMiniVecDraw::BeginPixels(float x, float y, uint8_t* pixels, int width, int height,
                                 int pitchBytes) {
  End();
  ResetTarget();
  MovePen(x, y);
  target_.raw = true;
  target_.active = pixels != nullptr;
  target_.pixels = pixels;
  target_.width = width;
  target_.height = height;
  target_.pitch = pitchBytes;
  return true;
}

void TVnMiniVecDraw::SetColor(int entry, const TColor& c, float alpha) {
  PaletteEntry& p = palette_[entry & 255];
  int a8 = static_cast<int>(c.a * 255.0f);
  a8 = std::clamp(a8, 0, 255);
  int A = static_cast<int>(static_cast<float>(a8) * alpha);
  A = std::clamp(A, 0, 255);
  static const int kEdge[4] = {17, 40, 73, 128};
  // edge[n - 1] is the colour for n covered quarters of a pixel, as DrawSpan uses it. With A = 200
  // one quarter gives (200 * 17) >> 8 = 13.
  for (int i = 0; i < 4; ++i) p.edge[i] = WithAlpha(c, (A * kEdge[i]) >> 8);
  for (int k = 0; k < 32; ++k) {
    // Ramp level k stands for k + 1 of the 16 samples in a pixel: A = 200 at level 7 gives (200 *
    // 128) >> 8 = 100, and level 15 gives A itself. Higher levels occur where runs overlap and
    // stay near full alpha.
    int q = k < 16 ? 16 * (k + 1) : 255;
    // The ramp belongs to the slot, not to the entry, so entries with the same slot overwrite each
    // other's ramp.
    ramps_[p.slot][k] = WithAlpha(c, (A * q) >> 8);
  }
}

void TVnMiniVecDraw::SetCurrentEntry(int entry) {
  currentEntry_ = entry & 255;
  currentSlot_ = palette_[currentEntry_].slot;
}

// --- coverage -------------------------------------------------------------------------------

void TVnMiniVecDraw::AddRun(int x0, int x1) {
  int a = x0 + 4 * kCoverageOrigin;
  // Both ends of the run are inclusive quarter positions; b is one past the end.
  int b = x1 + 4 * kCoverageOrigin + 1;
  const int limit = 4 * kCoverageWidth;  // the guard cell's first quarter
  if (b <= 0 || a >= limit) return;
  if (a < 0) a = 0;
  if (b > limit) b = limit;
  if (b <= a) return;
  std::vector<int16_t>& row = coverage_[currentSlot_];
  int p0 = FloorDiv4(a), p1 = FloorDiv4(b);
  // The row stores differences, and a running sum over it gives the covered quarters of each
  // pixel. With a = 5 and b = 11, cell 1 gets +3, cell 2 gets +1 and -1, and cell 3 gets -3, so
  // the sums are 3, 3 and 0.
  row[p0] = static_cast<int16_t>(row[p0] + 4 - Mod4(a));
  if (Mod4(a)) row[p0 + 1] = static_cast<int16_t>(row[p0 + 1] + Mod4(a));
  // When b equals limit this writes to the guard cell, which is why a row has one cell more than
  // its width.
  row[p1] = static_cast<int16_t>(row[p1] + Mod4(b) - 4);
  int high = p1;
  if (Mod4(b)) {
    row[p1 + 1] = static_cast<int16_t>(row[p1 + 1] - Mod4(b));
    high = p1 + 1;
  }
  touchedLow_ = std::min(touchedLow_, p0);
  touchedHigh_ = std::max(touchedHigh_, high);
  touched_[currentSlot_] = true;
}

void TVnMiniVecDraw::ClearCoverage() {
  for (auto& row : coverage_) std::fill(row.begin(), row.end(), 0);
  for (bool& t : touched_) t = false;
  // Low above high marks an empty range; the first AddRun then sets both ends through min and max.
  touchedLow_ = kCoverageWidth;
  touchedHigh_ = 0;
}

// --- shape reading --------------------------------------------------------------------------

void TVnMiniVecDraw::AddEdge(float x0, float y0, float x1, float y1, uint8_t fill,
                             uint8_t group, bool stroke) {
  // Slant comes first, then scale, then rotation. The scaled coordinates are in quarter pixels.
  if (mSlant) {
    x0 -= y0 / 3.0f;
    x1 -= y1 / 3.0f;
  }
  x0 *= mScaleX;
  x1 *= mScaleX;
  y0 *= mScaleY;
  y1 *= mScaleY;
  if (mSin != 0.0f) {
    float rx0 = x0 * mCos - y0 * mSin, ry0 = x0 * mSin + y0 * mCos;
    float rx1 = x1 * mCos - y1 * mSin, ry1 = x1 * mSin + y1 * mCos;
    x0 = rx0; y0 = ry0; x1 = rx1; y1 = ry1;
  }
  // Infinities and NaN are dropped here because converting them to int below would be undefined.
  if (!(std::isfinite(x0) && std::isfinite(y0) && std::isfinite(x1) && std::isfinite(y1))) return;
  bool up = false;
  if (y1 < y0) {
    std::swap(x0, x1);
    std::swap(y0, y1);
    up = true;
  }
  // Edges are stored with y0 at or below y1, so a stroke edge keeps its original direction in
  // fill, where ScanConvert counts it as +1 or -1.
  if (stroke) fill = up ? 1 : 0;
  int half = rowsInUse_ / 2;
  float fy0 = std::floor(y0), fy1 = std::floor(y1);
  // Such an edge crosses no sample row. Dropping it also guarantees that y1 - y0 is not zero when
  // ScanConvert divides by it.
  if (fy0 == fy1) return;
  // Rows beyond the table are clipped.
  float lo = static_cast<float>(-half), hi = static_cast<float>(half - 1);
  if (fy1 < lo || fy0 > hi) return;
  // Row numbers are shifted by half the table: with 1024 rows, y = -3.5 has floor -4 and lands in
  // row 508. An edge that starts above the table is filed in the first row.
  int first = static_cast<int>(std::max(fy0, lo)) + half;
  int last = static_cast<int>(std::min(fy1, hi)) + half;
  Edge e;
  e.x0 = x0; e.y0 = y0; e.x1 = x1; e.y1 = y1;
  e.nextActive = -1;
  e.x = 0;
  e.dx = 0;
  e.fill = fill;
  e.group = group;
  // Edges starting in one row form a list linked by index, which stays valid when edges_ grows.
  e.nextInRow = rows_[first];
  rows_[first] = static_cast<int32_t>(edges_.size());
  edges_.push_back(e);
  lowRow_ = std::min(lowRow_, first);
  highRow_ = std::max(highRow_, last);
}

void TVnMiniVecDraw::AddStroke(float x0, float y0, float x1, float y1, int k) {
  float ddx = x1 - x0, ddy = y1 - y0;
  float L = std::sqrt(ddx * ddx + ddy * ddy);
  // The negated test also rejects a NaN length, and it keeps the divisions below from dividing by
  // zero.
  if (!(L > 0.0f) || mScaleX == 0.0f || mScaleY == 0.0f) return;
  float T = 4.0f * mStrokeWidth[k];
  // The width is divided by the scale because AddEdge multiplies by it again, so with equal scales
  // a stroke keeps its width in pixels.
  float D = (T / mScaleX) * ddx / L;
  float C = (T / mScaleY) * ddy / L;
  // The outline is a hexagon with pointed ends. A line from (0,0) to (10,0) with T = 2 and scale 1
  // gives (0,-2), (-2,0), (0,2), (10,2), (12,0), (10,-2).
  const float px[6] = {x0 + C, x0 - D, x0 - C, x1 - C, x1 + D, x1 + C};
  const float py[6] = {y0 - D, y0 - C, y0 + D, y1 + D, y1 + C, y1 - D};
  for (int i = 0; i < 6; ++i) {
    int j = (i + 1) % 6;
    AddEdge(px[i], py[i], px[j], py[j], 1, static_cast<uint8_t>(k), true);
  }
}

void TVnMiniVecDraw::Segment(float x0, float y0, float x1, float y1, uint8_t fill,
                             uint8_t group) {
  // A zero first width also suppresses the second stroke.
  for (int k = 0; k < 2 && mStrokeWidth[k] != 0.0f; ++k) AddStroke(x0, y0, x1, y1, k);
  AddEdge(x0, y0, x1, y1, fill, group, false);
}

void TVnMiniVecDraw::ReadShape(const uint8_t* p, size_t size) {
  // Groups 0 and 1 belong to the two strokes, so fills start at 2. Groups, fills and colours stop
  // at 253 because entries 254 and 255 are stroke colours.
  int group = 2, base = 0, colours = 0;
  int leftFill = 0, rightFill = 0;
  float cx = 0, cy = 0;
  SetColor(0, TColor(0, 0, 0, 0), 1.0f);
  size_t at = 0;
  while (at < size) {
    uint8_t cmd = p[at];
    int n = vecdraw::CommandSize(cmd);
    // An unknown command or one cut short ends the shape: what was read is drawn.
    if (n == 0 || size - at < static_cast<size_t>(n)) break;
    const uint8_t* op = p + at + 1;
    at += static_cast<size_t>(n);
    uint8_t fill = static_cast<uint8_t>(leftFill ? leftFill : rightFill);
    switch (cmd) {
      case vecdraw::kCmdGroup:
        if (group < 253) ++group;
        // Fill numbers count from the colours defined before the group: with three colours read so
        // far, fill 2 means entry 5.
        base = colours;
        leftFill = rightFill = 0;
        break;
      case vecdraw::kCmdLeftFill:
        leftFill = op[0] ? std::min(base + op[0], 253) : 0;
        break;
      case vecdraw::kCmdRightFill:
        rightFill = op[0] ? std::min(base + op[0], 253) : 0;
        break;
      case vecdraw::kCmdMove:
        cx = ReadCoord(op);
        cy = ReadCoord(op + 2);
        break;
      case vecdraw::kCmdLine: {
        float x = ReadCoord(op), y = ReadCoord(op + 2);
        Segment(cx, cy, x, y, fill, static_cast<uint8_t>(group));
        cx = x;
        cy = y;
        break;
      }
      case vecdraw::kCmdCurve: {
        float qx = ReadCoord(op), qy = ReadCoord(op + 2);
        float x = ReadCoord(op + 4), y = ReadCoord(op + 6);
        float sx = cx, sy = cy;
        // The quadratic curve becomes three straight pieces at t = 1/3, 2/3 and 1. From 0 through
        // control 9 back to 0, the inner points are both 4.
        for (int i = 1; i <= 3; ++i) {
          float t = static_cast<float>(i) / 3.0f;
          float nx = sx + 2 * t * (qx - sx) + t * t * (x - 2 * qx + sx);
          float ny = sy + 2 * t * (qy - sy) + t * t * (y - 2 * qy + sy);
          // The last point is taken as given, so rounding cannot open a gap before the next
          // segment.
          if (i == 3) {
            nx = x;
            ny = y;
          }
          Segment(cx, cy, nx, ny, fill, static_cast<uint8_t>(group));
          cx = nx;
          cy = ny;
        }
        break;
      }
      case vecdraw::kCmdColor:
        if (colours < 253) {
          ++colours;
          TColor c;
          SetColorFromBytes(c, op[0], op[1], op[2], 255);
          SetColor(colours, c, 1.0f);
        }
        break;
      case vecdraw::kCmdEnd:
        return;
    }
  }
}

// --- scan conversion ------------------------------------------------------------------------

void TVnMiniVecDraw::ScanConvert() {
  const int half = rowsInUse_ / 2;
  int active = -1;
  uint8_t groupFill[256] = {};
  int maxGroup = 1;
  for (const Edge& e : edges_) maxGroup = std::max<int>(maxGroup, e.group);
  int lastPixelRow = INT32_MIN;
  for (int r = lowRow_; r <= highRow_; ++r) {
    const float y = static_cast<float>(r - half);
    // 1. Drop finished edges; step the others.
    int* link = &active;
    while (*link >= 0) {
      Edge& e = edges_[static_cast<size_t>(*link)];
      // The active list holds the edges that reach the current quarter row. An edge ending exactly
      // on the row still counts there, so it is kept.
      if (y > e.y1) {
        *link = e.nextActive;
      } else {
        e.x += e.dx;
        link = &e.nextActive;
      }
    }
    // 2. Bubble sort by x.
    bool swapped = true;
    // Stepping can make edges cross each other, and the walk below needs them in x order.
    while (swapped) {
      swapped = false;
      link = &active;
      while (*link >= 0 && edges_[static_cast<size_t>(*link)].nextActive >= 0) {
        int a = *link;
        int b = edges_[static_cast<size_t>(a)].nextActive;
        if (edges_[static_cast<size_t>(b)].x < edges_[static_cast<size_t>(a)].x) {
          edges_[static_cast<size_t>(a)].nextActive = edges_[static_cast<size_t>(b)].nextActive;
          edges_[static_cast<size_t>(b)].nextActive = a;
          *link = b;
          swapped = true;
        }
        link = &edges_[static_cast<size_t>(*link)].nextActive;
      }
    }
    // 3. Edges starting in this row, inserted in x order.
    for (int i = rows_[static_cast<size_t>(r)]; i >= 0;) {
      Edge& e = edges_[static_cast<size_t>(i)];
      int next = e.nextInRow;
      e.dx = (e.x1 - e.x0) / (e.y1 - e.y0);
      // x is computed at the row itself, so an edge clipped at the top of the table starts at the
      // right place. The shift by quarterX_ puts the shape at its sub-pixel position.
      e.x = (y - e.y0) * e.dx + e.x0 + static_cast<float>(quarterX_);
      int* at = &active;
      while (*at >= 0 && edges_[static_cast<size_t>(*at)].x < e.x)
        at = &edges_[static_cast<size_t>(*at)].nextActive;
      e.nextActive = *at;
      *at = i;
      i = next;
    }
    // Each visited row is emptied again for the next shape.
    rows_[static_cast<size_t>(r)] = -1;
    // 4. Walk the crossings.
    std::memset(groupFill, 0, static_cast<size_t>(maxGroup) + 1);
    int strokeCount[2] = {0, 0};
    int start = 0, last = 0;
    for (int i = active; i >= 0; i = edges_[static_cast<size_t>(i)].nextActive) {
      const Edge& e = edges_[static_cast<size_t>(i)];
      // An edge counts for y0 < y <= y1, so a vertex shared by one edge above and one below is
      // counted once.
      if (!(e.y0 < y)) continue;
      int colour = 0;
      // colour is what covers the stretch to the left of this crossing. The highest filled group
      // wins, so later groups hide earlier ones and fills hide strokes.
      for (int g = maxGroup; g >= 0; --g) {
        if (groupFill[g]) {
          colour = groupFill[g];
          break;
        }
      }
      // The clamp keeps the conversion to int within range for edges far outside.
      int crossing = static_cast<int>(std::floor(std::clamp(e.x, -1.0e6f, 1.0e6f)));
      if (colour == 0) {
        if (last > start) AddRun(start, last);
        start = last = crossing;
      } else if (colour != currentEntry_) {
        // AddRun uses the current slot, so the pending run is added before the entry changes.
        if (last > start) AddRun(start, last);
        start = last;
        SetCurrentEntry(colour);
      }
      last = crossing;
      if (e.group < 2) {
        // Strokes use a winding count, so overlapping outlines stay filled until the count returns
        // to 0.
        strokeCount[e.group] += e.fill ? 1 : -1;
        groupFill[e.group] = strokeCount[e.group] ? static_cast<uint8_t>(255 - e.group) : 0;
      } else {
        // Meeting the same fill again closes the area, while another fill replaces it: crossings
        // with fills 1, 2, 2 leave 1, 2, 0.
        groupFill[e.group] = groupFill[e.group] != e.fill ? e.fill : 0;
      }
    }
    if (last > start) AddRun(start, last);
    // 6. A complete pixel row.
    int yq = (r - half) + quarterY_;
    // A pixel row is complete after its fourth quarter row, so its coverage has gathered up to 16
    // samples per pixel.
    if (Mod4(yq) == 3) {
      EmitRow(FloorDiv4(yq));
      lastPixelRow = FloorDiv4(yq);
    }
  }
  // The last row.
  int yq = (highRow_ - half) + quarterY_;
  // A shape that ends partway through a pixel row still has coverage waiting.
  if (FloorDiv4(yq) != lastPixelRow) EmitRow(FloorDiv4(yq));
}

void TVnMiniVecDraw::EmitRow(int pixelRow) {
  if (touchedLow_ > touchedHigh_) return;
  for (int slot = 0; slot < 4; ++slot) {
    if (!touched_[slot]) continue;
    touched_[slot] = false;
    std::vector<int16_t>& row = coverage_[static_cast<size_t>(slot)];
    // The sum starts at -1 so that it is directly a ramp level: no samples give -1 and no span, 16
    // samples give level 15.
    int sum = -1, stretchStart = touchedLow_;
    for (int p = touchedLow_; p <= touchedHigh_; ++p) {
      int next = sum + row[static_cast<size_t>(p)];
      // Cells are cleared as they are read, which leaves the row empty for the next pixel row.
      row[static_cast<size_t>(p)] = 0;
      if (next != sum) {
        if (sum >= 0) EmitSpan(stretchStart, p, pixelRow, std::min(sum, 31), slot);
        stretchStart = p;
        sum = next;
      }
    }
    if (sum >= 0) EmitSpan(stretchStart, touchedHigh_ + 1, pixelRow, std::min(sum, 31), slot);
  }
  touchedLow_ = kCoverageWidth;
  touchedHigh_ = 0;
}

void TVnMiniVecDraw::EmitSpan(int x0, int x1, int row, int level, int slot) {
  if (recording_) {
    // The recorded span leaves out the pen and origin, so a replay can place it anywhere. It keeps
    // slot and level instead of a colour.
    SpanRec rec{static_cast<int16_t>(x0 - kCoverageOrigin),
                static_cast<int16_t>(x1 - kCoverageOrigin), static_cast<int16_t>(row),
                static_cast<uint8_t>(level), static_cast<uint8_t>(slot)};
    spans_.push_back(rec);
  }
  float ox = static_cast<float>(penX_ + originColumn_);
  float oy = static_cast<float>(penY_ + originRow_ + row);
  AddLine(ox + static_cast<float>(x0 - kCoverageOrigin),
          ox + static_cast<float>(x1 - kCoverageOrigin), oy, ramps_[slot][level]);
}

void TVnMiniVecDraw::AddLine(float x0, float x1, float y, uint32_t colour) {
  TTransformedVertex& a = batch_[static_cast<size_t>(batchCount_)];
  TTransformedVertex& b = batch_[static_cast<size_t>(batchCount_) + 1];
  // The offsets found by Calibrate are added here; WriteTarget takes them off again.
  a.sx = x0 + offStartX_;
  b.sx = x1 + offEndX_;
  a.sy = b.sy = y + offY_;
  a.diffuse = b.diffuse = colour;
  batchCount_ += 2;
  // Vertices come in pairs, so flushing at the limit never splits a line across two batches.
  if (batchCount_ >= batchLimit_) Flush();
}

// --- drawing --------------------------------------------------------------------------------

void TVnMiniVecDraw::RenderCached(const uint8_t* shape, int dx, int dy, uint32_t owner,
                                  size_t size) {
  if (!shape || size == 0) return;
  // dx and dy are in quarter pixels. X = -3 splits into column -1 and quarter 1.
  int X = dx + fracX_, Y = dy + fracY_;
  quarterX_ = Mod4(X);
  quarterY_ = Mod4(Y);
  originColumn_ = FloorDiv4(X);
  originRow_ = FloorDiv4(Y);
  // The key is compared byte by byte, so its padding bytes are set to zero. It holds the address
  // but not the shape's bytes, size or colours: changed bytes at a cached address and owner would
  // still replay the old spans.
  Key key{};
  uint64_t address = reinterpret_cast<uintptr_t>(shape);
  size_t o = 0;
  auto put = [&](const void* v, size_t n) {
    std::memcpy(key.data() + o, v, n);
    o += n;
  };
  uint8_t q[4] = {static_cast<uint8_t>(quarterX_), static_cast<uint8_t>(quarterY_), 0, 0};
  put(&address, 8);
  put(&owner, 4);
  put(q, 4);
  put(&mScaleX, 4);
  put(&mScaleY, 4);
  put(&mStrokeWidth[0], 4);
  put(&mStrokeWidth[1], 4);
  uint8_t slant[4] = {mSlant, 0, 0, 0};
  put(slant, 4);
  put(&mCos, 4);
  put(&mSin, 4);
  size_t bucket = static_cast<size_t>((address ^ (static_cast<uint64_t>(owner) * 0x9E3779B1u)) %
                                      static_cast<uint64_t>(kBuckets));
  size_t first = SIZE_MAX;
  for (int32_t i = buckets_[bucket]; i >= 0; i = entries_[static_cast<size_t>(i)].next) {
    if (entries_[static_cast<size_t>(i)].key == key) {
      first = entries_[static_cast<size_t>(i)].firstSpan;
      break;
    }
  }
  if (first != SIZE_MAX) {
    ++replayed_;
    // Level 0xFF ends a recording; drawn levels stop at 31, so the two cannot be confused.
    for (size_t i = first; i < spans_.size() && spans_[i].level != 0xFF; ++i) {
      const SpanRec& s = spans_[i];
      float ox = static_cast<float>(penX_ + originColumn_);
      AddLine(ox + s.x0, ox + s.x1, static_cast<float>(penY_ + originRow_ + s.y),
              ramps_[s.slot & 3][s.level & 31]);
    }
    return;
  }
  ++rasterised_;
  // The entry points at the next free span, so the recording must follow directly. A shape that
  // draws nothing is cached as just the end mark.
  entries_.push_back(Entry{key, spans_.size(), buckets_[bucket]});
  buckets_[bucket] = static_cast<int32_t>(entries_.size() - 1);
  recording_ = true;

  float sy = std::fabs(mScaleY);
  if (!std::isfinite(sy) || sy > 64.0f) sy = 64.0f;
  // Coordinates reach 256 units either way, and half the table holds 512 rows per scale step:
  // scale 2.5 gives 3072 rows, 1536 each way, for at most 640 needed without rotation.
  rowsInUse_ = static_cast<int>(sy + 1.0f) * 1024;
  size_t cap = rows_.size();
  while (cap < static_cast<size_t>(rowsInUse_)) cap *= 2;
  if (cap != rows_.size()) rows_.assign(cap, -1);
  edges_.clear();
  lowRow_ = rowsInUse_;
  highRow_ = -1;
  ReadShape(shape, size);
  if (highRow_ >= lowRow_) ScanConvert();
  for (int r = std::max(lowRow_, 0); r <= highRow_; ++r) rows_[static_cast<size_t>(r)] = -1;
  spans_.push_back(SpanRec{0, 0, 0, 0xFF, 0});
  recording_ = false;
}

// Sends the batch to the target's pixels, or to the render front when no target is active. The
// batch is emptied even when nothing could receive it.
void TVnMiniVecDraw::Flush() {
  if (batchCount_ == 0) return;
  if (target_.active) {
    if (target_.pixels) WriteTarget();
  } else if (TRenderFront* front = TRenderFront::Existing()) {
    batchSet_.SetCount(static_cast<unsigned>(batchCount_));
    front->DrawVertices(2, batchSet_);
  }
  batchCount_ = 0;
}

void TVnMiniVecDraw::WriteTarget() {
  for (int i = 0; i + 1 < batchCount_; i += 2) {
    const TTransformedVertex& a = batch_[static_cast<size_t>(i)];
    const TTransformedVertex& b = batch_[static_cast<size_t>(i) + 1];
    // Subtracting the line offsets gives back whole pixel positions, since the offsets matter just
    // for lines drawn by the device.
    int row = static_cast<int>(a.sy - offY_);
    int first = static_cast<int>(a.sx - offStartX_);
    int end = static_cast<int>(b.sx - offEndX_);
    if (row < 0 || row >= target_.height || first >= target_.width) continue;
    first = std::max(first, 0);
    end = std::min(end, target_.width);  // exclusive: the last column is written too
    uint32_t c = a.diffuse;
    int ca = static_cast<int>(c >> 24), cr = static_cast<int>((c >> 16) & 0xFF),
        cg = static_cast<int>((c >> 8) & 0xFF), cb = static_cast<int>(c & 0xFF);
    // This skip also prevents a division by zero where the pixel's own alpha is 0.
    if (mSurfaceComposite && ca == 0) continue;
    uint8_t* px = target_.pixels + static_cast<size_t>(row) * static_cast<size_t>(target_.pitch) +
                  static_cast<size_t>(first) * 4;
    for (int x = first; x < end; ++x, px += 4) {
      if (mSurfaceComposite) {
        // Colours are averaged by their alphas and the alphas add up: blue 200 with alpha 64 over
        // blue 40 with alpha 192 gives (12800 + 7680) / 256 = 80, with alpha 255.
        int d = px[3], s = ca + d;
        px[0] = static_cast<uint8_t>((cb * ca + px[0] * d) / s);
        px[1] = static_cast<uint8_t>((cg * ca + px[1] * d) / s);
        px[2] = static_cast<uint8_t>((cr * ca + px[2] * d) / s);
        px[3] = static_cast<uint8_t>(std::min(s, 255));
      } else if (mSurfaceOpaque) {
        px[0] = static_cast<uint8_t>(cb);
        px[1] = static_cast<uint8_t>(cg);
        px[2] = static_cast<uint8_t>(cr);
        px[3] = static_cast<uint8_t>(ca);
      } else {
        // An ordinary blend by the source alpha; the destination alpha is left alone.
        px[0] = static_cast<uint8_t>((cb * ca + px[0] * (255 - ca)) / 255);
        px[1] = static_cast<uint8_t>((cg * ca + px[1] * (255 - ca)) / 255);
        px[2] = static_cast<uint8_t>((cr * ca + px[2] * (255 - ca)) / 255);
      }
    }
  }
}

void TVnMiniVecDraw::End() {
  Flush();
  if (!target_.active) return;
  if (target_.raw) {
    // The buffer belongs to the caller, so it is just forgotten.
    target_ = Target();
    return;
  }
  if (target_.pixels) {
    // The flush above must come first, because WriteTarget needs the locked pixels.
    target_.texture->Unlock();
    target_ = Target();
    if (TDisplayHost* host = GetDisplayHost()) host->Invalidate();
  }
}

// Draws one span directly, without coverage rows or the pen position. x0, x1 and y are quarter
// pixels with both ends included: 5 to 14 gives pixel 1 three quarters, pixel 2 in full and pixel
// 3 three quarters.
void TVnMiniVecDraw::DrawSpan(int x0, int x1, int y) {
  if (x1 < x0) return;
  const PaletteEntry& p = palette_[currentEntry_];
  uint32_t full = ramps_[p.slot][15];
  float row = static_cast<float>(FloorDiv4(y));
  int ps = FloorDiv4(x0), pe = FloorDiv4(x1);
  if (ps == pe) {
    int cover = x1 - x0 + 1;
    AddLine(static_cast<float>(ps), static_cast<float>(ps + 1), row,
            cover >= 4 ? full : p.edge[cover - 1]);
    return;
  }
  int midStart = ps, midEnd = pe + 1;
  if (Mod4(x0)) {
    AddLine(static_cast<float>(ps), static_cast<float>(ps + 1), row, p.edge[3 - Mod4(x0)]);
    midStart = ps + 1;
  }
  if (Mod4(x1) != 3) {
    AddLine(static_cast<float>(pe), static_cast<float>(pe + 1), row, p.edge[Mod4(x1)]);
    midEnd = pe;
  }
  if (midEnd > midStart)
    AddLine(static_cast<float>(midStart), static_cast<float>(midEnd), row, full);
}

// Finds the line offsets that make the device light exactly the intended pixels. It draws 128 test
// patterns with different offsets into a texture, reads them back and keeps the brightest exact
// match; without one it uses fixed values.
void TVnMiniVecDraw::Calibrate() {
  for (;;) {
    bool success = false;
    int blank = 0;
    float best[3] = {0, 0, 0};
    TRenderFront* front = TRenderFront::Existing();
    std::shared_ptr<TTexture> texture =
        front ? TTexture::CreateBlank(800, 512, TTexture::kAlpha) : nullptr;
    if (texture && front->BeginRenderTarget(texture, 0)) {
      const float black[4] = {0, 0, 0, 1};
      front->FillRect(TRect(0, 0, 800, 4), black, nullptr);
      bool began = front->Begin2d();
      SetColor(0, TColor(1, 1, 1, 1), 1.0f);
      SetCurrentEntry(0);
      Begin(0, 0, nullptr);
      for (int i = 0; i < 128; ++i) {
        // Pattern i selects one of 4 start offsets, 8 end offsets and 4 vertical offsets. i = 45
        // gives -0.75, 0.25 and 0.25.
        SetLineOffsets(((i / 8) % 4) * 0.25f - 1.0f, (i % 8) * 0.25f - 1.0f, (i / 32) * 0.25f);
        // The two spans are one pixel each, at (1 + 4i, 1) and (2 + 4i, 2), so neither may spill
        // into the pixels around them.
        DrawSpan(4 + 16 * i, 7 + 16 * i, 4);
        DrawSpan(8 + 16 * i, 11 + 16 * i, 8);
      }
      // The batch must reach the device while the texture is still the render target.
      End();
      if (began) front->End2d();
      front->EndRenderTarget();
      uint32_t* pixels = nullptr;
      int pitch = 0;
      if (texture->Lock(&pixels, &pitch)) {
        auto value = [&](int x, int y) -> int {
          if (x < 0 || x >= 800) return 0;
          uint32_t c = pixels[static_cast<size_t>(y) * static_cast<size_t>(pitch) +
                              static_cast<size_t>(x)];
          return static_cast<int>(((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF));
        };
        int bestSum = -1;
        for (int i = 0; i < 128; ++i) {
          int x = 1 + 4 * i;
          const int pts[8][2] = {{x - 1, 1}, {x, 1}, {x + 1, 1}, {x, 0},
                                 {x, 2},     {x + 1, 2}, {x + 2, 2}, {x + 1, 3}};
          bool lit[8];
          int count = 0;
          for (int k = 0; k < 8; ++k) {
            lit[k] = value(pts[k][0], pts[k][1]) != 0;
            count += lit[k];
          }
          if (count == 0) {
            ++blank;
            continue;
          }
          // Points 1 and 5 are the two intended pixels; the other six must stay dark.
          if (count == 2 && lit[1] && lit[5]) {
            int sum = value(x, 1) + value(x + 1, 2);
            // Among equally bright matches the last one wins.
            if (sum >= bestSum) {
              bestSum = sum;
              best[0] = ((i / 8) % 4) * 0.25f - 1.0f;
              best[1] = (i % 8) * 0.25f - 1.0f;
              best[2] = (i / 32) * 0.25f;
              success = true;
            }
          }
        }
        texture->Unlock();
      }
    }
    if (success) {
      SetLineOffsets(best[0], best[1], best[2]);
      LogPrintf("Vector rasteriser line offsets %f %f %f", static_cast<double>(best[0]),
               static_cast<double>(best[1]), static_cast<double>(best[2]));
      return;
    }
    SetLineOffsets(-0.75f, -0.75f, 0.25f);
    // When more than 75 patterns stay blank, one more attempt runs with a batch of 64 vertices.
    // The limit then equals 64, so the loop cannot repeat again.
    if (blank > 75 && batchLimit_ != 64) {
      batchLimit_ = 64;
      continue;
    }
    return;
  }
}
