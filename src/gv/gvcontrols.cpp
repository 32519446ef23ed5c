/*
 * Turns mouse input, timer ticks and show or hide requests into the states, sounds and text of the
 * interface controls. Buttons route input through OnControlEvent, whose result tells Press whether
 * to play a sound and report the click. Text controls resolve a label, hand it to their text
 * object and watch its surface from a frame task. The hint and the thumbnail share one phase
 * machine: requests set the phase and start time, and the timer turns these into scale, alpha or
 * shift.
 */
#include "src/gv/gvcontrols.h"

#include <cstring>

#include "core/base/animtask.h"
#include "core/files/stringtable.h"
#include "core/gfx/texture.h"
#include "core/script/luawrap.h"
#include "core/ui/windowanim.h"
#include "core/ui/windowhost.h"
#include "core/ui/windowstyle.h"
#include "src/gv/gvobject.h"
#include "src/gv/gvtextobject.h"

namespace {

constexpr float kDegreesToRadians = 3.1415927f / 180.0f;

// The window's animation time (its modal window's clock), else the application's.
uint32_t WindowTime(TWindow* window) {
  if (TWindowAnim* anim = window->GetAnim()) return anim->GetTime();
  TWindowHost* host = GetWindowHost();
  return host ? host->GetTime() : 0;
}

GVShineBinder g_shineBinder = nullptr;

}  // namespace

// The address of a class's own Create is its id. IsKindOf tries that id and then asks Base, so a
// GVCheckBox also answers to GVButton's id and passes GVButton::From.
#define GV_CLASS_IDENTITY(Class, Base)                                                          \
  TWindow* Class::Create() { return new Class(); }                                              \
  TClassId Class::GetClassId() { return reinterpret_cast<TClassId>(&Class::Create); }           \
  bool Class::IsKindOf(TClassId id) const { return id == GetClassId() || Base::IsKindOf(id); }

GV_CLASS_IDENTITY(GVImage, GVInterfaceControl)
GV_CLASS_IDENTITY(GVButton, GVInterfaceControl)
GV_CLASS_IDENTITY(GVCheckBox, GVButton)
GV_CLASS_IDENTITY(GVDragableButton, GVButton)
GV_CLASS_IDENTITY(GVBlinkButton, GVButton)
GV_CLASS_IDENTITY(GVText, GVInterfaceControl)
GV_CLASS_IDENTITY(GVPopupHint, GVImage)
GV_CLASS_IDENTITY(GVThumbnail, GVImage)
GV_CLASS_IDENTITY(GVParticledImage, GVInterfaceControl)

// --- GVButton ----------------------------------------------------------------------------------

GVButton* GVButton::From(TWindow* window) {
  return window && window->IsKindOf(GetClassId()) ? static_cast<GVButton*>(window) : nullptr;
}

void GVButton::ShowMapped(int event) {
  auto it = mStates.find(GVControlEventName(event));
  if (it != mStates.end()) SetAnimState(it->second);
}

bool GVButton::OnDown(TVec2) {
  if (mEnabled) OnControlEvent(kGVEventDown);
  mPressed = true;
  return true;
}

bool GVButton::OnMove(TVec2) {
  OnControlEvent(kGVEventMove);
  return true;
}

// Dropping the mark here means that a button pressed, left and then released over again fires "up"
// and not a press.
bool GVButton::OnLeave(TVec2) {
  mPressed = false;
  return OnControlEvent(kGVEventLeave) != 0;
}

bool GVButton::OnUp(TVec2 point) {
  if (!mPressed) return OnControlEvent(kGVEventUp) != 0;
  // Cleared before the block check, so a refused click leaves no press behind. "enter" goes before
  // the press, so a state mapped to "press" is set after the hover state.
  mPressed = false;
  if (GVIsControlBlocked(GetName())) return false;
  OnControlEvent(kGVEventEnter);
  return Press(point);
}

