#pragma once
// The window system's test bench: a fake platform host on a fake clock, a recording draw
// front, a recording script, and probe windows that log every virtual input operation.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/base/clock.h"
#include "core/base/settings.h"
#include "core/base/task.h"
#include "core/ui/buttonlink.h"
#include "core/ui/drawfront.h"
#include "core/ui/message.h"
#include "core/ui/modalwindow.h"
#include "core/ui/windowhost.h"
#include "core/ui/windowmanager.h"
#include "core/ui/windowscript.h"

namespace uitest {

// Being inline, this is one variable for the whole test program, so a value left by one test would
// reach the next; the fixtures set it back to 1000.
inline unsigned g_now = 1000;
inline unsigned Now() { return g_now; }

// Gives the four edges, not a size: a 400 x 300 rectangle at 100,100 reads "100,100,500,400".
inline std::string RectText(const TRect& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) +
         "," + std::to_string(r.bottom);
}

// Records what the window system draws; clip and viewport stacks behave like the engine's.
class RecordingFront : public TWindowDrawFront {
 public:
  // With refuse set the attempt is still recorded, so a test can tell a refused frame from one
  // never begun.
  bool BeginDraw() override {
    calls.push_back(refuse ? "begin:refused" : "begin");
    return !refuse;
  }
  void EndDraw() override { calls.push_back("end"); }
  bool BeginRenderTarget(const std::shared_ptr<TTexture>&) override {
    calls.push_back("target");
    return true;
  }
  void EndRenderTarget() override { calls.push_back("target:end"); }
  TRect GetClip() override { return clips.back(); }
  // The rectangle is stored as given, without cutting it to the current clip.
  void PushClip(const TRect& r) override { clips.push_back(r); }
  void PopClip() override {
    // The bottom entry stays even after one pop too many, because GetClip reads back(), which
    // needs a non-empty vector.
    if (clips.size() > 1) clips.pop_back();
  }
  void PushViewport(const TRect& r) override { viewports.push_back(r); }
  void PopViewport() override {
    if (viewports.size() > 1) viewports.pop_back();
  }
  TRect GetScreenRect() override { return viewports.back(); }
  // Fills are recorded in screen coordinates: 5,5,15,15 under a viewport starting at 100,100
  // becomes "fill:105,105,115,115". Only opaque yellow gets a suffix; other colours leave no trace
  // in the line.
  void FillRect(const TRect& r, const float c[4]) override {
    TRect vp = viewports.back();
    TRect moved(r.left + vp.left, r.top + vp.top, r.right + vp.left, r.bottom + vp.top);
    calls.push_back("fill:" + RectText(moved) + (c[0] == 1 && c[1] == 1 && c[2] == 0 && c[3] == 1
                                                     ? ":yellow"
                                                     : ""));
  }
  // Unlike FillRect, this records the rectangle as passed, without adding the viewport's origin.
  void DrawTexture(const std::shared_ptr<TTexture>&, const TRect& r) override {
    calls.push_back("texture:" + RectText(r));
  }
  // The draws only ("draw:<name>:<pass>" lines written by probe windows and fills).
  std::vector<std::string> Draws() const {
    std::vector<std::string> out;
    for (const std::string& c : calls) {
      // rfind from position 0 can match only at the start, so this is a prefix test; fill and
      // texture lines are left out.
      if (c.rfind("draw:", 0) == 0) out.push_back(c);
    }
    return out;
  }
  int Count(const std::string& line) const {
    int n = 0;
    // The whole line must match; each comparison adds 0 or 1.
    for (const std::string& c : calls) n += c == line;
    return n;
  }

  std::vector<std::string> calls;
  bool refuse = false;
  std::vector<TRect> clips{TRect(0, 0, 800, 600)};
  std::vector<TRect> viewports{TRect(0, 0, 800, 600)};
};

