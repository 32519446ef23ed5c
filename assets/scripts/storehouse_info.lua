-- The storehouse popup: the products in store, eight to a page, with a box each; "Sell
-- checked" and "Sell all" sell what orders do not need, "Close" goes back to the level.
SetWindowName("storehouse_info")

local function LabelButton(name, label, x, y, press)
  return GVButton {
    name = name, w = 170, h = 46, xml_anim = "visuals/shoptab", vx = x, vy = y,
    states = { normal = "normal", enter = "hover", leave = "normal" },
    funcs = { press = press },
    GVText { name = name .. "_label", label = label, w = 170, h = 46, vx = 0, vy = 0,
             flags = kHAlignCenter + kVAlignCenter, font = { kHeadingFont, 16, kLightInk } },
  }
end

local function Sold(room)
  PlayEffect("coins")
  DebugOut("storehouse: sold, room " .. tostring(room))
end

local layer = {
  name = "storehouse", x = 0, y = 0, w = 640, h = 480, xml_anim = "visuals/layer",
  GVText { name = "counter_text", w = 600, h = 28, vx = 20, vy = 64, flags = kHAlignCenter + kVAlignCenter,
           font = { kBodyFont, 18, kInk } },
  GVText { name = "SHFull", label = "storehouse_full", w = 600, h = 28, vx = 20, vy = 300,
           flags = kHAlignCenter + kVAlignCenter, font = { kHeadingFont, 18, Color(160, 40, 20) } },
  LabelButton("prev_btn", "storehouse_prev", 20, 250, function() CPP_PrevPage() end),
  LabelButton("next_btn", "storehouse_next", 450, 250, function() CPP_NextPage() end),
  LabelButton("sell_checked_btn", "storehouse_sell_checked", 120, 340, function() Sold(CPP_SaleChecked()) end),
  LabelButton("sell_all_btn", "storehouse_sell_all", 350, 340, function() Sold(CPP_SaleAll()) end),
}
for i = 1, 8 do
  local x = 40 + math.mod(i - 1, 4) * 145
  local y = 100 + math.floor((i - 1) / 4) * 74
  table.insert(layer, GVImage { name = "SHItem_" .. i, w = 48, h = 48, xml_anim = "visuals/storeitem", vx = x, vy = y, scale = 1.5 })
  table.insert(layer, GVText { name = "SHItemText_" .. i, w = 50, h = 28, vx = x + 52, vy = y + 10,
                               flags = kVAlignCenter, font = { kHeadingFont, 18, kInk } })
  table.insert(layer, GVCheckBox {
    name = "SHItemChk_" .. i, w = 32, h = 32, xml_anim = "visuals/check", vx = x + 96, vy = y + 8,
    states = { normal = "normal", normal_ch = "ticked" },
    funcs = { press = function() CPP_CheckBoxPress(i) end, press_ch = function() CPP_CheckBoxPress(i) end },
  })
end

MakeDialog {
  Window {
    name = "storehousepanel", x = kCenter, y = kCenter, w = 640, h = 480,
    Bitmap { name = "board", image = Art("board"), x = 0, y = 0, w = 640, h = 480, alpha = true },
    Caption { name = "heading", label = "storehouse_title", x = 0, y = 20, w = 640, h = 40, font = kHeadingFont, size = 26 },
    GStorehousePopupWnd(layer),
    DialogButton { name = "close", label = "button_close", x = 235, y = 410, close = true, default = true, cancel = true },
  },
}
