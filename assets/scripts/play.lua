-- The flower bed: an interface layer of visual objects (the soil, an animated tansy that opens
-- when clicked, a check box that switches a sparkle effect, a popup hint), with "Pause" (also
-- Esc) and "Back". It stands in for the level screens until they exist.
local function ShowSparkles(on)
  EnableWindow("sparkles", on)
end

MakeDialog {
  Bitmap { name = "background", image = Art("background"), x = 0, y = 0, w = kScreenWidth, h = kScreenHeight },
  Label { name = "heading", label = "play_title", x = 0, y = 24, w = kScreenWidth, h = 50,
          font = kHeadingFont, size = 36, color = Color(60, 96, 30) },
  GVInterfaceLayer {
    name = "bed", x = 0, y = 0, w = kScreenWidth, h = kScreenHeight,
    xml_anim = "visuals/bed", vx = 400, vy = 420,
    GVButton {
      name = "flower", x = 0, y = 0, w = 96, h = 96, xml_anim = "visuals/flower", vx = 400, vy = 440,
      states = { normal = "normal", enter = "hover", leave = "normal", press = "bloom" },
      funcs = {
        press = function()
          PlayEffect("click_ok")
          gGlobalPlayerInfo.flower_opened = (gGlobalPlayerInfo.flower_opened or 0) + 1
        end,
      },
    },
    GVCheckBox {
      name = "sparklebox", x = 0, y = 0, w = 32, h = 32, xml_anim = "visuals/check", vx = 300, vy = 520,
      states = { normal = "normal", normal_ch = "ticked" },
      funcs = {
        press = function() ShowSparkles(false) end,
        press_ch = function() ShowSparkles(true) end,
      },
    },
    GVPopupHint {
      name = "hint", x = 0, y = 0, w = 220, h = 64, xml_anim = "visuals/hint", vx = 470, vy = 330,
      hinttextcontrol = "hinttext", hint = "play_hint", fade_time = 300, wait_time = 800,
      GVText { name = "hinttext", w = 200, h = 44, vx = 480, vy = 334, flags = kHAlignCenter + kVAlignCenter,
               font = { kBodyFont, 16, kInk } },
    },
  },
  Label { name = "sparklelabel", label = "play_check", x = 322, y = 506, w = 160, h = 28,
          flags = kVAlignCenter, color = kLightInk },
  TPSimple { name = "sparkles", x = 340, y = 340, w = 120, h = 120, FX_fly = "particles/sparkle.lua",
             FX_LocalPos_X = 60, FX_LocalPos_Y = 60, PlayFX_OnShow = true },
  MenuButton { name = "pause", label = "play_pause", x = 20, y = 530, cancel = true },
  MenuButton { name = "back", label = "play_back", x = 560, y = 530, close = true },
}
ShowSparkles(false)

-- Esc or "Pause": the pause dialog over the bed; "Main menu" there leaves the bed too.
SetCommand("pause", function()
  if DoModal("scripts/pause.lua") == "menu" then CloseWindow("back") end
end)
