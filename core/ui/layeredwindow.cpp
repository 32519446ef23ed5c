/*
 * Shows one group of a window's children at a time by changing their visible flags. AddChild files
 * a new child under the layer that is current at that moment, so a caller selects a layer before
 * filling it. SelectLayer hides the children and then shows those in the chosen list. The lists
 * hold bare pointers, so RemoveChild must clear them along with the base class's list.
 */
#include "core/ui/layeredwindow.h"

#include <algorithm>

#include "core/ui/windowmanager.h"
#include "core/ui/windowspider.h"

namespace {
TClassId LayeredClassIdAnchor() { return TLayeredWindow::GetClassId(); }
}  // namespace

// A negative count gives a window without layers.
TLayeredWindow::TLayeredWindow(int layerCount)
    : layers_(static_cast<size_t>(std::max(layerCount, 0))) {}

TClassId TLayeredWindow::GetClassId() { return reinterpret_cast<TClassId>(&LayeredClassIdAnchor); }

bool TLayeredWindow::IsKindOf(TClassId id) const {
  return id == GetClassId() || TWindow::IsKindOf(id);
}

bool TLayeredWindow::AddChild(TWindow* child, bool check) {
  if (!TWindow::AddChild(child, check)) return false;
  // A child in every list stays visible whichever layer is selected.
  if (currentLayer_ == -1) {
    for (std::list<TWindow*>& layer : layers_) layer.push_back(child);
  } else if (currentLayer_ >= 0 && currentLayer_ < GetLayerCount()) {
    // With a current layer out of range the child joins no list, and no later selection shows it.
    layers_[static_cast<size_t>(currentLayer_)].push_back(child);
  }
  return true;
}

void TLayeredWindow::RemoveChild(TWindow* child) {
  TWindow::RemoveChild(child);
  for (std::list<TWindow*>& layer : layers_) {
    auto it = std::find(layer.begin(), layer.end(), child);
    if (it != layer.end()) layer.erase(it);
  }
}

void TLayeredWindow::SelectLayer(int index) {
  if (index == currentLayer_) return;
  currentLayer_ = index;
  TWindowClearFlags clear(~kFlagVisible, false);
  ForEachChild(&clear, false);
  const int shown = index == -1 ? 0 : index;
  if (shown >= 0 && shown < GetLayerCount()) {
    for (TWindow* w : layers_[static_cast<size_t>(shown)]) w->SetWindowFlags(w->GetFlags() | kFlagVisible);
  }
  if (TWindowManager* wm = TWindowManager::GetInstance()) wm->Invalidate();
}
