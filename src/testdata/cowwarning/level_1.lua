-- The cow-warning test's level 1: the content's level with a cow (drawn as a rose) that is
-- thirsty from two seconds in for four seconds.
dofile("scripts/levels/level_1_content.lua")

Base_types.object_types.testcow = {
  class_name = "GCow", script_name = "scripts/objects/testcow.lua", xml_anim = "visuals/rose",
  triggers = { delay = 100, { func_name = "LifeTick" } },
  life_cycle = {
    life_cycle_1 = { name = "grow", time = 2000 },
    life_cycle_2 = { name = "water", time = 4000 },
    life_cycle_3 = { name = "bloom", time = 600000 },
  },
  approach_point = { { x = 0, y = 30 } },
}
LevelData.objects_data.cow_1 = { base_type = "testcow", included = true, pos_x = 560, pos_y = 480 }
-- One customer, long after the test: a level without orders would be finishing from its start.
LevelData.level_orders = { drive_up = { { client_type = "lady", delay = 600000, products = { rose = 1 } } }, phone = {} }
