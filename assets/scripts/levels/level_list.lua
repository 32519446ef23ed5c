-- The levels in the order they are played: entry n is scripts/levels/level_n.lua, with the
-- top-left corner of its 64 x 64 button on the level map. The last entry is the last level:
-- finishing it ends the game with the ending and the credits. A new level is one more entry.
LevelList = {
  { map = { x = 130, y = 430 } },
  { map = { x = 370, y = 330 } },
  { map = { x = 610, y = 250 } },
  { map = { x = 690, y = 400 } },
}
