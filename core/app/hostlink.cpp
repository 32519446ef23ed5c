/*
 * Keeps one process-wide link state and changes it from two sides: numbered frames from the host
 * and key changes from the game. HostLinkPumpStep polls the channel and writes each request into
 * the game state as "windowmessage"; the handler's Set passes it to HostRequest, while the game's
 * own keys become command texts sent through SendHostMessage. Restart and menu requests wait as
 * flags until a Query method takes them. Pausing and muting have several independent sources, so
 * the volume is worked out from all the flags together in MuteRule. The handler stays passive
 * until a mode is switched on.
 */
#include "core/app/hostlink.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/base/debuglog.h"
#include "core/base/event.h"
#include "core/app/eventpump.h"
#include "core/app/platform.h"
#include "core/app/platformdata.h"
#include "platform/events.h"
#include "platform/hostchannel.h"
#include "platform/platform.h"

namespace {

HostLinkState& State() {
  static HostLinkState state;
  return state;
}

HostTickSource g_tickSource = nullptr;
// Tells "no host was wanted" from "the host is missing": with no channel, HostWindowAlive is true
// only while this is false.
bool g_channelAsked = false;  // "-wnd=" or "--axtest" attached a channel

// Unsigned milliseconds, so a difference stays right when the counter wraps: from 0xFFFFFF00 to
// 0x100 is 512.
uint32_t Tick() { return g_tickSource ? g_tickSource() : platform::TimeGetTime(); }

bool AnyMode() { return State().modeA || State().modeB; }

// Looks at the stored command line, not at the modes: "-pq=" switches on the first mode, but its
// command texts are not posted.
bool HostWindowMode() { return CommandLineHas("-pq="); }

long GameSeconds() { return static_cast<long>(State().gameClock.GetTime() / 1000); }

// One reason is enough for silence, so host request 3 does not bring the sound back while the game
// is paused. An inactive game counts only in the first mode.
void MuteRule() {
  HostLinkState& s = State();
  bool down = s.hostMuted || s.pausedByGame || s.hostPaused || s.gameMuted ||
              (s.modeA && !s.gameActive);
  // volumeSaved limits the save to the change from loud to silent. Saving again while silent would
  // store 0 and lose the player's volume.
  if (down && !s.volumeSaved) {
    s.savedVolume = GetGameVolume();
    s.volumeSaved = true;
    SetGameVolume(0.0f);
  } else if (!down && s.volumeSaved) {
    SetGameVolume(s.savedVolume);
    s.volumeSaved = false;
    s.savedVolume = 0.0f;
  }
}

void HostPause() {
  HostLinkState& s = State();
  // A repeated pause must not move hostPauseStart, or the time already spent held would drop out
  // of the total.
  if (s.hostPaused) return;
  s.hostPaused = true;
  s.hostPauseStart = Tick();
  // Both kinds of pause share one clock, so whichever comes second finds it stopped and leaves it
  // alone.
  if (!s.pausedByGame) {
    s.gameClock.Pause();
    if (TPlatform* p = TPlatform::GetInstance()) p->SetDisplayFlag(false);
  }
}

void HostResume() {
  HostLinkState& s = State();
  if (!s.hostPaused) return;
  s.hostPaused = false;
  s.totalPausedTime += Tick() - s.hostPauseStart;
  s.hostPauseStart = 0;
  // If the game has paused itself in the meantime, the clock stays stopped and
  // SetPausedByGame(false) starts it later.
  if (!s.pausedByGame) {
    s.gameClock.Resume();
    if (TPlatform* p = TPlatform::GetInstance()) {
      TPlatformData* impl = p->Impl();
      if (impl) p->SetCursor(impl->cursorTexture, impl->cursorHotX, impl->cursorHotY, false);
      p->SetDisplayFlag(true);
    }
  }
}

// A negative interval means a break is never due. The comparison is strict and in whole seconds:
// with 120, second 120 is still too early and second 121 is due.
bool BreakDue() {
  const HostLinkState& s = State();
  if (s.breakInterval < 0) return false;
  return GameSeconds() > s.breakInterval;
}

// Requests 1 and 8 only set flags, which the game takes when it calls QueryJumpToMenu or
// QueryRestartMode. An unknown number changes no flag.
void HostRequest(int number) {
  HostLinkState& s = State();
  switch (number) {
    case 1: s.menuRequested = true; break;
    case 2: s.hostMuted = true; break;
    case 3: s.hostMuted = false; break;
    case 4:
      if (HostWindowMode()) platform::ReleaseCapture();
      HostPause();
      break;
    case 7:
      s.gameActive = true;
      // Zero stands for "none sent yet", so the first score of the new game passes the throttle at
      // once.
      s.lastScoreBroadcast = 0;
      // Has to be cleared before HostResume, which would otherwise leave the clock and the display
      // flag as they are.
      s.pausedByGame = false;
      HostResume();
      s.gameClock.Reset(0);
      s.gameClock.Resume();
      s.breakCounter = 0;
      // A start that follows a taken menu request begins from the menu and asks for no restart.
      // The flag is used up here, so the next request 7 does ask for one.
      if (s.breakPending) {
        s.breakPending = false;
      } else {
        s.restartRequested = true;
      }
      break;
    case 8: s.restartRequested = true; break;
    case 5:
    case 6:
    case 9:
    case 10: HostResume(); break;
    default: break;
  }
  MuteRule();
}

void LoadBroadcast(int percent) {
  HostLinkState& s = State();
  if (!s.modeA || s.sessionReadySent) return;
  percent = std::max(0, std::min(100, percent));
  str text = str::Format("LoadBroadcast(\"<data><percentcomplete>%d</percentcomplete></data>\")",
                         percent);
  // In the first mode this also holds the game until the host sends a resuming request (5, 6, 7, 9
  // or 10).
  SendHostMessage(text.CStr(), true);
}

void SessionReady() {
  HostLinkState& s = State();
  if (s.sessionReadySent) return;
  // Besides keeping the notice to one per run, this flag ends the load broadcasts.
  s.sessionReadySent = true;
  SendHostMessage("SessionReady(\"<data></data>\")", true);
}

// A value pasted into a host message: the message is a quoted text holding XML, so the
// XML specials, the quote and the backslash go as character references, and control
// characters (which XML cannot carry) are dropped.
std::string HostMessageValue(const char* value) {
  std::string out;
  for (const char* p = value ? value : ""; *p; ++p) {
    // Unsigned, because bytes from 0x80 up could be negative as plain char and fail the 0x20 test
    // below; UTF-8 text passes unchanged.
    unsigned char c = static_cast<unsigned char>(*p);
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      case '\\': out += "&#92;"; break;
      default:
        if (c >= 0x20 && c != 0x7F) out += static_cast<char>(c);
        break;
    }
  }
  return out;
}