void GVButton::Init(TWindowStyle& style) {
  GVInterfaceControl::Init(style);
  mPressSound = style.GetString("press_sound", str());
}

bool GVButton::Press(TVec2) {
  // A state alone gives 1: the sound plays but the click returns false. A function gives 2 or 3,
  // which also reports the control's name to the host and returns true; 0 does neither.
  const int result = OnControlEvent(kGVEventPress);
  if (result > 0 && !mPressSound.IsEmpty()) {
    if (GVControlHost* host = GetGVControlHost()) host->OnControlSound(mPressSound);
  }
  if (result < kGVFunctionOnly) return false;
  if (GVControlHost* host = GetGVControlHost()) host->OnControlPressed(GetName());
  return true;
}

int GVButton::OnControlEvent(int event) {
  int result = GVInterfaceControl::OnControlEvent(event);
  if (event == kGVEventNormal || event == kGVEventReinit) {
    if (GVIsControlBlocked(GetName())) {
      ShowMapped(kGVEventDisable);
    } else if (mEnabled && mStates.count(GVControlEventName(kGVEventNormal))) {
      ShowMapped(kGVEventNormal);
    }
  }
  return result;
}

// The flags are raised before "normal" fires and dropped after "disable" fires, so both events are
// handled with states and functions switched on. Repeating the current setting fires nothing, and
// fire matters only when enabling.
void GVButton::SetEnabled(bool enable, bool fire) {
  if (enable) {
    bool was = mEnabled;
    mEnabled = true;
    mStatesEnabled = true;
    mFuncsEnabled = true;
    if (!was && fire) OnControlEvent(kGVEventNormal);
  } else {
    if (mEnabled) OnControlEvent(kGVEventDisable);
    mEnabled = false;
    mStatesEnabled = false;
    mFuncsEnabled = false;
  }
}

// --- GVCheckBox --------------------------------------------------------------------------------

int GVCheckBox::OnControlEvent(int event) {
  // Ticked, "press" 6 becomes "press_ch" 15; unticked, 15 goes back to 6. Both ranges stop at
  // "disable" (7 and 16), so "blink" and "reinit" pass through unchanged.
  if (mTicked && event >= kGVEventNormal && event <= kGVEventDisable) {
    event += kGVEventNormalChecked;
  } else if (!mTicked && event >= kGVEventNormalChecked && event <= kGVEventNormalChecked + kGVEventDisable) {
    event -= kGVEventNormalChecked;
  }
  return GVInterfaceControl::OnControlEvent(event);
}

// The tick flips before the event fires, so clicking an unticked box fires "press_ch", while the
// "enter" that OnUp sent just before still used the old tick.
bool GVCheckBox::Press(TVec2 point) {
  mTicked = !mTicked;
  return GVButton::Press(point);
}

void GVCheckBox::SetTicked(bool ticked) {
  mTicked = ticked;
  OnControlEvent(kGVEventNormal);
}

// --- GVBlinkButton -----------------------------------------------------------------------------

void GVBlinkButton::Init(TWindowStyle& style) {
  GVButton::Init(style);
  mBlinkDelay = style.GetInt("blink_delay", 500);
  SetTimer(mBlinkDelay, true, true, false);
}

bool GVBlinkButton::OnTimer() {
  if (!mBlinking) return true;
  uint32_t now = WindowTime(this);
  // Widened to 64 bits so that a clock reading below mLastToggle gives a negative difference, not
  // a huge one. With a delay of 500, a difference of 500 waits and 501 toggles.
  if (static_cast<int64_t>(now) - static_cast<int64_t>(mLastToggle) > mBlinkDelay) {
    mLastToggle = now;
    ToggleBlink();
  }
  return true;
}

bool GVBlinkButton::ToggleBlink() {
  ShowMapped(mBlinkPhase ? kGVEventEnter : kGVEventLeave);
  mBlinkPhase = !mBlinkPhase;
  return mBlinkPhase;
}

