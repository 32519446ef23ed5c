/*
 * Puts hand-made SDL events into the SDL queue and checks which engine events the platform's
 * GetNextEvent gives back. Each test that needs a window runs inside WithPumpingPlatform, which
 * creates the platform and empties the queue, so that the counts in the test body hold only what
 * it pushed itself. The usual path is a Push helper, then UntilIdle to collect events up to the
 * first idle one, then Meaningful to leave out the empty ones. Tests that care about an empty
 * event look at the unfiltered list. Several tests sleep for real time, because timers, hover and
 * the activating click depend on the clock.
 */
#include "core/app/eventpump.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <vector>

#include "core/app/platformdata.h"
#include "core/gfx/device/renderer.h"
#include "core/base/settings.h"
#include "core/app/test_platform.h"
#include "core/ui/windowmanager.h"
#include "platform/events.h"
#include "platform/gfx/fake_device.h"
#include "platform/gfx/picture_fit.h"
#include "platform/platform.h"

namespace {

TEvent Pump(TPlatform* p) {
  TEvent e;
  p->GetNextEvent(&e);
  return e;
}

// Pumps until the queue is empty (an idle event), so that window-creation noise is gone.
void Drain(TPlatform* p) {
  // The limit turns a pump that keeps producing events into a test failure instead of an endless
  // loop.
  for (int i = 0; i < 200; ++i) {
    if (Pump(p).type == kEventIdle) return;
  }
  FAIL() << "the queue never emptied";
}

// The events up to (not including) the next idle event.
std::vector<TEvent> UntilIdle(TPlatform* p) {
  std::vector<TEvent> out;
  for (int i = 0; i < 200; ++i) {
    TEvent e = Pump(p);
    if (e.type == kEventIdle) return out;
    out.push_back(e);
  }
  // ADD_FAILURE rather than FAIL: FAIL contains a plain return, which does not compile in a
  // function that returns a vector.
  ADD_FAILURE() << "the queue never emptied";
  return out;
}

// The events that mean something (type 2 left out).
std::vector<TEvent> Meaningful(const std::vector<TEvent>& events) {
  std::vector<TEvent> out;
  for (const TEvent& e : events) {
    if (e.type != kEventNothing) out.push_back(e);
  }
  return out;
}

// The modifiers travel inside the event, so a test needs no change to SDL's own keyboard state.
// Type and state have to agree, hence the state is derived from the type.
void PushKey(Uint32 type, SDL_Keycode key, Uint16 mod) {
  SDL_Event e;
  SDL_zero(e);
  e.type = type;
  e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym.sym = key;
  e.key.keysym.mod = mod;
  SDL_PushEvent(&e);
}

void PushText(const char* utf8) {
  SDL_Event e;
  SDL_zero(e);
  e.type = SDL_TEXTINPUT;
  // The event holds its text in a fixed array; strlcpy cuts longer text to fit and still ends it
  // with a zero.
  SDL_strlcpy(e.text.text, utf8, sizeof(e.text.text));
  SDL_PushEvent(&e);
}

// The position is in window coordinates; the pump turns it into game coordinates through the
// display's picture fit.
void PushButton(Uint32 type, Uint8 button, int x, int y) {
  SDL_Event e;
  SDL_zero(e);
  e.type = type;
  e.button.button = button;
  e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
  e.button.x = x;
  e.button.y = y;
  SDL_PushEvent(&e);
}

void PushMotion(int x, int y) {
  SDL_Event e;
  SDL_zero(e);
  e.type = SDL_MOUSEMOTION;
  e.motion.x = x;
  e.motion.y = y;
  SDL_PushEvent(&e);
}

void PushWindowEvent(Uint8 event) {
  SDL_Event e;
  SDL_zero(e);
  e.type = SDL_WINDOWEVENT;
  e.window.event = event;
  SDL_PushEvent(&e);
}

// Runs the body with a platform whose window exists and whose queue is empty.
void WithPumpingPlatform(std::function<void(TPlatform*)> body, bool unicode = false) {
  // Both switches are set before the platform exists: the first spares each test the pump's
  // opening pause, the second is what makes the platform record come up with its unicode flag on.
  SetEventPumpFirstCallDone();
  if (unicode) SetSetting("utf8mode", "1");
  tbtest::RunInPlatform("", [&](TPlatform* p) {
    Drain(p);
    body(p);
  });
}

struct KeyCase {
  SDL_Keycode key;
  Uint16 mod;
  int down;     // expected a of key down (type 11), or 0 when the event is type 2
  int up;       // expected a of key up
  int modBits;  // expected d
};

// Each key is pressed and released. Keys with a negative code on the way down report the same 16
// bits unsigned on the way up: Up gives -128, then 65536 - 128 = 65408, and Delete gives -1, then
// 65535. Home and F5 keep their virtual-key codes (0x24, 0x74) both ways, and a letter arrives as
// its capital. Insert is listed with Shift because it gives no key event otherwise.
TEST(EventPumpTest, KeyTable) {
  const KeyCase cases[] = {
      {SDLK_UP, 0, -128, 65408, kModExtended},
      {SDLK_DOWN, 0, -127, 65409, kModExtended},
      {SDLK_LEFT, 0, -126, 65410, kModExtended},
      {SDLK_RIGHT, KMOD_LSHIFT, -125, 65411, kModExtended | kModShift},
      {SDLK_PAGEUP, 0, -123, 65413, kModExtended},
      {SDLK_PAGEDOWN, KMOD_LCTRL, -122, 65414, kModExtended | kModCtrl},
      {SDLK_DELETE, 0, -1, 65535, kModExtended},
      {SDLK_INSERT, KMOD_LSHIFT, -124, 65412, kModExtended | kModShift},
      {SDLK_HOME, 0, 0x24, 0x24, kModExtended},
      {SDLK_KP_7, 0, '7', '7', 0},
      {SDLK_KP_MULTIPLY, 0, '*', '*', 0},
      {SDLK_KP_DIVIDE, 0, '/', '/', kModExtended},
      {SDLK_EQUALS, 0, '+', '+', 0},
      {SDLK_SEMICOLON, 0, ';', ';', 0},
      {SDLK_BACKQUOTE, 0, '`', '`', 0},
      {SDLK_QUOTE, 0, '\'', '\'', 0},
      {SDLK_q, KMOD_LSHIFT, 'Q', 'Q', kModShift},
      {SDLK_F5, 0, 0x74, 0x74, 0},
  };
  WithPumpingPlatform([&](TPlatform* p) {
    for (const KeyCase& c : cases) {
      PushKey(SDL_KEYDOWN, c.key, c.mod);
      PushKey(SDL_KEYUP, c.key, c.mod);
      // The queue is emptied per key, so a wrong count is reported under the name of the key that
      // caused it. Exactly two events also proves that these keys bring no character event along.
      std::vector<TEvent> ev = UntilIdle(p);
      ASSERT_EQ(ev.size(), 2u) << SDL_GetKeyName(c.key);
      EXPECT_EQ(ev[0].type, kEventKeyDown) << SDL_GetKeyName(c.key);
      EXPECT_EQ(ev[0].a, c.down) << SDL_GetKeyName(c.key);
      EXPECT_EQ(ev[0].d, c.modBits) << SDL_GetKeyName(c.key);
      EXPECT_EQ(ev[1].type, kEventKeyUp) << SDL_GetKeyName(c.key);
      EXPECT_EQ(ev[1].a, c.up) << SDL_GetKeyName(c.key);
    }
  });
}

TEST(EventPumpTest, InsertOnlyWithShiftAlone) {
  WithPumpingPlatform([&](TPlatform* p) {
    // The cast gives the list a single element type: the other two values are int already, and a
    // braced list of mixed types would not compile here.
    for (int mod : {0, static_cast<int>(KMOD_LCTRL), KMOD_LSHIFT | KMOD_LCTRL}) {
      PushKey(SDL_KEYDOWN, SDLK_INSERT, static_cast<Uint16>(mod));
      // Unfiltered on purpose: the refused key still uses up one pump call and comes out as a
      // nothing event.
      std::vector<TEvent> ev = UntilIdle(p);
      ASSERT_EQ(ev.size(), 1u);
      EXPECT_EQ(ev[0].type, kEventNothing) << mod;
    }
  });
}

// One SDL key press becomes two engine events here, the key first and its character on the next
// call, without any SDL text event. Ctrl with a letter gives the letter's place in the alphabet: A
// is 1, Z is 26.
TEST(EventPumpTest, ControlCharactersFollowTheirKeys) {
  WithPumpingPlatform([&](TPlatform* p) {
    struct Case {
      SDL_Keycode key;
      Uint16 mod;
      int ch;
    };
    for (const Case& c : {Case{SDLK_BACKSPACE, 0, 8}, Case{SDLK_TAB, 0, 9},
                          Case{SDLK_RETURN, 0, 13}, Case{SDLK_ESCAPE, 0, 27},
                          Case{SDLK_a, KMOD_LCTRL, 1}, Case{SDLK_z, KMOD_RCTRL, 26}}) {
      PushKey(SDL_KEYDOWN, c.key, c.mod);
      std::vector<TEvent> ev = UntilIdle(p);
      ASSERT_EQ(ev.size(), 2u);
      EXPECT_EQ(ev[0].type, kEventKeyDown);
      EXPECT_EQ(ev[1].type, kEventChar);
      EXPECT_EQ(ev[1].a, c.ch);
    }
    // Text input: one character event per character, narrow mode gives bytes.
    PushText("a\xC3\xA9");
    // Three UTF-8 bytes make two events: 'a' is one byte, and C3 A9 is the single character
    // U+00E9, which comes out as the byte 0xE9.
    std::vector<TEvent> ev = UntilIdle(p);
    ASSERT_EQ(ev.size(), 2u);
    EXPECT_EQ(ev[0].type, kEventChar);
    EXPECT_EQ(ev[0].a, 'a');
    EXPECT_EQ(ev[1].a, 0xE9);
  });
}

TEST(EventPumpTest, UnicodeCharactersAndSurrogates) {
  WithPumpingPlatform(
      [&](TPlatform* p) {
        ASSERT_TRUE(p->Impl()->unicode);
        PushText("\xF0\x9F\x8C\xB7x");  // U+1F337, then 'x'
        // U+1F337 lies above 0xFFFF and passes through the pump as two halves, D83C and DF37. The
        // first half only fills the pump's store, the second joins it: 0x10000 + (0x3C << 10) +
        // 0x337 = 0x1F337. With 'x' that makes three events.
        std::vector<TEvent> ev = UntilIdle(p);
        ASSERT_EQ(ev.size(), 3u);
        EXPECT_EQ(ev[0].type, kEventNothing);  // the high surrogate is stored
        EXPECT_EQ(ev[1].type, kEventWideChar);
        EXPECT_EQ(ev[1].a, 0x1F337);
        EXPECT_EQ(ev[2].type, kEventWideChar);
        EXPECT_EQ(ev[2].a, 'x');
        // A lone low surrogate (as a UTF-8 byte sequence of its own) gives nothing.
        PushText("\xED\xB0\x80");
        // The three bytes decode to U+DC00, a low half. The earlier pair has used up the stored
        // high half, so there is nothing to join it to.
        ev = UntilIdle(p);
        ASSERT_EQ(ev.size(), 1u);
        EXPECT_EQ(ev[0].type, kEventNothing);
        // Characters made from keys take the wide event type in this mode too, not only those from
        // text input.
        PushKey(SDL_KEYDOWN, SDLK_RETURN, 0);
        ev = UntilIdle(p);
        ASSERT_EQ(ev.size(), 2u);
        EXPECT_EQ(ev[1].type, kEventWideChar);
        EXPECT_EQ(ev[1].a, 13);
        EXPECT_EQ(ev[1].d, 0);
      },
      true);
}

// The toggle replaces the key: neither a key event nor a character for Enter gets through. The
// event's a is 1 on entering full screen and 0 on leaving, and the second press shows that the
// state really changed.
TEST(EventPumpTest, AltEnterTogglesFullScreen) {
  WithPumpingPlatform([&](TPlatform* p) {
    PushKey(SDL_KEYDOWN, SDLK_RETURN, KMOD_LALT);
    std::vector<TEvent> ev = Meaningful(UntilIdle(p));
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].type, kEventFullScreen);
    EXPECT_EQ(ev[0].a, 1);
    EXPECT_TRUE(p->IsFullScreen());
    PushKey(SDL_KEYDOWN, SDLK_RETURN, KMOD_LALT);
    ev = Meaningful(UntilIdle(p));
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].type, kEventFullScreen);
    EXPECT_EQ(ev[0].a, 0);
    // Alt+F1 gives nothing; Alt with another key keeps the virtual key and adds Alt.
    PushKey(SDL_KEYDOWN, SDLK_F1, KMOD_LALT);
    EXPECT_TRUE(Meaningful(UntilIdle(p)).empty());
    // With Alt held, Up skips the key table and arrives as its virtual key 0x26, where it would
    // otherwise be -128.
    PushKey(SDL_KEYDOWN, SDLK_UP, KMOD_LALT | KMOD_LCTRL);
    ev = Meaningful(UntilIdle(p));
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].type, kEventKeyDown);
    EXPECT_EQ(ev[0].a, 0x26);
    EXPECT_EQ(ev[0].d, kModAlt | kModCtrl | kModExtended);
  });
}

