// The two ends of the float mixer: the sound players at the leaves (a bus with
// a reader of 16-bit PCM) and the master reader at the root, which turns the
// master bus's float mix into the 16-bit output format.
#pragma once

#include <cstdint>

#include "audio/mix/float_mixer.h"
#include "audio/data/property_set.h"
#include "audio/data/sound_reader.h"
#include "audio/data/torv_base.h"
#include "audio/data/wave_format.h"

namespace TorvMix {

// Adapts a 16-bit PCM reader to the float mix (mono fills both channels).
// There is no rate conversion: the reader is consumed at the mix rate.
class cReaderWaveSource : public cIWaveSource, public Torv::cIWaveFormatHolder {
 public:
  // reader and its format holder are not owned.
  cReaderWaveSource(Torv::cIReader* reader, Torv::cIWaveFormatHolder* readerFormat,
                    const tWaveFormat& format);
  ~cReaderWaveSource() override;

  int32_t Prepare() override { return 0; }
  // 2 while the last read delivered bytes, else 0.
  int32_t GetSignalKind(int32_t* kind) override;
  int32_t Read(float* buffer, uint32_t bytes, uint32_t* produced, float gain,
               int32_t reserved) override;
  int32_t GetValue(float*, uint32_t) override { return Torv::kNotSupported; }
  int32_t AdvanceTime(uint32_t) override { return 0; }
  virtual int32_t Reserved() { return Torv::kNotSupported; }

  void SetFormat(const tWaveFormat& format) override { mFormat = format; }
  const tWaveFormat* GetFormat() const override { return &mFormat; }

  // Read with the own-mix pass of MixInt16Into into buffer (see cBusMixer::MixOwnInto);
  // false, reading nothing, when the reader cannot be read.
  bool MixInto(float* buffer, uint32_t bytes, float left, float right, bool scaleAfter,
               float outGain, uint32_t* produced, float* peakEven, float* peakOdd);
  // Makes the source audible again after its data ended.
  void SetActive() { muBytesRead = 1; }
  uint32_t GetBytesRead() const { return muBytesRead; }

 private:
  // Reads the samples of a block of that many bytes (into mSamples, or in place in a loaded
  // sample buffer); false when it cannot.
  bool ReadSamples(uint32_t bytes, const int16_t** data, uint32_t* got, uint32_t* inAlign,
                   uint16_t* channels);

  Torv::cIReader* mReader;
  Torv::cSoundReaderBuffer* mInPlace;  // mReader when it is a sample buffer
  Torv::cIWaveFormatHolder* mReaderFormat;
  tWaveFormat mFormat;
  int16_t* mSamples = nullptr;
  uint32_t muSamplesBytes = 0;
  uint32_t muBlockBytes = 0;
  uint32_t muBytesRead = 1;
};

// A bus whose audio comes from one reader.
class cReaderPlayer : public cBusMixer {
 public:
  explicit cReaderPlayer(const tWaveFormat& format);
  ~cReaderPlayer() override;

  int32_t GetSignalKind(int32_t* kind) override;
  int32_t GetValue(float* value, uint32_t frames) override;
  // Replaces the reader source (the old one is destroyed).
  virtual int32_t SetReader(Torv::cIReader* reader, Torv::cIWaveFormatHolder* format);

  cReaderWaveSource* GetReaderSource() const { return mReaderSource.get(); }

 protected:
  bool MixOwnInto(float* buffer, uint32_t bytes, float left, float right, bool scaleAfter,
                  float outGain, uint32_t* own, float* peakEven, float* peakOdd) override;

