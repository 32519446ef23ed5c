-- Shared looks of the sample screens: fonts, colours and the window tables of a menu button,
-- a heading, a paragraph and a dialog panel. Pictures come from assets-src/art (rasterised by
-- the build into gen/images/).
kBodyFont = "fonts/default.mvec"
kHeadingFont = "gen/fonts/bold.mvec"
kInk = Color(58, 40, 14)
kLightInk = Color(255, 253, 240)
kScreenWidth = 800
kScreenHeight = 600

-- Every button sounds when pressed, unless its own table says otherwise: the push buttons
-- ("Button") play the sound file "sound", the buttons of the visual-object screens (GVButton and
-- its kinds) send the audio event "press_sound" of assets/audio/Effects.VSK.
gCurrentDefaultStyle.sound = "sounds/click.ogg"
gCurrentDefaultStyle.press_sound = "click"

function Art(name)
  return "gen/images/" .. name .. ".png"
end

-- A text window: label is a string-table label (or "#" and literal text).
function Caption(t)
  return Text {
    name = t.name or "label", x = t.x or 0, y = t.y or 0, w = t.w, h = t.h,
    label = t.label, flags = t.flags or (kHAlignCenter + kVAlignCenter),
    font = { t.font or kBodyFont, t.size or 18, t.color or kInk },
  }
end

-- A push button with its three looks, the hover and click sounds and a centred caption.
function MenuButton(t)
  return Button {
    name = t.name, x = t.x, y = t.y,
    graphics = { Art("button_up"), Art("button_down"), Art("button_over") },
    sound = "sounds/click.ogg", rolloversound = "sounds/hover.ogg",
    close = t.close, default = t.default, cancel = t.cancel,
    Caption { label = t.label, w = 220, h = 48, font = kHeadingFont, size = 20, color = kLightInk },
  }
end

-- The smaller button of the dialogs' answers.
function DialogButton(t)
  return Button {
    name = t.name, x = t.x, y = t.y,
    graphics = { Art("button_small_up"), Art("button_small_down"), Art("button_small_over") },
    sound = "sounds/click.ogg", rolloversound = "sounds/hover.ogg",
    close = t.close, default = t.default, cancel = t.cancel,
    Caption { label = t.label, w = 170, h = 42, font = kHeadingFont, size = 18, color = kLightInk },
  }
end

-- The dialog panels: 440 wide and 300, 240 or 200 high.
kPanelArt = { [300] = "panel", [240] = "dialog", [200] = "notice" }

-- A dialog panel centred on the screen (or at t.y), with a heading; children follow in t.
function Panel(t)
  local w = 440
  local h = t.h or 300
  local window = {
    name = t.name or "panel", x = kCenter, y = t.y or kCenter, w = w, h = h,
    Bitmap { name = "panelimage", image = Art(kPanelArt[h] or "panel"), x = 0, y = 0, w = w, h = h, alpha = true },
    Caption { name = "heading", label = t.title, x = 0, y = 22, w = w, h = 36, font = kHeadingFont, size = 26 },
  }
  for _, child in ipairs(t) do table.insert(window, child) end
  return Window(window)
end
