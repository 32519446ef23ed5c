/*
 * Shows tutorial windows one at a time, with arrows and a background placed beside a target. Each
 * window registers itself by name in Init; the manager's Show looks it up, moves it into a modal
 * window of its own for a blocking show, and starts a delay after which the window's timer makes
 * it visible. Close takes these steps back, so the window, the pause button and the skip button
 * return to their parents. The pointers to other windows are plain ones, so the window and the
 * manager both watch for windows that go and null what matches.
 */
#include "src/hud/tutorialwnd.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "core/gfx/texture.h"
#include "core/script/script.h"
#include "core/ui/image.h"
#include "core/ui/modalwindow.h"
#include "core/ui/text.h"
#include "core/ui/windowmanager.h"
#include "src/game/corehost.h"
#include "src/game/gameobject.h"
#include "src/game/mediator.h"
#include "src/game/profile.h"
#include "src/gv/gvchilds.h"
#include "src/gv/gvcontrols.h"
#include "src/gv/gvdrawfront.h"
#include "src/gv/gvobject.h"
#include "src/hud/roundindicator.h"
#include "src/level/tutorial.h"

namespace {

constexpr uint8_t kEscape = 27;
constexpr int kScreenWidth = 800;
constexpr int kScreenHeight = 600;

void SetShownFlag(TWindow* window, bool show) {
  if (!window) return;
  unsigned flags = window->GetFlags();
  window->SetWindowFlags(show ? (flags | TWindow::kFlagVisible) : (flags & ~TWindow::kFlagVisible));
}

str Label(const str& key) { return GetCoreHost() ? GetCoreHost()->GetString(key) : key; }

int ModalTime(TWindow* window) {
  TModalWindow* modal = window->GetModalWindow();
  return modal ? modal->GetClock()->GetTime() : 0;
}

template <class T>
T* Typed(TWindow* window) {
  return window && window->IsKindOf(T::GetClassId()) ? static_cast<T*>(window) : nullptr;
}

// A copy of the first arrow in the parent: named "<name>_<index>", hidden, at the same place,
// with the same pivot, angle, picture and swing.
GRIndicatorLabel* CloneIndicatorLabel(GRIndicatorLabel* first, TWindow* parent, int index) {
  auto* clone = new GRIndicatorLabel();
  clone->SetName(first->GetName() + str::Format("_%d", index));
  parent->AddChild(clone);
  clone->SetWindowFlags(first->GetFlags() & ~TWindow::kFlagVisible);
  clone->SetRect(first->GetRect());
  // Only the settings are copied: the clone's swing starts at 0, whatever the first arrow's swing
  // is now.
  clone->Setup(first->GetPivotX(), first->GetPivotY(), first->GetOffsetX(), first->GetOffsetY(), first->GetAngle(),
               first->GetImage(), first->IsAnimated());
  return clone;
}

}  // namespace

// --- the window ---------------------------------------------------------------------------

TWindow* GTutorialWindow::Create() { return new GTutorialWindow(); }
TClassId GTutorialWindow::GetClassId() { return reinterpret_cast<TClassId>(&GTutorialWindow::Create); }
bool GTutorialWindow::IsKindOf(TClassId id) const { return id == GetClassId() || TWindow::IsKindOf(id); }
GTutorialWindow* GTutorialWindow::From(TWindow* window) { return Typed<GTutorialWindow>(window); }

GTutorialWindow::GTutorialWindow() { TWindow::AddWatcher(this); }

GTutorialWindow::~GTutorialWindow() {
  // This comes first because Close, if this window is up, still uses its buttons, slots and
  // clones.
  GTutorialWindowManager::Instance().OnWindowDestroyed(this);
  TWindow::RemoveWatcher(this);
  mBindings.Clear();
  std::vector<GRIndicatorLabel*> clones;
  clones.swap(mClones);
  for (GRIndicatorLabel* clone : clones) delete clone;
}

