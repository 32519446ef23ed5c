-- The play-through test's level 1: the content's level with two customers, a lower goal and
-- quicker roses, so that a whole level plays in well under a minute.
dofile("scripts/levels/level_1_content.lua")

local rose = Base_types.object_types.rose.life_cycle
rose.life_cycle_1.time = 2000
rose.life_cycle_3.time = 1000

LevelData.level.target = 50
LevelData.level.target_expert = 300
LevelData.level.medals = { bronze = 50, silver = 200, gold = 300 }
LevelData.level_orders = {
  drive_up = {
    { client_type = "lady", delay = 2000, products = { rose = 1 } },
  },
  phone = {
    { client_type = "granny", delay = 12000, call_poise = 60000, callback_interval = 30000, products = { rose = 1 } },
  },
}
