/*
 * Turns simple shapes into lists of coloured vertices and hands each list to the current draw
 * front. FillDiamond and FillRect empty their own file-wide list, fill it through Add and draw it,
 * so its storage is reused between calls. FillFrame only calls FillRect. A draw front must be
 * installed first, because its pointer is used unchecked.
 */
#include "src/gv/gvfill.h"

#include <vector>

#include "src/gv/gvdrawfront.h"

namespace {

// One reusable list per operation.
std::vector<TTransformedVertex> gDiamond, gRect;

void Add(std::vector<TTransformedVertex>& list, float x, float y, uint32_t argb) {
  TTransformedVertex v{};
  v.sx = x;
  v.sy = y;
  v.sz = 0;
  v.rhw = 1;
  v.diffuse = argb;
  list.push_back(v);
}

}  // namespace

void FillDiamond(const TVec2& c, int radius, const TColor& color) {
  uint32_t argb = TColor32::FromColor(color).argb;
  float r = static_cast<float>(radius);
  gDiamond.clear();
  Add(gDiamond, c.x - r, c.y, argb);
  Add(gDiamond, c.x, c.y - r, argb);
  Add(gDiamond, c.x + r, c.y, argb);
  Add(gDiamond, c.x, c.y + r, argb);
  Add(gDiamond, c.x - r, c.y, argb);
  GVDrawFront::Current()->DrawShape(5, gDiamond.data(), static_cast<unsigned>(gDiamond.size()));
}

void FillRect(const float rect[4], const TColor& color) {
  uint32_t argb = TColor32::FromColor(color).argb;
  float l = rect[0], t = rect[1], r = rect[2], b = rect[3];
  gRect.clear();
  Add(gRect, l, t, argb);
  Add(gRect, l, b, argb);
  Add(gRect, r, b, argb);
  Add(gRect, l, t, argb);
  Add(gRect, r, t, argb);
  Add(gRect, r, b, argb);
  GVDrawFront::Current()->DrawShape(4, gRect.data(), static_cast<unsigned>(gRect.size()));
}

void FillFrame(const float rect[4], const TColor& color, int thickness) {
  float l = rect[0], t = rect[1], r = rect[2], b = rect[3], k = static_cast<float>(thickness);
  // Left, top, right and bottom, each lying inside the rectangle: for 10, 20, 50, 40 and thickness
  // 2 the bottom one is 10, 38, 50, 40.
  const float sides[4][4] = {{l, t, l + k, b}, {l, t, r, t + k}, {r - k, t, r, b}, {l, b - k, r, b}};
  for (const auto& s : sides) FillRect(s, color);
}
