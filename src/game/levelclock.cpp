// GLevel: the clock, the game modes, the goals, the result and the award.
#include <algorithm>
#include <memory>

#include "core/script/luadata.h"
#include "core/script/luawrap.h"
#include "src/game/corehost.h"
#include "src/game/gamemusic.h"
#include "src/game/level.h"
#include "src/game/levelparts.h"
#include "src/game/levelstats.h"
#include "src/game/mediator.h"
#include "src/game/profile.h"

namespace {
void Sound(const char* name) { GLogicalMediator::Instance().PlaySoundEvent(name, 0.0); }
GGameWndBase* Wnd() { return GLogicalMediator::Instance().GetGameWnd(); }
}  // namespace

// Widens the tick count to 64 bits before multiplying, so a long game cannot overflow an int. The
// division drops the fraction: 149 ticks of 20 ms make 2980 ms and give 2 seconds.
int GLevel::GetElapsedSeconds() const {
  return static_cast<int>(static_cast<long long>(mTickCount) * mTickPeriod / 1000);
}

// Clears both goal flags so that CheckGoals can announce the goals afresh, and enters kRunning,
// the mode from which ClockStep starts watching the time limit.
void GLevel::StartLevel() {
  mGoalReached = false;
  mExpertReached = false;
  mPlayStarted = true;
  mGameMode = GGameMode::kRunning;
  ForEachObject(&GGameObject::Activate);
  if (GGameWndBase* wnd = Wnd()) {
    wnd->RefreshScoreText();
    wnd->SetPaused(0, true);
  }
}

// Also reachable from the main script as CPP_SetLevelPaused. The window takes 1 for pause and -1
// for resume, not a flag.
void GLevel::SetLevelPaused(bool paused) {
  mPaused = paused;
  if (GGameWndBase* wnd = Wnd()) wnd->SetPaused(paused ? 1 : -1, false);
}

// ClockStep counts the 30 down one per step; the step after that finds zero, pays the bonus and
// ends the level.
void GLevel::BeginFinishCountdown() {
  mGameMode = GGameMode::kFinishing;
  mFinishCountdown = 30;
}

// A state machine run once per step: kRunning goes to kTimeAlert and then to kTimeUp, while
// kFinishing runs its own countdown. Modes without a case, such as kMoving and kSelling, fall to
// the default, so the limit is not tested in them.
void GLevel::ClockStep() {
  int elapsed = GetElapsedSeconds();
  switch (mGameMode) {
    case GGameMode::kRunning:
      // The limit is tested before the alert moment, so a step past both goes straight to TimeUp.
      // This also keeps GiveAlertFraction from dividing by zero when the two moments are equal.
      if (elapsed >= mTimeLimit) {
        TimeUp();
      } else if (elapsed >= mAlertMoment) {
        // The mode change makes the hint, the cuckoo and the sound happen once; later steps in
        // kTimeAlert just refresh the tint.
        mGameMode = GGameMode::kTimeAlert;
        GiveAlertFraction();
        ShowHint("time_alert_hint");
        if (GGameWndBase* wnd = Wnd()) wnd->SetChildState("level_timer_kukushka", "kukushka");
        Sound("coocoo_bird");
      }
      break;
    case GGameMode::kTimeAlert:
      if (elapsed >= mTimeLimit) {
        TimeUp();
      } else if (elapsed >= mAlertMoment) {
        GiveAlertFraction();
      }
      break;
    case GGameMode::kFinishing: {
      GLevelStats* stats = GetLevelStats();
      // At most one of the two values is above zero. With a limit of 300, finishing at 280 gives 0
      // late and 20 spare, and finishing at 310 gives 10 and 0.
      if (stats) stats->SetTimeStats(std::max(elapsed - mTimeLimit, 0), std::max(mTimeLimit - elapsed, 0));
      if (mFinishCountdown > 0) {
        --mFinishCountdown;
        break;
      }
      // The bonus comes before the money is read, so it can still lift the result to a higher
      // grade.
      AddTimeBonus();
      int money = stats ? stats->GetMoney() : 0;
      // The higher target is tested first. With targets 100 and 200, money of 150 gives 2; the
      // codes 1, 2 and 3 are those BuildResultText turns into words.
      int result = money >= mExpertTarget ? 3 : money >= mGoalTarget ? 2 : 1;
      GLogicalMediator::Instance().OnLevelEnd(result);
      // A level that is not the hub's current one finishes itself, so the bonus is paid once.
      if (mGameMode != GGameMode::kFinished) FinishLevel(result);
      break;
    }
    default:
      break;
  }
}

void GLevel::TimeUp() {
  mGameMode = GGameMode::kTimeUp;
  Sound("time_up");
  if (mOrders) mOrders->SetOrdersBlocked(true);
}

