#pragma once
// TWindowManager: the window system's run-time state (modal stack, root screen, focus and
// capturing windows, overlays, windows waiting for deletion, the message queue, the main
// window script) with the routing of engine events and the frame update and draw.
#include <cstdint>
#include <list>
#include <memory>

#include "core/base/event.h"
#include "core/ui/window.h"

class TMessage;
class TMessageHandler;
class TModalWindow;
class TScreen;
class TTexture;
class TLuaFunction;
class TWindowDrawFront;
class TWindowScript;

// Called by TWindow::OnMouseHover with the window and the point.
class THoverHandler {
 public:
  virtual ~THoverHandler() = default;
  virtual bool OnHover(TWindow* window, TPoint point) = 0;
};

class TWindowManager {
 public:
  // Frame intervals in the foreground and in the background.
  static constexpr unsigned kForegroundFrameMs = 12;
  static constexpr unsigned kBackgroundFrameMs = 200;
  // For tests only (nothing in the program calls it): frames at most every ms of the
  // application time, so a test on a fast clock spends its time on the game, not on drawing;
  // 0 (the default) keeps the intervals above.
  static void SetLeastFrameIntervalForTests(unsigned ms);
  // "Never" for GetIdleWaitMs.
  static constexpr unsigned kNoWaitLimit = 0xFFFFFFFFu;

  TWindowManager();
  // Deletes the handlers, pops every modal window, deletes the pending windows, the overlays,
  // the queued messages and the main window script.
  ~TWindowManager();
  TWindowManager(const TWindowManager&) = delete;
  TWindowManager& operator=(const TWindowManager&) = delete;

  // The window manager held by the platform object; null before the platform exists.
  static TWindowManager* GetInstance();

  // Stores the main window script (the manager owns it), binds "SetTopModalOnly" and puts the
  // script on the platform's frame task list.
  void AttachScript(TWindowScript* script);
  TWindowScript* GetScript() const { return mMainScript; }
  // Forwarded to the main script.
  void RegisterWindowType(const str& name, TWindowCreator creator);
  // Runs the script file in the main script with the window as the current window; false
  // when there is no script or the file did not run.
  bool RunWindowScript(TWindow* window, const str& path);

  // The next due frame draws the modal stack.
  void Invalidate() { mRedrawNeeded = true; }
  bool IsRedrawNeeded() const { return mRedrawNeeded; }

  // --- the modal stack (front = top) ---
  // The window becomes the root: pushed, sized to the display, attached again.
  void SetRootModal(TModalWindow* window);
  void SetRootScreen(TScreen* screen);
  TScreen* GetRootScreen() const { return mRootScreen; }
  TWindow* GetRootWindow() const { return mRootWindow; }
  void PushModal(TModalWindow* window);
  // The top window leaves its parent and the stack and is queued for deletion.
  void PopModal();
  // Pops until the window whose name or id name is name is popped; nothing when none has it.
  void PopModalsThrough(const str& name);
  TModalWindow* GetTopModal() const;
  // Takes a modal window out of the stack (its destructor calls this).
  void RemoveModal(TModalWindow* window);

  // --- focus, capture, hover ---
  // Key and character events go to the focus window (or the top modal window when none).
  void SetFocusWindow(TWindow* window);
  TWindow* GetFocusWindow() const { return mFocusWindow; }
  // At the front of the capture list unless already there.
  void AddCapture(TWindow* window);
  void ReleaseCapture(TWindow* window);
  const std::list<TWindow*>& GetCaptures() const { return mCaptures; }
  TWindow* GetHoverWindow() const { return mHoverWindow; }
  void SetHoverOutline(bool on) { mHoverOutline = on; }
  void SetHoverHandler(THoverHandler* handler) { mHoverHandler = handler; }
  THoverHandler* GetHoverHandler() const { return mHoverHandler; }

  // --- deletion ---
  // Queued; deleted at the start of the next event. Messages for the window or a descendant
  // lose their target; its captures end.
  void DestroyWindow(TWindow* window);
  void DeletePendingWindows();
  bool HasPendingWindows() const { return !mPendingDeletion.empty(); }