void GTutorialWindow::Init(TWindowStyle& style) {
  TWindow::Init(style);
  GTutorialWindowManager::Instance().Register(this);
  SetShownFlag(this, false);
  // Layout can enlarge the window through SetSize, so it measures from this first size; otherwise
  // the window would grow from one layout to the next.
  mInitialRect = GetGlobalRect();
}

void GTutorialWindow::PostCreate(TWindowStyle& style) {
  TWindow::PostCreate(style);
  mOkButton = Typed<GVButton>(FindChild("ok_btn"));
  mBackground = Typed<TImage>(FindChild("imgBG"));
  mMessage = Typed<TText>(FindChild("txtMessage"));
  mFirstArrow = GRIndicatorLabel::From(FindChild("arwArrow"));
  mPicture = Typed<TImage>(FindChild("imgImage"));
  mSkipInside = TButton::FromWindow(FindChild("btnSkip"));
  if (mBackground) mDefaultBackground = mBackground->GetTexture();
  if (mPicture) mDefaultPicture = mPicture->GetTexture();
  if (mOkButton) mOkAction = std::make_unique<TTutorialButtonAction>();
  if (mSkipInside) mSkipAction = std::make_unique<TTutorialButtonAction>();
  TScript* script = GetCoreHost() ? GetCoreHost()->GetMainScript() : nullptr;
  if (script && !GetName().IsEmpty()) {
    lua_State* L = script->GetState();
    // The window's name is part of the script name, so windows don't overwrite each other's
    // handlers: a window named intro gets CPP_OnOkPressed_intro.
    mBindings.Member(L, str::Format("CPP_OnOkPressed_%s", GetName().CStr()).CStr(), this, &GTutorialWindow::OnOkPressed);
    mBindings.Member(L, str::Format("CPP_OnSkipPressed_%s", GetName().CStr()).CStr(), this,
                     &GTutorialWindow::OnSkipPressed);
  }
}

void GTutorialWindow::OnWindowGone(TWindow* window, int) {
  // Children moved out of the window (clones, the placed skip button) can go with their new
  // parent first.
  mClones.erase(std::remove(mClones.begin(), mClones.end(), window), mClones.end());
  // A slot is nulled rather than erased, so the other arrows keep their index; GetArrow fills the
  // gap again on demand.
  for (GRIndicatorLabel*& slot : mSlots) {
    if (slot == window) slot = nullptr;
  }
  if (mSkipOutside == window) mSkipOutside = nullptr;
  if (mSkipInside == window) mSkipInside = nullptr;
  if (mOkButton == window) mOkButton = nullptr;
  if (mBackground == window) mBackground = nullptr;
  if (mPicture == window) mPicture = nullptr;
  if (mMessage == window) mMessage = nullptr;
  if (mFirstArrow == window) mFirstArrow = nullptr;
}

void GTutorialWindow::OnOkPressed() {
  if (mOkAction) mOkAction->Run(nullptr);
}

void GTutorialWindow::OnSkipPressed() {
  if (mSkipAction) mSkipAction->Run(nullptr);
}

bool GTutorialWindow::OnKeyDown(uint8_t key, int) {
  if (key == kEscape) GTutorialWindowManager::Instance().ClickPause();
  return true;
}

void GTutorialWindow::SetMessage(const str& key) {
  if (mMessage) mMessage->SetText(Label(key));
}

void GTutorialWindow::SetImage(const str& texture) {
  if (mPicture) mPicture->SetImage(texture.IsEmpty() ? mDefaultPicture : TTexture::GetWithFlags(texture, 0), 1.0f);
}

void GTutorialWindow::SetBackground(const str& texture) {
  if (mBackground) {
    mBackground->SetImage(texture.IsEmpty() ? mDefaultBackground : TTexture::GetWithFlags(texture, 0), 1.0f);
  }
}

void GTutorialWindow::SetupOkButton(bool show, TClickListener* listener) {
  if (mOkButton) mOkButton->SetVisible(show);
  if (mOkAction) mOkAction->listener = listener;
}

// The caller must have checked that mSkipOutside is set, as it is used here without a test.
void GTutorialWindow::ReturnSkipButton() {
  if (TWindow* parent = mSkipOutside->GetParent()) parent->RemoveChild(mSkipOutside);
  AddChild(mSkipOutside);
  mSkipInside = mSkipOutside;
  mSkipOutside = nullptr;
}

