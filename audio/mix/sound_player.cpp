/*
 * Feeds 16-bit PCM from a reader into the float mix and, at the other end, turns the finished mix
 * into output bytes. A sound stacks resource bytes, decoder and sample buffer, and its reader
 * source pulls blocks through that chain as the bus is mixed. The byte count of the latest read
 * doubles as the activity state: zero makes the source neutral until a start or seek sets it
 * again. The prepare, open and lock state records who holds the sample buffer, so that each holder
 * gives back just what it took.
 */
#include "audio/mix/sound_player.h"

#include <algorithm>
#include <cstring>

#include "audio/data/archive.h"
#include "audio/mix/mix_primitives.h"

namespace TorvMix {

// --- reader source -----------------------------------------------------------

cReaderWaveSource::cReaderWaveSource(Torv::cIReader* reader,
                                     Torv::cIWaveFormatHolder* readerFormat,
                                     const tWaveFormat& format)
    : mReader(reader),
      mInPlace(dynamic_cast<Torv::cSoundReaderBuffer*>(reader)),
      mReaderFormat(readerFormat),
      mFormat(format) {}

cReaderWaveSource::~cReaderWaveSource() { delete[] mSamples; }

// Follows the last read: a short block still counts as audio, and only a read of zero bytes turns
// the source neutral. The count starts at 1, so a new source is audible before its first read.
int32_t cReaderWaveSource::GetSignalKind(int32_t* kind) {
  *kind = muBytesRead != 0 ? kSignalAudio : kSignalNeutral;
  return 0;
}

bool cReaderWaveSource::ReadSamples(uint32_t bytes, const int16_t** data, uint32_t* got,
                                    uint32_t* inAlignOut, uint16_t* channels) {
  const tWaveFormat* in = mReaderFormat ? mReaderFormat->GetFormat() : nullptr;
  if (!mReader || !in || in->nAvgBytesPerSec == 0 || mFormat.nAvgBytesPerSec == 0) {
    muBytesRead = 0;
    return false;
  }
  // One input frame per mix frame, whatever rate the input states (for the
  // 44100 Hz inputs this is the byte ratio of the two formats).
  const uint32_t ownAlign = mFormat.nBlockAlign ? mFormat.nBlockAlign : 8;
  // A holder that leaves the block size at zero gets 16-bit samples times at least one channel, so
  // the divisions by this value in the callers are never by zero.
  const uint32_t inAlign =
      in->nBlockAlign ? in->nBlockAlign : 2u * (in->nChannels ? in->nChannels : 1);
  // Dividing first drops a partial frame. 7056 mix bytes at 8 per frame are 882 frames, which ask
  // for 1764 bytes of mono or 3528 of stereo input.
  const uint32_t want = bytes / ownAlign * inAlign;
  *inAlignOut = inAlign;
  *channels = in->nChannels;
  const uint8_t* at = nullptr;
  // A refused in-place read falls through to the copying read below, which is also the path for
  // readers that are not sample buffers.
  if (mInPlace && mInPlace->ReadInPlace(want, &at)) {
    muBytesRead = want;
    *got = want;
    *data = reinterpret_cast<const int16_t*>(at);
    return true;
  }
  if (want > muSamplesBytes) {
    delete[] mSamples;
    muSamplesBytes = want;
    // The extra element covers an odd byte count: 5 bytes give 5 / 2 + 1 = 3 samples, or 6 bytes.
    mSamples = new int16_t[muSamplesBytes / 2 + 1];
    muBlockBytes = bytes;
  }
  uint32_t n = 0;
  mReader->Read(mSamples, want, &n);
  // Keeps the mixing loops inside mSamples even if the reader reports more than it was asked for.
  if (n > want) n = want;
  muBytesRead = n;
  *got = n;
  *data = mSamples;
  return true;
}

int32_t cReaderWaveSource::Read(float* buffer, uint32_t bytes, uint32_t* produced, float gain,
                                int32_t /*reserved*/) {
  if (produced) *produced = 0;
  uint32_t got = 0, inAlign = 0;
  uint16_t channels = 0;
  const int16_t* samples = nullptr;
  // An unreadable source leaves the buffer as it was and reports success with zero bytes produced.
  if (!ReadSamples(bytes, &samples, &got, &inAlign, &channels)) return 0;
  if (channels == 1)
    AddMonoInt16ToStereoFloat(samples, got, buffer, bytes, gain);
  else
    AddInt16ToFloat(samples, got, buffer, bytes, gain);
  const uint32_t ownAlign = mFormat.nBlockAlign ? mFormat.nBlockAlign : 8;
  // Reports mix bytes, not input bytes: 1000 bytes of mono are 500 frames, so 4000 bytes of stereo
  // float.
  if (produced) *produced = got / inAlign * ownAlign;
  return 0;
}

bool cReaderWaveSource::MixInto(float* buffer, uint32_t bytes, float left, float right,
                                bool scaleAfter, float outGain, uint32_t* produced,
                                float* peakEven, float* peakOdd) {
  // The format is checked before anything is read, so after a false return the caller can still
  // mix the same block another way without losing samples.
  const tWaveFormat* in = mReaderFormat ? mReaderFormat->GetFormat() : nullptr;
  // The one-pass form covers 16-bit mono and stereo into stereo.
  if (!in || (in->nChannels != 1 && in->nChannels != 2) || mFormat.nChannels != 2 ||
      (in->wBitsPerSample != 0 && in->wBitsPerSample != 16))
    return false;
  uint32_t got = 0, inAlign = 0;
  uint16_t channels = 0;
  const int16_t* samples = nullptr;
  if (!ReadSamples(bytes, &samples, &got, &inAlign, &channels)) {
    // Nothing read: the block is silence, as a read of nothing gives.
    MixInt16Into(nullptr, 0, 2, buffer, bytes, left, right, scaleAfter, outGain, peakEven,
                 peakOdd);
    *produced = 0;
    // True although nothing was read, because the block has already been dealt with as silence.
    return true;
  }
  MixInt16Into(samples, got, channels, buffer, bytes, left, right, scaleAfter, outGain,
               peakEven, peakOdd);
  const uint32_t ownAlign = mFormat.nBlockAlign ? mFormat.nBlockAlign : 8;
  *produced = got / inAlign * ownAlign;
  return true;
}

// --- reader player -----------------------------------------------------------

cReaderPlayer::cReaderPlayer(const tWaveFormat& format) : cBusMixer(format, false) {}

cReaderPlayer::~cReaderPlayer() {
  // The call is qualified because overrides in derived classes are gone by the time this
  // destructor runs.
  cBusMixer::Kill();
  // The source list belongs to the base class and outlives mReaderSource, so the pointer must
  // leave it before the member frees the source.
  if (mReaderSource) RemoveSource(mReaderSource.get());
}

bool cReaderPlayer::MixOwnInto(float* buffer, uint32_t bytes, float left, float right,
                               bool scaleAfter, float outGain, uint32_t* own, float* peakEven,
                               float* peakOdd) {
  // The one-pass form applies only while the reader source is the sole entry of the bus. With a
  // further source attached this returns false and mixes nothing.
  if (!mReaderSource || mAudioSources.Size() != 1 ||
      *mAudioSources.begin() != mReaderSource.get())
    return false;
  return mReaderSource->MixInto(buffer, bytes, left, right, scaleAfter, outGain, own, peakEven,
                                peakOdd);
}

int32_t cReaderPlayer::GetSignalKind(int32_t* kind) {
  *kind = kSignalAudio;
  return 0;
}

int32_t cReaderPlayer::GetValue(float* value, uint32_t frames) {
  return mReaderSource ? mReaderSource->GetValue(value, frames) : Torv::kNotSupported;
}

int32_t cReaderPlayer::SetReader(Torv::cIReader* reader, Torv::cIWaveFormatHolder* format) {
  if (mReaderSource) {
    // Unlisted before it is destroyed, so the bus never holds a pointer to a freed source.
    RemoveSource(mReaderSource.get());
    mReaderSource.reset();
  }
  mReaderSource.reset(new cReaderWaveSource(reader, format, GetSourceFormat()));
  return AddSource(mReaderSource.get());
}

// --- sound -------------------------------------------------------------------

cSound::cSound(const Torv::tVariant& resourceName) : cReaderPlayer(GetMixFormat()) {
  mbRunning = false;
  Torv::cIReader* resource = nullptr;
  if (Torv::cPersist::OpenResource(resourceName, &resource) != 0) resource = nullptr;
  Load(resource);
}

cSound::cSound(Torv::cIReader* resource) : cReaderPlayer(GetMixFormat()) {
  mbRunning = false;
  Load(resource);
}

void cSound::Load(Torv::cIReader* resource) {
  mFileReader.reset(resource);
  // Without a resource no sample buffer is built, so HasData is false and the later calls skip
  // their buffer work.
  if (!resource) return;  // a sound without data
  auto* decoder = new Torv::cOggReader(resource, false);
  // The sound owns the decoder here; mDecoderSeek is a second, non-owning view of the same object.
  mDecoder.reset(decoder);
  mDecoderSeek = decoder;
  SetUpChain(decoder, decoder);
}

cSound::cSound(Torv::cIReader* pcm, Torv::cIWaveFormatHolder* format)
    : cReaderPlayer(GetMixFormat()) {
  mbRunning = false;
  if (!pcm) return;
  mDecoder.reset(pcm);
  mDecoderSeek = Torv::SeekFace(pcm);
  SetUpChain(pcm, format);
}

void cSound::SetUpChain(Torv::cIReader* decoder, Torv::cIWaveFormatHolder* format) {
  mSampleBuffer.reset(new Torv::cSoundReaderBuffer(decoder, format));
  SetReader(mSampleBuffer.get(), format);
  // An output that is already set is kept; otherwise the sound goes straight to the master bus.
  if (!mOutput) SetOutput(GetMasterBus());
}

cSound::~cSound() {
  cSound::Kill();
  // Kill undoes only a preparation made by Play, so a lock taken through AcquireBufferLock may
  // still be held. It refers to the sample buffer and has to go first.
  mBufferLock.reset();
  if (mReaderSource) {
    RemoveSource(mReaderSource.get());
    mReaderSource.reset();
  }
  // Each reader goes before the one it reads from.
  mSampleBuffer.reset();
  mDecoder.reset();
  mFileReader.reset();
}

// Bypasses the constant audio answer of cReaderPlayer.
int32_t cSound::GetSignalKind(int32_t* kind) { return cWaveMixer::GetSignalKind(kind); }

int32_t cSound::SetPendingPlayPosition(int32_t position) {
  miStartPosition = position;
  return 0;
}

int32_t cSound::GetPendingPlayPosition(int32_t* position) {
  if (position) *position = miStartPosition;
  return 0;
}

void cSound::AcquireBufferLock() {
  // The count rises even for a sound without data, which keeps acquire and release calls paired.
  // Only the step from 0 to 1 opens and loads.
  if (++miLockCount != 1 || !mSampleBuffer) return;
  mbOpenedHere = mSampleBuffer->Open() == 0;
  // A size set through SetResourceSize wins; zero means the decoder is asked for its length.
  int32_t size = miResourceSize;
  if (size == 0 && mDecoderSeek) mDecoderSeek->GetLength(&size);
  if (size <= 0) return;  // length unknown: the sound streams
  mSampleBuffer->SetSize(uint32_t(size));
  mBufferLock.reset(new Torv::cBufferLock(mSampleBuffer.get()));
}

void cSound::ReleaseBufferLock() {
  if (miLockCount <= 0) return;
  // With two holders the first release goes from 2 to 1 and leaves the copy loaded; the second
  // reaches 0 and frees it. Releases beyond that return above.
  if (--miLockCount != 0) return;
  mBufferLock.reset();
  if (mbOpenedHere && mSampleBuffer) {
    mSampleBuffer->Close();
    mbOpenedHere = false;
  }
}

void cSound::PrepareData() {
  if (mbPrepared) return;
  if (mSampleBuffer) {
    // A streaming sound just opens its buffer and decodes as it is read, while any other takes one
    // count on the loaded copy. UnprepareData undoes the same branch.
    if (mbStreaming)
      mbOpenedHere = mSampleBuffer->Open() == 0;
    else
      AcquireBufferLock();
  }
  mbPrepared = true;
}

void cSound::UnprepareData() {
  if (!mbPrepared) return;
  if (!mbStreaming) {
    ReleaseBufferLock();
  } else if (mbOpenedHere && mSampleBuffer) {
    mSampleBuffer->Close();
    mbOpenedHere = false;
  }
  mbPrepared = false;
}

int32_t cSound::Play(int64_t time) {
  // A play that prepared the data keeps that duty while plays overlap, so the
  // copy is freed when the sound is killed.
  if (!mbPrepared) {
    mbPreparedByPlay = true;
    PrepareData();
  }
  return cBusMixer::Play(time);
}

int32_t cSound::Kill() {
  // Playing ends before the data it reads from is let go.
  cBusMixer::Kill();
  // Data prepared by a direct PrepareData call stays, since the flag is set only when Play did the
  // preparing.
  if (mbPreparedByPlay) {
    UnprepareData();
    mbPreparedByPlay = false;
  }
  return 0;
}

int32_t cSound::OnStarted() {
  // A sound that ran to its end has a read count of zero and would stay neutral on a new start;
  // this makes it audible again.
  if (mReaderSource) mReaderSource->SetActive();
  if (mSampleBuffer) mSampleBuffer->SetPosition(miStartPosition);
  return 0;
}

int32_t cSound::OnStopped() {
  if (muStartTime == 0) Kill();
  return 0;
}

int32_t cSound::SetPosition(int32_t frame) {
  // Unprepared sounds ignore the request and still return 0. The position to start from is kept by
  // SetPendingPlayPosition instead.
  if (!mbPrepared || !mSampleBuffer) return 0;
  if (mReaderSource) mReaderSource->SetActive();
  return mSampleBuffer->SetPosition(frame);
}

int32_t cSound::SetStreaming(bool streaming) {
  if (streaming == mbStreaming) return 0;
  mbStreaming = streaming;
  if (streaming)
    ReleaseBufferLock();
  else
    Stop();
  return 0;
}

int32_t cSound::InheritParameters() {
  // Back to a fresh play state; a copy still held is let go.
  mBufferLock.reset();
  miResourceSize = 0;
  mbPrepared = false;
  mbStreaming = false;
  mbOpenedHere = false;
  mbPreparedByPlay = false;
  // Counts taken earlier are forgotten, so a release still due afterwards returns at once.
  miLockCount = 0;
  miStartPosition = 0;
  mbMaster = false;
  mbRunning = false;
  if (mReaderSource) mReaderSource->SetActive();
  return 0;
}

// --- master reader -----------------------------------------------------------

cWaveSourceReader::cWaveSourceReader(cIWaveSource* source, Torv::cIWaveFormatHolder* sourceFormat,
                                     const tWaveFormat& outputFormat)
    : Torv::cWaveFormatHolder(outputFormat),
      mSource(source),
      mSourceFormatHolder(sourceFormat),
      mSourceFormat(sourceFormat && sourceFormat->GetFormat() ? *sourceFormat->GetFormat()
                                                              : GetMixFormat()) {}

int32_t cWaveSourceReader::Read(void* dst, uint32_t bytes, uint32_t* read) {
  if (read) *read = 0;
  if (!dst) return Torv::kNotFound;
  const uint32_t ownAvg = mFormat.nAvgBytesPerSec ? mFormat.nAvgBytesPerSec : 1;
  const uint32_t srcAvg = mSourceFormat.nAvgBytesPerSec;
  // For stereo float over 16-bit stereo at the same rate this is 8 / 4 = 2, so 3528 output bytes
  // need 7056 bytes of mix. A source with a lower byte rate gets 1 instead of 0.
  uint32_t ratio = srcAvg / ownAvg;
  if (ratio == 0) ratio = 1;
  if (bytes > muBlockBytes) {
    muNeeded = ratio * bytes;
    mWork.Grow(muNeeded);
    muBlockBytes = bytes;
  }
  float* work = reinterpret_cast<float*>(mWork.GetData());
  // Sources add to the buffer, so whatever the previous block left there would be heard again.
  if (work) std::memset(work, 0, mWork.GetSize());
  // Stays neutral when there is no source, which leads to the silent branch.
  int32_t kind = kSignalNeutral;
  if (mSource) mSource->GetSignalKind(&kind);
  if (kind == kSignalAudio && work) {
    uint32_t produced = 0;
    if (srcAvg != mFormat.nAvgBytesPerSec) {
      uint32_t n = ratio * bytes;
      mSource->Read(work, n, &produced, 1.0f, 0);
      FloatToInt16(work, n, static_cast<int16_t*>(dst));
    } else {
      // Equal byte rates are taken as equal formats: the block is copied without conversion.
      mSource->Read(work, bytes, &produced, 1.0f, 0);
      std::memcpy(dst, work, bytes);
    }
  } else {
    // A neutral source is not read, so its clock is moved by hand: 3528 bytes at 4 per frame
    // advance it 882 frames.
    if (kind == kSignalNeutral && mSource && mFormat.nBlockAlign)
      mSource->AdvanceTime(bytes / mFormat.nBlockAlign);
    // Nothing mixed: silence, never what the output held before.
    std::memset(dst, 0, bytes);
  }
  // Silence counts as delivered too, so the caller gets a full block in either case.
  if (read) *read = bytes;
  return 0;
}

}  // namespace TorvMix
