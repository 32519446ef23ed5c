-- A help popup, opened the first time a situation comes up in the field: gPopupEventType names
-- the situation (its text is "popup_help_<n>"). Unless gHideCBSA is 1 a box lets the player
-- turn this popup off; "OK" (Enter or Esc) closes it and goes back to the level.
SetWindowName("popup_help")
local event = gPopupEventType or 0
local withBox = gHideCBSA ~= 1

local panel = {
  name = "popuppanel", title = "popup_help_title", h = 240,
  Caption { name = "helptext", label = "popup_help_" .. event, x = 30, y = 66, w = 380, h = 80 },
  DialogButton { name = "ok", label = "button_ok", x = 135, y = 176, default = true, cancel = true },
}
if withBox then
  table.insert(panel, Button {
    name = "dontshow", type = kToggle, x = 60, y = 146,
    graphics = { Art("check_off"), Art("check_on"), Art("check_off") },
    sound = "sounds/click.ogg",
  })
  table.insert(panel, Caption { name = "dontshowlabel", label = "popup_help_dont_show", x = 96, y = 146, w = 300, h = 28,
                                flags = kVAlignCenter })
end
MakeDialog { Panel(panel) }

SetCommand("ok", function()
  if withBox and GetButtonToggleState("dontshow") and CPP_SetPopupHelpEnabled then
    CPP_SetPopupHelpEnabled(event, false)
  end
  DebugOut("popup help: event " .. tostring(event))
  CloseWindow("ok")
end)