// Of the message builders here, this one alone inserts free text, hence the escaping; the others
// insert only numbers.
void GameReady(const char* mode) {
  str text = str::Format("GameReady(\"<data><mode>%s</mode></data>\")",
                         HostMessageValue(mode).c_str());
  SendHostMessage(text.CStr(), true);
}

void GameBreak() {
  HostLinkState& s = State();
  ++s.breakCounter;
  str text =
      str::Format("GameBreak(\"<data><breakpoint>%d</breakpoint></data>\")", s.breakCounter);
  SendHostMessage(text.CStr(), true);
}

void ScoreBroadcast(int score) {
  HostLinkState& s = State();
  if (!s.gameActive) return;
  uint32_t now = Tick();
  // A score that comes too soon is dropped, not queued: after one sent at 100000, 103000 is
  // dropped and 106000 goes out. The final score goes through ScoreSubmit, which has no throttle.
  if (s.lastScoreBroadcast != 0 && now - s.lastScoreBroadcast < 5000) return;
  s.lastScoreBroadcast = now;
  str text = str::Format("ScoreBroadcast(\"<game><score>%ld</score><time>%ld</time></game>\")",
                         static_cast<long>(score), GameSeconds());
  SendHostMessage(text.CStr(), false);
}

void ScoreSubmit(int score) {
  HostLinkState& s = State();
  str text;
  // Only this form carries the level pair and sets scoreSubmitted, which the "restartbutton" key
  // needs before it sends anything.
  if (s.modeB) {
    text = str::Format(
        "ScoreSubmit(\"<game><score>%ld</score><time>%ld</time><level>%d</level>"
        "<sublevel>%d</sublevel></game>\")",
        static_cast<long>(score), GameSeconds(), s.level, s.sublevel);
    s.scoreSubmitted = true;
  } else {
    text = str::Format("ScoreSubmit(\"<game><score>%ld</score><time>%ld</time></game>\")",
                       static_cast<long>(score), GameSeconds());
  }
  SendHostMessage(text.CStr(), false);
}