// Grows from 0 at the alert moment towards 1 at the limit. It works in milliseconds so the tint
// moves between whole seconds: alert 80, limit 100 and a clock of 90.5 s give 10500 / 20 / 1000 =
// 0.525.
void GLevel::GiveAlertFraction() {
  double ms = static_cast<double>(mTickCount) * mTickPeriod;
  double f = (ms - mAlertMoment * 1000.0) / (mTimeLimit - mAlertMoment) / 1000.0;
  GLogicalMediator::Instance().SetAlertTint(static_cast<float>(f));
}

void GLevel::ShowHint(const str& hint) {
  if (GGameWndBase* wnd = Wnd()) wnd->ShowPopupHint(hint);
}

// Each flag lets its announcement through once. Reaching the expert target sets both flags, so a
// jump past both targets shows the expert hint alone, though with both particles.
void GLevel::CheckGoals() {
  GLevelStats* stats = GetLevelStats();
  if (!stats) return;
  int money = stats->GetMoney();
  GGameWndBase* wnd = Wnd();
  if (!mExpertReached && money >= mExpertTarget) {
    mExpertReached = true;
    mGoalReached = true;
    Sound("score_gain_guru1");
    ShowHint("expert_reached_hint");
    if (wnd) {
      wnd->StartParticle("status_goal_reached_particle");
      wnd->StartParticle("status_expert_reached_particle");
    }
    return;
  }
  if (!mGoalReached && money >= mGoalTarget) {
    mGoalReached = true;
    ShowHint("goal_reached_hint");
    if (wnd) wnd->StartParticle("status_goal_reached_particle");
  }
}

// Pays for whole seconds left: 12 seconds at a score of 5 add 60. Less than one second pays
// nothing.
void GLevel::AddTimeBonus() {
  int remaining = mTimeLimit - GetElapsedSeconds();
  if (remaining < 1) return;
  int perSecond = GetProductScore("bonus_time");
  if (GLevelStats* stats = GetLevelStats()) stats->AddMoneyOfKind(remaining * perSecond, 1);
}

void GLevel::PlayAmbientSound() {
  if (mAmbientSounds.empty()) return;
  size_t i = static_cast<size_t>(mRandom.NextReal53() * static_cast<double>(mAmbientSounds.size()));
  // Keeps the index inside the list should the scaled random number reach its size.
  if (i >= mAmbientSounds.size()) i = mAmbientSounds.size() - 1;
  GLogicalMediator::Instance().PlaySoundEvent(mAmbientSounds[i].name, 0.0);
  // The delay is added, not assigned, so a countdown that has run below zero carries its
  // remainder: -2 plus 500 gives 498.
  mAmbientCountdown += mAmbientSounds[i].delay;
}

// Reads the result back from the stats, so FinishLevel must store it first. Without stats the
// result is empty and both guru marks are 0.
str GLevel::BuildResultText() {
  GLevelStats* stats = GetLevelStats();
  int result = stats ? stats->GetResult() : 0;
  str text;
  switch (result) {
    case 1:
      text = "LevelResult = 'low_score';";
      break;
    case 2:
      text = "LevelResult = 'win';";
      break;
    case 3:
      text = "LevelResult = 'expert';";
      break;
    default:
      text = "LevelResult = '';";
      break;
  }
  bool guru2 = stats && stats->IsGuru2();
  bool guru1 = stats && stats->IsGuru1();
  text += str::Format(" LevelGuru = { guru1=%d, guru2=%d };", guru1 ? 1 : 0, guru2 ? 1 : 0);
  return text;
}

int GLevel::MedalMark(const char* name, int fallback) {
  std::unique_ptr<TLuaTable> data(mScript.GetGlobalTable("LevelData"));
  std::unique_ptr<TLuaTable> level(data ? data->GetTable("level") : nullptr);
  std::unique_ptr<TLuaTable> medals(level ? level->GetTable("medals") : nullptr);
  double v = medals ? medals->GetNumber(name, fallback) : fallback;
  // The range is checked before the cast because converting an out-of-range double to int is
  // undefined. NaN fails the comparisons too and yields the fallback.
  return (v >= -2147483648.0 && v <= 2147483647.0) ? static_cast<int>(v) : fallback;
}

str GLevel::BuildMedalText() {
  GLevelStats* stats = GetLevelStats();
  // Without marks the goal and the expert target stand for bronze and gold.
  int bronze = MedalMark("bronze", mGoalTarget);
  // Gold is read before silver because it serves as the fallback for silver.
  int gold = MedalMark("gold", mExpertTarget);
  int silver = MedalMark("silver", gold);
  return str::Format("LevelMedals = { money=%d, bronze=%d, silver=%d, gold=%d }; ", stats ? stats->GetMoney() : 0,
                     bronze, silver, gold);
}

