-- Quick buy: the stock of gUpgradeName ran out; buy gUpgradeType again for gPrice. With
-- enough money (gCanBuy 1) "Yes" buys (CPP_ApplyQuickBuy) and "No" declines; without it a
-- notice says so. Every way out but a purchase ends the offer (CPP_CancelQuickBuy).
SetWindowName("quick_buy_wnd_modal")
local canBuy = gCanBuy == 1

local panel = {
  name = "quickbuypanel", title = "quick_buy_title", h = 240,
}
if canBuy then
  table.insert(panel, Caption { name = "quickbuytext", label = "#" .. GetString("quick_buy_body", tostring(gPrice or 0)),
                                x = 30, y = 70, w = 380, h = 80 })
  table.insert(panel, DialogButton { name = "yes", label = "button_yes", x = 40, y = 160, default = true })
  table.insert(panel, DialogButton { name = "no", label = "button_no", x = 230, y = 160, cancel = true })
else
  table.insert(panel, Caption { name = "quickbuytext", label = "quick_buy_short", x = 30, y = 70, w = 380, h = 80 })
  table.insert(panel, DialogButton { name = "no", label = "button_ok", x = 135, y = 160, default = true, cancel = true })
end
MakeDialog { Panel(panel) }

SetCommand("yes", function()
  if CPP_ApplyQuickBuy then CPP_ApplyQuickBuy() end
  DebugOut("quick buy: bought " .. tostring(gUpgradeName))
  CloseWindow("yes")
end)
SetCommand("no", function()
  if CPP_CancelQuickBuy then CPP_CancelQuickBuy() end
  DebugOut("quick buy: declined " .. tostring(gUpgradeName))
  CloseWindow("no")
end)
