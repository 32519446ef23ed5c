-- Byte and wide literals with escapes, long strings, and concatenation of both kinds.
local s = "tab\tnl\\n q\"x\65\x42\x7a\0end"
local w = L"\x263A smile \x41\65"
local long = [[
first
  [[nested]] second]]
local joined = L"n=" .. 12 .. L"!"
local key = {}
key[L"a"] = "wide"
key["a"] = "byte"
return string.len(s), s, w, long, joined, key[L"a"], key.a, type(w), L"" == ""
