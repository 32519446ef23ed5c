// Wave format records, their holders and owned heap blocks.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Torv {

enum : uint16_t {
  kWaveFormatPcm = 1,
  kWaveFormatIeeeFloat = 3,
};

// The standard wave format record. A record created without values holds the
// output format (PCM, 2 channels, 44100 Hz, 16 bits).
struct tWaveFormat {
  uint16_t wFormatTag = kWaveFormatPcm;
  uint16_t nChannels = 2;
  uint32_t nSamplesPerSec = 44100;
  uint32_t nAvgBytesPerSec = 176400;
  uint16_t nBlockAlign = 4;
  uint16_t wBitsPerSample = 16;
  uint16_t cbSize = 0;

  tWaveFormat() = default;
  // block align = channels * bits / 8, average = channels * rate * bits / 8.
  tWaveFormat(uint16_t channels, uint32_t rate, uint16_t bits, uint16_t tag)
      : wFormatTag(tag),
        nChannels(channels),
        nSamplesPerSec(rate),
        nAvgBytesPerSec(uint32_t(channels) * rate * bits / 8),
        nBlockAlign(uint16_t(channels * bits / 8)),
        wBitsPerSample(bits),
        cbSize(0) {}

  static tWaveFormat Zero() {
    tWaveFormat f;
    f.wFormatTag = 0;
    f.nChannels = 0;
    f.nSamplesPerSec = 0;
    f.nAvgBytesPerSec = 0;
    f.nBlockAlign = 0;
    f.wBitsPerSample = 0;
    f.cbSize = 0;
    return f;
  }
};

inline bool operator==(const tWaveFormat& a, const tWaveFormat& b) {
  return a.wFormatTag == b.wFormatTag && a.nChannels == b.nChannels &&
         a.nSamplesPerSec == b.nSamplesPerSec && a.nAvgBytesPerSec == b.nAvgBytesPerSec &&
         a.nBlockAlign == b.nBlockAlign && a.wBitsPerSample == b.wBitsPerSample &&
         a.cbSize == b.cbSize;
}
inline bool operator!=(const tWaveFormat& a, const tWaveFormat& b) { return !(a == b); }

class cIWaveFormatHolder {
 public:
  virtual ~cIWaveFormatHolder() = default;
  virtual void SetFormat(const tWaveFormat& format) = 0;
  virtual const tWaveFormat* GetFormat() const = 0;
};

// Holds one format record; a default-constructed holder holds all zeros.
class cWaveFormatHolder : public cIWaveFormatHolder {
 public:
  cWaveFormatHolder() : mFormat(tWaveFormat::Zero()) {}
  explicit cWaveFormatHolder(const tWaveFormat& format) : mFormat(format) {}
  void SetFormat(const tWaveFormat& format) override { mFormat = format; }
  const tWaveFormat* GetFormat() const override { return &mFormat; }

 protected:
  tWaveFormat mFormat;
};

// An owned heap block. Resizing never copies: the old block is freed and a new
// one of the wanted size allocated (zero-filled).
class cAutoBuffer {
 public:
  cAutoBuffer() = default;
  explicit cAutoBuffer(uint32_t size) { SetSize(size); }
  ~cAutoBuffer() { Free(); }
  cAutoBuffer(const cAutoBuffer&) = delete;
  cAutoBuffer& operator=(const cAutoBuffer&) = delete;

  uint8_t* GetData() const { return mData; }
  uint8_t* GetDataAt(uint32_t offset) const { return mData ? mData + offset : nullptr; }
  uint32_t GetSize() const { return mSize; }

  // Changes the block only when it is smaller than n bytes.
  void Grow(uint32_t n) {
    if (mSize < n) SetSize(n);
  }
  // Changes the block whenever its size differs from n.
  void SetSize(uint32_t n) {
    if (n == mSize) return;
    Free();
    if (n) {
      mData = new uint8_t[n]();
      mSize = n;
    }
  }
  void Free() {
    delete[] mData;
    mData = nullptr;
    mSize = 0;
  }

 private:
  uint8_t* mData = nullptr;
  uint32_t mSize = 0;
};

}  // namespace Torv
