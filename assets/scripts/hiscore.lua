-- The hiscores: the ten best scores kept on this computer, with "Clear" (after a question)
-- and "Back".
SetWindowName("hiscores")

function UpdateButtons()
  EnableWindow("clear", CPP_GetScoreCount and CPP_GetScoreCount() > 0)
  EnableWindow("empty", not (CPP_GetScoreCount and CPP_GetScoreCount() > 0))
end

local rows = {
  name = "hiscore", x = 0, y = 0, w = 640, h = 480,
  Caption { name = "topplayers", label = "hiscore_local", x = 0, y = 62, w = 640, h = 28, size = 18 },
  Caption { name = "empty", label = "hiscore_empty", x = 0, y = 200, w = 640, h = 30, size = 18 },
}
for r = 1, 10 do
  local y = 90 + (r - 1) * 28
  table.insert(rows, Caption { name = tostring(r), label = "#", x = 80, y = y, w = 50, h = 26, flags = kHAlignRight + kVAlignCenter })
  table.insert(rows, Caption { name = "name" .. r, label = "#", x = 150, y = y, w = 260, h = 26, flags = kVAlignCenter })
  table.insert(rows, Caption { name = "score" .. r, label = "#", x = 410, y = y, w = 150, h = 26,
                               flags = kHAlignRight + kVAlignCenter })
end

MakeDialog {
  Window {
    name = "hiscorepanel", x = kCenter, y = kCenter, w = 640, h = 480,
    Bitmap { name = "board", image = Art("board"), x = 0, y = 0, w = 640, h = 480, alpha = true },
    Caption { name = "heading", label = "hiscore_title", x = 0, y = 24, w = 640, h = 40, font = kHeadingFont, size = 28 },
    HiscoreWindow(rows),
    DialogButton { name = "clear", label = "hiscore_clear", x = 80, y = 400 },
    DialogButton { name = "back", label = "button_back", x = 390, y = 400, close = true, default = true, cancel = true },
  },
}
UpdateButtons()

SetCommand("clear", function()
  if DisplayDialog({ "scripts/yesno.lua", body = "hiscore_clearconfirm", title = "hiscore_title", name = "clear_dialog" }) == "yes" then
    CPP_Clear()
    UpdateButtons()
  end
end)
