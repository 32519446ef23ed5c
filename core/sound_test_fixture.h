#pragma once
// Sound test helpers: generated Ogg Vorbis fixtures (a few kilobytes each), a working folder
// with an asset index, and a sound manager on a manual output device.
#include <gtest/gtest.h>
#include <vorbis/vorbisenc.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/assetmanager.h"
#include "core/device/soundmanager.h"
#include "core/file_test_fixture.h"
#include "core/sounddata.h"
#include "platform/audio.h"

namespace soundtest {

inline std::vector<int16_t> Sine(int channels, int rate, int frames, double freq,
                                 double amplitude) {
  std::vector<int16_t> out(size_t(frames) * size_t(channels));
  for (int i = 0; i < frames; ++i) {
    double v = amplitude * std::sin(2.0 * M_PI * freq * double(i) / double(rate));
    auto s = int16_t(std::lrint(v * 32767.0));
    for (int c = 0; c < channels; ++c) out[size_t(i) * size_t(channels) + size_t(c)] = s;
  }
  return out;
}

// Encodes interleaved samples as Ogg Vorbis (VBR at the quality). Empty on failure.
inline std::string EncodeOgg(const std::vector<int16_t>& pcm, int channels, int rate,
                             float quality = 0.1f) {
  std::string bytes;
  vorbis_info vi;
  vorbis_info_init(&vi);
  if (vorbis_encode_init_vbr(&vi, channels, rate, quality) != 0) {
    vorbis_info_clear(&vi);
    return bytes;
  }
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_dsp_state vd;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block vb;
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  ogg_stream_init(&os, 1234);
  ogg_packet header, comm, code;
  vorbis_analysis_headerout(&vd, &vc, &header, &comm, &code);
  ogg_stream_packetin(&os, &header);
  ogg_stream_packetin(&os, &comm);
  ogg_stream_packetin(&os, &code);
  ogg_page og;
  auto put = [&](const ogg_page& page) {
    bytes.append(reinterpret_cast<const char*>(page.header), size_t(page.header_len));
    bytes.append(reinterpret_cast<const char*>(page.body), size_t(page.body_len));
  };
  while (ogg_stream_flush(&os, &og) != 0) put(og);
  const size_t frames = pcm.size() / size_t(channels);
  size_t done = 0;
  bool eos = false;
  while (!eos) {
    size_t n = std::min<size_t>(1024, frames - done);
    if (n == 0) {
      vorbis_analysis_wrote(&vd, 0);
    } else {
      float** buffer = vorbis_analysis_buffer(&vd, int(n));
      for (size_t i = 0; i < n; ++i) {
        for (int c = 0; c < channels; ++c) {
          buffer[c][i] = float(pcm[(done + i) * size_t(channels) + size_t(c)]) / 32768.0f;
        }
      }
      vorbis_analysis_wrote(&vd, int(n));
      done += n;
    }
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      ogg_packet op;
      while (vorbis_bitrate_flushpacket(&vd, &op)) {
        ogg_stream_packetin(&os, &op);
        while (ogg_stream_pageout(&os, &og) != 0) {
          put(og);
          if (ogg_page_eos(&og)) eos = true;
        }
      }
    }
  }
  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  return bytes;
}

inline std::string OggTone(double seconds, int channels = 2, int rate = 44100,
                           double freq = 440.0, double amplitude = 0.5) {
  int frames = int(std::lround(seconds * rate));
  return EncodeOgg(Sine(channels, rate, frames, freq, amplitude), channels, rate);
}

// A working folder whose "assets/" files are indexed by Index().
class SoundTest : public FileLayerTest {
 protected:
  void SetUp() override {
    FileLayerTest::SetUp();
    ClearSoundDataSourceBuilders();
    RegisterOggDataSourceBuilder();
  }
  void TearDown() override {
    ClearSoundDataSourceBuilders();
    FileLayerTest::TearDown();
  }
  void Index() {
    ClearAssetIndex();
    BuildAssetIndex(str("assets"), str(""));
  }
  // Number of log lines that contain the text.
  int LogCount(const std::string& text) {
    std::string log = LogText();
    int n = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
    return n;
  }
};

// Runs a manual device: mixes 50 ms slices and runs a stream pass every 550 ms of mixed time,
// as the update thread would, until the predicate holds or the time limit passes. Returns the
// mixed output.
inline std::vector<int16_t> Drive(TSoundManager& m, double seconds,
                                  const std::function<bool()>& done = nullptr) {
  platform::AudioDevice* dev = m.GetDevice();
  const int slice = 2205;
  std::vector<int16_t> out;
  std::vector<int16_t> buf(size_t(slice) * 2);
  int slices = int(seconds * 20.0);
  for (int i = 0; i < slices; ++i) {
    dev->Mix(buf.data(), slice);
    out.insert(out.end(), buf.begin(), buf.end());
    if (i % 11 == 10) m.RunPass(true);
    if (done && done()) break;
  }
  return out;
}

}  // namespace soundtest
