#pragma once
// The level's game modes by their numbers: loading, the four play modes (3 to 6), the end,
// and the four mouse play modes (9 to 12) that stop the clock.
enum class GGameMode : int {
  kNotLoaded = 0,
  kLoading = 1,
  kLoaded = 2,        // not started
  kRunning = 3,
  kTimeUp = 4,        // no new orders: waiting for the last ones
  kFinishing = 5,     // counting down before the result
  kTimeAlert = 6,     // running in the last part of the time
  kFinished = 7,
  kNeverEntered = 8,  // taken like 0 and 7 by the move switches
  kMoving = 9,
  kPlacingUpgrade = 10,
  kPlacingNew = 11,
  kSelling = 12,
};
