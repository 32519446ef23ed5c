// Level 1 played in the real program with synthetic input: a new player, the level map, the
// goal popup closed by "Start"; the drive-up customer's order taken at her car, a pot set on the
// bed, a seed taken from the sac and planted, the rose watered and picked, the order sold with
// its sell button; the phone answered, a second rose grown and the phone order sold; the result
// screen, the shop's first offer bought, the map with level 1 done, level 2 started. A second
// start of the program with the same player folder reads the profile back (the player, level 1
// done). The program
// folder is the build's, with a test copy of level 1 (src/testdata/playthrough/level_1.lua:
// two customers, a lower goal, quicker roses). Screens are compared with
// src/testdata/playthrough/*.png (TB_UPDATE_PLAY_REFERENCES=1 writes them anew) and the logs
// must hold no ERROR line.
#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "core/app/gl_test_fixture.h"
#include "core/app/test_platform.h"
#include "core/base/event.h"
#include "core/files/prefs.h"
#include "core/gfx/device/renderer.h"
#include "core/script/script.h"
#include "core/ui/modalwindow.h"
#include "core/ui/windowmanager.h"
#include "platform/gfx/gl_device.h"
#include "platform/platform.h"
#include "src/game/corehost.h"
#include "src/game/gameentry.h"
#include "src/game/gamemain.h"
#include "src/game/level.h"
#include "src/game/levelstats.h"
#include "src/game/mediator.h"
#include "src/gameclasses.h"
#include "src/gamerun_test_util.h"
#include "src/level/ordersmanager.h"
#include "src/level/personage.h"
#include "src/level/orderviews.h"
#include "src/hud/ordersbar.h"
#include "src/gv/gvobject.h"

