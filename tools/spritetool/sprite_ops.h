#pragma once
// Picture operations of the sprite tool: button state sets made from one picture, and sprite
// sheets assembled from frames. Pictures are straight (not premultiplied) RGBA, 8 bits a channel.
#include <cstdint>
#include <string>
#include <vector>

namespace sprite {

struct Picture {
  int w = 0, h = 0;
  std::vector<uint8_t> rgba;  // h rows of w pixels
  Picture() = default;
  Picture(int w_, int h_) : w(w_), h(h_), rgba(static_cast<size_t>(w_) * h_ * 4, 0) {}
  uint8_t* At(int x, int y) { return &rgba[(static_cast<size_t>(y) * w + x) * 4]; }
  const uint8_t* At(int x, int y) const { return &rgba[(static_cast<size_t>(y) * w + x) * 4]; }
};

// The colour channels scaled towards white (amount > 0) or black (amount < 0); alpha kept.
Picture Shade(const Picture& in, float amount);

// The picture moved by (dx, dy) inside its own size; what moves out is lost, what comes in is
// transparent.
Picture Offset(const Picture& in, int dx, int dy);

// The three looks of a push button, in the order a button's "graphics" lists them: up (the
// picture itself), down (darker, pressed 2 pixels down) and over (lighter).
std::vector<Picture> ButtonStates(const Picture& up);

// The frames laid out left to right, top to bottom, columns to a row. Every frame must have the
// size of the first; false (and *error set) otherwise or without frames.
bool Sheet(const std::vector<Picture>& frames, int columns, Picture* out, std::string* error);

}  // namespace sprite