// A counting frame task.
class CountTask : public TTask {
 public:
  // The count lives outside the task, so the test can read it without keeping a pointer to the
  // task.
  explicit CountTask(int* count) : count_(count) {}
  bool Update() override {
    ++*count_;
    return true;
  }

 private:
  int* count_;
};

TEST(EventPumpTest, IdleRunsTheFrameTaskListOnce) {
  WithPumpingPlatform([&](TPlatform* p) {
    int count = 0;
    p->AddFrameTask(new CountTask(&count));
    // A single pump call, not UntilIdle: the task has to run within the very call that reports
    // idle, and exactly once.
    TEvent e = Pump(p);
    EXPECT_EQ(e.type, kEventIdle);
    EXPECT_EQ(count, 1);
    // A message in the queue is not idle: the task list does not run.
    PushMotion(3, 4);
    e = Pump(p);
    EXPECT_EQ(e.type, kEventMouseMove);
    EXPECT_EQ(e.b, 3);
    EXPECT_EQ(e.c, 4);
    EXPECT_EQ(count, 1);
  });
}

TEST(EventPumpTest, WindowTimerGivesNothingEvents) {
  WithPumpingPlatform([&](TPlatform* p) {
    // The sleep outlasts one timer period, so a timer already running would show up in the check
    // that follows.
    platform::SleepMs(300);
    EXPECT_TRUE(UntilIdle(p).empty());  // no timer before a display mode is set
    p->SetDisplay(320, 240, false);
    // Setting the mode leaves messages of its own; they must not be counted as ticks.
    Drain(p);
    int ticks = 0;
    for (int i = 0; i < 3; ++i) {
      platform::SleepMs(260);
      for (const TEvent& e : UntilIdle(p)) {
        if (e.type == kEventNothing) ++ticks;
      }
    }
    // The bounds are loose because a busy machine may delay a tick or let an extra one in during
    // the three waits of 260 ms.
    EXPECT_GE(ticks, 2);
    EXPECT_LE(ticks, 8);  // one waiting tick at a time: no pile-up
  });
}

