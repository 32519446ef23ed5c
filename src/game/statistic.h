#pragma once
// GStatistic: the usage tracker. When the main script's gSendTrackerReport is 1 it reports
// game sessions ("cmd=startgame") and finished levels ("cmd=endlevel") as HTTP GET requests
// to "<trackerurl>gametrack/Track?<query>", the base address taken from the setting
// "trackerurl" (nothing is sent while it is empty), every query value URL-encoded. It keeps
// the per-level counters in the scripts through their "LevelStatistic" function and forwards
// scores to the hiscore client whether it is enabled or not.
#include <functional>
#include <memory>

#include "core/base/random.h"
#include "core/base/str.h"
#include "core/net/http.h"

class TScript;

// What the tracker needs of the player profile.
class GStatisticProfile {
 public:
  virtual ~GStatisticProfile() = default;
  // The current player's integer value of the key, or the default.
  virtual int GetUserInt(const str& key, int def) = 0;
  virtual int GetTotalScore() = 0;
  virtual void Save() = 0;
};

// Submits a score (per-player flag, game data text) to the hiscore client.
using GScoreSubmitter = std::function<void(int score, bool perPlayer, const str& gameData)>;

// The text with every byte but letters, digits and "-_.~" as %XX.
str UrlEncode(const str& text);

class GStatistic {
 public:
  // Value numbers of SetValue.
  static constexpr int kValueCount = 11;

  // Built on first use, bound to the game's main script and the player profile.
  static GStatistic& Instance();
  // Binds the five script functions in the script (which must outlive the tracker when
  // unbind is set).
  explicit GStatistic(TScript* script, bool unbind = true);
  ~GStatistic();
  GStatistic(const GStatistic&) = delete;
  GStatistic& operator=(const GStatistic&) = delete;
  // A new run on another script: binds the five functions there and forgets the session,
  // the level, the pauses and whether reports are enabled.
  void Attach(TScript* script);

  // Decided at the first call from gSendTrackerReport (exactly 1 enables).
  bool IsEnabled();
  bool IsLevelRunning() const { return mLevelRunning; }
  bool IsSessionStarted() const { return mSessionStarted; }
  // With skip 0, the value of number 0..10 for the next level report.
  void SetValue(int skip, int number, int value);
  void OnLevelStart(int level);
  // 0 or 1 for a finished level, 2 for one left unfinished.
  void OnLevelEnd(int cause);
  void OnPause(bool on);
  // The scripts' "LevelStatistic"(level, kind, operation, value); operation 1 of a kind other
  // than 4 passes 1. A failing call is fatal.
  int LevelStatistic(int level, int kind, int operation, int value);

  // The script functions.
  void OnGameSessionStart();
  void OnGameStart();
  void OnSessionEnd();
  void KeepScore(int score, int g1, int g2, int g3);

  void SetProfile(GStatisticProfile* profile) { mProfile = profile; }
  // Null restores the default, the game's hiscore client.
  void SetScoreSubmitter(GScoreSubmitter submitter);
  TRandom& Random() { return mRandom; }
  // The address of the last request handed to the HTTP client (empty before).
  const str& LastRequest() const { return mLastRequest; }
  int GetSession() const { return mStart.session; }
  int GetPauseTotal() const { return mPauseTotal; }
  TSimpleHttp& Http() { return mHttp; }

 private:
  struct StartRecord {
    int id = 0, session = 0, time = 0;
    str name, var, ver;
    int api = 0;
  };
  struct LevelRecord {
    int id = 0, session = 0, level = 0, btime = 0, etime = 0, bscore = 0, escore = 0;
    int endcause = 0, prevtime = 0, pausetime = 0;
    int readBack[3] = {0, 0, 0};
    int values[kValueCount] = {};
  };
  static int NowSeconds();
  void Bind();
  void Send(const str& query);

  TScript* mScript;
  bool mUnbind;
  bool mSessionStarted = false;
  bool mLevelRunning = false;
  int mEnabled = 0;
  bool mPaused = false;
  int mPauseStart = 0;
  int mPauseEnd = 0;
  int mPauseTotal = 0;
  StartRecord mStart;
  LevelRecord mLevel;
  TSimpleHttp mHttp;
  TRandom mRandom;
  GStatisticProfile* mProfile = nullptr;
  GScoreSubmitter mSubmitter;
  str mLastRequest;
  bool mWarnedNoAddress = false;
};
