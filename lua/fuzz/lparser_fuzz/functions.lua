-- Methods, varargs, recursion, tail calls and multiple assignment.
local Account = {}
Account.__index = Account
function Account.new(balance) return setmetatable({balance = balance}, Account) end
function Account:deposit(v) self.balance = self.balance + v return self end
local acc = Account.new(10):deposit(5):deposit(2)
local function sum(...)
  local s = 0
  for i = 1, arg.n do s = s + arg[i] end
  return s, arg.n
end
local function loop(n, acc2) if n == 0 then return acc2 end return loop(n - 1, acc2 + n) end
local a, b, c = sum(1, 2, 3, 4)
local x, y = 1, 2
x, y = y, x
local t = {}
t.a, t.b, t.c = (function() return 7, 8, 9 end)()
return acc.balance, a, b, c, loop(1000, 0), x, y, t.a, t.b, t.c
