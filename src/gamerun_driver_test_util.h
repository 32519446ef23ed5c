// The step driver of the whole-game tests and what their steps look at: the program folder with
// a test copy of level 1, the screen against a reference, the level's objects and orders.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/app/gl_test_fixture.h"
#include "core/app/test_platform.h"
#include "core/base/event.h"
#include "core/ui/modalwindow.h"
#include "core/ui/textholder.h"
#include "core/ui/windowmanager.h"
#include "src/game/gameobject.h"
#include "src/game/level.h"
#include "src/game/levelstats.h"
#include "src/game/mediator.h"
#include "src/gamerun_test_util.h"
#include "src/level/ordersmanager.h"
#include "src/level/orderviews.h"
#include "core/ui/modalwindow.h"
#include "core/ui/windowmanager.h"
#include "src/gv/gvcontrols.h"
#include "src/gv/gvlayer.h"
#include "src/gv/gvobject.h"
#include "src/hud/ordersbar.h"
#include "src/hud/resultscreens.h"
#include "src/screens/credits.h"

namespace gamerun {

// What differs between the runs: the fixture folder (src/testdata/<fixtures>/, with level_1.lua
// and the reference screens), the variable that makes a run write its references anew, how long
// the run and a WaitFor may take, and more of the game's state for a failure's message.
struct RunSetup {
  std::string fixtures;
  std::string updateVariable;
  int runSeconds;
  int waitForMs;
  std::function<std::string()> state;
};

inline RunSetup PlayThroughRun() { return {"playthrough", "TB_UPDATE_PLAY_REFERENCES", 200, 15000, nullptr}; }

inline std::string FixturePath(const std::string& fixtures, const std::string& name) {
  return std::string(TB_SOURCE_ROOT) + "/src/testdata/" + fixtures + "/" + name;
}

// The program folder: links to the build's assets, with the fixture folder's level 1 in place of
// the content's (which stays as scripts/levels/level_1_content.lua) and, when a second fixture
// folder is named, its level_list.lua in place of the content's level list.
inline std::string MakeProgramFolder(const std::string& fixtures = "playthrough",
                                     const std::string& levelListFixtures = std::string()) {
  const std::string from = ProgramFolder() + "/assets";
  const std::string folder = tbtest::MakeTempDir(fixtures);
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
  const bool ownList = !levelListFixtures.empty();
  for (const std::string& e : Entries(from + "/scripts/levels")) {
    if (e != "level_1.lua" && !(ownList && e == "level_list.lua")) Link(from + "/scripts/levels/" + e, levels + "/" + e);
  }
  Link(from + "/scripts/levels/level_1.lua", levels + "/level_1_content.lua");
  Link(FixturePath(fixtures, "level_1.lua"), levels + "/level_1.lua");
  if (ownList) Link(FixturePath(levelListFixtures, "level_list.lua"), levels + "/level_list.lua");
  return folder;
}

struct Rect {
  int left, top, right, bottom;
};

struct Point {
  int x, y;
};

// The rectangles without the hole (each cut into the parts around it).
inline std::vector<Rect> Without(const std::vector<Rect>& rects, const Rect& hole) {
  std::vector<Rect> out;
  for (const Rect& r : rects) {
    if (hole.right <= r.left || hole.left >= r.right || hole.bottom <= r.top || hole.top >= r.bottom) {
      out.push_back(r);
      continue;
    }
    const int top = std::max(r.top, hole.top), bottom = std::min(r.bottom, hole.bottom);
    if (r.top < hole.top) out.push_back({r.left, r.top, r.right, hole.top});
    if (hole.bottom < r.bottom) out.push_back({r.left, hole.bottom, r.right, r.bottom});
    if (r.left < hole.left) out.push_back({r.left, top, hole.left, bottom});
    if (hole.right < r.right) out.push_back({hole.right, top, r.right, bottom});
  }
  return out;
}

// The screen against its reference in the run's fixture folder inside the rectangles (the whole
// screen when none are given; what moves on its own is left out): at most 0.5% of the compared
// pixels may be off by more than 40 in a channel (the software renderer's edges). The screen is
// kept beside the run's other files.
inline void CompareWithReference(const std::string& name, std::vector<Rect> rects,
                                 const RunSetup& setup = PlayThroughRun()) {
  int w = 0, h = 0;
  std::vector<uint8_t> got = ScreenshotRgb(&w, &h);
  ASSERT_FALSE(got.empty()) << name << ": no screenshot";
  const std::string actual = tbtest::MakeTempDir("shots") + "/" + name + ".png";
  imgtest::WritePngFile(actual, w, h, PNG_COLOR_TYPE_RGB, 8, got);
  const std::string reference = FixturePath(setup.fixtures, name + ".png");
  std::vector<uint8_t> want;
  if (tbtest::RewriteReference(setup.updateVariable.c_str(), reference, w, h, got, &want)) return;
  ASSERT_EQ(want.size(), got.size()) << "no reference of " << w << " x " << h << ": " << reference;
#if defined(__SANITIZE_ADDRESS__)
  // A sanitizer build runs several times slower, so animations are caught at other phases;
  // its screens are kept, and compared in the normal build only.
  return;
#endif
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
inline std::string KeepScreen(const std::string& name) {
  int w = 0, h = 0;
  std::vector<uint8_t> got = ScreenshotRgb(&w, &h);
  if (got.empty()) return "(no screenshot)";
  const std::string path = tbtest::MakeTempDir("shots") + "/" + name + ".png";
  imgtest::WritePngFile(path, w, h, PNG_COLOR_TYPE_RGB, 8, got);
  return path;
}

inline GLevel* Level() { return GLogicalMediator::Instance().GetLevel(); }

// The level's mode for a failure's message.
inline std::string LevelState() {
  GLevel* level = Level();
  if (!level) return "; no level";
  return "; level mode " + std::to_string(static_cast<int>(level->GetGameMode())) + (level->IsPaused() ? ", paused" : "") +
         ", elapsed " + std::to_string(level->GetElapsedSeconds()) + " s";
}

// The steps of one run, each taken at an idle event once the one before it has settled.
class Driver {
 public:
  using Clock = std::chrono::steady_clock;

  explicit Driver(RunSetup setup = PlayThroughRun()) : setup_(std::move(setup)) {}

  // A step: the action is taken at an idle event (true: it made the event one of its own), the
  // next step waits settleMs after it.
  // Steps added while a step decides them (Decide, Repeat) run right after it, in their order.
  void Add(std::function<bool(TEvent*)> action, int settleMs) {
    Step step{std::move(action), settleMs};
    if (insertAt_ > steps_.size()) {
      steps_.push_back(std::move(step));
    } else {
      steps_.insert(steps_.begin() + static_cast<std::ptrdiff_t>(insertAt_++), std::move(step));
    }
  }
  // Steps decided when they are due: body adds them, from what the game shows then.
  void Decide(std::function<void(Driver*)> body) {
    Add([=](TEvent*) {
      InsertNext(body);
      return false;
    }, 0);
  }
  // A round of steps again and again until the test holds before a round (timeoutMs at most;
  // then the run fails and ends): body adds the steps of one round when it is due.
  void Repeat(const std::string& what, std::function<bool()> done, std::function<void(Driver*)> body, int timeoutMs) {
    auto limit = std::make_shared<Clock::time_point>();
    auto round = std::make_shared<std::function<bool(TEvent*)>>();
    std::weak_ptr<std::function<bool(TEvent*)>> again = round;
    *round = [=](TEvent*) {
      if (*limit == Clock::time_point()) *limit = Clock::now() + std::chrono::milliseconds(timeoutMs);
      if (done()) return false;
      if (Clock::now() > *limit) {
        ADD_FAILURE() << "repeated in vain until " << what << " (top is '" << TopModalName() << "'" << State() << ")"
                      << LevelState() << "; the screen is in " << KeepScreen("failed");
        failed_ = true;
        return false;
      }
      InsertNext([=](Driver* d) {
        body(d);
        if (auto next = again.lock()) d->Add(*next, 0);
      });
      return false;
    };
    Add([round](TEvent* e) { return (*round)(e); }, 0);
  }

  void Event(int type, int a = 0, std::function<Point()> at = nullptr) {
    std::function<bool(Point*)> found;
    if (at) {
      found = [at](Point* p) {
        *p = at();
        return true;
      };
    }
    Event(type, a, found);
  }
  // An event at a point found when it is due, left out when none is found.
  void Event(int type, int a, std::function<bool(Point*)> at) {
    Add([=](TEvent* e) {
      Point p{0, 0};
      if (at && !at(&p)) return false;
      e->type = type;
      e->a = a;
      e->b = p.x;
      e->c = p.y;
      e->d = 0;
      return true;
    }, 60);
  }
  // A quick click at a point found when it begins, on the screen of that name, at three idle
  // events in a row; left out when no point is found or the screen is no longer on top.
  void ClickIf(const std::string& screen, std::function<bool(Point*)> at, int settleMs) {
    auto point = std::make_shared<Point>();
    auto found = std::make_shared<bool>(false);
    for (int type : {kEventMouseMove, kEventLButtonDown, kEventLButtonUp}) {
      Add([=](TEvent* e) {
        if (type == kEventMouseMove) *found = TopModalName() == screen && at(point.get());
        if (!*found || TopModalName() != screen) return false;
        e->type = type;
        e->a = 0;
        e->b = point->x;
        e->c = point->y;
        e->d = 0;
        return true;
      }, 0);
    }
    if (settleMs > 0) Settle(settleMs);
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
  // Pressed at from, moved in steps to to and released there.
  void Drag(Point from, Point to) {
    Drag([=] { return from; }, [=] { return to; });
  }
  // The same between points found when the drag is due (where an object is drawn then).
  void Drag(std::function<Point()> from, std::function<Point()> to) {
    auto a = std::make_shared<Point>(), b = std::make_shared<Point>();
    Add([=](TEvent*) {
      *a = from();
      *b = to();
      return false;
    }, 0);
    Event(kEventMouseMove, 0, [=] { return *a; });
    Event(kEventLButtonDown, 0, [=] { return *a; });
    for (int i = 1; i <= 6; ++i) {
      Event(kEventMouseMove, 0, [=] { return Point{a->x + (b->x - a->x) * i / 6, a->y + (b->y - a->y) * i / 6}; });
    }
    Event(kEventLButtonUp, 0, [=] { return *b; });
    Settle(300);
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
  // Waits until done holds, and at every frame before then the screen keeps to the rule (its
  // first breach fails the test; the frame where done comes is not held to it).
  void UntilKeeping(const std::string& what, std::function<bool()> done, const std::string& rule,
                    std::function<bool()> keeps, int timeoutMs) {
    auto broken = std::make_shared<bool>(false);
    Until(what, [=] {
      if (done()) return true;
      if (!*broken && !keeps()) {
        *broken = true;
        ADD_FAILURE() << rule << ": broken while waiting for " << what << " (top is '" << TopModalName() << "'"
                      << State() << ")" << LevelState() << "; the screen is in " << KeepScreen("broken");
      }
      return false;
    }, timeoutMs);
  }
  // Waits until the top modal window has the name (and holds the child, if one is named),
  // then lets it draw.
  void WaitFor(const std::string& modal, const std::string& child = std::string()) {
    Until("modal window '" + modal + "'",
          [=] { return TopModalName() == modal && (child.empty() || TopModalHolds(child)); }, setup_.waitForMs);
    Settle(600);
  }
  void Shot(const std::string& name, std::vector<Rect> rects = {}) {
    Add([=](TEvent*) {
      CompareWithReference(name, rects, setup_);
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
    if (failed_ || now - started_ > std::chrono::seconds(setup_.runSeconds)) {
      if (!failed_) {
        ADD_FAILURE() << "the run did not end; step " << next_ << ", top '" << TopModalName() << "'" << State();
      }
      failed_ = true;
      e->type = kEventQuit;
      return;
    }
    if (e->type != kEventIdle) return;
    if (done_) {
      if (!done_()) {
        if (now > limit_) {
          ADD_FAILURE() << "waited in vain for " << waiting_ << " (top is '" << TopModalName() << "'" << State()
                        << ") before step " << next_ << LevelState() << "; the screen is in " << KeepScreen("failed");
          failed_ = true;
          e->type = kEventQuit;
        }
        return;
      }
      done_ = nullptr;
    }
    if (now < due_ || next_ >= steps_.size()) return;
    // A copy: the step may add steps, which moves the list.
    Step step = steps_[next_++];
    step.action(e);
    due_ = Clock::now() + std::chrono::milliseconds(step.settleMs);
  }

 private:
  struct Step {
    std::function<bool(TEvent*)> action;
    int settleMs;
  };
  std::string State() const { return setup_.state ? setup_.state() : std::string(); }
  // Runs body with its steps going right after the step that is running.
  void InsertNext(const std::function<void(Driver*)>& body) {
    const size_t keep = insertAt_;
    insertAt_ = next_;
    body(this);
    insertAt_ = keep;
  }

  RunSetup setup_;
  std::vector<Step> steps_;
  size_t next_ = 0;
  size_t insertAt_ = static_cast<size_t>(-1);
  Clock::time_point started_, due_, limit_;
  std::string waiting_;
  std::function<bool()> done_;
  bool failed_ = false;
  bool ended_ = false;
};

// A new player named Rosa, from the loader through the main menu's "Play" and the level map's
// level 1 to its goal popup.
// atTheMap, when given, runs on the map before its first level is chosen.
inline void NewPlayerToLevelOnesGoal(Driver* d, std::function<void()> atTheMap = nullptr) {
  d->WaitFor("mainmenu_dialog", "LoadingProgressing");
  d->WaitFor("newuser");
  d->Type("Rosa");
  d->Key(13);
  d->WaitFor("mainmenu_dialog", "play");
  d->Click(400, 260);
  d->WaitFor("levelmap", "map_level_button1");
  if (atTheMap) d->Check(atTheMap);
  d->Click(162, 462);
  d->WaitFor("leveltarget");
}

// --- What the screens show ---------------------------------------------------------------------

// The text a window of the shown screens holds (the top screen's first), "" when none does.
inline std::string ShownText(const char* name) {
  TWindowManager* wm = TWindowManager::GetInstance();
  if (!wm) return std::string();
  for (TModalWindow* m : wm->mModalStack) {
    TWindow* w = m ? m->FindChild(name, -1) : nullptr;
    if (TTextHolder* text = dynamic_cast<TTextHolder*>(w)) return text->GetText().ToStdString();
  }
  return std::string();
}

// A window's text without its markup.
inline std::string PlainText(const char* name) {
  std::string plain;
  bool inTag = false;
  for (char ch : ShownText(name)) {
    if (ch == '<') inTag = true;
    if (!inTag) plain += ch;
    if (ch == '>') inTag = false;
  }
  return plain;
}

// The amount a money text shows: its digits; -1 without any.
inline int MoneyShown(const char* name) {
  std::string digits;
  for (char ch : PlainText(name)) {
    if (ch >= '0' && ch <= '9') digits += ch;
  }
  return digits.empty() ? -1 : std::atoi(digits.c_str());
}

// --- The level as the tests see it ------------------------------------------------------------

inline GGameObject* Find(const std::string& name) {
  GGameObject* o = nullptr;
  GLevel* level = Level();
  return level && level->FindAnyObject(str(name.c_str()), &o) ? o : nullptr;
}

// The objects of the level in a life-cycle state ("seed": a pot waiting for its seed; "grow",
// "water", "bloom": a rose growing; "rose": ripe).
inline std::vector<GGameObject*> InState(const char* state) {
  std::vector<GGameObject*> found;
  if (GLevel* level = Level()) level->FindObjectsInLifeCycleState(state, &found);
  return found;
}

// Where an object of the field is on the screen (off the screen when it is gone).
inline Point OnScreen(GGameObject* o) {
  if (!o) return {-100, -100};
  TVec2 at = o->GetPosition() - GLogicalMediator::Instance().GetFieldOffset();
  return {static_cast<int>(at.x), static_cast<int>(at.y)};
}

// The object in the life-cycle state standing on the place (a point of the bed), or null.
inline GGameObject* AtPlace(const char* place, const char* state) {
  GGameObject* point = Find(place);
  if (!point) return nullptr;
  for (GGameObject* o : InState(state)) {
    TVec2 d = o->GetPosition() - point->GetPosition();
    if (d.x * d.x + d.y * d.y < 100) return o;
  }
  return nullptr;
}

// A point on the left of a pot's picture: the walker who set it stands at its right.
inline Point OnPot(GGameObject* o) {
  Point p = OnScreen(o);
  return {p.x - 14, p.y - 24};
}

inline GOrdersManager* Orders() {
  GLevel* level = Level();
  return level ? dynamic_cast<GOrdersManager*>(level->GetOrdersManager()) : nullptr;
}

// The first order of the kind (drive-up or phone), or null.
inline const GOrder* FirstOrder(bool driveUp) {
  GOrdersManager* orders = Orders();
  if (!orders) return nullptr;
  const std::map<int, GOrder>& all = driveUp ? orders->DriveUpOrders() : orders->PhoneOrders();
  return all.empty() ? nullptr : &all.begin()->second;
}

// The sell button of the order's item in the orders bar (null when it is not shown).
inline GVButton* SellButtonOf(const GOrder* order) {
  TWindowManager* wm = TWindowManager::GetInstance();
  TModalWindow* top = wm ? wm->GetTopModal() : nullptr;
  GOrdersBar* bar = top ? GOrdersBar::From(top->FindChild("orders_bar", -1)) : nullptr;
  GOrdersBarItem* item = bar && order ? bar->FindItem(order->id) : nullptr;
  return item ? GVButton::From(item->FindChild("sell_order_btn", -1)) : nullptr;
}

// Where the sell button of the first order of the kind is drawn.
inline Point SellButton(bool driveUp) {
  GVButton* button = SellButtonOf(FirstOrder(driveUp));
  GVObject* object = button ? button->GetObject() : nullptr;
  TWindowManager* wm = TWindowManager::GetInstance();
  TWindow* bar = wm && wm->GetTopModal() ? wm->GetTopModal()->FindChild("orders_bar", -1) : nullptr;
  if (!object || !bar) return {-100, -100};
  object->UpdateVisual();
  TRect r = bar->GetGlobalRect();
  return {r.left + static_cast<int>(object->effective.deltaX) + 18, r.top + static_cast<int>(object->effective.deltaY) + 12};
}

// Where the sell button of the order is drawn; false when it is not shown.
inline bool SellButtonAt(int orderId, Point* p) {
  GOrdersManager* orders = Orders();
  GOrder* order = orders ? orders->FindOrderRecord(orderId) : nullptr;
  GVButton* button = SellButtonOf(order);
  GVObject* object = button ? button->GetObject() : nullptr;
  TWindowManager* wm = TWindowManager::GetInstance();
  TWindow* bar = wm && wm->GetTopModal() ? wm->GetTopModal()->FindChild("orders_bar", -1) : nullptr;
  if (!object || !bar) return false;
  object->UpdateVisual();
  const TRect r = bar->GetGlobalRect();
  const GVRect b = object->GetBounds(nullptr, false);
  if (b.right <= b.left || b.bottom <= b.top) return false;
  *p = {r.left + static_cast<int>((b.left + b.right) / 2), r.top + static_cast<int>((b.top + b.bottom) / 2)};
  return true;
}

// The window a click at the point of the screen goes to: the deepest shown window there, or
// past the interface layers (which pass on what their controls do not take; the controls are
// not looked at) the one they pass it to.
inline TWindow* WindowTakingClickAt(TModalWindow* top, TPoint global) {
  TWindow* w = top->FindDeepestChildAt(top->GlobalToLocal(global), -1);
  while (w && GVInterfaceLayer::From(w) && w->GetParent()) {
    TWindow* parent = w->GetParent();
    const std::list<TWindow*>& siblings = parent->Children();
    auto self = std::find(siblings.begin(), siblings.end(), w);
    auto from = self == siblings.end() ? self : std::next(self);
    TWindow* below = parent->FindChildAt(parent->GlobalToLocal(global), from);
    if (below == parent) return parent;
    w = below->FindDeepestChildAt(below->GlobalToLocal(global), -1);
  }
  return w;
}

// A point of the screen where a click reaches the object as a player's would: the field takes
// the click there (no bar or panel lies over it) and the level's hit test finds the object
// (not one drawn over it). The nearest such point to the middle of its picture, within 80 px of
// its foot; false when there is none (the object is out of reach).
inline bool PointOn(GGameObject* o, Point* p) {
  GLevel* level = Level();
  TWindowManager* wm = TWindowManager::GetInstance();
  TModalWindow* top = wm ? wm->GetTopModal() : nullptr;
  auto* field = dynamic_cast<TWindow*>(GLogicalMediator::Instance().GetGameCtrl());
  if (!o || !level || !top || !field) return false;
  const TRect r = field->GetGlobalRect();
  const TVec2 offset = GLogicalMediator::Instance().GetFieldOffset();
  const Point foot = OnScreen(o);
  const Point middle{foot.x, foot.y - 20};
  auto reaches = [&](int x, int y) {
    if (x < 0 || y < 0 || x >= top->GetWidth() || y >= top->GetHeight()) return false;
    if (WindowTakingClickAt(top, TPoint{x, y}) != field) return false;
    return level->HitTest(x - r.left + static_cast<int>(offset.x), y - r.top + static_cast<int>(offset.y)) == o;
  };
  for (int ring = 0; ring <= 60; ring += 3) {
    for (int dy = -ring; dy <= ring; dy += 3) {
      for (int dx = -ring; dx <= ring; dx += 3) {
        if (std::max(std::abs(dx), std::abs(dy)) != ring) continue;
        if (reaches(middle.x + dx, middle.y + dy)) {
          *p = {middle.x + dx, middle.y + dy};
          return true;
        }
      }
    }
  }
  return false;
}

// The middle of a window of the top screen; false when it is not shown there.
inline bool MiddleOf(const char* name, Point* p) {
  TWindowManager* wm = TWindowManager::GetInstance();
  TModalWindow* top = wm ? wm->GetTopModal() : nullptr;
  TWindow* w = top ? top->FindChild(name, -1) : nullptr;
  if (!w || !w->IsShownInModal()) return false;
  const TRect r = w->GetGlobalRect();
  *p = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  return true;
}

inline int OrderState(bool driveUp) {
  const GOrder* order = FirstOrder(driveUp);
  return order ? order->state : -1;
}

// The car of the first drive-up customer, and where it is drawn.
inline GGameObject* WaitingCar() {
  const GOrder* order = FirstOrder(true);
  auto* table = dynamic_cast<GOrdersTable*>(Find("drive_up_1"));
  return order && table ? table->FindCustomer(order->id) : nullptr;
}
inline Point DriveUpCar() { return OnScreen(WaitingCar()); }

// The drive-up customer drives up and waits; once her car has stopped, a click on it takes
// her order.
inline void TakeTheDriveUpOrder(Driver* d, int settleMs = 2500) {
  d->Until("the drive-up customer", [] { return OrderState(true) == GOrder::kCalling; }, 15000);
  d->Settle(settleMs);
  d->Click(&DriveUpCar);
  d->Until("the drive-up order accepted", [] { return OrderState(true) == GOrder::kAccepted; }, 5000);
}

// --- A level's result and the money everywhere ---------------------------------------------

// The result screen on top has counted all its values up (its animation runs a step a frame).
inline bool ResultCounted() {
  TWindowManager* wm = TWindowManager::GetInstance();
  TModalWindow* top = wm ? wm->GetTopModal() : nullptr;
  auto* values = dynamic_cast<GLevelStatsValues*>(top ? top->FindChild("values", -1) : nullptr);
  return values && values->IsFinished();
}

// The result screen of the name, once its values have counted up (and settleMs after that).
inline void WaitForTheCountedResult(Driver* d, const std::string& modal, const std::string& child, int settleMs = 300) {
  d->WaitFor(modal, child);
  d->Until("the values of '" + modal + "' counted up", ResultCounted, 20000);
  d->Settle(settleMs);
}

inline int Money() {
  GLevel* level = Level();
  GLevelStats* stats = level ? level->GetLevelStats() : nullptr;
  return stats ? stats->GetMoney() : -1;
}

inline std::string Label(const std::string& key) { return GetCoreHost()->GetString(key.c_str()).ToStdString(); }

// The medal the money earns by the running level's marks.
inline std::string MedalOf(int money) {
  GLevel* level = Level();
  if (!level) return std::string();
  return money >= level->MedalMark("gold", 0) ? "gold" : money >= level->MedalMark("silver", 0) ? "silver" : "bronze";
}

// The result of a won level, its animation done: the HUD's money is the result's money, the
// medal is the one of that money and the profile's savings hold it besides what they held
// before. The steps run later: they read and write through the pointers then.
inline void ExpectTheResultAgrees(Driver* d, int number, const int* savingsBefore, int* hud) {
  d->Check([=] {
    *hud = MoneyShown("cur_scores");
    EXPECT_EQ(*hud, Money()) << ShownText("cur_scores");
    EXPECT_EQ(MoneyShown("money_earned_val"), *hud) << ShownText("money_earned_val");
    EXPECT_EQ(ShownText("medal_name"), Label("result_medal_" + MedalOf(*hud)));
    EXPECT_EQ(MainNumber("GetMoney()"), *savingsBefore + *hud) << "the profile's savings";
    EXPECT_EQ(MainNumber("gGlobalPlayerInfo.levels.l" + std::to_string(number) + ".money"), *hud);
  });
}

// The map after a won level: its savings are the profile's.
inline void ExpectTheSavings(Driver* d, const int* savings) {
  d->Check([=] {
    EXPECT_EQ(MoneyShown("money"), *savings) << ShownText("money");
    EXPECT_EQ(MainNumber("GetMoney()"), *savings);
  });
}

// "Continue" on the last level's result: the ending (its message), not a shop.
inline void ContinueToTheEnding(Driver* d, int last) {
  d->Check([=] { EXPECT_EQ(MainNumber("IsLastLevel(" + std::to_string(last) + ") and 1 or 0"), 1); });
  d->Settle(2000);
  d->Key(13);
  d->Until("the ending (or a shop)", [] { return TopModalName() == "ending" || TopModalName() == "shop"; }, 15000);
  d->Check([] { ASSERT_EQ(TopModalName(), "ending") << "a shop opened after the last level"; });
  d->WaitFor("ending", "message");
  d->Check([=] {
    EXPECT_EQ(MainNumber("IsLevelCompleted(" + std::to_string(last) + ") and 1 or 0"), 1);
    EXPECT_EQ(Level(), nullptr) << "the level screen is still open";
  });
}

// "Continue" on the ending: the credits roll; "Back": the map, with the last level done and no
// level beyond it.
inline void ThroughTheCreditsToTheMap(Driver* d, int last) {
  d->Key(13);
  d->WaitFor("credits", "roll");
  d->Check([] {
    TWindowManager* wm = TWindowManager::GetInstance();
    TWindow* roll = wm && wm->GetTopModal() ? wm->GetTopModal()->FindChild("roll", -1) : nullptr;
    ASSERT_TRUE(roll && roll->IsKindOf(TCredits::GetClassId()));
    EXPECT_FALSE(static_cast<TCredits*>(roll)->GetBlocks().empty()) << "the credits are empty";
  });
  d->Key(13);
  d->WaitFor("levelmap", "map_level_button" + std::to_string(last));
  d->Check([=] {
    EXPECT_FALSE(TopModalHolds("map_level_button" + std::to_string(last + 1)));
    EXPECT_EQ(MainNumber("GetCountLevel(0)"), last);
  });
}

}  // namespace gamerun
