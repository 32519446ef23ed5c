#pragma once
// The game window: one SDL window, made with OpenGL support and hidden until shown, so that
// the display layer can later make a GL context on it.
#include <string>

struct SDL_Window;

namespace platform {

class Window {
 public:
  Window() = default;
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Starts SDL's video, timer and event parts (once per process, counted) and makes the
  // window: title, client size, hidden. False (with a reason in Error()) when SDL cannot.
  bool Create(const std::string& title, int width, int height);
  void Destroy();
  bool IsCreated() const { return window_ != nullptr; }

  void SetTitle(const std::string& utf8Title);
  std::string Title() const;
  void SetClientSize(int width, int height);
  void GetClientSize(int* width, int* height) const;
  // Whether a GL surface made on the window keeps the window's size at creation whatever
  // size it takes later (SDL's offscreen driver, used headless).
  bool SurfaceKeepsCreationSize() const;
  // Makes the window anew at that client size, with its title, position and shown state
  // (before any GL context is made on it; the id changes). False when SDL cannot.
  bool Recreate(int width, int height);
  void Show();
  void Hide();
  // Shows the window if needed and brings it to the front with the input focus.
  void Raise();
  void Minimize();
  bool HasInputFocus() const;
  bool IsShown() const;
  // Turns the desktop's own cursor over the window off (the display draws its own) or on.
  void SetSystemCursorVisible(bool visible);

  SDL_Window* Handle() const { return window_; }
  unsigned Id() const;
  const std::string& Error() const { return error_; }

 private:
  SDL_Window* window_ = nullptr;
  bool sdlStarted_ = false;
  std::string error_;
};

}  // namespace platform
