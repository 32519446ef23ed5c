#include "src/hud/gamectrl.h"

#include <algorithm>
#include <cmath>

#include "core/base/event.h"
#include "core/script/script.h"
#include "core/ui/drawfront.h"
#include "core/ui/modalwindow.h"
#include "core/ui/windowmanager.h"
#include "core/ui/windowstyle.h"
#include "src/game/cheats.h"
#include "src/game/corehost.h"
#include "src/game/gamedata.h"
#include "src/game/gameobject.h"
#include "src/game/level.h"
#include "src/game/mediator.h"
#include "src/game/objectfactory.h"
#include "src/gv/gvcontrols.h"
#include "src/gv/gvfactory.h"
#include "src/gv/gvmanager.h"
#include "src/gv/gvobject.h"
#include "src/hud/gamewnd.h"
#include "src/hud/viewscroller.h"

namespace {

// How deep the view's frame looks into a standing object's picture: its children and theirs.
constexpr int kFramedDepth = 2;

GLogicalMediator& Hub() { return GLogicalMediator::Instance(); }

int Clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

}  // namespace

TWindow* GGameCtrl::Create() { return new GGameCtrl(); }
TClassId GGameCtrl::GetClassId() { return reinterpret_cast<TClassId>(&GGameCtrl::Create); }
bool GGameCtrl::IsKindOf(TClassId id) const { return id == GetClassId() || TWindow::IsKindOf(id); }
GGameCtrl* GGameCtrl::From(TWindow* window) {
  return window && window->IsKindOf(GetClassId()) ? static_cast<GGameCtrl*>(window) : nullptr;
}

GGameCtrl::GGameCtrl() { BindScriptFunctions(); }

GGameCtrl::~GGameCtrl() {
  mBindings.Clear();
  if (Hub().GetGameCtrl() == this) Hub().SetGameCtrl(nullptr);
  GVFactory& factory = GVFactory::Instance();
  if (factory.currentManager == mField.get()) factory.currentManager = nullptr;
}

void GGameCtrl::BindScriptFunctions() {
  TScript* script = GetCoreHost()->GetMainScript();
  if (!script) return;
  lua_State* L = script->GetState();
  mBindings.Member(L, "CPP_ZoomTo", this, &GGameCtrl::ScriptZoomTo);
  mBindings.Member(L, "CPP_ScrollToStrObject", this, &GGameCtrl::ScriptScrollTo);
  mBindings.Member(L, "CPP_SetZoomed", this, &GGameCtrl::ScriptSetZoomed);
  mBindings.Member(L, "CPP_ToggleZoom", this, &GGameCtrl::ScriptToggleZoom);
  mBindings.Member(L, "CPP_SetZoomBlocked", this, &GGameCtrl::ScriptSetZoomBlocked);
}

void GGameCtrl::Init(TWindowStyle& style) {
  TWindow::Init(style);
  mField = std::make_unique<GVManager>();
  mField->SetOwnerWindow(this);
  GVViewport& view = mField->Viewport();
  view.minX = 0;
  view.minY = 0;
  view.maxX = 1600;
  view.maxY = 1200;
  view.ClampPosition(TVec2(view.left, view.top));
  if (TLuaTable* inView = style.GetTable("in_view")) {
    TWindowStyle table(inView);
    mInView = TRect(table.GetInt("left", 0), table.GetInt("top", 0), table.GetInt("right", 0), table.GetInt("bottom", 0));
    delete inView;
  }
  GVFactory::Instance().currentManager = mField.get();
  SetTimer(10, true);
  // The cheats live with the level hub, which the main loop also offers keys to.
  GLevelCheats& cheats = Hub().GetCheats();
  if (!cheats.IsInitialised()) cheats.Init(GetCoreHost()->GetMainScript());
  if (TModalWindow* modal = GetModalWindow()) modal->SetFocusWindow(this);
}

void GGameCtrl::PostCreate(TWindowStyle& style) {
  TWindow::PostCreate(style);
  Hub().SetGameCtrl(this);
  mGameData = GObjectFactory::Instance().GetGameData();
  if (TScript* script = GetCoreHost()->GetMainScript()) {
    mDrawDebugInfo = static_cast<int>(script->GetGlobalNumber("gDrawDebugInfo"));
  }
}

TVec2 GGameCtrl::GetFieldOffset() {
  if (!mField) return TVec2(0, 0);
  return TVec2(mField->Viewport().left, mField->Viewport().top);
}

bool GGameCtrl::OnMouseDown(TPoint p) {
  GLevel* level = mGameData ? mGameData->GetLevel() : nullptr;
  if (!level) return false;
  TVec2 o = GetFieldOffset();
  return level->OnMouseDown(p.x + int(o.x), p.y + int(o.y));
}

