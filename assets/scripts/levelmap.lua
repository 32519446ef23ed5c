-- The level map: the brook's meadow with a button per level, its number under it. Completed
-- levels show a tick and their best score on hover, the next level is open, later ones are
-- locked. A press on an open level leaves its number in gMapChoice and closes the map with
-- "play".
if SwitchMusic then SwitchMusic("music_map") end

local function OpenLevel(level)
  return function()
    gMapChoice = level
    gReturnValue = "play"
    PostMessage(CreateNamedMessage(kCloseWindow, "levelmap"))
  end
end

-- A level's place on the map, from the level list (a row at the foot when it names none).
local function ButtonPlace(level)
  local entry = LevelList[level]
  return type(entry) == "table" and type(entry.map) == "table" and entry.map or { x = 40 + 70 * level, y = 520 }
end

local function LevelButton(level)
  local place = ButtonPlace(level)
  local t = {
    name = "map_level_button" .. level, x = 0, y = 0, w = 64, h = 64, xml_anim = "visuals/mapnode",
    vx = place.x, vy = place.y, level_num = level, level_score = LevelBestScore(level),
    press_sound = "click_ok",  -- a level to play; a locked one gives the plain click
  }
  if IsLevelCompleted(level) then
    t.states = { normal = "done", enter = "done_hover", leave = "done", press = "done" }
    t.funcs = { press = OpenLevel(level) }
  elseif IsLevelOpen(level) then
    t.states = { normal = "normal", enter = "hover", leave = "normal", press = "normal" }
    t.funcs = { press = OpenLevel(level) }
  else
    t.states = { normal = "locked", enter = "locked", leave = "locked", press = "locked" }
    t.press_sound = nil
  end
  return GMapItem(t)
end

local function LevelNumber(level)
  local place = ButtonPlace(level)
  return GVText {
    name = "map_level_number" .. level, label = "#" .. tostring(level), vx = place.x, vy = place.y + 64,
    w = 64, h = 24, flags = kHAlignCenter + kVAlignCenter, font = { kHeadingFont, 20, Color(60, 96, 30) },
  }
end

local map = {
  name = "map", x = 0, y = 0, w = kScreenWidth, h = kScreenHeight, xml_anim = "visuals/layer",
}
for level = 1, kLevelCount do
  table.insert(map, LevelButton(level))
  table.insert(map, LevelNumber(level))
end
-- The hover popup of a completed level: inside the map, so that the map finds it when it is
-- made, and after the buttons, so that it is drawn over them.
table.insert(map, GVShopPopup {
  name = "level_popup_hint", x = 0, y = 0, w = 220, h = 64, xml_anim = "visuals/hint", vx = 0, vy = 0,
  hinttextcontrol = "level_popup_title", cnt_hinttextcontrol = "level_popup_score", fade_time = 200, wait_time = 0,
  GVText { name = "level_popup_title", w = 200, h = 24, vx = 10, vy = 6, flags = kHAlignCenter + kVAlignCenter,
           font = { kHeadingFont, 16, kInk } },
  GVText { name = "level_popup_score", w = 200, h = 24, vx = 10, vy = 32, flags = kHAlignCenter + kVAlignCenter,
           font = { kBodyFont, 16, kInk } },
})

MakeDialog {
  Bitmap { name = "background", image = Art("map"), x = 0, y = 0, w = kScreenWidth, h = kScreenHeight },
  Caption { name = "heading", label = "map_title", x = 0, y = 20, w = kScreenWidth, h = 50,
          font = kHeadingFont, size = 36, color = Color(60, 96, 30) },
  -- Under the heading, clear of the trees.
  Caption { name = "money", label = "#" .. GetString("map_money", tostring(GetMoney())), x = 200, y = 70, w = 400, h = 30,
          size = 20 },
  GMapWnd(map),
  -- The map's own timer only guards its input: this empty layer's redraws show the buttons'
  -- hover and the popup's fade.
  GVInterfaceLayer { name = "map_redraw", x = 0, y = 0, w = 0, h = 0, xml_anim = "visuals/layer", draw_delay = 40 },
  MenuButton { name = "menu", label = "map_menu", x = 560, y = 530, close = true, cancel = true },
}
