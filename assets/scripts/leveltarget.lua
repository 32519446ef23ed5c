-- The goal of the level, shown by the level window when the level is loaded
-- (leveltarget_data: goal, expert, guru2 and the preview picture). "Start" (Enter or Esc)
-- begins play.
SetWindowName("leveltarget")
local data = leveltarget_data or {}
local function Pic(name) return "gen/images/" .. name .. ".png" end
local kBold = "gen/fonts/bold.mvec"
local kDark = Color(58, 40, 14)

local function Filled(label, value)
  return "#" .. GetString(label, tostring(value or 0))
end

MakeDialog {
  Window {
    name = "targetpanel", x = kCenter, y = kCenter, w = 360, h = 220,
    Bitmap { name = "targetback", image = Pic("goal_panel"), x = 0, y = 0, w = 360, h = 220, alpha = true },
    Text { name = "targettitle", label = Filled("leveltarget_title", gLevelNum), x = 0, y = 18, w = 360, h = 36,
           flags = kHAlignCenter + kVAlignCenter, font = { kBold, 26, kDark } },
    Text { name = "targetgoal", label = Filled("leveltarget_goal", data.goal), x = 20, y = 70, w = 320, h = 30,
           flags = kHAlignCenter + kVAlignCenter, font = { kBold, 18, kDark } },
    Text { name = "targetexpert", label = Filled("leveltarget_expert", data.expert), x = 20, y = 104, w = 320, h = 30,
           flags = kHAlignCenter + kVAlignCenter, font = { "fonts/default.mvec", 16, kDark } },
    Button {
      name = "start", x = 128, y = 156, default = true, cancel = true,
      graphics = { Pic("hud_btn_up"), Pic("hud_btn_down"), Pic("hud_btn_over") },
      Text { name = "startlabel", label = "leveltarget_start", w = 104, h = 36,
             flags = kHAlignCenter + kVAlignCenter, font = { kBold, 18, Color(255, 253, 240) } },
    },
  },
}

SetCommand("start", function()
  CloseWindow("start")
  if CPP_ShopDone then CPP_ShopDone() end
end)
