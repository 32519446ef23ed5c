-- Bitwise operators and their precedence against arithmetic, concatenation and comparison.
local a, b = 0xF0, 0x3C
local r = {
  a & b, a | b, a ^ b, a << 4, a >> 4,
  1 + 2 & 3, 2 * 3 & 1, -1 >> 28, 2 ^ 3 & 1,
  1 << 31, 1 << 32, -1 & -1, 2.9 & 7,
  0xffffffff, 0x7fffffff + 1,
}
local s = ""
for i = 1, table.getn(r) do s = s .. r[i] .. "," end
return s, 1 .. 2 & 3, 3 & 1 == 1
