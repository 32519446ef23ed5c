-- Embedded into the luac tests as a chunk at build time.
local function greet(who) return "hello " .. who end
function embedded_fail() local t = nil return t.x end
return greet("chunk"), L"\x263A", 0x10 | 1
