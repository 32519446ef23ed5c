local co = cocreate(function(a) local b = coyield(a + 1) error("e" .. b) end)
out(coresume(co, 1)) out(coresume(co, 2)) out(coresume(co))
local w = setmetatable({}, {__mode = "k"})
for i = 1, 100 do w[{}] = i end
collect()
for k, v in next, w do out(k, v) end
local function r(n) if n == 0 then return 0 end return 1 + r(n - 1) end
out(pcall(r, 10), pcall(r, 100000))
