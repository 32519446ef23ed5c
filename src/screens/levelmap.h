#pragma once
// The level map: a layer ("GMapWnd") of level buttons ("GMapItem"). Hovering a button with a
// level and a score shows the map's "level_popup_hint"; mouse input is swallowed for the first
// timer ticks after the map opens; in edit mode the buttons can be dragged and their places
// written to "user:map_coords.lua".
#include <functional>

#include "core/base/str.h"
#include "src/gv/gvcontrols.h"
#include "src/gv/gvlayer.h"
#include "src/screens/screenscript.h"

class GVShopPopup;

// The places of the layer's controls whose names begin with the prefix (those the filter
// accepts, all without one), as a Lua chunk "<table> = {" ... "};" in name order; a later
// control of a name replaces an earlier one.
str BuildCoordsText(const GVInterfaceLayer& layer, const char* table, const char* prefix,
                    const std::function<bool(GVBaseInterfaceControl*)>& filter = nullptr);
// Saves the text to the file through a temporary file; a failure is logged.
bool SaveCoordsText(const str& path, const str& text);

class GMapWnd : public GVInterfaceLayer {
 public:
  GMapWnd() = default;
  ~GMapWnd() override;

  static TWindow* Create();
  static TClassId GetClassId();
  str GetClassName() const override { return "GMapWnd"; }
  bool IsKindOf(TClassId id) const override;
  static GMapWnd* From(TWindow* window);

  // The layer's post-create, the edit-mode functions, the hidden popup, the 40 ms timer.
  void PostCreate(TWindowStyle& style) override;
  // Counts the input guard down.
  bool OnTimer() override;
  bool OnMouseDown(TPoint point) override;
  bool OnMouseUp(TPoint point) override;
  bool OnMouseMove(TPoint point) override;
  // Drags only in edit mode.
  void OnChildDragBegin(GVInterfaceControl* control, TVec2 point) override;
  void OnChildDrag(GVInterfaceControl* control, TVec2 point) override;
  void OnChildDragEnd(GVInterfaceControl* control, GVInterfaceControl* target, TVec2 point) override;

  void EnterEditMode() { mEditMode = true; }
  // Leaves edit mode and writes the coordinate file.
  void QuitEditMode();

  bool IsEditMode() const { return mEditMode; }
  GVShopPopup* GetLevelPopup() const { return mLevelPopup; }
  int GetInputGuard() const { return mInputGuard; }

 private:
  bool mEditMode = false;
  GVShopPopup* mLevelPopup = nullptr;
  int mInputGuard = 3;
  TScreenBindings mBindings;
};

class GMapItem : public GVDragableButton {
 public:
  static TWindow* Create();
  static TClassId GetClassId();
  str GetClassName() const override { return "GMapItem"; }
  bool IsKindOf(TClassId id) const override;

  // The base, then "level_num" and "level_score".
  void PostCreate(TWindowStyle& style) override;
  // "enter", then the map's popup with the level and its score.
  bool OnEnter(TVec2 point) override;
  // The button's leave, then the map's popup hidden.
  bool OnLeave(TVec2 point) override;

  int GetLevelNumber() const { return mLevelNumber; }
  int GetLevelScore() const { return mLevelScore; }

 private:
  int mLevelNumber = 0;
  int mLevelScore = 0;
};