  Torv::cAutoPtr<cReaderWaveSource> mReaderSource;
};

// One resource played through the mixer: resource bytes -> Ogg Vorbis decoder
// -> sample buffer -> reader source. A sound that does not stream decodes its
// whole resource once when it is first prepared and shares that copy between
// overlapping plays; it is freed when the last user lets go. A sound kills
// itself when its data ends inside a block.
class cSound : public cReaderPlayer {
 public:
  // The resource of that name (an archive member, else a loose file in the
  // data folder), decoded from Ogg Vorbis; a silent sound when it cannot be
  // opened.
  explicit cSound(const Torv::tVariant& resourceName);
  // Over resource bytes in Ogg Vorbis (owned; null makes a silent sound).
  explicit cSound(Torv::cIReader* resource);
  // Over a reader that already delivers 16-bit PCM (owned), with its format
  // holder (owned by the reader or equal to it): generated sounds and tests.
  cSound(Torv::cIReader* pcm, Torv::cIWaveFormatHolder* format);
  ~cSound() override;

  int32_t GetSignalKind(int32_t* kind) override;

  // Torv::cISound
  int32_t SetPendingPlayPosition(int32_t position) override;
  int32_t GetPendingPlayPosition(int32_t* position) override;
  int32_t Play(int64_t time) override;
  int32_t Kill() override;
  int32_t InheritParameters() override;
  int32_t PushParameters() override { return 0; }

  int32_t OnStarted() override;
  int32_t OnStopped() override;

  // When prepared: makes the reader source active and sets the play position.
  int32_t SetPosition(int32_t frame);
  int32_t SetStreaming(bool streaming);
  bool IsStreaming() const { return mbStreaming; }
  void SetResourceSize(int32_t bytes) { miResourceSize = bytes; }

  // The shared in-memory copy (reference-counted; "Preload" uses it too).
  void AcquireBufferLock();
  void ReleaseBufferLock();
  int32_t GetLockCount() const { return miLockCount; }

  void PrepareData();
  void UnprepareData();
  bool IsPrepared() const { return mbPrepared; }
  bool HasData() const { return mSampleBuffer != nullptr; }
  Torv::cSoundReaderBuffer* GetSampleBuffer() const { return mSampleBuffer.get(); }

 protected:
  bool EndsWithData() const override { return true; }

 private:
  void SetUpChain(Torv::cIReader* decoder, Torv::cIWaveFormatHolder* format);
  void Load(Torv::cIReader* resource);

  Torv::cAutoPtr<Torv::cIReader> mFileReader;
  Torv::cAutoPtr<Torv::cIReader> mDecoder;
  Torv::cISeek* mDecoderSeek = nullptr;
  Torv::cAutoPtr<Torv::cSoundReaderBuffer> mSampleBuffer;
  bool mbStreaming = false;
  int32_t miResourceSize = 0;
  bool mbPrepared = false;
  bool mbOpenedHere = false;
  int32_t miLockCount = 0;
  bool mbPreparedByPlay = false;
  int32_t miStartPosition = 0;
  Torv::cAutoPtr<Torv::cBufferLock> mBufferLock;
};

// The master reader: each Read pulls one block of the master bus (which runs
// the control pass of the whole graph) and converts it to 16-bit PCM. Bytes it
// has no mix for are silence.
class cWaveSourceReader : public Torv::cIReader, public Torv::cWaveFormatHolder {
 public:
  // source and its format holder are not owned.
  cWaveSourceReader(cIWaveSource* source, Torv::cIWaveFormatHolder* sourceFormat,
                    const tWaveFormat& outputFormat);
  int32_t Open() override { return 0; }
  int32_t Close() override { return 0; }
  int32_t Read(void* dst, uint32_t bytes, uint32_t* read) override;
  Torv::cIWaveFormatHolder* GetSourceFormatHolder() const { return mSourceFormatHolder; }

 private:
  cIWaveSource* mSource;
  Torv::cIWaveFormatHolder* mSourceFormatHolder;
  tWaveFormat mSourceFormat;
  Torv::cAutoBuffer mWork;
  uint32_t muNeeded = 0;
  uint32_t muBlockBytes = 0;
};

}  // namespace TorvMix
