-- What the shop offers between levels, by the name of the field object: a list of sequences,
-- each a list of steps. A step names its price, the first level it is offered on ("level"),
-- the shop page ("page": 0 the objects' upgrades) and the values it changes: "object_table"
-- in the object's entry of the level, "level_base_table" in the level's types of it.
Upgrades = {
  objects = {
    -- The walker is not replaced by a new version of her (sp_action 3: the purchase is only
    -- recorded; the level reads it when it makes her).
    walker_1 = { page = 0, sp_action = 3, { { price = 80, level = 1, anim_state = "carry_pot",
      object_table = { param_i = { pot_count = 3 } } } } },
    waterpump_1 = { page = 0, { { price = 120, level = 2, anim_state = "big_pump",
      level_base_table = { param_i = { max_counter = 3 } } } } },
    potstack_1 = { page = 0, { { price = 90, level = 2, anim_state = "more_pots",
      level_base_table = { param_i = { max_counter = 3 } } } } },
  },
  sold_objects = {},
}