// mBlinkPhase holds what the next toggle shows. Switching on presets it to true, so "enter" shows
// now and the phase turns false, making the first timed toggle show "leave".
void GVBlinkButton::SetBlinking(bool on) {
  mBlinkPhase = on;
  mBlinking = on;
  ToggleBlink();
}

// --- GVText ------------------------------------------------------------------------------------

class GVText::FrameTask : public TTask {
 public:
  explicit FrameTask(GVText* owner) : owner_(owner) {}
  ~FrameTask() override {
    // The task and its control point at each other, and whichever goes first clears the other's
    // pointer. If the list deletes the task first, the control must not keep a dangling mTask.
    if (owner_) owner_->mTask = nullptr;
  }
  bool Update() override {
    if (!owner_) return false;  // the control is gone: the list deletes this task
    owner_->Step();
    return true;
  }
  // Runs in the passes that something else brings; it never needs one of its own (an idle
  // loop would otherwise never wait while a text control exists).
  unsigned TimeUntilDue() const override { return kNever; }
  GVText* owner_;
};

GVText::GVText() {
  TWindowHost* host = GetWindowHost();
  mTaskList = host ? host->GetFrameTaskList() : nullptr;
  if (mTaskList) {
    mTask = new FrameTask(this);
    mTaskList->Add(mTask);
  }
}

GVText::~GVText() {
  if (!mTask) return;
  // Must come before the delete, or ~FrameTask would write into the control being destroyed. For a
  // task still listed, it makes the next Update return false.
  mTask->owner_ = nullptr;
  if (mTaskList && mTaskList->Contains(mTask)) return;  // the list ends it at its next pass
  delete mTask;
}

GVText* GVText::From(TWindow* window) {
  return window && window->IsKindOf(GetClassId()) ? static_cast<GVText*>(window) : nullptr;
}

GVTextObject* GVText::GetTextObject() const { return dynamic_cast<GVTextObject*>(mObject); }

int GVText::GetRenderCount() const {
  GVTextObject* t = GetTextObject();
  return t ? t->GetRenderCount() : 0;
}

bool GVText::AdjustAnimReference(str& reference) {
  reference = reference + "?text";
  return true;
}

bool GVText::ReadTextStyle(TWindowStyle& style, bool outline) {
  mBoxW = style.GetInt("w", 0);
  mBoxH = style.GetInt("h", 0);
  mFlags = style.GetInt("flags", 0);
  // Face, size and colour sit at 1 to 3, the outline keys by name. The table is owned here and
  // must be deleted. Without one, the face and size keep their initial empty and 0, and the final
  // check fails.
  if (TLuaTable* font = style.GetTable("font")) {
    mFace = font->GetStringAt(1, str());
    mFontSize = static_cast<int>(font->GetNumberAt(2, 0));
    TVec4 c = font->GetVec4At(3, TVec4(1, 1, 1, 1));
    mColor = TColor(c.x, c.y, c.z, c.w);
    if (outline) {
      TVec4 o = font->GetVec4("outline", TVec4(1, 1, 1, 1));
      mOutline = TColor(o.x, o.y, o.z, o.w);
      mOutlineSize = static_cast<int>(font->GetNumber("outline_size", 0));
    }
    delete font;
  }
  if (!mObject) return false;
  mLinePadding = style.GetInt("line_padding", 0);
  return !mFace.IsEmpty() && mFontSize > 0 && mBoxW > 0 && mBoxH > 0;
}

template <class Params>
Params GVText::StyledParams(const TVec2* anchor) const {
  Params p;
  p.boxWidth = mBoxW;
  p.boxHeight = mBoxH;
  p.alignFlags = mFlags;
  p.font = mFace;
  p.fontSize = mFontSize;
  p.color = mColor;
  p.lineSpacing = mLinePadding;
  p.anchor = anchor;
  p.rotation = mRotation * kDegreesToRadians;
  return p;
}

