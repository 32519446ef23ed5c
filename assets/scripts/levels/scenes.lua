-- The scenes of the walking character: walk to the object (slot 1), work there, and do the
-- scene's deed when the work ends. Slot 0 is the character.

local function walker() return { is_kind_of = "GPersonage" } end

-- A walk to slot 1 and a work stage whose end runs the hook.
local function walk_work(hook)
  return { { tasks = { { "walk", 1 } } }, { OnEnd = hook, tasks = { "work", "work" } } }
end

local function scene(target, hook)
  return { class_name = "GLogicalScene", objects = { walker(), target }, stages = walk_work(hook) }
end

-- The same, earning nothing for what the character hands over: a seed put back into its sack
-- is no seed planted.
local function no_score_scene(target, hook)
  local s = scene(target, hook)
  s.class_name = "GNoScoreLogicalScene"
  return s
end

-- Walk to the source, then work there while the source's "charge" task refills it.
local function charge(target)
  return { class_name = "GLogicalScene", objects = { walker(), target },
    stages = { { tasks = { { "walk", 1 } } }, { tasks = { "work", "charge" } } } }
end

function TakePot()
  CPP_TakeAction(1, "pot")
  CPP_PlaySceneSound("take_pot")
  return 1
end

-- The new pot waits for its seed: the seed sacs of the wanted flowers (and the products bar)
-- light up.
function PlacePot()
  CPP_PlacePotOnGround(1)
  CPP_CheckBlinkHS()
  CPP_PlaySceneSound("place_pot")
  return 1
end

function TakeSeed()
  CPP_TakeSeed(1, 1, 1)
  CPP_PlaySceneSound("take_seed")
  return 1
end

function PutSeedBack()
  CPP_TakeSeed(1, 0, 1)
  CPP_PlaySceneSound("take_seed")
  return 1
end

function ChangeSeed()
  CPP_TakeSeed(1, 0, 0)
  CPP_TakeSeed(1, 1, 1)
  CPP_PlaySceneSound("take_seed")
  return 1
end

function PlantSeed()
  CPP_SeedFlower(1)
  CPP_PlaySceneSound("plant_seed")
  return 1
end

function TakeWater()
  CPP_TakeAction(1, "water")
  CPP_PlaySceneSound("take_water")
  return 1
end

function PourWater()
  CPP_PlaceAction(1, "water", 1)
  CPP_PlaySceneSound("water_plant")
  return 1
end

-- A ripe flower is picked: it joins the level's products (which the orders take) and leaves
-- the character's hands; the point of the bed is free for a new pot.
local function harvest(flower)
  return function()
    CPP_TakeFlower(1, 1)
    CPP_podporka_PersPlace(flower)
    CPP_PlaySceneSound("harvest")
    return 1
  end
end
HarvestRose = harvest("rose")
HarvestTulip = harvest("tulip")
HarvestDaisy = harvest("daisy")

local function deliver(flower)
  return function()
    CPP_PlaceAction(1, flower, 1)
    CPP_PlaySceneSound("serve_client")
    return 1
  end
end
DeliverRose = deliver("rose")
DeliverTulip = deliver("tulip")
DeliverDaisy = deliver("daisy")

function AnswerPhone()
  CPP_SayToClient(1)
  CPP_PlaySceneSound("answer_phone")
  return 1
end

-- The cow's hay and water: taken at the rack or the pump, given to the cow (earning nothing:
-- feeding is no sale).
function TakeFood()
  CPP_TakeAction(1, "food")
  CPP_PlaySceneSound("take_pot")
  return 1
end

function FeedCow()
  CPP_PlaceAction(1, "food", 1)
  CPP_PlaySceneSound("cow_moo")
  return 1
end

function WaterCow()
  CPP_PlaceAction(1, "water", 1)
  CPP_PlaySceneSound("water_plant")
  return 1
end

