-- The quit test's level 1: the content's level with no customers and a few seconds of time, so
-- that it soon ends without its goal and shows its result.
dofile("scripts/levels/level_1_content.lua")

LevelData.level.time_limit = 5
LevelData.level.time_alert = 2
LevelData.level_orders = { drive_up = {}, phone = {} }
