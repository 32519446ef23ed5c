-- The flower bed: an interface layer of visual objects (the soil, an animated tansy that opens
-- when clicked, a check box that switches a sparkle effect, a popup hint), with "Pause" (also
-- Esc) and "Back". It stands in for the level screens until they exist.
local function ShowSparkles(on)
  EnableWindow("sparkles", on)
end

local function Note(text)
  if DebugOut then DebugOut("flower bed: " .. text) end
end

MakeDialog {
  Bitmap { name = "background", image = Art("background"), x = 0, y = 0, w = kScreenWidth, h = kScreenHeight },
  Caption { name = "heading", label = "play_title", x = 0, y = 24, w = kScreenWidth, h = 50,
          font = kHeadingFont, size = 36, color = Color(60, 96, 30) },
  GVInterfaceLayer {
    name = "bed", x = 0, y = 0, w = kScreenWidth, h = kScreenHeight,
    xml_anim = "visuals/layer",
    GVImage { name = "soil", x = 0, y = 0, w = 360, h = 120, xml_anim = "visuals/bed", vx = 220, vy = 380 },
    GVButton {
      name = "flower", x = 0, y = 0, w = 96, h = 96, xml_anim = "visuals/flower", vx = 352, vy = 318,
      states = { normal = "normal", enter = "hover", leave = "normal", press = "bloom" },
      funcs = {
        press = function()
          PlayEffect("click_ok")
          Note("the tansy opens")
          gGlobalPlayerInfo.flower_opened = (gGlobalPlayerInfo.flower_opened or 0) + 1
        end,
      },
    },
    GVCheckBox {
      name = "sparklebox", x = 0, y = 0, w = 32, h = 32, xml_anim = "visuals/check", vx = 300, vy = 508,
      states = { normal = "normal", normal_ch = "ticked" },
      funcs = {
        press = function() ShowSparkles(false) Note("sparkles off") end,
        press_ch = function() ShowSparkles(true) Note("sparkles on") end,
      },
    },
    GVPopupHint {
      name = "hint", x = 0, y = 0, w = 220, h = 64, xml_anim = "visuals/hint", vx = 450, vy = 250,
      hinttextcontrol = "hinttext", hint = "play_hint", fade_time = 300, wait_time = 800,
      GVText { name = "hinttext", w = 200, h = 44, vx = 460, vy = 254, flags = kHAlignCenter + kVAlignCenter,
               font = { kBodyFont, 16, kInk } },
    },
  },
  Caption { name = "sparklelabel", label = "play_check", x = 340, y = 510, w = 160, h = 28,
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
