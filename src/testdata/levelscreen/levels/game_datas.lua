-- The game data of the level screen test: the three flowers.
product_types = { "rose", 10, "tulip", 12, "daisy", 15 }
life_cycle_types = {}
