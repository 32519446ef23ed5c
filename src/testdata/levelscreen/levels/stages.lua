-- The object types of the level screen test: every look of the level art, as simple objects.
local function Thing(anim)
  return { class_name = "GSimpleObject", xml_anim = anim, script_name = "scripts/levels/looks.lua",
           triggers = { delay = 100, { func_name = "ShowLook" } } }
end
Base_types = {
  object_types = {
    bed = Thing("visuals/bed"), pot = Thing("visuals/pot"), potstack = Thing("visuals/potstack"),
    rose = Thing("visuals/rose"), tulip = Thing("visuals/tulip"), daisy = Thing("visuals/daisy"),
    seedsac_rose = Thing("visuals/seedsac_rose"), seedsac_tulip = Thing("visuals/seedsac_tulip"),
    seedsac_daisy = Thing("visuals/seedsac_daisy"), waterpump = Thing("visuals/waterpump"),
    storehouse = Thing("visuals/storehouse"), walker = Thing("visuals/walker"), walker2 = Thing("visuals/walker2"),
    drive_up = Thing("visuals/drive_up"), client = Thing("visuals/client_car"), phone = Thing("visuals/phone"),
  },
  level = {},
}
function GetScore(name) return 1 end
dofile("scripts/levels/level_" .. CPP_GetLevelNum() .. ".lua")
