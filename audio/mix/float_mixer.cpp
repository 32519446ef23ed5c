/*
 * Mixes audio by pulling blocks through a graph that hangs off the master bus. Asking the master
 * for its signal kind prepares the graph, which sorts the sources of a mixer into control and
 * audio sets; Read then walks the audio sets, and a bus normally builds a block of its own before
 * adding it to the caller's buffer. Control values are multiplied together once per block to give
 * volume, pan and mute. Sends run beside this path: a child bus joins a set in its parent's aux
 * bus, which later pulls the child's finished block. The clock moves after the master's block is
 * mixed, and a locked list of live buses lets a dying bus be unhooked from the rest.
 */
#include "audio/mix/float_mixer.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

#include "audio/data/library_statics.h"
#include "audio/data/message.h"
#include "audio/mix/mix_primitives.h"
#include "audio/data/property_set.h"

namespace TorvMix {

// --- clock and formats -------------------------------------------------------

namespace {
// Relaxed ordering is enough because only the counter itself has to be consistent; no other data
// is published through it.
std::atomic<uint64_t> gMixTime{2};
}

uint64_t GetMixTime() { return gMixTime.load(std::memory_order_relaxed); }
void AdvanceMixTime(uint64_t frames) { gMixTime.fetch_add(frames, std::memory_order_relaxed); }
void SetMixTime(uint64_t frames) { gMixTime.store(frames, std::memory_order_relaxed); }

const tWaveFormat& GetMixFormat() {
  // A function-local static is built on first use, so the format can be asked for while other
  // globals are still being initialised.
  static const tWaveFormat f(2, 44100, 32, Torv::kWaveFormatIeeeFloat);
  return f;
}
const tWaveFormat& GetBusFormat() {
  static const tWaveFormat f(2, 44100, 32, Torv::kWaveFormatPcm);
  return f;
}
const tWaveFormat& GetSourceFormat() { return GetBusFormat(); }
const tWaveFormat& GetParameterFormat() {
  static const tWaveFormat f(1, 44100, 32, Torv::kWaveFormatPcm);
  return f;
}

// --- name ids ----------------------------------------------------------------

uint32_t MuteId() {
  static const uint32_t id = Torv::NameId("Mute");
  return id;
}
uint32_t VolumeId() {
  static const uint32_t id = Torv::NameId("Volume");
  return id;
}
uint32_t PanId() {
  static const uint32_t id = Torv::NameId("Pan");
  return id;
}
uint32_t PitchId() {
  static const uint32_t id = Torv::NameId("Pitch");
  return id;
}

uint32_t SendLevelId(int32_t send) {
  static const uint32_t ids[kSendLevelIds] = {
      Torv::NameId("SendLevel0"), Torv::NameId("SendLevel1"), Torv::NameId("SendLevel2"),
      Torv::NameId("SendLevel3"), Torv::NameId("SendLevel4"), Torv::NameId("SendLevel5"),
      Torv::NameId("SendLevel6"), Torv::NameId("SendLevel7"), Torv::NameId("SendLevel8"),
      Torv::NameId("SendLevel9")};
  // The 0 returned here is what MixSend tests for before it looks up a level.
  if (send < 0 || send >= kSendLevelIds) return 0;
  return ids[send];
}

// --- pointer set -------------------------------------------------------------

template <class T>
bool tPointerSet<T>::Insert(T* p) {
  // The vector stays sorted by address, so one binary search finds both a duplicate and the
  // insertion point. Insert and Erase invalidate iterators, so a loop over the set must not change
  // it.
  auto it = std::lower_bound(mItems.begin(), mItems.end(), p);
  if (it != mItems.end() && *it == p) return false;
  mItems.insert(it, p);
  return true;
}

template <class T>
bool tPointerSet<T>::Erase(T* p) {
  auto it = std::lower_bound(mItems.begin(), mItems.end(), p);
  if (it == mItems.end() || *it != p) return false;
  mItems.erase(it);
  return true;
}

template <class T>
bool tPointerSet<T>::Contains(T* p) const {
  return std::binary_search(mItems.begin(), mItems.end(), p);
}

// The member templates are defined in this source file, so each element type used elsewhere needs
// an instantiation here or the program will not link.
template class tPointerSet<cIWaveSource>;
template class tPointerSet<cIMixNotify>;
template class tPointerSet<cBusMixer>;
template class tPointerSet<void>;

// --- static value ------------------------------------------------------------

int32_t cStaticValueWaveSource::GetSignalKind(int32_t* kind) {
  *kind = (mfValue != mfInitial) ? kSignalControl : kSignalNeutral;
  return 0;
}

int32_t cStaticValueWaveSource::GetValue(float* value, uint32_t) {
  *value = mfValue;
  return 0;
}

// The new value reaches the signal kind at the next query. Setting the initial value again makes
// the source neutral, and Prepare then leaves it out of the control set.
int32_t cStaticValueWaveSource::SetValue(float value) {
  mfValue = value;
  return 0;
}

// --- effects chain -----------------------------------------------------------

cEffectsChain::cEffectsChain() : mFormat(2, 44100, 16, Torv::kWaveFormatIeeeFloat) {}

// Splits the block into two channel buffers at 1.0 scale, runs the effects back and forth between
// two buffer pairs, and writes the result back at 16-bit scale. If a buffer is missing or there is
// no whole frame, the block is left as it was.
void cEffectsChain::Process(float* block, uint32_t bytes) {
  if (mEffects.empty()) return;
  const uint32_t channels = 2;  // the block is stereo whatever the format says
  mbInitialised = true;
  for (uint32_t c = 0; c < channels; ++c) {
    // Half the block is one channel: 4096 bytes are 512 stereo frames, so each channel needs 2048
    // bytes, or 512 floats.
    mInputs[c].Grow(bytes / channels);
    mOutputs[c].Grow(bytes / channels);
  }
  const uint32_t frames = bytes / 8;
  float* a[2] = {reinterpret_cast<float*>(mInputs[0].GetData()),
                 reinterpret_cast<float*>(mInputs[1].GetData())};
  float* b[2] = {reinterpret_cast<float*>(mOutputs[0].GetData()),
                 reinterpret_cast<float*>(mOutputs[1].GetData())};
  if (frames == 0 || !a[0] || !a[1] || !b[0] || !b[1]) return;
  const float toUnit = 0.000030517578125f;  // 2^-15
  for (uint32_t i = 0; i < frames; ++i) {
    a[0][i] = block[2 * i] * toUnit;
    a[1][i] = block[2 * i + 1] * toUnit;
  }
  // Even effects read a and write b, odd ones do the reverse, so no effect works in place. With
  // three effects the path is a to b, b to a, a to b.
  for (size_t k = 0; k < mEffects.size(); ++k) {
    if (k % 2 == 0)
      mEffects[k]->Process(a, b, int32_t(frames));
    else
      mEffects[k]->Process(b, a, int32_t(frames));
  }
  // An odd number of effects leaves the last output in b, an even number in a.
  float** result = (mEffects.size() % 2 == 1) ? b : a;
  for (uint32_t i = 0; i < frames; ++i) {
    block[2 * i] = result[0][i] * 32768.0f;
    block[2 * i + 1] = result[1][i] * 32768.0f;
  }
}

// --- wave mixer --------------------------------------------------------------

cWaveMixer::cWaveMixer(const tWaveFormat& format, bool master)
    : Torv::cWaveFormatHolder(format), mbMaster(master) {}

cWaveMixer::~cWaveMixer() = default;

// Rebuilds the control and audio sets that GetValue and Read walk. Going through mSources in
// address order is what makes PushBackOrdered valid. The loop uses mSources directly, so a
// source's Prepare must not add or remove sources of this mixer.
int32_t cWaveMixer::Prepare() {
  mControlSources.Clear();
  mAudioSources.Clear();
  for (cIWaveSource* source : mSources) {
    source->Prepare();
    int32_t kind = kSignalNeutral;
    source->GetSignalKind(&kind);
    if (kind == kSignalControl)
      mControlSources.PushBackOrdered(source);
    else if (kind == kSignalAudio)
      mAudioSources.PushBackOrdered(source);
    // The kind only rises here. A parameter that returns to its initial value therefore stays a
    // control with an empty set, for which GetValue gives 1.0.
    if (kind > miKind) miKind = kind;
  }
  if (!mEffects.IsEmpty()) miKind = kSignalAudio;
  return 0;
}

void cWaveMixer::PrepareOneValue(cStaticValueWaveSource* value) {
  mControlSources.Clear();
  mAudioSources.Clear();
  // This is the same test as in cStaticValueWaveSource::GetSignalKind, written out to save the
  // call; the two have to change together.
  if (value->GetCurrentValue() != value->GetInitialValue()) {
    mControlSources.PushBackOrdered(value);
    if (kSignalControl > miKind) miKind = kSignalControl;
  }
  if (!mEffects.IsEmpty()) miKind = kSignalAudio;
}

int32_t cWaveMixer::GetSignalKind(int32_t* kind) {
  *kind = miKind;
  return 0;
}

// Overwrites the buffer before its sources add to it, unlike cBusMixer::Read, which adds to what
// is there. Callers pass a block of their own, as Mix does with mMixBuffer.
int32_t cWaveMixer::Read(float* buffer, uint32_t bytes, uint32_t* produced, float gain,
                         int32_t /*reserved*/) {
  if (produced) *produced = 0;
  // A mixer at 1000 samples per second or less starts from the product of its control sources
  // instead of silence. The direct path in Mix skips this fill and so requires a higher rate.
  if (mFormat.nSamplesPerSec <= 1000) {
    float value = 1.0f;
    GetValue(&value, 0);
    std::fill(buffer, buffer + bytes / 4, value);
  } else {
    std::memset(buffer, 0, bytes);
  }
  if (mAudioSources.Empty()) return 0;
  // A source may leave the set while it reads (a sound that ends kills itself).
  mReadScratch.assign(mAudioSources.begin(), mAudioSources.end());
  // The longest source decides the reported length: sources that give 1024 and 4096 bytes report
  // 4096, so one that ends early does not make the whole mix look short.
  uint32_t most = 0;
  for (cIWaveSource* source : mReadScratch) {
    uint32_t n = 0;
    source->Read(buffer, bytes, &n, gain, 0);
    if (n > most) most = n;
  }
  if (produced) *produced = most;
  return 0;
}

// Control sources combine as gains: 0.5 and 0.8 give 0.4. An empty set gives 1.0, and a source
// that returns an error is left out of the product.
int32_t cWaveMixer::GetValue(float* value, uint32_t frames) {
  float product = 1.0f;
  for (cIWaveSource* source : mControlSources) {
    float v = 1.0f;
    if (source->GetValue(&v, frames) == 0) product *= v;
  }
  mfValue = product;
  *value = product;
  return 0;
}

int32_t cWaveMixer::AdvanceTime(uint32_t frames) {
  // cBusMixer::Read already advances the clock for a master bus, so calling this for the same
  // block as well would count its frames twice.
  if (mbMaster) AdvanceMixTime(frames);
  return 0;
}

int32_t cWaveMixer::SetValue(float value) {
  mfValue = value;
  return 0;
}

// The source is not owned, and it is not heard until the next Prepare sorts it into a set.
// Removal, in contrast, takes effect at once.
int32_t cWaveMixer::AddSource(cIWaveSource* source) {
  return mSources.Insert(source) ? 0 : Torv::kAlreadyPresent;
}

int32_t cWaveMixer::RemoveSource(cIWaveSource* source) {
  if (!mSources.Erase(source)) return Torv::kNotFound;
  mAudioSources.Erase(source);
  // Also out of the control set, so a source destroyed right after its removal
  // is never asked for a value.
  mControlSources.Erase(source);
  return 0;
}

bool cWaveMixer::HasSource(cIWaveSource* source) { return mSources.Contains(source); }

// A duplicate is ignored and still returns 0. The pointer is not owned and is called when a
// scheduled start is reached, so it must stay valid until then.
int32_t cWaveMixer::AddNotify(cIMixNotify* notify) {
  mNotify.Insert(notify);
  return 0;
}
int32_t cWaveMixer::AddNotify2(cIMixNotify* notify) { return AddNotify(notify); }

int32_t cWaveMixer::AddAuxiliary(void* item) {
  mAuxiliary.Insert(item);
  return 0;
}
int32_t cWaveMixer::AddAuxiliary2(void* item) { return AddAuxiliary(item); }

// --- bus mixer ---------------------------------------------------------------

namespace {
// Every live bus, so a bus that goes first can be taken out of the others'
// routing (outputs, aux inputs, send sets) whatever the order of destruction.
std::mutex gBusesMutex;
// The list is guarded by gBusesMutex, which the caller must already hold.
std::vector<cBusMixer*>& LiveBuses() {
  static std::vector<cBusMixer*>* buses = Torv::MakeLibraryStatic<std::vector<cBusMixer*>>();
  return *buses;
}
}  // namespace

cBusMixer::cBusMixer(const tWaveFormat& format, bool master) : cWaveMixer(format, master) {
  {
    std::lock_guard<std::mutex> lock(gBusesMutex);
    LiveBuses().push_back(this);
  }
  InitParameters();
  // Only stores the output, since a new bus is not registered yet. Before the mixer system exists
  // GetMasterBus is null; the bus then has no output, and Register fails until SetOutput supplies
  // one.
  if (!master) SetOutput(GetMasterBus());
}

cBusMixer::~cBusMixer() {
  // Taking this bus out of its own output and send targets comes first, while mOutput still leads
  // to them.
  cBusMixer::Stop();
  ClearSends();
  // The lock is held for the whole loop and is not recursive, so nothing called from here,
  // including an overridden Unregister, may create or destroy a bus.
  std::lock_guard<std::mutex> lock(gBusesMutex);
  auto& buses = LiveBuses();
  buses.erase(std::remove(buses.begin(), buses.end(), this), buses.end());
  for (cBusMixer* bus : buses) {
    if (bus->mOutput == this) {
      // Unregister finds the output through mOutput, so it has to run before the pointer is
      // cleared.
      bus->Unregister();
      bus->mOutput = nullptr;
    }
    for (int32_t s = 0; s < kBusSends; ++s) {
      if (bus->mSendInput[s] == this) bus->mSendInput[s] = nullptr;
      bus->mSendSources[s].Erase(this);
    }
  }
}

int32_t cBusMixer::AddParameter(uint32_t id, float initial) {
  auto& mixer = mParameterMixers[id];
  if (!mixer) mixer.reset(new cWaveMixer(GetParameterFormat(), false));
  auto& value = mParameterValues[id];
  // The mixer holds a raw pointer to the value, so the old value must leave it before the reset
  // below frees it.
  if (value) mixer->RemoveSource(value.get());
  value.reset(new cStaticValueWaveSource(initial));
  mixer->AddSource(value.get());
  mParameterBuffers[id].reset(new Torv::cAutoBuffer);
  // The parameter list caches raw pointers from both maps and has to be rebuilt whenever either
  // gains or replaces an entry.
  ListParameters();
  return 0;
}

// Flattens the maps into a vector, so that the per-block loops avoid map lookups. The old list is
// still searched by id during the rebuild to carry over lastControl; new ids start at 1.0.
void cBusMixer::ListParameters() {
  std::vector<tParameter> list;
  list.reserve(mParameterMixers.size());
  for (auto& entry : mParameterMixers) {
    auto value = mParameterValues.find(entry.first);
    float last = 1.0f;
    for (const tParameter& p : mParameters)
      if (p.id == entry.first) last = p.lastControl;
    list.push_back(tParameter{entry.first, entry.second.get(),
                              value == mParameterValues.end() ? nullptr : value->second.get(),
                              last});
  }
  mParameters.swap(list);
}

void cBusMixer::InitParameters() {
  if (mbParametersReady) return;
  std::fill(std::begin(mfMeter), std::end(mfMeter), 0.0f);
  std::fill(std::begin(mfSendLevel), std::end(mfSendLevel), 0.0f);
  std::fill(std::begin(mSendInput), std::end(mSendInput), nullptr);
  // Every parameter starts at its initial value and so is neutral; Mix then uses its own defaults
  // until one of them is changed.
  AddParameter(MuteId(), 1.0f);
  AddParameter(VolumeId(), 1.0f);
  AddParameter(PanId(), 1.0f);
  AddParameter(PitchId(), 1.0f);
  for (int32_t s = 0; s < kBusSends; ++s) AddParameter(SendLevelId(s), 1.0f);
  mbParametersReady = true;
}

int32_t cBusMixer::AddParameterSource(uint32_t id, cIWaveSource* source) {
  auto& mixer = mParameterMixers[id];
  bool added = !mixer;
  // A mixer made here has no value source, so its list entry carries a null value and Prepare
  // takes the general route for it.
  if (added) mixer.reset(new cWaveMixer(mFormat, false));
  int32_t r = mixer->AddSource(source);
  if (added) ListParameters();
  return r;
}

int32_t cBusMixer::Prepare() {
  // A parameter whose one source is its value (the usual case) is prepared without the calls.
  for (const tParameter& p : mParameters) {
    if (p.value && p.mixer->GetSourceCount() == 1)
      p.mixer->PrepareOneValue(p.value);
    else
      p.mixer->Prepare();
  }
  // Aux inputs are not in mSources, so the base Prepare would not reach them, yet Mix asks for
  // their kind.
  for (cIWaveSource* input : mSendInput)
    if (input) input->Prepare();
  // Child buses among the sources are prepared from here in turn, which carries the pass down the
  // graph.
  cWaveMixer::Prepare();
  // A bus that receives sends carries audio even without sources of its own.
  for (const auto& set : mSendSources)
    if (!set.Empty()) miKind = kSignalAudio;
  return 0;
}

// On the master this is more than a getter: it prepares the graph that the following Read depends
// on, so it has to be called before each Read. Other buses just return the kind their last Prepare
// left.
int32_t cBusMixer::GetSignalKind(int32_t* kind) {
  if (mbMaster) {
    // One control pass of the whole graph per read of the master bus.
    if (Torv::cIUpdate* pass = cTorvSoundSystem::GetControlPass())
      pass->Update();
    else
      Prepare();
  }
  *kind = miKind;
  return 0;
}

// Places stops and starts on their exact frame by mixing part of a block. A stop exactly at
// blockEnd is handled now, after a full block, while a start at blockEnd waits for the next block
// and begins there at offset 0.
int32_t cBusMixer::Read(float* buffer, uint32_t bytes, uint32_t* produced, float gain,
                        int32_t reserved) {
  if (produced) *produced = 0;
  const uint32_t align = mFormat.nBlockAlign ? mFormat.nBlockAlign : 8;
  const uint64_t frames = bytes / align;
  const uint64_t now = GetMixTime();
  const uint64_t blockEnd = now + frames;
  bool handled = false;

  // A stop inside this block: the frames before it, then stop.
  if (mStopTime != 0 && mStopTime <= blockEnd) {
    if (mStopTime > now) {
      uint32_t n = 0;
      // With the clock at 1000 and a stop at 1200, this mixes 200 frames, which is 1600 bytes at 8
      // bytes per frame, and leaves the rest of the block untouched.
      Mix(buffer, uint32_t(mStopTime - now) * align, &n, gain, reserved);
      if (produced) *produced = n;
    }
    OnStopped();
    mStopTime = 0;
    mbRunning = false;
    handled = true;
  }
  // A start inside this block: silent up to its frame, then mixed.
  if (muStartTime != 0 && muStartTime < blockEnd) {
    // The notifiers run before the first frame is mixed, while the start time is still set. This
    // loop walks mNotify directly, so a notifier must not add another one to this bus.
    for (cIMixNotify* notify : mNotify) notify->OnMixNotify(0, this, muStartTime, 0);
    OnStarted();
    // With the clock at 1000, a start at 1200 and 512 frames, the offset is 200 frames: 400 floats
    // are skipped and the remaining 312 frames, 2496 bytes, are mixed. A start time already past
    // gives offset 0.
    uint64_t offset = (muStartTime == kNow || muStartTime <= now) ? 0 : muStartTime - now;
    uint32_t offsetBytes = uint32_t(offset) * align;
    uint32_t n = 0;
    Mix(buffer + offsetBytes / 4, bytes - offsetBytes, &n, gain, reserved);
    if (produced) *produced = bytes;
    // Cleared only after Mix, which does not kill a player while a start time is set. A sound
    // shorter than its first block is therefore ended by a later one, and mbRunning below does not
    // undo a kill.
    muStartTime = 0;
    mbRunning = true;
    handled = true;
  }
  if (mbRunning && !handled) Mix(buffer, bytes, produced, gain, reserved);
  // The clock moves last, so buses read during this block all worked out their starts and stops
  // from the same time.
  if (mbMaster) AdvanceMixTime(frames);
  return 0;
}

// Builds one block in order: parameters, own sources, aux inputs, blocks sent by other buses,
// effects, and finally the addition to the caller's buffer. The finished block stays in mMixBuffer
// for MixSend.
int32_t cBusMixer::Mix(float* buffer, uint32_t bytes, uint32_t* produced, float gain,
                       int32_t /*reserved*/) {
  const uint32_t align = mFormat.nBlockAlign ? mFormat.nBlockAlign : 8;
  const uint32_t frames = bytes / align;
  // Reset for each block, because neutral parameters are skipped below and must not leave an
  // earlier value behind.
  mfVolume = 1.0f;
  mfPan = 0.0f;
  mfMute = 1.0f;
  int32_t volumeKind = kSignalNeutral;
  int32_t panKind = kSignalNeutral;
  const uint32_t volumeId = VolumeId(), panId = PanId(), muteId = MuteId();

  for (tParameter& p : mParameters) {
    const uint32_t id = p.id;
    cWaveMixer* mixer = p.mixer;  // a cWaveMixer itself
    int32_t kind = mixer->GetKind();
    if (id == volumeId) volumeKind = kind;
    if (id == panId) panKind = kind;
    if (kind == kSignalAudio) {
      // Per-sample parameters are not applied; reading keeps their sources going.
      auto& buf = mParameterBuffers[id];
      if (!buf) buf.reset(new Torv::cAutoBuffer);
      // Converts the block length by the ratio of byte rates: 4096 bytes of stereo take 2048 bytes
      // of a mono parameter at the same rate and sample size. The product needs 64 bits, since
      // 176400 times 32768 already exceeds 32.
      uint64_t want = uint64_t(mixer->GetFormat()->nAvgBytesPerSec) * bytes /
                      (mFormat.nAvgBytesPerSec ? mFormat.nAvgBytesPerSec : 1);
      buf->Grow(uint32_t(want));
      float* data = reinterpret_cast<float*>(buf->GetData());
      if (data) {
        std::fill(data, data + want / 4, 1.0f);
        uint32_t n = 0;
        mixer->Read(data, uint32_t(want / 4 * 4), &n, 1.0f, 0);
      }
    } else if (kind == kSignalControl) {
      float value = 1.0f;
      mixer->cWaveMixer::GetValue(&value, frames);
      p.lastControl = value;
      if (id == volumeId) mfVolume = value;
      if (id == panId) {
        mfPan = value;
        // At 0.5 both channels would get the plain volume, so the bus counts as unpanned and the
        // volume is applied during the read itself.
        if (value == 0.5f) panKind = kSignalNeutral;
      }
      if (id == muteId) mfMute = value;
    }
  }

  mMixBuffer.SetSize(bytes);
  float* mix = reinterpret_cast<float*>(mMixBuffer.GetData());
  if (!mix) {
    if (produced) *produced = 0;
    // Zero makes SendsData false and stops MixSend from copying out of the missing buffer.
    muLastBlockBytes = 0;
    return 0;
  }

  // Own sources: at the volume without panning, or panned (read at 1, then scaled).
  const bool panned = panKind == kSignalControl;
  // If pan is of audio kind, or volume is while pan is neutral, the own sources are not read; the
  // block then starts silent and only sends and effects can fill it.
  const bool ownRead = panned || ((volumeKind == kSignalNeutral || volumeKind == kSignalControl) &&
                                  panKind == kSignalNeutral);
  float left = mfVolume, right = mfVolume;
  // One side keeps the volume and the other fades towards the edge. At volume 1, a pan of 0.25
  // gives left 1 and right 0.5, and a pan of 0.75 gives left 0.5 and right 1.
  if (panned) {
    if (mfPan < 0.5f)
      right = std::min(1.0f, mfVolume * 2.0f * mfPan);
    else
      left = std::min(1.0f, mfVolume * (2.0f - 2.0f * mfPan));
  }

  // A single source and nothing else that reads or adds to the bus's own block (no sends
  // either way, no effects): its mix goes straight into the caller's buffer in one pass.
  if (ownRead && mAudioSources.Size() == 1 && mEffects.IsEmpty() &&
      mFormat.nSamplesPerSec > 1000 && !HasSendConnections()) {
    uint32_t own = 0;
    float even = 0.0f, odd = 0.0f;
    // This route leaves mMixBuffer unfilled, which is why sends and effects, which work on that
    // block, rule it out. A false result must have added nothing, because the general route below
    // then mixes the same source.
    if (MixOwnInto(buffer, bytes, left, right, panned, gain * mfMute, &own,
                   &even, &odd)) {
      if (even > mfMeter[0]) mfMeter[0] = mfMeter[1] = even;
      if (odd > mfMeter[1]) mfMeter[1] = odd;
      // Kill unregisters the bus while its output may be reading it, which the output's scratch
      // copy allows for. The object must survive Kill, as members are still written afterwards.
      if (own < bytes && muStartTime == 0 && EndsWithData()) Kill();
      muLastBlockBytes = own;
      if (produced) *produced = own;
      return 0;
    }
  }

  uint32_t own = 0;
  // Whether anything reached the block (else it is silence and adds nothing anywhere).
  bool wrote = ownRead && !mAudioSources.Empty();
  if (ownRead && !panned) {
    // The qualified call matters: the virtual Read would come back into Mix without end.
    cWaveMixer::Read(mix, bytes, &own, mfVolume, 0);  // clears the block first
  } else if (ownRead) {
    cWaveMixer::Read(mix, bytes, &own, 1.0f, 0);
    ScaleStereo(mix, bytes, left, right);
  } else {
    std::memset(mix, 0, bytes);
  }

  // Aux inputs come after the own sources on purpose. An aux bus pulls the blocks that this bus's
  // children have just mixed; read any earlier, it would get their previous ones.
  for (int32_t s = 0; s < kBusSends; ++s) {
    cIWaveSource* input = mSendInput[s];
    if (!input) continue;
    int32_t kind = kSignalNeutral;
    input->GetSignalKind(&kind);
    if (kind == kSignalAudio) {
      uint32_t n = 0;
      input->Read(mix, bytes, &n, mfVolume, 0);
      wrote = true;
    }
  }
  // Here this bus is the receiver: each bus in the set adds its last block, scaled by its own
  // level for that send.
  for (int32_t s = 0; s < kBusSends; ++s) {
    for (cBusMixer* bus : mSendSources[s]) {
      wrote = wrote || bus->SendsData();
      bus->MixSend(s, mix, bytes);
    }
  }

  if (!mEffects.IsEmpty()) {
    mEffects.Process(mix, bytes);
    // An effect can produce sound from a silent block, such as the tail of an echo, so the result
    // has to be added even if nothing was read.
    wrote = true;
  }

  // Mute is a gain on the direct output (0 silences it; the sends above are
  // not touched). The caller's gain scales it too, so a parent's volume
  // reaches child buses and aux buses, not only the sounds it reads itself.
  // A silent block has no peak above the meters and adds only zeros (sums that start at +0
  // never become -0, so adding zeros changes nothing): it is skipped.
  if (wrote) {
    float even = 0.0f, odd = 0.0f;
    AddFloatPeaks(mix, bytes, buffer, gain * mfMute, &even, &odd);
    if (even > mfMeter[0]) mfMeter[0] = mfMeter[1] = even;
    if (odd > mfMeter[1]) mfMeter[1] = odd;
  }

  if (own < bytes && muStartTime == 0 && EndsWithData()) Kill();
  muLastBlockBytes = own;
  if (produced) *produced = own;
  return 0;
}

bool cBusMixer::HasSendConnections() const {
  for (int32_t s = 0; s < kBusSends; ++s) {
    // The level is tested too because a connected sender is listed in the target's set, not in its
    // own.
    if (mSendInput[s] || !mSendSources[s].Empty() || mfSendLevel[s] != 0.0f) return true;
  }
  return false;
}

// Adds the block kept from this bus's last Mix, so volume, pan and effects are in it but mute and
// the caller's gain are not. The level is the parameter's own value; further sources on that
// parameter do not count.
int32_t cBusMixer::MixSend(int32_t send, float* target, uint32_t bytes) {
  uint32_t id = SendLevelId(send);
  if (id == 0) return 0;
  auto it = mParameterValues.find(id);
  if (it == mParameterValues.end()) return 0;
  if (mbRunning && muLastBlockBytes != 0) {
    // Never more than the receiving block holds.
    uint32_t n = std::min(muLastBlockBytes, bytes);
    AddFloat(reinterpret_cast<const float*>(mMixBuffer.GetData()), n, target,
             it->second->GetCurrentValue());
  }
  return 0;
}

// Without an output nothing is registered. Send levels set before this point only take effect
// here, where each non-zero one is connected.
int32_t cBusMixer::Register() {
  if (!mOutput) return Torv::kNotFound;
  int32_t r = mOutput->AddSource(this);
  mbRegistered = true;
  for (int32_t s = 0; s < kBusSends; ++s)
    if (mfSendLevel[s] != 0.0f) ConnectSend(s);
  return r;
}

// Both steps go through mOutput, so this has to run before the output is changed. It does no harm
// on a bus that is not registered.
int32_t cBusMixer::Unregister() {
  if (mOutput && mbRegistered) mOutput->RemoveSource(this);
  DisconnectAllSends();
  mbRegistered = false;
  return 0;
}

// The input is not owned. Child buses look it up when they connect or disconnect, so replacing it
// does not move those already connected to the old one.
int32_t cBusMixer::SetSendInput(int32_t send, cIWaveSource* input) {
  if (send < 0 || send >= kBusSends) return Torv::kNotFound;
  mSendInput[send] = input;
  return 0;
}

int32_t cBusMixer::ClearSendInput(int32_t send) { return SetSendInput(send, nullptr); }

int32_t cBusMixer::GetSendInput(int32_t send, cIWaveSource** input) {
  if (input) *input = nullptr;
  if (send < 0 || send >= kBusSends || !input) return Torv::kNotFound;
  *input = mSendInput[send];
  return 0;
}

int32_t cBusMixer::AddSendSource(int32_t send, cBusMixer* bus) {
  if (send < 0 || send >= kBusSends) return Torv::kNotFound;
  mSendSources[send].Insert(bus);
  return 0;
}

int32_t cBusMixer::RemoveSendSource(int32_t send, cBusMixer* bus) {
  if (send < 0 || send >= kBusSends) return Torv::kNotFound;
  mSendSources[send].Erase(bus);
  return 0;
}

int32_t cBusMixer::ClearSends() {
  for (auto& set : mSendSources) set.Clear();
  std::fill(std::begin(mSendInput), std::end(mSendInput), nullptr);
  return 0;
}

// The target of a send belongs to the output: it is the aux input the parent bus holds under the
// same number. An output that is not a bus has none.
int32_t cBusMixer::GetSendTarget(int32_t send, cIWaveSource** target) {
  if (target) *target = nullptr;
  auto* parent = dynamic_cast<cBusMixer*>(mOutput);
  if (!parent || !target) return Torv::kNotFound;
  return parent->GetSendInput(send, target);
}

int32_t cBusMixer::ConnectSend(int32_t send) {
  cIWaveSource* target = nullptr;
  GetSendTarget(send, &target);
  // Only a bus can collect sends; any other kind of target is passed over and the call still
  // returns 0.
  if (auto* bus = dynamic_cast<cBusMixer*>(target)) bus->AddSendSource(send, this);
  return 0;
}

int32_t cBusMixer::DisconnectSend(int32_t send) {
  cIWaveSource* target = nullptr;
  GetSendTarget(send, &target);
  if (auto* bus = dynamic_cast<cBusMixer*>(target)) bus->RemoveSendSource(send, this);
  return 0;
}

int32_t cBusMixer::DisconnectAllSends() {
  if (!mOutput) return 0;
  for (int32_t s = 0; s < kBusSends; ++s) {
    cIWaveSource* target = nullptr;
    if (GetSendTarget(s, &target) == 0 && target)
      if (auto* bus = dynamic_cast<cBusMixer*>(target)) bus->RemoveSendSource(s, this);
  }
  return 0;
}

int32_t cBusMixer::SetMute(bool mute) { return SetParameter(MuteId(), mute ? 0.0f : 1.0f); }
int32_t cBusMixer::SetVolume(float volume) { return SetParameter(VolumeId(), volume); }
int32_t cBusMixer::SetPan(float pan) { return SetParameter(PanId(), pan); }

int32_t cBusMixer::SetSendLevel(int32_t send, float level) {
  if (send < 0 || send >= kSendLevelIds) return Torv::kNotFound;
  SetParameter(SendLevelId(send), level);
  if (send >= kBusSends) return 0;  // no level or aux input kept for it
  float old = mfSendLevel[send];
  mfSendLevel[send] = level;
  if (mbRegistered) {
    if (old == 0.0f && level != 0.0f)
      ConnectSend(send);
    else if (old != 0.0f && level == 0.0f)
      DisconnectSend(send);
  }
  return 0;
}

int32_t cBusMixer::SetSendLevelValue(int32_t send, float level) { return SetSendLevel(send, level); }

int32_t cBusMixer::SetOutput(cWaveMixer* output) {
  if (output == mOutput) return 0;
  // Saved first because Unregister clears the flag.
  bool wasRegistered = mbRegistered;
  if (mOutput) Unregister();
  mOutput = output;
  if (wasRegistered && mOutput) {
    mOutput->AddSource(this);
    mbRegistered = true;
  }
  return 0;
}

int32_t cBusMixer::SetTag(uint32_t tag) {
  muTag = tag;
  return 0;
}

// Both 0 and kNow, which is -1 as a signed time, mean at once and leave no start time. A later
// time is kept for Read to reach. The bus is registered straight away in either case, because only
// a registered bus is read by its output.
int32_t cBusMixer::Play(int64_t time) {
  const uint64_t t = uint64_t(time);
  const uint64_t now = GetMixTime();
  muStartTime = (t == kNow) ? 0 : t;
  // A stop time left from earlier would pass the test in Read and end the new playback in its
  // first block.
  if (mStopTime != 0 && mStopTime < now) {
    Torv::Trace("cBusMixer::Play: WARNING: mStopTime was in the past and we would have crashed\n");
    mStopTime = 0;
  }
  if (!mbRegistered) Register();
  if (!mbRunning) mbRunning = (muStartTime == 0 || muStartTime == now);
  return 0;
}

int32_t cBusMixer::Stop() { return Stop(0); }

// Only a time still ahead is scheduled. Zero, kNow and times already reached end the bus
// immediately.
int32_t cBusMixer::Stop(int64_t time) {
  const uint64_t t = uint64_t(time);
  if (t != 0 && t != kNow && t > GetMixTime()) {
    mStopTime = t;
    return 0;
  }
  return Kill();
}

int32_t cBusMixer::CancelPendingPlay() {
  if (muStartTime > GetMixTime()) muStartTime = 0;
  return 0;
}

// The common end for immediate stops, destruction and players that run out of data. Repeating it
// is harmless. It does not call OnStopped, which Read calls for a timed stop.
int32_t cBusMixer::Kill() {
  mStopTime = 0;
  mbRunning = false;
  Unregister();
  return 0;
}

int32_t cBusMixer::GetLevel(int32_t channel, float* level, bool reset) {
  if (!level) return Torv::kNotFound;
  if (channel < 0 || channel >= 8) {
    *level = 0.0f;
    return Torv::kNotFound;
  }
  float v = mfVolume * mfMeter[channel];
  if (channel == 0 && mfPan > 0.0f) v *= 1.0f - mfPan;
  if (channel == 1 && mfPan < 0.0f) v *= 1.0f + mfPan;
  *level = v;
  // Clears the requested channel only; without a reset the peak is held across blocks.
  if (reset) mfMeter[channel] = 0.0f;
  return 0;
}

// Writes the parameter's value source. A parameter that was neutral is heard only after the next
// Prepare puts it in the control set. An unknown id is refused, not created.
int32_t cBusMixer::SetParameter(uint32_t id, float value, bool /*propagate*/) {
  auto it = mParameterValues.find(id);
  if (it == mParameterValues.end()) return Torv::kNotFound;
  it->second->SetValue(value);
  return 0;
}

float cBusMixer::GetSendLevel(int32_t send) const {
  return (send >= 0 && send < kBusSends) ? mfSendLevel[send] : 0.0f;
}

float cBusMixer::GetMeter(int32_t channel) const {
  return (channel >= 0 && channel < 8) ? mfMeter[channel] : 0.0f;
}

float cBusMixer::GetParameterValue(uint32_t id, float fallback) const {
  auto it = mParameterValues.find(id);
  return it == mParameterValues.end() ? fallback : it->second->GetCurrentValue();
}

// --- mixer system ------------------------------------------------------------

namespace {
cTorvSoundSystem* gMixerSystem = nullptr;
// Atomic so that the pass can be replaced while another thread reads it. The pass is not owned and
// has to be cleared here before it is destroyed.
std::atomic<Torv::cIUpdate*> gControlPass{nullptr};
}  // namespace

cTorvSoundSystem::cTorvSoundSystem()
    : mMaster(new cBusMixer(GetMixFormat(), true)), mSourceFormat(GetSourceFormat()) {}

cTorvSoundSystem::~cTorvSoundSystem() = default;

// A second call does nothing. The pointer is a plain one, so Init and Shutdown must not overlap
// with other use of the mixer system.
void cTorvSoundSystem::Init() {
  if (!gMixerSystem) gMixerSystem = new cTorvSoundSystem;
}

void cTorvSoundSystem::Shutdown() {
  // Buses may outlive the master: its destructor unregisters those that feed it and clears their
  // output, so they need SetOutput before they can play again.
  delete gMixerSystem;
  gMixerSystem = nullptr;
}

cTorvSoundSystem* cTorvSoundSystem::Get() { return gMixerSystem; }

void cTorvSoundSystem::SetControlPass(Torv::cIUpdate* pass) { gControlPass.store(pass); }
Torv::cIUpdate* cTorvSoundSystem::GetControlPass() { return gControlPass.load(); }

cBusMixer* GetMasterBus() { return gMixerSystem ? gMixerSystem->GetMasterBus() : nullptr; }

}  // namespace TorvMix
