#pragma once
// Image input and output through the file layer: PNG (libpng), JPEG (libjpeg-turbo) and
// JPEG-2000 (OpenJPEG, "jp2" files and "j2k"/"jpc" code streams).
//
// Decoded buffers are S x S pixels of 4 bytes in the order blue, green, red, alpha, S being the
// smallest power of two not below the larger image side; the image sits in the top-left corner.
// Outside the image: zeros (PNG), unspecified (JPEG), edge pixels repeated (JPEG-2000).
// Every reader refuses an image whose S exceeds maxSide before allocating anything, and returns
// false with no buffer on any failure. Free buffers with FreeImageBuffer.
// Writers take rows of 4-byte B, G, R, A pixels; a write that fails or comes out short returns
// false and removes what it wrote. Main thread only.
#include <cstdint>

#include "core/base/str.h"

// The largest buffer side a reader accepts by default, and with the "slow" texture option.
constexpr int kImageSideLimit = 1024;
constexpr int kImageSideLimitSlow = 4096;

// The smallest power of two not below v, starting at 1.
int ImageSide(int v);

bool ReadPng(const str& file, uint8_t** buffer, int* width, int* height, int* side, bool* hasAlpha,
             int maxSide = kImageSideLimit);
bool ReadJpeg(const str& file, uint8_t** buffer, int* width, int* height, int* side,
              int maxSide = kImageSideLimit);
bool ReadJpeg2000(const str& file, uint8_t** buffer, int* width, int* height, int* side,
                  bool* hasAlpha, int maxSide = kImageSideLimit);
void FreeImageBuffer(uint8_t* buffer);

bool WritePng(const str& file, const uint8_t* pixels, int width, int height, int stride);
// quality 0 to 1 (times 100, truncated, is the encoder's quality; baseline tables).
bool WriteJpeg(const str& file, float quality, int width, int height, int stride,
               const uint8_t* pixels);

// Number of warnings the last ReadJpeg had from the decoder (a truncated file gives one).
int LastJpegWarningCount();