namespace {

using namespace gamerun;
using Clock = std::chrono::steady_clock;

std::string Fixture(const std::string& name) { return std::string(TB_SOURCE_ROOT) + "/src/testdata/playthrough/" + name; }

// The program folder: links to the build's assets, with our level 1 in place of the content's
// (which stays as scripts/levels/level_1_content.lua).
std::string MakeProgramFolder() {
  const std::string from = ProgramFolder() + "/assets";
  const std::string folder = tbtest::MakeTempDir("playthrough");
  const std::string assets = folder + "/assets";
  mkdir(assets.c_str(), 0755);
  for (const std::string& e : Entries(from)) {
    if (e != "scripts") Link(from + "/" + e, assets + "/" + e);
  }
  const std::string scripts = assets + "/scripts";
  mkdir(scripts.c_str(), 0755);
  for (const std::string& e : Entries(from + "/scripts")) {
    if (e != "levels") Link(from + "/scripts/" + e, scripts + "/" + e);
  }
  const std::string levels = scripts + "/levels";
  mkdir(levels.c_str(), 0755);
  for (const std::string& e : Entries(from + "/scripts/levels")) {
    if (e != "level_1.lua") Link(from + "/scripts/levels/" + e, levels + "/" + e);
  }
  Link(from + "/scripts/levels/level_1.lua", levels + "/level_1_content.lua");
  Link(Fixture("level_1.lua"), levels + "/level_1.lua");
  return folder;
}

struct Rect {
  int left, top, right, bottom;
};

// The screen against its reference inside the rectangles (the whole screen when none are
// given; what moves on its own is left out): at most 0.5% of the compared pixels may be off by
// more than 40 in a channel (the software renderer's edges). The screen is kept beside the
// run's other files.
void CompareWithReference(const std::string& name, std::vector<Rect> rects) {
  int w = 0, h = 0;
  std::vector<uint8_t> got = ScreenshotRgb(&w, &h);
  ASSERT_FALSE(got.empty()) << name << ": no screenshot";
  const std::string actual = tbtest::MakeTempDir("shots") + "/" + name + ".png";
  imgtest::WritePngFile(actual, w, h, PNG_COLOR_TYPE_RGB, 8, got);
  std::vector<uint8_t> want;
  if (tbtest::RewriteReference("TB_UPDATE_PLAY_REFERENCES", Fixture(name + ".png"), w, h, got, &want)) return;
  ASSERT_EQ(want.size(), got.size()) << "no reference of " << w << " x " << h << ": " << Fixture(name + ".png");
  if (rects.empty()) rects.push_back({0, 0, w, h});
  int off = 0, pixels = 0;
  for (const Rect& r : rects) {
    for (int y = std::max(r.top, 0); y < std::min(r.bottom, h); ++y) {
      for (int x = std::max(r.left, 0); x < std::min(r.right, w); ++x) {
        const size_t i = (static_cast<size_t>(y) * w + x) * 3;
        ++pixels;
        for (int c = 0; c < 3; ++c) {
          if (std::abs(int(got[i + c]) - int(want[i + c])) > 40) {
            ++off;
            break;
          }
        }
      }
    }
  }
  EXPECT_LE(off, pixels / 200) << name << ": " << off << " of " << pixels << " pixels differ; the screen is in "
                               << actual;
}

// The screen as it is, kept beside the run's other files; its path.
std::string KeepScreen(const std::string& name) {
  int w = 0, h = 0;
  std::vector<uint8_t> got = ScreenshotRgb(&w, &h);
  if (got.empty()) return "(no screenshot)";
  const std::string path = tbtest::MakeTempDir("shots") + "/" + name + ".png";
  imgtest::WritePngFile(path, w, h, PNG_COLOR_TYPE_RGB, 8, got);
  return path;
}

struct Point {
  int x, y;
};

GLevel* Level() { return GLogicalMediator::Instance().GetLevel(); }

// The level's mode for a failure's message.
std::string LevelState() {
  GLevel* level = Level();
  if (!level) return "; no level";
  return "; level mode " + std::to_string(level->GetGameMode()) + (level->IsPaused() ? ", paused" : "") +
         ", elapsed " + std::to_string(level->GetElapsedSeconds()) + " s";
}

// The steps of one run, each taken at an idle event once the one before it has settled.
class Driver {
 public:
  void Event(int type, int a = 0, std::function<Point()> at = nullptr) {
    Add([=](TEvent* e) {
      Point p = at ? at() : Point{0, 0};
      e->type = type;
      e->a = a;
      e->b = p.x;
      e->c = p.y;
      e->d = 0;
      return true;
    }, 60);
  }
  // A click at a point found when the click begins (an object's place on the screen).
  void Click(std::function<Point()> at) {
    auto point = std::make_shared<Point>();
    Add([=](TEvent*) {
      *point = at();
      return false;
    }, 0);
    auto here = [point] { return *point; };
    Event(kEventMouseMove, 0, here);
    Event(kEventLButtonDown, 0, here);
    Event(kEventLButtonUp, 0, here);
    Settle(300);
  }
  void Click(int x, int y) {
    Click([=] { return Point{x, y}; });
  }
  void Type(const std::string& text) {
    for (char c : text) Event(kEventWideChar, static_cast<unsigned char>(c));
  }
  void Key(int key) {
    Event(kEventKeyDown, key);
    Event(kEventWideChar, key);
    Event(kEventKeyUp, key);
  }
  void Settle(int ms) {
    Add([](TEvent*) { return false; }, ms);
  }
  // Waits until the test holds (timeoutMs at most; then the run fails and ends).
  void Until(const std::string& what, std::function<bool()> done, int timeoutMs) {
    Add([=](TEvent*) {
      waiting_ = what;
      done_ = done;
      limit_ = Clock::now() + std::chrono::milliseconds(timeoutMs);
      return false;
    }, 0);
  }
  // Waits until the top modal window has the name (and holds the child, if one is named),
  // then lets it draw.
  void WaitFor(const std::string& modal, const std::string& child = std::string()) {
    Until("modal window '" + modal + "'",
          [=] { return TopModalName() == modal && (child.empty() || TopModalHolds(child)); }, 15000);
    Settle(600);
  }
  void Shot(const std::string& name, std::vector<Rect> rects = {}) {
    Add([=](TEvent*) {
      CompareWithReference(name, rects);
      return false;
    }, 0);
  }
  void Check(std::function<void()> check) {
    Add([=](TEvent*) {
      check();
      return false;
    }, 0);
  }
  // The last step: what it did ends the run.
  void End() {
    Add([=](TEvent*) {
      ended_ = true;
      return false;
    }, 0);
  }
  // Ends the run at once.
  void Quit() {
    Add([=](TEvent* e) {
      ended_ = true;
      e->type = kEventQuit;
      return true;
    }, 0);
  }
  bool Finished() const { return ended_; }