// Closing is only reported to the game; the window must still exist afterwards.
TEST(EventPumpTest, CloseRequestKeepsTheWindow) {
  WithPumpingPlatform([&](TPlatform* p) {
    PushWindowEvent(SDL_WINDOWEVENT_CLOSE);
    std::vector<TEvent> ev = Meaningful(UntilIdle(p));
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].type, kEventClose);
    EXPECT_TRUE(p->Impl()->window.IsCreated());
    // Quit comes only from a quit request.
    p->Quit(0);
    // Unfiltered, to show that a quit request yields one event and then idle, not a quit on every
    // further call.
    ev = UntilIdle(p);
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].type, kEventQuit);
  });
}

// SDL_QUIT is what the desktop sends when it wants the program to end. It must come out as a close
// event, leaving the decision to the game, and not as kEventQuit.
TEST(EventPumpTest, DesktopQuitRequestIsACloseRequest) {
  WithPumpingPlatform([&](TPlatform* p) {
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_QUIT;
    SDL_PushEvent(&e);
    std::vector<TEvent> ev = Meaningful(UntilIdle(p));
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].type, kEventClose);
    EXPECT_TRUE(p->Impl()->window.IsCreated());
  });
}

// Each change is reported by two activation events with the same a, 0 for inactive and 1 for
// active, and the record's minimised flag follows along.
TEST(EventPumpTest, MinimiseAndRestoreGiveActivationEvents) {
  WithPumpingPlatform([&](TPlatform* p) {
    PushWindowEvent(SDL_WINDOWEVENT_MINIMIZED);
    std::vector<TEvent> ev = Meaningful(UntilIdle(p));
    ASSERT_EQ(ev.size(), 2u);
    EXPECT_EQ(ev[0].type, kEventActivation);
    EXPECT_EQ(ev[0].a, 0);
    EXPECT_EQ(ev[1].type, kEventActivation);
    EXPECT_EQ(ev[1].a, 0);
    EXPECT_TRUE(p->Impl()->minimised);
    PushWindowEvent(SDL_WINDOWEVENT_RESTORED);
    ev = Meaningful(UntilIdle(p));
    ASSERT_EQ(ev.size(), 2u);
    EXPECT_EQ(ev[0].a, 1);
    EXPECT_EQ(ev[1].a, 1);
    EXPECT_FALSE(p->Impl()->minimised);
  });
}

