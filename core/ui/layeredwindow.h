#pragma once
// TLayeredWindow: a window whose children are sorted into numbered layers, of which one is
// shown at a time. The layer lists do not own: the windows are ordinary children.
#include <list>
#include <vector>

#include "core/ui/widgetlinks.h"
#include "core/ui/window.h"

class TLayeredWindow : public TWindow, public TLayerLink {
 public:
  explicit TLayeredWindow(int layerCount);
  ~TLayeredWindow() override = default;

  static TClassId GetClassId();
  str GetClassName() const override { return "TLayeredWindow"; }
  bool IsKindOf(TClassId id) const override;
  // The child joins the current layer's list, or every list while the current layer is -1.
  bool AddChild(TWindow* child, bool check = false) override;
  // The child's first entry leaves each list.
  void RemoveChild(TWindow* child) override;

  // Shows only the windows of the layer (layer 0's for -1); the current layer becomes index.
  void SelectLayer(int index) override;
  int GetCurrentLayer() const { return currentLayer_; }
  int GetLayerCount() const { return static_cast<int>(layers_.size()); }
  const std::list<TWindow*>& GetLayer(int index) const { return layers_[static_cast<size_t>(index)]; }

 protected:
  int currentLayer_ = 0;
  std::vector<std::list<TWindow*>> layers_;
};
