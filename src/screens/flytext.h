#pragma once
// GFlyText: a text window ("GFlyText") with a mover stepped by its own 30 ms timer; the mover
// has no target and no motion, so the text stays where its layout puts it.
// GControlEditor: the interface editor's plain container window ("InterfaceEditor").
#include "core/ui/text.h"
#include "src/game/mobile.h"

class GFlyText : public TText {
 public:
  GFlyText();
  // The mover is finished before the text goes.
  ~GFlyText() override;

  static TWindow* Create();
  static TClassId GetClassId();
  str GetClassName() const override { return "GFlyText"; }
  bool IsKindOf(TClassId id) const override;
  // The text's init, then the 30 ms timer.
  void Init(TWindowStyle& style) override;
  bool OnTimer() override;

  GMobile& GetMover() { return mover_; }

 private:
  GMobile mover_;
  LineMove up_{0.0f, -0.05f};
  LineMove down_{0.0f, 0.05f};
  LineMove still_{0.0f, 0.0f};
};

class GControlEditor : public TWindow {
 public:
  static TWindow* Create();
  static TClassId GetClassId();
  str GetClassName() const override { return "GControlEditor"; }
  bool IsKindOf(TClassId id) const override;
};
