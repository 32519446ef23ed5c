/*
 * Builds test sounds in memory: Sine makes interleaved 16-bit samples, EncodeOgg turns them into a
 * complete Ogg Vorbis stream, and OggTone joins the two for a length in seconds. The encoder
 * passes samples through analysis blocks, packets and pages, and each finished page is appended to
 * the returned string.
 */
#pragma once
// Generated Ogg Vorbis fixtures for the sound tests and benchmarks: sine tones encoded with
// vorbisenc, a few kilobytes each.
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace soundtest {

inline std::vector<int16_t> Sine(int channels, int rate, int frames, double freq,
                                 double amplitude) {
  // Samples are interleaved: in stereo, frame 3 fills elements 6 and 7 with the same value. The
  // amplitude must stay within 1.0, which peaks at 32767, to fit in 16 bits.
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
  // A fixed serial number keeps the stream header the same from run to run.
  ogg_stream_init(&os, 1234);
  ogg_packet header, comm, code;
  vorbis_analysis_headerout(&vd, &vc, &header, &comm, &code);
  // Vorbis requires these three header packets first and in this order. The flush loop below
  // closes their pages, so audio starts on a fresh page.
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
    // 2500 frames go in as 1024, 1024 and 452; the next round finds 0 left, and writing 0 tells
    // the encoder that the input has ended.
    size_t n = std::min<size_t>(1024, frames - done);
    if (n == 0) {
      vorbis_analysis_wrote(&vd, 0);
    } else {
      float** buffer = vorbis_analysis_buffer(&vd, int(n));
      for (size_t i = 0; i < n; ++i) {
        for (int c = 0; c < channels; ++c) {
          // Dividing by 32768 maps the 16-bit range to -1.0 up to just below 1.0, the float range
          // the encoder expects.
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
          // The encoder marks the last packet after the zero-length write, and the page carrying
          // that mark ends the outer loop.
          if (ogg_page_eos(&og)) eos = true;
        }
      }
    }
  }
  // Torn down in reverse order of dependence: the block uses the dsp state, which uses the info.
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

}  // namespace soundtest