void GTutorialWindow::SetupSkipButton(bool show, const str& labelKey, TClickListener* listener, bool fixed) {
  // The two pointers tell the placement: inside null means the button now belongs to the parent,
  // while both set to the same button means a fixed one that never left. Only the first needs
  // moving back.
  if (!show && mSkipOutside && !mSkipInside) {
    if (TWindowManager* wm = TWindowManager::GetInstance()) wm->ReleaseCapture(mSkipOutside);
    ReturnSkipButton();
  }
  if (show && !mSkipOutside && mSkipInside) {
    TWindow* parent = GetParent();
    if (fixed || !parent) {
      // It moves with the window.
      mSkipOutside = mSkipInside;
    } else {
      // Same coordinates, now counted from the parent: the button stays put as the window moves.
      TButton* button = mSkipInside;
      RemoveChild(button);
      parent->AddChild(button);
      button->PlaceNextTo(this);
      mSkipOutside = button;
      mSkipInside = nullptr;
    }
  }
  TButton* button = mSkipOutside ? mSkipOutside : mSkipInside;
  // An empty key leaves the label alone, which is how SetShown hides the button without touching
  // its text.
  if (button && !labelKey.IsEmpty()) {
    mSavedSkipLabel = GetChildLabel(button);
    SetChildLabel(button, Label(labelKey));
  }
  SetShownFlag(button, show);
  if (mSkipAction) mSkipAction->listener = listener;
}

void GTutorialWindow::ResetControls() {
  if (mSkipOutside && !mSkipInside) {
    ReturnSkipButton();
  } else {
    // A fixed button is already inside; dropping the outside pointer lets the next show choose its
    // placement anew.
    mSkipOutside = nullptr;
  }
  if (mSkipInside && !mSavedSkipLabel.IsEmpty()) {
    SetChildLabel(mSkipInside, mSavedSkipLabel);
    mSavedSkipLabel = str();
  }
  // Deleting a clone can call OnWindowGone, which erases from mClones, so the loop runs over a
  // list of its own. The first arrow is never among the clones and survives.
  std::vector<GRIndicatorLabel*> clones;
  clones.swap(mClones);
  mSlots.clear();
  for (GRIndicatorLabel* clone : clones) delete clone;
}

// Arrows are made on first use. Index 0 is the window's own arrow, 1 to 3 are clones that live in
// the window's parent, so they can stand away from the window; other indexes give null.
GRIndicatorLabel* GTutorialWindow::GetArrow(int index) {
  if (index < 0 || index > 3) return nullptr;
  const size_t i = static_cast<size_t>(index);
  if (mSlots.size() > i && mSlots[i]) return mSlots[i];
  if (index == 0) {
    if (mSlots.empty()) mSlots.resize(1);
    mSlots[0] = mFirstArrow;
    return mFirstArrow;
  }
  TWindow* parent = GetParent();
  if (!mFirstArrow || !parent) return nullptr;
  GRIndicatorLabel* clone = CloneIndicatorLabel(mFirstArrow, parent, index);
  clone->PlaceNextTo(this);
  clone->MoveInZOrder(3);
  mClones.push_back(clone);
  if (mSlots.size() <= i) mSlots.resize(i + 1, nullptr);
  mSlots[i] = clone;
  return clone;
}

// An index of -1 means the slots in use and creates nothing; a single index may create an arrow
// through GetArrow. With no slot in use the callback gets null once, standing for the first arrow,
// so each callback must cope with null.
template <class F>
void GTutorialWindow::ForEachArrow(int index, F f) {
  if (index != -1) {
    if (GRIndicatorLabel* arrow = GetArrow(index)) f(arrow);
    return;
  }
  if (mSlots.empty() && mFirstArrow) f(nullptr);
  for (size_t i = 0; i < mSlots.size(); ++i) {
    if (mSlots[i]) f(mSlots[i]);
  }
}

