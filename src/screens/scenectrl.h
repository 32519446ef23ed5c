#pragma once
// A plain window that owns a visual-object manager and draws it ("GSceneCtrl").
#include <memory>

#include "core/ui/window.h"

class GVManager;

class GSceneCtrl : public TWindow {
 public:
  GSceneCtrl();
  ~GSceneCtrl() override;
  static TWindow* Create();
  static TClassId GetClassId();
  str GetClassName() const override { return "GSceneCtrl"; }
  bool IsKindOf(TClassId id) const override;
  // The window's init, then a manager owned by this window.
  void Init(TWindowStyle& style) override;
  void Draw() override;
  GVManager* GetManager() const { return mManager.get(); }

 private:
  std::unique_ptr<GVManager> mManager;
};
