/*
 * Collects figures about play sessions and levels and sends them as web queries, and passes scores
 * on to a hiscore client. OnGameSessionStart clears the records and picks a session number,
 * OnGameStart adds the player id and sends the first query, and OnLevelStart copies both into the
 * level record that OnLevelEnd completes and sends. The calls rely on that order. Reports depend
 * on a script global that IsEnabled reads once, whereas KeepScore works without it.
 */
#include "src/game/statistic.h"

#include <cmath>
#include <vector>

#include "core/base/clock.h"
#include "core/base/debuglog.h"
#include "core/base/settings.h"
#include "core/net/hiscores.h"
#include "core/script/luabind.h"
#include "core/script/script.h"
#include "lua/lua.h"
#include "src/game/application.h"
#include "src/game/corehost.h"
#include "src/game/profile.h"
#include "src/game/scriptcall.h"

namespace {

constexpr const char* kTrackPath = "gametrack/Track";

// Query numbers of the value numbers 0..9 (misc1..misc10); 10 is elives.
constexpr int kMiscOfValue[10] = {5, 10, 1, 6, 3, 2, 7, 8, 9, 4};

// Builds "key=value" pairs joined by "&" in the order of the Add calls. Only values are encoded,
// so a key must consist of plain characters.
class TQuery {
 public:
  TQuery& Add(const char* key, const str& value) {
    if (!text_.IsEmpty()) text_ = text_ + "&";
    text_ = text_ + key + "=" + UrlEncode(value);
    return *this;
  }
  TQuery& Add(const char* key, int value) { return Add(key, str::Format("%d", value)); }
  const str& Text() const { return text_; }

 private:
  str text_;
};

// The application's hiscore client when there is one, so the hiscore screen shows the score
// at once and no second client saves over the first one's list.
void DefaultSubmit(int score, bool perPlayer, const str& gameData) {
  // Looked up on each call, so an application that appears later is used from then on.
  GApplication* app = GetApplication();
  if (TVnHiscores* client = app ? app->GetHiscores() : nullptr) {
    client->SubmitScore(score, perPlayer, gameData);
    return;
  }
  // Created by the first score that finds no application client, then kept for the rest of the
  // process.
  static TVnHiscores hiscores(true);
  hiscores.SubmitScore(score, perPlayer, gameData);
}

}  // namespace

