// What the whole-game tests read of the level screen's HUD: its windows, the flying scores in
// flight, the state and glow of its icons and the call button.
#pragma once

#include <string>
#include <vector>

#include "core/ui/modalwindow.h"
#include "core/ui/windowmanager.h"
#include "src/gamerun_driver_test_util.h"
#include "src/gv/gveffect.h"
#include "src/gv/gvobject.h"
#include "src/gv/gvtextobject.h"
#include "src/gv/statenames.h"
#include "src/hud/accelerators.h"
#include "src/hud/flyingscore.h"

namespace gamerun {

inline TWindow* TopChild(const char* name) {
  TWindowManager* wm = TWindowManager::GetInstance();
  TModalWindow* top = wm ? wm->GetTopModal() : nullptr;
  return top ? top->FindChild(name, -1) : nullptr;
}

// The texts of the flying scores in flight.
inline std::vector<std::string> FlyingTexts() {
  std::vector<std::string> texts;
  for (int i = 0;; ++i) {
    GVFlyingScore* score = GVFlyingScore::From(TopChild(str::Format("flying_score_%d", i).CStr()));
    if (!score) break;
    GVTextObject* text = score->GetTextObject();
    if (score->IsRunning() && text) texts.push_back(text->GetText().ToStdString());
  }
  return texts;
}

inline bool Flying(const std::string& part) {
  for (const std::string& t : FlyingTexts()) {
    if (t.find(part) != std::string::npos) return true;
  }
  return false;
}

inline std::string Joined(const std::vector<std::string>& texts) {
  std::string all;
  for (const std::string& t : texts) all += "[" + t + "] ";
  return all;
}

// The state a GV control's "main_view" shows and whether its glow runs ("(none)" without one).
inline std::string ViewState(GVBaseInterfaceControl* control) {
  GVObject* object = control ? control->GetObject() : nullptr;
  GVObject* view = object ? object->FindChild("main_view") : nullptr;
  return view ? TStateNames::Instance().NameOf(view->GetCurrentStateKey()).ToStdString() : std::string("(none)");
}

inline bool ViewGlows(GVBaseInterfaceControl* control) {
  GVObject* object = control ? control->GetObject() : nullptr;
  GVObject* view = object ? object->FindChild("main_view") : nullptr;
  GVEffect* glow = view && view->effects ? view->effects->FindByType("ObjectHighlightGlow") : nullptr;
  return glow && glow->IsRunning();
}

inline GVBaseInterfaceControl* TopImage(const char* name) { return GVBaseInterfaceControl::From(TopChild(name)); }

// The call button, which lists the objects that want the player.
inline GOrdersBarAccelerator* CallButton() { return GOrdersBarAccelerator::From(TopChild("queueacc_accelerator")); }

// The middle of the call button on the screen.
inline Point CallButtonPoint() {
  GOrdersBarAccelerator* button = CallButton();
  GVObject* object = button ? button->GetObject() : nullptr;
  TWindow* layer = TopChild("accelerator_layer");
  if (!object || !layer) return {-100, -100};
  object->UpdateVisual();
  TRect r = layer->GetGlobalRect();
  return {r.left + static_cast<int>(object->effective.deltaX) + 36, r.top + static_cast<int>(object->effective.deltaY) + 36};
}

}  // namespace gamerun
