-- The shop: six slots of the chosen category's offers with their pictures, what they do and
-- their prices, the player's money, two category tabs, a line when a tab has nothing left to
-- buy, and "Done". A press on an affordable offer asks before it buys; an
-- object that must be placed closes the shop.
SetWindowName("shop")
SwitchMusic("music_shop")

local kSlots = 6

local function Buy(id)
  return function()
    if CPP_BtnPressed(id) ~= 1 then return end
    local body = "#" .. GetString("shop_confirm", GetString(gUpgradeType or ""), tostring(gPrice or 0))
    if gCanBuy ~= 1 then
      DisplayDialog({ "scripts/yesno.lua", body = "shop_cannot_afford", title = "shop_title", name = "shop_dialog" })
      return
    end
    if DisplayDialog({ "scripts/yesno.lua", body = body, title = "shop_title", name = "shop_dialog" }) == "yes" then
      PlayEffect("shop_buy")
      DebugOut("shop: bought " .. tostring(gUpgradeName))
      if CPP_OnBuyItem(id) then
        gReturnValue = "placing"
        PostMessage(CreateNamedMessage(kCloseWindow, "shop"))
      end
    end
  end
end

-- A slot: the offer's name, the line on what it does, its picture, its price and "Buy".
local function Slot(id)
  local x = 15 + math.mod(id, 3) * 205
  local y = 92 + math.floor(id / 3) * 134
  return GShopWndItem {
    name = "item_" .. id, id = id, x = 0, y = 0, w = 190, h = 124, xml_anim = "visuals/shopslot", vx = x, vy = y,
    states = { normal = "old_item" },
    GVText { name = "item_text_" .. id, w = 190, h = 24, vx = 0, vy = 4, flags = kHAlignCenter + kVAlignCenter,
             font = { kHeadingFont, 16, kInk } },
    GVText { name = "item_info_" .. id, w = 182, h = 20, vx = 4, vy = 26, flags = kHAlignCenter + kVAlignCenter,
             font = { kBodyFont, 12, kInk } },
    GVImage { name = "item_icon_" .. id, w = 64, h = 64, xml_anim = "visuals/shopicon", vx = 12, vy = 50 },
    -- The shop centres the price on this point (its text anchor is the middle).
    GVText { name = "item_price_" .. id, w = 100, h = 30, vx = 132, vy = 62, flags = kHAlignCenter + kVAlignCenter,
             font = { kBodyFont, 18, kInk } },
    GVButton {
      name = "item_button_" .. id, w = 102, h = 28, xml_anim = "visuals/shopitem", vx = 82, vy = 84, scale = 0.6,
      states = { enter = "hover", leave = "tablet_normal" },
      funcs = { press = Buy(id) },
      GVText { name = "item_buybtn_text_" .. id, label = "shop_buy", w = 170, h = 46, vx = 0, vy = 0,
               flags = kHAlignCenter + kVAlignCenter, font = { kHeadingFont, 26, kLightInk } },
    },
  }
end

local function Tab(category, label, x)
  return GVButton {
    name = "category_" .. category, w = 170, h = 46, xml_anim = "visuals/shoptab", vx = x, vy = 50,
    states = { normal = "tab_old", enter = "hover", leave = "tab_old" },
    funcs = { press = function() CPP_OnCategoryButton(category, false) end },
    GVText { name = "category_label_" .. category, label = label, w = 170, h = 46, vx = 0, vy = 0,
             flags = kHAlignCenter + kVAlignCenter, font = { kHeadingFont, 18, kLightInk } },
  }
end

local layer = {
  name = "shopwnd", x = 0, y = 0, w = 640, h = 480, xml_anim = "visuals/layer",
  Tab(0, "shop_tab_helpers", 120),
  Tab(1, "shop_tab_garden", 350),
  GVText { name = "shop_empty", label = "shop_nothing_left", w = 600, h = 40, vx = 20, vy = 200,
           flags = kHAlignCenter + kVAlignCenter, font = { kHeadingFont, 20, kInk } },
  GVText { name = "money_balance", w = 600, h = 30, vx = 20, vy = 390, flags = kHAlignCenter + kVAlignCenter,
           font = { kHeadingFont, 20, kInk } },
}
for id = 0, kSlots - 1 do table.insert(layer, Slot(id)) end
for id = 0, kSlots - 1 do
  table.insert(layer, GVShopPopup {
    name = "item_popup_" .. id, w = 220, h = 64, xml_anim = "visuals/hint",
    vx = 0 + math.mod(id, 3) * 205, vy = 40 + math.floor(id / 3) * 134,
    hinttextcontrol = "item_popup_text_" .. id, cnt_hinttextcontrol = "item_popup_count_" .. id,
    fade_time = 200, wait_time = 300,
    GVText { name = "item_popup_text_" .. id, w = 200, h = 30, vx = 10, vy = 4, flags = kHAlignCenter + kVAlignCenter,
             font = { kBodyFont, 15, kInk } },
    GVText { name = "item_popup_count_" .. id, w = 200, h = 24, vx = 10, vy = 34, flags = kHAlignCenter + kVAlignCenter,
             font = { kBodyFont, 15, kInk } },
  })
end

MakeDialog {
  Window {
    name = "shoppanel", x = kCenter, y = kCenter, w = 640, h = 480,
    Bitmap { name = "board", image = Art("board"), x = 0, y = 0, w = 640, h = 480, alpha = true },
    Caption { name = "heading", label = "shop_title", x = 0, y = 8, w = 640, h = 36, font = kHeadingFont, size = 26 },
    GShopWnd(layer),
    DialogButton { name = "done", label = "shop_done", x = 235, y = 420, close = true, default = true, cancel = true },
  },
}
