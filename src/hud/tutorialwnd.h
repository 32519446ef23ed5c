#pragma once
// The tutorial's message windows ("TutorialWindow"): hidden windows of the level layout that
// the tutorial processor shows one at a time through GTutorialWindowManager, fills (text,
// picture, background, OK and skip buttons) and points up to four arrows from. A blocking
// show lifts the window into a modal window of its own, "TutorialModalWindow", whose
// transparent transfer window passes the mouse on to the playfield and holds the level's
// pause button meanwhile.
#include <map>
#include <memory>
#include <vector>

#include "core/script/luabind.h"
#include "core/ui/button.h"
#include "core/ui/window.h"
#include "src/level/tutorialhost.h"

class GRIndicatorLabel;
class GTutorialProcessorBase;
class GTutorialWindowManager;
class GVButton;
class TImage;
class TModalWindow;
class TText;
class TTexture;

class GTutorialWindow : public TWindow, public GTutorialWindowBase, private TWindowWatcher {
 public:
  // A button press handed to the tutorial processor's listener.
  class TTutorialButtonAction : public TButton::Action {
   public:
    void Run(TButton*) override {
      if (listener) listener->OnClick();
    }
    TClickListener* listener = nullptr;
  };

  static TWindow* Create();
  static TClassId GetClassId();
  static GTutorialWindow* From(TWindow* window);

  GTutorialWindow();
  ~GTutorialWindow() override;

  str GetClassName() const override { return "GTutorialWindow"; }
  bool IsKindOf(TClassId id) const override;
  // Registers with the manager and hides the window.
  void Init(TWindowStyle& style) override;
  // Finds the children and binds "CPP_OnOkPressed_<name>" and "CPP_OnSkipPressed_<name>".
  void PostCreate(TWindowStyle& style) override;
  void Draw() override {}
  void DrawAfterChildren() override {}
  bool OnTimer() override;
  // Esc clicks the level's pause button; every key counts as handled.
  bool OnKeyDown(uint8_t key, int modifiers) override;

  // --- what the tutorial processor calls ---
  void SetMessage(const str& key) override;
  void SetImage(const str& texture) override;
  void SetBackground(const str& texture) override;
  void SetOkButton(bool visible, const str&, TClickListener* listener) override { SetupOkButton(visible, listener); }
  void SetupSkipButton(bool show, const str& labelKey, TClickListener* listener, bool fixed) override;
  // Index -1: every arrow in use (the first one is hidden while none is).
  void ShowArrow(int index, bool show) override;
  void Layout(int index, const TRect& target) override;

  void SetupOkButton(bool show, TClickListener* listener);
  // Arrows 0 to 3: 0 is the layout's own, the others clones of it made on first use.
  GRIndicatorLabel* GetArrow(int index);
  void SetArrowAnimation(int index, bool on);
  void SetShowParams(TPoint offset, int targetFlags) {
    mOffset = offset;
    mTargetFlags = targetFlags;
  }
  // Centres the window and lets it appear after the delay (on the modal window's clock).
  void StartShow(int delay);
  void SetShown(bool shown);
  // Puts the skip button and its label back and destroys the arrow clones.
  void ResetControls();
  void OnOkPressed();
  void OnSkipPressed();

  int GetAppearTime() const { return mAppearTime; }
  const TRect& GetInitialRect() const { return mInitialRect; }
  TButton* GetSkipInside() const { return mSkipInside; }
  TButton* GetSkipOutside() const { return mSkipOutside; }
  GRIndicatorLabel* GetFirstArrow() const { return mFirstArrow; }
  size_t GetCloneCount() const { return mClones.size(); }
  TImage* GetBackgroundImage() const { return mBackground; }

 private:
  void OnWindowGone(TWindow* window, int serialId) override;
  void ReturnSkipButton();
  template <class F>
  void ForEachArrow(int index, F f);

  std::vector<GRIndicatorLabel*> mClones;
  GVButton* mOkButton = nullptr;
  TImage* mBackground = nullptr;
  TImage* mPicture = nullptr;
  TText* mMessage = nullptr;
  GRIndicatorLabel* mFirstArrow = nullptr;
  std::vector<GRIndicatorLabel*> mSlots;
  TButton* mSkipOutside = nullptr;
  TButton* mSkipInside = nullptr;
  std::unique_ptr<TTutorialButtonAction> mOkAction;
  std::unique_ptr<TTutorialButtonAction> mSkipAction;
  std::shared_ptr<TTexture> mDefaultBackground;
  std::shared_ptr<TTexture> mDefaultPicture;
  int mAppearTime = 0;
  TPoint mOffset{0, 0};
  int mTargetFlags = 0;
  str mSavedSkipLabel;
  TRect mInitialRect;
  TLuaBindings mBindings;
};

// The transparent 800 x 600 window of a blocking show: it keeps the screen drawn and hands
// the mouse to the playfield while the manager transfers.
class TTransferWindow : public TWindow {
 public:
  explicit TTransferWindow(GTutorialWindowManager* manager) : mManager(manager) {}
  ~TTransferWindow() override;
  bool OnTimer() override;
  bool OnMouseDown(TPoint point) override;
  bool OnMouseUp(TPoint point) override;
  bool OnMouseMove(TPoint point) override;
  bool OnKeyDown(uint8_t key, int modifiers) override;

 private:
  TWindow* Target() const;
  GTutorialWindowManager* mManager;
};

class GTutorialWindowManager : public GTutorialWindowManagerBase, private TWindowWatcher {
 public:
  static GTutorialWindowManager& Instance();
  GTutorialWindowManager();
  ~GTutorialWindowManager() override;

  // False when no window of that name is registered.
  bool Show(const str& name, bool stop, int x, int y, int targetFlags, int delay) override;
  void SetTransferring(int value) override { mTransferring = value; }
  GTutorialWindow* GetCurrentWindow() override { return mCurrent; }
  void Close() override;
  // The current window's arrows stop or go on swinging.
  void SetPaused(bool paused);
  // The earlier window keeps a name registered twice.
  void Register(GTutorialWindow* window);
  void OnWindowDestroyed(GTutorialWindow* window);
  // Esc in a tutorial: the pause button, when one stands in the transfer window.
  void ClickPause();

  GTutorialWindow* FindWindow(const str& name) const;
  int GetTransferring() const { return mTransferring; }
  TModalWindow* GetTutorialModal() const { return mModal; }
  TTransferWindow* GetTransferWindow() const { return mTransfer; }
  TWindow* GetPlayfield() const { return mPlayfield; }
  TButton* GetPauseButton() const { return mPause; }
  void ForgetTransferWindow(TTransferWindow* window) {
    if (mTransfer == window) mTransfer = nullptr;
  }

 private:
  void OnWindowGone(TWindow* window, int serialId) override;

  std::map<str, GTutorialWindow*> mWindows;
  TModalWindow* mModal = nullptr;
  TWindow* mPlayfield = nullptr;
  TTransferWindow* mTransfer = nullptr;
  TWindow* mSavedParent = nullptr;
  int mTransferring = 1;
  GTutorialWindow* mCurrent = nullptr;
  TButton* mPause = nullptr;
  TWindow* mPauseParent = nullptr;
};

class GVObject;
struct GVRect;
// The part of a field visual that is drawn: its own frame and its shown children (a status
// icon faded out above a pot is left out), in the field's coordinates; false when nothing is.
bool ShownFieldBounds(GVObject* visual, GVRect* bounds);

// The tutorial processor on the level screen's tutorial windows.
std::unique_ptr<GTutorialProcessorBase> MakeHudTutorialProcessor();
