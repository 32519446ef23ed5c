-- The result of a won level: the values count up one after the other, then the star glows and
-- the medal of the result fades in: the highest of the level's marks (LevelMedals: bronze,
-- silver, gold) the money reached; bronze for any won level. "Continue" opens the shop and
-- then returns to the level map; after the last level it leads to the ending instead (no
-- level is left to shop for).
SetWindowName("level_stats")

local function Medal()
  local m = LevelMedals
  if not m then return LevelResult == "expert" and "gold" or "bronze" end
  local money = m.money or 0
  if m.gold and money >= m.gold then return "gold" end
  if m.silver and money >= m.silver then return "silver" end
  return "bronze"
end

local kRows = {
  { "orders_done_val", "result_orders_done" },
  { "products_sold_val", "result_products_sold" },
  { "fee_val", "result_fee" },
  { "harvest_bonuses_val", "result_harvest_bonuses" },
  { "upfront_bonuses_val", "result_upfront_bonuses" },
  { "game_bonuses_val", "result_game_bonuses" },
  { "timebonuses_val", "result_time_bonuses" },
  { "money_lost_val", "result_money_lost" },
  { "money_earned_val", "result_money_earned" },
}

local values = { name = "values", x = 0, y = 0, w = 640, h = 480, anim_delay = 30 }
for i, row in ipairs(kRows) do
  local y = 76 + (i - 1) * 30
  table.insert(values, Caption { name = row[1] .. "_label", label = row[2], x = 40, y = y, w = 300, h = 28, flags = kVAlignCenter })
  table.insert(values, Caption { name = row[1], label = "#", x = 300, y = y, w = 120, h = 28,
                                 flags = kHAlignRight + kVAlignCenter })
end
table.insert(values, Bitmap { name = "star_glow", image = Art("starglow"), x = 440, y = 110, w = 160, h = 160, alpha = true })
table.insert(values, Bitmap { name = "medal_img", image = Art("medal_" .. Medal()), x = 472, y = 130, w = 96, h = 120, alpha = true })

MakeDialog {
  Window {
    name = "resultpanel", x = kCenter, y = kCenter, w = 640, h = 480,
    Bitmap { name = "board", image = Art("board"), x = 0, y = 0, w = 640, h = 480, alpha = true },
    Caption { name = "heading", label = "result_won_title", x = 0, y = 24, w = 640, h = 40, font = kHeadingFont, size = 28 },
    Caption { name = "medal_name", label = "result_medal_" .. Medal(), x = 420, y = 270, w = 200, h = 30, font = kHeadingFont, size = 20 },
    GLevelStatsValues(values),
    MenuButton { name = "continue", label = "result_continue", x = 210, y = 400, default = true },
  },
}
EnableWindow("star_glow", false)

SetCommand("continue", function()
  DebugOut("result: " .. tostring(LevelResult) .. ", medal " .. Medal())
  -- The player's total joins the local hiscores (one entry a player, the best kept).
  local guru = LevelGuru or {}
  if CPP_StatisticKeepScore then
    CPP_StatisticKeepScore(GetTotalScore(), LevelResult == "expert" and 1 or 0, guru.guru1 or 0, guru.guru2 or 0)
  end
  if IsLastLevel(gLevelNum) then
    CloseLevelScreen("ending")
    return
  end
  DoModal("scripts/shop.lua")
  -- The money left after the shop is the savings and the next level's money.
  if CPP_LeaveLevelResult then CPP_LeaveLevelResult() end
  CloseLevelScreen("next")
end)