// Tests steer the answers by writing the public fields. The manager pointer is only borrowed: the
// fixture creates and deletes it.
class FakeHost : public TWindowHost {
 public:
  TWindowManager* GetWindowManager() const override { return manager; }
  void GetDisplayMode(int* w, int* h, bool* full) const override {
    if (w) *w = width;
    if (h) *h = height;
    if (full) *full = false;
  }
  TTaskList* GetFrameTaskList() const override { return &frameTasks; }
  unsigned GetTime() const override { return g_now; }
  bool IsForeground() const override { return foreground; }
  bool IsHosted() const override { return hosted; }
  bool IsDisplayActive() const override { return active; }
  bool IsDisplayReady() const override { return ready; }
  bool IsRelativeMouse() const override { return relative; }
  void PostQuit(int code) override { quits.push_back(code); }
  TStringTable* GetStringTable() const override { return strings; }
  str GetClipboardText() override { return str(clipboardText.c_str()); }
  // Written texts collect in clipboard, while GetClipboardText reads clipboardText, so a text set
  // here is not read back. A refusal leaves the list unchanged.
  bool SetClipboardText(const str& text) override {
    if (refuseClipboard) return false;
    clipboard.push_back(text.ToStdString());
    return true;
  }

  TWindowManager* manager = nullptr;
  TStringTable* strings = nullptr;
  std::vector<std::string> clipboard;
  std::string clipboardText;  // what GetClipboardText gives
  bool refuseClipboard = false;
  // Mutable because the const getter hands out a pointer through which the list can be changed.
  mutable TTaskList frameTasks;
  int width = 800, height = 600;
  bool foreground = true, hosted = false, active = true, ready = true, relative = false;
  std::vector<int> quits;
};

// Messages the windows did not take.
class RecordingScript : public TWindowScript {
 public:
  void DeliverMessage(TMessage* message, TLuaFunction* command) override {
    // Recorded before the base runs, so the entry keeps its place ahead of anything the base's
    // delivery sets off.
    received.push_back(std::to_string(message->mType) + ":" + message->mName.ToStdString());
    TWindowScript::DeliverMessage(message, command);
  }
  std::vector<std::string> received;
};

// Takes every untargeted message.
class RecordingHandler : public TMessageHandler {
 public:
  // The vector is borrowed and must outlive the handler.
  explicit RecordingHandler(std::vector<std::string>* out) : out_(out) {}
  bool Accept(TMessage* m) override {
    out_->push_back(std::to_string(m->mType) + ":" + m->mName.ToStdString());
    return true;
  }

 private:
  std::vector<std::string>* out_;
};

using Log = std::vector<std::string>;

inline std::string PointText(TPoint p) {
  return "(" + std::to_string(p.x) + "," + std::to_string(p.y) + ")";
}

// Logs each input operation as "<name>.<operation>(<arguments>)" and handles the operations
// listed in handles.
template <class Base>
class ProbeOf : public Base {
 public:
  ProbeOf(const char* name, Log* log, TRect rect = TRect()) : log_(log) {
    this->SetName(name);
    this->SetRect(rect);
  }
  bool OnMouseDown(TPoint p) override { return Rec("OnMouseDown", "(" + PointText(p) + ")"); }
  bool OnMouseButton(TPoint p, int code) override {
    return Rec("OnMouseButton", "(" + PointText(p) + std::to_string(code) + ")");
  }
  bool OnMouseUp(TPoint p) override { return Rec("OnMouseUp", "(" + PointText(p) + ")"); }
  bool OnMouseMove(TPoint p) override { return Rec("OnMouseMove", "(" + PointText(p) + ")"); }
  bool OnMouseLeave() override {
    bool r = Rec("OnMouseLeave", "");
    // The result is taken first, so releasing the capture here cannot change what this call
    // returns.
    if (releaseOnLeave) TWindowManager::GetInstance()->ReleaseCapture(this);
    return r;
  }
  bool OnMouseHover(TPoint p) override {
    Rec("OnMouseHover", "(" + PointText(p) + ")");
    // The base comes first in this expression, so it runs even when the probe is set to handle
    // hovering; in OnChar and OnKeyDown a handled operation stops before the base.
    return Base::OnMouseHover(p) || handles.count("OnMouseHover");
  }
  bool OnChar(uint8_t c) override {
    return Rec("OnChar", "(" + std::to_string(c) + ")") || Base::OnChar(c);
  }
  bool OnText(str t) override { return Rec("OnText", "(" + t.ToStdString() + ")"); }
  bool OnKeyDown(uint8_t k, int m) override {
    return Rec("OnKeyDown", "(" + std::to_string(k) + "," + std::to_string(m) + ")") ||
           Base::OnKeyDown(k, m);
  }
  bool OnKeyUp(uint8_t k) override { return Rec("OnKeyUp", "(" + std::to_string(k) + ")"); }
  void OnSetFocus(TWindow* previous) override {
    // Names the window losing the focus, or writes "(null)" when there was none.
    Rec("OnSetFocus", previous ? "(" + previous->GetName().ToStdString() + ")" : "(null)");
    Base::OnSetFocus(previous);
  }
  bool OnMessage(TMessage* m) override {
    return Rec("OnMessage", "(" + std::to_string(m->mType) + ")") || Base::OnMessage(m);
  }
  void OnModalPopped() override { Rec("OnModalPopped", ""); }
  bool OnTimer() override {
    // Timer calls are counted rather than logged, which keeps them out of the input sequence.
    ++timerCalls;
    return keepTimer;
  }
  void Draw() override {
    TWindowDrawFront* f = TWindowManager::GetInstance()->GetDrawFront();
    // The cast is unchecked: a probe may be drawn only while the installed front is a
    // RecordingFront. The line goes in before the base draws, so a window precedes its own fills.
    static_cast<RecordingFront*>(f)->calls.push_back("draw:" + this->GetName().ToStdString());
    Base::Draw();
  }