  // --- messages ---
  // The manager owns the message from here.
  void PostMessage(TMessage* message);
  // Dispatches queued messages until the queue is empty.
  void ProcessMessages();
  void DispatchMessage(TMessage* message);
  // Up from the window through its parents to the modal boundary, then the modal window's
  // focus window, then the script.
  void DeliverMessage(TWindow* window, TMessage* message);
  void SendToScript(TMessage* message, TLuaFunction* command);
  // Asked about untargeted messages in registration order; the manager owns them.
  void AddMessageHandler(TMessageHandler* handler);
  const std::list<TMessage*>& GetMessageQueue() const { return mMessages; }

  // --- overlays and the backdrop ---
  // Drawn over everything; offered mouse events first with "overlaymouse". Owned.
  void AddOverlay(TWindow* window);
  void SetBackdrop(const std::shared_ptr<TTexture>& texture) { mBackdrop = texture; }
  const std::shared_ptr<TTexture>& GetBackdrop() const { return mBackdrop; }

  // --- events and frames ---
  // One engine event from the main loop.
  void HandleEvent(const TEvent& event);
  // One frame when due: the frame tasks, then the modal stack drawn through the draw front.
  void UpdateAndDraw();
  // pass 0 full, 1 into the backdrop, 2 what the backdrop did not hold.
  void DrawModalStack(int pass);
  // How long the event pump may wait for input before something is due here: 0 when work is
  // queued, else the time to the next frame or task, at most limit.
  unsigned GetIdleWaitMs(unsigned limit);
  void SetTopModalOnly(bool on) { mTopModalOnly = on; }
  // Draws through the front given (not owned); null restores the engine's draw front.
  void SetDrawFront(TWindowDrawFront* front);
  TWindowDrawFront* GetDrawFront() const { return mDrawFront; }
  uint32_t GetLastFrameTime() const { return mLastFrameTime; }
  // Writes the line to the log once the next frame has been presented, with the seconds since
  // the start (the first frame writes "First frame shown" by itself).
  void LogWhenShown(const str& line) { mShownLines.push_back(line); }

  // Called by TWindow.
  void OnWindowDestroyed(TWindow* window);
  void OnWindowResized(TWindow* window);

  // Fields other parts of the engine read or write.
  TScreen* mRootScreen = nullptr;
  TWindowScript* mMainScript = nullptr;
  bool mMovieActive = false;       // a movie plays full screen: no frame runs
  bool mMovieInputBlock = false;   // a movie takes the mouse: button events are dropped
  bool mRedrawNeeded = true;
  bool mDrawingDisabled = false;   // no frame runs while set
  bool mModalStackChanged = false; // a modal window was popped in this frame
  TWindow* mRootWindow = nullptr;  // the screen window
  TWindow* mTopWindow = nullptr;
  TWindow* mFocusWindow = nullptr;
  std::list<TModalWindow*> mModalStack;  // front = top

 private:
  void RouteMouse(const TEvent& event);
  // The capture walk of a mouse event (mouse true) or of a capture loss.
  void RouteToCaptures(const TEvent& event, bool mouse);
  bool FrameInterval(unsigned* interval) const;
  unsigned TimeToNextTask() const;

  bool destroying_ = false;
  std::shared_ptr<TTexture> mBackdrop;
  uint32_t mLastFrameTime = 0;
  bool mFrameTimeSet = false;
  std::list<TWindow*> mPendingDeletion;
  std::list<TWindow*> mOverlays;
  bool mTopModalOnly = false;
  bool mHoverOutline = false;
  bool mCaptureChanged = false;
  TWindow* mHoverWindow = nullptr;
  std::list<TWindow*> mCaptures;
  std::list<TMessage*> mMessages;
  std::list<TMessageHandler*> mHandlers;
  THoverHandler* mHoverHandler = nullptr;
  TWindowDrawFront* mDrawFront = nullptr;
  bool mFirstFrameShown = false;
  std::list<str> mShownLines;
};
