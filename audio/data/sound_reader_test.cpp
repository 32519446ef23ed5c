/*
 * Checks the reader chain with data whose expected bytes can be worked out by hand. PCM streams
 * carry the frame number in every frame, so a wrong loop point or position shows as a wrong
 * number, while Ogg streams are encoded on the spot and checked mainly by length and format. The
 * looping and end cases run twice, once pulling from the inner reader and once from a loaded copy,
 * and must give the same result. Captured messages and a log file show how often a failure is
 * reported.
 */
#include "audio/data/sound_reader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "audio/data/message.h"
#include "audio/pack/ogg_fixture.h"
#include "tests/harness/test_env.h"

namespace Torv {
namespace {

// A stereo 16-bit stream whose frame k holds the number k (block align 4).
std::vector<uint8_t> FrameNumbers(uint32_t frames) {
  std::vector<uint8_t> b(frames * 4);
  for (uint32_t k = 0; k < frames; ++k) std::memcpy(&b[k * 4], &k, 4);
  return b;
}

// The second argument is a byte offset into the read, not a frame number, so 1996 picks the 500th
// frame delivered. memcpy avoids an unaligned access.
uint32_t FrameAt(const std::vector<uint8_t>& buf, size_t byte) {
  uint32_t v;
  std::memcpy(&v, &buf[byte], 4);
  return v;
}

// pcm serves as both reader and format holder. The member order matters: lock goes first on
// destruction, so its Unload still finds the buffer, and buffer goes before pcm.
struct PcmChain {
  explicit PcmChain(uint32_t frames)
      : pcm(FrameNumbers(frames), tWaveFormat(2, 44100, 16, kWaveFormatPcm)), buffer(&pcm, &pcm) {}
  void LoadAll() {
    int32_t len = 0;
    pcm.GetLength(&len);
    // Must come before the lock, whose Load fills just the size set here.
    buffer.SetSize(uint32_t(len));
    lock.reset(new cBufferLock(&buffer));
  }
  std::vector<uint8_t> Read(uint32_t bytes, uint32_t* got) {
    std::vector<uint8_t> out(bytes, 0xEE);
    buffer.Read(out.data(), bytes, got);
    return out;
  }
  cPcmReader pcm;
  cSoundReaderBuffer buffer;
  std::unique_ptr<cBufferLock> lock;
};

class SoundBufferTest : public ::testing::TestWithParam<bool> {};  // param: loaded

TEST_P(SoundBufferTest, LoopWithoutLoopEndWrapsAtTheDataEnd) {
  PcmChain c(2500);  // 10000 bytes
  if (GetParam()) c.LoadAll();
  c.buffer.mbLooping = true;
  c.buffer.Open();
  c.buffer.SetPosition(2000);  // byte 8000
  uint32_t got = 0;
  // Gets 2000 bytes up to the end of the data, wraps to byte 0 and takes the other 2096. The last
  // frame is (4092 - 2000) / 4 = 523.
  auto out = c.Read(4096, &got);
  EXPECT_EQ(got, 4096u);
  EXPECT_EQ(FrameAt(out, 0), 2000u);
  EXPECT_EQ(FrameAt(out, 1996), 2499u);  // last frame of the stream
  EXPECT_EQ(FrameAt(out, 2000), 0u);     // then the start again
  EXPECT_EQ(FrameAt(out, 4092), 523u);
}

TEST_P(SoundBufferTest, LoopBetweenLoopPoints) {
  PcmChain c(1000);
  if (GetParam()) c.LoadAll();
  c.buffer.mbLooping = true;
  c.buffer.miLoopStart = 100;
  c.buffer.miLoopEnd = 200;
  uint32_t got = 0;
  // 800 bytes reach the loop end at frame 200, then three laps of 100 frames, 400 bytes each, make
  // 2000.
  auto out = c.Read(800 + 400 * 3, &got);  // opens on the first read
  ASSERT_EQ(got, 2000u);
  for (uint32_t f = 0; f < 200; ++f) ASSERT_EQ(FrameAt(out, f * 4), f);
  for (uint32_t lap = 0; lap < 3; ++lap)
    for (uint32_t f = 0; f < 100; ++f) ASSERT_EQ(FrameAt(out, 800 + lap * 400 + f * 4), 100 + f);
}

TEST_P(SoundBufferTest, EndPositionStopsAndReportsEnded) {
  PcmChain c(2000);
  if (GetParam()) c.LoadAll();
  c.buffer.miEndPosition = 1000;
  uint32_t got = 0;
  c.Read(3000, &got);
  EXPECT_EQ(got, 3000u);
  EXPECT_FALSE(c.buffer.IsEnded());
  // Only 1000 bytes are left before byte 4000. The first read came back full, so the ended flag
  // waits for this short one.
  auto out = c.Read(3000, &got);
  EXPECT_EQ(got, 1000u);  // stops at byte 4000
  EXPECT_EQ(FrameAt(out, 996), 999u);
  EXPECT_TRUE(c.buffer.IsEnded());
  c.Read(100, &got);
  EXPECT_EQ(got, 0u);
  // An end field of 0 means none.
  c.buffer.miEndPosition = 0;
  // Moving clears the ended flag. From byte 6000 of 8000 the read below can get 2000.
  c.buffer.SetPosition(1500);
  EXPECT_FALSE(c.buffer.IsEnded());
  c.Read(8000, &got);
  EXPECT_EQ(got, 2000u);
}

TEST_P(SoundBufferTest, EmptyStreamLoopingReadEnds) {
  // Without the check for a wrap that brought no data, the read below would never return. The
  // first try gets 0 bytes and wraps to the start, the second gets 0 again and ends with kOk.
  cPcmReader empty(std::vector<uint8_t>{}, tWaveFormat(2, 44100, 16, kWaveFormatPcm));
  cSoundReaderBuffer buffer(&empty, &empty);
  std::unique_ptr<cBufferLock> lock;
  if (GetParam()) lock.reset(new cBufferLock(&buffer));
  buffer.mbLooping = true;
  uint8_t out[64];
  uint32_t got = 99;
  EXPECT_EQ(buffer.Read(out, sizeof out, &got), kOk);
  EXPECT_EQ(got, 0u);
}

TEST_P(SoundBufferTest, LoopStartEqualToLoopEndEnds) {
  PcmChain c(100);
  if (GetParam()) c.LoadAll();
  c.buffer.mbLooping = true;
  c.buffer.miLoopStart = 50;
  c.buffer.miLoopEnd = 50;
  uint32_t got = 0;
  // The first 200 bytes reach the loop end. The next pass has 0 bytes to go, wraps to the same
  // point and stops.
  c.Read(1000, &got);
  EXPECT_EQ(got, 200u);  // frames 0..49 once, then nothing to loop
}

INSTANTIATE_TEST_SUITE_P(StreamingAndLoaded, SoundBufferTest, ::testing::Values(false, true));

TEST(SoundBufferPositionTest, BeforeOpenAndLoadedSeek) {
  PcmChain c(500);
  int32_t frame = 7;
  EXPECT_EQ(c.buffer.GetPosition(&frame), kNotFound);  // block align still 0
  EXPECT_EQ(frame, 0);
  c.buffer.Open();
  c.LoadAll();
  c.buffer.SetPosition(123);
  EXPECT_EQ(c.buffer.GetPosition(&frame), kOk);
  EXPECT_EQ(frame, 123);
  uint32_t got = 0;
  auto out = c.Read(8, &got);
  EXPECT_EQ(FrameAt(out, 0), 123u);
  EXPECT_EQ(FrameAt(out, 4), 124u);
}

TEST(ReaderBufferTest, CopyOutClampsToTheCopy) {
  // A plain cReaderBuffer works in bytes and never looks at the format, so a default one will do.
  cPcmReader pcm(FrameNumbers(10), tWaveFormat());
  cReaderBuffer buffer(&pcm);
  buffer.SetSize(40);
  buffer.Load();
  uint8_t out[16];
  uint32_t n = 0;
  buffer.CopyOut(out, 32, 16, &n);
  EXPECT_EQ(n, 8u);
  buffer.CopyOut(out, 40, 16, &n);
  EXPECT_EQ(n, 0u);
  buffer.CopyOut(out, 1000, 16, &n);
  EXPECT_EQ(n, 0u);
  uint32_t size = 0;
  buffer.GetSize(&size);
  EXPECT_EQ(size, 40u);
  buffer.Reserve(20);  // never shrinks
  buffer.GetSize(&size);
  EXPECT_EQ(size, 40u);
  buffer.Unload();
  buffer.GetSize(&size);
  EXPECT_EQ(size, 0u);
  EXPECT_FALSE(buffer.IsLoaded());
}

TEST(FileReaderTest, MissingAndPresentFiles) {
  cFileReader missing((tbtest::TestHome() + "/nothing.ogg").c_str(), "rb");
  uint8_t out[8];
  uint32_t n = 5;
  EXPECT_EQ(missing.Read(out, 8, &n), kNotFound);  // nothing opened yet
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(missing.Open(), kNotFound);
  int32_t len = 0;
  EXPECT_EQ(missing.GetLength(&len), kNotSupported);

  std::string path = tbtest::MakeTempDir("fr") + "/data.bin";
  ASSERT_TRUE(tbtest::WriteFile(path, "0123456789"));
  cFileReader file(path.c_str(), "rb");
  ASSERT_EQ(file.Open(), kOk);
  EXPECT_EQ(file.Read(out, 4, &n), kOk);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), n), "0123");
  int32_t at = 0;
  // Seeking to the end is the way to get a file's size from this reader, as GetLength is not
  // supported.
  EXPECT_EQ(file.Seek(-1, &at), kOk);
  EXPECT_EQ(at, 10);
  EXPECT_EQ(file.Seek(8, &at), kOk);
  file.Read(out, 8, &n);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), n), "89");
}