void GameEnd() {
  SendHostMessage("GameEnd(\"<gamedata></gamedata>\")", true);
  // Must follow the send, because SendHostMessage sets gameActive in "-pq=" mode. In the first
  // mode the cleared flag then silences the game.
  State().gameActive = false;
  MuteRule();
}

void SetPausedByGame(bool paused) {
  HostLinkState& s = State();
  if (paused == s.pausedByGame) return;
  s.pausedByGame = paused;
  // While the host holds the game only the flag changes: the clock is stopped already, no
  // GamePause goes out, and HostResume reads the flag later.
  if (!s.hostPaused) {
    if (paused) {
      s.gameClock.Pause();
    } else {
      s.gameClock.Resume();
    }
    if (s.modeB) {
      SendHostMessage(
          paused ? "GamePause(\"<data>true</data>\")" : "GamePause(\"<data>false</data>\")", false);
    }
  }
  MuteRule();
}

// "-com_interval" followed by one separator and a number; -1 unless digits follow.
int ReadBreakInterval(const char* commandLine) {
  const char* p = std::strstr(commandLine, "-com_interval");
  if (!p) return -1;
  // Steps over the 13 characters of the switch name. In "-com_interval=120" this lands on "=", and
  // the end test before the next step keeps the pointer inside the text. A minus sign is no digit,
  // so "=-5" also gives -1.
  p += 13;
  if (*p == '\0') return -1;
  ++p;
  if (!std::isdigit(static_cast<unsigned char>(*p))) return -1;
  return std::atoi(p);
}

int GetStateInt(const char* key) {
  TGameState* gs = GetGameState();
  return gs ? std::atoi(gs->GetState(key).CStr()) : 0;
}

// Each call registers one more handler. They all share State(); only ruv_ belongs to the single
// handler.
void Enable() {
  SetHostPausedTimeSource(&GetHostPausedTime);
  EnsureGameState();
  RegisterHandler(new TQelOrvexHandler());
}

}  // namespace

// --- TQelOrvexHandler ------------------------------------------------------------------------

bool TQelOrvexHandler::Set(const char* key, const char* value) {
  // True claims the key, so the game state's own rule for it does not run as well; false lets that
  // go on.
  if (!AnyMode()) return false;
  HostLinkState& s = State();
  std::string k = key ? key : "";
  const char* v = value ? value : "";
  if (k == "windowmessage") {
    HostRequest(std::atoi(v));
    return true;
  }
  if (k == "loadbroadcast") {
    // The value is ignored: the startup notice passes 0, and the host is told 100.
    LoadBroadcast(100);
    return true;
  }
  if (k == "sessionready") {
    SessionReady();
    return true;
  }
  if (k == "cmdline") {
    if (s.modeB) {
      // Each "cmdline" replaces the old value, so a line without the switch puts the interval back
      // to -1.
      s.breakInterval = ReadBreakInterval(v);
    } else {
      ruv_ = std::strstr(v, "-ruv") != nullptr;
    }
    return false;
  }
  if (k == "level") {
    s.level = std::atoi(v);
    // The changed half of the pair comes from the value and the other half from the game state, so
    // a submitted score reports both.
    s.sublevel = GetStateInt("sublevel");
    return false;
  }
  if (k == "sublevel") {
    s.level = GetStateInt("level");
    s.sublevel = std::atoi(v);
    return false;
  }
  if (k == "pause") {
    SetPausedByGame(std::atoi(v) != 0);
    return false;
  }
  if (k == "mute") {
    s.gameMuted = std::atoi(v) != 0;
    MuteRule();
    return true;
  }
  if (k == "breaknow") {
    GameBreak();
    return false;
  }
  if (k == "score") {
    ScoreBroadcast(std::atoi(v));
    return false;
  }
  if (k == "gamemode") {
    GameReady(v);
    return false;
  }
  if (k == "gameover") {
    // The score goes out before GameEnd, so the host has it when the game is reported over.
    ScoreSubmit(GetStateInt("score"));
    GameEnd();
    return false;
  }
  if (k == "restartbutton") {
    if (s.modeB && BreakDue() && s.scoreSubmitted) SendHostMessage("Restart", false);
    return false;
  }
  return false;
}

