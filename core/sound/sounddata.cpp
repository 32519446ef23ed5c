/*
 * Supplies PCM data to the sound streams from Ogg Vorbis files, either decoded on demand or held
 * fully decoded in memory. CreateSoundDataSource picks a builder by extension, and the Ogg builder
 * opens a TOggDataSource over a file or a compressed memory image, then may unpack it into a
 * TMemDataSource. Positions and lengths in the Read methods are bytes of 16-bit interleaved
 * samples. Both take the sound manager lock, since one source can serve several plays and the
 * decoder has a single position.
 */
#include "core/sound/sounddata.h"

#include <vorbis/vorbisfile.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <vector>
#include <algorithm>

#include "core/base/debuglog.h"
#include "core/sound/soundstream.h"
#include "core/files/file.h"
#include "core/base/settings.h"

namespace {

// --- decoding from a TFile -----------------------------------------------------------------

size_t FileRead(void* ptr, size_t size, size_t count, void* source) {
  auto* file = static_cast<TFile*>(source);
  if (size == 0 || count == 0) return 0;
  size_t want = size * count;
  // TFile::Read takes an int, so larger requests are cut to the greatest whole number of items
  // that fits.
  if (want > 0x7FFFFFFF) want = 0x7FFFFFFF - (0x7FFFFFFF % size);
  int got = file->Read(ptr, int(want));
  if (got <= 0) return 0;
  // Follows fread in counting whole items: with size 4 and 10 bytes read, the file steps back 2
  // bytes and 2 items are reported.
  size_t partial = size_t(got) % size;
  if (partial) file->Seek(-int(partial), kSeekCurrent);
  return size_t(got) / size;
}

int FileSeek(void* source, ogg_int64_t offset, int whence) {
  auto* file = static_cast<TFile*>(source);
  // The low 32 bits read as signed keep small negative offsets intact: -1 becomes 0xFFFFFFFF and
  // then -1 again.
  int low = int(uint32_t(uint64_t(offset) & 0xFFFFFFFFu));
  switch (whence) {
    case SEEK_SET: file->Seek(low, kSeekStart); break;
    case SEEK_CUR: file->Seek(low, kSeekCurrent); break;
    case SEEK_END: file->Seek(low, kSeekEnd); break;
    default: break;
  }
  return 0;
}

// Called by ov_clear, so a successfully opened decoder owns the TFile.
int FileClose(void* source) {
  auto* file = static_cast<TFile*>(source);
  file->Close();
  delete file;
  return 0;
}

long FileTell(void* source) { return static_cast<TFile*>(source)->Tell(); }

const ov_callbacks kFileCallbacks = {&FileRead, &FileSeek, &FileClose, &FileTell};

// --- decoding from a memory image of the compressed file ------------------------------------

struct MemoryImage {
  uint8_t* bytes = nullptr;
  int size = 0;
  int position = 0;
};

size_t MemRead(void* ptr, size_t size, size_t count, void* source) {
  auto* image = static_cast<MemoryImage*>(source);
  if (size == 0 || count == 0) return 0;
  // Cannot go negative, because MemSeek clamps the position and reads advance by at most what is
  // left.
  size_t left = size_t(image->size - image->position);
  size_t n = size * count;
  if (n > left) n = left;
  if (n == 0) return 0;
  std::memcpy(ptr, image->bytes + image->position, n);
  image->position += int(n);
  // libvorbisfile reads with item size 1; whole items for any other size.
  return n / size;
}

int MemSeek(void* source, ogg_int64_t offset, int whence) {
  auto* image = static_cast<MemoryImage*>(source);
  ogg_int64_t base;
  switch (whence) {
    case SEEK_SET: base = 0; break;
    case SEEK_CUR: base = image->position; break;
    case SEEK_END: base = image->size; break;
    default: return -1;
  }
  ogg_int64_t p = base + offset;
  // Seeks outside the image land on its nearest end: in 100 bytes, SEEK_END with +10 gives 100 and
  // SEEK_SET with -5 gives 0.
  if (p < 0) p = 0;
  if (p > image->size) p = image->size;
  image->position = int(p);
  return 0;
}

int MemClose(void* source) {
  auto* image = static_cast<MemoryImage*>(source);
  delete[] image->bytes;
  delete image;
  return 0;
}

long MemTell(void* source) { return static_cast<MemoryImage*>(source)->position; }

const ov_callbacks kMemoryCallbacks = {&MemRead, &MemSeek, &MemClose, &MemTell};

// Consecutive failing decodes after which a read gives up.
constexpr int kMaxDecodeErrors = 8;

// A function-local static is constructed on first use, so registration works regardless of static
// initialisation order. The map does not own the builders, which must outlive their entries.
std::map<str, TSoundDataSourceBuilder*>& Builders() {
  static std::map<str, TSoundDataSourceBuilder*> builders;
  return builders;
}

TOggDataSourceBuilder g_oggBuilder;

}  // namespace

