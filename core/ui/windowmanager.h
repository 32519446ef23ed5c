#pragma once
// TWindowManager: the window system's run-time state (modal stack, root screen, focus
// window, main window script, redraw and movie flags) and its frame update.
#include <list>

#include "core/base/event.h"

class TWindow;
class TModalWindow;
class TScreen;
class TWindowScript;

class TWindowManager {
 public:
  TWindowManager();
  // Deletes the modal stack (from the root screen down) and the main window script.
  ~TWindowManager();
  TWindowManager(const TWindowManager&) = delete;
  TWindowManager& operator=(const TWindowManager&) = delete;

  // The window manager held by the platform object; null before the platform exists.
  static TWindowManager* GetInstance();

  // Stores the main window script (the manager owns it).
  void AttachScript(TWindowScript* script);
  TWindowScript* GetScript() const { return mMainScript; }

  // The next frame update draws the modal stack.
  void Invalidate() { mRedrawNeeded = true; }

  // The screen becomes the root (first) modal window, sized to the display.
  void SetRootScreen(TScreen* screen);
  TScreen* GetRootScreen() const { return mRootScreen; }
  void PushModal(TModalWindow* window);
  TModalWindow* GetTopModal() const;
  // Takes a modal window out of the stack (its destructor calls this).
  void RemoveModal(TModalWindow* window);

  // Key and character events go to the focus window (or the top modal window when none).
  void SetFocusWindow(TWindow* window);
  TWindow* GetFocusWindow() const { return mFocusWindow; }

  // One engine event from the main loop; idle events run the frame update.
  void HandleEvent(const TEvent& event);
  // The frame update: the top modal window's tasks, the platform's frame task list (mode 1);
  // drawing starts once the display is there. Clears the redraw-needed flag.
  void UpdateAndDraw();

  // Called by TWindow.
  void OnWindowDestroyed(TWindow* window);
  void OnWindowResized(TWindow* window);

  // Fields other parts of the engine read or write.
  TScreen* mRootScreen = nullptr;
  TWindowScript* mMainScript = nullptr;
  bool mMovieActive = false;       // a movie control exists (set by the movie host)
  bool mMovieInputBlock = false;   // a movie takes the mouse: button events are dropped
  bool mRedrawNeeded = true;
  bool mDrawingDisabled = false;
  TWindow* mRootWindow = nullptr;  // the screen window
  TWindow* mTopWindow = nullptr;
  TWindow* mFocusWindow = nullptr;
  std::list<TModalWindow*> mModalStack;  // front = top

 private:
  bool destroying_ = false;
};
