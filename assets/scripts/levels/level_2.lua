-- Level 2: roses and tulips, shorter patience, more customers.
LevelData = {
  types = LevelTypes(),
  level = {
    xml_anim = "visuals/meadow",
    preview = "images/level_2_preview.png",
    time_limit = 480, time_alert = 60,
    target = 250, target_expert = 1500,
    medals = { bronze = 250, silver = 900, gold = 1500 },
    storehouse_sell_off_price = 10,
    -- Seeds in the sacs at the start.
    seed = { rose = 25, tulip = 25 },
    ready_product_score = 20,
  },
  level_orders = {
    drive_up = {
      { client_type = "lady", delay = 5000, products = { rose = 1 } },
      { client_type = "gent", delay = 30000, products = { tulip = 1 } },
      { client_type = "granny", delay = 60000, products = { rose = 1, tulip = 1 } },
      { client_type = "lady", delay = 100000, products = { tulip = 2 } },
      { client_type = "gent", delay = 150000, products = { rose = 2 } },
      { client_type = "granny", delay = 75000, bouquet = 1, products = { rose = 2, tulip = 1 } },
    },
    phone = {
      { client_type = "granny", delay = 45000, call_poise = 15000, callback_interval = 25000, products = { tulip = 1 } },
      { client_type = "lady", delay = 110000, call_poise = 15000, callback_interval = 25000, products = { rose = 1, tulip = 1 } },
    },
  },
  -- Each object stands on its place of the one set that every level shares (stages.lua).
  objects_data = Placed {
    walker_1 = { base_type = "walker", included = true, load_priority = 2 },
    bed_1 = { base_type = "bed", included = true },
    bed_2 = { base_type = "bed", included = true },
    potstack_1 = { base_type = "potstack", included = true },
    seedsac_rose_1 = { base_type = "seedsac_rose", included = true,
      main_expected_subtype = "rose" },
    seedsac_tulip_1 = { base_type = "seedsac_tulip", included = true,
      main_expected_subtype = "tulip" },
    waterpump_1 = { base_type = "waterpump", included = true },
    storehouse_1 = { base_type = "storehouse", included = true },
    drive_up_1 = { base_type = "drive_up", included = true },
    phone_1 = { base_type = "phone", included = true },
  },
}

-- Customers lose patience faster here.
SetPatienceLoss(2)
-- Serving every order early pays for the time left.
SetTimeBonus(2)
