-- The tutorial test's level 1: the content's level with quicker roses and one drive-up
-- customer who waits long enough for the player to grow her rose first.
dofile("scripts/levels/level_1_content.lua")

local rose = Base_types.object_types.rose.life_cycle
rose.life_cycle_1.time = 2000
rose.life_cycle_3.time = 1000
Base_types.client_types.lady.poise = 100000

LevelData.level_orders = {
  drive_up = {
    { client_type = "lady", delay = 3000, products = { rose = 1 } },
  },
  phone = {},
}
