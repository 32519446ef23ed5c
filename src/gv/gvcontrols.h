#pragma once
// The ready-made interface controls: an image, a button (enabled and pressed states), a check
// box that shows its events' "_ch" variants while ticked, a dragable and a blinking button, a
// text and a shadowed text drawn by text objects, a popup hint that fades in after a delay, a
// thumbnail that zooms while hovered, and an image whose object a contour particle window
// tests its particles against.
#include <cstdint>
#include <memory>

#include "core/base/str.h"
#include "core/base/task.h"
#include "src/gv/gvcontrol.h"

class GVTextObject;
class GVShadowTextObject;
namespace gfx {
class IDeviceSurface;
}

class GVImage : public GVInterfaceControl {
 public:
  static TWindow* Create();
  static TClassId GetClassId();
  str GetClassName() const override { return "GVImage"; }
  bool IsKindOf(TClassId id) const override;
};

class GVButton : public GVInterfaceControl {
 public:
  static TWindow* Create();
  static TClassId GetClassId();
  str GetClassName() const override { return "GVButton"; }
  bool IsKindOf(TClassId id) const override;
  static GVButton* From(TWindow* window);

  bool OnDown(TVec2 point) override;
  bool OnMove(TVec2 point) override;
  bool OnLeave(TVec2 point) override;
  bool OnUp(TVec2 point) override;
  // "normal" and "reinit" also show the tutorial's block ("disable") or release ("normal").
  int OnControlEvent(int event) override;
  // The keys of a control, then "press_sound": the audio event of a press (none when empty).
  void Init(TWindowStyle& style) override;
  // The click: fires "press", with the press sound when the event did anything; true (and the
  // tutorial action reported) when a function ran.
  virtual bool Press(TVec2 point);
  const str& GetPressSound() const { return mPressSound; }

  void SetEnabled(bool enable, bool fire);
  bool IsEnabled() const { return mEnabled; }
  bool IsPressed() const { return mPressed; }

 protected:
  // The state mapped to an event, set directly.
  void ShowMapped(int event);

  bool mEnabled = true;
  bool mPressed = false;
  str mPressSound;
};

class GVCheckBox : public GVButton {
 public:
  static TWindow* Create();
  static TClassId GetClassId();
  str GetClassName() const override { return "GVCheckBox"; }
  bool IsKindOf(TClassId id) const override;

  // While ticked, events 0 to 7 become their "_ch" variants; while not, the variants go back.
  int OnControlEvent(int event) override;
  bool Press(TVec2 point) override;
  void SetTicked(bool ticked);
  bool IsTicked() const { return mTicked; }

 protected:
  bool mTicked = false;
};

class GVDragableButton : public GVButton {
 public:
  static TWindow* Create();
  static TClassId GetClassId();
  str GetClassName() const override { return "GVDragableButton"; }
  bool IsKindOf(TClassId id) const override;
  // The button follows the mouse.
  void OnDrag(TVec2 point) override { SetPosition(point); }
  void OnDrop(TVec2 point) override { SetPosition(point); }
};

class GVBlinkButton : public GVButton {
 public:
  static TWindow* Create();
  static TClassId GetClassId();
  str GetClassName() const override { return "GVBlinkButton"; }
  bool IsKindOf(TClassId id) const override;

  // The base, "blink_delay", then the repeating blink timer.
  void Init(TWindowStyle& style) override;
  // Toggles when blinking and strictly more than the delay passed since the last toggle.
  bool OnTimer() override;
  // On shows "enter" at once, off shows "leave".
  void SetBlinking(bool on);
  // Shows "enter" (phase true) or "leave" and inverts the phase; the new phase.
  bool ToggleBlink();
  bool IsBlinking() const { return mBlinking; }
  int GetBlinkDelay() const { return mBlinkDelay; }

 protected:
  bool mBlinking = false;
  int mBlinkDelay = 500;
  uint32_t mLastToggle = 0;
  bool mBlinkPhase = false;
};

// A text shown by a text object ("?text"). Its frame task renders the text again only when
// the text or its style changed or the rendered texture lost its surface.
class GVText : public GVInterfaceControl {
 public:
  GVText();
  ~GVText() override;
  static TWindow* Create();
  static TClassId GetClassId();
  str GetClassName() const override { return "GVText"; }
  bool IsKindOf(TClassId id) const override;
  static GVText* From(TWindow* window);

  void Init(TWindowStyle& style) override;
  bool AdjustAnimReference(str& reference) override;
  // "#12" shows "12", a text beginning with a digit (or empty) shows as it is, any other is a
  // string-table key.
  virtual void SetText(const str& text);
  // The text the object shows for a label, by the rule above.
  static str Resolve(const str& text);

