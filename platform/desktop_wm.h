#pragma once
// What the desktop's window manager does for the game window, where the window system tells.
struct SDL_Window;

namespace platform {

// Whether a window manager looks after the window's screen (on X11 one announces itself on
// the root window); true where that cannot be told.
bool WindowManagerRuns(SDL_Window* window);

}  // namespace platform
