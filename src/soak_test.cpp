// The soak of the real program: a new player, the content's own level 1, and seeded random
// clicks on the field, its objects and the HUD for ten minutes of the level's clock, with the
// level started again whenever it ends; every dialog that comes up is answered so play goes on.
// The platform clock runs faster than real time (a test's time scale) so the run stays short.
// The heap in use is sampled as the game minutes pass and must not keep growing; the log must
// hold no ERROR line. TB_SOAK_SEED sets another seed, TB_SOAK_GAME_SECONDS another length,
// TB_SOAK_TIME_SCALE and TB_SOAK_FRAME_MS another clock speed and least frame interval.
#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <random>
#include <string>
#include <vector>

#include "core/base/event.h"
#include "core/ui/modalwindow.h"
#include "core/ui/windowmanager.h"
#include "platform/platform.h"
#include "src/game/gameobject.h"
#include "src/game/level.h"
#include "src/game/mediator.h"
#include "src/gv/gvcontrol.h"
#include "src/gv/gvdrawfront.h"
#include "src/gv/gvobject.h"
#include "src/gamerun_test_util.h"

#if defined(__SANITIZE_ADDRESS__)
#define TB_SOAK_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TB_SOAK_ASAN 1
#endif
#endif

#ifdef TB_SOAK_ASAN
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

using namespace gamerun;
using Clock = std::chrono::steady_clock;

// The platform clock runs this many times faster than real time, and frames come at most
// every so many ms of it (the level's clock steps once a pass of the main loop at most, so
// drawing every pass would bound the game's speed by the renderer's).
constexpr unsigned kTimeScale = 20;
constexpr unsigned kFrameMs = 500;
// Ten minutes of the level's clock, counted over the restarts.
constexpr int kGameSeconds = 600;
constexpr unsigned kSeed = 20261219;
// The run fails when it takes longer than this (a hang, or far too slow a game).
constexpr int kRealSecondsLimit = 500;
// The heap is sampled every half game minute; the first four minutes are the warm-up (the first
// restart and the dialogs met for the first time fill their caches, which grow for some game
// minutes), the fifth and sixth the level the last two minutes must stay near.
constexpr int kSampleEverySeconds = 30;
constexpr int kWarmUpSeconds = 240;
constexpr int kBaselineEndSeconds = 360;
constexpr int kFinalSeconds = 120;
// The margin catches a leak of some kB a frame or a tick, or of a good part of a level at a
// restart (level 1's screen holds some 15 MB); a burst of effects stays under the peak.
constexpr long long kHeapMarginBytes = 3ll << 20;
constexpr long long kHeapPeakBytes = 16ll << 20;

size_t HeapInUse() {
#ifdef TB_SOAK_ASAN
  return __sanitizer_get_current_allocated_bytes();
#else
  return mallinfo2().uordblks;
#endif
}

int EnvInt(const char* name, int fallback) {
  const char* v = getenv(name);
  return v && *v ? atoi(v) : fallback;
}

GLevel* Level() { return GLogicalMediator::Instance().GetLevel(); }

TModalWindow* Top() {
  TWindowManager* wm = TWindowManager::GetInstance();
  return wm ? wm->GetTopModal() : nullptr;
}

TWindow* TopChild(const char* name) {
  TModalWindow* top = Top();
  TWindow* w = top ? top->FindChild(str(name), -1) : nullptr;
  return w && w->IsShownInModal() ? w : nullptr;
}

struct Point {
  int x, y;
};

