/*
 * Moves 16-bit PCM from a reader into the device's looping ring. The system owns the device, the
 * render timer and the update list; each tick walks the list under the global lock, and a listed
 * player refills what the device has played since its last fill. Attach has to come before Play,
 * since it fetches the ring, and Play is what puts the player on the list. A player must be
 * destroyed before its system, because its destructor uses both the system and the ring.
 */
#include "audio/mix/output_system.h"

#include <cstring>

#include "audio/mix/global_lock.h"

namespace Torv {

const tWaveFormat& GetOutputFormat() {
  static const tWaveFormat format(2, 44100, 16, kWaveFormatPcm);
  return format;
}

namespace {
cTorvDirectSoundSystem* gSystem = nullptr;
}

// --- output system -----------------------------------------------------------

cTorvDirectSoundSystem::cTorvDirectSoundSystem(void* window)
    : cTorvDirectSoundSystem(window,
                             cAutoPtr<cIRingOutput>(OpenRingOutput(kRingBytes, GetOutputFormat()))) {}

cTorvDirectSoundSystem::cTorvDirectSoundSystem(void* /*window*/, cAutoPtr<cIRingOutput> device)
    : mDevice(std::move(device)) {}

// Left to the members' own destruction, the order would be device first and timer last.
cTorvDirectSoundSystem::~cTorvDirectSoundSystem() {
  // The render thread ends before anything it touches goes.
  mTimer.reset();
  mDevice.reset();
  mUpdateList.Clear();
}

int32_t cTorvDirectSoundSystem::Init(void* window) {
  if (!gSystem) gSystem = new cTorvDirectSoundSystem(window);
  return gSystem->HasDevice() ? 0 : 1;
}

// A later Init builds a new system and so tries to open a device again.
void cTorvDirectSoundSystem::Shutdown() {
  delete gSystem;
  gSystem = nullptr;
}

cTorvDirectSoundSystem* cTorvDirectSoundSystem::Get() { return gSystem; }

int32_t cTorvDirectSoundSystem::Update() {
  cAutoCriticalSection lock(GetGlobalLock());
  mUpdateList.UpdateAll();
  return 0;
}

int32_t cTorvDirectSoundSystem::Start() {
  if (!mTimer) mTimer.reset(new cCallbackTimer);
  int32_t r = mTimer->SetCallback(this, kRenderPeriodMs, 10);
  if (r != 0) return r;
  return mTimer->Start();
}

int32_t cTorvDirectSoundSystem::Stop() {
  mTimer.reset();
  return 0;
}

// --- output player -----------------------------------------------------------

cTorvDirectSoundPlayer::cTorvDirectSoundPlayer(cTorvDirectSoundSystem* system) : mSystem(system) {}

cTorvDirectSoundPlayer::~cTorvDirectSoundPlayer() {
  if (mSystem) mSystem->GetUpdateList().Remove(this);
  if (mBuffer) mBuffer->Stop();
}

int32_t cTorvDirectSoundPlayer::Attach(cIReader* reader, cIWaveFormatHolder* format) {
  mReader = reader;
  if (format) format->GetFormat();
  if (!mSystem || !mSystem->HasDevice()) return kOutputBufferFailed;
  mBuffer = mSystem->GetDevice();
  return 0;
}

int32_t cTorvDirectSoundPlayer::Play() {
  if (!mBuffer) return kOutputBufferFailed;
  int32_t r = mBuffer->Play();
  // Listed only once the ring plays, so a failed start leaves no updates behind.
  if (r == 0) mSystem->GetUpdateList().Add(this);
  return r;
}

int32_t cTorvDirectSoundPlayer::Stop() {
  if (mSystem) mSystem->GetUpdateList().Remove(this);
  if (!mBuffer) return kOutputBufferFailed;
  return mBuffer->Stop();
}

int32_t cTorvDirectSoundPlayer::Update() {
  if (!mBuffer) return kOutputBufferFailed;
  uint32_t play = 0, write = 0;
  mBuffer->GetCurrentPosition(&play, &write);
  // Signed, because the cursor may have wrapped: play 2000 and offset 30000 give -28000, plus
  // 32768 is 4768.
  int64_t fill = int64_t(play) - int64_t(muWriteOffset);
  if (fill < 0) fill += muBufferSize;
  // A full lap looks the same as no progress, so updates must come more often than the ring's 186
  // ms.
  if (fill == 0) return 0;
  void* part1 = nullptr;
  void* part2 = nullptr;
  uint32_t bytes1 = 0, bytes2 = 0;
  int32_t r = mBuffer->Lock(muWriteOffset, uint32_t(fill), &part1, &bytes1, &part2, &bytes2);
  if (r != 0) return r;
  // What the reader does not deliver is silence, never the ring's old bytes.
  auto fillPart = [this](void* part, uint32_t bytes) {
    if (!part || bytes == 0) return;
    uint32_t got = 0;
    if (mReader) mReader->Read(part, bytes, &got);
    // Keeps bytes - got from wrapping below zero.
    if (got > bytes) got = bytes;
    if (got < bytes) std::memset(static_cast<uint8_t*>(part) + got, 0, bytes - got);
  };
  fillPart(part1, bytes1);
  fillPart(part2, bytes2);
  // Advances by the locked size, not by what was read, since the rest was filled with silence.
  muWriteOffset = (muWriteOffset + bytes1 + bytes2) % muBufferSize;
  return mBuffer->Unlock(part1, bytes1, part2, bytes2);
}

}  // namespace Torv