void GVText::Init(TWindowStyle& style) {
  GVInterfaceControl::Init(style);
  str label = style.GetString("label");
  if (!ReadTextStyle(style, true)) return;
  GVTextObject* t = GetTextObject();
  if (!t) return;
  const TVec2 anchor(mCenterX, mCenterY);
  GVTextParams p = StyledParams<GVTextParams>(&anchor);
  p.outlineColor = mOutline;
  p.outlineSize = mOutlineSize;
  t->SetTextParams(p);
  SetText(label);
}

str GVText::Resolve(const str& text) {
  if (text.IsEmpty()) return text;
  const char first = text.CStr()[0];
  if (first >= '0' && first <= '9') return text;
  if (first == '#') return str(text.CStr() + 1);
  TWindowHost* host = GetWindowHost();
  TStringTable* strings = host ? host->GetStringTable() : nullptr;
  return strings ? strings->GetString(text, str(), str(), str(), str(), str()) : text;
}

void GVText::SetText(const str& text) {
  if (GVTextObject* t = GetTextObject()) t->SetText(Resolve(text));
}

// The surface is held weakly, so watching it does not keep it alive; once it is freed, lock()
// gives null, which no new surface matches. With no texture at all, each pass tries to render
// again.
void GVText::Step() {
  GVTextObject* t = GetTextObject();
  if (!t || t->GetText().IsEmpty()) return;
  const std::shared_ptr<TTexture>& rendered = t->GetRendered();
  gfx::SurfacePtr surface = rendered ? rendered->GetSurfacePtr() : nullptr;
  if (t->GetRenderCount() != mSeenRenders) {
    // Rendered since the last frame (a new text or style): remember where.
    mSeenRenders = t->GetRenderCount();
    mRenderedSurface = surface;
    return;
  }
  // The same text on the same surface needs nothing; a surface made again (the device was
  // restored) or a texture that could not be made gets the text rendered again.
  if (rendered && surface == mRenderedSurface.lock()) return;
  t->Render();
  mSeenRenders = t->GetRenderCount();
  mRenderedSurface = t->GetRendered() ? t->GetRendered()->GetSurfacePtr() : nullptr;
}

// --- GVShadowText ------------------------------------------------------------------------------

TClassId GVShadowText::GetClassId() { return reinterpret_cast<TClassId>(&GVShadowText::GetClassId); }
// GVShadowText has no Create of its own, so the address of GetClassId is its id; the inherited
// Create would give GVText's id.
bool GVShadowText::IsKindOf(TClassId id) const { return id == GetClassId() || GVText::IsKindOf(id); }

bool GVShadowText::AdjustAnimReference(str& reference) {
  reference = reference + "?shadowtext";
  return true;
}

void GVShadowText::Init(TWindowStyle& style) {
  // Goes past GVText::Init, which would set the plain outlined parameters; the shadow object takes
  // its own kind, without an outline.
  GVInterfaceControl::Init(style);
  str label = style.GetString("label");
  if (!ReadTextStyle(style, false)) return;
  auto* t = dynamic_cast<GVShadowTextObject*>(mObject);
  if (!t) return;
  const TVec2 anchor(mCenterX, mCenterY);
  t->SetShadowTextParams(StyledParams<GVShadowTextParams>(&anchor));
  SetText(label);
}


void GVShadowText::SetShadowOffset(int offset) {
  if (auto* t = dynamic_cast<GVShadowTextObject*>(mObject)) t->SetShadowOffset(offset);
}

// --- the popup timeline ------------------------------------------------------------------------

void GVPhased::ReadPhaseKeys(TWindowStyle& style) {
  mSelfFade = style.GetBool("self_fade", false);
  mFadeTime = style.GetInt("fade_time", 1);
  if (mFadeTime < 1) mFadeTime = 1;  // a zero-length fade would divide by zero
  mShowTime = style.GetInt("show_time", 1);
  mWaitTime = style.GetInt("wait_time", 1);
}

