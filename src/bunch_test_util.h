// The bouquet screen as the whole-game tests see it: the screen, its flowers on the table and in
// the vase, where a pixel of an item's picture is drawn and whether the bouquet may be sold.
#pragma once

#include <cmath>

#include "src/game/mediator.h"
#include "src/gamerun_driver_test_util.h"
#include "src/gv/gvcontrols.h"
#include "src/gv/gvobject.h"
#include "src/screens/bunchwnd.h"

namespace gamerun {

// Where the bouquet screen's layout (assets/scripts/bunch.lua) draws the clay vase on its shelf
// and the sell button.
constexpr Point kClayVase{675, 250}, kBunchSell{736, 500};

inline GBunchWnd* BunchScreen() { return dynamic_cast<GBunchWnd*>(GLogicalMediator::Instance().GetBunchWnd()); }

// The first flower of the kind on the table (or in the vase).
inline GBunchObject* BunchFlower(const char* name, bool inVase) {
  GBunchWnd* screen = BunchScreen();
  if (!screen) return nullptr;
  for (GFlowerObject* f : screen->Flowers()) {
    if (f->GetDescriptionName() == name && f->IsInVase() == inVase) return f;
  }
  return nullptr;
}

inline int FlowersInVase() {
  GBunchWnd* screen = BunchScreen();
  int n = 0;
  if (screen) {
    for (GFlowerObject* f : screen->Flowers()) n += f->IsInVase() ? 1 : 0;
  }
  return n;
}

// Where the pixel (x, y) of the item's picture is drawn, turned as it is (its layers cover
// the screen from its corner).
inline Point DrawnAt(GBunchObject* item, float x, float y) {
  GVObject* v = item ? item->GetVisual() : nullptr;
  if (!v) return {-100, -100};
  v->UpdateVisual();
  const TVec2 p = v->drawSpec->mMatrix.TransformPoint(TVec2(x, y) - v->drawSpec->mPivot);
  return {static_cast<int>(std::lround(p.x)), static_cast<int>(std::lround(p.y))};
}

// The bouquet's sell button takes a click.
inline bool ReadyEnabled() {
  TWindowManager* wm = TWindowManager::GetInstance();
  TWindow* w = wm && wm->GetTopModal() ? wm->GetTopModal()->FindChild("ready_button", -1) : nullptr;
  GVButton* ready = GVButton::From(w);
  return ready && ready->IsEnabled();
}

}  // namespace gamerun
