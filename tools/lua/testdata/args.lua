-- Checks what the runner hands a script.
local function check(c, what) if not c then error("check failed: " .. what) end end
check(arg[1] == "one", "arg[1]")
check(arg[2] == "2", "arg[2]")
check(arg.n == 2, "arg.n")
check(arg[0] ~= nil, "arg[0]")
check(pre == 5, "-e ran first")
io.write("ok", "\n")
