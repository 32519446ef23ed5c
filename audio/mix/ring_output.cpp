/*
 * Runs a looping audio ring whose writer fills a staging copy while a play cursor eats the
 * committed bytes, with clock-driven, capturing and hand-stepped variants. A refill reads the
 * cursor, calls Lock, writes into the parts it got and calls Unlock, which copies them into the
 * ring. On the other side, Advance or AdvanceFrames turns frames into bytes and passes them to
 * Take, which ends in Consume, where the cursor moves. Locks nest in the order clock, capture,
 * ring, and code added here must keep that order. OpenRingOutput picks the variant from the name
 * set by the program, else from the environment.
 */
#include "audio/mix/ring_output.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "audio/data/message.h"

namespace Torv {

// --- shared ring -------------------------------------------------------------

cRingOutputBase::cRingOutputBase(uint32_t bytes, const tWaveFormat& format)
    : mFormat(format), muSize(bytes), mRing(bytes, 0), mStaging(bytes, 0), miFresh(bytes) {
  // Frames become bytes by multiplying with nBlockAlign, so a zero there would keep the cursor
  // from ever moving. Such a format is replaced as a whole, not just in that field.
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
  // With a ring of 100 bytes, offset 80 and 50 bytes asked, the first part is 20 bytes long and
  // the second takes the other 30 from the start.
  uint32_t first = bytes < muSize - offset ? bytes : muSize - offset;
  *part1 = mStaging.data() + offset;
  *bytes1 = first;
  if (part2) *part2 = (bytes > first) ? mStaging.data() : nullptr;
  if (bytes2) *bytes2 = bytes - first;
  return 0;
}

int32_t cRingOutputBase::Unlock(void* part1, uint32_t bytes1, void* part2, uint32_t bytes2) {
  // The ring offset is recovered from where the part lies in mStaging, so only pointers handed out
  // by Lock are accepted. An empty or null part counts as success, which covers a region that did
  // not wrap.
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
  // Writing the same region twice before it is played adds to miFresh twice, so it is capped at
  // what the ring can hold.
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
  // Each pass stops at the end of the ring. With 100 bytes, the cursor at 80 and 50 to consume, it
  // takes 20, then 30 from the start, and leaves the cursor at 30.
  while (left > 0) {
    uint32_t n = muSize - play;
    if (n > left) n = left;
    if (dst) {
      std::memcpy(dst, mRing.data() + play, n);
      dst += n;
    }
    // A region that is not refilled in time plays as silence on the next lap instead of repeating
    // old sound.
    std::memset(mRing.data() + play, 0, n);
    play = (play + n) % muSize;
    left -= n;
  }
  miFresh -= bytes;
  // One call adds at most one underrun, however many bytes were short. miFresh starts at the full
  // ring size, so the initial lap of silence is not counted.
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
  // Calling Play while already playing must not reset the clock, or the time since the last
  // Advance would be lost.
  if (!IsPlaying()) {
    miStartNs = NowNs();
    muFramesDone = 0;
  }
  return cRingOutputBase::Play();
}

int32_t cNullRingOutput::Stop() {
  // This has to run before the flag is cleared, because Advance does nothing once stopped and the
  // last stretch of time would go unconsumed.
  Advance();
  return cRingOutputBase::Stop();
}

void cNullRingOutput::Advance() {
  std::lock_guard<std::mutex> lock(mClockMutex);
  if (!IsPlaying()) return;
  // Frames are counted from the start time rather than from the last call, so rounding does not
  // build up. At 48000 Hz, 10 ms gives 480 frames, and the part already done is subtracted below.
  uint64_t frames = uint64_t(NowNs() - miStartNs) * mFormat.nSamplesPerSec / 1000000000ull;
  if (frames <= muFramesDone) return;
  uint64_t due = (frames - muFramesDone) * mFormat.nBlockAlign;
  muFramesDone = frames;
  while (due > 0) {
    // After a long gap more than a whole ring can be due, so it goes out in pieces of at most one
    // ring, which also bounds the block Take has to buffer.
    uint32_t n = due > muSize ? muSize : uint32_t(due);
    Take(n);
    due -= n;
  }
}

// --- capture -----------------------------------------------------------------

cCaptureRingOutput::cCaptureRingOutput(uint32_t bytes, bool manualClock, const tWaveFormat& format)
    : cNullRingOutput(bytes, format), mbManual(manualClock) {}

void cCaptureRingOutput::Advance() {
  // On the manual clock, reading the position or stopping leaves the cursor where it is.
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

namespace {

// Lowest byte first: 0x1234 in two bytes gives 0x34, 0x12.
void PutLe(std::vector<uint8_t>& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(value >> (8 * i)));
}

// The 44-byte header of a PCM WAV file with that many sample bytes.
std::vector<uint8_t> WavHeader(const tWaveFormat& f, uint32_t dataBytes) {
  std::vector<uint8_t> h;
  auto tag = [&h](const char* t) { h.insert(h.end(), t, t + 4); };
  tag("RIFF");
  // The RIFF size leaves out its own tag and size field, so it is the 44-byte header less 8, plus
  // the data.
  PutLe(h, 36 + dataBytes, 4);
  tag("WAVE");
  tag("fmt ");
  PutLe(h, 16, 4);
  PutLe(h, kWaveFormatPcm, 2);
  PutLe(h, f.nChannels, 2);
  PutLe(h, f.nSamplesPerSec, 4);
  PutLe(h, f.nAvgBytesPerSec, 4);
  PutLe(h, f.nBlockAlign, 2);
  PutLe(h, f.wBitsPerSample, 2);
  tag("data");
  PutLe(h, dataBytes, 4);
  return h;
}

// A WAV file's sizes are 32-bit.
constexpr uint64_t kMaxWavData = 0xFFFFFFFFull - 36;

}  // namespace

bool ParseCaptureFileFormat(const std::string& name, eCaptureFileFormat* format) {
  eCaptureFileFormat f;
  if (name == "wav")
    f = eCaptureFileFormat::kWav;
  else if (name == "s16")
    f = eCaptureFileFormat::kRawS16;
  else if (name == "f32")
    f = eCaptureFileFormat::kRawF32;
  else
    return false;
  // An unknown name returns before this, leaving the caller's value untouched; OpenRingOutput
  // relies on that to keep its WAV default.
  if (format) *format = f;
  return true;
}

cCaptureRingOutput::~cCaptureRingOutput() {
  std::lock_guard<std::mutex> lock(mCaptureMutex);
  CloseCaptureFile();
}

bool cCaptureRingOutput::SetCaptureFile(const std::string& path, eCaptureFileFormat format) {
  std::lock_guard<std::mutex> lock(mCaptureMutex);
  // The previous file is completed first, even if the new one then fails to open; in that case
  // consumed bytes go to memory.
  CloseCaptureFile();
  if (mFormat.wBitsPerSample != 16) {
    LogLine("Audio output: a capture file takes 16-bit samples only");
    return false;
  }
  mFile = std::fopen(path.c_str(), "wb");
  if (!mFile) {
    LogLine("Audio output: cannot write the capture file \"%s\": %s", path.c_str(), std::strerror(errno));
    return false;
  }
  meFileFormat = format;
  muFileData = 0;
  if (format == eCaptureFileFormat::kWav) {
    const std::vector<uint8_t> header = WavHeader(mFormat, 0);  // sizes filled in at the end
    std::fwrite(header.data(), 1, header.size(), mFile);
  }
  return true;
}

// The caller must hold mCaptureMutex. Without an open file this does nothing, so it may be called
// repeatedly.
void cCaptureRingOutput::CloseCaptureFile() {
  if (!mFile) return;
  if (meFileFormat == eCaptureFileFormat::kWav) {
    const std::vector<uint8_t> header = WavHeader(mFormat, uint32_t(muFileData));
    // The header has the same length as the one written at the start, so it overwrites that one in
    // place without touching the samples.
    if (std::fseek(mFile, 0, SEEK_SET) == 0) std::fwrite(header.data(), 1, header.size(), mFile);
  }
  // Closing flushes buffered data, so a late write error can first show up here.
  if (std::fclose(mFile) != 0) LogLine("Audio output: the capture file could not be completed");
  mFile = nullptr;
}

void cCaptureRingOutput::DropNextFrames(uint32_t frames) {
  std::lock_guard<std::mutex> lock(mCaptureMutex);
  // This replaces what is left of an earlier drop rather than adding to it.
  muDropBytes = uint64_t(frames) * mFormat.nBlockAlign;
}

void cCaptureRingOutput::Take(uint32_t bytes) {
  std::lock_guard<std::mutex> lock(mCaptureMutex);
  if (muDropBytes > 0) {
    // The drop may end inside a block: with 100 bytes left to drop and 150 taken, 100 are
    // discarded and the last 50 kept.
    const uint32_t dropped = uint32_t(std::min<uint64_t>(bytes, muDropBytes));
    Consume(nullptr, dropped);
    muDropBytes -= dropped;
    bytes -= dropped;
    if (bytes == 0) return;
  }
  if (!mFile) {
    size_t old = mCaptured.size();
    mCaptured.resize(old + bytes);
    Consume(mCaptured.data() + old, bytes);
    return;
  }
  std::vector<uint8_t> block(bytes);
  // The bytes are consumed before the checks below, so the cursor keeps moving even when the block
  // cannot be stored.
  Consume(block.data(), bytes);
  if (meFileFormat == eCaptureFileFormat::kWav && muFileData + bytes > kMaxWavData) {
    LogLine("Audio output: the capture file is full; capture stopped");
    CloseCaptureFile();
    return;
  }
  size_t written;
  if (meFileFormat == eCaptureFileFormat::kRawF32) {
    std::vector<float> samples(bytes / 2);
    for (size_t i = 0; i < samples.size(); ++i) {
      const int16_t v = int16_t(uint16_t(block[2 * i] | (block[2 * i + 1] << 8)));
      // Maps -32768 to -1.0 and 16384 to 0.5; the largest sample, 32767, stays just under 1.0.
      samples[i] = float(v) / 32768.0f;
    }
    written = std::fwrite(samples.data(), sizeof(float), samples.size(), mFile) * sizeof(float);
    if (written == samples.size() * sizeof(float)) written = bytes;
  } else {
    written = std::fwrite(block.data(), 1, bytes, mFile);
  }
  if (written != bytes) {
    LogLine("Audio output: writing the capture file failed; capture stopped");
    CloseCaptureFile();
    return;
  }
  muFileData += bytes;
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
  // A variable that is set but empty counts as not set.
  if (env && *env) return env;
  return "sdl";
}

// The null and capture rings are created with new and returned as raw pointers, so the caller has
// to delete them.
cIRingOutput* OpenRingOutput(uint32_t bytes, const tWaveFormat& format) {
  std::string backend = GetRingOutputBackend();
  if (backend == "null") return new cNullRingOutput(bytes, format);
  if (backend == "capture" || backend == "manual") {
    auto* capture = new cCaptureRingOutput(bytes, backend == "manual", format);
    const char* file = std::getenv("VESK_CAPTURE_FILE");
    if (file && *file) {
      const char* name = std::getenv("VESK_CAPTURE_FORMAT");
      eCaptureFileFormat fileFormat = eCaptureFileFormat::kWav;
      if (name && *name && !ParseCaptureFileFormat(name, &fileFormat))
        LogLine("Audio output: unknown capture format \"%s\"; writing WAV", name);
      // If the file cannot be opened the ring is still returned and keeps its bytes in memory.
      capture->SetCaptureFile(file, fileFormat);
    }
    return capture;
  }
  if (backend == "sdl") return OpenSdlRingOutput(bytes, format);
  LogLine("Audio output: unknown output \"%s\"", backend.c_str());
  return nullptr;
}

}  // namespace Torv