// Decodes a whole Ogg stream through the reader in blocks.
uint32_t DecodeAll(cOggReader& ogg, uint32_t block, uint32_t* lastRead = nullptr) {
  // A short read ends the loop. When the total is a multiple of block, one more read returns 0,
  // and lastRead keeps the size of the last read that had data.
  std::vector<uint8_t> buf(block);
  uint32_t total = 0, n = 0;
  do {
    ogg.Read(buf.data(), block, &n);
    total += n;
    if (n && lastRead) *lastRead = n;
  } while (n == block);
  return total;
}

class OggReaderTest : public ::testing::TestWithParam<int> {};  // channels

TEST_P(OggReaderTest, OneSecondSineDecodesTo44100Frames) {
  const int channels = GetParam();
  std::vector<uint8_t> ogg = EncodeOggSine(channels, 44100, 44100);
  ASSERT_FALSE(ogg.empty());
  cMessageCapture capture;
  cMemoryReader bytes(ogg);
  // Without seeking the length is unknown at Open, so the first length getter below decodes the
  // stream once and restarts it.
  cOggReader reader(&bytes, false);
  ASSERT_TRUE(reader.IsOpened());
  const tWaveFormat* f = reader.GetFormat();
  EXPECT_EQ(f->nChannels, channels);
  EXPECT_EQ(f->nSamplesPerSec, 44100u);
  EXPECT_EQ(f->wBitsPerSample, 16);
  EXPECT_EQ(f->nBlockAlign, channels * 2);
  EXPECT_EQ(f->wFormatTag, 0);
  int32_t frames = 0;
  EXPECT_EQ(reader.GetLengthInFrames(&frames), kOk);  // measured
  EXPECT_EQ(frames, 44100);
  int32_t len = 0;
  reader.GetLength(&len);
  EXPECT_EQ(len, 44100 * channels * 2);
  // After measuring it reads from the start again: 1000-byte blocks leave a remainder.
  uint32_t last = 0;
  EXPECT_EQ(DecodeAll(reader, 1000, &last), uint32_t(len));
  // Mono gives 88200 bytes and a last block of 200, stereo 176400 and 400.
  EXPECT_EQ(last, uint32_t(len) % 1000);
  uint8_t buf[16];
  uint32_t n = 1;
  reader.Read(buf, sizeof buf, &n);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(capture.Count(), 0u);
}