void GTutorialWindow::ShowArrow(int index, bool show) {
  ForEachArrow(index, [&](GRIndicatorLabel* arrow) {
    // No slot in use yet: the first arrow stays hidden whatever is asked.
    if (!arrow) {
      SetShownFlag(mFirstArrow, false);
      return;
    }
    SetShownFlag(arrow, show);
  });
}

void GTutorialWindow::SetArrowAnimation(int index, bool on) {
  ForEachArrow(index, [&](GRIndicatorLabel* arrow) { (arrow ? arrow : mFirstArrow)->SetAnimated(on); });
}

// Puts the arrow at the target's corner that faces the middle of the screen, and the background at
// the window's far corner. For a target of 600..700 by 100..200 and a 300 by 200 window, q is 1,
// the corner is (600, 200) and the window goes to (300, 200). A 50 wide arrow then sits at x = 250
// inside it and ends at the target's left edge.
void GTutorialWindow::Layout(int index, const TRect& target) {
  GRIndicatorLabel* arrow = GetArrow(index);
  if (!arrow || !mBackground) return;
  const int cx = target.left + (target.right - target.left) / 2;
  const int cy = target.top + (target.bottom - target.top) / 2;
  // Bit 0 is the right half and bit 1 the lower half; a centre at exactly 400 or 300 counts as
  // right or lower.
  const int q = (cx >= kScreenWidth / 2 ? 1 : 0) + (cy >= kScreenHeight / 2 ? 2 : 0);
  static const float kAngles[4] = {-45, -135, 45, 135};
  const int ax = (q & 1) ? target.left : target.right;
  const int ay = (q & 2) ? target.top : target.bottom;
  TRect firstRect = mFirstArrow ? mFirstArrow->GetGlobalRect() : arrow->GetGlobalRect();
  const int aw = firstRect.Width(), ah = firstRect.Height();
  TRect bgRect = mBackground->GetGlobalRect();
  const int bw = bgRect.Width(), bh = bgRect.Height();
  const int ww = mInitialRect.Width(), wh = mInitialRect.Height();
  const bool right = (q & 1) != 0, bottom = (q & 2) != 0;
  // A clone lives in the parent and moves alone; only arrow 0 takes the window and background
  // along.
  if (index != 0) {
    arrow->MoveTo(right ? ax - aw : ax, bottom ? ay - ah : ay);
  } else {
    int wx = right ? ax - ww : ax, wy = bottom ? ay - wh : ay;
    int bx = right ? 0 : ww - bw, by = bottom ? 0 : wh - bh;
    int arx = right ? ww - aw : 0, ary = bottom ? wh - ah : 0;
    // With no flags the offset shifts the window as a whole. Otherwise flag 1 applies it to the
    // background and flag 2 to the arrow.
    if (mTargetFlags == 0) {
      wx += mOffset.x;
      wy += mOffset.y;
    } else {
      int width = ww, height = wh;
      // A negative offset needs room on the left, so the window starts d earlier, grows by 2 * d,
      // and its parts move d right to stay where they were on screen. With -20 and only flag 1, wx
      // goes from 300 to 280 and the arrow from 250 to 270, still at 550 on screen, while the
      // background ends at 20 - 20 = 0, which is 20 further left on screen.
      if (mOffset.x < 0) {
        int d = std::abs(mOffset.x);
        wx -= d;
        bx += d;
        arx += d;
        width += 2 * d;
      }
      if (mOffset.y < 0) {
        int d = std::abs(mOffset.y);
        wy -= d;
        by += d;
        ary += d;
        height += 2 * d;
      }
      if (mTargetFlags & 1) {
        bx += mOffset.x;
        by += mOffset.y;
      }
      if (mTargetFlags & 2) {
        arx += mOffset.x;
        ary += mOffset.y;
      }
      SetSize(width, height);
    }
    mBackground->MoveTo(bx, by);
    arrow->MoveTo(arx, ary);
    MoveTo(wx, wy);
  }
  arrow->SetAngle(kAngles[q]);
  arrow->Recompute();
}

