/*
 * Makes new pictures from old ones by working on raw RGBA bytes, leaving the inputs unchanged.
 * ButtonStates chains Shade and Offset to get a button's looks from one picture. Sheet checks all
 * frame sizes first and touches the output picture only on success.
 */
#include "tools/spritetool/sprite_ops.h"

#include <cmath>
#include <cstring>

namespace sprite {

Picture Shade(const Picture& in, float amount) {
  Picture out = in;
  for (size_t i = 0; i + 3 < out.rgba.size(); i += 4) {
    for (int c = 0; c < 3; ++c) {
      float v = out.rgba[i + c] / 255.0f;
      // Channel 100 becomes 82 at -0.18 and 134 at 0.22.
      v = amount >= 0 ? v + (1 - v) * amount : v * (1 + amount);
      out.rgba[i + c] = static_cast<uint8_t>(std::lround(std::fmin(std::fmax(v, 0.f), 1.f) * 255));
    }
  }
  return out;
}

Picture Offset(const Picture& in, int dx, int dy) {
  Picture out(in.w, in.h);
  for (int y = 0; y < in.h; ++y) {
    // Works backwards from the target: row 3 with dy 2 reads row 1.
    int sy = y - dy;
    if (sy < 0 || sy >= in.h) continue;
    for (int x = 0; x < in.w; ++x) {
      int sx = x - dx;
      if (sx < 0 || sx >= in.w) continue;
      std::memcpy(out.At(x, y), in.At(sx, sy), 4);
    }
  }
  return out;
}

std::vector<Picture> ButtonStates(const Picture& up) {
  return {up, Offset(Shade(up, -0.18f), 0, 2), Shade(up, 0.22f)};
}

bool Sheet(const std::vector<Picture>& frames, int columns, Picture* out, std::string* error) {
  if (frames.empty() || columns <= 0) {
    *error = "no frames";
    return false;
  }
  int fw = frames[0].w, fh = frames[0].h;
  for (size_t i = 0; i < frames.size(); ++i) {
    if (frames[i].w != fw || frames[i].h != fh) {
      *error = "frame " + std::to_string(i + 1) + " is " + std::to_string(frames[i].w) + "x" +
               std::to_string(frames[i].h) + ", not " + std::to_string(fw) + "x" + std::to_string(fh);
      return false;
    }
  }
  int count = static_cast<int>(frames.size());
  // Fewer frames than columns narrow the sheet. 5 frames in 4 columns make 2 rows, the last cells
  // staying transparent.
  int cols = count < columns ? count : columns;
  int rows = (count + columns - 1) / columns;
  Picture sheet(fw * cols, fh * rows);
  for (int i = 0; i < count; ++i) {
    int ox = (i % columns) * fw, oy = (i / columns) * fh;
    for (int y = 0; y < fh; ++y)
      std::memcpy(sheet.At(ox, oy + y), frames[static_cast<size_t>(i)].At(0, y), static_cast<size_t>(fw) * 4);
  }
  *out = std::move(sheet);
  return true;
}

}  // namespace sprite
