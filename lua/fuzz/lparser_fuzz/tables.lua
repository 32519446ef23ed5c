-- Constructors with size hints, list and record fields, nested tables and multiple results.
local function three() return 1, 2, 3 end
local t = {&8 &40 three()}
local u = {three(), three()}
local big = {}
for i = 1, 100 do big[i] = i end
local c = {&2 x = 1, y = 2, ["z"] = 3, [1] = "one", 10, 20; 30}
local list = {}
for i = 1, 70 do list[i] = i end
local flat = {unpack(list)}
local sum = 0
for i = 1, table.getn(flat) do sum = sum + flat[i] end
return table.getn(t), table.getn(u), big[100], c.x + c.y + c.z, c[1], c[3], sum
