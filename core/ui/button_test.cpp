// The button on the fake display: its state layers, the press and release rules, the hit mask
// with "fixbuttonmask" on and off, radio groups, the click order and its command.
#include "core/ui/button.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/script/luadata.h"
#include "core/sound/sound.h"
#include "core/ui/image.h"
#include "core/ui/text.h"
#include "core/ui/widget_test_fixture.h"

namespace {

using uitest::WidgetTest;

// Records the sounds it plays; its slots are filled without sound files.
class SoundButton : public TButton {
 public:
  void PlaySound(int slot) override { played.push_back(slot); }
  void FillSlots() {
    for (int i = 0; i < 3; ++i) sounds_[i] = TSound::Create(str::Format("buttontest%d;0;0", i));
  }
  std::vector<int> played;
};

// An action that pops the button's dialog.
class PopAction : public TButton::Action {
 public:
  void Run(TButton*) override {
    ++runs;
    TWindowManager::GetInstance()->PopModal();
  }
  int runs = 0;
};

class ButtonTest : public WidgetTest {
 protected:
  // The names of the button's shown images.
  static std::string Shown(TButton* b) {
    std::string out;
    for (TWindow* c : b->Children()) {
      if (c->IsVisible() && c->GetName().Find("image") == 0) out += (out.empty() ? "" : ",") + c->GetName().ToStdString();
    }
    return out;
  }
  std::string Graphics(int count) {
    static const char* kFiles[] = {"button_up.png", "button_down.png", "button_over.png", "button_onover.png"};
    std::string g = "graphics = {";
    for (int i = 0; i < count; ++i) g += Img(kFiles[i]) + ",";
    return g + "}";
  }
  // A button at (10, 10) of the dialog: (110, 110) on the screen, 40 x 20.
  template <class T = TButton>
  T* MakeButton(const std::string& keys) {
    T* b = Make<T>("{name = 'ok', x = 10, y = 10, " + keys + "}");
    Post(b);
    return b;
  }
};

TEST_F(ButtonTest, EachStateShowsItsLayer) {
  struct Case {
    int type;
    int images;
    bool on;
    const char* up;
    const char* down;
    const char* over;
  } cases[] = {
      {TButton::kPush, 3, false, "image0", "image1", "image2"},
      // Two names: the second shows for down and over.
      {TButton::kPush, 2, false, "image0", "image1", "image1"},
      {TButton::kToggle, 4, false, "image0", "image1", "image2"},
      {TButton::kToggle, 4, true, "image1", "image0", "image3"},
      {TButton::kRadio, 4, true, "image1", "image0", "image3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + "/" + std::to_string(c.images) + (c.on ? " on" : ""));
    TButton* b = MakeButton("type = " + std::to_string(c.type) + ", " + Graphics(c.images) +
                            (c.on ? ", on = true" : ""));
    EXPECT_EQ(b->GetWidth(), 40);
    EXPECT_EQ(b->GetHeight(), 20);
    EXPECT_EQ(Shown(b), c.up);
    b->SetState(TButton::kDown);
    EXPECT_EQ(Shown(b), c.down);
    b->SetState(TButton::kOver);
    EXPECT_EQ(Shown(b), c.over);
    wm->DestroyWindow(b);
    dialog->RemoveChild(b);
  }
}

TEST_F(ButtonTest, ALabelAddedAfterInitShowsInEveryLayer) {
  TButton* b = Make<TButton>("{name = 'ok', x = 10, y = 10, " + Graphics(3) + "}");
  TText* label = Make<TText>("{name = 'label', w = 40, h = 20, label = 'Go'}", b);
  Post(b);
  for (int state : {0, 1, 2}) {
    b->SetState(state);
    EXPECT_TRUE(label->IsVisible()) << state;
  }
  EXPECT_EQ(GetChildLabel(b), "Go");
  SetChildLabel(b, "Stop");
  EXPECT_EQ(label->GetText(), "Stop");
  EXPECT_EQ(GetChildLabel(dialog->FindChild("image0")), "");
}

TEST_F(ButtonTest, APressFiresOnlyWhenReleasedInside) {
  TButton* b = MakeButton(Graphics(3));
  Mouse(kEventMouseMove, 120, 115);
  EXPECT_EQ(Shown(b), "image2");
  Mouse(kEventLButtonDown, 120, 115);
  EXPECT_EQ(Shown(b), "image1");
  Mouse(kEventLButtonUp, 121, 116);
  EXPECT_EQ(ws->received, std::vector<std::string>{"3:ok"});
  EXPECT_EQ(Shown(b), "image2");

  ws->received.clear();
  Mouse(kEventLButtonDown, 120, 115);
  Mouse(kEventLButtonUp, 300, 300);
  EXPECT_TRUE(ws->received.empty());
  EXPECT_EQ(Shown(b), "image0");
  EXPECT_EQ(b->GetState(), TButton::kUp);
  EXPECT_TRUE(wm->GetCaptures().empty());
}

TEST_F(ButtonTest, AToggleButtonFlipsOnEachClickAndHoverShowsItsOverLayer) {
  TButton* b = MakeButton("type = 1, " + Graphics(4));
  std::vector<std::string> seen;
  for (int i = 0; i < 3; ++i) {
    Mouse(kEventLButtonDown, 120, 115);
    Mouse(kEventLButtonUp, 120, 115);
    seen.push_back(Shown(b));
    Mouse(kEventMouseMove, 400, 380);  // away: the up state
    seen.push_back(Shown(b));
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"image3", "image1", "image2", "image0", "image3", "image1"}));
  EXPECT_TRUE(b->GetToggleState());
}