  // The frame task's step.
  void Step();
  GVTextObject* GetTextObject() const;
  int GetRenderCount() const;

 protected:
  // Reads the font table and the box; true when a text can be shown.
  bool ReadTextStyle(TWindowStyle& style, bool outline);
  // The style read by ReadTextStyle as text-object parameters (the anchor must outlive them).
  template <class Params>
  Params StyledParams(const TVec2* anchor) const;
  class FrameTask;
  FrameTask* mTask = nullptr;
  TTaskList* mTaskList = nullptr;
  // The surface the last render drew into.
  std::weak_ptr<gfx::IDeviceSurface> mRenderedSurface;
  int mSeenRenders = -1;
  // The style read in Init.
  int mBoxW = 0, mBoxH = 0, mFlags = 0, mFontSize = 0, mOutlineSize = 0, mLinePadding = 0;
  str mFace;
  TColor mColor{1, 1, 1, 1}, mOutline{1, 1, 1, 1};
};

class GVShadowText : public GVText {
 public:
  static TClassId GetClassId();
  str GetClassName() const override { return "GVShadowText"; }
  bool IsKindOf(TClassId id) const override;
  void Init(TWindowStyle& style) override;
  bool AdjustAnimReference(str& reference) override;
  virtual void SetShadowOffset(int offset);
};

// The timeline the popup hint and the thumbnail share.
class GVPhased {
 public:
  enum Phase { kHidden = 0, kShown = 1, kShowing = 2, kHiding = 4, kWaiting = 8 };
  // The control's keys "self_fade", "fade_time", "show_time", "wait_time"; a fade time below
  // 1 is taken as 1.
  void ReadPhaseKeys(TWindowStyle& style);
  // The timeline's moves on a show or hide request at now; true when Show started waiting.
  bool PhaseShow(uint32_t now);
  void PhaseHide(uint32_t now);
  // A timer tick of the moving phases: the progress 0..1, moving on at the ends.
  float Progress(uint32_t now);

  int mPhase = kHidden;
  bool mSelfFade = false;
  int mFadeTime = 1, mShowTime = 1, mWaitTime = 1;
  uint32_t mStart = 0;
};

class GVPopupHint : public GVImage, public GVPhased {
 public:
  static TWindow* Create();
  static TClassId GetClassId();
  str GetClassName() const override { return "GVPopupHint"; }
  bool IsKindOf(TClassId id) const override;

  void Init(TWindowStyle& style) override;
  void PostCreate(TWindowStyle& style) override;
  bool OnTimer() override;
  virtual void Show();
  virtual void Hide();
  virtual int GetPhase() const { return mPhase; }
  // Stores the hint and hands it to the "hinttextcontrol" text.
  virtual void SetHint(const str& text);
  const str& GetHint() const { return mHint; }

 protected:
  uint32_t Now();
  str mHint;
  str mHintControl;
};

class GVThumbnail : public GVImage, public GVPhased {
 public:
  static TWindow* Create();
  static TClassId GetClassId();
  str GetClassName() const override { return "GVThumbnail"; }
  bool IsKindOf(TClassId id) const override;

  void Init(TWindowStyle& style) override;
  void PostCreate(TWindowStyle& style) override;
  bool OnTimer() override;
  bool OnEnter(TVec2 point) override;
  bool OnMove(TVec2 point) override;
  bool OnLeave(TVec2 point) override;
  virtual void Show();
  virtual void Hide();
  virtual int GetPhase() const { return mPhase; }

 protected:
  uint32_t Now();
  float mMinScale = 0.5f, mMaxScale = 1.0f;
  int mMaxShiftX = 0, mMaxShiftY = 0;
  float mSavedX = 0, mSavedY = 0;
};

// Hands a control's visual object to the contour particle window of that name (installed by
// the game, which knows the window class); false when the window is not one.
using GVShineBinder = bool (*)(TWindow* window, GVObject* object);
void SetGVShineBinder(GVShineBinder binder);

class GVParticledImage : public GVInterfaceControl {
 public:
  static TWindow* Create();
  static TClassId GetClassId();
  str GetClassName() const override { return "GVParticledImage"; }
  bool IsKindOf(TClassId id) const override;
  // Not placed again; the object keeps its described position. Hands the object to "shine".
  void PostCreate(TWindowStyle& style) override;
};

// The window types of the controls and layers by class name, in the game's registration
// order: "GVInterfaceLayer", "GVImage", ..., and "GSeparateLayer".
TWindowCreator GVWindowCreator(const char* typeName);