// Works byte by byte: a space becomes %20, and a character of several UTF-8 bytes becomes one
// escape for each byte.
str UrlEncode(const str& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  const char* p = text.CStr();
  for (int i = 0; i < text.Length(); ++i) {
    // Unsigned, because a negative char would give a negative index into kHex. Byte 0xE9 splits
    // into 14 and 9 and gives %E9.
    unsigned char c = static_cast<unsigned char>(p[i]);
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                 c == '-' || c == '_' || c == '.' || c == '~';
    if (plain) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return str(out);
}

namespace {

// The tracker's view of the player profile.
class TPlayerProfileView : public GStatisticProfile {
 public:
  // Asks for the profile instance on every call, so the view holds no state of its own.
  int GetUserInt(const str& key, int def) override { return GPlayerProfile::Instance().GetUserInt(key, def); }
  int GetTotalScore() override { return GPlayerProfile::Instance().GetTotalScore(); }
  void Save() override { GPlayerProfile::Instance().Save(); }
};

}  // namespace

// The first call needs a core host that already has its main script, since the tracker binds its
// functions there at once. The view is declared before the tracker and so outlives it at exit.
GStatistic& GStatistic::Instance() {
  static TPlayerProfileView profile;
  static GStatistic& instance = []() -> GStatistic& {
    // With false the destructor leaves the script alone, so the tracker does not reach for it at
    // process exit.
    static GStatistic tracker(GetCoreHost()->GetMainScript(), false);
    tracker.SetProfile(&profile);
    return tracker;
  }();
  return instance;
}

GStatistic::GStatistic(TScript* script, bool unbind) : mScript(script), mUnbind(unbind) {
  // Seeded from the clock so that session numbers differ between runs.
  mRandom.Seed(AppTimeNow());
  Bind();
}

// Moves the tracker to another script and forgets the running session. The profile, the score
// submitter and the random sequence are kept.
void GStatistic::Attach(TScript* script) {
  mScript = script;
  mSessionStarted = mLevelRunning = mPaused = false;
  // 0 means undecided, so the new script's own switch is read at the next check.
  mEnabled = 0;
  mPauseStart = mPauseEnd = mPauseTotal = 0;
  mStart = StartRecord();
  mLevel = LevelRecord();
  mLastRequest = str();
  mWarnedNoAddress = false;
  Bind();
}

void GStatistic::Bind() {
  if (!mScript) return;
  lua_State* L = mScript->GetState();
  // The bindings hold a pointer to this object, so it must outlive the script's use of them or
  // unbind them in its destructor.
  LuaBindMember(L, "CPP_StatisticOnGameSessionStart", this, &GStatistic::OnGameSessionStart);
  LuaBindMember(L, "CPP_StatisticOnGameStart", this, &GStatistic::OnGameStart);
  LuaBindMember(L, "CPP_StatisticOnSessionEnd", this, &GStatistic::OnSessionEnd);
  LuaBindMember(L, "CPP_StatisticOnPause", this, &GStatistic::OnPause);
  LuaBindMember(L, "CPP_StatisticKeepScore", this, &GStatistic::KeepScore);
}

GStatistic::~GStatistic() {
  if (!mScript || !mUnbind) return;
  lua_State* L = mScript->GetState();
  // These names must match the ones in Bind; one left out would stay bound to a destroyed object.
  for (const char* name : {"CPP_StatisticOnGameSessionStart", "CPP_StatisticOnGameStart",
                           "CPP_StatisticOnSessionEnd", "CPP_StatisticOnPause",
                           "CPP_StatisticKeepScore"}) {
    LuaUnbind(L, name);
  }
}

// The clock counts milliseconds and the fraction is dropped: 12999 gives 12.
int GStatistic::NowSeconds() { return static_cast<int>(AppTimeNow() / 1000u); }

// The answer is kept as 1 or -1, so a later change of the global has no effect until Attach. The
// script must have set it before the first call that asks.
bool GStatistic::IsEnabled() {
  if (mEnabled == 0) {
    double v = mScript ? mScript->GetGlobalNumber("gSendTrackerReport") : 0;
    mEnabled = v == 1 ? 1 : -1;
  }
  return mEnabled == 1;
}

void GStatistic::SetValue(int skip, int number, int value) {
  // A non-zero skip or a number outside the array changes nothing.
  if (skip != 0 || number < 0 || number >= kValueCount) return;
  // OnLevelStart does not clear these values, so one set in an earlier level of the session stays
  // until it is overwritten.
  mLevel.values[number] = value;
}

// Calls the script function of the same name. The callers here use operation 0 to read a figure
// and 1 to update it; kinds 1 to 3 count events and kind 4 holds playing time.
int GStatistic::LevelStatistic(int level, int kind, int operation, int value) {
  if (!mScript) return 0;
  // An update of a counter goes in steps of one; only the time takes the caller's amount.
  if (operation == 1 && kind != 4) value = 1;
  lua_State* L = mScript->GetState();
  int top = lua_gettop(L);
  lua_pushstring(L, "LevelStatistic");
  lua_gettable(L, LUA_GLOBALSINDEX);
  for (int v : {level, kind, operation, value}) lua_pushnumber(L, v);
  // Starts as failed, so that just a completed call can change it to success.
  int status = 1;
  try {
    status = mScript->RunFunction(4, 1);
  } catch (...) {
    status = 1;
  }
  if (status != 0) {
    lua_settop(L, top);
    FatalCannotRunFunction("LevelStatistic");
    return 0;
  }
  // Stricter than ScriptToInt alone, which would turn the string "12" into 12; here anything but a
  // real number counts as 0.
  int result = lua_type(L, -1) == LUA_TNUMBER ? ScriptToInt(mScript, -1) : 0;
  lua_settop(L, top);
  return result;
}

void GStatistic::OnGameSessionStart() {
  // A repeated start within a running session is ignored, which keeps its number and start time.
  if (!IsEnabled() || mSessionStarted) return;
  mSessionStarted = true;
  mStart = StartRecord();
  mLevel = LevelRecord();
  str postfix = mScript ? mScript->GetGlobalString("gGameVersionPostfix") : str();
  // For a draw from 0 up to but not including 1 the result lies between 1 and 2147483646, so it
  // fits an int and is not 0. A draw of 0.5 gives 1073741824.
  mStart.session = static_cast<int>(mRandom.NextReal53() * 2147483646.0) + 1;
  mStart.time = NowSeconds();
  mStart.name = "MeadowEmpress";
  mStart.var = "main";
  mStart.ver = str("1.0.0.22") + postfix;
  mStart.api = 1;
}

void GStatistic::OnGameStart() {
  // Has to come after OnGameSessionStart, which resets the record and with it the id. It is read
  // even when reports are off.
  mStart.id = mProfile ? mProfile->GetUserInt("uniq_id", 0) : 0;
  if (!IsEnabled()) return;
  TQuery q;
  q.Add("cmd", "startgame")
      .Add("id", mStart.id)
      .Add("session", mStart.session)
      .Add("time", mStart.time)
      .Add("name", mStart.name)
      .Add("var", mStart.var)
      .Add("ver", mStart.ver)
      .Add("api", mStart.api);
  Send(q.Text());
}

void GStatistic::OnSessionEnd() {
  // Only the flag is cleared; the records stay until the next session start replaces them.
  if (IsEnabled() && mSessionStarted) mSessionStarted = false;
}

void GStatistic::KeepScore(int score, int g1, int g2, int g3) {
  // Scores of zero or less are not submitted.
  if (score <= 0) return;
  // The three numbers travel as one text, such as "g1=3;g2=0;g3=12;".
  str data = str::Format("g1=%d;g2=%d;g3=%d;", g1, g2, g3);
  if (mSubmitter) {
    mSubmitter(score, true, data);
  } else {
    DefaultSubmit(score, true, data);
  }
}

void GStatistic::SetScoreSubmitter(GScoreSubmitter submitter) { mSubmitter = std::move(submitter); }

void GStatistic::OnLevelStart(int level) {
  // These three are reset even when reports are off, so a pause of the previous level does not
  // count in this one.
  mLevelRunning = true;
  mPauseTotal = 0;
  mPaused = false;
  if (!IsEnabled()) return;
  mLevel.id = mStart.id;
  mLevel.session = mStart.session;
  mLevel.level = level;
  // Level times are seconds since the session started, not clock times.
  mLevel.btime = NowSeconds() - mStart.time;
  mLevel.bscore = mProfile ? mProfile->GetTotalScore() : 0;
  // Reads the time stored by earlier attempts. OnLevelEnd adds this attempt only after the level,
  // so it is not included.
  mLevel.prevtime = LevelStatistic(level, 4, 0, 1);
  LevelStatistic(level, 1, 1, 1);
}

void GStatistic::OnPause(bool on) {
  if (!IsEnabled()) return;
  int now = NowSeconds();
  if (on) {
    mPauseStart = now;
    mPaused = true;
  } else {
    // A pause from second 100 to 130 adds 30. Clearing mPaused below keeps a second end from
    // adding the same pause again.
    mPauseEnd = now;
    // An end without a begun pause adds nothing.
    if (mPaused) mPauseTotal += now - mPauseStart;
    mPaused = false;
  }
}

void GStatistic::OnLevelEnd(int cause) {
  mLevelRunning = false;
  if (!IsEnabled()) return;
  const int level = mLevel.level;
  // Causes 0 and 1 each have their own counter; any other cause is reported in the query but not
  // counted.
  if (cause == 0) LevelStatistic(level, 2, 1, 1);
  if (cause == 1) LevelStatistic(level, 3, 1, 1);
  mLevel.etime = NowSeconds() - mStart.time;
  mLevel.escore = mProfile ? mProfile->GetTotalScore() : 0;
  mLevel.endcause = cause;
  mLevel.pausetime = mPauseTotal;
  // Read after the updates above, so these figures include the level that has just ended.
  mLevel.readBack[0] = LevelStatistic(level, 1, 0, 1);
  mLevel.readBack[1] = LevelStatistic(level, 3, 0, 1);
  mLevel.readBack[2] = LevelStatistic(level, 2, 0, 1);
  // Stores the time without pauses: from 40 to 100 with 15 seconds paused gives 45.
  LevelStatistic(level, 4, 1, mLevel.etime - mLevel.btime - mLevel.pausetime);
  if (mProfile) mProfile->Save();
  TQuery q;
  q.Add("cmd", "endlevel")
      .Add("id", mLevel.id)
      .Add("session", mLevel.session)
      .Add("level", mLevel.level)
      .Add("btime", mLevel.btime)
      .Add("etime", mLevel.etime)
      .Add("bscore", mLevel.bscore)
      .Add("escore", mLevel.escore)
      .Add("blives", 0)
      .Add("elives", mLevel.values[10])
      .Add("endcause", mLevel.endcause)
      .Add("prevtime", mLevel.prevtime)
      .Add("pausetime", mLevel.pausetime);
  // Writes misc1 to misc10 in order by searching the table backwards: misc1 takes value 2 and
  // misc5 takes value 0. The inner loop has no bound of its own and relies on each number from 1
  // to 10 being in the table.
  for (int misc = 1; misc <= 10; ++misc) {
    int number = 0;
    while (kMiscOfValue[number] != misc) ++number;
    q.Add(str::Format("misc%d", misc).CStr(), mLevel.values[number]);
  }
  Send(q.Text());
}

void GStatistic::Send(const str& query) {
  if (!IsEnabled()) return;
  str base = GetSetting("trackerurl", str());
  if (base.IsEmpty()) {
    // Logged once per attached script rather than for every query.
    if (!mWarnedNoAddress) LogPrintf("Usage tracker: the setting \"trackerurl\" is empty; nothing is sent");
    mWarnedNoAddress = true;
    return;
  }
  // The path is appended directly, so the address needs a closing slash. It is not empty here, so
  // the last index is valid.
  if (base.At(static_cast<unsigned>(base.Length() - 1)) != '/') base = base + "/";
  mLastRequest = base + kTrackPath + "?" + query;
  mHttp.SetRequest(mLastRequest, false, nullptr);
  mHttp.Start(1);
}
