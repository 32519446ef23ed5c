-- The trophy test's level 1: the content's level with one customer, quicker roses and a rose
-- that sells for a fortune, so that one whole level earns every trophy.
dofile("scripts/levels/level_1_content.lua")

local rose = Base_types.object_types.rose.life_cycle
rose.life_cycle_1.time = 2000
rose.life_cycle_3.time = 1000

local ContentScore = GetScore
function GetScore(name)
  if name == "rose" then return 1600 end
  return ContentScore(name)
end

LevelData.level.target = 50
LevelData.level.target_expert = 300
LevelData.level.medals = { bronze = 50, silver = 200, gold = 300 }
LevelData.level_orders = {
  drive_up = {
    { client_type = "lady", delay = 2000, products = { rose = 1 } },
  },
  phone = {},
}
