#pragma once
// The game window: one SDL window, made with OpenGL support and hidden until shown, so that
// the display layer can later make a GL context on it.
#include <cstdint>
#include <string>

struct SDL_Window;
struct SDL_Cursor;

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
  // Makes the window anew, hidden, in its final mode before it is first shown: full screen
  // over the whole desktop, or a window of that client size centred on the desktop. So the
  // first picture has the right size whether or not a window manager runs.
  bool RecreateForMode(int width, int height, bool fullScreen);
  void Show();
  void Hide();
  // Shows the window if needed and brings it to the front with the input focus.
  void Raise();
  void Minimize();
  bool HasInputFocus() const;
  bool IsShown() const;
  // Turns the desktop's own cursor over the window off (the display draws its own) or on.
  void SetSystemCursorVisible(bool visible);
  // Whether the window system shows colour cursors made from a picture (SDL's offscreen and
  // dummy drivers show none).
  bool HasColorCursor() const;
  // Makes the desktop's cursor over the window from ARGB pixels (rows of width, top row first,
  // alpha not premultiplied) with its hot spot. False when the window system cannot.
  bool SetColorCursor(const uint32_t* argb, int width, int height, int hotX, int hotY);
  // Back to the desktop's default cursor.
  void ClearColorCursor();

  SDL_Window* Handle() const { return window_; }
  unsigned Id() const;
  const std::string& Error() const { return error_; }

 private:
  // A new window of the title, place, size and flags in place of this one.
  bool Replace(const std::string& title, int x, int y, int width, int height, uint32_t flags);
  SDL_Window* window_ = nullptr;
  SDL_Cursor* cursor_ = nullptr;
  bool sdlStarted_ = false;
  std::string error_;
};

}  // namespace platform
