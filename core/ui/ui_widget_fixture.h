#pragma once
// Stand-in widgets for the script window functions, registered as "Text", "Button", "Bitmap"
// and "Layered": each implements its link (buttonlink.h, widgetlinks.h) and reads a few style
// keys. The button clicks on a press and release inside it in a widget's order: a close
// button posts kCloseWindow with its dialog's id name and sets gReturnValue to its name, then
// its command goes to the script, then kButtonPress is posted.
#include <memory>
#include <string>
#include <vector>

#include "core/script/luawrap.h"
#include "core/ui/buttonlink.h"
#include "core/ui/message.h"
#include "core/ui/modalwindow.h"
#include "core/ui/ui_script_fixture.h"
#include "core/ui/widgetlinks.h"
#include "core/ui/windowmanager.h"
#include "core/ui/windowscript.h"
#include "core/ui/windowstyle.h"

namespace uitest {

class TestText : public TWindow, public TTextLink {
 public:
  static TWindow* Create() { return new TestText(); }
  void Init(TWindowStyle& style) override {
    TWindow::Init(style);
    text_ = style.GetString("label", str());
  }
  str GetText() const override { return text_; }
  void SetText(const str& text) override { text_ = text; }

 private:
  str text_;
};

class TestButton : public TWindow, public TButtonLink {
 public:
  static constexpr unsigned kClose = 0x4;
  static TWindow* Create() { return new TestButton(); }
  void Init(TWindowStyle& style) override {
    TWindow::Init(style);
    if (style.GetBool("close", false)) buttonFlags |= kClose;
    if (style.GetBool("default", false)) buttonFlags |= kButtonDefault;
    if (style.GetBool("cancel", false)) buttonFlags |= kButtonCancel;
    toggled = style.GetBool("on", false);
  }
  unsigned GetButtonFlags() const override { return buttonFlags; }
  bool OnMouseDown(TPoint) override {
    pressed_ = true;
    return true;
  }
  bool OnMouseUp(TPoint p) override {
    if (pressed_ && GetLocalRect().Contains(p.x, p.y)) Click();
    pressed_ = false;
    return true;
  }
  bool OnMouseLeave() override {
    ++leaves;
    return false;
  }
  bool Click() override {
    TWindowManager* wm = TWindowManager::GetInstance();
    TModalWindow* modal = GetModalWindow();
    if ((buttonFlags & kClose) && modal) {
      wm->PostMessage(new TMessage(kCloseWindow, modal->GetIdName()));
      wm->GetScript()->SetGlobalString("gReturnValue", GetName());
    }
    if (command_) {
      command_->Push();
      wm->SendToScript(new TMessage(kCommandOnly, str("LuaAction:") + GetName()),
                       new TLuaFunction(command_->GetState()));
    }
    wm->PostMessage(new TMessage(kButtonPress, GetName()));
    return false;
  }
  bool Fire() override { return !Click(); }
  bool GetToggleState() const override { return toggled; }
  void SetToggleState(bool on) override { toggled = on; }
  void SetCommand(TLuaFunction* command) override { command_.reset(command); }
  bool HasCommand() const { return command_ != nullptr; }

  unsigned buttonFlags = 0;
  bool toggled = false;
  int leaves = 0;

 private:
  bool pressed_ = false;
  std::unique_ptr<TLuaFunction> command_;
};

// An image whose texture "loads" unless its name begins with "missing".
class TestImage : public TWindow, public TImageLink {
 public:
  static TWindow* Create() { return new TestImage(); }
  void Init(TWindowStyle& style) override {
    image = style.GetString("image", str()).ToStdString();
    autoscale = style.GetBool("autoscale", false);
    TWindow::Init(style);
  }
  void SetBitmap(const str& name, float s) override {
    image = name.ToStdString();
    scale = s;
  }
  bool HasTexture() const override { return !image.empty() && image.rfind("missing", 0) != 0; }

  std::string image;
  float scale = 1;
  bool autoscale = false;
};

class TestLayered : public TWindow, public TLayerLink {
 public:
  static TWindow* Create() { return new TestLayered(); }
  void SelectLayer(int layer) override { layers.push_back(layer); }
  std::vector<int> layers;
};

// The main window script with the stand-in widgets and a root screen.
class WidgetUiTest : public ScriptUiTest {
 protected:
  void SetUp() override {
    ScriptUiTest::SetUp();
    ws->RegisterWindowType("Text", &TestText::Create);
    ws->RegisterWindowType("Button", &TestButton::Create);
    ws->RegisterWindowType("Bitmap", &TestImage::Create);
    ws->RegisterWindowType("Layered", &TestLayered::Create);
    root = MakeRoot();
  }
  // The window of that name in the top modal window, as T (null when it is not one).
  template <class T>
  T* Find(const char* name) {
    TModalWindow* top = wm->GetTopModal();
    return top ? dynamic_cast<T*>(top->FindChild(name, -1)) : nullptr;
  }
  // Starts the text as the script's coroutine (it runs up to its first wait).
  void Start(const std::string& body) { Run("return function() " + body + " end"); }
  // Lets ms pass and runs the frame tasks (the script's timer among them).
  void Tick(unsigned ms) {
    g_now += ms;
    host.frameTasks.Update(0);
  }
  // An untargeted message through the window manager's queue.
  void Post(int type, const char* name) {
    wm->PostMessage(new TMessage(type, name));
    wm->ProcessMessages();
  }
  // A left click at a screen point.
  void Click(int x, int y) {
    wm->HandleEvent(Ev(kEventLButtonDown, 0, x, y));
    wm->HandleEvent(Ev(kEventLButtonUp, 0, x, y));
  }

  TScreen* root = nullptr;
};

}  // namespace uitest