TEST_P(OggReaderTest, SeekableDecoderKnowsItsLength) {
  const int channels = GetParam();
  cMemoryReader bytes(EncodeOggSine(channels, 22050, 5000));
  cOggReader reader(&bytes, true);
  EXPECT_TRUE(reader.IsSeekable());
  int32_t frames = 0;
  // The length comes from ov_pcm_total, without measuring. Measuring would go through Seek(0),
  // which switches seeking off, and the Seek to 2500 would then fail.
  reader.GetLengthInFrames(&frames);
  EXPECT_EQ(frames, 5000);
  int32_t at = -1;
  EXPECT_EQ(reader.Seek(2500, &at), kOk);
  EXPECT_EQ(at, 2500);
  EXPECT_EQ(DecodeAll(reader, 4096), uint32_t(2500 * channels * 2));
}

INSTANTIATE_TEST_SUITE_P(MonoAndStereo, OggReaderTest, ::testing::Values(1, 2));

TEST(OggReaderTest, UnseekableRestartsAtZeroOnly) {
  cMemoryReader bytes(EncodeOggSine(2, 44100, 4410));
  cOggReader reader(&bytes, false);
  EXPECT_FALSE(reader.IsSeekable());
  std::vector<uint8_t> first(4000), again(4000);
  uint32_t n = 0;
  reader.Read(first.data(), 4000, &n);
  ASSERT_EQ(n, 4000u);
  EXPECT_EQ(reader.Seek(100, nullptr), kNotSupported);
  EXPECT_EQ(reader.Seek(0, nullptr), kOk);
  reader.Read(again.data(), 4000, &n);
  EXPECT_EQ(first, again);
  // Close and open through the sound buffer restart too.
  reader.Close();
  EXPECT_FALSE(reader.IsOpened());
  EXPECT_EQ(reader.Open(), kOk);
  reader.Read(again.data(), 4000, &n);
  EXPECT_EQ(first, again);
}

