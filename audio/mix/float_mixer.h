// The float mixer: wave sources, the parameter and bus mixers with volume,
// pan, mute, sends, sample-accurate start and stop, insert effects and peak
// meters, and the mixer system that owns the master bus.
//
// Audio travels as interleaved 32-bit floats in 16-bit scale. Gains multiply,
// sources add. Every parameter of a bus is a small mixer whose control
// sources are multiplied together. All times are frames of the global mix
// time, which only the master bus advances.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "audio/mix/isound.h"
#include "audio/data/torv_base.h"
#include "audio/mix/update_list.h"
#include "audio/data/wave_format.h"

namespace TorvMix {

using Torv::tWaveFormat;

// "Now" as a mixer time.
constexpr uint64_t kNow = ~uint64_t(0);

// The global mix time: 2 when the library is loaded.
uint64_t GetMixTime();
void AdvanceMixTime(uint64_t frames);
// For tests: sets the clock.
void SetMixTime(uint64_t frames);

// Formats of the mixer.
const tWaveFormat& GetMixFormat();        // 2 ch, 44100, 32 bits, IEEE float: the master bus
const tWaveFormat& GetBusFormat();        // 2 ch, 44100, 32 bits, tag 1: other buses
const tWaveFormat& GetSourceFormat();     // output side of a reader wave source
const tWaveFormat& GetParameterFormat();  // 1 ch, 44100, 32 bits: parameter mixers

// Signal kinds.
enum : int32_t {
  kSignalNeutral = 0,  // constant at its neutral value: contributes nothing
  kSignalControl = 1,  // a control value, read once per block with GetValue
  kSignalAudio = 2,    // audio, read with Read
};

class cIWaveSource {
 public:
  virtual ~cIWaveSource() = default;
  // Recomputes the signal kind.
  virtual int32_t Prepare() = 0;
  virtual int32_t GetSignalKind(int32_t* kind) = 0;
  // Adds the next `bytes` of audio, times the gain, into `buffer`.
  virtual int32_t Read(float* buffer, uint32_t bytes, uint32_t* produced, float gain,
                       int32_t reserved) = 0;
  virtual int32_t GetValue(float* value, uint32_t frames) = 0;
  virtual int32_t AdvanceTime(uint32_t frames) = 0;
};

// A constant control value: kind 1 while it differs from its initial value.
class cStaticValueWaveSource : public cIWaveSource {
 public:
  explicit cStaticValueWaveSource(float value) : mfInitial(value), mfValue(value) {}
  int32_t Prepare() override { return 0; }
  int32_t GetSignalKind(int32_t* kind) override;
  int32_t Read(float*, uint32_t, uint32_t*, float, int32_t) override { return Torv::kNotSupported; }
  int32_t GetValue(float* value, uint32_t) override;
  int32_t AdvanceTime(uint32_t) override { return 0; }
  virtual int32_t Reserved() { return Torv::kNotSupported; }
  virtual int32_t SetValue(float value);
  float GetCurrentValue() const { return mfValue; }
  float GetInitialValue() const { return mfInitial; }

 private:
  float mfInitial;
  float mfValue;
};

class cWaveMixer;

// Told when a scheduled start of a mixer is reached.
class cIMixNotify {
 public:
  virtual int32_t OnMixNotify(int32_t what, cWaveMixer* mixer, uint64_t time, int32_t reserved) = 0;

 protected:
  ~cIMixNotify() = default;
};

// One insert effect of a chain: processes `frames` of de-interleaved channels
// (in 1.0 scale) from `inputs` into `outputs`.
class cIInsertEffect {
 public:
  virtual void Process(float** inputs, float** outputs, int32_t frames) = 0;

 protected:
  ~cIInsertEffect() = default;
};

// The insert effects of one mixer, in processing order (not owned).
class cEffectsChain {
 public:
  cEffectsChain();
  void Add(cIInsertEffect* effect) { mEffects.push_back(effect); }
  void Clear() { mEffects.clear(); }
  bool IsEmpty() const { return mEffects.empty(); }
  // Runs the chain over a stereo interleaved float block.
  void Process(float* block, uint32_t bytes);

 private:
  std::vector<cIInsertEffect*> mEffects;
  Torv::cAutoBuffer mWork;
  tWaveFormat mFormat;
  bool mbInitialised = false;
  Torv::cAutoBuffer mInputs[8];
  Torv::cAutoBuffer mOutputs[8];
};

// An ordered set of pointers (by pointer value) in a vector: no allocation
// once it has grown.
template <class T>
class tPointerSet {
 public:
  bool Insert(T* p);  // false when present
  bool Erase(T* p);   // false when absent
  bool Contains(T* p) const;
  void Clear() { mItems.clear(); }
  bool Empty() const { return mItems.empty(); }
  size_t Size() const { return mItems.size(); }
  void PushBackOrdered(T* p) { mItems.push_back(p); }  // p is above every item
  typename std::vector<T*>::const_iterator begin() const { return mItems.begin(); }
  typename std::vector<T*>::const_iterator end() const { return mItems.end(); }
  const std::vector<T*>& Items() const { return mItems; }

