#pragma once
// GGameCtrl: the playfield of the level screen. It owns the visual-object manager that draws
// the field, keeps the 800 x 600 view over the scaled 1600 x 1200 world with its two zoom
// levels (0.75 and 1.0), animates scrolls and zooms on a 10 ms timer, hands mouse events to
// the level in field coordinates and keys to the developer cheats
// (the level hub's).
#include <memory>

#include "core/base/vec.h"
#include "core/script/luabind.h"
#include "core/ui/window.h"
#include "src/game/levelparts.h"

class GGameData;
class GLevel;
class GGameObject;
class GGameWnd;
class GVPortScroller;
class GVManager;
class GVText;

class GGameCtrl : public TWindow, public GGameCtrlBase {
 public:
  static TWindow* Create();
  static TClassId GetClassId();
  static GGameCtrl* From(TWindow* window);

  GGameCtrl();
  ~GGameCtrl() override;

  str GetClassName() const override { return "GGameCtrl"; }
  bool IsKindOf(TClassId id) const override;
  void Init(TWindowStyle& style) override;
  void PostCreate(TWindowStyle& style) override;
  void Draw() override;
  bool OnTimer() override;
  bool OnMouseDown(TPoint point) override;
  bool OnMouseButton(TPoint point, int code) override;
  bool OnMouseUp(TPoint point) override;
  bool OnMouseMove(TPoint point) override;
  bool OnMouseLeave() override;
  bool OnKeyDown(uint8_t key, int modifiers) override;
  bool OnKeyUp(uint8_t key) override;
  // "+" (or "=") zooms in, "-" back out.
  bool OnChar(uint8_t character) override;

  TVec2 GetFieldOffset() override;
  TRect GetClearView() override { return mInView; }
  TVec2 GetMouseScreenPosition() override { return TVec2(float(mLastMouse.x), float(mLastMouse.y)); }

  void SetGameWnd(GGameWnd* window) { mGameWnd = window; }
  void SetMovedLayer(GVManager* manager) { mMovedLayer = manager; }
  void SetArrowsLayer(GVManager* manager) { mArrowsLayer = manager; }
  GVManager* GetFieldManager() const { return mField.get(); }
  GGameData* GetGameData() const { return mGameData; }

  // The view origin that centres the world point c at zoom z (-1: the current one).
  TPoint CenterToOrigin(TVec2 c, int zoom) const;
  void ZoomTo(TPoint origin, bool zoomed, int steps);
  void SetViewOrigin(int x, int y);
  void SetZoomed(bool zoomed);
  void ToggleZoom();
  // Zooms in or out unless the view is so already or the zoom is blocked.
  void ZoomBy(bool in);
  void ScrollToObject(GGameObject* object, int steps, int zoom, int popupId, bool remember) override;
  void ScrollToNamedObject(const str& name, int steps, int zoom);
  void RestoreView() override;
  // The arrow keys scroll the view; false for other keys.
  bool ScrollByKey(uint8_t key);
  void SetZoomBlocked(bool blocked) { mZoomBlocked = blocked; }
  // Whether a drag-scroll has just ended (asked and cleared by ToggleZoom, which also asks
  // the view scroller).
  void SetDragJustEnded(bool ended) { mDragJustEnded = ended; }
  void SetScroller(GVPortScroller* scroller) { mScroller = scroller; }

  // Keeps the view where every object standing on the field shows in the part of the window
  // the HUD leaves clear ("in_view" of the style); an axis whose objects do not fit keeps
  // the world's bounds.
  void FrameLevel(GLevel* level);

  bool IsZoomed() const { return mZoomed; }
  float GetScale() const { return mScale; }
  int GetPendingPopup() const { return mPendingPopup; }
  TPoint GetTargetOrigin() const { return mTargetOrigin; }

 private:
  void BindScriptFunctions();
  void UpdateZoomControls(bool zoomed);
  void ApplyScale(float scale);
  void SetBounds(float width, float height);
  void ReframeAfterZoom();
  void ApplyFrame();

  void ScriptZoomTo(int x, int y, bool zoomed, int steps) { ZoomTo(TPoint{x, y}, zoomed, steps); }
  void ScriptScrollTo(str name, int steps, int zoom) { ScrollToNamedObject(name, steps, zoom); }
  void ScriptSetZoomed(bool zoomed) { SetZoomed(zoomed); }
  void ScriptToggleZoom() { ToggleZoom(); }
  void ScriptSetZoomBlocked(bool blocked) { mZoomBlocked = blocked; }

  TLuaBindings mBindings;
  TPoint mLastMouse{0, 0};
  TRect mInView{0, 0, 0, 0};
  // The union of the standing objects' pictures of the framed level, at the field's own zoom.
  struct Frame {
    bool valid = false;
    const GLevel* level = nullptr;
    int number = 0;
    float left = 0, top = 0, right = 0, bottom = 0;
  } mFrame;
  bool mLevelWasInPlay = false;
  TVec2 mWorldSize{1600, 1200};
  GGameData* mGameData = nullptr;
  int mDrawDebugInfo = 0;
  std::unique_ptr<GVManager> mField;
  GVManager* mMovedLayer = nullptr;
  GVManager* mArrowsLayer = nullptr;
  GGameWnd* mGameWnd = nullptr;
  GVText* mZoomLabel = nullptr;
  bool mZoomed = false;
  bool mZoomBlocked = false;
  bool mRightDown = false;
  bool mDragJustEnded = false;
  GVPortScroller* mScroller = nullptr;
  float mScale = 0.75f;
  float mZoomDelta = 0, mZoomStart = 0.75f, mZoomTarget = 0.75f;
  float mOriginDeltaX = 0, mOriginDeltaY = 0, mOriginStartX = 0, mOriginStartY = 0;
  TPoint mTargetOrigin{0, 0};
  int mStepCount = 0;
  int mStep = 1;
  int mPendingPopup = 0;
  bool mRemember = false;
  TPoint mRememberedOrigin{0, 0};
};