TEST(EventPumpTest, ActivatingClickIsDroppedWithinItsTime) {
  WithPumpingPlatform([&](TPlatform* p) {
    // The focus has to be lost first, so that the next button press counts as the one that
    // activates the window.
    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    std::vector<TEvent> ev = Meaningful(UntilIdle(p));
    ASSERT_EQ(ev.size(), 2u);
    EXPECT_EQ(ev[0].type, kEventActivation);
    EXPECT_EQ(ev[0].a, 0);
    // The click that activates the window and its release give no button events.
    PushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 10, 20);
    PushButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 10, 20);
    ev = Meaningful(UntilIdle(p));
    EXPECT_TRUE(ev.empty());
    // A click 400 ms after the activating click is a normal click.
    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    UntilIdle(p);
    PushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 10, 20);
    EXPECT_TRUE(Meaningful(UntilIdle(p)).empty());
    // 450 ms puts the next press past the 400 ms in which buttons after an activating click are
    // dropped. The right button also shows the other event form: kEventOtherButton with the button
    // in a, while the left one has event types of its own.
    platform::SleepMs(450);
    PushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 11, 21);
    PushButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, 11, 21);
    ev = Meaningful(UntilIdle(p));
    ASSERT_EQ(ev.size(), 2u);
    EXPECT_EQ(ev[0].type, kEventOtherButton);
    EXPECT_EQ(ev[0].a, kButtonRightDown);
    EXPECT_EQ(ev[0].b, 11);
    EXPECT_EQ(ev[0].c, 21);
    EXPECT_EQ(ev[1].type, kEventOtherButton);
    EXPECT_EQ(ev[1].a, kButtonRightUp);
    // The movie input block drops every button.
    p->GetWindowManager()->mMovieInputBlock = true;
    PushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 1, 1);
    EXPECT_TRUE(Meaningful(UntilIdle(p)).empty());
    p->GetWindowManager()->mMovieInputBlock = false;
    // The release gets through although its press was dropped, since the block is off again by
    // then.
    PushButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 1, 1);
    ev = Meaningful(UntilIdle(p));
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].type, kEventLButtonUp);
  });
}

