local mt = {__index = function(t, k) return k .. "!" end, __add = function(a, b) return 1 end}
local t = setmetatable({}, mt)
local s = t.x .. (t + 2) .. (5 & 3) .. (1 << 4) .. (2 ^ 3)
getmetatable(1).k = 2
local n = (7).k + L"12"
local w = L"a" .. 1 .. L"b"
out(s, n, w)
