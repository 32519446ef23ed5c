-- What the shop offers between levels, by the name of the field object: a list of sequences,
-- each a list of steps. A step names its price, the first level it is offered on ("level"),
-- the shop page ("page": 0 the helpers, 1 the garden), the picture and text key of the offer
-- ("anim_state", with "<key>_info" the line on what it does) and the values it changes:
-- "object_table" in the object's entry of the level, "level_base_table" in the level's types
-- of it, "base_table" in the shared type (Base_types.object_types).
Upgrades = {
  objects = {
    -- The walker is not replaced by a new version of her (sp_action 3: the purchase is
    -- recorded and its line run in the level's script with the number; later levels give her
    -- the pots when they make her).
    walker_1 = { page = 0, sp_action = 3, { { price = 80, level = 1, anim_state = "carry_pot",
      func = "CPP_SetCarryPot(%d)", object_table = { param_i = { pot_count = 4 } } } } },
    potstack_1 = { page = 0, { { price = 90, level = 1, anim_state = "more_pots",
      base_table = { param_i = { source_count = 12 } } } } },
    waterpump_1 = { page = 0, { { price = 120, level = 1, anim_state = "big_pump",
      base_table = { param_i = { source_count = 6 } } } } },
    storehouse_1 = { page = 0, { { price = 100, level = 1, anim_state = "big_store",
      base_table = { param_i = { source_count = 20 } } } } },
    -- The garden: seeds for the sacs (sp_action 2, offered while the level grows that flower)
    -- and decorations for the bouquets (sp_action 0), each a number of them.
    rose = { page = 1, sp_action = 2, { { price = 20, level = 1, anim_state = "rose_seeds",
      global_source_link = "rose", object_table = { param_i = { count = 10 } } } } },
    tulip = { page = 1, sp_action = 2, { { price = 25, level = 2, anim_state = "tulip_seeds",
      global_source_link = "tulip", object_table = { param_i = { count = 10 } } } } },
    daisy = { page = 1, sp_action = 2, { { price = 30, level = 3, anim_state = "daisy_seeds",
      global_source_link = "daisy", object_table = { param_i = { count = 10 } } } } },
    ribbon = { page = 1, sp_action = 0, { { price = 30, level = 1, anim_state = "ribbons",
      object_table = { param_i = { count = 3 } } } } },
    bow = { page = 1, sp_action = 0, { { price = 40, level = 2, anim_state = "bows",
      object_table = { param_i = { count = 3 } } } } },
  },
  sold_objects = {},
}