TEST(OggReaderTest, TextFileNamedOggIsNotVorbis) {
  std::string path = tbtest::MakeTempDir("ogg") + "/click.ogg";
  ASSERT_TRUE(tbtest::WriteFile(path, std::string(5000, 'x') + "just some text\n"));
  cMessageCapture capture;
  cFileReader file(path.c_str(), "rb");
  cOggReader reader(&file, false);
  EXPECT_EQ(capture.Messages(), std::vector<std::string>{"Not a Vorbis File (OV_ENOTVORBIS)\n"});
  EXPECT_TRUE(reader.IsOpened());  // left opened with a failed decoder
  EXPECT_TRUE(reader.DecoderFailed());
  uint8_t buf[256];
  uint32_t n = 7;
  EXPECT_EQ(reader.Read(buf, sizeof buf, &n), kOk);
  EXPECT_EQ(n, 0u);
  int32_t len = -1;
  // The length is still -1, so this measures a decoder that delivers nothing and gets 0.
  reader.GetLength(&len);
  EXPECT_EQ(len, 0);
  // A looping sound buffer over it ends instead of spinning.
  cSoundReaderBuffer sound(&reader, &reader);
  sound.mbLooping = true;
  EXPECT_EQ(sound.Read(buf, sizeof buf, &n), kOk);
  EXPECT_EQ(n, 0u);
}

