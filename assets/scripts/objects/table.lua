-- The drive-up place: how many cars wait at once, and where the phone stands beside it.
function GetMaxClient(skill)
  return 2 + skill
end
function GetPhoneDelta()
  return 0, -120
end
