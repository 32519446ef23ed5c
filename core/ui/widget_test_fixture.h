#pragma once
// Widget tests: the fake display device with the pictures uiimg draws at build time (in img/
// of the working folder, named "::img/<file>"), a window manager with a real main window
// script on the fake host, a recording draw front, the root screen and one dialog on it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/gfx/texture_test_fixture.h"
#include "core/script/luawrap.h"
#include "core/ui/message.h"
#include "core/ui/modalwindow.h"
#include "core/ui/ui_test_fixture.h"
#include "core/ui/windowmanager.h"
#include "core/ui/windowscript.h"
#include "core/ui/windowstyle.h"

namespace uitest {

// Records the widgets' own drawing beside the window system's.
class WidgetFront : public RecordingFront {
 public:
  void DrawTextureSpec(const std::shared_ptr<TTexture>& t, const TDrawSpec& spec) override {
    specs.push_back(spec);
    calls.push_back("spec:" + std::to_string(t ? t->GetWidth() : 0));
  }
  void DrawTextSprite(TTextSprite*, const TRect& rect, float scale, int spacing, float alpha) override {
    calls.push_back("text:" + RectText(rect) + ":" + std::to_string(scale) + ":" +
                    std::to_string(spacing) + ":" + std::to_string(alpha));
  }
  void DrawTriangles(const std::shared_ptr<TTexture>&, TLitVertex* v, unsigned count) override {
    triangles.push_back(std::vector<TLitVertex>(v, v + count));
  }
  std::vector<TDrawSpec> specs;
  std::vector<std::vector<TLitVertex>> triangles;
};

class WidgetTest : public TextureTest {
 protected:
  void SetUp() override {
    TextureTest::SetUp();
    OpenDevice();
    std::string cmd = std::string("cp -r ") + TB_UI_TEST_IMAGES + " " + root_ + "/img";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    g_now = 1000;
    SetAppTimeSource(&Now);
    host.manager = new TWindowManager();
    SetWindowHost(&host);
    wm = host.manager;
    wm->SetDrawFront(&front);
    ws = new RecordingScript();
    wm->AttachScript(ws);
    L = ws->GetState();
    root = new TScreen();
    wm->SetRootModal(root);
    dialog = new TModalWindow();
    dialog->SetRect(TRect(100, 100, 500, 400));
    wm->PushModal(dialog);
  }
  void TearDown() override {
    for (TLuaTable* t : tables_) delete t;  // before their script state closes
    tables_.clear();
    delete host.manager;
    host.manager = nullptr;
    SetWindowHost(nullptr);
    SetAppTimeSource(nullptr);
    SetSetting("fixbuttonmask", "0");
    TextureTest::TearDown();
  }

  // The style table that the Lua text (a table constructor) makes.
  TLuaTable* Table(const std::string& lua) {
    ws->DoLuaString(str(("__style = " + lua).c_str()));
    TLuaTable* t = ws->GetGlobalTable("__style");
    tables_.push_back(t);
    return t;
  }
  // A window added to the parent (the dialog by default) and initialised from the style, as
  // the script's creation does.
  template <class T>
  T* Make(const std::string& lua, TWindow* parent = nullptr) {
    T* w = new T();
    (parent ? parent : dialog)->AddChild(w, true);
    TWindowStyle style(Table(lua));
    w->Init(style);
    return w;
  }
  // Runs the window's PostCreate over the same kind of style.
  void Post(TWindow* w, const std::string& lua = "{}") {
    TWindowStyle style(Table(lua));
    w->PostCreate(style);
  }
  static std::string Img(const char* file) { return std::string("'::img/") + file + "'"; }

  // The messages waiting in the queue, as "type:name".
  std::vector<std::string> Queue() const {
    std::vector<std::string> out;
    for (TMessage* m : wm->GetMessageQueue()) out.push_back(std::to_string(m->mType) + ":" + m->mName.ToStdString());
    return out;
  }
  void Mouse(int type, int x, int y) { wm->HandleEvent(Ev(type, 0, x, y)); }
  void Key(int key, int modifiers = 0) { wm->HandleEvent(Ev(kEventKeyDown, key, 0, 0, modifiers)); }
  void Char(int c) { wm->HandleEvent(Ev(kEventChar, c)); }
  void Wide(int code) { wm->HandleEvent(Ev(kEventWideChar, code)); }

  FakeHost host;
  TWindowManager* wm = nullptr;
  RecordingScript* ws = nullptr;
  lua_State* L = nullptr;
  WidgetFront front;
  TScreen* root = nullptr;
  TModalWindow* dialog = nullptr;

 private:
  std::vector<TLuaTable*> tables_;
};

}  // namespace uitest
