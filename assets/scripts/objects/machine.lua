-- Machines, sources, the phone and the customers: a short work while the character is there.
function workBeginTask(resumed) return 1 end
function workTaskTimer(tick) return 1 end
function workEndTask(result) return 0 end

-- One child of a unit array (a pot of the stack): full or empty.
function SetChildState(index, portion, free)
end
