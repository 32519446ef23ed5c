-- The sample main loop. The chunk returns the loop, which the game's main script runs as its
-- coroutine: one step per frame tick, until the game asks it to stop.
local step = 0

local function Report()
  LogLine(string.format("main loop: step %d at %d ms", step, GetTimer()))
end

LogLine("main loop: loaded")

return function()
  LogLine("main loop: running as a coroutine")
  while not gQuitRequested do
    step = step + 1
    if step <= 5 or math.mod(step, 500) == 0 then Report() end
    coroutine.yield()
  end
  LogLine(string.format("main loop: stopped cleanly after %d steps", step))
end