bool GGameCtrl::OnMouseUp(TPoint p) {
  GLevel* level = mGameData ? mGameData->GetLevel() : nullptr;
  if (!level) return false;
  TVec2 o = GetFieldOffset();
  return level->OnMouseUp(p.x + int(o.x), p.y + int(o.y));
}

bool GGameCtrl::OnMouseMove(TPoint p) {
  mLastMouse = p;
  GLevel* level = mGameData ? mGameData->GetLevel() : nullptr;
  if (!level) return false;
  TVec2 o = GetFieldOffset();
  return level->OnMouseMove(p.x + int(o.x), p.y + int(o.y));
}

bool GGameCtrl::OnMouseLeave() {
  mRightDown = false;
  return true;
}

bool GGameCtrl::OnMouseButton(TPoint, int code) {
  if (code == kButtonRightDown) {
    mRightDown = true;
    mRemember = false;
    return true;
  }
  if (code == kButtonRightUp) {
    if (mRightDown) ToggleZoom();
    mRightDown = false;
    return true;
  }
  // The wheel zooms in (away) and back out (towards).
  if (code == kButtonWheelAway || code == kButtonWheelTowards) {
    ZoomBy(code == kButtonWheelAway);
    return true;
  }
  return false;
}

bool GGameCtrl::OnChar(uint8_t character) {
  if (character == '+' || character == '=') {
    ZoomBy(true);
    return true;
  }
  if (character == '-') {
    ZoomBy(false);
    return true;
  }
  return false;
}

void GGameCtrl::ZoomBy(bool in) {
  if (!mZoomBlocked && mZoomed != in) SetZoomed(in);
}

bool GGameCtrl::OnKeyDown(uint8_t key, int) {
  if (Hub().OnCheatKey(static_cast<signed char>(key))) return true;
  if (ScrollByKey(key)) return true;
  GLevel* level = mGameData ? mGameData->GetLevel() : nullptr;
  return level ? level->OnKeyDown(key, 0) : false;
}

// The arrow keys move the view a step, within its bounds.
bool GGameCtrl::ScrollByKey(uint8_t key) {
  constexpr float kStep = 40.0f;
  TVec2 d(0, 0);
  switch (static_cast<signed char>(key)) {
    case kKeyLeft: d.x = -kStep; break;
    case kKeyRight: d.x = kStep; break;
    case kKeyUp: d.y = -kStep; break;
    case kKeyDown: d.y = kStep; break;
    default: return false;
  }
  GLevel* level = mGameData ? mGameData->GetLevel() : nullptr;
  if (!level || !mField || mStep < mStepCount) return level != nullptr;
  TVec2 o = GetFieldOffset();
  SetViewOrigin(int(o.x + d.x), int(o.y + d.y));
  // The player chose a view: nothing comes back over it.
  mRemember = false;
  return true;
}

bool GGameCtrl::OnKeyUp(uint8_t key) {
  GLevel* level = mGameData ? mGameData->GetLevel() : nullptr;
  return level ? level->OnChar(key) : false;
}

TPoint GGameCtrl::CenterToOrigin(TVec2 c, int zoom) const {
  bool zoomed = zoom == -1 ? mZoomed : zoom != 0;
  float f = zoomed ? 1.0f : 0.75f;
  return TPoint{int(c.x * f) - 400, int(c.y * f) - 300};
}

void GGameCtrl::ApplyScale(float scale) {
  mScale = scale;
  Hub().SetFieldScale(scale);
}

void GGameCtrl::ZoomTo(TPoint origin, bool zoomed, int steps) {
  if (mPendingPopup > 0) return;
  mZoomed = zoomed;
  mZoomTarget = zoomed ? 1.0f : 0.75f;
  mZoomStart = mScale;
  mZoomDelta = mZoomTarget - mZoomStart;
  mTargetOrigin = TPoint{Clamp(origin.x, 0, 800), Clamp(origin.y, 0, 600)};
  TVec2 start = GetFieldOffset();
  mOriginStartX = start.x;
  mOriginStartY = start.y;
  mOriginDeltaX = float(mTargetOrigin.x - int(start.x));
  mOriginDeltaY = float(mTargetOrigin.y - int(start.y));
  mStepCount = steps;
  mStep = 0;
  UpdateZoomControls(zoomed);
  // At an unchanged scale the framed bounds hold for the scroll at once; a zoom frames anew
  // at its end.
  if (mZoomDelta == 0) ReframeAfterZoom();
  if (steps == 0) {
    SetViewOrigin(mTargetOrigin.x, mTargetOrigin.y);
    ApplyScale(mZoomTarget);
    ReframeAfterZoom();
  }
}

