-- The booster test's level 1: the content's level whose pot stack is a compost of one unit that
-- boosts growth when it is first charged in play, beside a ground heap.
dofile("scripts/levels/level_1_content.lua")

local stack = Base_types.object_types.potstack
stack.class_name = "GCompost"
stack.source_count = 1
stack.booster_koef = 1.5
Base_types.object_types.heap = { class_name = "GSimpleObject", script_name = "scripts/objects/machine.lua",
  xml_anim = "visuals/potstack" }
LevelData.objects_data.heapground_1 = { base_type = "heap", included = true, pos_x = 560, pos_y = 480 }
-- One customer, long after the test: a level without orders would be finishing from its start.
LevelData.level_orders = { drive_up = { { client_type = "lady", delay = 600000, products = { rose = 1 } } }, phone = {} }