bool GVPhased::PhaseShow(uint32_t now) {
  if (mPhase == kHidden) {
    mStart = now + static_cast<uint32_t>(mWaitTime);
    mPhase = kWaiting;
    return true;
  }
  if (mPhase == kHiding) {
    // Mirrors the start so that the fade turns round at the same progress. With a fade of 100
    // begun at 1000, hiding stands at 0.7 at 1030; the new start is 2060 - 100 - 1000 = 960, and
    // showing gives 70 / 100 = 0.7.
    mStart = 2 * now - static_cast<uint32_t>(mFadeTime) - mStart;
    mPhase = kShowing;
  }
  return false;
}

void GVPhased::PhaseHide(uint32_t now) {
  if (mPhase == kShown) {
    mStart = now;
    mPhase = kHiding;
  } else if (mPhase == kShowing) {
    mStart = 2 * now - static_cast<uint32_t>(mFadeTime) - mStart;
    mPhase = kHiding;
  } else if (mPhase == kWaiting) {
    mPhase = kHidden;
  }
}

// A phase ends only strictly beyond 0 or 1, and that call still returns the clamped value, so the
// caller draws the end position once. A start still ahead gives 1 while hiding and 0 otherwise.
float GVPhased::Progress(uint32_t now) {
  // Differences of the unsigned times, so that a mirrored start before 0 still counts.
  const float fade = static_cast<float>(mFadeTime);
  const float since = static_cast<float>(static_cast<int32_t>(now - mStart));
  if (mPhase == kHiding) {
    float t = (fade - since) / fade;
    if (t > 1) t = 1;
    if (t < 0) {
      t = 0;
      mPhase = kHidden;
    }
    return t;
  }
  float t = since / fade;
  if (t < 0) t = 0;
  if (t > 1) {
    t = 1;
    if (mPhase == kShowing) mPhase = kShown;
  }
  return t;
}

// --- GVPopupHint -------------------------------------------------------------------------------

uint32_t GVPopupHint::Now() { return WindowTime(this); }

void GVPopupHint::Init(TWindowStyle& style) {
  GVImage::Init(style);
  if (mObject) {
    mObject->visible = false;
    mObject->dirty = true;
  }
  mHintControl = style.GetString("hinttextcontrol");
  mHint = style.GetString("hint");
  ReadPhaseKeys(style);
}

void GVPopupHint::PostCreate(TWindowStyle& style) {
  GVImage::PostCreate(style);
  mPhase = kHidden;
  SetHint(mHint);
  SetTimer(40, true, true, false);
}

// An empty text keeps the previous hint. The text is stored even when no GVText child has the
// name.
void GVPopupHint::SetHint(const str& text) {
  if (text.IsEmpty()) return;
  mHint = text;
  if (GVText* t = GVText::From(FindChild(mHintControl, -1))) t->SetText(text);
}

void GVPopupHint::Show() { PhaseShow(Now()); }
void GVPopupHint::Hide() { PhaseHide(Now()); }

bool GVPopupHint::OnTimer() {
  if (!mObject) return true;  // nothing to show
  const uint32_t now = Now();
  switch (mPhase) {
    case kHidden:
      if (mObject->visible) {
        mObject->visible = false;
        mObject->dirty = true;
      }
      return true;
    case kShown:
      mObject->visible = true;
      mObject->dirty = true;
      // Goes straight to kHiding with a start still ahead, where Progress clamps to 1. With a show
      // time of 1000 and a fade of 200, a hint shown at 5000 stays full until 6000, is at 0.5 at
      // 6100 and hides after 6200.
      if (mSelfFade) {
        mStart = now + static_cast<uint32_t>(mShowTime);
        mPhase = kHiding;
      }
      return true;
    case kWaiting:
      if (static_cast<int32_t>(now - mStart) >= 0) mPhase = kShowing;
      return true;
    case kShowing:
    case kHiding: {
      float t = Progress(now);
      mObject->alpha = t;
      mObject->scaling = t * mScale;
      mObject->visible = true;
      mObject->dirty = true;
      return true;
    }
    default:
      return true;
  }
}

