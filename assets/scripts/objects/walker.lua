-- The walking character: its speed along a route and its work at an object.
function walkBeginTask(quadrant, direction)
  return 160
end
function walkTaskTimer(quadrant, direction) return 1 end
function walkEndTask(quadrant, direction) return 0 end
function workBeginTask(resumed) return 1 end
function workTaskTimer(tick) return 1 end
function workEndTask(result) return 0 end
-- The walk to an away point: as any walk.
movingBeginTask = walkBeginTask
movingTaskTimer = walkTaskTimer
movingEndTask = walkEndTask
