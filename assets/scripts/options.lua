-- The options dialog: music and effects volumes (heard at once and kept in the player's
-- preferences by the options window), the mute and window boxes and the player's name.
local function VolumeSlider(name, y)
  return SoundSlider {
    name = name, x = 200, y = y, w = 200, h = 24, hslider = 1,
    railtop = Art("rail_cap"), railmid = Art("rail_mid"), railbot = Art("rail_cap_end"),
    sliderimage = Art("thumb_up"), sliderrollimage = Art("thumb_over"),
    move_vesk_sound = "click", move_vesk_sound_delay = 150,
  }
end

-- A box that is ticked while on.
local function CheckBox(name, x, y)
  return Button {
    name = name, type = kToggle, x = x, y = y,
    graphics = { Art("check_off"), Art("check_on"), Art("check_off") },
    sound = "sounds/click.ogg",
  }
end

MakeDialog {
  OptionsWindow {
    name = "options", x = kCenter, y = kCenter, w = 440, h = 300,
    Bitmap { name = "panelimage", image = Art("panel"), x = 0, y = 0, w = 440, h = 300, alpha = true },
    Caption { name = "heading", label = "options_title", x = 0, y = 22, w = 440, h = 36, font = kHeadingFont, size = 26 },
    Caption { name = "musiclabel", label = "options_music", x = 30, y = 66, w = 160, h = 24, flags = kVAlignCenter },
    VolumeSlider("musiclevelslider", 66),
    Caption { name = "sfxlabel", label = "options_effects", x = 30, y = 100, w = 160, h = 24, flags = kVAlignCenter },
    VolumeSlider("sfxlevelslider", 100),
    CheckBox("mutebox", 30, 136),
    Caption { name = "mutelabel", label = "options_mute", x = 66, y = 136, w = 140, h = 28, flags = kVAlignCenter },
    CheckBox("fullscreen", 230, 136),
    Caption { name = "windowlabel", label = "options_window", x = 266, y = 136, w = 150, h = 28, flags = kVAlignCenter },
    Caption { name = "namelabel", label = "options_name", x = 30, y = 176, w = 160, h = 32, flags = kVAlignCenter },
    Bitmap { name = "namefield", image = Art("edit"), x = 170, y = 176, w = 240, h = 32, alpha = true },
    TextEdit { name = "playername", x = 178, y = 176, w = 228, h = 32, length = 16, utf8 = true,
               label = GetCurrentUserName(), flags = kVAlignCenter,
               font = { kBodyFont, 18, kInk } },
    MenuButton { name = "ok", label = "button_ok", x = 110, y = 230, default = true, cancel = true },
  },
}
SetFocus("playername")

-- The mute box (the options window follows its state) and the window box (ticked while the
-- game runs in a window).
SetCommand("mutebox", function()
  if GetButtonToggleState("mutebox") ~= IsSoundMuted() then ToggleSoundMute() end
end)
SetCommand("fullscreen", function()
  if GetButtonToggleState("fullscreen") == IsFullScreen() then ToggleFullScreen() end
end)

-- OK keeps the volumes and the name, then closes the dialog.
SetCommand("ok", function()
  if SaveVolumes then SaveVolumes() end
  local name = GetLabel("playername")
  if name ~= "" and name ~= GetCurrentUserName() then
    ChangeCurrentUserName(name)
    DebugOut("options: player name '" .. name .. "'")
  end
  CPP_WriteGO()
  CloseWindow("ok")
end)
