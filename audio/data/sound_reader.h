// Byte-stream readers of the audio library: the reader interfaces, the loose
// file reader, memory and PCM readers, the in-memory reader buffer, the sound
// buffer with play position, end and loop, and the Ogg Vorbis decoder.
//
// Chain of a sound: resource bytes (archive member or loose file)
//   -> cOggReader (16-bit PCM) -> cSoundReaderBuffer (position, end, loop,
//   optional in-memory copy) -> the mixer's reader wave source.
//
// All operations return a result code (torv_base.h): 0 success, 2 not found
// or no file, 3 not supported, 7 and 19..22 decoder errors. A read that
// delivers fewer bytes than asked has reached the end of its data.
// Readers have no locks; they are used under the library's global lock.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "audio/data/torv_base.h"
#include "audio/data/wave_format.h"

struct OggVorbis_File;

namespace Torv {

class cIReader {
 public:
  virtual ~cIReader() = default;
  virtual int32_t Open() = 0;
  virtual int32_t Close() = 0;
  // Reads up to `bytes` into `dst`; `*read` (may be null) gets the count.
  virtual int32_t Read(void* dst, uint32_t bytes, uint32_t* read) = 0;
};

class cISeek {
 public:
  virtual ~cISeek() = default;
  // -1 means "the end". `*newPosition` (may be null) gets the new position.
  virtual int32_t Seek(int32_t position, int32_t* newPosition) = 0;
  virtual int32_t GetLength(int32_t* length) = 0;
};

class cIBuffer {
 public:
  virtual ~cIBuffer() = default;
  virtual int32_t CopyOut(void* dst, uint32_t offset, uint32_t bytes, uint32_t* copied) = 0;
  virtual int32_t GetSize(uint32_t* size) = 0;
  virtual int32_t Load() = 0;
  virtual int32_t Unload() = 0;
  virtual uint8_t* GetData() = 0;
  virtual uint8_t* GetDataAt(uint32_t offset) = 0;
};

class cIPositionControl {
 public:
  virtual ~cIPositionControl() = default;
  virtual int32_t SetPosition(int32_t frame) = 0;
  virtual int32_t GetPosition(int32_t* frame) = 0;
};

// The cISeek face of a reader, or null.
inline cISeek* SeekFace(cIReader* reader) { return dynamic_cast<cISeek*>(reader); }

// An owned C file; may hold nothing when fopen failed.
class cAutoFile {
 public:
  cAutoFile(const char* path, const char* mode) : mFile(std::fopen(path, mode)) {}
  explicit cAutoFile(FILE* file) : mFile(file) {}
  ~cAutoFile() {
    if (mFile) std::fclose(mFile);
  }
  cAutoFile(const cAutoFile&) = delete;
  cAutoFile& operator=(const cAutoFile&) = delete;
  FILE* Get() const { return mFile; }
  explicit operator bool() const { return mFile != nullptr; }

 private:
  FILE* mFile;
};

// A file on disk. The constructor opens nothing; Open does.
class cFileReader : public cIReader, public cISeek {
 public:
  cFileReader(const char* path, const char* mode);
  ~cFileReader() override;
  int32_t Open() override;    // 0, or 2 when the file cannot be opened
  int32_t Close() override;
  int32_t Read(void* dst, uint32_t bytes, uint32_t* read) override;  // 2 without a file
  int32_t Seek(int32_t position, int32_t* newPosition) override;
  int32_t GetLength(int32_t* length) override;  // 3: not supported
  const cString& GetPath() const { return mPath; }

 private:
  cString mPath;
  cString mMode;
  cAutoPtr<cAutoFile> mFile;
  int32_t miPosition = 0;
};

// Bytes in memory (copied, or borrowed when `copy` is false: the memory must
// then outlive the reader). Seek positions are bytes, clamped to the size.
class cMemoryReader : public cIReader, public cISeek {
 public:
  cMemoryReader(const void* data, uint32_t size, bool copy = true);
  explicit cMemoryReader(std::vector<uint8_t> bytes);
  int32_t Open() override;
  int32_t Close() override;
  int32_t Read(void* dst, uint32_t bytes, uint32_t* read) override;
  int32_t Seek(int32_t position, int32_t* newPosition) override;
  int32_t GetLength(int32_t* length) override;
  uint32_t GetPositionBytes() const { return muPosition; }

 private:
  std::vector<uint8_t> mOwned;
  const uint8_t* mData;
  uint32_t muSize;
  uint32_t muPosition = 0;
};

// 16-bit (or any) PCM held in memory with its format: a stand-in for a
// decoder in tests and for generated sounds.
class cPcmReader : public cMemoryReader, public cWaveFormatHolder {
 public:
  cPcmReader(std::vector<uint8_t> bytes, const tWaveFormat& format)
      : cMemoryReader(std::move(bytes)), cWaveFormatHolder(format) {}
  static cPcmReader* FromSamples(const std::vector<int16_t>& samples, uint16_t channels,
                                 uint32_t rate = 44100);
};

// A reader with an optional in-memory copy of the inner reader's whole stream.
class cReaderBuffer : public cIReader, public cIBuffer {
 public:
  explicit cReaderBuffer(cIReader* inner);  // inner is not owned
  ~cReaderBuffer() override;

