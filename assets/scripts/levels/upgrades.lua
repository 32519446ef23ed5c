-- What the shop offers between levels: per object type a list of sequences, each a list of
-- upgrade steps ({ price, level from which it is offered, ... }).
Upgrades = {
  objects = {
    walker = { page = 0, { { price = 80, level = 1, anim_state = "fast_shoes",
      object_table = { param_f = { speed = 1.25 } } } } },
    waterpump = { page = 0, { { price = 120, level = 2, anim_state = "big_pump",
      level_base_table = { param_i = { max_counter = 8 } } } } },
    potstack = { page = 1, { { price = 100, level = 1, anim_state = "more_pots",
      level_base_table = { param_i = { max_counter = 10 } } } } },
  },
  sold_objects = {},
}