TEST_F(ButtonTest, TheMaskMapsPointsByTheSetting) {
  // A 40 x 20 button over a 20 x 10 mask: black (red 19) on the left half, white on the right.
  struct Case {
    bool fix;
    int x, y;
    bool outside;
  } cases[] = {
      {true, 25, 5, false},  // (12, 2) white
      {true, 6, 2, true},    // (3, 1) black
      {true, 39, 19, false},
      {false, 6, 2, false},  // (12, 4): twice the point
      {false, 25, 5, true},  // (50, 10) is off the mask
      {false, 4, 2, true},   // (8, 4) black
      {false, 45, 5, true},  // off the button
  };
  TButton* b = MakeButton(Graphics(3) + ", mask = " + Img("mask.png"));
  ASSERT_TRUE(b->HasMask());
  for (const Case& c : cases) {
    SetSetting("fixbuttonmask", c.fix ? "1" : "0");
    EXPECT_EQ(b->IsOutside(TPoint{c.x, c.y}), c.outside) << c.fix << " " << c.x << "," << c.y;
  }
  // A press on a black pixel does nothing.
  SetSetting("fixbuttonmask", "1");
  Mouse(kEventLButtonDown, 112, 112);
  Mouse(kEventLButtonUp, 112, 112);
  EXPECT_TRUE(ws->received.empty());
  Mouse(kEventLButtonDown, 135, 112);
  Mouse(kEventLButtonUp, 135, 112);
  EXPECT_EQ(ws->received, std::vector<std::string>{"3:ok"});
}

TEST_F(ButtonTest, MissingPicturesSoundsAndMasksLeaveAWorkingButton) {
  TButton* b = MakeButton("w = 30, h = 10, graphics = {'::img/nosuch.png'}, mask = '::img/nomask.png', "
                          "sound = 'nosuch.ogg', rolloversound = 'nosuch2.ogg'");
  EXPECT_FALSE(b->HasMask());
  EXPECT_EQ(b->GetSound(TButton::kClickSound), nullptr);
  EXPECT_EQ(b->GetSound(TButton::kRolloverSound), nullptr);
  EXPECT_TRUE(b->Children().empty());
  Mouse(kEventLButtonDown, 112, 112);
  Mouse(kEventLButtonUp, 112, 112);
  EXPECT_EQ(ws->received, std::vector<std::string>{"3:ok"});
  const std::string log = LogText();
  EXPECT_NE(log.find("nosuch.png"), std::string::npos);
  EXPECT_NE(log.find("nosuch.ogg"), std::string::npos);
}

TEST_F(ButtonTest, HoverAndClickPlayTheirSounds) {
  auto* b = MakeButton<SoundButton>(Graphics(3));
  b->FillSlots();
  Mouse(kEventMouseMove, 120, 115);
  Mouse(kEventLButtonDown, 120, 115);
  Mouse(kEventLButtonUp, 120, 115);
  // Hover, click, hover again after the press.
  EXPECT_EQ(b->played, (std::vector<int>{2, 1, 2}));
  // Leaving plays slot 0 (which no style key fills); hidden buttons are silent.
  b->played.clear();
  Mouse(kEventMouseMove, 400, 380);
  b->SetWindowFlags(b->GetFlags() & ~TWindow::kFlagVisible);
  b->Fire();
  EXPECT_EQ(b->played, (std::vector<int>{0}));
}

