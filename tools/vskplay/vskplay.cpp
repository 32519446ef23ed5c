// vskplay: starts the audio library on a data folder and sends it events.
#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "audio/api/vesk_api.h"
#include "audio/api/vesk_exports.h"
#include "audio/graph/node_functions.h"
#include "audio/mix/output_system.h"
#include "audio/mix/ring_output.h"

namespace {

// Parses the command line into events and then takes one of two paths. Live play starts the
// library on the chosen output, sends the events one after another with a pause after each, and
// shuts it down. An offline render goes through RenderOffline, which replaces the library's clock
// and output with ones it moves forward itself, so events land on exact frames. Both paths share
// ParseEvent and Send. Settings such as the output, capture file, clock and seed are put in place
// before VeskInit.
void Usage(FILE* out) {
  std::fprintf(out,
               "usage: vskplay [--wait MS] [--output sdl|null|capture] [--capture-file FILE\n"
               "               [--capture-format wav|s16|f32]] FOLDER [EVENT...]\n"
               "       vskplay --render FILE [--capture-format F] [--frames N] [--seed S]\n"
               "               FOLDER [EVENT@FRAME...]\n"
               "Starts the audio library on FOLDER (its *.VSK archives and their projects),\n"
               "sends each EVENT in order and shuts the library down. An EVENT is a patch\n"
               "name (or 0x and its id), optionally with up to eight values: NAME:v1,v2,...\n"
               "  --render FILE         render offline into FILE, as fast as the graph runs:\n"
               "                        each event at its frame (NAME@FRAME:v1,...; 44100\n"
               "                        frames a second), the same bytes on every run\n"
               "  --frames N            length of the render (default: the last event's frame\n"
               "                        and two seconds)\n"
               "  --seed S              the random choices' seed (default 1)\n"
               "  --wait MS             time to let each event sound (default 500)\n"
               "  --output O            the audio output (default: $VESK_AUDIO_OUTPUT, else sdl)\n"
               "  --capture-file FILE   save what the capture output renders (implies\n"
               "                        --output capture): 44100 Hz stereo, as a WAV file,\n"
               "                        raw 16-bit samples or raw 32-bit float samples\n"
               "  --capture-format F    wav, s16 or f32 (default: wav for a name ending in\n"
               "                        .wav, else f32), samples little-endian, interleaved\n"
               "  --help                this text\n");
}

// One event from the command line. mbTimed records that a frame was written, so that "@0" can be
// told from no frame at all.
struct tEvent {
  std::string mName;
  std::vector<double> mValues;
  uint64_t mFrame = 0;  // offline renders: when it is sent
  bool mbTimed = false;
};

// Splits from the right: "boom@44100:0.5,2" is cut at the last ':' and then at the last '@',
// giving the name "boom", frame 44100 and the values 0.5 and 2. Without a colon, substr takes the
// whole text as the name part.
tEvent ParseEvent(const std::string& text) {
  tEvent e;
  size_t colon = text.rfind(':');
  e.mName = text.substr(0, colon);
  size_t at = e.mName.rfind('@');
  // An '@' marks a frame only when nothing but digits follows it, at least one; otherwise it stays
  // part of the name, as in "a@b".
  if (at != std::string::npos && at + 1 < e.mName.size() &&
      e.mName.find_first_not_of("0123456789", at + 1) == std::string::npos) {
    e.mFrame = std::strtoull(e.mName.c_str() + at + 1, nullptr, 10);
    e.mbTimed = true;
    e.mName.resize(at);
  }
  if (colon == std::string::npos) return e;
  std::string rest = text.substr(colon + 1);
  // start may equal the size after a trailing comma, which substr allows. Empty pieces are skipped
  // rather than read as zero, so "1,,2" gives two values, 1 and 2.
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
  // tolower is undefined for negative values other than EOF, so the character goes through
  // unsigned char first.
  for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
  return ext == ".wav";
}

// Needs at most VESK_MAX_EVENT_PARAMETERS values, which main checks right after parsing; those not
// given are sent as 0.
void Send(const tEvent& e) {
  // As many values as a patch may declare: the library never reads more, and a patch with
  // fewer parameters leaves the rest unread.
  double v[VESK_MAX_EVENT_PARAMETERS] = {};
  for (size_t k = 0; k < e.mValues.size(); ++k) v[k] = e.mValues[k];
  // The call below spells out eight arguments, so a change of the constant must stop the build
  // here.
  static_assert(VESK_MAX_EVENT_PARAMETERS == 8, "one double per possible parameter");
  VeskEvent(e.mName.c_str(), v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]);
}

// The frames rendered so far: the graph's millisecond clock in an offline render.
std::atomic<uint64_t> gRendered{0};
// Multiplies in 64 bits before dividing, so short times are not lost: 441 frames give 10 ms.
uint32_t RenderedMilliseconds() { return uint32_t(gRendered.load() * 1000 / 44100); }

