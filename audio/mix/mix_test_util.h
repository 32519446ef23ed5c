// Helpers of the mixer's tests: a PCM test reader and block rendering.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "audio/mix/float_mixer.h"
#include "audio/mix/sound_player.h"
#include "audio/data/sound_reader.h"

namespace vesktest {

// Delivers the given 16-bit samples, counting what it is asked. Optionally
// caps each read (a slow decoder) and knows its length (cISeek).
class cTestPcmReader : public Torv::cIReader, public Torv::cISeek, public Torv::cWaveFormatHolder {
 public:
  cTestPcmReader(std::vector<int16_t> samples, uint16_t channels, uint32_t rate = 44100)
      : Torv::cWaveFormatHolder(Torv::tWaveFormat(channels, rate, 16, Torv::kWaveFormatPcm)),
        mSamples(std::move(samples)) {}

  int32_t Open() override {
    ++opens;
    return 0;
  }
  int32_t Close() override {
    ++closes;
    mPos = 0;
    return 0;
  }
  int32_t Read(void* dst, uint32_t bytes, uint32_t* read) override {
    ++reads;
    asked.push_back(bytes);
    uint32_t total = uint32_t(mSamples.size() * 2);
    uint32_t n = mPos < total ? total - mPos : 0;
    if (n > bytes) n = bytes;
    std::memcpy(dst, reinterpret_cast<const uint8_t*>(mSamples.data()) + mPos, n);
    mPos += n;
    bytesDelivered += n;
    if (read) *read = n;
    return 0;
  }
  int32_t Seek(int32_t position, int32_t* newPosition) override {
    uint32_t total = uint32_t(mSamples.size() * 2);
    mPos = position < 0 ? total : std::min(uint32_t(position), total);
    if (newPosition) *newPosition = int32_t(mPos);
    return 0;
  }
  int32_t GetLength(int32_t* length) override {
    if (length) *length = int32_t(mSamples.size() * 2);
    return 0;
  }

  int opens = 0, closes = 0, reads = 0;
  uint64_t bytesDelivered = 0;
  std::vector<uint32_t> asked;

 private:
  std::vector<int16_t> mSamples;
  uint32_t mPos = 0;
};

// A stereo ramp: frame i holds (i + 1, -(i + 1)) scaled by `step`.
inline std::vector<int16_t> StereoRamp(uint32_t frames, int16_t step = 1) {
  std::vector<int16_t> s(frames * 2);
  for (uint32_t i = 0; i < frames; ++i) {
    s[2 * i] = int16_t((i + 1) * step);
    s[2 * i + 1] = int16_t(-int32_t(i + 1) * step);
  }
  return s;
}

// A sound over a PCM test reader (the sound owns the reader).
inline TorvMix::cSound* MakeSound(const std::vector<int16_t>& samples, uint16_t channels,
                                  cTestPcmReader** readerOut = nullptr) {
  auto* reader = new cTestPcmReader(samples, channels);
  if (readerOut) *readerOut = reader;
  return new TorvMix::cSound(reader, reader);
}

// Milliseconds of mix time: the control rate follows the rendered audio.
inline uint32_t MixClock() { return uint32_t(TorvMix::GetMixTime() * 1000 / 44100); }

// One block of the master bus (the control pass, then the mix) as floats.
inline std::vector<float> RenderMaster(uint32_t frames) {
  TorvMix::cBusMixer* master = TorvMix::GetMasterBus();
  std::vector<float> out(frames * 2, 0.0f);
  int32_t kind = 0;
  master->GetSignalKind(&kind);
  uint32_t produced = 0;
  master->Read(out.data(), frames * 8, &produced, 1.0f, 0);
  return out;
}

}  // namespace vesktest
