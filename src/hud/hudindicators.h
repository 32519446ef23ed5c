#pragma once
// The level screen's indicator windows join the game's window-type table: the progress bars,
// the round indicator and its label ("GRIndicatorLabel", also "Label"), the flying score and
// the result screens' value windows.
// Called once at start-up, before the window types are registered; false when the table
// refused a type (logged).
[[nodiscard]] bool InstallHudIndicatorCreators();
