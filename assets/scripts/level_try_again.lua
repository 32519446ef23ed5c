-- The result of a level whose goal was missed: what was done and earned, with "Try again" and
-- "Map".
SetWindowName("level_try_again")

local kRows = {
  { "orders_done_val", "result_orders_done" },
  -- Each time a call rang out, and each time a customer gave up waiting (an order comes back
  -- after it was lost and may be lost again).
  { "missed_calls_val", "result_missed_calls" },
  { "customers_lost_val", "result_orders_lost" },
  { "products_sold_val", "result_products_sold" },
  { "fee_val", "result_fee" },
  { "money_earned_val", "result_money_earned" },
}

local values = { name = "values", x = 0, y = 0, w = 640, h = 480, anim_delay = 30 }
for i, row in ipairs(kRows) do
  local y = 110 + (i - 1) * 34
  table.insert(values, Caption { name = row[1] .. "_label", label = row[2], x = 90, y = y, w = 300, h = 30, flags = kVAlignCenter })
  table.insert(values, Caption { name = row[1], label = "#", x = 390, y = y, w = 160, h = 30,
                                 flags = kHAlignRight + kVAlignCenter })
end

MakeDialog {
  Window {
    name = "resultpanel", x = kCenter, y = kCenter, w = 640, h = 480,
    Bitmap { name = "board", image = Art("board"), x = 0, y = 0, w = 640, h = 480, alpha = true },
    Caption { name = "heading", label = "result_lost_title", x = 0, y = 24, w = 640, h = 40, font = kHeadingFont, size = 28 },
    Caption { name = "advice", label = "result_lost_body", x = 60, y = 64, w = 520, h = 40 },
    GLevelTryAgainValues(values),
    MenuButton { name = "retry", label = "result_retry", x = 80, y = 400, default = true },
    MenuButton { name = "map", label = "result_map", x = 340, y = 400, cancel = true },
  },
}

SetCommand("retry", function() CloseLevelScreen("retry") end)
SetCommand("map", function() CloseLevelScreen("map") end)