TEST(EventPumpTest, HoverAndLeave) {
  WithPumpingPlatform([&](TPlatform* p) {
    // Entering the window gives the game no event; the one event counted below comes from the
    // motion.
    PushWindowEvent(SDL_WINDOWEVENT_ENTER);
    PushMotion(40, 50);
    std::vector<TEvent> ev = Meaningful(UntilIdle(p));
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].type, kEventMouseMove);
    EXPECT_TRUE(p->Impl()->mouseInside);
    // Long enough without motion for the hover event, which repeats the last mouse position.
    platform::SleepMs(450);
    ev = Meaningful(UntilIdle(p));
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].type, kEventHover);
    EXPECT_EQ(ev[0].b, 40);
    EXPECT_EQ(ev[0].c, 50);
    // A leave message carries no position, so the event reports the last one known, 40.
    PushWindowEvent(SDL_WINDOWEVENT_LEAVE);
    ev = Meaningful(UntilIdle(p));
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].type, kEventMouseLeft);
    EXPECT_EQ(ev[0].b, 40);
    EXPECT_FALSE(p->Impl()->mouseInside);
  });
}

TEST(EventPumpTest, WheelAndExtraButtons) {
  WithPumpingPlatform([&](TPlatform* p) {
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_MOUSEWHEEL;
    e.wheel.y = 1;
    SDL_PushEvent(&e);
    // SDL_PushEvent copies the event, so the same variable can be changed and pushed again. Two
    // notches in one message still make one engine event: only the direction counts.
    e.wheel.y = -2;
    SDL_PushEvent(&e);
    PushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_X2, 5, 6);
    PushButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_X2, 5, 6);
    PushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_MIDDLE, 5, 6);
    std::vector<TEvent> ev = Meaningful(UntilIdle(p));
    // Five messages, four events: the release of the extra button gives the game nothing.
    ASSERT_EQ(ev.size(), 4u);
    EXPECT_EQ(ev[0].a, kButtonWheelAway);
    EXPECT_EQ(ev[1].a, kButtonWheelTowards);
    EXPECT_EQ(ev[2].a, kButtonExtra2Down);
    EXPECT_EQ(ev[2].d, 0);
    EXPECT_EQ(ev[3].a, kButtonMiddleDown);
  });
}

