-- The time-up test's level 1: the content's level with quicker roses, a short time and one
-- drive-up customer (of the content's patience) who is still waiting when the time is up.
dofile("scripts/levels/level_1_content.lua")

local rose = Base_types.object_types.rose.life_cycle
rose.life_cycle_1.time = 2000
rose.life_cycle_3.time = 1000

LevelData.level.time_limit = 14
LevelData.level.time_alert = 4
LevelData.level_orders = {
  drive_up = {
    { client_type = "lady", delay = 2000, products = { rose = 1 } },
  },
  phone = {},
}