// Back at the field's own zoom the view is framed on the level again.
void GGameCtrl::ReframeAfterZoom() {
  GLevel* level = mGameData ? mGameData->GetLevel() : nullptr;
  if (!mZoomed && level && level->IsInPlay()) FrameLevel(level);
}

void GGameCtrl::SetViewOrigin(int x, int y) {
  for (GVManager* m : {mField.get(), mMovedLayer, mArrowsLayer}) {
    if (m) m->Viewport().ClampPosition(TVec2(float(x), float(y)));
  }
}

void GGameCtrl::SetBounds(float width, float height) {
  mWorldSize = TVec2(width, height);
  for (GVManager* m : {mField.get(), mMovedLayer, mArrowsLayer}) {
    if (!m) continue;
    m->Viewport().minX = m->Viewport().minY = 0;
    m->Viewport().maxX = width;
    m->Viewport().maxY = height;
  }
}

void GGameCtrl::UpdateZoomControls(bool zoomed) {
  if (!mZoomLabel) {
    if (TWindowManager* wm = TWindowManager::GetInstance()) {
      if (TModalWindow* top = wm->GetTopModal()) mZoomLabel = GVText::From(top->FindChild("zoom_btn_label"));
    }
  }
  if (mZoomLabel) mZoomLabel->SetText(zoomed ? "zoom_out" : "zoom_in");
  // The bounds change with the zoom with or without a view scroller on the level screen:
  // the view must stay inside the scaled world.
  if (zoomed) {
    if (mGameWnd) {
      GLevel* level = Hub().GetLevel();
      if (level) mGameWnd->ShowSeasonParticle(level->GetSeasonOfLevel(level->GetLevelNumber()));
    }
    SetBounds(1600, 1200);
  } else {
    if (mGameWnd) mGameWnd->HideSeasonParticles();
    SetBounds(1200, 900);
  }
  Hub().PlaySoundEvent("click_zoom", 0.0);
  Hub().OnZoomAction(zoomed);
}

void GGameCtrl::SetZoomed(bool zoomed) {
  if (mZoomBlocked) return;
  mZoomed = zoomed;
  TVec2 c(800, 600);
  if (zoomed) {
    TVec2 o = GetFieldOffset();
    float z = Hub().GetScaleInfo();
    if (z <= 0) z = 1.0f;
    c = TVec2((o.x + mLastMouse.x) / z, (o.y + mLastMouse.y) / z);
  }
  ZoomTo(CenterToOrigin(c, zoomed ? 1 : 0), zoomed, 5);
}

void GGameCtrl::ToggleZoom() {
  bool dragEnded = mDragJustEnded;
  mDragJustEnded = false;
  if (mScroller && mScroller->TakeDragged()) dragEnded = true;
  if (!mZoomBlocked && !dragEnded) SetZoomed(!mZoomed);
}

void GGameCtrl::ScrollToObject(GGameObject* object, int steps, int zoom, int popupId, bool remember) {
  if (!object) {
    mPendingPopup = 0;
    return;
  }
  // A popup about the object opens once the view got there; one pending keeps its own scroll.
  if (popupId > 0 && mPendingPopup > 0) return;
  // A second scroll before the first came back keeps the player's own view to return to.
  if (remember && !mRemember) {
    TVec2 o = GetFieldOffset();
    mRememberedOrigin = TPoint{int(o.x), int(o.y)};
  }
  // The view goes only as far as the player's scrolls may take it (the framed bounds).
  TVec2 at = object->GetPosition();
  bool zoomed = zoom == -1 ? mZoomed : zoom != 0;
  ZoomTo(CenterToOrigin(at, zoom), zoomed, steps);
  mPendingPopup = popupId > 0 ? popupId : 0;
  mRemember = remember;
}

void GGameCtrl::ScrollToNamedObject(const str& name, int steps, int zoom) {
  GLevel* level = Hub().GetLevel();
  GGameObject* object = nullptr;
  if (level && level->FindAnyObject(name, &object)) ScrollToObject(object, steps, zoom, 0, false);
}

void GGameCtrl::RestoreView() {
  // A scroll still on its way to its popup comes back at the next call.
  if (!mRemember || mPendingPopup > 0) return;
  mRemember = false;
  ZoomTo(mRememberedOrigin, mZoomed, 5);
}