 private:
  std::vector<T*> mItems;
};

// Sums its sources: the parameter mixers and the first stage of a bus mix.
class cWaveMixer : public cIWaveSource, public Torv::cWaveFormatHolder {
 public:
  cWaveMixer(const tWaveFormat& format, bool master);
  ~cWaveMixer() override;

  int32_t Prepare() override;
  int32_t GetSignalKind(int32_t* kind) override;
  int32_t Read(float* buffer, uint32_t bytes, uint32_t* produced, float gain,
               int32_t reserved) override;
  int32_t GetValue(float* value, uint32_t frames) override;
  int32_t AdvanceTime(uint32_t frames) override;

  virtual Torv::cUpdateList* GetUpdateList() { return &mUpdateList; }
  virtual float GetStoredValue() { return mfStoredValue; }
  virtual int32_t SetValue(float value);
  virtual int32_t AddSource(cIWaveSource* source);     // 9 when present
  virtual int32_t RemoveSource(cIWaveSource* source);  // 2 when absent
  virtual bool HasSource(cIWaveSource* source);
  virtual int32_t AddNotify(cIMixNotify* notify);
  virtual int32_t AddNotify2(cIMixNotify* notify);
  virtual int32_t AddAuxiliary(void* item);
  virtual int32_t AddAuxiliary2(void* item);

  // Prepare for a mixer whose one source is `value` (a cStaticValueWaveSource itself, no
  // subclass): the same sets and kind without the calls.
  void PrepareOneValue(cStaticValueWaveSource* value);

  bool IsMaster() const { return mbMaster; }
  void SetPlayerFlag(bool flag) { mbPlayerFlag = flag; }
  int32_t GetKind() const { return miKind; }
  cEffectsChain& GetEffectsChain() { return mEffects; }
  size_t GetSourceCount() const { return mSources.Size(); }

 protected:
  bool mbPlayerFlag = false;
  bool mbMaster = false;
  Torv::cUpdateList mUpdateList;
  int32_t miKind = kSignalNeutral;
  float mfValue = 1.0f;
  tPointerSet<cIWaveSource> mSources;
  float mfStoredValue = 0.0f;
  cEffectsChain mEffects;
  tPointerSet<void> mAuxiliary;
  tPointerSet<cIMixNotify> mNotify;
  tPointerSet<cIWaveSource> mControlSources;
  tPointerSet<cIWaveSource> mAudioSources;

 private:
  std::vector<cIWaveSource*> mReadScratch;  // copy of the audio set during a read
};

// Send numbers a bus keeps levels and aux inputs for.
constexpr int32_t kBusSends = 4;
// Sends with a level id ("SendLevel0" .. "SendLevel9").
constexpr int32_t kSendLevelIds = 10;
uint32_t SendLevelId(int32_t send);  // 0 outside 0..9

// Name ids of the built-in parameters.
uint32_t MuteId();
uint32_t VolumeId();
uint32_t PanId();
uint32_t PitchId();

// A bus: mixes its sources with volume, pan and mute, mixes in its aux buses
// and the sends of other buses, runs its effects, meters its output and adds
// it to its caller. It starts and stops at sample times inside a block.
class cBusMixer : public cWaveMixer, public Torv::cISound {
 public:
  // A bus that is not the master feeds the master bus (registered when it
  // plays).
  cBusMixer(const tWaveFormat& format, bool master);
  ~cBusMixer() override;

  // cIWaveSource / cWaveMixer
  int32_t Prepare() override;
  int32_t GetSignalKind(int32_t* kind) override;
  int32_t Read(float* buffer, uint32_t bytes, uint32_t* produced, float gain,
               int32_t reserved) override;

  // Bus operations.
  virtual int32_t OnStarted() { return 0; }
  virtual int32_t OnStopped() { return 0; }
  virtual int32_t Mix(float* buffer, uint32_t bytes, uint32_t* produced, float gain,
                      int32_t reserved);
  virtual int32_t MixSend(int32_t send, float* target, uint32_t bytes);
  virtual int32_t Register();
  virtual int32_t Unregister();
  virtual bool IsRegistered() { return mbRegistered; }
  virtual int32_t SetSendInput(int32_t send, cIWaveSource* input);
  virtual int32_t ClearSendInput(int32_t send);
  virtual int32_t GetSendInput(int32_t send, cIWaveSource** input);
  virtual int32_t AddSendSource(int32_t send, cBusMixer* bus);
  virtual int32_t RemoveSendSource(int32_t send, cBusMixer* bus);
  virtual int32_t ClearSends();
  virtual int32_t ConnectSend(int32_t send);
  virtual int32_t DisconnectSend(int32_t send);
  virtual int32_t DisconnectAllSends();
  virtual int32_t SetMute(bool mute);
  virtual int32_t SetVolume(float volume);
  virtual int32_t SetPan(float pan);
  virtual int32_t SetSendLevel(int32_t send, float level);
  virtual int32_t SetOutput(cWaveMixer* output);
  virtual cWaveMixer* GetOutput() { return mOutput; }
  virtual int32_t SetTag(uint32_t tag);
  virtual int32_t SetSendLevelValue(int32_t send, float level);
  virtual int32_t GetSendTarget(int32_t send, cIWaveSource** target);

