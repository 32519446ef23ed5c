-- The phone test's level 1: the content's level with one phone order that rings soon and
-- briefly (so that the first call is missed and the second answered) and no drive-up customer
-- before the end.
dofile("scripts/levels/level_1_content.lua")

LevelData.level_orders = {
  drive_up = {
    { client_type = "lady", delay = 600000, products = { rose = 1 } },
  },
  phone = {
    { client_type = "granny", delay = 3000, call_poise = 8000, callback_interval = 30000, products = { rose = 1 } },
  },
}