void GGameCtrl::FrameLevel(GLevel* level) {
  if (!level || mInView.IsEmpty() || mZoomed) return;
  // The frame is taken once a level, from its layout at the start: later pictures (a ringing
  // phone's waves, a text over the walker) must not widen it.
  if (mFrame.valid && mFrame.level == level && mFrame.number == level->GetLevelNumber()) {
    ApplyFrame();
    return;
  }
  // The union of the standing objects' pictures as drawn (their counters and signs too), in
  // world coordinates.
  float l = 1e9f, t = 1e9f, r = -1e9f, b = -1e9f;
  for (GGameObject* o : level->StandingObjects()) {
    GVObject* v = o->GetVisual();
    v->UpdateVisual();
    GVRect box = v->GetDrawnBounds(kFramedDepth);
    if (!(box.right > box.left)) continue;
    l = std::min(l, box.left);
    t = std::min(t, box.top);
    r = std::max(r, box.right);
    b = std::max(b, box.bottom);
  }
  if (!(r > l)) return;
  mFrame = Frame{true, level, level->GetLevelNumber(), l, t, r, b};
  ApplyFrame();
}

void GGameCtrl::ApplyFrame() {
  if (!mFrame.valid || mZoomed || mInView.IsEmpty()) return;
  const float l = mFrame.left, t = mFrame.top, r = mFrame.right, b = mFrame.bottom;
  for (GVManager* m : {mField.get(), mMovedLayer, mArrowsLayer}) {
    if (!m) continue;
    GVViewport& v = m->Viewport();
    v.minX = v.minY = 0;
    v.maxX = mWorldSize.x;
    v.maxY = mWorldSize.y;
    const float w = v.right - v.left, h = v.bottom - v.top;
    // The view's left may go from r - clear right to l - clear left (and so for the top).
    const float minLeft = r - static_cast<float>(mInView.right), maxLeft = l - static_cast<float>(mInView.left);
    const float minTop = b - static_cast<float>(mInView.bottom), maxTop = t - static_cast<float>(mInView.top);
    if (minLeft <= maxLeft) {
      v.minX = std::max(v.minX, minLeft);
      v.maxX = std::min(v.maxX, maxLeft + w);
    }
    if (minTop <= maxTop) {
      v.minY = std::max(v.minY, minTop);
      v.maxY = std::min(v.maxY, maxTop + h);
    }
    v.ClampPosition(TVec2(v.left, v.top));
  }
}

bool GGameCtrl::OnTimer() {
  if (TWindowManager* wm = TWindowManager::GetInstance()) wm->Invalidate();
  // Each time a level comes into play (a start or a restart) the view is framed on it.
  GLevel* level = mGameData ? mGameData->GetLevel() : nullptr;
  const bool inPlay = level && level->IsInPlay();
  if (inPlay && !mLevelWasInPlay) FrameLevel(level);
  mLevelWasInPlay = inPlay;
  for (GVManager* m : {mField.get(), mMovedLayer, mArrowsLayer}) {
    if (m) m->Viewport().UpdateScroll();
  }
  if (mStep < mStepCount) {
    ++mStep;
    float t = float(mStep) / float(mStepCount);
    SetViewOrigin(int(mOriginStartX + t * mOriginDeltaX), int(mOriginStartY + t * mOriginDeltaY));
    ApplyScale(t * mZoomDelta + mZoomStart);
    if (mStep == mStepCount && mZoomDelta != 0) ReframeAfterZoom();
  } else if (mStep == mStepCount) {
    ++mStep;
    if (mPendingPopup > 0) {
      if (mPendingPopup == 3) Hub().ReportTutorialAction("waterpump_need_recharge");
      Hub().SetClickPopupHelp();
      Hub().ShowPopupHelp(mPendingPopup);
      Hub().ClearClickPopupHelp();
      mPendingPopup = 0;
    }
  }
  return true;
}

void GGameCtrl::Draw() {
  TWindow::Draw();
  if (mField) mField->Draw();
  GLevel* level = mGameData ? mGameData->GetLevel() : nullptr;
  const GGameMode mode = level ? level->GetGameMode() : GGameMode::kNotLoaded;
  if (mode >= GGameMode::kMoving && mode <= GGameMode::kPlacingNew) {
    TWindowManager* wm = TWindowManager::GetInstance();
    TWindowDrawFront* front = wm ? wm->GetDrawFront() : nullptr;
    if (front) {
      const float red[4] = {1, 0, 0, 1};
      const int t = 7;
      front->FillRect(TRect(0, 0, t, 600), red);
      front->FillRect(TRect(0, 0, 800, t), red);
      front->FillRect(TRect(800 - t, 0, 800, 600), red);
      front->FillRect(TRect(0, 600 - t, 800, 600), red);
    }
  }
  // The grid's layers show with the debug info, and in the cheat mode, whose keys switch them.
  GCheatManager* cheats = Hub().GetCheats().GetManager();
  bool cheatMode = cheats && !cheats->Cheats().empty();
  if ((mDrawDebugInfo != 0 || cheatMode) && mField) {
    if (GNavigationGridBase* grid = Hub().GetNavigationGrid()) {
      const GVViewport& view = mField->Viewport();
      grid->DrawDebugLayers(view.left, view.top, view.right, view.bottom);
    }
  }
}