// Sets no mouse position, so a test that cares where the wheel turned has to move the mouse first.
void PushWheel(int y) {
  SDL_Event e;
  SDL_zero(e);
  e.type = SDL_MOUSEWHEEL;
  e.wheel.y = y;
  SDL_PushEvent(&e);
}

// Mouse positions arrive in window coordinates and go through the display's picture fit: the
// 800 x 600 picture scaled and centred in the window or on the screen, bars around it. The
// fit is the display's of the moment: after Alt+Enter either way and after a desktop mode
// change, the same window point means another game point.
TEST(EventPumpTest, MousePositionsGoThroughThePictureFit) {
  enum Input { kMove, kDown, kUp, kWheel };
  // The steps share one platform and depend on their order, as the mouse being on or off the
  // picture, and the button held, carry over. Moving along the bar gives nothing only because the
  // step before has already reported the leave.
  struct Step {
    const char* what;
    int fitW, fitH;  // the window the picture is shown in (0: unchanged)
    Input input;
    int x, y;        // window point
    int type;        // the event the game gets (kEventNothing: none)
    int b, c;
  };
  // At 1280 x 720 the scale is the smaller of 1.6 and 1.2, so the picture is 960 wide with bars of
  // 160 at the sides. Window point 640,360 gives (640 - 160) / 1.2 = 400 and 360 / 1.2 = 300; x
  // 100 gives -50. Results round to the nearest: 1200 gives 866.67, so 867. At 768 x 1024 the
  // scale is 0.96 and the bars are 224 high, so y 100 gives -129.
  const Step steps[] = {
      {"a window of the game's size", 800, 600, kMove, 100, 100, kEventMouseMove, 100, 100},
      {"full screen at 1280 x 720 (Alt+Enter)", 1280, 720, kMove, 640, 360, kEventMouseMove, 400, 300},
      {"the scaled click", 0, 0, kDown, 640, 360, kEventLButtonDown, 400, 300},
      {"", 0, 0, kUp, 640, 360, kEventLButtonUp, 400, 300},
      {"onto the left bar: the mouse left the game's screen", 0, 0, kMove, 100, 360, kEventMouseLeft, -50, 300},
      {"along the bar", 0, 0, kMove, 50, 360, kEventNothing, 0, 0},
      {"a click on the bar goes nowhere", 0, 0, kDown, 100, 360, kEventNothing, 0, 0},
      {"", 0, 0, kUp, 100, 360, kEventNothing, 0, 0},
      {"nor does the wheel there", 0, 0, kWheel, 100, 360, kEventNothing, 0, 0},
      {"back on the picture", 0, 0, kMove, 1119, 719, kEventMouseMove, 799, 599},
      {"the right bar", 0, 0, kMove, 1200, 719, kEventMouseLeft, 867, 599},
      {"a drag from the picture", 0, 0, kDown, 640, 360, kEventLButtonDown, 400, 300},
      {"goes on over the bar", 0, 0, kMove, 100, 360, kEventMouseMove, -50, 300},
      {"and ends there", 0, 0, kUp, 100, 360, kEventLButtonUp, -50, 300},
      {"after it the bar is off the screen again", 0, 0, kMove, 90, 360, kEventMouseLeft, -58, 300},
      {"back in the window (Alt+Enter)", 800, 600, kMove, 640, 360, kEventMouseMove, 640, 360},
      {"the wheel in the window", 0, 0, kWheel, 640, 360, kEventOtherButton, 640, 360},
      {"the desktop set to 1024 x 768 in full screen", 1024, 768, kDown, 512, 384, kEventLButtonDown, 400, 300},
      {"", 0, 0, kUp, 1023, 767, kEventLButtonUp, 799, 599},
      {"a portrait desktop: bars above and below", 768, 1024, kMove, 384, 100, kEventMouseLeft, 400, -129},
      {"", 0, 0, kMove, 384, 512, kEventMouseMove, 400, 300},
      {"", 0, 0, kDown, 384, 900, kEventNothing, 0, 0},
  };
  // The platform owns the device; this pointer is for changing the fit from outside and is good
  // only while the platform lives.
  gfx::FakeDisplayDevice* fake = nullptr;
  SetDisplayDeviceFactory([&fake]() -> std::unique_ptr<gfx::IDisplayDevice> {
    auto dev = std::make_unique<gfx::FakeDisplayDevice>();
    gfx::DesktopInfo d;
    d.width = 1920;
    d.height = 1200;
    d.workArea = gfx::Rect{0, 0, 1920, 1200};
    dev->SetDesktop(d);
    fake = dev.get();
    return dev;
  });
  SetForegroundCheck([] { return true; });
  WithPumpingPlatform([&](TPlatform* p) {
    p->SetDisplay(800, 600, false);
    Drain(p);
    ASSERT_NE(fake, nullptr);
    for (const Step& s : steps) {
      SCOPED_TRACE(std::string(s.what) + " at " + std::to_string(s.x) + "," + std::to_string(s.y));
      // No Alt+Enter is pushed: the step sets the fit that such a change would leave behind,
      // always for the 800 x 600 picture.
      if (s.fitW > 0) fake->SetPictureFit(gfx::PictureFit::Make(800, 600, s.fitW, s.fitH));
      switch (s.input) {
        case kMove: PushMotion(s.x, s.y); break;
        case kDown: PushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, s.x, s.y); break;
        case kUp: PushButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, s.x, s.y); break;
        case kWheel:
          // The move and its event are drained first, so that only the wheel's own event is
          // compared.
          PushMotion(s.x, s.y);
          Drain(p);
          PushWheel(1);
          break;
      }
      std::vector<TEvent> ev = Meaningful(UntilIdle(p));
      if (s.type == kEventNothing) {
        // The message reads ev[0] only when the expectation fails, and then the list has an
        // element.
        EXPECT_TRUE(ev.empty()) << "type " << ev[0].type;
        continue;
      }
      ASSERT_EQ(ev.size(), 1u);
      EXPECT_EQ(ev[0].type, s.type);
      EXPECT_EQ(ev[0].b, s.b);
      EXPECT_EQ(ev[0].c, s.c);
    }
  });
  // The factory holds a reference to a local variable of this test, so it must be gone before the
  // test returns.
  SetDisplayDeviceFactory(nullptr);
  SetForegroundCheck(nullptr);
}

// Calls the tables directly, without platform or queue, and so reaches codes that no other test
// here pushes, such as 0x6C, which gives 10. The keypad digits 0x60 to 0x69 map to '0' to '9'.
TEST(EventPumpTest, TranslateKeyTables) {
  EXPECT_EQ(TranslateKeyDown(0x26), -128);
  EXPECT_EQ(TranslateKeyUp(0x26), 65408);
  EXPECT_EQ(TranslateKeyDown(0x6C), 10);
  EXPECT_EQ(TranslateKeyDown(0x60), '0');
  EXPECT_EQ(TranslateKeyDown(0x69), '9');
  EXPECT_EQ(TranslateKeyDown(0xDC), '\\');
  EXPECT_EQ(TranslateKeyDown('A'), 'A');
  EXPECT_EQ(TranslateKeyUp(0x2E), 65535);
}

}  // namespace