void GTutorialWindow::StartShow(int delay) {
  // 0 means that no show is pending, so the 1 keeps a start at clock 0 with no delay from looking
  // like that. The clock is the current modal window's, which is why Show moves the window first.
  mAppearTime = ModalTime(this) + delay + 1;
  // A timer left from before a move runs on the old modal window's clock.
  ReleaseAnim();
  SetTimer(20, true);
  // Centred first: a 300 by 200 window goes to (250, 200). An offset meant for the arrow alone is
  // left out here.
  TRect r = GetGlobalRect();
  int x = (kScreenWidth - r.Width()) / 2, y = (kScreenHeight - r.Height()) / 2;
  if (mTargetFlags == 0 || (mTargetFlags & 1)) {
    x += mOffset.x;
    y += mOffset.y;
  }
  MoveTo(x, y);
}

bool GTutorialWindow::OnTimer() {
  // The comparison is strict: with no delay at time 100 the limit is 101, and the window appears
  // on the first tick that reads 102 or later. Clearing the limit makes this happen once.
  if (mAppearTime != 0 && mAppearTime < ModalTime(this)) {
    mAppearTime = 0;
    SetShown(true);
  }
  return true;
}

// Showing brings back only arrows whose slot is in use and leaves the buttons to their own set-up
// calls. Hiding also drops the buttons' listeners, takes a moved skip button back and hides the
// field's arrows.
void GTutorialWindow::SetShown(bool shown) {
  if (shown) {
    SetShownFlag(this, true);
    for (size_t i = 0; i < mSlots.size(); ++i) {
      if (mSlots[i]) ShowArrow(static_cast<int>(i), true);
    }
    return;
  }
  SetShownFlag(this, false);
  SetupOkButton(false, nullptr);
  SetupSkipButton(false, str(), nullptr, false);
  ShowArrow(-1, false);
  GLogicalMediator::Instance().HideTutorialArrows();
}

// --- the transfer window ------------------------------------------------------------------

TTransferWindow::~TTransferWindow() {
  if (mManager) mManager->ForgetTransferWindow(this);
}

bool TTransferWindow::OnTimer() {
  if (TWindowManager* wm = TWindowManager::GetInstance()) wm->Invalidate();
  return true;
}

// Mouse input reaches the playfield only through the manager's current transfer window and only
// while transferring is switched on; otherwise the handlers return false.
TWindow* TTransferWindow::Target() const {
  if (!mManager || mManager->GetTransferWindow() != this || mManager->GetTransferring() == 0) return nullptr;
  return mManager->GetPlayfield();
}

bool TTransferWindow::OnMouseDown(TPoint p) {
  TWindow* target = Target();
  return target && target->OnMouseDown(p);
}

bool TTransferWindow::OnMouseUp(TPoint p) {
  TWindow* target = Target();
  return target && target->OnMouseUp(p);
}

bool TTransferWindow::OnMouseMove(TPoint p) {
  TWindow* target = Target();
  return target && target->OnMouseMove(p);
}

bool TTransferWindow::OnKeyDown(uint8_t key, int) {
  if (key == kEscape && mManager) mManager->ClickPause();
  return true;
}

// --- the manager --------------------------------------------------------------------------

GTutorialWindowManager& GTutorialWindowManager::Instance() {
  static GTutorialWindowManager manager;
  return manager;
}

GTutorialWindowManager::GTutorialWindowManager() { TWindow::AddWatcher(this); }

GTutorialWindowManager::~GTutorialWindowManager() { TWindow::RemoveWatcher(this); }

void GTutorialWindowManager::OnWindowGone(TWindow* window, int) {
  if (mModal == window) mModal = nullptr;
  if (mPlayfield == window) mPlayfield = nullptr;
  if (mSavedParent == window) mSavedParent = nullptr;
  if (mPause == window) mPause = nullptr;
  if (mPauseParent == window) mPauseParent = nullptr;
}

GTutorialWindow* GTutorialWindowManager::FindWindow(const str& name) const {
  auto it = mWindows.find(name);
  return it == mWindows.end() ? nullptr : it->second;
}

