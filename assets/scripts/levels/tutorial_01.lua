-- Level 1: the first order, step by step. The first customer's arrival begins it: take her
-- order, then grow her rose and sell it. Each step shows its text (a label of strings.xml) in
-- the level screen's tutorial window ("tutorial_wnd" of scripts/game.lua), points the field's
-- arrow at the object to click and closes on the action named in "close"; "next_tutorial"
-- leads on, "back" leads back to an earlier step when its action undoes what led here, and a
-- step the player has already done passes unseen ("pass_if_done"). While a
-- step is shown only the objects it names stay clickable, with the walker, the beds, the pots
-- and roses the player grows (the first three of each: a blocked pot or rose would stop
-- growing) and the customers, who do not wait for the tutorial.
local kFree = {
  "walker_1", "potstack_1", "waterpump_1", "storehouse_1", "bed_1", "bed_1_child_1", "bed_1_child_2",
  "bed_1_child_3", "pot_dyn_1", "pot_dyn_2", "pot_dyn_3", "rose_dyn_1", "rose_dyn_2", "rose_dyn_3",
  "drive_up_1", "phone_1", "client_dyn_1", "client_dyn_2", "client_dyn_3", "client_dyn_4", "client_dyn_5",
  "client_dyn_6",
}

local function Step(t)
  local free = {}
  for _, name in ipairs(kFree) do table.insert(free, { id = name }) end
  for _, name in ipairs(t.free or {}) do table.insert(free, { id = name }) end
  local message = {
    window = "tutorial_wnd", msg = t.msg, skipeable = 0, HideArrows = 1,
    -- On the open ground below the bed (where later levels have their second bed), clear of
    -- the bed, the sack, the car and the arrows over them: the centred place moved right and up.
    position = { x = 60, y = -34 },
    not_block = free,
    close = { action = { t.close }, back = t.back },
  }
  if t.target then message.target = { { id = t.target } } end
  return { initor = t.initor, message = message, next_tutorial = t.next, pass_if_done = true }
end

tutorials = {
  t01_serve = Step { initor = { action = "driveup_client_begin" }, msg = "tutorial_serve", target = "drive_up_1",
    close = "accept_order", next = "t01_pot" },
  t01_pot = Step { msg = "tutorial_place_pot", target = "bed_1_child_1", close = "place_pot_on_ground",
    next = "t01_seed" },
  t01_seed = Step { msg = "tutorial_take_seed", target = "seedsac_rose_1", free = { "seedsac_rose_1" },
    close = "take_seed_rose", next = "t01_plant" },
  -- A seed put back before it is planted leads back to the seed step.
  t01_plant = Step { msg = "tutorial_plant", target = "pot_dyn_1", free = { "seedsac_rose_1" },
    close = "scene_receive_seed_end", back = { scene_GSeedSac_place_end = "t01_seed" }, next = "t01_water" },
  t01_water = Step { msg = "tutorial_water", target = "rose_dyn_1", free = { "seedsac_rose_1" },
    close = "scene_receive_water_end", next = "t01_harvest" },
  t01_harvest = Step { msg = "tutorial_harvest", target = "rose_dyn_1", free = { "seedsac_rose_1" },
    close = "scene_take_rose_end", next = "t01_sell" },
  t01_sell = Step { msg = "tutorial_sell", free = { "seedsac_rose_1" }, close = "sell_order" },
}
