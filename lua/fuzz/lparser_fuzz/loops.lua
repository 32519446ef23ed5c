-- Loops with break n and continue n at several levels.
local log = ""
for i = 1, 4 do
  for j = 1, 4 do
    if j > i then continue 2 end
    if i == 4 then break 2 end
    log = log .. i .. j .. " "
  end
end
local n = 0
repeat
  n = n + 1
  if n < 5 then continue end
until n >= 8
local w, hits = 0, 0
while w < 20 do
  w = w + 1
  if w - 2 * math.floor(w / 2) == 0 then continue end
  hits = hits + 1
end
local total = 0
for _, v in ipairs({5, 6, 7, 8}) do
  for k in pairs({a = 1}) do
    if v == 6 then continue 2 end
    total = total + v
  end
end
return log, n, hits, total