-- A can of milk from the cow, or a pat of butter from the churn, joins the level's products
-- (the storehouse keeps them; the orders take from there).
function MilkCow()
  CPP_TakeProductCow(1, "product", "milk", 1)
  CPP_StoreHeldProduct("product")
  CPP_PlaySceneSound("store_product")
  return 1
end

function TakeButter()
  CPP_TakeProductChurn(1, "product", "butter")
  CPP_StoreHeldProduct("product")
  CPP_PlaySceneSound("product_ready")
  return 1
end

-- The churn's milk: the can leaves the storehouse with the walker and goes into the churn.
function TakeMilk()
  CPP_podporka_PersTake("milk")
  CPP_PlaySceneSound("place_can")
  return 1
end

function PourMilk()
  CPP_PlaceAction(1, "milk", 1)
  CPP_PlaySceneSound("machine_start")
  return 1
end

local anything = { is_kind_of = "GSimpleObject" }

scenes = {
  take_pot = scene({ base_type = "potstack" }, "TakePot"),
  receive_pot = scene({ base_type = "bed_point" }, "PlacePot"),
  GSeedSac = scene({ class_type = "GSeedSac" }, "TakeSeed"),
  GSeedSac_place = no_score_scene({ class_type = "GSeedSac" }, "PutSeedBack"),
  GSeedSac_change = no_score_scene({ class_type = "GSeedSac" }, "ChangeSeed"),
  receive_seed = scene({ base_type = "pot" }, "PlantSeed"),
  take_water = scene({ base_type = "waterpump" }, "TakeWater"),
  -- An empty source is charged: the character works the pump (or stacks pots) while the
  -- source's own "charge" task runs and refills it at its end.
  make_water = charge({ base_type = "waterpump" }),
  make_pot = charge({ base_type = "potstack" }),
  receive_water = scene({ class_type = "GLifeCycleObject" }, "PourWater"),
  take_rose = scene({ base_type = "rose" }, "HarvestRose"),
  take_tulip = scene({ base_type = "tulip" }, "HarvestTulip"),
  take_daisy = scene({ base_type = "daisy" }, "HarvestDaisy"),
  receive_rose = scene(anything, "DeliverRose"),
  receive_tulip = scene(anything, "DeliverTulip"),
  receive_daisy = scene(anything, "DeliverDaisy"),
  make_call = scene({ base_type = "phone" }, "AnswerPhone"),
  -- The cow: hay from the rack and water from the pump are brought to her; her milk goes
  -- into the storehouse.
  take_food_cow = scene({ base_type = "hayrack" }, "TakeFood"),
  take_water_cow = scene({ base_type = "waterpump" }, "TakeWater"),
  receive_food_cow = no_score_scene({ class_type = "GCow" }, "FeedCow"),
  receive_water_cow = no_score_scene({ class_type = "GCow" }, "WaterCow"),
  take_product_cow = no_score_scene({ class_type = "GCow" }, "MilkCow"),
  make_food = charge({ base_type = "hayrack" }),
  -- The churn: a can of milk from the storehouse, churned while the walker works the churn's
  -- "make_butter" task; its butter is taken while the churn's "unload" task empties it.
  take_milk_churn = no_score_scene({ class_type = "GStoreHouse" }, "TakeMilk"),
  receive_milk_churn = { class_name = "GNoScoreLogicalScene", objects = { walker(), { class_type = "GChurn" } },
    stages = { { tasks = { { "walk", 1 } } }, { OnEnd = "PourMilk", tasks = { "work", "make_butter" } } } },
  take_product_churn = { class_name = "GNoScoreLogicalScene", objects = { walker(), { class_type = "GChurn" } },
    stages = { { tasks = { { "walk", 1 } } }, { OnEnd = "TakeButter", tasks = { "work", "unload" } } } },

  -- The walk to an object that is busy: the character waits beside it.
  go_blocked = { class_name = "GPersonageLogicalScene", objects = { walker(), anything },
    stages = { { tasks = { { "walk", 1 } } } } },
}