Point Centre(const TRect& r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

// Where a window is on the screen: a visual control by its object's bounds in its layer (the
// first window up that is no control), any other by its rectangle. Empty when hidden.
TRect ScreenRect(TWindow* w) {
  GVBaseInterfaceControl* control = GVBaseInterfaceControl::From(w);
  if (!control) return w->GetGlobalRect();
  GVObject* object = control->GetObject();
  if (!object || !control->GetVisibleField()) return TRect();
  TWindow* layer = w->GetParent();
  while (layer && GVBaseInterfaceControl::From(layer)) layer = layer->GetParent();
  const TRect origin = layer ? layer->GetGlobalRect() : TRect();
  const GVRect b = object->GetBounds(nullptr, false);
  return TRect(origin.left + static_cast<int>(b.left), origin.top + static_cast<int>(b.top),
               origin.left + static_cast<int>(b.right), origin.top + static_cast<int>(b.bottom));
}

// The shown buttons of the top modal window (push buttons and the visual buttons).
void CollectButtons(TWindow* w, std::vector<TWindow*>* out) {
  for (TWindow* child : w->Children()) {
    if (!child->IsVisible()) continue;
    const std::string cls = child->GetClassName().ToStdString();
    if (cls.size() >= 6 && cls.compare(cls.size() - 6, 6, "Button") == 0 && !ScreenRect(child).IsEmpty()) {
      out->push_back(child);
    }
    CollectButtons(child, out);
  }
}

struct Sample {
  int gameSeconds;
  size_t bytes;
};

// Plays at the idle events of the main loop: each idle event either becomes the next queued
// input event or lets the game run on; new actions are chosen when the queue is empty and the
// pause after the last one (on the game's clock) is over.
class SoakDriver {
 public:
  SoakDriver() : seed_(static_cast<unsigned>(EnvInt("TB_SOAK_SEED", kSeed))), random_(seed_) {
    gameSecondsWanted_ = EnvInt("TB_SOAK_GAME_SECONDS", kGameSeconds);
  }

  bool Finished() const { return ended_; }

  void OnEvent(TEvent* e) {
    const Clock::time_point now = Clock::now();
    if (started_ == Clock::time_point()) {
      started_ = now;
      printf("soak: seed %u, %d game seconds, time scale %u\n", seed_, gameSecondsWanted_, platform::TimeScale());
      fflush(stdout);
    }
    if (ended_) {
      e->type = kEventQuit;
      return;
    }
    if (now - started_ > std::chrono::seconds(kRealSecondsLimit)) {
      ADD_FAILURE() << "the soak did not reach its game time: " << GameSeconds() << " of " << gameSecondsWanted_
                    << " game seconds after " << kRealSecondsLimit << " s; top '" << TopModalName() << "'"
                    << LevelState();
      Finish(e);
      return;
    }
    if (e->type != kEventIdle) return;
    CountGameTime();
    SampleHeap();
    if (GameSeconds() >= gameSecondsWanted_) {
      Report();
      Finish(e);
      return;
    }
    if (!queue_.empty()) {
      const TEvent next = queue_.front();
      queue_.pop_front();
      *e = next;
      return;
    }
    if (!ActionDue()) return;
    Act();
    due_ = platform::TimeGetTime() + nextPauseMs_;
    GLevel* level = Level();
    actionLevel_ = level;
    actionTick_ = level ? level->GetTickCount() : 0;
  }

 private:
  // The pause after the last action is over on the platform clock and, while the level's
  // clock runs, on the level's clock too (which may lag behind when the passes are slow).
  bool ActionDue() const {
    if (static_cast<int32_t>(platform::TimeGetTime() - due_) < 0) return false;
    GLevel* level = Level();
    if (!level || level != actionLevel_ || !LevelClockRuns(level) || level->GetTickPeriod() <= 0) return true;
    // A tick count that stands (the clock held in a way not seen here) does not stop play.
    if (static_cast<int32_t>(platform::TimeGetTime() - due_) > 4 * static_cast<int32_t>(nextPauseMs_) + 2000) return true;
    return level->GetTickCount() - actionTick_ >= static_cast<int>(nextPauseMs_) / level->GetTickPeriod();
  }

  // The level counts its ticks while its screen is on top, unless paused or in a mouse play
  // mode (moving, placing, selling).
  static bool LevelClockRuns(const GLevel* level) {
    const GGameMode mode = level->GetGameMode();
    return TopModalName() == "game" && !level->IsPaused() && !(mode >= GGameMode::kMoving && mode <= GGameMode::kSelling);
  }

  // --- the game time and the heap ---

  int GameSeconds() const { return gameSecondsDone_ + levelSeconds_; }

  // The level's clock over the restarts: a new level, or a clock gone back, begins a new count.
  void CountGameTime() {
    GLevel* level = Level();
    const int elapsed = level ? level->GetElapsedSeconds() : 0;
    if (level != level_ || elapsed < levelSeconds_) {
      gameSecondsDone_ += levelSeconds_;
      levelSeconds_ = 0;
      level_ = level;
    }
    if (level) levelSeconds_ = elapsed;
  }

  // Sampled on the level screen only, so no dialog's windows are counted.
  void SampleHeap() {
    const int due = static_cast<int>(samples_.size()) * kSampleEverySeconds;
    if (GameSeconds() < due || TopModalName() != "game") return;
    samples_.push_back({GameSeconds(), HeapInUse()});
  }

  void Report() {
    const double real = std::chrono::duration<double>(Clock::now() - started_).count();
    printf("soak: %d game seconds in %.1f real seconds; %d level screens opened, %d ended, %d clicks\n", GameSeconds(),
           real, levelsOpened_, levelsEnded_, clicks_);
    for (const Sample& s : samples_) printf("soak: heap at %4d game s: %8.2f MB\n", s.gameSeconds, s.bytes / 1048576.0);
    fflush(stdout);
    EXPECT_GE(GameSeconds(), gameSecondsWanted_);
    // Steady memory: after the warm-up, the heap of the last minutes stays within a margin of
    // that of the first minutes (medians, so a passing burst of effects does not count), and
    // no sample lies far above it.
    std::vector<size_t> first, last;
    for (const Sample& s : samples_) {
      if (s.gameSeconds >= kWarmUpSeconds && s.gameSeconds <= kBaselineEndSeconds) first.push_back(s.bytes);
      if (s.gameSeconds >= GameSeconds() - kFinalSeconds) last.push_back(s.bytes);
    }
    ASSERT_GE(first.size(), 3u) << "too few heap samples in the first game minutes";
    ASSERT_GE(last.size(), 3u) << "too few heap samples in the last game minutes";
    const long long baseline = Median(first);
    const long long end = Median(last);
    printf("soak: heap median %.2f MB in game minutes %d-%d, %.2f MB in the last %d game s (margin %.2f MB)\n",
           baseline / 1048576.0, kWarmUpSeconds / 60, kBaselineEndSeconds / 60, end / 1048576.0, kFinalSeconds,
           kHeapMarginBytes / 1048576.0);
    fflush(stdout);
    EXPECT_LE(end, baseline + kHeapMarginBytes) << "the heap grew from " << baseline << " to " << end << " bytes";
    for (const Sample& s : samples_) {
      if (s.gameSeconds < kWarmUpSeconds) continue;
      EXPECT_LE(static_cast<long long>(s.bytes), baseline + kHeapPeakBytes)
          << "the heap reached " << s.bytes << " bytes at " << s.gameSeconds << " game s";
    }
  }

  static long long Median(std::vector<size_t> v) {
    std::sort(v.begin(), v.end());
    return static_cast<long long>(v[v.size() / 2]);
  }

  std::string LevelState() const {
    GLevel* level = Level();
    if (!level) return "; no level";
    return "; level mode " + std::to_string(static_cast<int>(level->GetGameMode())) + (level->IsPaused() ? ", paused" : "") +
           ", elapsed " + std::to_string(level->GetElapsedSeconds()) + " s";
  }

  void Finish(TEvent* e) {
    ended_ = true;
    e->type = kEventQuit;
  }

  // --- input ---

  void Push(int type, int a = 0, int x = 0, int y = 0) {
    TEvent e{};
    e.type = type;
    e.a = a;
    e.b = x;
    e.c = y;
    e.d = 0;
    queue_.push_back(e);
  }

  void Click(Point p) {
    p.x = std::clamp(p.x, 0, 799);
    p.y = std::clamp(p.y, 0, 599);
    Push(kEventMouseMove, 0, p.x, p.y);
    Push(kEventLButtonDown, 0, p.x, p.y);
    Push(kEventLButtonUp, 0, p.x, p.y);
    ++clicks_;
  }

  void Key(int key) {
    Push(kEventKeyDown, key);
    Push(kEventWideChar, key);
    Push(kEventKeyUp, key);
  }

  int Uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random_); }
  bool Chance(int percent) { return Uniform(0, 99) < percent; }

  bool ClickChild(const char* name) {
    TWindow* w = TopChild(name);
    if (!w) return false;
    Click(Centre(ScreenRect(w)));
    return true;
  }

  void ClickInside(const TRect& r) {
    Click({Uniform(r.left, std::max(r.left, r.right - 1)), Uniform(r.top, std::max(r.top, r.bottom - 1))});
  }

  // --- what to do next ---

  void Act() {
    nextPauseMs_ = 300;
    const std::string top = TopModalName();
    if (top != lastTop_) {
      printf("soak: %.1f s real, %d game s: '%s' on top%s\n",
             std::chrono::duration<double>(Clock::now() - started_).count(), GameSeconds(), top.c_str(),
             LevelState().c_str());
      fflush(stdout);
      lastTop_ = top;
      actionsOnTop_ = 0;
      if (top == "leveltarget") ++levelsOpened_;
      if (top == "level_stats" || top == "level_try_again") ++levelsEnded_;
    }
    ++actionsOnTop_;
    if (top == "game") {
      PlayOnTheLevel();
    } else if (top == "mainmenu_dialog") {
      // The loader runs first; then "Play".
      if (!TopChild("LoadingProgressing")) ClickChild("play");
      nextPauseMs_ = 1000;
    } else if (top == "newuser") {
      if (!named_) {
        for (char c : std::string("Soak")) Push(kEventWideChar, static_cast<unsigned char>(c));
        named_ = true;
      }
      Key(13);
      nextPauseMs_ = 1000;
    } else if (top == "levelmap") {
      // Always the content's level 1.
      ClickChild("map_level_button1");
      nextPauseMs_ = 1000;
    } else if (top == "leveltarget") {
      if (!ClickSomeButton()) Key(13);
      nextPauseMs_ = 1000;
    } else {
      AnswerDialog(top);
    }
  }

  // A click on one of the dialog's buttons, or Escape; a dialog that stays on top long gets
  // Escape and Enter in turn.
  void AnswerDialog(const std::string& top) {
    nextPauseMs_ = Uniform(300, 1200);
    if (actionsOnTop_ > 30) {
      Key(actionsOnTop_ % 2 ? 27 : 13);
      return;
    }
    // The pause dialog goes on with the level until the first level has ended (so its end is
    // seen); later "Main menu" leaves the level now and then.
    if (top == "pause") {
      if (levelsEnded_ == 0 || Chance(80) ? ClickChild("continue") : ClickChild("menu")) return;
    }
    if (Chance(25) || !ClickSomeButton()) Key(27);
  }

  bool ClickSomeButton() {
    TModalWindow* top = Top();
    if (!top) return false;
    std::vector<TWindow*> buttons;
    CollectButtons(top, &buttons);
    if (buttons.empty()) return false;
    TWindow* b = buttons[Uniform(0, static_cast<int>(buttons.size()) - 1)];
    Click(Centre(ScreenRect(b)));
    return true;
  }

  void PlayOnTheLevel() {
    nextPauseMs_ = Uniform(250, 1500);
    // The sale mode holds the level's clock: a player leaves it again soon.
    GLevel* level = Level();
    if (level && level->GetGameMode() == GGameMode::kSelling && Chance(30) && ClickChild("sellmode_btn")) return;
    const int roll = Uniform(0, 99);
    if (roll < 65) {
      if (ClickAnObject()) return;
    } else if (roll < 85) {
      ClickInside(TRect(0, 50, 800, 530));
      return;
    } else if (ClickTheHud()) {
      return;
    }
    ClickInside(TRect(0, 50, 800, 530));
  }

  // An object of the field, a little off its point now and then.
  bool ClickAnObject() {
    GLevel* level = Level();
    if (!level) return false;
    std::vector<GGameObject*> objects;
    for (const GLevelObjectRegistry* r : {&level->SimpleObjects(), &level->Containers(), &level->Personages()}) {
      objects.insert(objects.end(), r->Entries().begin(), r->Entries().end());
    }
    const TVec2 offset = GLogicalMediator::Instance().GetFieldOffset();
    std::vector<Point> points;
    for (GGameObject* o : objects) {
      if (!o) continue;
      TVec2 at = o->GetPosition() - offset;
      Point p{static_cast<int>(at.x), static_cast<int>(at.y)};
      if (p.x >= 0 && p.x < 800 && p.y >= 50 && p.y < 530) points.push_back(p);
    }
    if (points.empty()) return false;
    Point p = points[Uniform(0, static_cast<int>(points.size()) - 1)];
    if (Chance(30)) {
      p.x += Uniform(-12, 12);
      p.y += Uniform(-12, 12);
    }
    Click(p);
    return true;
  }

  // The bars: "Shop", "Sell", "Menu" (seldom: it pauses), the orders and the seed and the
  // products in hand.
  bool ClickTheHud() {
    const int roll = Uniform(0, 99);
    if (roll < 20) return ClickChild("shop_btn");
    if (roll < 45) return ClickChild("sellmode_btn");
    if (roll < 52) return ClickChild("menu_btn");
    const char* bar = roll < 80 ? "orders_bar" : roll < 92 ? "products_bar" : "seed_image";
    TWindow* w = TopChild(bar);
    if (!w) return false;
    std::vector<TWindow*> items;
    for (TWindow* child : w->Children()) {
      if (child->IsVisible() && !ScreenRect(child).IsEmpty()) items.push_back(child);
    }
    if (!items.empty() && Chance(70)) {
      Click(Centre(ScreenRect(items[Uniform(0, static_cast<int>(items.size()) - 1)])));
    } else {
      ClickInside(w->GetGlobalRect());
    }
    return true;
  }

  unsigned seed_;
  std::mt19937 random_;
  int gameSecondsWanted_ = kGameSeconds;
  Clock::time_point started_;
  uint32_t due_ = 0;
  GLevel* actionLevel_ = nullptr;
  int actionTick_ = 0;
  unsigned nextPauseMs_ = 0;
  std::deque<TEvent> queue_;
  std::string lastTop_;
  int actionsOnTop_ = 0;
  bool named_ = false;
  bool ended_ = false;
  GLevel* level_ = nullptr;
  int levelSeconds_ = 0;
  int gameSecondsDone_ = 0;
  int levelsOpened_ = 0;
  int levelsEnded_ = 0;
  int clicks_ = 0;
  std::vector<Sample> samples_;
};

TEST(SoakTest, LevelOnePlayedByRandomClicksForTenGameMinutesKeepsItsMemorySteady) {
  RunGame<SoakDriver>(ProgramFolder(), [](SoakDriver*) {
    platform::SetTimeScaleForTests(static_cast<unsigned>(EnvInt("TB_SOAK_TIME_SCALE", kTimeScale)));
    TWindowManager::SetLeastFrameIntervalForTests(static_cast<unsigned>(EnvInt("TB_SOAK_FRAME_MS", kFrameMs)));
  });
  for (const std::string& line : ErrorLines()) ADD_FAILURE() << "log: " << line;
}

}  // namespace