// Hands out the award as well as describing it, so each call adds the units or accessories again;
// FinishLevel calls it once per win.
str GLevel::BuildLevelAward() {
  GLevelStats* stats = GetLevelStats();
  bool guru = stats && (stats->IsGuru2() || stats->IsGuru1());
  if (!guru || mGuruAwardCount <= 0 || mGuruAwardName.IsEmpty()) return "LevelAward = nil; ";
  if (mGuruAwardName == "ground") {
    GGameObject* heap = nullptr;
    if (FindObject("heapground_1", &heap)) {
      if (heap->IsKindOf(GTypeId::GHeapGround)) heap->AddUnits(mGuruAwardCount);
      if (heap->IsKindOf(GTypeId::GHeapPot)) heap->AddUnits(mGuruAwardCount);
    }
  } else if (mGuruAwardName == "cola") {
    GGameObject* fridge = nullptr;
    if (FindObject("refrigerator_1", &fridge)) fridge->AddUnits(mGuruAwardCount);
  } else if (mAccessories) {
    mAccessories->Add(mGuruAwardName, mGuruAwardCount);
  }
  return "LevelAward = { vstate=" + LuaQuote(mGuruAwardName) + str::Format(", count=%d }; ", mGuruAwardCount);
}

void GLevel::FinishLevel(int result) {
  GLevelStats* stats = GetLevelStats();
  if (stats) {
    stats->SetResult(result);
    stats->SetResultText(BuildResultText());
  }
  if (result == 2 || result == 3) {
    Sound("level_complete");
    // The award is granted before SaveLevelBlock, so the heaps, the fridge and the accessories are
    // written with it included.
    str award = BuildLevelAward();
    if (stats) stats->SetResultText(award + stats->GetResultText());
    // Must be asked before the save, since afterwards the block exists in any case.
    // SaveAfterFinish uses the answer to decide whether it may rewrite the whole block.
    mWroteNextBlock = !NextBlockExists();
    SaveLevelBlock();
    GPlayerProfile& profile = GPlayerProfile::Instance();
    if (stats) {
      bool guru2 = stats->IsGuru2();
      bool guru1 = stats->IsGuru1();
      // The money in hand joins the savings; what the shop spends later is booked when it is.
      mMoneyBooked = stats->GetMoney();
      profile.LevelCompleted(mLevelNumber, stats->GetMoney(), stats->GetEarned(), result == 3 ? 1 : 0, guru1 ? 1 : 0,
                             guru2 ? 1 : 0);
      stats->RecomputeTrophies();
      stats->ReportNewTrophies();
      RunInMainScript("gGlobalPlayerInfo.last_" + stats->BuildNewTrophiesText());
      profile.Save();
    }
  } else {
    Sound("level_incomplete");
  }
  mGameMode = GGameMode::kFinished;
}

// Tops the money up to the larger of the gold mark and the expert target, then ends the level with
// result 3. With 700 in hand, gold at 1000 and expert at 900, it adds 300.
void GLevel::ForceExpertWin() {
  if (GLevelStats* stats = GetLevelStats()) {
    stats->ForceExpert(mGuruTarget + 1);
    // The medal goes by the money: an expert win has at least the gold mark.
    const int gold = std::max(MedalMark("gold", mExpertTarget), mExpertTarget);
    if (stats->GetMoney() < gold) stats->AddMoney(gold - stats->GetMoney());
  }
  GLogicalMediator::Instance().OnLevelEnd(3);
}

void GLevel::ForceLoss() { GLogicalMediator::Instance().OnLevelEnd(1); }

void GLevel::ChangeMusicTempo(int delta) {
  mTempo = std::max(0, mTempo + delta);
  SelectMusicTrack(delta >= 0 ? 1 : -1);
}

void GLevel::SelectMusicTrack(int direction) {
  if (mMusicLists.empty()) return;
  int count = static_cast<int>(mMusicLists.size());
  // Levels cycle through the lists: with 5 lists, level 7 takes index 1. The second modulo keeps
  // the index from going negative.
  const std::vector<TimedEvent>& list = mMusicLists[((mLevelNumber - 1) % count + count) % count];
  // Tempo 0 picks entry 1 when arriving upwards and 0 when arriving downwards; tempos 1 to 4 pick
  // entries 2 to 5, and a higher tempo keeps the present entry.
  if (mTempo == 0) {
    mMusicEntry = direction == 1 ? 1 : 0;
  } else if (mTempo <= 4) {
    mMusicEntry = mTempo + 1;
  }
  // A list too short for the entry starts no track here.
  if (mMusicEntry >= 0 && mMusicEntry < static_cast<int>(list.size())) {
    GGameMusic::Instance().PlayTrack(list[mMusicEntry].name, list[mMusicEntry].delay * mTickPeriod, true);
  }
}
