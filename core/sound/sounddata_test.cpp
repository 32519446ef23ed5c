/*
 * These tests pin down how a sound name becomes a PCM source and how the stream spooler fills
 * buffers from one. The SoundDataTest cases write generated Ogg tones into an asset folder, index
 * it and ask CreateSoundDataSource for a source, then check its type, its length in bytes and what
 * Read delivers. The SpoolerTest cases need no files: they feed TStreamSpooler from PatternSource,
 * whose bytes can be predicted at any position. In the file-based cases Put must come before
 * Index, and Index before the lookup.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "core/sound/soundstream.h"
#include "core/sound/sound_test_fixture.h"

namespace {

using soundtest::OggTone;

class SoundDataTest : public soundtest::SoundTest {};

// The length counts bytes over both channels: 44100 frames * 2 channels * 2 bytes = 176400.
TEST_F(SoundDataTest, OneSecondOfStereoHas176400Bytes) {
  Put("assets/tone.ogg", OggTone(1.0));
  Index();
  auto source = CreateSoundDataSource("tone.ogg", true);
  ASSERT_TRUE(source);
  EXPECT_NE(dynamic_cast<TOggDataSource*>(source.get()), nullptr);
  EXPECT_EQ(source->GetLength(), 176400u);
  EXPECT_DOUBLE_EQ(source->GetDuration(), 1.0);
  EXPECT_EQ(source->GetSampleRate(), 44100);
  EXPECT_EQ(source->GetChannels(), 2);
}

TEST_F(SoundDataTest, ShortSoundsDecodeToMemoryLongOnesStream) {
  struct Case {
    double seconds;
    // The limit itself counts as long: 1.9 s is held in memory, 2.0 s is streamed unless the
    // setting keeps it uncompressed.
    bool keepUncompressed;
    bool memory;
  } cases[] = {{1.9, false, true}, {2.0, false, false}, {2.0, true, true}, {0.1, false, true}};
  for (const Case& c : cases) {
    Put("assets/s.ogg", OggTone(c.seconds, 1, 22050));
    Index();
    SetSetting(settingnames::kKeepOggUncompressed, c.keepUncompressed ? "1" : "0");
    auto source = CreateSoundDataSource("s.ogg", false);
    ASSERT_TRUE(source) << c.seconds;
    EXPECT_EQ(dynamic_cast<TMemDataSource*>(source.get()) != nullptr, c.memory)
        << c.seconds << " keep=" << c.keepUncompressed;
    // The tone is mono, so a frame is 2 bytes: 1.9 s at 22050 Hz gives 41895 frames and 83790
    // bytes.
    EXPECT_EQ(source->GetLength(), uint64_t(std::lround(c.seconds * 22050)) * 2u);
    // From file is always the decoder, whatever the length.
    auto fromFile = CreateSoundDataSource("s.ogg", true);
    EXPECT_NE(dynamic_cast<TOggDataSource*>(fromFile.get()), nullptr);
  }
}

TEST_F(SoundDataTest, NamesWithoutARegisteredExtensionFindTheOggFile) {
  Put("assets/sounds/click.ogg", OggTone(0.2));
  // Here the name already has an extension, but one without a builder, so the lookup must append
  // ".ogg" to the full name instead of replacing "wav".
  Put("assets/x.wav.ogg", OggTone(0.2));
  Index();
  EXPECT_TRUE(CreateSoundDataSource("sounds/click", false));
  EXPECT_TRUE(CreateSoundDataSource("x.wav", false));
  EXPECT_FALSE(CreateSoundDataSource("y.wav", false));
  EXPECT_FALSE(CreateSoundDataSource("sounds/missing", false));
  // A name that matches no file fails silently; the log line is kept for files that exist but do
  // not decode.
  EXPECT_EQ(LogCount("OGG file could not be opened"), 0);
}

TEST_F(SoundDataTest, NotAnOggStreamIsLogged) {
  Put("assets/bad.ogg", std::string(4000, 'x'));
  Index();
  EXPECT_FALSE(CreateSoundDataSource("bad.ogg", true));
  EXPECT_FALSE(CreateSoundDataSource("bad.ogg", false));
  // One line for each of the two attempts, from file and from memory.
  EXPECT_EQ(LogCount("OGG file could not be opened"), 2);
}

TEST_F(SoundDataTest, DecodedPcmEqualsTheReferenceDecoder) {
  // The comparison needs the external oggdec tool, so machines without it skip the test rather
  // than fail it.
  if (std::system("command -v oggdec >/dev/null 2>&1") != 0) GTEST_SKIP() << "no oggdec";
  Put("assets/ref.ogg", OggTone(0.7, 2, 44100, 1000.0, 0.4));
  Index();
  std::string raw = root_ + "/ref.raw";
  std::string cmd = "oggdec -Q -R -o '" + raw + "' '" + root_ + "/assets/ref.ogg'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::string expected = Get("ref.raw");
  ASSERT_FALSE(expected.empty());
  for (bool fromFile : {true, false}) {
    auto source = CreateSoundDataSource("ref.ogg", fromFile);
    ASSERT_TRUE(source);
    ASSERT_EQ(source->GetLength(), expected.size());
    std::string got(expected.size(), '\0');
    // One call must deliver the whole sound, although a decoder hands out its PCM in smaller
    // pieces.
    ASSERT_EQ(source->Read(&got[0], 0, uint32_t(got.size())), got.size());
    EXPECT_TRUE(got == expected) << "fromFile=" << fromFile;
    // Past the end nothing more comes.
    char more[16];
    EXPECT_EQ(source->Read(more, uint32_t(got.size()), sizeof more), 0u);
  }
}

// The first read leaves the decoder at the end of the stream, so equal results show that a read at
// position 0 really seeks back.
TEST_F(SoundDataTest, ReadAtZeroAfterTheEndStartsOver) {
  Put("assets/t.ogg", OggTone(0.5));
  Index();
  auto ogg = CreateSoundDataSource("t.ogg", true);
  ASSERT_TRUE(ogg);
  std::string a(ogg->GetLength(), '\0'), b(ogg->GetLength(), '\0');
  ogg->Read(&a[0], 0, uint32_t(a.size()));
  ogg->Read(&b[0], 0, uint32_t(b.size()));
  EXPECT_TRUE(a == b);
}

TEST_F(SoundDataTest, DamagedStreamReadsEndWithoutCountingErrors) {
  std::string bytes = OggTone(8.0);
  // Garble a little of an early page: its checksum fails and the decoder meets a hole.
  for (size_t i = bytes.size() / 4; i < bytes.size() / 4 + 48; ++i) bytes[i] = char(i * 7);
  Put("assets/d.ogg", bytes);
  Index();
  auto source = CreateSoundDataSource("d.ogg", true);
  if (!source) GTEST_SKIP() << "the damaged file did not open";
  // The extra 4096 bytes let the read ask for more than the reported length, so it stops because
  // the data ends and not because the buffer is full.
  std::vector<uint8_t> buf(source->GetLength() + 4096);
  uint32_t got = source->Read(buf.data(), 0, uint32_t(buf.size()));
  EXPECT_LE(got, source->GetLength());
  EXPECT_GT(got, 0u);
  // Even with a hole in the stream the count stays on whole stereo frames of 4 bytes; otherwise
  // the channels would swap or the samples split.
  EXPECT_EQ(got % 4, 0u);
  // Decoded to memory, the length is what really decoded.
  SetSetting(settingnames::kKeepOggUncompressed, "1");
  auto memory = CreateSoundDataSource("d.ogg", false);
  ASSERT_NE(dynamic_cast<TMemDataSource*>(memory.get()), nullptr);
  EXPECT_EQ(memory->GetLength(), got);
  EXPECT_EQ(memory->Read(buf.data(), 0, uint32_t(buf.size())), got);
}

// A source of a fixed byte pattern.
class PatternSource : public TSoundDataSource {
 public:
  explicit PatternSource(uint32_t size) : size_(size) {}
  uint32_t Read(void* buffer, uint32_t position, uint32_t length) override {
    // Testing the position first keeps the unsigned subtraction from wrapping when a read starts
    // at or past the end.
    uint32_t n = position < size_ ? std::min(length, size_ - position) : 0;
    // Values run from 1 to 251 and are never 0, so pattern bytes cannot be mistaken for silence.
    // The period of 251 does not divide the usual buffer sizes, which makes a shifted copy show
    // up.
    for (uint32_t i = 0; i < n; ++i) static_cast<uint8_t*>(buffer)[i] = uint8_t(1 + (position + i) % 251);
    return n;
  }
  uint64_t GetLength() override { return size_; }
  int GetSampleRate() override { return 44100; }
  int GetChannels() override { return 2; }
  double GetDuration() override { return size_ / 176400.0; }

 private:
  uint32_t size_;
};

// 2500 bytes from a 1000-byte source take two full rounds and 500 bytes of a third, so the
// position ends at 500.
TEST(SpoolerTest, LoopingFillWrapsSampleExactly) {
  auto source = std::make_shared<PatternSource>(1000);
  TStreamSpooler spooler(source.get(), source);
  std::vector<uint8_t> buf(2500);
  uint32_t written = 0;
  EXPECT_TRUE(spooler.Fill(uint32_t(buf.size()), buf.data(), written, true));
  EXPECT_EQ(written, 2500u);
  for (uint32_t i = 0; i < 2500; ++i) ASSERT_EQ(buf[i], uint8_t(1 + (i % 1000) % 251)) << i;
  EXPECT_EQ(spooler.GetPosition(), 500u);
}

TEST(SpoolerTest, EndOfDataLeavesSilenceAndReportsTheEnd) {
  auto source = std::make_shared<PatternSource>(1000);
  TStreamSpooler spooler(source.get(), source);
  // The 0xAA prefill proves that the last 500 bytes were set to zero by Fill and were not zero
  // beforehand.
  std::vector<uint8_t> buf(1500, 0xAA);
  uint32_t written = 0;
  EXPECT_FALSE(spooler.Fill(uint32_t(buf.size()), buf.data(), written, false));
  EXPECT_EQ(written, 1000u);
  for (size_t i = 1000; i < buf.size(); ++i) ASSERT_EQ(buf[i], 0) << i;
  spooler.Rewind();
  EXPECT_EQ(spooler.GetPosition(), 0u);
}

// Looping over nothing must end the fill instead of rewinding forever. The start value 7 shows
// that the written count is set even when no data comes.
TEST(SpoolerTest, LoopingOverAnEmptySourceEndsWithSilence) {
  auto source = std::make_shared<PatternSource>(0);
  TStreamSpooler spooler(source.get(), source);
  std::vector<uint8_t> buf(4096, 0xAA);
  uint32_t written = 7;
  EXPECT_FALSE(spooler.Fill(uint32_t(buf.size()), buf.data(), written, true));
  EXPECT_EQ(written, 0u);
  for (uint8_t b : buf) ASSERT_EQ(b, 0);
}

// Without a source Fill still returns true, so a caller does not take the missing source for the
// end of the sound.
TEST(SpoolerTest, NoSourceOrNoSizeIsNotAnEnd) {
  TStreamSpooler spooler(nullptr, nullptr);
  uint8_t buf[8];
  uint32_t written = 3;
  EXPECT_TRUE(spooler.Fill(sizeof buf, buf, written, false));
  EXPECT_EQ(written, 0u);
}

}  // namespace
