-- Level 4: the cow. She wants hay from the rack and water from the pump, then gives milk; the
-- churn turns a can of milk from the storehouse into butter. Customers ask for milk and
-- butter besides roses and tulips.
LevelData = {
  types = LevelTypes { storehouse = { skill = 1 }, hayrack = { max_counter = 2, portion = 1 } },
  level = {
    xml_anim = "visuals/meadow",
    preview = "images/level_4_preview.png",
    time_limit = 540, time_alert = 60,
    target = 400, target_expert = 1650,
    medals = { bronze = 400, silver = 1000, gold = 1650 },
    storehouse_sell_off_price = 10,
    -- Seeds in the sacs at the start.
    seed = { rose = 20, tulip = 20 },
    ready_product_score = 20,
  },
  level_orders = {
    drive_up = {
      { client_type = "gent", delay = 5000, products = { rose = 1 } },
      { client_type = "lady", delay = 40000, products = { milk = 1 } },
      { client_type = "granny", delay = 75000, products = { tulip = 1, milk = 1 } },
      { client_type = "gent", delay = 120000, products = { butter = 1 } },
      { client_type = "lady", delay = 165000, products = { rose = 1, milk = 1 } },
      { client_type = "granny", delay = 215000, products = { butter = 1, tulip = 1 } },
      { client_type = "gent", delay = 270000, products = { milk = 1, rose = 1 } },
      { client_type = "lady", delay = 330000, products = { butter = 1 } },
      { client_type = "lady", delay = 100000, bouquet = 1, products = { rose = 1, tulip = 1 } },
    },
    phone = {
      { client_type = "lady", delay = 60000, call_poise = 14000, callback_interval = 20000, products = { tulip = 1 } },
      { client_type = "gent", delay = 150000, call_poise = 14000, callback_interval = 20000, products = { milk = 1 } },
      { client_type = "granny", delay = 240000, call_poise = 14000, callback_interval = 20000, products = { rose = 1, butter = 1 } },
    },
  },
  objects_data = {
    walker_1 = { base_type = "walker", included = true, pos_x = 900, pos_y = 400, load_priority = 2 },
    walker_2 = { base_type = "walker2", included = true, pos_x = 950, pos_y = 400, load_priority = 2 },
    bed_1 = { base_type = "bed", included = true, pos_x = 460, pos_y = 210 },
    bed_2 = { base_type = "bed", included = true, pos_x = 460, pos_y = 318 },
    potstack_1 = { base_type = "potstack", included = true, pos_x = 420, pos_y = 300 },
    seedsac_rose_1 = { base_type = "seedsac_rose", included = true, pos_x = 420, pos_y = 380,
      main_expected_subtype = "rose" },
    seedsac_tulip_1 = { base_type = "seedsac_tulip", included = true, pos_x = 420, pos_y = 460,
      main_expected_subtype = "tulip" },
    cow_1 = { base_type = "cow", included = true, pos_x = 610, pos_y = 556 },
    hayrack_1 = { base_type = "hayrack", included = true, pos_x = 500, pos_y = 540 },
    churn_1 = { base_type = "churn", included = true, pos_x = 740, pos_y = 548 },
    waterpump_1 = { base_type = "waterpump", included = true, pos_x = 954, pos_y = 300 },
    storehouse_1 = { base_type = "storehouse", included = true, pos_x = 910, pos_y = 624 },
    drive_up_1 = { base_type = "drive_up", included = true, pos_x = 590, pos_y = 640 },
    phone_1 = { base_type = "phone", included = true, pos_x = 940, pos_y = 180 },
  },
}

-- Customers lose patience faster here.
SetPatienceLoss(3)
-- Serving every order early pays for the time left.
SetTimeBonus(2)