// Renders the events at their frames into the file, with no render thread: the ring's cursor
// moves by a render block (or up to the next event) and the output fills what it passed. The
// ring's first round (silence, the output's latency) is not kept; its last is played out.
int RenderOffline(const std::string& folder, std::vector<tEvent> events, uint64_t frames,
                  const std::string& file, Torv::eCaptureFileFormat format, uint32_t seed) {
  // A stable sort keeps events for the same frame in command-line order.
  std::stable_sort(events.begin(), events.end(),
                   [](const tEvent& a, const tEvent& b) { return a.mFrame < b.mFrame; });
  Torv::RandomSeed(seed);
  Torv::SetMillisecondClock(&RenderedMilliseconds);
  // The backend is chosen before VeskInit because the output device exists once the library has
  // started; the cast below relies on getting a cCaptureRingOutput.
  Torv::SetRingOutputBackend("manual");
  VeskInit(folder.c_str(), nullptr);
  Torv::cTorvDirectSoundSystem* system = Torv::cVeskApi::GetOutputSystem();
  // No output system and a device of another type both leave ring null, and both are reported as a
  // failed start.
  auto* ring = system ? dynamic_cast<Torv::cCaptureRingOutput*>(system->GetDevice()) : nullptr;
  if (!Torv::cVeskApi::IsInitialised() || !ring) {
    std::fprintf(stderr, "vskplay: the audio library did not start on %s\n", folder.c_str());
    VeskShutdown();
    return 1;
  }
  system->Stop();
  // Bytes divided by bytes per frame: a 16384-byte ring of 16-bit stereo, 4 bytes a frame, would
  // hold 4096 frames.
  const uint32_t ringFrames = ring->GetBufferSize() / ring->GetFormat().nBlockAlign;
  const uint32_t block = 44100 * Torv::cTorvDirectSoundSystem::kRenderPeriodMs / 1000;
  // Pairs with the extra advance after the loop: the frames dropped here equal those added there,
  // so the file keeps the requested length.
  ring->DropNextFrames(ringFrames);
  if (!ring->SetCaptureFile(file, format)) {
    VeskShutdown();
    return 1;
  }
  size_t next = 0;
  for (uint64_t done = 0; done < frames;) {
    // Sends whatever is due by now. Steps end at the next event's frame, so an event goes out
    // exactly on it. One at or beyond the end of the render is not sent.
    for (; next < events.size() && events[next].mFrame <= done; ++next) {
      Send(events[next]);
      std::printf("event %s at %llu\n", events[next].mName.c_str(), (unsigned long long)done);
    }
    uint64_t until = next < events.size() ? std::min(frames, events[next].mFrame) : frames;
    // Events still waiting lie after done, so the step is at least one frame and the loop ends.
    // With a block of 441, done at 882 and an event at 1000, the step is 118 and the event is sent
    // next time round.
    uint32_t step = uint32_t(std::min<uint64_t>(until - done, block));
    ring->AdvanceFrames(step);
    system->Update();
    done += step;
    // Stored after Update, so during a step the clock shows the time at which that step began.
    gRendered = done;
  }
  ring->AdvanceFrames(ringFrames);
  VeskShutdown();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  int waitMs = 500;
  // A negative value means no length was given, which keeps "--frames 0" usable as a real length.
  long long renderFrames = -1;
  uint32_t seed = 1;
  std::string folder, output, captureFile, captureFormat, renderFile;
  std::vector<tEvent> events;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      Usage(stdout);
      return 0;
    } else if (a == "--wait" && i + 1 < argc) {
      waitMs = std::atoi(argv[++i]);
    } else if (a == "--render" && i + 1 < argc) {
      renderFile = argv[++i];
    } else if (a == "--frames" && i + 1 < argc) {
      renderFrames = std::atoll(argv[++i]);
    } else if (a == "--seed" && i + 1 < argc) {
      seed = uint32_t(std::strtoul(argv[++i], nullptr, 10));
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
      // The first plain argument is the folder; those after it are events.
      folder = a;
    } else {
      events.push_back(ParseEvent(a));
      // Checked here because Send copies the values into an array of this fixed size.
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
  if (!renderFile.empty()) {
    if (!output.empty() || !captureFile.empty()) {
      std::fprintf(stderr, "vskplay: --render makes its own output\n");
      return 2;
    }
    if (captureFormat.empty()) captureFormat = EndsWithWav(renderFile) ? "wav" : "f32";
    Torv::eCaptureFileFormat format;
    if (!Torv::ParseCaptureFileFormat(captureFormat, &format)) {
      std::fprintf(stderr, "vskplay: unknown capture format %s\n", captureFormat.c_str());
      return 2;
    }
    uint64_t last = 0;
    for (const tEvent& e : events) last = std::max(last, e.mFrame);
    // Two seconds are 88200 frames, so a last event at frame 44100 gives a render of 132300
    // frames, three seconds. With no events, last stays 0.
    uint64_t frames = renderFrames >= 0 ? uint64_t(renderFrames) : last + 2 * 44100;
    return RenderOffline(folder, events, frames, renderFile, format, seed);
  }
  // Live play has no frame position to send at, so a timed event is refused before anything
  // starts.
  for (const tEvent& e : events) {
    if (e.mbTimed) {
      std::fprintf(stderr, "vskplay: an event at a frame needs --render: %s@%llu\n",
                   e.mName.c_str(), (unsigned long long)e.mFrame);
      return 2;
    }
  }
  if (!captureFile.empty()) {
    if (output.empty()) output = "capture";
    if (output != "capture") {
      std::fprintf(stderr, "vskplay: --capture-file needs the capture output\n");
      return 2;
    }
    if (captureFormat.empty()) captureFormat = EndsWithWav(captureFile) ? "wav" : "f32";
    // Live capture hands the format on as text through the environment, so the name is compared
    // here instead of being parsed into the enum as for a render.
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
  // Replaces a value already in the environment; without --output that value, or the library's
  // default, stays in force. It has to be set before VeskInit starts the output.
  if (!output.empty()) setenv("VESK_AUDIO_OUTPUT", output.c_str(), 1);
  VeskInit(folder.c_str(), nullptr);
  for (const tEvent& e : events) {
    Send(e);
    std::printf("event %s\n", e.mName.c_str());
    // Also follows the last event, giving it time to sound before the shutdown. A negative wait
    // counts as 0.
    std::this_thread::sleep_for(std::chrono::milliseconds(waitMs < 0 ? 0 : waitMs));
  }
  VeskShutdown();
  return 0;
}
