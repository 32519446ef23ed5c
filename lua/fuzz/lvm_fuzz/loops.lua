local t = {&4 &8 1, 2, 3, x = 1}
for i = 1, 10 do
  for j = 1, 3 do if j == 2 then continue end t[j] = (t[j] or 0) + i end
  if i > 5 then break end
end
local i = 0
while true do i = i + 1 if i > 50 then break end end
repeat i = i - 1 until i < 0
local s = "" for k = 1, 20 do s = s .. k end
out(t[1], t[3], s, i)
