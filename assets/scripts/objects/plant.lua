-- A pot or a plant: timed states end by themselves, the others when their scene is done.
current = nil
left = 0
paused = false
lifecycle_time = 0

function OnLifeCycleBegin(s)
  current = s.name
  left = s.time
  lifecycle_time = s.time
  CPP_SetAnimState(s.name)
end

function OnLifeCycleLoad(s)
  current = s.name
  left = s.time
end

function OnLifeCycleAfterLoad()
end

-- The scene of a waiting state is over: on to the next state.
function OnLifeCycleEnd(s)
  CPP_OnEndLifeCycleState(s.name, false, false, true)
end

function SetLifePaused(p)
  paused = p
end

function LifeTick(n)
  if current ~= nil and left > 0 and not paused then
    left = left - 100
    lifecycle_time = left
    if left <= 0 then
      local name = current
      current = nil
      CPP_OnEndLifeCycleState(name, false, false, false)
    end
  end
  return 1
end