TEST_F(ButtonTest, RadioGroupsSplitAtBeginGroup) {
  auto radio = [&](const char* name, bool first) {
    return Make<TButton>(std::string("{type = 2, name = '") + name + "'" + (first ? ", beginGroup = true" : "") + "}");
  };
  TButton* a = radio("a", true);
  TButton* b = radio("b", false);
  TButton* c = radio("c", false);
  TButton* d = radio("d", true);
  TButton* e = radio("e", false);
  a->SetToggleState(true);
  b->SetToggleState(true);
  EXPECT_FALSE(a->GetToggleState());
  d->SetToggleState(true);
  c->SetToggleState(true);
  EXPECT_FALSE(a->GetToggleState());
  EXPECT_FALSE(b->GetToggleState());
  EXPECT_TRUE(c->GetToggleState());
  EXPECT_TRUE(d->GetToggleState());
  e->SetToggleState(true);
  EXPECT_FALSE(d->GetToggleState());
  EXPECT_TRUE(c->GetToggleState());
  // A group's first button styled "on" leaves the group before it alone.
  TButton* f = Make<TButton>("{type = 2, name = 'f', beginGroup = true, on = true}");
  EXPECT_TRUE(f->GetToggleState());
  EXPECT_TRUE(c->GetToggleState());
  EXPECT_TRUE(e->GetToggleState());
  // A click turns a radio button on.
  a->Fire();
  EXPECT_TRUE(a->GetToggleState());
  EXPECT_FALSE(c->GetToggleState());
}

TEST_F(ButtonTest, ACloseButtonPostsCloseThenSetsTheReturnValueThenPostsThePress) {
  TButton* b = MakeButton("close = true");
  EXPECT_FALSE(b->Click());
  EXPECT_EQ(Queue(), (std::vector<std::string>{"1:" + dialog->GetIdName().ToStdString(), "3:ok"}));
  EXPECT_EQ(ws->GetGlobalString("gReturnValue"), "ok");
  wm->ProcessMessages();
  EXPECT_EQ(wm->GetTopModal(), root);
  EXPECT_EQ(ws->received, std::vector<std::string>{"3:ok"});
}

TEST_F(ButtonTest, AnActionThatClosesItsDialogReportsIt) {
  struct Case {
    const char* keys;
    std::vector<std::string> queue;
  } cases[] = {
      {"", {}},
      {"sendToParent = true", {"3:ok"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    auto* modal = new TModalWindow();
    modal->SetRect(TRect(0, 0, 200, 200));
    wm->PushModal(modal);
    auto* b = Make<TButton>(std::string("{name = 'ok', ") + c.keys + "}", modal);
    auto* action = new PopAction();
    b->SetAction(action);
    EXPECT_TRUE(b->Click());
    EXPECT_EQ(action->runs, 1);
    EXPECT_EQ(Queue(), c.queue);
    // To the parent of the dialog that was on top.
    if (!c.queue.empty()) {
      EXPECT_EQ(wm->GetMessageQueue().front()->mTarget, dialog);
    }
    wm->ProcessMessages();
    wm->DeletePendingWindows();
    wm->ProcessMessages();  // the closed dialog's own message
  }
  // A full press of such a button ends with false and no capture.
  auto* modal = new TModalWindow();
  wm->PushModal(modal);
  auto* b = Make<TButton>("{name = 'ok'}", modal);
  b->SetAction(new PopAction());
  EXPECT_FALSE(b->Fire());
  EXPECT_TRUE(wm->GetCaptures().empty());
}

TEST_F(ButtonTest, TheCommandRunsInTheMainScriptWithTheButtonsName) {
  const std::string name = "a]]..(function() gHacked = 1 end)()..[[b";
  TButton* b = Make<TButton>("{name = " + std::string(LuaQuote(str(name.c_str())).CStr()) +
                             ", command = function() gRan = GetButtonName() end}");
  ASSERT_NE(b->GetAction(), nullptr);
  EXPECT_FALSE(b->Click());
  EXPECT_EQ(ws->received.front(), "8:LuaAction:" + name);
  ws->DoLuaString("for _, f in ipairs(gCommandQueue) do f() end");
  EXPECT_EQ(ws->GetGlobalString("gRan").ToStdString(), name);
  EXPECT_EQ(ws->GetGlobalString("gHacked"), "");
  // The press follows the command.
  EXPECT_EQ(Queue(), std::vector<std::string>{"3:" + name});
}

}  // namespace
