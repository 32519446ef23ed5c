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
    xml_anim = "visuals/" .. flower, is_flower = true,
    receive_scenes = { "water" }, take_scenes = { flower },
    triggers = { delay = 100, { func_name = "LifeTick" } },
    life_cycle = flower_cycle(flower, grow),
  }
end

local function seedsac(flower)
  return {
    class_name = "GSeedSac", script_name = "scripts/objects/machine.lua", xml_anim = "visuals/seedsac_" .. flower,
    take_scenes = { "seed" }, receive_scenes = { "seed" },
    approach_point = { { x = 0, y = 30 } },
  }
end

-- The refill of an empty source (the pot stack, the pump): its "time_charge" is spread over the
-- ticks; the source's script starts and completes the charge (scripts/objects/machine.lua).
local charge_task = { sub_type = 0, tick_count = 10, delay = 300 }

Base_types = {
  object_types = {
    -- "moving": the walk to an away point when there is nothing to do.
    walker = { class_name = "GPersonage", script_name = "scripts/objects/walker.lua", xml_anim = "visuals/walker",
      tasks = { walk = { sub_type = 1, delay = 20 }, moving = { sub_type = 1, delay = 20 },
                work = { sub_type = 0, tick_count = 3, delay = 100 } } },
    -- The second walker of level 3: the same, in other clothes.
    walker2 = { class_name = "GPersonage", script_name = "scripts/objects/walker.lua", xml_anim = "visuals/walker2",
      tasks = { walk = { sub_type = 1, delay = 20 }, moving = { sub_type = 1, delay = 20 },
                work = { sub_type = 0, tick_count = 3, delay = 100 } } },
    bed = { class_name = "GFlowerbed", script_name = "scripts/objects/bed.lua", xml_anim = "visuals/bed",
      is_flowerbed = 1, main_type = "pot",
      -- Where the character steps to after working at the bed, so that she stands on none
      -- of the places: the first of these (off its right end, its front, off its left end by
      -- the sacks) that hides no place of any bed.
      away_points = { { x = 390, y = 60 }, { x = 180, y = 150 }, { x = -30, y = 60 } },
      -- The places in a row along the soil's middle, 56 px apart (a log_y step is 28 px right
      -- and 14 px down, a log_x step 28 px right and 14 px up, from the bed's top-left corner):
      -- one row keeps the plants of the bed below clear of this bed's pots.
      childs = {
        { base_type = "bed_point", log_x = 0, log_y = 5 },
        { base_type = "bed_point", log_x = 1, log_y = 6 },
        { base_type = "bed_point", log_x = 2, log_y = 7 },
      } },
    bed_point = { class_name = "GFlowerbedPoint", script_name = "scripts/objects/machine.lua",
      xml_anim = "visuals/bed_point", main_expected = "pot", expected_pot_type = "pot", receive_scenes = { "pot" },
      tasks = { work = { sub_type = 0, tick_count = 2, delay = 100 } } },
    pot = { class_name = "GLifeCycleObject", script_name = "scripts/objects/plant.lua", xml_anim = "visuals/pot",
      is_pot = true, receive_scenes = { "seed" },
      triggers = { delay = 100, { func_name = "LifeTick" } },
      life_cycle = { life_cycle_1 = { name = "seed" } } },
    rose = plant("rose", 8000),
    tulip = plant("tulip", 10000),
    daisy = plant("daisy", 12000),
    potstack = { class_name = "GSourceUnitArray", script_name = "scripts/objects/machine.lua",
      xml_anim = "visuals/potstack", main_expected = "pot", take_scenes = { "pot" }, make_scenes = { "pot" },
      source_count = 8, time_charge = 3000,
      approach_point = { { x = 0, y = 30 } },
      tasks = { work = { sub_type = 0, tick_count = 2, delay = 100 }, charge = charge_task } },
    seedsac_rose = seedsac("rose"),
    seedsac_tulip = seedsac("tulip"),
    seedsac_daisy = seedsac("daisy"),
    waterpump = { class_name = "GWaterPump", script_name = "scripts/objects/machine.lua",
      xml_anim = "visuals/waterpump", main_expected = "water", take_scenes = { "water" }, make_scenes = { "water" },
      -- Below one unit it warns (and a click on it no longer says it still has water).
      source_count = 4, time_charge = 3000, warning_count = 1,
      approach_point = { { x = 0, y = 30 } },
      tasks = { work = { sub_type = 0, tick_count = 2, delay = 100 }, charge = charge_task } },
    storehouse = { class_name = "GStoreHouse", script_name = "scripts/objects/machine.lua",
      xml_anim = "visuals/storehouse", main_expected = "product", source_count = 12,
      approach_point = { { x = 0, y = 40 } } },
    -- The cow: hay, water, a rest, then milk, round and round (scripts/objects/cow.lua). The
    -- walker stands at her head for hay and water, at her side for the milk, at her back for
    -- manure.
    cow = { class_name = "GCow", script_name = "scripts/objects/cow.lua", xml_anim = "visuals/cow",
      receive_scenes = { "food", "water" }, take_scenes = { "product" },
      triggers = { delay = 100, { func_name = "LifeTick" } },
      life_cycle = {
        life_cycle_1 = { name = "food" },
        life_cycle_2 = { name = "water" },
        life_cycle_3 = { name = "rest", time = 9000 },
        life_cycle_4 = { name = "product" },
      },
      approach_point = { { x = -50, y = 30 }, { x = 10, y = 40 }, { x = 70, y = 30 } } },
    -- The hay rack: the cow's food, refilled like the pot stack.
    hayrack = { class_name = "GSourceUnitArray", script_name = "scripts/objects/machine.lua",
      xml_anim = "visuals/hayrack", main_expected = "food", take_scenes = { "food" }, make_scenes = { "food" },
      source_count = 6, time_charge = 3000,
      approach_point = { { x = 0, y = 30 } },
      tasks = { work = { sub_type = 0, tick_count = 2, delay = 100 }, charge = charge_task } },
    -- The butter churn: a can of milk from the storehouse becomes butter while the walker
    -- churns (scripts/objects/churn.lua).
    churn = { class_name = "GChurn", script_name = "scripts/objects/churn.lua", xml_anim = "visuals/churn",
      main_expected = "milk", receive_scenes = { "milk" }, take_scenes = { "product" }, time_work = 3000,
      -- Beside it, not in front of the churn she works.
      approach_point = { { x = -36, y = 12 } },
      tasks = { work = { sub_type = 0, tick_count = 2, delay = 100 },
                make_butter = { sub_type = 0, tick_count = 10, delay = 300 },
                unload = { sub_type = 0, tick_count = 1, delay = 100 } } },
    phone = { class_name = "GOrdersPhone", script_name = "scripts/objects/machine.lua", xml_anim = "visuals/phone",
      make_scenes = { "call" }, approach_point = { { x = 0, y = 20 } } },
    -- Two cars wait side by side (a car is 140 wide).
    drive_up = { class_name = "GOrdersTable", script_name = "scripts/objects/table.lua",
      xml_anim = "visuals/drive_up", approach_point = { { x = 0, y = 40 }, { x = 150, y = 40 } } },
    client = { class_name = "GOrderClient", script_name = "scripts/objects/machine.lua",
      xml_anim = "visuals/client_car", receive_scenes = { "rose", "tulip", "daisy" },
      approach_point = { { x = 0, y = 30 } } },
  },
  -- Patience: "poise" points out of 1000 (the bouquet screen's stars and the gallery's rating
  -- count on that scale), lost per second while waiting ("poise_loss_drive" at the drive-up,
  -- "poise_loss_phone" once a phone order is taken); "fee" is the tip in percent of the price
  -- at full patience. Later levels make customers less patient.
  client_types = {
    lady = { name = "client_lady", poise = 1000, poise_loss_drive = 8, poise_loss_phone = 8, fee = 20, gender = 2,
      pacifiers = { accept_order = 80 } },
    gent = { name = "client_gent", poise = 1000, poise_loss_drive = 10, poise_loss_phone = 10, fee = 10, gender = 1,
      pacifiers = { accept_order = 100 } },
    granny = { name = "client_granny", poise = 1000, poise_loss_drive = 7, poise_loss_phone = 7, fee = 30, gender = 2,
      pacifiers = { accept_order = 130 } },
  },
  -- Bouquet decorations (scripts/bunch.lua): the client's pleasure at the favourite one.
  accessories = { ribbon = { poise = 200 }, bow = { poise = 250 }, lace = { poise = 150 } },
  level = {
    -- The level clock: one tick every 100 ms (time, customers, goals).
    triggers = { delay = 100 },
    storehouse = "storehouse_1",
    parameters = { life_cycle_time_spread = 0, order_lost_penalty = 10 },
    ambient_sounds = { { 20, "ambient_birds" } },
    -- The call button serves the phone, the sources when they run empty and the cows.
    acc_objects = { "phone_1", "potstack_1", "waterpump_1", "heapground_1", "cow_1", "cow_2", "cow_3" },
  },
}