TEST(OggReaderTest, DecoderErrorCodes) {
  struct Case {
    std::string bytes;
    int32_t code;
  } cases[] = {
      {std::string(), kOggNotVorbis},  // nothing at all
      {std::string("OggS") + std::string(200, '\0'), kOggNotVorbis},
      {std::string(3000, 'x'), kOggNotVorbis},
  };
  for (const auto& c : cases) {
    cMessageCapture capture;
    cMemoryReader bytes(c.bytes.data(), uint32_t(c.bytes.size()));
    cOggReader reader(&bytes, false);
    // The constructor has opened the reader already, and a second Open would just return kOk.
    // Close makes it try again, which is why two messages are expected.
    reader.Close();
    EXPECT_EQ(reader.Open(), c.code) << c.bytes.size();
    EXPECT_EQ(capture.Count(), 2u);
  }
}

TEST(OggReaderTest, TruncatedStreamDeliversWhatItHas) {
  std::vector<uint8_t> ogg = EncodeOggSine(2, 44100, 441000);  // 10 s: many pages
  // Drops the last quarter of the bytes. The decoder must hand over what it can still decode and
  // then end, in whole 4-byte frames.
  ogg.resize(ogg.size() * 3 / 4);
  cMessageCapture capture;
  cMemoryReader bytes(ogg);
  cOggReader reader(&bytes, false);
  uint32_t total = DecodeAll(reader, 4096);
  EXPECT_GT(total, 0u);
  EXPECT_LT(total, 441000u * 4);
  EXPECT_EQ(total % 4, 0u);
}

TEST(OggReaderTest, MissingInnerFileFailsAtOpen) {
  cMessageCapture capture;
  std::string log = tbtest::MakeTempDir("ogglog") + "/vesk.log";
  SetLogFile(log.c_str());
  const std::string path = tbtest::TestHome() + "/missing.ogg";
  cFileReader file(path.c_str(), "rb");
  cOggReader reader(&file, false);
  EXPECT_FALSE(reader.IsOpened());
  EXPECT_EQ(reader.Open(), kNotFound);
  cSoundReaderBuffer sound(&reader, &reader);
  uint8_t buf[64];
  uint32_t n = 3;
  EXPECT_EQ(sound.Read(buf, sizeof buf, &n), kNotFound);
  EXPECT_EQ(n, 0u);
  // Each read tries to open again: the constructor, the Open above and these two reads make four
  // failed tries, yet the log gets one line.
  EXPECT_EQ(sound.Read(buf, sizeof buf, &n), kNotFound);
  EXPECT_EQ(capture.Count(), 0u);
  SetLogFile(nullptr);
  EXPECT_EQ(tbtest::ReadFile(log), "VESK: cannot open sound file " + path + "\n");  // once
}

TEST(OggReaderTest, SoundBufferLoadsTheWholeDecodedStream) {
  cMemoryReader bytes(EncodeOggSine(1, 44100, 10000));
  cOggReader ogg(&bytes, false);
  cSoundReaderBuffer sound(&ogg, &ogg);
  ASSERT_EQ(sound.Open(), kOk);
  int32_t len = 0;
  // Measuring leaves the decoder at the start, so the load below copies the stream from its first
  // byte.
  ogg.GetLength(&len);
  ASSERT_EQ(len, 20000);
  sound.SetSize(uint32_t(len));
  {
    cBufferLock lock(&sound);
    std::vector<uint8_t> all(30000);
    uint32_t n = 0;
    // The request is larger than the copy, so the read stops at 20000 bytes and sets the ended
    // flag.
    sound.Read(all.data(), 30000, &n);
    EXPECT_EQ(n, 20000u);
    EXPECT_TRUE(sound.IsEnded());
    EXPECT_EQ(std::memcmp(all.data(), sound.GetData(), 20000), 0);
  }
  EXPECT_FALSE(sound.IsLoaded());
}

}  // namespace
}  // namespace Torv