  // Construction bits (the low byte), as a subclass's constructor sets them.
  void AddConstructionBits(unsigned bits) { this->flags_ |= bits; }

  std::set<std::string> handles;
  bool releaseOnLeave = false;
  bool keepTimer = true;
  int timerCalls = 0;

 protected:
  // Logs whether or not the operation is handled. With "OnKeyDown" in handles, key 9 on a probe
  // named "a" adds "a.OnKeyDown(9,0)" and returns true; without it the line is the same and the
  // result false.
  bool Rec(const std::string& op, const std::string& args) {
    log_->push_back(this->GetName().ToStdString() + "." + op + args);
    return handles.count(op) != 0;
  }
  Log* log_;
};

using Probe = ProbeOf<TWindow>;
using ProbeModal = ProbeOf<TModalWindow>;

// A button stand-in: its flags, its click (true: it left the tree) and its full press.
class ProbeButton : public Probe, public TButtonLink {
 public:
  ProbeButton(const char* name, Log* log, TRect rect, unsigned buttonFlags = 0)
      : Probe(name, log, rect), buttonFlags_(buttonFlags) {}
  unsigned GetButtonFlags() const override { return buttonFlags_; }
  bool Click() override {
    Rec("Click", "");
    // Only reports leaving the tree; the probe itself stays where it is.
    return leavesTree;
  }
  // Does not go through Click, so a full press logs one "Fire" line and no "Click".
  bool Fire() override {
    Rec("Fire", "");
    return true;
  }
  bool leavesTree = false;

 private:
  unsigned buttonFlags_;
};

// The meaning of a to d depends on the type: mouse events carry x and y in b and c, key presses
// the key in a and the modifiers in d.
inline TEvent Ev(int type, int a = 0, int b = 0, int c = 0, int d = 0) {
  TEvent e;
  e.type = type;
  e.a = a;
  e.b = b;
  e.c = c;
  e.d = d;
  return e;
}

class UiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_now = 1000;
    SetAppTimeSource(&Now);
    host.manager = new TWindowManager();
    // The manager is stored in the host first, so whoever asks the installed host for it gets a
    // valid pointer.
    SetWindowHost(&host);
    wm = host.manager;
    wm->SetDrawFront(&front);
    wm->AddMessageHandler(new RecordingHandler(&posted));
  }
  void TearDown() override {
    // Must come before the host and clock are withdrawn, since windows may still need them while
    // being destroyed.
    delete host.manager;
    host.manager = nullptr;
    SetWindowHost(nullptr);
    SetAppTimeSource(nullptr);
    // Settings outlast the fixture, so a test that turned this one on would otherwise affect later
    // tests.
    SetSetting("overlaymouse", "0");
  }
  // The root screen, 800 x 600.
  ProbeOf<TScreen>* MakeRoot() {
    // SetUp makes no root; root stays null until a test calls this.
    auto* screen = new ProbeOf<TScreen>("_screen_", &log);
    root = screen;
    wm->SetRootModal(screen);
    return screen;
  }
  // Moves the clock only; no task or timer runs by itself.
  void Advance(unsigned ms) { g_now += ms; }

  FakeHost host;
  TWindowManager* wm = nullptr;
  RecordingFront front;
  Log log;
  std::vector<std::string> posted;
  TScreen* root = nullptr;
};

}  // namespace uitest
