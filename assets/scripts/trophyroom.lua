-- The trophy room: a cup for each trophy of kTrophies, gold once the player reached it; the
-- hover hint tells what it takes.
SetWindowName("trophyroom")
getReachedTrophies()

local room = { name = "room", x = 0, y = 0, w = 640, h = 480, xml_anim = "visuals/layer" }
for i, trophy in ipairs(kTrophies) do
  local reached = gGlobalPlayerInfo.trophies[trophy.name] == 1
  local x = 80 + (i - 1) * 180
  table.insert(room, GTrophyItem {
    name = "trophy_button" .. i, w = 80, h = 96, xml_anim = "visuals/trophy", vx = x, vy = 130,
    trophy = trophy.name, trophy_hint = "trophy_" .. trophy.name .. "_hint", trophy_req_amount = trophy.amount or 0,
    states = reached and { normal = "normal", enter = "hover", leave = "normal" }
                     or { normal = "locked", enter = "locked", leave = "locked" },
    GVPopupHint {
      name = "trophy_hint_" .. trophy.name, w = 220, h = 64, xml_anim = "visuals/hint", vx = -70, vy = 110,
      hinttextcontrol = "trophy_hint_text_" .. trophy.name, fade_time = 200, wait_time = 0,
      GVText { name = "trophy_hint_text_" .. trophy.name, w = 200, h = 54, vx = 10, vy = 5,
               flags = kHAlignCenter + kVAlignCenter, font = { kBodyFont, 15, kInk } },
    },
  })
  table.insert(room, GVText { name = "trophy_name" .. i, label = "trophy_" .. trophy.name, w = 180, h = 30,
                              vx = x - 50, vy = 240, flags = kHAlignCenter + kVAlignCenter,
                              font = { kHeadingFont, 16, kInk } })
end

MakeDialog {
  Window {
    name = "trophypanel", x = kCenter, y = kCenter, w = 640, h = 480,
    Bitmap { name = "board", image = Art("board"), x = 0, y = 0, w = 640, h = 480, alpha = true },
    Caption { name = "heading", label = "trophies_title", x = 0, y = 24, w = 640, h = 40, font = kHeadingFont, size = 28 },
    GTrophyRoomWnd(room),
    DialogButton { name = "back", label = "button_back", x = 235, y = 405, close = true, default = true, cancel = true },
  },
}
