-- Machines, sources, the phone and the customers: a short work while the character is there.
function workBeginTask(resumed) return 1 end
function workTaskTimer(tick) return 1 end
function workEndTask(result) return 0 end

-- One child of a unit array (a pot of the stack): full or empty.
function SetChildState(index, portion, free)
end

-- The charge of a source (the pump, the pot stack): the charge scene holds the source from the
-- start of the task, and its end fills it up (also when the scene is broken off, so that a
-- source never stays half charged).
function chargeBeginTask(resumed)
  if resumed == 0 then
    CPP_BeginChargeScene()
    CPP_Charge(0)
  end
  return 1
end
function chargeTaskTimer(tick) return 1 end
function chargeEndTask(result)
  CPP_Charge(1)
  return 0
end
