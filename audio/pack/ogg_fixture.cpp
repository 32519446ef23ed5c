/*
 * Builds complete Ogg Vorbis streams in memory. Samples go to the Vorbis encoder in chunks, the
 * encoder's packets go into an Ogg stream, and finished pages are appended to the output. The
 * three header packets have to come first, and an empty write at the end tells the encoder to
 * finish. The sine function supplies input for the encoder.
 */
#include "audio/pack/ogg_fixture.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Torv {

namespace {

// Copies the page at once, because its pointers lead into the stream's own buffers, which later
// calls reuse.
void Append(std::vector<uint8_t>& out, const ogg_page& page) {
  out.insert(out.end(), page.header, page.header + page.header_len);
  out.insert(out.end(), page.body, page.body + page.body_len);
}

}  // namespace

std::vector<int16_t> SineSamples(int channels, int rate, int frames, double frequency,
                                 double amplitude) {
  std::vector<int16_t> out(size_t(frames) * size_t(channels));
  const double step = 2.0 * M_PI * frequency / rate;
  for (int i = 0; i < frames; ++i) {
    // Amplitude 1.0 peaks at 32767; a larger one would not fit 16 bits.
    int16_t v = int16_t(std::lround(std::sin(step * i) * amplitude * 32767.0));
    for (int c = 0; c < channels; ++c) out[size_t(i) * channels + c] = v;
  }
  return out;
}

std::vector<uint8_t> EncodeOgg(const std::vector<int16_t>& interleaved, int channels, int rate,
                               float quality) {
  std::vector<uint8_t> out;
  // Also keeps the division by channels below from meeting zero.
  if (channels <= 0 || rate <= 0) return out;
  vorbis_info vi;
  vorbis_info_init(&vi);
  if (vorbis_encode_init_vbr(&vi, channels, rate, quality) != 0) {
    vorbis_info_clear(&vi);
    return out;
  }
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_dsp_state vd;
  vorbis_block vb;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  ogg_stream_init(&os, 0x5EED);

  ogg_packet header, comments, codebooks;
  vorbis_analysis_headerout(&vd, &vc, &header, &comments, &codebooks);
  ogg_stream_packetin(&os, &header);
  ogg_stream_packetin(&os, &comments);
  ogg_stream_packetin(&os, &codebooks);
  // Flushing puts the headers on pages of their own, so that audio data begins on a fresh page, as
  // Vorbis in Ogg requires.
  ogg_page page;
  while (ogg_stream_flush(&os, &page) != 0) Append(out, page);

  const size_t frames = interleaved.size() / size_t(channels);
  const size_t chunk = 1024;
  size_t done = 0;
  bool eos = false;
  while (!eos) {
    // 2500 frames go in as 1024, 1024, 452 and then 0; the zero marks the end of the input.
    size_t n = std::min(chunk, frames - done);
    if (n == 0) {
      vorbis_analysis_wrote(&vd, 0);
    } else {
      float** buffer = vorbis_analysis_buffer(&vd, int(n));
      // Splits the samples by channel: in stereo, frame 1 of channel 1 comes from index 3.
      for (size_t i = 0; i < n; ++i)
        for (int c = 0; c < channels; ++c)
          buffer[c][i] = interleaved[(done + i) * size_t(channels) + size_t(c)] / 32768.0f;
      vorbis_analysis_wrote(&vd, int(n));
      done += n;
    }
    // A chunk may complete several blocks or none, so this drains whatever is ready.
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      ogg_packet packet;
      while (vorbis_bitrate_flushpacket(&vd, &packet)) {
        ogg_stream_packetin(&os, &packet);
        while (!eos && ogg_stream_pageout(&os, &page) != 0) {
          Append(out, page);
          if (ogg_page_eos(&page)) eos = true;
        }
      }
    }
    if (n == 0 && !eos) {
      // Everything is written; flush what is left.
      while (ogg_stream_flush(&os, &page) != 0) {
        Append(out, page);
        if (ogg_page_eos(&page)) eos = true;
      }
      // Ends the loop even if no page carried the end mark.
      eos = true;
    }
  }

  // The info goes last, since the encoder state refers to it.
  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  return out;
}

std::vector<uint8_t> EncodeOggSine(int channels, int rate, int frames, double frequency,
                                   double amplitude) {
  return EncodeOgg(SineSamples(channels, rate, frames, frequency, amplitude), channels, rate);
}

}  // namespace Torv
