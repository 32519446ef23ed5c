-- Level 1: one flowerbed of roses, one walker, a few customers.
LevelData = {
  types = {
    level = {},
    drive_up = { max_clients_num = 1 },
    potstack = { max_counter = 2, portion = 1 },
    waterpump = { max_counter = 2, portion = 1 },
    storehouse = { skill = 0 },
  },
  level = {
    xml_anim = "visuals/meadow",
    preview = "images/level_1_preview.png",
    time_limit = 420, time_alert = 60,
    -- Money for the results: bronze at "target", gold at "target_expert"; silver between.
    target = 100, target_expert = 300,
    medals = { bronze = 100, silver = 200, gold = 300 },
    storehouse_sell_off_price = 10,
    -- Seeds in the sacs at the start.
    seed = { rose = 30 },
    earn_product_score = 0,
    ready_product_score = 20,
  },
  level_orders = {
    drive_up = {
      { client_type = "lady", delay = 4000, products = { rose = 1 } },
      { client_type = "gent", delay = 40000, products = { rose = 1 } },
      { client_type = "lady", delay = 90000, products = { rose = 2 } },
      { client_type = "granny", delay = 150000, products = { rose = 2 } },
    },
    phone = {
      { client_type = "granny", delay = 60000, call_poise = 20000, callback_interval = 30000, products = { rose = 1 } },
      { client_type = "gent", delay = 120000, call_poise = 20000, callback_interval = 30000, products = { rose = 2 } },
    },
  },
  -- Each object stands on its place of the one set that every level shares (stages.lua).
  objects_data = Placed {
    walker_1 = { base_type = "walker", included = true, load_priority = 2 },
    bed_1 = { base_type = "bed", included = true },
    potstack_1 = { base_type = "potstack", included = true },
    seedsac_rose_1 = { base_type = "seedsac_rose", included = true,
      main_expected_subtype = "rose" },
    waterpump_1 = { base_type = "waterpump", included = true },
    storehouse_1 = { base_type = "storehouse", included = true },
    drive_up_1 = { base_type = "drive_up", included = true },
    phone_1 = { base_type = "phone", included = true },
  },
}