  void OnEvent(TEvent* e) {
    Clock::time_point now = Clock::now();
    if (started_ == Clock::time_point()) started_ = now;
    if (failed_ || now - started_ > std::chrono::seconds(100)) {
      if (!failed_) ADD_FAILURE() << "the run did not end; step " << next_ << ", top '" << TopModalName() << "'";
      failed_ = true;
      e->type = kEventQuit;
      return;
    }
    if (e->type != kEventIdle) return;
    if (done_) {
      if (!done_()) {
        if (now > limit_) {
          ADD_FAILURE() << "waited in vain for " << waiting_ << " (top is '" << TopModalName() << "') before step "
                        << next_ << LevelState() << "; the screen is in " << KeepScreen("failed");
          failed_ = true;
          e->type = kEventQuit;
        }
        return;
      }
      done_ = nullptr;
    }
    if (now < due_ || next_ >= steps_.size()) return;
    Step& step = steps_[next_++];
    step.action(e);
    due_ = Clock::now() + std::chrono::milliseconds(step.settleMs);
  }

 private:
  struct Step {
    std::function<bool(TEvent*)> action;
    int settleMs;
  };
  void Add(std::function<bool(TEvent*)> action, int settleMs) { steps_.push_back({std::move(action), settleMs}); }

  std::vector<Step> steps_;
  size_t next_ = 0;
  Clock::time_point started_, due_, limit_;
  std::string waiting_;
  std::function<bool()> done_;
  bool failed_ = false;
  bool ended_ = false;
};

// --- The level as the test sees it -----------------------------------------------------------

GGameObject* Find(const char* name) {
  GGameObject* o = nullptr;
  GLevel* level = Level();
  return level && level->FindAnyObject(name, &o) ? o : nullptr;
}

// The objects of the level in a life-cycle state ("seed": a pot waiting for its seed; "grow",
// "water", "bloom": a rose growing; "rose": ripe).
std::vector<GGameObject*> InState(const char* state) {
  std::vector<GGameObject*> found;
  if (GLevel* level = Level()) level->FindObjectsInLifeCycleState(state, &found);
  return found;
}

// Where an object of the field is on the screen (off the screen when it is gone).
Point OnScreen(GGameObject* o) {
  if (!o) return {-100, -100};
  TVec2 at = o->GetPosition() - GLogicalMediator::Instance().GetFieldOffset();
  return {static_cast<int>(at.x), static_cast<int>(at.y)};
}

// A point on the object's picture: its place is the foot, the picture stands above it.
Point Above(GGameObject* o, int dy, int dx = 0) {
  Point p = OnScreen(o);
  return {p.x + dx, p.y - dy};
}

// A point on the left of a pot's picture: the walker who set it stands at its right.
Point OnPot(GGameObject* o) { return Above(o, 24, -14); }

GOrdersManager* Orders() {
  GLevel* level = Level();
  return level ? dynamic_cast<GOrdersManager*>(level->GetOrdersManager()) : nullptr;
}

// The first order of the kind (drive-up or phone), or null.
const GOrder* FirstOrder(bool driveUp) {
  GOrdersManager* orders = Orders();
  if (!orders) return nullptr;
  const std::map<int, GOrder>& all = driveUp ? orders->DriveUpOrders() : orders->PhoneOrders();
  return all.empty() ? nullptr : &all.begin()->second;
}

int OrderState(bool driveUp) {
  const GOrder* order = FirstOrder(driveUp);
  return order ? order->state : -1;
}

bool OrderFull(bool driveUp) {
  const GOrder* order = FirstOrder(driveUp);
  return order && order->state == GOrder::kAccepted && order->isFull;
}

// Sold (or gone from the manager's lists).
bool OrderDone(bool driveUp) {
  const GOrder* order = FirstOrder(driveUp);
  return !order || order->state >= GOrder::kSelling;
}

// The screen point of a window of the top modal window (its middle).
Point WindowCenter(const std::string& name) {
  TWindowManager* wm = TWindowManager::GetInstance();
  TModalWindow* top = wm ? wm->GetTopModal() : nullptr;
  TWindow* w = top ? top->FindChild(str(name.c_str()), -1) : nullptr;
  if (!w) return {-100, -100};
  TRect r = w->GetGlobalRect();
  return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// The sell button of the order's item in the orders bar.
Point SellButton(bool driveUp) {
  const GOrder* order = FirstOrder(driveUp);
  TWindowManager* wm = TWindowManager::GetInstance();
  TModalWindow* top = wm ? wm->GetTopModal() : nullptr;
  GOrdersBar* bar = top ? GOrdersBar::From(top->FindChild("orders_bar", -1)) : nullptr;
  GOrdersBarItem* item = bar && order ? bar->FindItem(order->id) : nullptr;
  GVButton* button = item ? GVButton::From(item->FindChild("sell_order_btn", -1)) : nullptr;
  GVObject* object = button ? button->GetObject() : nullptr;
  if (!object) return {-100, -100};
  object->UpdateVisual();
  TRect r = bar->GetGlobalRect();
  return {r.left + static_cast<int>(object->effective.deltaX) + 18, r.top + static_cast<int>(object->effective.deltaY) + 12};
}

// The seed the walker carries.
std::string ActiveSeed() {
  GActionPlannerBase* planner = GLogicalMediator::Instance().GetActionPlanner();
  return planner ? planner->GetActiveSeed("seed").ToStdString() : std::string();
}

int Money() {
  GLevel* level = Level();
  GLevelStats* stats = level ? level->GetLevelStats() : nullptr;
  return stats ? stats->GetMoney() : -1;
}

// A value the main script computes (through a global of ours).
std::string MainText(const std::string& expression) {
  TScript* script = GetCoreHost()->GetMainScript();
  if (!script) return std::string();
  script->DoLuaString("gPlayThroughProbe = tostring(" + expression + ")");
  return script->GetGlobalString("gPlayThroughProbe").ToStdString();
}

int MainNumber(const std::string& expression) { return std::atoi(MainText(expression).c_str()); }

void ExpectLevelTwo() {
  GLevel* level = Level();
  ASSERT_TRUE(level);
  EXPECT_EQ(level->GetLevelNumber(), 2);
  EXPECT_TRUE(level->IsInPlay()) << LevelState();
}

// The walker's offer bought in the shop after level 1: in the profile's block of level 2, and
// in effect there (the walker carries four pots).
void ExpectCarryPotInEffect() {
  EXPECT_EQ(MainNumber("gGlobalPlayerInfo.serialization.level_2.purchased_upgrades.walker_1 and 1 or 0"), 1)
      << "the purchase is not in the profile";
  GUpgradesManagerBase* upgrades = GLogicalMediator::Instance().GetUpgradesManager();
  EXPECT_TRUE(upgrades && upgrades->IsPurchased("carry_pot")) << "the offer is not found bought";
  GLevel* level = Level();
  ASSERT_TRUE(level);
  GGameObject* walker = nullptr;
  ASSERT_TRUE(level->FindAnyObject("walker_1", &walker));
  GPersonage* personage = dynamic_cast<GPersonage*>(walker);
  ASSERT_TRUE(personage);
  EXPECT_EQ(personage->GetPotCount(), 4);
}

// Screen positions of the game's layouts (assets/scripts/*.lua).
constexpr Point kPlay{400, 260}, kMapLevel1{162, 462}, kMapLevel2{402, 362}, kGoalStart{400, 364},
    kShopFirstBuy{175, 243};
// The playfield between the top and the bottom bars (the time left, top right, counts down).
constexpr Rect kField{0, 46, 800, 530};
const std::vector<Rect> kGoalPanel = {{220, 190, 580, 410}};

// A new player, the map, level 1's goal popup closed by "Start": the level runs.
void StartLevelOne(Driver* d) {
  d->WaitFor("mainmenu_dialog", "LoadingProgressing");
  d->WaitFor("newuser");
  d->Type("Rosa");
  d->Key(13);
  d->WaitFor("mainmenu_dialog", "play");
  d->Click(kPlay.x, kPlay.y);
  d->WaitFor("levelmap", "map_level_button1");
  d->Click(kMapLevel1.x, kMapLevel1.y);
  d->WaitFor("leveltarget");
  d->Shot("goal", kGoalPanel);
  d->Click(kGoalStart.x, kGoalStart.y);
  d->WaitFor("game");
  d->Shot("play_started", {kField});
  d->Check([] {
    GLevel* level = Level();
    ASSERT_TRUE(level);
    EXPECT_TRUE(level->IsInPlay()) << LevelState();
  });
}

// The object in the life-cycle state standing on the place (a point of the bed), or null.
GGameObject* AtPlace(const char* place, const char* state) {
  GGameObject* point = Find(place);
  if (!point) return nullptr;
  for (GGameObject* o : InState(state)) {
    TVec2 d = o->GetPosition() - point->GetPosition();
    if (d.x * d.x + d.y * d.y < 100) return o;
  }
  return nullptr;
}

// One rose from a free place of the bed to the hands: the walker sets a pot there, takes a
// seed from the sac (unless she holds one), plants it, waters the rose when it asks and picks
// it when it is ripe.
void GrowARose(Driver* d, const char* place, bool takeSeed, bool shots) {
  d->Click([=] { return OnScreen(Find(place)); });
  d->Until("a pot on the bed", [=] { return AtPlace(place, "seed") != nullptr; }, 15000);
  if (shots) {
    d->Settle(300);
    d->Shot("pot_set", {kField});
  }
  if (takeSeed) {
    d->Click([] { return Above(Find("seedsac_rose_1"), 30); });
    d->Until("the seed in the walker's hands", [] { return ActiveSeed() == "rose"; }, 15000);
  } else {
    // The seed taken before is still in the walker's hands (a click on the sac would put it
    // back).
    d->Check([] { EXPECT_EQ(ActiveSeed(), "rose"); });
  }
  d->Click([=] { return OnPot(AtPlace(place, "seed")); });
  d->Until("the seed planted", [=] { return AtPlace(place, "grow") != nullptr; }, 15000);
  d->Until("the rose asking for water", [=] { return AtPlace(place, "water") != nullptr; }, 15000);
  if (shots) {
    d->Settle(300);
    d->Shot("wants_water", {kField});
  }
  d->Click([=] { return OnPot(AtPlace(place, "water")); });
  d->Until("the rose watered", [=] { return AtPlace(place, "water") == nullptr; }, 15000);
  d->Until("the rose ripe", [=] { return AtPlace(place, "rose") != nullptr; }, 15000);
  if (shots) {
    d->Settle(300);
    d->Shot("ripe", {kField});
  }
  d->Click([=] { return OnPot(AtPlace(place, "rose")); });
  d->Until("the rose picked", [=] { return AtPlace(place, "rose") == nullptr; }, 15000);
}

TEST(PlayThroughTest, ANewPlayerPlaysLevelOneToItsResultStartsLevelTwoAndIsReadBackAtTheNextStart) {
  const std::string folder = MakeProgramFolder();
  RunGame<Driver>(folder, [](Driver* d) {
    StartLevelOne(d);
    // The first drive-up customer drives up and waits with her order.
    d->Until("the drive-up customer", [] { return OrderState(true) == GOrder::kCalling; }, 15000);
    d->Settle(2500);
    d->Shot("customer", {kField});
    d->Check([] { EXPECT_GT(Level()->GetElapsedSeconds(), 1) << "the level's clock stands"; });
    // A click on her car takes her order.
    d->Click([] {
      const GOrder* order = FirstOrder(true);
      auto* table = dynamic_cast<GOrdersTable*>(Find("drive_up_1"));
      return OnScreen(order && table ? table->FindCustomer(order->id) : nullptr);
    });
    d->Until("the drive-up order accepted", [] { return OrderState(true) == GOrder::kAccepted; }, 5000);
    d->Settle(1000);
    d->Shot("order_taken", {kField});
    GrowARose(d, "bed_1_child_1", true, true);
    // The rose fills her order; its sell button sells it.
    d->Until("the drive-up order full", [] { return OrderFull(true); }, 5000);
    d->Settle(500);
    d->Shot("order_full", {kField});
    d->Click([] { return SellButton(true); });
    d->Until("the drive-up order sold", [] { return OrderDone(true); }, 5000);
    // The granny rings; the walker answers the phone.
    d->Until("the phone ringing", [] { return OrderState(false) == GOrder::kCalling; }, 20000);
    d->Click([] { return Above(Find("phone_1"), 15); });
    d->Until("the phone order accepted", [] { return OrderState(false) == GOrder::kAccepted; }, 15000);
    d->Settle(1000);
    d->Shot("phone_order", {kField});
    d->Check([] { EXPECT_GT(Money(), 0) << "the sold order earned nothing"; });
    GrowARose(d, "bed_1_child_2", false, false);
    d->Until("the phone order full", [] { return OrderFull(false); }, 5000);
    d->Click([] { return SellButton(false); });
    d->Until("the phone order sold", [] { return OrderDone(false); }, 5000);
    d->Check([] { EXPECT_GE(Money(), 50) << "the goal is not reached"; });
    d->WaitFor("level_stats", "medal_img");
    d->Settle(3000);
    d->Shot("result");
    // "Continue": the shop, with its first offer (the walker carries more pots) affordable;
    // "Done" leaves it for the map, which shows level 1 done and level 2 open.
    d->Key(13);
    d->WaitFor("shop");
    d->Check([] { EXPECT_GE(MainNumber("GetMoney()"), 80) << "too little money for the shop's offer"; });
    d->Shot("shop");
    // Its first offer is asked about first, then bought; "Done" leaves the shop.
    d->Click(kShopFirstBuy.x, kShopFirstBuy.y);
    d->WaitFor("shop_dialog");
    d->Key(13);
    d->WaitFor("shop");
    d->Check([] {
      GUpgradesManagerBase* upgrades = GLogicalMediator::Instance().GetUpgradesManager();
      EXPECT_TRUE(upgrades && upgrades->IsPurchased("walker_1")) << "the walker's offer is not bought";
    });
    d->Key(13);
    d->WaitFor("levelmap", "map_level_button2");
    d->Check([] { EXPECT_EQ(MainNumber("IsLevelCompleted(1) and 1 or 0"), 1); });
    d->Shot("map_after_level_1");
    d->Click(kMapLevel2.x, kMapLevel2.y);
    d->WaitFor("leveltarget");
    d->Click(kGoalStart.x, kGoalStart.y);
    d->WaitFor("game");
    d->Check(ExpectLevelTwo);
    d->Check(ExpectCarryPotInEffect);
    d->Quit();
  });
  for (const std::string& line : ErrorLines()) ADD_FAILURE() << "log: " << line;
  if (::testing::Test::HasFailure()) return;

  // The next start reads the profile back: Rosa is the player and level 1 is done on the map.
  RunGame<Driver>(folder, [](Driver* d) {
    d->WaitFor("mainmenu_dialog", "LoadingProgressing");
    d->WaitFor("mainmenu_dialog", "play");
    d->Check([] {
      EXPECT_EQ(MainText("GetCurrentUserName()"), "Rosa");
      EXPECT_EQ(MainNumber("GetNumUsers()"), 1);
    });
    d->Click(kPlay.x, kPlay.y);
    d->WaitFor("levelmap", "map_level_button2");
    d->Check([] { EXPECT_EQ(MainNumber("IsLevelCompleted(1) and 1 or 0"), 1); });
    d->Shot("map_after_level_1");
    d->Click(kMapLevel2.x, kMapLevel2.y);
    d->WaitFor("leveltarget");
    d->Click(kGoalStart.x, kGoalStart.y);
    d->WaitFor("game");
    d->Check(ExpectLevelTwo);
    d->Check(ExpectCarryPotInEffect);
    d->Quit();
  });
  for (const std::string& line : ErrorLines()) ADD_FAILURE() << "log of the second start: " << line;
}

}  // namespace
