#pragma once
// Filled shapes for debug and highlight drawing, in screen pixels with a colour R, G, B, A in
// 0 to 1: a diamond, a rectangle and a border inside a rectangle.
#include "core/base/vec.h"

void FillDiamond(const TVec2& center, int radius, const TColor& color);
// rect: left, top, right, bottom.
void FillRect(const float rect[4], const TColor& color);
void FillFrame(const float rect[4], const TColor& color, int thickness);
