#include "audio/mix/ring_output.h"

#include <chrono>
#include <cstdlib>
#include <cstring>

#include "audio/data/message.h"

namespace Torv {

// --- shared ring -------------------------------------------------------------

cRingOutputBase::cRingOutputBase(uint32_t bytes, const tWaveFormat& format)
    : mFormat(format), muSize(bytes), mRing(bytes, 0), mStaging(bytes, 0), miFresh(bytes) {
  if (mFormat.nBlockAlign == 0) mFormat = tWaveFormat();
}

int32_t cRingOutputBase::GetCurrentPosition(uint32_t* play, uint32_t* write) {
  Advance();
  uint32_t p = muPlay.load(std::memory_order_acquire);
  if (play) *play = p;
  if (write) *write = p;
  return 0;
}

int32_t cRingOutputBase::Lock(uint32_t offset, uint32_t bytes, void** part1, uint32_t* bytes1,
                              void** part2, uint32_t* bytes2) {
  if (!part1 || !bytes1 || offset >= muSize || bytes > muSize) return kRingInvalidArgument;
  uint32_t first = bytes < muSize - offset ? bytes : muSize - offset;
  *part1 = mStaging.data() + offset;
  *bytes1 = first;
  if (part2) *part2 = (bytes > first) ? mStaging.data() : nullptr;
  if (bytes2) *bytes2 = bytes - first;
  return 0;
}

int32_t cRingOutputBase::Unlock(void* part1, uint32_t bytes1, void* part2, uint32_t bytes2) {
  auto commit = [this](void* part, uint32_t n) -> bool {
    if (!part || n == 0) return true;
    uint8_t* p = static_cast<uint8_t*>(part);
    if (p < mStaging.data() || p + n > mStaging.data() + muSize) return false;
    size_t offset = size_t(p - mStaging.data());
    std::memcpy(mRing.data() + offset, p, n);
    miFresh += n;
    return true;
  };
  std::lock_guard<std::mutex> lock(mRingMutex);
  bool ok = commit(part1, bytes1) && commit(part2, bytes2);
  if (miFresh > int64_t(muSize)) miFresh = muSize;
  return ok ? 0 : kRingInvalidArgument;
}

int32_t cRingOutputBase::Play() {
  mbPlaying.store(true);
  return 0;
}

int32_t cRingOutputBase::Stop() {
  mbPlaying.store(false);
  return 0;
}

void cRingOutputBase::Consume(uint8_t* dst, uint32_t bytes) {
  std::lock_guard<std::mutex> lock(mRingMutex);
  uint32_t play = muPlay.load(std::memory_order_relaxed);
  uint32_t left = bytes;
  while (left > 0) {
    uint32_t n = muSize - play;
    if (n > left) n = left;
    if (dst) {
      std::memcpy(dst, mRing.data() + play, n);
      dst += n;
    }
    std::memset(mRing.data() + play, 0, n);
    play = (play + n) % muSize;
    left -= n;
  }
  miFresh -= bytes;
  if (miFresh < 0) {
    muUnderruns.fetch_add(1);
    miFresh = 0;
  }
  muConsumed.fetch_add(bytes);
  muPlay.store(play, std::memory_order_release);
}

// --- null --------------------------------------------------------------------

namespace {
int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
}  // namespace

cNullRingOutput::cNullRingOutput(uint32_t bytes, const tWaveFormat& format)
    : cRingOutputBase(bytes, format) {}

int32_t cNullRingOutput::Play() {
  std::lock_guard<std::mutex> lock(mClockMutex);
  if (!IsPlaying()) {
    miStartNs = NowNs();
    muFramesDone = 0;
  }
  return cRingOutputBase::Play();
}

int32_t cNullRingOutput::Stop() {
  Advance();
  return cRingOutputBase::Stop();
}

void cNullRingOutput::Advance() {
  std::lock_guard<std::mutex> lock(mClockMutex);
  if (!IsPlaying()) return;
  uint64_t frames = uint64_t(NowNs() - miStartNs) * mFormat.nSamplesPerSec / 1000000000ull;
  if (frames <= muFramesDone) return;
  uint64_t due = (frames - muFramesDone) * mFormat.nBlockAlign;
  muFramesDone = frames;
  while (due > 0) {
    uint32_t n = due > muSize ? muSize : uint32_t(due);
    Take(n);
    due -= n;
  }
}

// --- capture -----------------------------------------------------------------

cCaptureRingOutput::cCaptureRingOutput(uint32_t bytes, bool manualClock, const tWaveFormat& format)
    : cNullRingOutput(bytes, format), mbManual(manualClock) {}

void cCaptureRingOutput::Advance() {
  if (!mbManual) cNullRingOutput::Advance();
}

void cCaptureRingOutput::AdvanceFrames(uint32_t frames) {
  if (!IsPlaying()) return;
  uint64_t due = uint64_t(frames) * mFormat.nBlockAlign;
  while (due > 0) {
    uint32_t n = due > muSize ? muSize : uint32_t(due);
    Take(n);
    due -= n;
  }
}

void cCaptureRingOutput::Take(uint32_t bytes) {
  std::lock_guard<std::mutex> lock(mCaptureMutex);
  size_t old = mCaptured.size();
  mCaptured.resize(old + bytes);
  Consume(mCaptured.data() + old, bytes);
}

std::vector<uint8_t> cCaptureRingOutput::Captured() const {
  std::lock_guard<std::mutex> lock(mCaptureMutex);
  return mCaptured;
}

void cCaptureRingOutput::ClearCaptured() {
  std::lock_guard<std::mutex> lock(mCaptureMutex);
  mCaptured.clear();
}

// --- backend choice ----------------------------------------------------------

namespace {
std::mutex gBackendMutex;
std::string gBackend;  // empty: environment, then the default
}  // namespace

void SetRingOutputBackend(const char* name) {
  std::lock_guard<std::mutex> lock(gBackendMutex);
  gBackend = name ? name : "";
}

std::string GetRingOutputBackend() {
  {
    std::lock_guard<std::mutex> lock(gBackendMutex);
    if (!gBackend.empty()) return gBackend;
  }
  const char* env = std::getenv("VESK_AUDIO_OUTPUT");
  if (env && *env) return env;
  return "sdl";
}

cIRingOutput* OpenRingOutput(uint32_t bytes, const tWaveFormat& format) {
  std::string backend = GetRingOutputBackend();
  if (backend == "null") return new cNullRingOutput(bytes, format);
  if (backend == "capture") return new cCaptureRingOutput(bytes, false, format);
  if (backend == "sdl") return OpenSdlRingOutput(bytes, format);
  LogLine("Audio output: unknown output \"%s\"", backend.c_str());
  return nullptr;
}

}  // namespace Torv