-- Money a sold unit earns.
-- "cow_poise": each time the cow has waited too long for the player.
local scores = { rose = 30, tulip = 40, daisy = 50, milk = 35, butter = 70, cow_poise = -10,
                 combo_hand = 5, combo_seed = 2, seed = 1 }
function GetScore(name)
  return scores[name] or 0
end

-- Money for every second left on the clock when the last order is sold ("bonus_time").
function SetTimeBonus(perSecond)
  scores.bonus_time = perSecond
end

-- A level's values of the shared types (`LevelData.types`): those levels 2 and 3 share, with
-- the fields of `own` added or replaced (LevelTypes { storehouse = { skill = 1 } }).
function LevelTypes(own)
  local types = {
    level = {},
    drive_up = { max_clients_num = 2 },
    potstack = { max_counter = 2, portion = 1 },
    waterpump = { max_counter = 2, portion = 1 },
    storehouse = { skill = 0 },
  }
  for name, fields in pairs(own or {}) do
    types[name] = types[name] or {}
    for key, value in pairs(fields) do
      types[name][key] = value
    end
  end
  return types
end

-- Where each object stands: one set of places for every level. A level carries its objects
-- into the next one where they stood (their saved places win over the next level's), so an
-- object keeps its place from level to level and a later level's new objects take the room
-- left free for them: the second and third beds below the first, their sacs below the pot
-- stack, the second walker beside the first, in front of the storehouse. The drive-up's cars wait under the third bed,
-- clear of the storehouse; the phone stands at the drive-up's left (scripts/objects/table.lua).
local places = {
  walker_1 = { 890, 476 }, walker_2 = { 950, 476 },
  bed_1 = { 460, 210 }, bed_2 = { 460, 322 }, bed_3 = { 460, 434 },
  potstack_1 = { 420, 254 },
  seedsac_rose_1 = { 420, 330 }, seedsac_tulip_1 = { 420, 420 }, seedsac_daisy_1 = { 420, 510 },
  -- Below the call button, which shows over the field's top right corner while the phone rings.
  waterpump_1 = { 954, 392 },
  storehouse_1 = { 910, 648 },
  drive_up_1 = { 592, 610 }, phone_1 = { 472, 618 },
}

-- A level's `objects_data` with every object on its place (an object without one keeps its own).
function Placed(objects)
  for name, object in pairs(objects) do
    local place = places[name]
    if place then
      object.pos_x, object.pos_y = place[1], place[2]
    end
  end
  return objects
end

-- Customers of the level lose patience `factor` times as fast, at the drive-up and on the phone.
function SetPatienceLoss(factor)
  for _, client in pairs(Base_types.client_types) do
    client.poise_loss_drive = client.poise_loss_drive * factor
    client.poise_loss_phone = client.poise_loss_phone * factor
  end
end

dofile("scripts/levels/level_" .. CPP_GetLevelNum() .. ".lua")
