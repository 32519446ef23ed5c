-- errors.lua: raising and catching errors: error and pcall, error objects of each type, errors
-- through Lua frames, in coroutines and raised by library functions and by the interpreter.
-- Lua 5.0 syntax only. usage: lua errors.lua [n]   (default 50000; the first case runs 4n)
-- Prints each case's seconds on a line starting with "#", then one checksum line.
local n = tonumber(arg and arg[1]) or 50000
local clock = os and os.clock
local caught, length = 0, 0

local function case(name, count, body)
  local start = clock and clock()
  body(count)
  if clock then
    local seconds = clock() - start
    io.write(string.format("# %-32s %7.3f s %7.2f us each\n", name, seconds, seconds * 1e6 / count))
  end
end

local function count(ok, e)
  if not ok then
    caught = caught + 1
    -- the position prefix names the script's path: left out of the checksum
    if type(e) == "string" then length = length + string.len((string.gsub(e, "[^%s:]*:%d+: ", ""))) end
  end
end

-- 1. the plain case, and a call that does not fail for comparison
case("pcall(error, 'x')", 4 * n, function(k)
  for i = 1, k do count(pcall(error, 'x')) end
end)
case("pcall without an error", n, function(k)
  local f = function() return 1 end
  for i = 1, k do count(pcall(f)) end
end)
-- 2. error objects of each type (level 0 adds no position; level 1 does)
local proxy = newproxy()
local thread = coroutine.create(function() end)
local objects = {
  {"string, level 1", "x", 1}, {"string, level 0", "x", 0}, {"number", 42, 1},
  {"table", {code = 1}, 1}, {"nil", nil, 1}, {"boolean", false, 1},
  {"function", print, 1}, {"userdata", proxy, 1}, {"thread", thread, 1},
}
if towstring then table.insert(objects, {"wide string", towstring("x"), 1}) end
for _, o in ipairs(objects) do
  local value, level = o[2], o[3]
  case("object: " .. o[1], n, function(k)
    for i = 1, k do count(pcall(error, value, level)) end
  end)
end
-- 3. through Lua frames: a Lua function raising, ten frames deep, and xpcall with a handler
local function raise(x) error("deep " .. x) end
local function deep(d, x) if d == 0 then raise(x) else deep(d - 1, x) end return d end
case("raised in a Lua function", n, function(k)
  for i = 1, k do count(pcall(raise, 'x')) end
end)
case("ten Lua frames deep", n, function(k)
  for i = 1, k do count(pcall(deep, 10, 'x')) end
end)
case("xpcall with a handler", n, function(k)
  local handler = function(e) return "handled: " .. e end
  for i = 1, k do count(xpcall(function() error('x') end, handler)) end
end)
-- 4. in coroutines: a failing resume, a failing wrap caught outside, pcall inside a coroutine
case("coroutine.resume of a failure", n, function(k)
  local body = function() error('x') end
  for i = 1, k do count(coroutine.resume(coroutine.create(body))) end
end)
case("coroutine.wrap, caught outside", n, function(k)
  local body = function() error('x') end
  for i = 1, k do count(pcall(coroutine.wrap(body))) end
end)
case("pcall inside a coroutine", n, function(k)
  local co = coroutine.wrap(function()
    for i = 1, k do count(pcall(error, 'x')) end
  end)
  co()
end)
-- 5. raised by library functions and by the interpreter itself
local t = {}
local library = {
  {"string.rep bad argument", function() return string.rep() end},
  {"string.format bad option", function() return string.format('%d', 'x') end},
  {"table.insert non-table", function() return table.insert(1, 2) end},
  {"arithmetic on nil", function() return t.missing + 1 end},
  {"index a nil value", function() return t.missing.field end},
  {"call a nil value", function() return t.missing() end},
}
for _, l in ipairs(library) do
  local f = l[2]
  case(l[1], n, function(k)
    for i = 1, k do count(pcall(f)) end
  end)
end

print(string.format("caught=%d length=%d", caught, length))
