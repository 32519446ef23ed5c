#include "core/app/eventpump.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <vector>

#include "core/app/platformdata.h"
#include "core/base/settings.h"
#include "core/app/test_platform.h"
#include "core/ui/windowmanager.h"
#include "platform/events.h"
#include "platform/platform.h"

namespace {

TEvent Pump(TPlatform* p) {
  TEvent e;
  p->GetNextEvent(&e);
  return e;
}

// Pumps until the queue is empty (an idle event), so that window-creation noise is gone.
void Drain(TPlatform* p) {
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
  SDL_strlcpy(e.text.text, utf8, sizeof(e.text.text));
  SDL_PushEvent(&e);
}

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
    for (int mod : {0, static_cast<int>(KMOD_LCTRL), KMOD_LSHIFT | KMOD_LCTRL}) {
      PushKey(SDL_KEYDOWN, SDLK_INSERT, static_cast<Uint16>(mod));
      std::vector<TEvent> ev = UntilIdle(p);
      ASSERT_EQ(ev.size(), 1u);
      EXPECT_EQ(ev[0].type, kEventNothing) << mod;
    }
  });
}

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
        std::vector<TEvent> ev = UntilIdle(p);
        ASSERT_EQ(ev.size(), 3u);
        EXPECT_EQ(ev[0].type, kEventNothing);  // the high surrogate is stored
        EXPECT_EQ(ev[1].type, kEventWideChar);
        EXPECT_EQ(ev[1].a, 0x1F337);
        EXPECT_EQ(ev[2].type, kEventWideChar);
        EXPECT_EQ(ev[2].a, 'x');
        // A lone low surrogate (as a UTF-8 byte sequence of its own) gives nothing.
        PushText("\xED\xB0\x80");
        ev = UntilIdle(p);
        ASSERT_EQ(ev.size(), 1u);
        EXPECT_EQ(ev[0].type, kEventNothing);
        PushKey(SDL_KEYDOWN, SDLK_RETURN, 0);
        ev = UntilIdle(p);
        ASSERT_EQ(ev.size(), 2u);
        EXPECT_EQ(ev[1].type, kEventWideChar);
        EXPECT_EQ(ev[1].a, 13);
        EXPECT_EQ(ev[1].d, 0);
      },
      true);
}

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
    platform::SleepMs(300);
    EXPECT_TRUE(UntilIdle(p).empty());  // no timer before a display mode is set
    p->SetDisplay(320, 240, false);
    Drain(p);
    int ticks = 0;
    for (int i = 0; i < 3; ++i) {
      platform::SleepMs(260);
      for (const TEvent& e : UntilIdle(p)) {
        if (e.type == kEventNothing) ++ticks;
      }
    }
    EXPECT_GE(ticks, 2);
    EXPECT_LE(ticks, 8);  // one waiting tick at a time: no pile-up
  });
}

TEST(EventPumpTest, CloseRequestKeepsTheWindow) {
  WithPumpingPlatform([&](TPlatform* p) {
    PushWindowEvent(SDL_WINDOWEVENT_CLOSE);
    std::vector<TEvent> ev = Meaningful(UntilIdle(p));
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].type, kEventClose);
    EXPECT_TRUE(p->Impl()->window.IsCreated());
    // Quit comes only from a quit request.
    p->Quit(0);
    ev = UntilIdle(p);
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].type, kEventQuit);
  });
}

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
    PushButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 1, 1);
    ev = Meaningful(UntilIdle(p));
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].type, kEventLButtonUp);
  });
}

TEST(EventPumpTest, HoverAndLeave) {
  WithPumpingPlatform([&](TPlatform* p) {
    PushWindowEvent(SDL_WINDOWEVENT_ENTER);
    PushMotion(40, 50);
    std::vector<TEvent> ev = Meaningful(UntilIdle(p));
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].type, kEventMouseMove);
    EXPECT_TRUE(p->Impl()->mouseInside);
    platform::SleepMs(450);
    ev = Meaningful(UntilIdle(p));
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].type, kEventHover);
    EXPECT_EQ(ev[0].b, 40);
    EXPECT_EQ(ev[0].c, 50);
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
    e.wheel.y = -2;
    SDL_PushEvent(&e);
    PushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_X2, 5, 6);
    PushButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_X2, 5, 6);
    PushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_MIDDLE, 5, 6);
    std::vector<TEvent> ev = Meaningful(UntilIdle(p));
    ASSERT_EQ(ev.size(), 4u);
    EXPECT_EQ(ev[0].a, kButtonWheelAway);
    EXPECT_EQ(ev[1].a, kButtonWheelTowards);
    EXPECT_EQ(ev[2].a, kButtonExtra2Down);
    EXPECT_EQ(ev[2].d, 0);
    EXPECT_EQ(ev[3].a, kButtonMiddleDown);
  });
}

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
