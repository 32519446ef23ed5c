-- The drive-up place: how many cars wait at once, and where the phone stands beside it.
function GetMaxClient(skill)
  return 2 + skill
end
-- (dy, dx): left of the first car, a little lower, so that its rings clear the bed above.
function GetPhoneDelta()
  return 8, -120
end
