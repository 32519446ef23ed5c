-- Closures, upvalues shared between functions, and loop locals captured per iteration.
local function counter()
  local n = 0
  return function() n = n + 1 return n end, function() return n end
end
local inc, get = counter()
inc() inc() inc()
local fs = {}
for i = 1, 5 do
  local x = i * i
  fs[i] = function() return x + i end
  if i == 2 then continue end
end
local acc = {}
local k = 0
while true do
  k = k + 1
  local y = k
  acc[k] = function() return y end
  if k >= 3 then break end
end
return get(), fs[1](), fs[2](), fs[5](), acc[1](), acc[3]()
