#pragma once
// Installs the creators of the menu and side-screen window classes into the game's window-type
// table; the game main registers them with the window manager afterwards. False when the
// table refused a type (logged).
[[nodiscard]] bool RegisterScreenWindowTypes();
