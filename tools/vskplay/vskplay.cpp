// vskplay: starts the audio library on a data folder and sends it events.
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "audio/api/vesk_exports.h"

namespace {

void Usage(FILE* out) {
  std::fprintf(out,
               "usage: vskplay [--wait MS] [--output sdl|null|capture] [--capture-file FILE\n"
               "               [--capture-format wav|s16|f32]] FOLDER [EVENT...]\n"
               "Starts the audio library on FOLDER (its *.VSK archives and their projects),\n"
               "sends each EVENT in order and shuts the library down. An EVENT is a patch\n"
               "name (or 0x and its id), optionally with up to eight values: NAME:v1,v2,...\n"
               "  --wait MS             time to let each event sound (default 500)\n"
               "  --output O            the audio output (default: $VESK_AUDIO_OUTPUT, else sdl)\n"
               "  --capture-file FILE   save what the capture output renders (implies\n"
               "                        --output capture): 44100 Hz stereo, as a WAV file,\n"
               "                        raw 16-bit samples or raw 32-bit float samples\n"
               "  --capture-format F    wav, s16 or f32 (default: wav for a name ending in\n"
               "                        .wav, else f32), samples little-endian, interleaved\n"
               "  --help                this text\n");
}

struct tEvent {
  std::string mName;
  std::vector<double> mValues;
};

tEvent ParseEvent(const std::string& text) {
  tEvent e;
  size_t colon = text.rfind(':');
  e.mName = text.substr(0, colon);
  if (colon == std::string::npos) return e;
  std::string rest = text.substr(colon + 1);
  for (size_t start = 0; start <= rest.size();) {
    size_t comma = rest.find(',', start);
    std::string v = rest.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    if (!v.empty()) e.mValues.push_back(std::strtod(v.c_str(), nullptr));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return e;
}

bool EndsWithWav(const std::string& name) {
  if (name.size() < 4) return false;
  std::string ext = name.substr(name.size() - 4);
  for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
  return ext == ".wav";
}

}  // namespace

int main(int argc, char** argv) {
  int waitMs = 500;
  std::string folder, output, captureFile, captureFormat;
  std::vector<tEvent> events;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      Usage(stdout);
      return 0;
    } else if (a == "--wait" && i + 1 < argc) {
      waitMs = std::atoi(argv[++i]);
    } else if (a == "--output" && i + 1 < argc) {
      output = argv[++i];
    } else if (a == "--capture-file" && i + 1 < argc) {
      captureFile = argv[++i];
    } else if (a == "--capture-format" && i + 1 < argc) {
      captureFormat = argv[++i];
    } else if (!a.empty() && a[0] == '-') {
      std::fprintf(stderr, "vskplay: unknown option %s\n", a.c_str());
      Usage(stderr);
      return 2;
    } else if (folder.empty()) {
      folder = a;
    } else {
      events.push_back(ParseEvent(a));
      if (events.back().mValues.size() > VESK_MAX_EVENT_PARAMETERS) {
        std::fprintf(stderr, "vskplay: at most %d values per event: %s\n", VESK_MAX_EVENT_PARAMETERS,
                     a.c_str());
        return 2;
      }
    }
  }
  if (folder.empty()) {
    Usage(stderr);
    return 2;
  }
  if (!captureFile.empty()) {
    if (output.empty()) output = "capture";
    if (output != "capture") {
      std::fprintf(stderr, "vskplay: --capture-file needs the capture output\n");
      return 2;
    }
    if (captureFormat.empty()) captureFormat = EndsWithWav(captureFile) ? "wav" : "f32";
    if (captureFormat != "wav" && captureFormat != "s16" && captureFormat != "f32") {
      std::fprintf(stderr, "vskplay: unknown capture format %s\n", captureFormat.c_str());
      return 2;
    }
    // Fails early when the file cannot be written; the library writes it from the start.
    FILE* probe = std::fopen(captureFile.c_str(), "wb");
    if (!probe) {
      std::fprintf(stderr, "vskplay: cannot write %s: %s\n", captureFile.c_str(), std::strerror(errno));
      return 2;
    }
    std::fclose(probe);
    setenv("VESK_CAPTURE_FILE", captureFile.c_str(), 1);
    setenv("VESK_CAPTURE_FORMAT", captureFormat.c_str(), 1);
  } else if (!captureFormat.empty()) {
    std::fprintf(stderr, "vskplay: --capture-format needs --capture-file\n");
    return 2;
  }
  if (!output.empty()) setenv("VESK_AUDIO_OUTPUT", output.c_str(), 1);
  VeskInit(folder.c_str(), nullptr);
  for (const tEvent& e : events) {
    // As many values as a patch may declare: the library never reads more, and a patch with
    // fewer parameters leaves the rest unread.
    double v[VESK_MAX_EVENT_PARAMETERS] = {};
    for (size_t k = 0; k < e.mValues.size(); ++k) v[k] = e.mValues[k];
    static_assert(VESK_MAX_EVENT_PARAMETERS == 8, "one double per possible parameter");
    VeskEvent(e.mName.c_str(), v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]);
    std::printf("event %s\n", e.mName.c_str());
    std::this_thread::sleep_for(std::chrono::milliseconds(waitMs < 0 ? 0 : waitMs));
  }
  VeskShutdown();
  return 0;
}
