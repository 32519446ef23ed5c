-- The test cow: timed states end by themselves, the others when their scene is done; each end
-- goes through the cow's own end of state (which updates its warning).
current = nil
left = 0
paused = false

function OnLifeCycleBegin(s)
  current = s.name
  left = s.time
  CPP_SetAnimState(s.name)
end

function OnLifeCycleLoad(s)
  current = s.name
  left = s.time
end

function OnLifeCycleAfterLoad()
end

function OnLifeCycleEnd(s)
  CPP_OnEndLifeCycleState_Cow(s.name, false, false, true)
end

function SetLifePaused(p)
  paused = p
end

function LifeTick(n)
  if current ~= nil and left > 0 and not paused then
    left = left - 100
    if left <= 0 then
      local name = current
      current = nil
      CPP_OnEndLifeCycleState_Cow(name, false, false, false)
    end
  end
  return 1
end
