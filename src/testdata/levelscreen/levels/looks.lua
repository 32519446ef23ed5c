-- Each object of the test level shows the look its name asks for once play begins.
local kLooks = {
  pot_2 = "seed", rose_1 = "grow", rose_2 = "water", tulip_1 = "bloom", tulip_2 = "tulip", daisy_1 = "daisy",
  daisy_2 = "helpseed_daisy", waterpump_1 = "working", walker_1 = "carry_6", walker2_1 = "stay_4",
  client_1 = "granny", phone_1 = "ring", seedsac_tulip_1 = "empty",
}
local gName = ""
function OnObjectLoad(level, baseType, name) gName = name end
function ShowLook(tick)
  local look = kLooks[gName]
  if look then CPP_SetAnimState(look) end
  if gName == "client_1" then CPP_SetAnimState("star_6_lost") CPP_SetAnimState("bunch_ico") end
  return 0
end
