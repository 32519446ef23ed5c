#pragma once
// The level screen's test bench with a window manager: the test clock, a root screen and a
// recording draw front.
#include "core/base/clock.h"
#include "core/ui/modalwindow.h"
#include "core/ui/ui_test_fixture.h"
#include "core/ui/windowmanager.h"
#include "src/hud/hud_test_fixture.h"

namespace hudtest {

class HudWindowsFixture : public HudFixture {
 protected:
  void SetUp() override {
    HudFixture::SetUp();
    uitest::g_now = 1000;
    SetAppTimeSource(&uitest::Now);
    windows.manager = new TWindowManager();
    SetWindowHost(&windows);
    wm = windows.manager;
    wm->SetDrawFront(&front);
    root = new TScreen();
    root->SetName("_screen_");
    wm->SetRootModal(root);
  }
  void TearDown() override {
    HudFixture::TearDown();
    delete windows.manager;
    windows.manager = nullptr;
    SetWindowHost(nullptr);
    SetAppTimeSource(nullptr);
  }
  void Advance(unsigned ms) { uitest::g_now += ms; }
  // A modal window over the root screen, pushed.
  TModalWindow* PushScreen(const char* name) {
    auto* modal = new TModalWindow();
    modal->SetName(name);
    modal->SetRect(TRect(0, 0, 800, 600));
    wm->PushModal(modal);
    return modal;
  }
  static TWindow* Plain(TWindow* parent, const char* name, const TRect& rect) {
    auto* w = new TWindow();
    w->SetName(name);
    w->SetRect(rect);
    if (parent) parent->AddChild(w);
    return w;
  }

  uitest::FakeHost windows;
  uitest::RecordingFront front;
  TWindowManager* wm = nullptr;
  TScreen* root = nullptr;
};

}  // namespace hudtest