void GTutorialWindowManager::Register(GTutorialWindow* window) {
  // An existing entry is kept, so with two windows of one name the first stays the one that Show
  // finds.
  if (window) mWindows.emplace(window->GetName(), window);
}

void GTutorialWindowManager::OnWindowDestroyed(GTutorialWindow* window) {
  if (mCurrent == window) Close();
  // Only its own entry: an earlier window of the same name keeps its place.
  auto it = mWindows.find(window->GetName());
  if (it != mWindows.end() && it->second == window) mWindows.erase(it);
}

// A blocking show nests the tutorial window in a transfer window and that in a modal window;
// without a parent or window manager the window is shown where it is. An unknown name returns
// false before the current window is touched.
bool GTutorialWindowManager::Show(const str& name, bool stop, int x, int y, int targetFlags, int delay) {
  GTutorialWindow* window = FindWindow(name);
  if (!window) return false;
  // One at a time: a window still up is closed (and a blocking show undone) first.
  if (mCurrent) Close();
  mCurrent = window;
  TWindowManager* wm = TWindowManager::GetInstance();
  TWindow* parent = window->GetParent();
  if (stop && parent && wm) {
    mModal = new TModalWindow();
    mSavedParent = parent;
    // Found before the window leaves its parent, because afterwards this screen is no longer above
    // it.
    TModalWindow* screen = window->GetModalWindow();
    mPlayfield = screen ? screen->FindChild("game_ctrl") : nullptr;
    TRect r = screen ? screen->GetGlobalRect() : TRect(0, 0, kScreenWidth, kScreenHeight);
    mModal->MoveTo(r.left, r.top);
    mModal->SetSize(r.Width(), r.Height());
    mModal->SetName("TutorialModalWindow");
    parent->RemoveChild(window);
    mTransfer = new TTransferWindow(this);
    mTransfer->SetName("TutorialTransferWindow");
    mTransfer->MoveTo(0, 0);
    mTransfer->SetSize(kScreenWidth, kScreenHeight);
    mModal->AddChild(mTransfer);
    mTransfer->AddChild(window);
    mTransfer->SetTimer(30, true);
    mModal->SetFocusWindow(mTransfer);
    // The pause button comes along, so it stays within reach above the blocked screen. Its global
    // place is read while it still has its old parent.
    if (TButton* pause = screen ? TButton::FromWindow(screen->FindChild("pause")) : nullptr) {
      TRect g = pause->GetGlobalRect();
      mPause = pause;
      mPauseParent = pause->GetParent();
      if (mPauseParent) mPauseParent->RemoveChild(pause);
      mTransfer->AddChild(pause);
      pause->MoveTo(g.left, g.top);
    }
    wm->PushModal(mModal);
  } else if (stop) {
    mModal = nullptr;
  }
  window->SetShowParams(TPoint{x, y}, targetFlags);
  // StartShow reads the offset and flags set just above and the clock of the new modal window, so
  // it runs after both.
  window->StartShow(delay);
  return true;
}

void GTutorialWindowManager::Close() {
  GTutorialWindow* window = mCurrent;
  if (!window) return;
  window->ReleaseAnim();
  window->SetShown(false);
  window->ResetControls();
  // Cleared first: popping the modal window can destroy the window (when its old parent has
  // gone), which closes it again.
  mCurrent = nullptr;
  TWindowManager* wm = TWindowManager::GetInstance();
  if (mModal && mTransfer) {
    // The window goes home only if its old parent still lives; otherwise it stays under the modal
    // window that is popped below.
    if (mSavedParent && window->GetParent() == mTransfer) {
      mTransfer->RemoveChild(window);
      mSavedParent->AddChild(window);
    }
    if (mPause && mPause->GetParent() == mTransfer && mPauseParent) {
      TRect g = mPause->GetGlobalRect();
      mTransfer->RemoveChild(mPause);
      mPauseParent->AddChild(mPause);
      // The old parent can have an origin of its own, so the global place is converted back to its
      // coordinates.
      TPoint at = mPauseParent->GlobalToLocal(TPoint{g.left, g.top});
      mPause->MoveTo(at.x, at.y);
    }
    if (wm) wm->PopModalsThrough("TutorialModalWindow");
  }
  mModal = nullptr;
  mTransfer = nullptr;
  mSavedParent = nullptr;
  mPause = nullptr;
  mPauseParent = nullptr;
  mPlayfield = nullptr;
  if (wm) wm->Invalidate();
}

