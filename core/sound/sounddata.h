#pragma once
// Sound data sources: a sound file as 16-bit signed little-endian PCM (channels interleaved)
// readable at any byte position. Ogg Vorbis is decoded through the engine's file layer, so
// sounds may lie on disk, in packs or in registered memory blocks. Builders are chosen by the
// file name's extension.
#include <cstdint>
#include <memory>
#include <vector>

#include "core/base/str.h"

class TSoundDataSource {
 public:
  virtual ~TSoundDataSource() = default;
  // Copies up to length bytes of PCM from the byte position; the count copied (fewer at the
  // end, 0 past it).
  virtual uint32_t Read(void* buffer, uint32_t position, uint32_t length) = 0;
  // Bytes of the whole decoded PCM.
  virtual uint64_t GetLength() = 0;
  virtual int GetSampleRate() = 0;
  virtual int GetChannels() = 0;
  virtual double GetDuration() = 0;
};

struct OggVorbis_File;

// Decodes an Ogg Vorbis file while playing, from the file or from a copy of the compressed
// file in memory.
class TOggDataSource : public TSoundDataSource {
 public:
  TOggDataSource() = default;
  ~TOggDataSource() override;
  TOggDataSource(const TOggDataSource&) = delete;
  TOggDataSource& operator=(const TOggDataSource&) = delete;

  uint32_t Read(void* buffer, uint32_t position, uint32_t length) override;
  uint64_t GetLength() override { return length_; }
  int GetSampleRate() override { return sampleRate_; }
  int GetChannels() override { return channels_; }
  double GetDuration() override { return duration_; }
  // Opens the name (or the name + ".ogg"); false when neither opens (nothing logged) or the
  // file is no Ogg Vorbis stream ("OGG file could not be opened").
  virtual bool Open(str name, bool fromFile);

 private:
  int sampleRate_ = 0;
  int channels_ = 0;
  double duration_ = 0.0;
  uint64_t length_ = 0;
  OggVorbis_File* decoder_ = nullptr;
  uint32_t decodePosition_ = 0;
};

// The whole decoded sound in memory.
class TMemDataSource : public TSoundDataSource {
 public:
  // Decodes the source completely; the source is not kept.
  explicit TMemDataSource(const std::shared_ptr<TSoundDataSource>& source);
  ~TMemDataSource() override;
  TMemDataSource(const TMemDataSource&) = delete;
  TMemDataSource& operator=(const TMemDataSource&) = delete;

  uint32_t Read(void* buffer, uint32_t position, uint32_t length) override;
  uint64_t GetLength() override { return size_; }
  int GetSampleRate() override { return sampleRate_; }
  int GetChannels() override { return channels_; }
  double GetDuration() override { return duration_; }

 private:
  std::vector<uint8_t> samples_;
  uint32_t size_ = 0;
  int channels_ = 0;
  int sampleRate_ = 0;
  double duration_ = 0.0;
};

class TSoundDataSourceBuilder {
 public:
  virtual ~TSoundDataSourceBuilder() = default;
  virtual std::shared_ptr<TSoundDataSource> Create(str name, bool fromFile) = 0;
};

// From file: the Ogg source. Otherwise sounds under 2 seconds (or any, with the setting
// "keepogguncompressed") are decoded to memory; longer ones decode from an in-memory copy of
// the compressed file.
class TOggDataSourceBuilder : public TSoundDataSourceBuilder {
 public:
  std::shared_ptr<TSoundDataSource> Create(str name, bool fromFile) override;
};

// Sounds shorter than this are decoded to memory when loaded.
constexpr double kSoundMemoryDecodeSeconds = 2.0;

// Enters or replaces the builder of an extension (without the dot).
void RegisterSoundDataSourceBuilder(str extension, TSoundDataSourceBuilder* builder);
// Registers "ogg" (the platform object does at start-up).
void RegisterOggDataSourceBuilder();
// Forgets every builder (tests, tear-down).
void ClearSoundDataSourceBuilders();
// A source for the name: by its extension, else the first registered extension whose file
// exists for name + "." + extension. Empty when nothing could be made.
std::shared_ptr<TSoundDataSource> CreateSoundDataSource(str name, bool fromFile);