// --- TOggDataSource ------------------------------------------------------------------------

TOggDataSource::~TOggDataSource() {
  if (decoder_) {
    // Also runs the close callback, which frees the file or memory image behind the decoder.
    ov_clear(decoder_);
    delete decoder_;
  }
}

bool TOggDataSource::Open(str name, bool fromFile) {
  if (decoder_) {
    ov_clear(decoder_);
    delete decoder_;
    decoder_ = nullptr;
  }
  auto* decoder = new OggVorbis_File;
  std::memset(decoder, 0, sizeof(*decoder));
  auto* file = new TFile();
  // The name is tried as given and then with ".ogg" added, so names without an extension work too.
  if (!file->Open(name, kFileReadBinary)) {
    str withExtension = name + str(".ogg");
    if (!file->Open(withExtension, kFileReadBinary)) {
      delete file;
      delete decoder;
      return false;
    }
  }
  int result;
  if (fromFile) {
    result = ov_open_callbacks(file, decoder, nullptr, 0, kFileCallbacks);
    if (result < 0) delete file;  // not taken over by the decoder on failure
  } else {
    auto* image = new MemoryImage();
    file->Seek(0, kSeekEnd);
    int size = file->Tell();
    file->Seek(0, kSeekStart);
    // An empty file or a failed allocation leaves size 0; the open below then finds no Ogg data
    // and fails, and the image is freed there.
    if (size > 0) {
      image->bytes = new (std::nothrow) uint8_t[size_t(size)];
      if (image->bytes) image->size = file->Read(image->bytes, size);
    }
    file->Close();
    delete file;
    result = ov_open_callbacks(image, decoder, nullptr, 0, kMemoryCallbacks);
    // libvorbisfile does not call the close callback when opening fails, so the image is still
    // ours to free.
    if (result < 0) MemClose(image);
  }
  if (result < 0) {
    LogPrintf("OGG file could not be opened");
    delete decoder;
    return false;
  }
  decoder_ = decoder;
  vorbis_info* info = ov_info(decoder_, -1);
  sampleRate_ = info ? int(info->rate) : 0;
  channels_ = info ? info->channels : 0;
  duration_ = ov_time_total(decoder_, -1);
  // ov_time_total reports errors as negative values; the duration then counts as 0.
  if (duration_ < 0) duration_ = 0;
  ogg_int64_t frames = ov_pcm_total(decoder_, -1);
  // Length in bytes at 2 bytes a sample: 44100 stereo frames give 176400.
  length_ = frames > 0 ? uint64_t(frames) * uint64_t(channels_) * 2u : 0;
  // Puts the decoder at the start, so that it agrees with decodePosition_ and a first read from 0
  // needs no seek.
  ov_pcm_seek(decoder_, 0);
  decodePosition_ = 0;
  return true;
}

uint32_t TOggDataSource::Read(void* buffer, uint32_t position, uint32_t length) {
  LockSoundManager();
  uint32_t got = 0;
  if (decoder_ && buffer && length > 0 && channels_ > 0) {
    bool ok = true;
    // Sequential reads skip the costly seek. A jump converts bytes to frames: position 400 in
    // stereo is frame 100.
    if (position != decodePosition_) {
      decodePosition_ = position;
      ogg_int64_t frame = ogg_int64_t(position / uint32_t(channels_ * 2));
      ok = ov_pcm_seek(decoder_, frame) == 0;
    }
    int errors = 0;
    while (ok && got < length) {
      int section = 0;
      // Asks for little-endian, 2-byte, signed samples. ov_read may return far less than
      // requested, hence the loop.
      long n = ov_read(decoder_, static_cast<char*>(buffer) + got, int(length - got), 0, 2, 1,
                       &section);
      // End of the stream: the caller gets a short count.
      if (n == 0) break;
      if (n < 0) {
        // A hole or damaged page: no data; give up when decoding keeps failing.
        if (++errors >= kMaxDecodeErrors) break;
        continue;
      }
      // Only failures in a row count towards the limit, so scattered damage does not end the read.
      errors = 0;
      got += uint32_t(n);
    }
    decodePosition_ += got;
  }
  UnlockSoundManager();
  return got;
}