const char* TQelOrvexHandler::Get(const char* key, const char* value) {
  // Shared by all calls: a returned pointer into it holds only until the next answered key, so
  // callers must copy the text.
  static std::string buffer;
  if (!AnyMode() || !key) return value;
  const HostLinkState& s = State();
  if (std::strcmp(key, "systemmode") == 0) {
    if (ruv_) {
      buffer = "ruv";
    } else if (s.modeA) {
      buffer = "qel";
    } else if (s.modeB) {
      buffer = "orvex";
    } else {
      buffer = value ? value : "";
    }
    return buffer.c_str();
  }
  if (std::strcmp(key, "restartbutton") == 0) {
    char text[16];
    std::snprintf(text, sizeof(text), "%d", BreakDue() ? 1 : 0);
    buffer = text;
    return buffer.c_str();
  }
  return value;
}

bool TQelOrvexHandler::QueryRestartMode() {
  if (!AnyMode()) return false;
  HostLinkState& s = State();
  bool was = s.restartRequested;
  s.restartRequested = false;
  // Taking a restart makes the game active again, which lifts the first mode's silence for
  // inactive games.
  if (was) {
    s.gameActive = true;
    MuteRule();
  }
  return was;
}

bool TQelOrvexHandler::QueryJumpToMenu() {
  if (!AnyMode()) return false;
  HostLinkState& s = State();
  bool was = s.menuRequested;
  s.menuRequested = false;
  if (was) {
    // Makes the next request 7 a plain start instead of a restart.
    s.breakPending = true;
    s.gameActive = false;
    MuteRule();
  }
  return was;
}

bool TQelOrvexHandler::QueryMuteGame() { return AnyMode() && State().volumeSaved; }

// Only the host's pause holds the pump; a game that paused itself keeps receiving events.
bool TQelOrvexHandler::Hold() { return AnyMode() && State().hostPaused; }

// --- The link --------------------------------------------------------------------------------

void EnableHostLinkA() {
  State().modeA = true;
  Enable();
}

void EnableHostLinkB() {
  State().modeB = true;
  Enable();
}

bool IsPortalEditionA() { return State().modeA; }
bool IsPortalEditionB() { return State().modeB; }

unsigned GetHostPausedTime() { return AnyMode() ? State().totalPausedTime : 0; }