  // Adds a source to the parameter mixer of the id (created when absent).
  int32_t AddParameterSource(uint32_t id, cIWaveSource* source);

  // Torv::cISound
  int32_t SetPendingPlayPosition(int32_t) override { return Torv::kNotSupported; }
  int32_t GetPendingPlayPosition(int32_t*) override { return Torv::kNotSupported; }
  int32_t Play(int64_t time) override;
  int32_t Stop() override;
  int32_t Stop(int64_t time) override;
  int32_t CancelPendingPlay() override;
  int32_t Kill() override;
  bool IsPlaying() override { return mbRegistered; }
  int32_t GetLevel(int32_t channel, float* level, bool reset) override;
  int32_t SetParameter(uint32_t id, float value, bool propagate = false) override;
  int32_t InheritParameters() override { return 0; }
  int32_t PushParameters() override { return 0; }

  // State, for the owner and for tests.
  bool IsRunning() const { return mbRunning; }
  uint64_t GetStartTime() const { return muStartTime; }
  uint64_t GetStopTime() const { return mStopTime; }
  uint32_t GetLastBlockBytes() const { return muLastBlockBytes; }
  float GetSendLevel(int32_t send) const;
  float GetMeter(int32_t channel) const;
  uint32_t GetTag() const { return muTag; }
  float GetParameterValue(uint32_t id, float fallback = 0.0f) const;

 protected:
  // A sound player ends itself when its data runs out inside a block.
  virtual bool EndsWithData() const { return false; }
  // Adds the bus's own mix straight into the caller's buffer when it is a single source the
  // bus can read that way (MixInt16Into with these arguments); false leaves everything as
  // it was.
  virtual bool MixOwnInto(float* /*buffer*/, uint32_t /*bytes*/, float /*left*/,
                          float /*right*/, bool /*scaleAfter*/, float /*outGain*/,
                          uint32_t* /*own*/, float* /*peakEven*/, float* /*peakOdd*/) {
    return false;
  }
  int32_t AddParameter(uint32_t id, float initial);
  void InitParameters();
  // Whether any send reaches this bus's block or takes it (inputs, sources or levels).
  bool HasSendConnections() const;

 public:
  // Whether MixSend adds anything (running, with a block mixed).
  bool SendsData() const { return mbRunning && muLastBlockBytes != 0; }

 protected:

  cWaveMixer* mOutput = nullptr;
  bool mbRunning = true;
  uint64_t muStartTime = 0;  // 0 none
  uint64_t mStopTime = 0;    // 0 none
  bool mbParametersReady = false;
  bool mbRegistered = false;
  Torv::cAutoBuffer mMixBuffer;
  uint32_t muLastBlockBytes = 0;
  uint32_t muTag = 0xABADCAFE;
  float mfVolume = 1.0f;
  float mfPan = 0.0f;
  float mfMute = 1.0f;
  float mfMeter[8] = {};
  float mfSendLevel[kBusSends] = {};
  cIWaveSource* mSendInput[kBusSends] = {};
  tPointerSet<cBusMixer> mSendSources[kBusSends];
  std::map<uint32_t, std::unique_ptr<cWaveMixer>> mParameterMixers;
  // The parameter mixers in id order (as the map holds them), read every block.
  struct tParameter {
    uint32_t id;
    cWaveMixer* mixer;
    cStaticValueWaveSource* value;  // null when the id has none
    float lastControl;              // the last control value read
  };
  std::vector<tParameter> mParameters;
  void ListParameters();
  std::map<uint32_t, std::unique_ptr<cStaticValueWaveSource>> mParameterValues;
  std::map<uint32_t, std::unique_ptr<Torv::cAutoBuffer>> mParameterBuffers;
};

// The mixer system: owns the master bus. One per process.
class cTorvSoundSystem {
 public:
  static void Init();
  static void Shutdown();
  static cTorvSoundSystem* Get();

  cBusMixer* GetMasterBus() { return mMaster.get(); }
  const tWaveFormat& GetSourceFormat() const { return mSourceFormat; }

  // The control pass run once per read of the master bus (the sound system's
  // update, which prepares the master bus). Without one the master bus
  // prepares itself.
  static void SetControlPass(Torv::cIUpdate* pass);
  static Torv::cIUpdate* GetControlPass();

 private:
  cTorvSoundSystem();
  ~cTorvSoundSystem();

  std::unique_ptr<cBusMixer> mMaster;
  tWaveFormat mSourceFormat;
};

// The master bus of the mixer system, or null.
cBusMixer* GetMasterBus();

}  // namespace TorvMix
