#pragma once
// The level screen's window types installed into the game's window-type table, and the maker
// of the non-modal window manager; called once at start-up before the types are registered.
// False when the table refused a type (logged).
[[nodiscard]] bool InstallHudWindowTypes();
