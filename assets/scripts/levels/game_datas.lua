-- Game-wide data: the action kinds of the life-cycle states (1 receive, 2 take), the products,
-- the ids of bouquet parts and the seed helpers the game asks.
life_cycle_types = {
  seed = 1,
  water = 1,
  rose = 2,
  tulip = 2,
  daisy = 2,
  -- The cow's.
  food = 1,
  product = 2,
}

product_types = { "rose", "tulip", "daisy", "milk", "butter" }

-- Bouquet parts by kind: name = id (1..255).
id_bunch_object = {
  clients = { lady = 1, gent = 2, granny = 3 },
  flowers = { rose = 1, tulip = 2, daisy = 3 },
  vases = { glass = 1, clay = 2, jug = 3 },
  accessories = { ribbon = 1, bow = 2, lace = 3 },
}

seed_points = {}

local seeds = { rose = 0, tulip = 0, daisy = 0 }

-- 0 for a field seed, 1 for a hothouse seed, -1 for anything that is no seed.
function IsHothouseSeed(name)
  local kind = seeds[name]
  if kind == nil then return -1 end
  return kind
end

-- Units of a product in a bouquet (every product of ours counts one).
function ConvertToUEP(product)
  return 1
end
