-- The bouquet test's level 1: the content's level with one drive-up customer who wants her
-- roses and tulip as a bouquet, and a goal that her sale reaches.
dofile("scripts/levels/level_1_content.lua")

LevelData.level.target = 50
LevelData.level.target_expert = 1000
LevelData.level.medals = { bronze = 50, silver = 800, gold = 1000 }
LevelData.level_orders = {
  drive_up = {
    { client_type = "lady", delay = 2000, bouquet = 1, products = { rose = 2, tulip = 1 } },
  },
  phone = {},
}
