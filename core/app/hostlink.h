#pragma once
// The web-portal host link: when the game runs embedded in a portal's page the host (the
// page's player) and the game talk over the host channel (platform/hostchannel.h). The game
// sends short text commands as consecutive 8-byte chunks; the host sends numbered requests,
// which reach the game state as the key "windowmessage". Two portal modes: the first ("-qel",
// also "-pq=") and the second ("-orvex"). The link pauses the game while the host asks for it,
// mutes the sound, keeps its own game clock for the times it reports and counts the time
// spent paused so that the platform clock leaves it out. Main thread only.
#include <cstdint>

#include "core/base/clock.h"
#include "core/app/gamestate.h"
#include "core/base/str.h"

struct TEvent;
class TPlatformData;

// The portal host handler, registered on the game state by EnableHostLinkA/B.
class TQelOrvexHandler : public TGameStateHandler {
 public:
  bool Set(const char* key, const char* value) override;
  const char* Get(const char* key, const char* value) override;
  bool QueryRestartMode() override;
  bool QueryJumpToMenu() override;
  bool QueryMuteGame() override;
  bool Hold() override;

 private:
  bool ruv_ = false;  // "-ruv" on the command line
};

// Switch on the first or second portal mode and register a new handler.
void EnableHostLinkA();
void EnableHostLinkB();
bool IsPortalEditionA();
bool IsPortalEditionB();
// Total paused time in ms while a mode is on, else 0.
unsigned GetHostPausedTime();
// Posts a command text to the host; in the first mode with pause set the host pause follows;
// then the mute rule runs.
void SendHostMessage(const char* text, bool pause);

// Splits a text into the frames that carry it: ceil((n + 1) / 8) chunks of 8 bytes, the last
// holding the NUL. Returns the number of chunks; each goes out as {kHostMsgUser, bytes 0-3,
// bytes 4-7} (little-endian).
int PostHostText(const char* text);

// The link's state, readable for the pump, the display and tests.
struct HostLinkState {
  bool modeA = false, modeB = false;
  bool sessionReadySent = false;
  bool menuRequested = false, restartRequested = false, breakPending = false;
  bool hostMuted = false, gameMuted = false, pausedByGame = false, hostPaused = false;
  bool gameActive = false;
  bool volumeSaved = false;
  float savedVolume = 0.0f;
  bool scoreSubmitted = false;
  int breakCounter = 0;
  uint32_t hostPauseStart = 0, lastScoreBroadcast = 0;
  uint32_t totalPausedTime = 0;
  int level = 0, sublevel = 0;
  int breakInterval = -1;
  TClock gameClock;
};
const HostLinkState& GetHostLinkState();

// --- Engine entry and event pump hooks -------------------------------------------------------
// "-wnd=": opens the host channel it names. False when it names no live host (the entry then
// ends the process with -1).
bool AttachHostWindow(const char* commandLine);
// "-qel" and "-orvex".
void ApplyPortalSwitches(const char* commandLine);
// "--axtest": the game stands for its own host (a loopback channel).
void AttachTestHarnessHost();
// "-pq=": the first portal mode, as "-qel".
void ApplyHostWindowMode(const char* commandLine);
// Posts one message to the host ("-pq=" full-screen requests: kHostMsgUser with wParam 1 or 0;
// forwarded messages). False when there is no host or it is gone.
bool SendHostWindowMessage(uint32_t message, uint32_t wParam, uint32_t lParam);
// "-pq=" full-screen requests: the message above with wParam 1 (full screen) or 0.
bool SendHostFullScreenRequest(bool full);
// Drops the host channel (the end of the engine entry).
void DetachHostWindow();
// True while a host channel exists and its host is there (or no channel was asked for).
bool HostWindowAlive();
// The pump's host step, run at the start of every pump call. Returns true when it filled the
// event: a quit (type 4) once the host of a portal or "-pq=" game is gone, or while holding.
// Delivers each waiting host request to the game state as "windowmessage"; while the
// handlers ask to hold, sleeps 1 ms a turn and keeps delivering requests.
bool HostLinkPumpStep(TEvent* event);
// The pump's first-call notices: "loadbroadcast" 0, a pause of pauseMs, "sessionready" 0.
// The pause is left out when no game-state handler is registered.
void SendStartupNotices(unsigned pauseMs);

// Test seams: the tick source of the throttle and the pause times (null = the platform's
// clock), and a reset of the whole link.
using HostTickSource = uint32_t (*)();
void SetHostTickSourceForTesting(HostTickSource source);
void ResetHostLinkForTesting();