int PostHostText(const char* text) {
  if (!text) text = "";
  size_t n = std::strlen(text);
  // Adds one for the NUL and seven to round up: 7 characters give 15 / 8 = 1 chunk, 8 give 16 / 8
  // = 2, the second all zeros.
  int chunks = static_cast<int>((n + 1 + 7) / 8);
  platform::HostChannel* channel = platform::GetHostChannel();
  for (int i = 0; i < chunks; ++i) {
    uint8_t bytes[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    size_t start = static_cast<size_t>(i) * 8;
    for (size_t j = 0; j < 8 && start + j < n; ++j) {
      bytes[j] = static_cast<uint8_t>(text[start + j]);
    }
    platform::HostFrame f;
    f.message = platform::kHostMsgUser;
    // Lowest byte first: "Rest" becomes 0x74736552.
    f.wParam = static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
               (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
    f.lParam = static_cast<uint32_t>(bytes[4]) | (static_cast<uint32_t>(bytes[5]) << 8) |
               (static_cast<uint32_t>(bytes[6]) << 16) | (static_cast<uint32_t>(bytes[7]) << 24);
    // A host that is gone drops the post silently; the pump notices the loss.
    if (channel) channel->Post(f);
  }
  return chunks;
}

void SendHostMessage(const char* text, bool pause) {
  HostLinkState& s = State();
  if (HostWindowMode()) {
    s.gameActive = true;
  } else {
    PostHostText(text);
    // The pause is taken at once, without waiting for an answer from the host. The second mode
    // never holds here.
    if (s.modeA && pause) HostPause();
  }
  MuteRule();
}

const HostLinkState& GetHostLinkState() { return State(); }

// --- Entry and pump hooks --------------------------------------------------------------------

bool AttachHostWindow(const char* commandLine) {
  std::string spec = platform::HostChannelSpec(commandLine);
  std::unique_ptr<platform::HostChannel> channel = platform::OpenHostChannel(spec);
  // Set even when opening fails, so that HostWindowAlive then reports the host as missing.
  g_channelAsked = true;
  if (!channel) {
    LogPrintf("Host window not found: %s", spec.c_str());
    return false;
  }
  platform::SetHostChannel(std::move(channel));
  return true;
}

void ApplyPortalSwitches(const char* commandLine) {
  if (!commandLine) return;
  // Both tests run, so a line with both switches turns both modes on.
  if (std::strstr(commandLine, "-qel")) EnableHostLinkA();
  if (std::strstr(commandLine, "-orvex")) EnableHostLinkB();
}

void AttachTestHarnessHost() {
  if (platform::GetHostChannel()) return;
  g_channelAsked = true;
  platform::SetHostChannel(
      std::unique_ptr<platform::HostChannel>(new platform::LoopbackHostChannel()));
}

void ApplyHostWindowMode(const char* commandLine) {
  if (commandLine && std::strstr(commandLine, "-pq=")) EnableHostLinkA();
}

bool SendHostWindowMessage(uint32_t message, uint32_t wParam, uint32_t lParam) {
  platform::HostChannel* channel = platform::GetHostChannel();
  if (!channel) return false;
  platform::HostFrame f;
  f.message = message;
  f.wParam = wParam;
  f.lParam = lParam;
  return channel->Post(f);
}

bool SendHostFullScreenRequest(bool full) {
  return SendHostWindowMessage(platform::kHostMsgUser, full ? 1 : 0, 0);
}

void DetachHostWindow() {
  platform::SetHostChannel(nullptr);
  // With this cleared, a missing channel no longer counts as a lost host.
  g_channelAsked = false;
}

bool HostWindowAlive() {
  platform::HostChannel* channel = platform::GetHostChannel();
  if (!channel) return !g_channelAsked;
  return channel->IsAlive();
}

namespace {

// Hands every waiting host request to the game state.
void DeliverHostRequests() {
  platform::HostChannel* channel = platform::GetHostChannel();
  if (!channel) return;
  platform::HostFrame f;
  while (channel->Poll(&f)) {
    // Frames with another message are taken off the channel and dropped.
    if (f.message != platform::kHostMsgUser) continue;
    if (TGameState* gs = GetGameState()) {
      gs->SetStateInt("windowmessage", static_cast<int>(f.wParam));
    }
  }
}

void QuitEvent(TEvent* e) {
  e->type = kEventQuit;
  e->a = e->b = e->c = e->d = 0;
}

}  // namespace

bool HostLinkPumpStep(TEvent* event) {
  // A first-mode game without "-pq=" is not ended here; for it a lost host matters only in the
  // hold loop.
  bool quitOnLoss = State().modeB || HostWindowMode();
  if (quitOnLoss && !HostWindowAlive()) {
    QuitEvent(event);
    return true;
  }
  // Delivered before the hold test, so a waiting pause request takes effect in this same call.
  DeliverHostRequests();
  TGameState* gs = GetGameState();
  while (gs && gs->Hold()) {
    platform::SleepMs(1);
    // A held game whose host went away would wait for ever.
    if (!HostWindowAlive()) {
      QuitEvent(event);
      return true;
    }
    TPlatform* p = TPlatform::GetInstance();
    TPlatformData* impl = p ? p->Impl() : nullptr;
    platform::Message m;
    if (platform::PeekMessage(&m, impl && impl->unicode)) {
      // A termination request (SIGTERM, the desktop session, the close button) ends the
      // program even while the host holds it.
      if (m.kind == platform::MsgKind::kQuit || m.kind == platform::MsgKind::kClose) {
        QuitEvent(event);
        return true;
      }
      if (impl) PlatformWndProc(impl, m);
    }
    // The resume request arrives here and ends the loop.
    DeliverHostRequests();
  }
  return false;
}

void SendStartupNotices(unsigned pauseMs) {
  TGameState* gs = GetGameState();
  if (gs) gs->SetStateInt("loadbroadcast", 0);
  // The pause spaces the two notices for a listener; with no handler nobody hears them.
  if (gs && !GameStateHandlers().empty()) platform::SleepMs(pauseMs);
  // Has to come second, since SessionReady shuts off LoadBroadcast.
  if (gs) gs->SetStateInt("sessionready", 0);
}

void SetHostTickSourceForTesting(HostTickSource source) { g_tickSource = source; }

void ResetHostLinkForTesting() {
  State() = HostLinkState();
  g_channelAsked = false;
  platform::SetHostChannel(nullptr);
}
