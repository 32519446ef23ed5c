-- The butter churn: the walker's work on a can of milk runs "make_butter", whose end makes the
-- butter ready; taking it runs "unload", whose end leaves the churn empty for the next can.
function workBeginTask(resumed) return 1 end
function workTaskTimer(tick) return 1 end
function workEndTask(result) return 0 end

function make_butterBeginTask(resumed)
  CPP_SetAnimState("churning")
  return 1
end
function make_butterTaskTimer(tick) return 1 end
function make_butterEndTask(result)
  CPP_Butter(1)
  CPP_SetAnimState("butter_ready")
  return 0
end

function unloadBeginTask(resumed) return 1 end
function unloadTaskTimer(tick) return 1 end
function unloadEndTask(result)
  CPP_Butter(0)
  CPP_SetAnimState("butter_taken")
  return 0
end
