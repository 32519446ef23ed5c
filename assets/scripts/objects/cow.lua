-- The cow: she asks for hay and water, rests a while, then has milk to be taken, round and
-- round. States that ask end when their scene is done; the rest ends by its time. "poise" is
-- her patience while she asks: it runs down, and each time it runs out she complains
-- (CPP_OnNegativePoise_Cow costs the level money) and her patience starts again.
local kPatience = 25000
local asks = { food = true, water = true, product = true, manure = true }

current = nil
left = 0
paused = false
poise = kPatience
lifecycle_time = 0

function OnLifeCycleBegin(s)
  current = s.name
  left = s.time
  lifecycle_time = s.time
  poise = kPatience
  CPP_SetAnimState(s.name)
end

function OnLifeCycleLoad(s)
  current = s.name
  left = s.time
end

function OnLifeCycleAfterLoad()
end

-- The scene on her is done: on to the next state (after the last the cycle starts again).
function OnLifeCycleEnd(s)
  CPP_OnEndLifeCycleState_Cow(s.name, false, false, true)
end

function SetLifePaused(p)
  paused = p
end

function LifeTick(n)
  if current == nil or paused then return 1 end
  if asks[current] then
    poise = poise - 100
    if poise < 0 then
      poise = kPatience
      CPP_OnNegativePoise_Cow()
    end
  elseif left > 0 then
    left = left - 100
    lifecycle_time = left
    if left <= 0 then
      local name = current
      current = nil
      CPP_OnEndLifeCycleState_Cow(name, false, false, false)
    end
  end
  return 1
end