// --- GVThumbnail -------------------------------------------------------------------------------

uint32_t GVThumbnail::Now() { return WindowTime(this); }

void GVThumbnail::Init(TWindowStyle& style) {
  GVImage::Init(style);
  ReadPhaseKeys(style);
  mMinScale = static_cast<float>(style.GetNumber("min_scale", 0.5));
  mMaxScale = static_cast<float>(style.GetNumber("max_scale", 1.0));
  mMaxShiftX = style.GetInt("max_deltaX", 0);
  mMaxShiftY = style.GetInt("max_deltaY", 0);
  if (mObject) {
    mObject->scaling = mMinScale;
    mObject->dirty = true;
  }
}

void GVThumbnail::PostCreate(TWindowStyle& style) {
  GVImage::PostCreate(style);
  mPhase = kHidden;
  SetTimer(40, true, true, false);
}

void GVThumbnail::Show() {
  // The resting shift is saved only when a new wait begins. A show that interrupts a hide finds
  // the object part-way, and saving that would make the shift drift.
  if (PhaseShow(Now()) && mObject) {
    mSavedX = mObject->deltaX;
    mSavedY = mObject->deltaY;
  }
}

void GVThumbnail::Hide() { PhaseHide(Now()); }

bool GVThumbnail::OnEnter(TVec2) {
  Show();
  return true;
}

bool GVThumbnail::OnMove(TVec2) {
  OnControlEvent(kGVEventMove);
  return true;
}

bool GVThumbnail::OnLeave(TVec2) {
  Hide();
  return true;
}

bool GVThumbnail::OnTimer() {
  if (!mObject) return true;
  const uint32_t now = Now();
  if (mPhase == kHidden) {
    mObject->scaling = mMinScale;
    mObject->dirty = true;
    return true;
  }
  if (mPhase == kShown) {
    mObject->scaling = mMaxScale;
    mObject->dirty = true;
    if (mSelfFade) {
      mStart = now + static_cast<uint32_t>(mShowTime);
      mPhase = kHiding;
    }
    return true;
  }
  // A wait not yet over falls through as well: Progress gives 0, which holds the object at its
  // smallest scale and saved shift.
  if (mPhase == kWaiting && static_cast<int32_t>(now - mStart) >= 0) mPhase = kShowing;
  float t = Progress(now);
  // Eases the linear progress in and out, leaving 0, 0.5 and 1 unchanged: t = 0.25 gives 2.5 *
  // 0.0625 = 0.156. As a hide ends, e is 0 and the shift is back at its saved value.
  float e = (3 - 2 * t) * t * t;
  mObject->scaling = ((mMaxScale - mMinScale) * e + mMinScale) * mScale;
  mObject->deltaX = mSavedX + e * static_cast<float>(mMaxShiftX);
  mObject->deltaY = mSavedY + e * static_cast<float>(mMaxShiftY);
  mObject->dirty = true;
  return true;
}

// --- GVParticledImage --------------------------------------------------------------------------

void SetGVShineBinder(GVShineBinder binder) { g_shineBinder = binder; }

// The binder must be installed before this runs, otherwise "shine" is ignored. A name that finds
// this control itself is skipped.
void GVParticledImage::PostCreate(TWindowStyle& style) {
  str shine = style.GetString("shine");
  if (shine.IsEmpty() || !g_shineBinder) return;
  if (TWindow* w = FindChild(shine, -1)) {
    if (w != this) g_shineBinder(w, mObject);
  }
}