void GTutorialWindowManager::SetPaused(bool paused) {
  if (mCurrent) mCurrent->SetArrowAnimation(-1, !paused);
}

void GTutorialWindowManager::ClickPause() {
  // mPause is set only during a blocking show over a screen that has the button; at other times
  // nothing happens.
  if (mPause) mPause->Click();
}

// Unites what is drawn: the visual's own frame, if it has one, and its direct children that are
// visible with an alpha above 0.05, so a child at 0.04 doesn't widen the box. When nothing is
// found it returns false and leaves *bounds alone.
bool ShownFieldBounds(GVObject* visual, GVRect* bounds) {
  if (!visual) return false;
  GVRect b;
  bool any = false;
  auto add = [&](const GVRect& r) {
    if (r.IsZero()) return;
    // The first rectangle is copied, so the starting value of b never enters the union.
    if (!any) {
      b = r;
    } else {
      b.Unite(r);
    }
    any = true;
  };
  const bool own = visual->GetCurrentFrame() != nullptr;
  if (own) add(visual->GetBounds(nullptr, false));
  for (GVObject* c : visual->children ? visual->children->Items() : std::vector<GVObject*>()) {
    if (c->effective.visible && c->effective.alpha > 0.05f) add(c->GetBounds(nullptr, false));
  }
  // A visual drawn by no frame of its own nor a shown child: its whole extent.
  if (!any) add(visual->GetBounds(nullptr, true));
  if (any) *bounds = b;
  return any;
}

namespace {

// The level screen as the tutorial sees it: the top screen's controls, the objects' visuals
// in the field's coordinates (where the field's arrows stand), the hub's arrows and the
// player's integers. The field's visuals are drawn at their own scale, so a rectangle of
// theirs needs no zoom.
class GHudTutorialScreen : public GTutorialScreen {
 public:
  float GetZoom() override { return 1.0f; }
  bool FindControlRect(const str& name, TRect* rect) override {
    TWindowManager* wm = TWindowManager::GetInstance();
    TModalWindow* top = wm ? wm->GetTopModal() : nullptr;
    TWindow* control = top ? top->FindChild(name, -1) : nullptr;
    if (!control) return false;
    *rect = control->GetGlobalRect();
    return true;
  }
  bool GetObjectRect(GGameObject* object, TRect* rect) override {
    GVRect b;
    if (!object || !ShownFieldBounds(object->GetVisual(), &b)) return false;
    *rect = TRect(GVTruncate(b.left), GVTruncate(b.top), GVTruncate(b.right), GVTruncate(b.bottom));
    return true;
  }
  void HideLevelArrows() override { GLogicalMediator::Instance().HideTutorialArrows(); }
  void PlaceLevelArrow(int index, const TRect& box, bool show) override {
    GLogicalMediator::Instance().PlaceTutorialArrow(index, box, show);
  }
  void MoveLevelArrow(int index, const TRect& box) override { GLogicalMediator::Instance().MoveTutorialArrow(index, box); }
  int GetUserInt(const str& key, int def) override { return GPlayerProfile::Instance().GetUserInt(key, def); }
  void SetUserInt(const str& key, int value) override { GPlayerProfile::Instance().SetUserInt(key, value); }
};

}  // namespace

std::unique_ptr<GTutorialProcessorBase> MakeHudTutorialProcessor() {
  // Static, because the services hold a bare pointer to the screen, which must outlive the
  // processors made here.
  static GHudTutorialScreen screen;
  GTutorialProcessor::Services services;
  services.windows = &GTutorialWindowManager::Instance();
  services.screen = &screen;
  return std::make_unique<GTutorialProcessor>(services);
}
