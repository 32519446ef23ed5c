-- The ending test's level list: level 1 alone, so that it is the last level.
LevelList = {
  { map = { x = 130, y = 430 } },
}