// --- TMemDataSource ------------------------------------------------------------------------

TMemDataSource::TMemDataSource(const std::shared_ptr<TSoundDataSource>& source) {
  // Without a source the object stays empty, and its Read returns 0.
  if (!source) return;
  channels_ = source->GetChannels();
  sampleRate_ = source->GetSampleRate();
  duration_ = source->GetDuration();
  uint64_t length = source->GetLength();
  // Sizes and positions are 32-bit, so longer sounds are cut at that limit.
  if (length > 0xFFFFFFFFu) length = 0xFFFFFFFFu;
  // Decoded in slices, so that memory follows the data really decoded rather than the length
  // a damaged file claims; the size is what was decoded.
  constexpr uint32_t kSlice = 1u << 20;
  std::vector<uint8_t> pcm;
  uint64_t done = 0;
  while (done < length) {
    uint32_t want = uint32_t(std::min<uint64_t>(kSlice, length - done));
    pcm.resize(size_t(done) + want);
    uint32_t got = source->Read(pcm.data() + done, uint32_t(done), want);
    done += got;
    // A short read means the data has ended. If 3 MiB are claimed but 1.5 MiB decode, the second
    // slice returns half and the buffer is trimmed to 1.5 MiB below.
    if (got < want) break;
  }
  pcm.resize(size_t(done));
  pcm.shrink_to_fit();
  samples_.swap(pcm);
  size_ = uint32_t(done);
}

TMemDataSource::~TMemDataSource() = default;

uint32_t TMemDataSource::Read(void* buffer, uint32_t position, uint32_t length) {
  LockSoundManager();
  uint32_t n = 0;
  if (position < size_) {
    n = length;
    // Comparing with the remainder avoids overflow in position + length. With size 100, position
    // 90 and length 20, 10 bytes are copied.
    if (n > size_ - position) n = size_ - position;
    if (n > 0) std::memcpy(buffer, samples_.data() + position, n);
  }
  UnlockSoundManager();
  return n;
}

// --- builders ------------------------------------------------------------------------------

std::shared_ptr<TSoundDataSource> TOggDataSourceBuilder::Create(str name, bool fromFile) {
  auto ogg = std::make_shared<TOggDataSource>();
  if (!ogg->Open(name, fromFile)) return nullptr;
  if (fromFile) return ogg;
  // Short sounds, or all of them when the setting is on, are unpacked once; the compressed image
  // is released with ogg on return. A sound exactly at the limit stays compressed.
  if (ogg->GetDuration() < kSoundMemoryDecodeSeconds ||
      GetSettingBool(settingnames::kKeepOggUncompressed)) {
    return std::make_shared<TMemDataSource>(ogg);
  }
  return ogg;
}

void RegisterSoundDataSourceBuilder(str extension, TSoundDataSourceBuilder* builder) {
  // Registering an extension again replaces its builder.
  Builders()[extension] = builder;
}

void RegisterOggDataSourceBuilder() { RegisterSoundDataSourceBuilder("ogg", &g_oggBuilder); }

void ClearSoundDataSourceBuilders() { Builders().clear(); }

std::shared_ptr<TSoundDataSource> CreateSoundDataSource(str name, bool fromFile) {
  auto& builders = Builders();
  if (const char* dot = std::strrchr(name.CStr(), '.')) {
    auto it = builders.find(str(dot + 1));
    // A registered extension decides the outcome: if its builder fails, the null is returned and
    // no other extension is tried.
    if (it != builders.end() && it->second) return it->second->Create(name, fromFile);
  }
  for (auto& entry : builders) {
    if (entry.second && FileExists(name + str(".") + entry.first)) {
      // The name is passed without the extension just found, so the builder has to add it itself,
      // as TOggDataSource::Open does: "theme" opens "theme.ogg".
      return entry.second->Create(name, fromFile);
    }
  }
  return nullptr;
}
