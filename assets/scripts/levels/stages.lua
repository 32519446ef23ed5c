-- The types shared by every level: objects, customers and the level settings. The level's own
-- file (level_N.lua) is run at the end and adds LevelData.

local flower_cycle = function(flower, grow)
  return {
    life_cycle_1 = { name = "grow", time = grow },
    life_cycle_2 = { name = "water" },
    life_cycle_3 = { name = "bloom", time = grow / 2 },
    life_cycle_4 = { name = flower },
  }
end

local function plant(flower, grow)
  return {
    class_name = "GLifeCycleObject", script_name = "scripts/objects/plant.lua",
    xml_anim = "visuals/" .. flower .. ".xml", is_flower = true,
    receive_scenes = { "water" }, take_scenes = { flower },
    triggers = { delay = 100, { func_name = "LifeTick" } },
    life_cycle = flower_cycle(flower, grow),
  }
end

local function seedsac(flower)
  return {
    class_name = "GSeedSac", script_name = "scripts/objects/machine.lua", xml_anim = "visuals/seedsac.xml",
    take_scenes = { "seed" }, receive_scenes = { "seed" },
    approach_point = { { x = 0, y = 30 } },
  }
end

Base_types = {
  object_types = {
    walker = { class_name = "GPersonage", script_name = "scripts/objects/walker.lua", xml_anim = "visuals/walker.xml",
      tasks = { walk = { sub_type = 1, delay = 20 }, work = { sub_type = 0, tick_count = 3, delay = 100 } } },
    bed = { class_name = "GFlowerbed", script_name = "scripts/objects/bed.lua", xml_anim = "visuals/bed.xml",
      is_flowerbed = 1, main_type = "pot",
      childs = {
        { base_type = "bed_point", log_x = 0, log_y = 0 },
        { base_type = "bed_point", log_x = 1, log_y = 0 },
        { base_type = "bed_point", log_x = 2, log_y = 0 },
      } },
    bed_point = { class_name = "GFlowerbedPoint", script_name = "scripts/objects/machine.lua",
      xml_anim = "visuals/bed_point.xml", main_expected = "pot", receive_scenes = { "pot" },
      tasks = { work = { sub_type = 0, tick_count = 2, delay = 100 } } },
    pot = { class_name = "GLifeCycleObject", script_name = "scripts/objects/plant.lua", xml_anim = "visuals/pot.xml",
      is_pot = true, receive_scenes = { "seed" },
      triggers = { delay = 100, { func_name = "LifeTick" } },
      life_cycle = { life_cycle_1 = { name = "seed" } } },
    rose = plant("rose", 8000),
    tulip = plant("tulip", 10000),
    daisy = plant("daisy", 12000),
    potstack = { class_name = "GSourceUnitArray", script_name = "scripts/objects/machine.lua",
      xml_anim = "visuals/potstack.xml", main_expected = "pot", take_scenes = { "pot" },
      approach_point = { { x = 0, y = 30 } },
      tasks = { work = { sub_type = 0, tick_count = 2, delay = 100 } } },
    seedsac_rose = seedsac("rose"),
    seedsac_tulip = seedsac("tulip"),
    seedsac_daisy = seedsac("daisy"),
    waterpump = { class_name = "GWaterPump", script_name = "scripts/objects/machine.lua",
      xml_anim = "visuals/waterpump.xml", main_expected = "water", take_scenes = { "water" },
      approach_point = { { x = 0, y = 30 } },
      tasks = { work = { sub_type = 0, tick_count = 2, delay = 100 } } },
    storehouse = { class_name = "GStoreHouse", script_name = "scripts/objects/machine.lua",
      xml_anim = "visuals/storehouse.xml", main_expected = "storage", source_count = 12,
      approach_point = { { x = 0, y = 40 } } },
    phone = { class_name = "GOrdersPhone", script_name = "scripts/objects/machine.lua", xml_anim = "visuals/phone.xml",
      make_scenes = { "call" }, approach_point = { { x = 0, y = 20 } } },
    drive_up = { class_name = "GOrdersTable", script_name = "scripts/objects/table.lua",
      xml_anim = "visuals/drive_up.xml", approach_point = { { x = 0, y = 40 }, { x = 80, y = 40 } } },
    client = { class_name = "GOrderClient", script_name = "scripts/objects/machine.lua",
      xml_anim = "visuals/client_car.xml", receive_scenes = { "rose", "tulip", "daisy" },
      approach_point = { { x = 0, y = 30 } } },
  },
  client_types = {
    lady = { name = "client_lady", poise = 100, poise_loss_drive = 2, poise_loss_phone = 1, fee = 20, gender = 2,
      pacifiers = { accept_order = 10 } },
    gent = { name = "client_gent", poise = 100, poise_loss_drive = 3, poise_loss_phone = 2, fee = 10, gender = 1,
      pacifiers = { accept_order = 10 } },
    granny = { name = "client_granny", poise = 100, poise_loss_drive = 1, poise_loss_phone = 1, fee = 30, gender = 2,
      pacifiers = { accept_order = 20 } },
  },
  accessories = {},
  level = {
    storehouse = "storehouse_1",
    parameters = { life_cycle_time_spread = 0, order_lost_penalty = 10 },
    ambient_sounds = { { 20, "ambient_birds" } },
    acc_objects = {},
  },
}

-- Money a sold unit earns.
local scores = { rose = 30, tulip = 40, daisy = 50, combo_hand = 5, combo_seed = 2, seed = 1 }
function GetScore(name)
  return scores[name] or 0
end

dofile("scripts/levels/level_" .. CPP_GetLevelNum() .. ".lua")
