-- The sample main loop. The chunk returns the loop, which the main window script runs as its
-- coroutine: one step per frame tick, for the whole run.
local Log = LogLine or DebugOut or function() end
local step = 0

Log("main loop: loaded")

return function()
  Log("main loop: running as a coroutine")
  while true do
    step = step + 1
    if step <= 5 then Log(string.format("main loop: step %d", step)) end
    coroutine.yield()
  end
end
