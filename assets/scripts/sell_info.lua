-- Sale mode: the object on offer (gUpgradeType) for gPrice, what the sale pays (gAdditionalMoney,
-- the object's own sale value, is not paid by it and not shown). "Yes" (Enter) sells it, "No"
-- (Esc) keeps it; either answer goes to CPP_OnOkSellBtn.
SetWindowName("sell_info")
local price = gPrice or 0

MakeDialog {
  Panel {
    name = "sellinfopanel", title = "sell_title", h = 240,
    Caption { name = "sellinfotext", label = "#" .. GetString("sell_info_body", tostring(price)), x = 30, y = 70, w = 380, h = 80 },
    DialogButton { name = "yes", label = "button_yes", x = 40, y = 160, default = true },
    DialogButton { name = "no", label = "button_no", x = 230, y = 160, cancel = true },
  },
}
RegisterHotkey("@y", "yes")
RegisterHotkey("@n", "no")

local function Answer(answer)
  return function()
    local result = CPP_OnOkSellBtn and CPP_OnOkSellBtn(answer) or 0
    DebugOut(string.format("sell: answer %d, result %s", answer, tostring(result)))
    CloseWindow(answer == 1 and "yes" or "no")
  end
end
SetCommand("yes", Answer(1))
SetCommand("no", Answer(0))
