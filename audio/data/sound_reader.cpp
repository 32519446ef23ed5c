/*
 * Moves sound bytes from a file or memory to the caller through stacked readers that pull from an
 * inner reader they do not own. The Ogg layer lets libvorbisfile call back into it for compressed
 * bytes and hands out 16-bit PCM. The sound buffer on top turns frame numbers into bytes with the
 * block align it learns at Open, then cuts reads at the end position or wraps them at the loop. To
 * play from memory, call SetSize first and Load second, because Load fills just the room it finds.
 */
#include "audio/data/sound_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include "audio/data/message.h"

namespace Torv {

// ---------------------------------------------------------------- file reader

cFileReader::cFileReader(const char* path, const char* mode)
    : mPath(path ? path : ""), mMode(mode ? mode : "rb") {}

cFileReader::~cFileReader() { Close(); }

// Returns kNotFound for each failure, whether the path is missing, is not a regular file or cannot
// be wrapped in a stream. Calling it again drops the old file and starts at byte 0.
int32_t cFileReader::Open() {
  mFile.reset();
  // Only regular files: opened non-blocking, so a FIFO or device of that name cannot hang the
  // caller, then checked.
  int fd = ::open(mPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return kNotFound;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return kNotFound;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  FILE* file = ::fdopen(fd, mMode.c_str());
  if (!file) {
    ::close(fd);
    return kNotFound;
  }
  mFile.reset(new cAutoFile(file));
  miPosition = 0;
  return kOk;
}

int32_t cFileReader::Close() {
  mFile.reset();
  return kOk;
}

int32_t cFileReader::Read(void* dst, uint32_t bytes, uint32_t* read) {
  if (read) *read = 0;
  if (!mFile) return kNotFound;
  size_t n = bytes ? std::fread(dst, 1, bytes, mFile->Get()) : 0;
  if (read) *read = uint32_t(n);
  miPosition += int32_t(n);
  return kOk;
}

int32_t cFileReader::Seek(int32_t position, int32_t* newPosition) {
  if (position == miPosition) {
    if (newPosition) *newPosition = miPosition;
    return kOk;
  }
  if (!mFile) return kNotFound;
  FILE* f = mFile->Get();
  int rc = position == -1 ? std::fseek(f, 0, SEEK_END) : std::fseek(f, position, SEEK_SET);
  long at = std::ftell(f);
  if (newPosition) *newPosition = int32_t(at);
  miPosition = position == -1 ? int32_t(at) : position;
  return rc != 0 ? kFailed : kOk;
}

int32_t cFileReader::GetLength(int32_t* length) {
  if (length) *length = 0;
  return kNotSupported;
}

// -------------------------------------------------------------- memory reader

cMemoryReader::cMemoryReader(const void* data, uint32_t size, bool copy) : muSize(size) {
  if (copy) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    mOwned.assign(p, p + (data ? size : 0));
    mData = mOwned.data();
    muSize = uint32_t(mOwned.size());
  } else {
    mData = static_cast<const uint8_t*>(data);
    if (!mData) muSize = 0;
  }
}

// The members are set in declaration order, so mData and muSize are taken from mOwned after the
// bytes have moved into it. Declaring mOwned after them would make them read it too early.
cMemoryReader::cMemoryReader(std::vector<uint8_t> bytes)
    : mOwned(std::move(bytes)), mData(mOwned.data()), muSize(uint32_t(mOwned.size())) {}

int32_t cMemoryReader::Open() {
  muPosition = 0;
  return kOk;
}

int32_t cMemoryReader::Close() { return kOk; }

int32_t cMemoryReader::Read(void* dst, uint32_t bytes, uint32_t* read) {
  uint32_t n = muPosition < muSize ? std::min(bytes, muSize - muPosition) : 0;
  if (n) std::memcpy(dst, mData + muPosition, n);
  muPosition += n;
  if (read) *read = n;
  return kOk;
}

int32_t cMemoryReader::Seek(int32_t position, int32_t* newPosition) {
  if (position < 0) {
    muPosition = muSize;
  } else {
    muPosition = std::min(uint32_t(position), muSize);
  }
  if (newPosition) *newPosition = int32_t(muPosition);
  return kOk;
}

int32_t cMemoryReader::GetLength(int32_t* length) {
  if (length) *length = int32_t(muSize);
  return kOk;
}

// Writes each sample low byte first whatever the host order: -2 is 0xFFFE and becomes FE FF. The
// caller owns the returned reader.
cPcmReader* cPcmReader::FromSamples(const std::vector<int16_t>& samples, uint16_t channels,
                                    uint32_t rate) {
  std::vector<uint8_t> bytes(samples.size() * 2);
  for (size_t i = 0; i < samples.size(); ++i) {
    uint16_t v = uint16_t(samples[i]);
    bytes[2 * i] = uint8_t(v & 0xFF);
    bytes[2 * i + 1] = uint8_t(v >> 8);
  }
  return new cPcmReader(std::move(bytes), tWaveFormat(channels, rate, 16, kWaveFormatPcm));
}

// -------------------------------------------------------------- reader buffer

cReaderBuffer::cReaderBuffer(cIReader* inner) : mInner(inner) {}

cReaderBuffer::~cReaderBuffer() = default;

int32_t cReaderBuffer::Open() { return mInner ? mInner->Open() : kNotSupported; }

int32_t cReaderBuffer::Close() {
  muReadPosition = 0;
  return mInner ? mInner->Close() : kOk;
}

int32_t cReaderBuffer::Read(void* dst, uint32_t bytes, uint32_t* read) {
  if (mbLoaded) {
    uint32_t n = 0;
    int32_t r = CopyOut(dst, muReadPosition, bytes, &n);
    muReadPosition += n;
    if (read) *read = n;
    return r;
  }
  if (!mInner) {
    if (read) *read = 0;
    return kNotSupported;
  }
  return mInner->Read(dst, bytes, read);
}

int32_t cReaderBuffer::Reserve(uint32_t bytes) {
  mCopy.Grow(bytes);
  return kOk;
}

int32_t cReaderBuffer::SetSize(uint32_t bytes) {
  mCopy.SetSize(bytes);
  return kOk;
}

int32_t cReaderBuffer::CopyOut(void* dst, uint32_t offset, uint32_t bytes, uint32_t* copied) {
  uint32_t size = mCopy.GetSize();
  // Testing offset first keeps size - offset from wrapping below zero. With a 40-byte copy, 16
  // bytes from offset 32 give 8, and from offset 40 or 1000 give 0.
  uint32_t n = offset < size ? std::min(bytes, size - offset) : 0;
  if (n) std::memcpy(dst, mCopy.GetDataAt(offset), n);
  if (copied) *copied = n;
  return kOk;
}

int32_t cReaderBuffer::GetSize(uint32_t* size) {
  if (size) *size = mCopy.GetSize();
  return kOk;
}

// Fills the copy up to the size set before by SetSize. With no size set it still marks the buffer
// loaded, and reads then deliver nothing.
int32_t cReaderBuffer::Load() {
  if (!mInner) return kNotSupported;
  // A position other than 0 means the stream is no longer at its start, so the inner reader is
  // closed and opened again; cIReader itself has no seek. Otherwise the copy would begin in
  // mid-stream.
  if (muReadPosition != 0) {
    mInner->Close();
    mInner->Open();
    muReadPosition = 0;
  }
  mbLoaded = true;
  if (mCopy.GetSize()) {
    uint32_t got = 0;
    mInner->Read(mCopy.GetData(), mCopy.GetSize(), &got);
  }
  return kOk;
}

int32_t cReaderBuffer::Unload() {
  mCopy.Free();
  mbLoaded = false;
  return kOk;
}

uint8_t* cReaderBuffer::GetData() { return mCopy.GetData(); }

uint8_t* cReaderBuffer::GetDataAt(uint32_t offset) { return mCopy.GetDataAt(offset); }

// --------------------------------------------------------------- sound buffer

cSoundReaderBuffer::cSoundReaderBuffer(cIReader* inner, cIWaveFormatHolder* innerFormat)
    : cReaderBuffer(inner), mInnerFormat(innerFormat) {}

int32_t cSoundReaderBuffer::Open() {
  int32_t r = cReaderBuffer::Open();
  // The format is read after the inner Open because a decoder such as cOggReader fills it in
  // there.
  if (r == kOk && mInnerFormat && mInnerFormat->GetFormat())
    muBlockAlign = mInnerFormat->GetFormat()->nBlockAlign;
  mbOpened = r == kOk;
  return r;
}

int32_t cSoundReaderBuffer::Close() {
  mbOpened = false;
  muReadPosition = 0;
  return mInner ? mInner->Close() : kOk;
}

// n bytes at the play position into dst: from the copy when loaded, else from
// the inner reader. Negative or failed reads deliver nothing.
int32_t cSoundReaderBuffer::Take(uint8_t* dst, uint32_t want, uint32_t* got) {
  *got = 0;
  if (want == 0) return kOk;
  if (mbLoaded) return CopyOut(dst, muPosition, want, got);
  if (!mInner) return kNotSupported;
  uint32_t n = 0;
  int32_t r = mInner->Read(dst, want, &n);
  *got = std::min(n, want);
  return r;
}

int32_t cSoundReaderBuffer::Read(void* dstv, uint32_t bytes, uint32_t* read) {
  uint8_t* dst = static_cast<uint8_t*>(dstv);
  if (read) *read = 0;
  if (miEndPosition == 0) miEndPosition = -1;
  if (miLoopEnd == 0) miLoopEnd = -1;
  if (!mbOpened) {
    int32_t r = Open();
    if (r != kOk) return r;
  }
  // -1 gives an end that is never reached.
  const uint32_t endBytes = miEndPosition < 0 ? UINT32_MAX : uint32_t(miEndPosition) * muBlockAlign;
  const uint32_t loopEndBytes = miLoopEnd < 0 ? UINT32_MAX : uint32_t(miLoopEnd) * muBlockAlign;
  int32_t result = kOk;

  if (mbLooping) {
    uint32_t total = 0;
    // Set when the position has wrapped and no byte has come since. Meeting that state again means
    // the loop has nothing to play, so the call stops instead of spinning. With loop start and end
    // both at frame 50, a 1000-byte stereo read takes 200 bytes, wraps once for nothing and
    // breaks.
    bool wrappedWithoutData = false;
    while (total < bytes) {
      // A position past the loop end, say after SetPosition, plays on towards the end of the data
      // instead of giving a wrapped difference.
      uint32_t toLoopEnd = muPosition <= loopEndBytes ? loopEndBytes - muPosition : UINT32_MAX;
      uint32_t want = std::min(toLoopEnd, bytes - total);
      if (want == 0) {
        // At the loop end and the loop start is the same point: nothing to play.
        if (wrappedWithoutData) break;
        SetPosition(miLoopStart);
        wrappedWithoutData = true;
        continue;
      }
      uint32_t n = 0;
      Take(dst + total, want, &n);
      muPosition += n;
      total += n;
      if (n) wrappedWithoutData = false;
      // Wrapping at once, not on the next call, leaves the position at the loop start, so
      // GetPosition does not report the loop end between reads. With a loop from 100 to 200 in
      // 16-bit stereo, a 2000-byte read from 0 takes 800 bytes, then three laps of 400.
      if (muPosition == loopEndBytes) {
        SetPosition(miLoopStart);
        if (n == 0) {
          if (wrappedWithoutData) break;
          wrappedWithoutData = true;
        }
      }
      if (n < want) {
        if (miLoopEnd >= 0) break;
        // The data ended: wrap to the loop start; a stream without data ends here.
        if (wrappedWithoutData && n == 0) break;
        SetPosition(miLoopStart);
        wrappedWithoutData = true;
      }
    }
    if (read) *read = total;
  } else {
    uint32_t want = muPosition < endBytes ? std::min(endBytes - muPosition, bytes) : 0;
    uint32_t n = 0;
    result = Take(dst, want, &n);
    // Compared with bytes and not with want, so that stopping at the end position counts as ended
    // too. A read that finishes exactly there leaves the flag false; the next one sets it.
    mbEnded = n < bytes;
    muPosition += n;
    if (read) *read = n;
  }
  muReadPosition = muPosition;
  return result;
}

bool cSoundReaderBuffer::ReadInPlace(uint32_t bytes, const uint8_t** data) {
  if (!mbOpened || !mbLoaded || bytes == 0) return false;
  const int32_t endPosition = miEndPosition == 0 ? -1 : miEndPosition;
  const int32_t loopEnd = miLoopEnd == 0 ? -1 : miLoopEnd;
  const uint64_t end = uint64_t(muPosition) + bytes;
  if (end > mCopy.GetSize()) return false;
  if (mbLooping) {
    // Reaching the loop end wraps: only a request that stops before it.
    if (loopEnd >= 0 && end >= uint64_t(uint32_t(loopEnd) * muBlockAlign)) return false;
  } else {
    if (endPosition >= 0 && end > uint64_t(uint32_t(endPosition) * muBlockAlign)) return false;
    mbEnded = false;
  }
  // Stored only after all tests have passed, so that a false return leaves the fields untouched
  // and Read can serve the same request.
  miEndPosition = endPosition;
  miLoopEnd = loopEnd;
  *data = mCopy.GetDataAt(muPosition);
  muPosition = uint32_t(end);
  muReadPosition = muPosition;
  return true;
}

// Negative frames count as 0. A loaded buffer just moves its numbers, because reads come from the
// copy. Before a successful Open the block align is 0, so each frame number lands on byte 0.
int32_t cSoundReaderBuffer::SetPosition(int32_t frame) {
  if (frame < 0) frame = 0;
  uint32_t bytePos = uint32_t(frame) * muBlockAlign;
  if (!mbLoaded && bytePos != muPosition && mInner) {
    if (cISeek* seek = SeekFace(mInner)) {
      seek->Seek(int32_t(bytePos), nullptr);
    } else {
      mInner->Close();
      mInner->Open();
    }
  }
  muPosition = bytePos;
  muReadPosition = bytePos;
  mbEnded = false;
  return kOk;
}

int32_t cSoundReaderBuffer::GetPosition(int32_t* frame) {
  if (muBlockAlign == 0) {
    if (frame) *frame = 0;
    return kNotFound;
  }
  if (frame) *frame = int32_t(muPosition / muBlockAlign);
  return kOk;
}

// ----------------------------------------------------------------- ogg reader

namespace {

// libvorbisfile takes plain C function pointers. It passes back the pointer given to
// ov_open_callbacks, which these four functions cast to cOggReader.
size_t OggRead(void* dst, size_t size, size_t count, void* source) {
  return static_cast<cOggReader*>(source)->CbRead(dst, size, count);
}
int OggSeek(void* source, ogg_int64_t offset, int whence) {
  return static_cast<cOggReader*>(source)->CbSeek(int64_t(offset), whence);
}
int OggClose(void* source) { return static_cast<cOggReader*>(source)->CbClose(); }
long OggTell(void* source) { return static_cast<cOggReader*>(source)->CbTell(); }

}  // namespace

cOggReader::cOggReader(cIReader* inner, bool seekable)
    : mInner(inner), mInnerSeek(SeekFace(inner)), mDecoder(new OggVorbis_File()), mbSeekable(seekable) {
  std::memset(mDecoder, 0, sizeof(OggVorbis_File));
  Open();
}

cOggReader::~cOggReader() {
  // Must come before the inner Close: ov_clear calls CbClose, which seeks the inner reader while
  // mbOpened is still true. The inner reader therefore has to outlive this object.
  ClearDecoder();
  delete mDecoder;
  mDecoder = nullptr;
  mbOpened = false;
  miInnerPosition = 0;
  if (mInner) mInner->Close();
}

void cOggReader::ClearDecoder() {
  if (mbDecoderOpen) {
    ov_clear(mDecoder);
    mbDecoderOpen = false;
  }
}

int32_t cOggReader::OpenDecoder(bool withSeek) {
  ov_callbacks callbacks;
  callbacks.read_func = OggRead;
  // Null seek and tell functions make libvorbisfile treat the source as a plain stream, even if
  // the inner reader could seek.
  callbacks.seek_func = withSeek ? OggSeek : nullptr;
  callbacks.close_func = OggClose;
  callbacks.tell_func = withSeek ? OggTell : nullptr;
  std::memset(mDecoder, 0, sizeof(OggVorbis_File));
  int rc = ov_open_callbacks(this, mDecoder, nullptr, 0, callbacks);
  if (rc == 0) {
    mbDecoderOpen = true;
    mbDecoderFailed = false;
    return kOk;
  }
  // A failed open leaves no decoder state: reads deliver nothing from now on.
  mbDecoderOpen = false;
  mbDecoderFailed = true;
  return rc;
}

int32_t cOggReader::Open() {
  if (mbOpened) return kOk;
  if (!mInner) return kNotSupported;
  int32_t r = mInner->Open();
  if (r != kOk) {
    // Reported once per reader: a player retries on every block.
    if (!mbReportedOpenFailure) {
      mbReportedOpenFailure = true;
      if (auto* file = dynamic_cast<cFileReader*>(mInner)) {
        LogLine("VESK: cannot open sound file %s", file->GetPath().c_str());
      } else {
        LogLine("VESK: cannot open sound data (result %d)", int(r));
      }
    }
    return r;
  }
  // Set before the decoder is tried and kept if it fails. Later Open calls then return kOk without
  // trying again or repeating the message, so DecoderFailed is the way to tell.
  mbOpened = true;
  miInnerPosition = 0;
  miCurrentStream = 0;
  int rc = OpenDecoder(mbSeekable);
  if (rc != 0) {
    switch (rc) {
      case OV_EREAD:
        ShowMessage("Ogg Vorbis Read Error (OV_EREAD)\n");
        return kOggReadError;
      case OV_EFAULT:
        ShowMessage("Ogg Vorbis caused an exception (OV_EFAULT)");
        return kOggFault;
      case OV_ENOTVORBIS:
        ShowMessage("Not a Vorbis File (OV_ENOTVORBIS)\n");
        return kOggNotVorbis;
      case OV_EBADHEADER:
        ShowMessage("Bad Ogg Vorbis Header (OV_EBADHEADER)\n");
        return kOggBadHeader;
      case OV_EVERSION:
        ShowMessage("Vorbis Version Mismatch (OV_EVERSION)\n");
        return kOggVersionMismatch;
      default:
        // Any other failure also leaves no usable decoder.
        return kOggFault;
    }
  }
  const vorbis_info* info = ov_info(mDecoder, 0);
  uint16_t channels = info ? uint16_t(info->channels) : 0;
  uint32_t rate = info ? uint32_t(info->rate) : 0;
  tWaveFormat f = tWaveFormat(channels, rate, 16, 0);
  mFormat = f;
  // The decoder has the last word: a request for seeking turns false when the inner reader has no
  // cISeek face, as CbSeek then returns -1.
  mbSeekable = ov_seekable(mDecoder) != 0;
  if (mbSeekable) {
    ogg_int64_t frames = ov_pcm_total(mDecoder, -1);
    // Keeps the byte count within int32_t. With block align 4 the limit is 536870911 frames; a
    // longer or unknown stream gets -1, which makes the length getters measure it.
    if (frames < 0 || frames > INT32_MAX / std::max<int64_t>(1, f.nBlockAlign)) {
      miTotalFrames = -1;
      miTotalBytes = -1;
    } else {
      miTotalFrames = int32_t(frames);
      miTotalBytes = int32_t(frames) * f.nBlockAlign;
    }
  } else {
    miTotalFrames = -1;
    miTotalBytes = -1;
  }
  return kOk;
}

int32_t cOggReader::Close() {
  // Runs while mbOpened is still true, so that CbClose rewinds the inner reader before it is
  // closed.
  ClearDecoder();
  mbOpened = false;
  mbDecoderFailed = false;
  miInnerPosition = 0;
  miCurrentStream = 0;
  miTotalBytes = 0;
  return mInner ? mInner->Close() : kOk;
}

int32_t cOggReader::Read(void* dstv, uint32_t bytes, uint32_t* read) {
  char* dst = static_cast<char*>(dstv);
  uint32_t sum = 0;
  if (bytes > 0 && mbDecoderOpen) {
    int holes = 0;
    while (sum < bytes) {
      uint32_t missing = bytes - sum;
      int ask = missing > uint32_t(INT_MAX) ? INT_MAX : int(missing);
      // ov_read may return less than asked before the stream has ended, hence the loop. The
      // arguments 0, 2, 1 ask for little-endian, 16-bit, signed samples.
      long got = ov_read(mDecoder, dst + sum, ask, 0, 2, 1, &miCurrentStream);
      if (got == 0) break;
      if (got < 0) {
        // A hole in the data is skipped (a few times); any other error ends the read.
        if (got == OV_HOLE && ++holes < 16) continue;
        break;
      }
      sum += uint32_t(std::min<long>(got, long(missing)));
    }
  }
  if (read) *read = sum;
  return kOk;
}

int32_t cOggReader::Seek(int32_t frame, int32_t* newFrame) {
  if (frame != 0 && !mbSeekable) return kNotSupported;
  if (!mbOpened) return kNotFound;
  if (frame != 0) {
    if (!mbDecoderOpen) return kNotFound;
    int rc = ov_pcm_seek(mDecoder, frame < 0 ? ov_pcm_total(mDecoder, -1) : ogg_int64_t(frame));
    if (newFrame) *newFrame = int32_t(ov_pcm_tell(mDecoder));
    return rc == 0 ? kOk : kFailed;
  }
  // Restart from the beginning of the stream, without seeking.
  ClearDecoder();
  if (mInnerSeek) {
    mInnerSeek->Seek(0, nullptr);
  } else if (mInner) {
    mInner->Close();
    mInner->Open();
  }
  miInnerPosition = 0;
  miCurrentStream = 0;
  OpenDecoder(false);
  // The restarted decoder has no seek functions, so from now on just frame 0 is accepted. Open
  // passes this flag on to OpenDecoder, so Close and Open do not bring seeking back.
  mbSeekable = false;
  if (newFrame) *newFrame = 0;
  return kOk;
}

// Decodes the stream to its end to count the bytes, then restarts it. The play position is lost
// and the cost grows with the length, so ask for the length before playing.
int32_t cOggReader::Measure() {
  Seek(0, nullptr);
  int32_t total = 0;
  char scratch[100];
  for (;;) {
    uint32_t n = 0;
    Read(scratch, sizeof scratch, &n);
    if (total > INT32_MAX - int32_t(n)) break;
    total += int32_t(n);
    if (n != sizeof scratch) break;
  }
  miTotalBytes = total;
  miTotalFrames = mFormat.nBlockAlign ? total / mFormat.nBlockAlign : 0;
  Seek(0, nullptr);
  return kOk;
}

int32_t cOggReader::GetLength(int32_t* bytes) {
  if (miTotalBytes == -1) Measure();
  if (bytes) *bytes = miTotalBytes;
  return kOk;
}

int32_t cOggReader::GetLengthInFrames(int32_t* frames) {
  if (miTotalFrames == -1) Measure();
  if (frames) *frames = miTotalFrames;
  return kOk;
}

size_t cOggReader::CbRead(void* dst, size_t size, size_t count) {
  if (size == 0 || count == 0 || !mInner) return 0;
  size_t want = size * count;
  // Guards size * count against overflow and against the 32-bit count that Read takes. The largest
  // number of whole items is used instead: for size 4 that is 4294967292 bytes.
  if (want / size != count || want > UINT32_MAX) want = UINT32_MAX - (UINT32_MAX % size);
  uint32_t got = 0;
  mInner->Read(dst, uint32_t(want), &got);
  if (got > want) got = uint32_t(want);
  miInnerPosition += int32_t(got);
  return got / size;
}

int cOggReader::CbSeek(int64_t offset, int whence) {
  if (!mInnerSeek) return -1;
  int32_t at = 0;
  switch (whence) {
    case SEEK_SET:
      // The inner Seek reads -1 as the end, so negative offsets have to be refused here.
      if (offset < 0 || offset > INT32_MAX) return -1;
      mInnerSeek->Seek(int32_t(offset), &at);
      miInnerPosition = at;
      break;
    case SEEK_CUR: {
      // The inner reader takes absolute positions only, so the target is worked out from the
      // tracked position, in 64 bits to catch overflow.
      int64_t target = int64_t(miInnerPosition) + offset;
      if (target < 0 || target > INT32_MAX) return -1;
      miInnerPosition = int32_t(target);
      mInnerSeek->Seek(miInnerPosition, &at);
      miInnerPosition = at;
      break;
    }
    case SEEK_END:
      mInnerSeek->Seek(-1, &at);
      miInnerPosition = at;
      break;
    default:
      return 0;
  }
  return miInnerPosition;
}

int cOggReader::CbClose() {
  // Rewinds instead of closing: the inner reader is not owned, and a restart of the decoder reads
  // from it again.
  if (mbOpened && mInnerSeek) mInnerSeek->Seek(0, nullptr);
  return 0;
}

long cOggReader::CbTell() { return miInnerPosition; }

}  // namespace Torv
