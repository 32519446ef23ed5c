// oggfixture: writes a generated sine tone as an Ogg Vorbis file.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "audio/pack/ogg_fixture.h"
#include "audio/pack/vsk_writer.h"

namespace {

void Usage(FILE* out) {
  std::fprintf(out,
               "usage: oggfixture [options] OUT.ogg\n"
               "Writes a sine tone as Ogg Vorbis (for tests and sample content).\n"
               "  --channels N    1 or 2 (default 2)\n"
               "  --rate HZ       sample rate (default 44100)\n"
               "  --seconds S     length in seconds (default 1)\n"
               "  --frames F      length in frames (instead of --seconds)\n"
               "  --freq HZ       tone frequency (default 440)\n"
               "  --amplitude A   0..1 (default 0.5)\n"
               "  --quality Q     -0.1..1 (default 0.4)\n"
               "  --help          this text\n");
}

}  // namespace

// Options are read in order, so a repeated one takes its last value, and the last argument that is
// not an option becomes the output name. Bad arguments exit with 2, a failed encode or write with
// 1.
int main(int argc, char** argv) {
  int channels = 2, rate = 44100;
  double seconds = 1.0, freq = 440.0, amplitude = 0.5;
  // Negative means no frame count was given, and the length then comes from seconds.
  long frames = -1;
  float quality = 0.4f;
  std::string out;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // An option that comes last has no value and falls through to the unknown option branch, so a
    // trailing "--rate" is refused.
    bool hasValue = i + 1 < argc;
    if (a == "--help" || a == "-h") {
      Usage(stdout);
      return 0;
    } else if (a == "--channels" && hasValue) {
      channels = std::atoi(argv[++i]);
    } else if (a == "--rate" && hasValue) {
      rate = std::atoi(argv[++i]);
    } else if (a == "--seconds" && hasValue) {
      seconds = std::atof(argv[++i]);
    } else if (a == "--frames" && hasValue) {
      frames = std::atol(argv[++i]);
    } else if (a == "--freq" && hasValue) {
      freq = std::atof(argv[++i]);
    } else if (a == "--amplitude" && hasValue) {
      amplitude = std::atof(argv[++i]);
    } else if (a == "--quality" && hasValue) {
      // The value is consumed here, so a negative quality such as -0.1 is not mistaken for an
      // option.
      quality = float(std::atof(argv[++i]));
    } else if (!a.empty() && a[0] == '-') {
      std::fprintf(stderr, "oggfixture: unknown option %s\n", a.c_str());
      Usage(stderr);
      return 2;
    } else {
      out = a;
    }
  }
  if (out.empty() || channels < 1 || channels > 2 || rate < 8000 || rate > 192000) {
    Usage(stderr);
    return 2;
  }
  // Adding 0.5 rounds to the nearest frame: 0.25 s at 44100 Hz gives 11025.
  if (frames < 0) frames = long(seconds * rate + 0.5);
  // The limit is 100 minutes. Even at 192000 Hz that is 1,152,000,000 frames, which still fits the
  // int cast below.
  if (frames > 100L * 60 * rate) {
    std::fprintf(stderr, "oggfixture: too long\n");
    return 2;
  }
  std::vector<uint8_t> ogg =
      Torv::EncodeOgg(Torv::SineSamples(channels, rate, int(frames), freq, amplitude), channels, rate, quality);
  // An empty result is taken as an encoding failure, so nothing is written.
  if (ogg.empty()) {
    std::fprintf(stderr, "oggfixture: encoding failed\n");
    return 1;
  }
  std::string error;
  if (!Torv::WriteWholeFile(out, ogg, &error)) {
    std::fprintf(stderr, "oggfixture: cannot write %s\n", error.c_str());
    return 1;
  }
  return 0;
}
