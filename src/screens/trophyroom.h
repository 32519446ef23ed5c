#pragma once
// The trophy room: a layer ("GTrophyRoomWnd") of trophy buttons ("GTrophyItem"). A trophy shows
// its hint popup while hovered and may have a shine that follows its outline; in edit mode the
// trophies can be dragged and their places written to "user:trophy_room_coords.lua".
#include "core/base/str.h"
#include "src/gv/gvcontrols.h"
#include "src/gv/gvlayer.h"
#include "src/screens/screenscript.h"

class GTrophyRoomWnd : public GVInterfaceLayer {
 public:
  GTrophyRoomWnd() = default;
  ~GTrophyRoomWnd() override;

  static TWindow* Create();
  static TClassId GetClassId();
  str GetClassName() const override { return "GTrophyRoomWnd"; }
  bool IsKindOf(TClassId id) const override;

  // The layer's post-create, the edit-mode functions, the 40 ms timer.
  void PostCreate(TWindowStyle& style) override;
  // Drags only in edit mode.
  void OnChildDragBegin(GVInterfaceControl* control, TVec2 point) override;
  void OnChildDrag(GVInterfaceControl* control, TVec2 point) override;
  void OnChildDragEnd(GVInterfaceControl* control, GVInterfaceControl* target, TVec2 point) override;

  void EnterEditMode() { mEditMode = true; }
  // Leaves edit mode and writes the coordinate file.
  void QuitEditMode();
  bool IsEditMode() const { return mEditMode; }

 private:
  bool mEditMode = false;
  TScreenBindings mBindings;
};

class GTrophyItem : public GVDragableButton {
 public:
  static TWindow* Create();
  static TClassId GetClassId();
  str GetClassName() const override { return "GTrophyItem"; }
  bool IsKindOf(TClassId id) const override;

  // The base, "trophy", "trophy_hint", "trophy_req_amount", the hint popup and the shine.
  void PostCreate(TWindowStyle& style) override;
  bool OnEnter(TVec2 point) override;
  bool OnLeave(TVec2 point) override;

  const str& GetTrophyName() const { return mTrophy; }
  const str& GetHintLabel() const { return mHint; }
  int GetRequiredAmount() const { return mRequired; }
  GVPopupHint* GetHintPopup() const { return mPopup; }
  // The text the popup shows for a hint and an amount ("#" for literal texts).
  static str HintText(const str& hint, int amount);

 private:
  str mTrophy;
  str mHint;
  int mRequired = 0;
  GVPopupHint* mPopup = nullptr;
};