  int32_t Open() override;
  int32_t Close() override;
  int32_t Read(void* dst, uint32_t bytes, uint32_t* read) override;
  // Grow the copy to at least / exactly that many bytes (content discarded
  // when it reallocates).
  virtual int32_t Reserve(uint32_t bytes);
  virtual int32_t SetSize(uint32_t bytes);

  int32_t CopyOut(void* dst, uint32_t offset, uint32_t bytes, uint32_t* copied) override;
  int32_t GetSize(uint32_t* size) override;
  int32_t Load() override;
  int32_t Unload() override;
  uint8_t* GetData() override;
  uint8_t* GetDataAt(uint32_t offset) override;

  bool IsLoaded() const { return mbLoaded; }
  cIReader* GetInner() const { return mInner; }

 protected:
  cIReader* mInner;
  cAutoBuffer mCopy;
  bool mbLoaded = false;
  uint32_t muReadPosition = 0;
};

// Play position, end position and loop over a PCM reader (positions in
// frames of the inner format). The owner sets the five resource fields
// directly; 0 in either end field is read as -1 (none).
class cSoundReaderBuffer : public cReaderBuffer, public cIPositionControl {
 public:
  // inner and its format holder are not owned.
  cSoundReaderBuffer(cIReader* inner, cIWaveFormatHolder* innerFormat);

  int32_t Open() override;
  int32_t Close() override;
  int32_t Read(void* dst, uint32_t bytes, uint32_t* read) override;
  int32_t SetPosition(int32_t frame) override;
  int32_t GetPosition(int32_t* frame) override;
  // Read of a whole request that lies inside the loaded copy, short of every end and loop
  // end: *data points at it there (valid until the copy changes) and the position moves on
  // as Read moves it. False, changing nothing, for any other request.
  bool ReadInPlace(uint32_t bytes, const uint8_t** data);

  bool IsEnded() const { return mbEnded; }
  bool IsOpened() const { return mbOpened; }
  uint32_t GetBlockAlign() const { return muBlockAlign; }
  uint32_t GetPositionBytes() const { return muPosition; }

  // "ResourceStartPosition" etc.; set by the owner.
  int32_t miStartPosition = 0;
  int32_t miEndPosition = -1;
  int32_t miLoopStart = 0;
  int32_t miLoopEnd = -1;
  bool mbLooping = false;

 private:
  int32_t Take(uint8_t* dst, uint32_t want, uint32_t* got);

  cIWaveFormatHolder* mInnerFormat;
  uint32_t muBlockAlign = 0;
  uint32_t muPosition = 0;
  bool mbEnded = false;
  bool mbOpened = false;
};

// Loads a buffer for its lifetime.
class cBufferLock {
 public:
  explicit cBufferLock(cIBuffer* buffer) : mBuffer(buffer) {
    if (mBuffer) mBuffer->Load();
  }
  ~cBufferLock() {
    if (mBuffer) mBuffer->Unload();
  }
  cBufferLock(const cBufferLock&) = delete;
  cBufferLock& operator=(const cBufferLock&) = delete;

 private:
  cIBuffer* mBuffer;
};

// Ogg Vorbis decoder to 16-bit little-endian signed PCM. Opens itself in the
// constructor. The held format: tag 0, the stream's channels and rate, 16
// bits, block align channels * 2. Seek positions are PCM frames.
class cOggReader : public cIReader, public cISeek, public cWaveFormatHolder {
 public:
  cOggReader(cIReader* inner, bool seekable);  // inner is not owned
  ~cOggReader() override;

  int32_t Open() override;   // 0, or the inner result, or a decoder error (7, 19..22)
  int32_t Close() override;
  int32_t Read(void* dst, uint32_t bytes, uint32_t* read) override;
  virtual int32_t GetLengthInFrames(int32_t* frames);
  int32_t Seek(int32_t frame, int32_t* newFrame) override;
  int32_t GetLength(int32_t* bytes) override;

  bool IsOpened() const { return mbOpened; }
  // The decoder failed to open (or to restart): reads deliver nothing.
  bool DecoderFailed() const { return mbDecoderFailed; }
  bool IsSeekable() const { return mbSeekable; }

  // Decoder callbacks (public for the C trampolines).
  size_t CbRead(void* dst, size_t size, size_t count);
  int CbSeek(int64_t offset, int whence);
  int CbClose();
  long CbTell();

 private:
  int32_t OpenDecoder(bool withSeek);
  void ClearDecoder();
  int32_t Measure();

  cIReader* mInner;
  cISeek* mInnerSeek;
  bool mbOpened = false;
  int32_t miInnerPosition = 0;
  OggVorbis_File* mDecoder;
  bool mbDecoderOpen = false;
  bool mbDecoderFailed = false;
  bool mbReportedOpenFailure = false;
  int miCurrentStream = 0;
  bool mbSeekable;
  int32_t miTotalBytes = -1;
  int32_t miTotalFrames = -1;
};

}  // namespace Torv
