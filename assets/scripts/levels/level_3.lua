-- Level 3: three flowers, two walkers, busy customers.
LevelData = {
  types = LevelTypes { storehouse = { skill = 1 } },
  level = {
    xml_anim = "visuals/meadow",
    preview = "images/level_3_preview.png",
    time_limit = 540, time_alert = 60,
    target = 450, target_expert = 2300,
    medals = { bronze = 450, silver = 1400, gold = 2300 },
    storehouse_sell_off_price = 10,
    -- Seeds in the sacs at the start.
    seed = { rose = 20, tulip = 20, daisy = 20 },
    ready_product_score = 20,
  },
  level_orders = {
    drive_up = {
      { client_type = "gent", delay = 5000, products = { tulip = 1 } },
      { client_type = "lady", delay = 20000, products = { rose = 1, daisy = 1 } },
      { client_type = "granny", delay = 45000, products = { daisy = 2 } },
      { client_type = "gent", delay = 80000, products = { rose = 2, tulip = 1 } },
      { client_type = "lady", delay = 120000, products = { daisy = 1, tulip = 1 } },
      { client_type = "granny", delay = 170000, products = { rose = 2, daisy = 1 } },
      { client_type = "lady", delay = 60000, bouquet = 1, products = { rose = 1, tulip = 1, daisy = 1 } },
    },
    phone = {
      { client_type = "lady", delay = 30000, call_poise = 12000, callback_interval = 20000, products = { daisy = 1 } },
      { client_type = "gent", delay = 90000, call_poise = 12000, callback_interval = 20000, products = { rose = 1, tulip = 1 } },
      { client_type = "granny", delay = 150000, call_poise = 12000, callback_interval = 20000, products = { tulip = 2 } },
    },
  },
  -- Each object stands on its place of the one set that every level shares (stages.lua).
  objects_data = Placed {
    walker_1 = { base_type = "walker", included = true, load_priority = 2 },
    walker_2 = { base_type = "walker2", included = true, load_priority = 2 },
    bed_1 = { base_type = "bed", included = true },
    bed_2 = { base_type = "bed", included = true },
    bed_3 = { base_type = "bed", included = true },
    potstack_1 = { base_type = "potstack", included = true },
    seedsac_rose_1 = { base_type = "seedsac_rose", included = true,
      main_expected_subtype = "rose" },
    seedsac_tulip_1 = { base_type = "seedsac_tulip", included = true,
      main_expected_subtype = "tulip" },
    seedsac_daisy_1 = { base_type = "seedsac_daisy", included = true,
      main_expected_subtype = "daisy" },
    waterpump_1 = { base_type = "waterpump", included = true },
    storehouse_1 = { base_type = "storehouse", included = true },
    drive_up_1 = { base_type = "drive_up", included = true },
    phone_1 = { base_type = "phone", included = true },
  },
}

-- Customers lose patience faster here.
SetPatienceLoss(3)
-- Serving every order early pays for the time left.
SetTimeBonus(2)
