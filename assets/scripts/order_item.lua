-- One order of the orders bar, made from orderItemParamsData (the order's Lua table). The bar
-- adopts the window named "orders_bar_item_<id>"; every part is looked up by its name, so a
-- part left out is simply not shown.
local order = orderItemParamsData or {}
local id = order.order_id or 0
local products = order.products or {}
local count = table.getn(products)

local item = {
  name = "orders_bar_item_" .. id,
  order_id = id,
  autosell_delay = gOrderAutosellDelay or 30,
  xml_anim = "visuals/order_item",
  x = 0, y = 0, w = 160, h = 64,
  GVImage { name = "order_hearts", xml_anim = "visuals/order_hearts", vx = 8, vy = 4 },
  GVButton {
    name = "sell_order_btn", xml_anim = "visuals/order_sell", vx = 120, vy = 30,
    states = { normal = "normal", disable = "disable" },
    -- A bouquet order is sold from the bouquet screen.
    funcs = { press = function()
      if order.bouquet == 1 and CPP_ShowBunchWnd then CPP_ShowBunchWnd(id) else CPP_OnSellOrder(id) end
    end },
  },
  GVButton {
    name = "order_pacifier_btn", xml_anim = "visuals/order_pacifier", vx = 120, vy = 4,
    funcs = { press = function() CPP_OnOrderPacifier(id, order.is_drive_up == 1 and 2 or 1) end },
  },
  GVImage { name = "order_pacifier_progressbar", xml_anim = "visuals/order_timer", vx = 140, vy = 4 },
}

-- Each product line: the product's picture, its tick when delivered and the count still
-- missing. The bar turns the "product_ico_pot_" icon (which also shows the product's popup on
-- hover) blank once nothing is missing; the picture under it stays, so a ready order still
-- shows what it holds.
for i = 1, count do
  local product = products[i]
  local x = 8 + (i - 1) * 36
  table.insert(item, GVImage {
    name = "product_pic_" .. product.name, xml_anim = "visuals/order_product", vx = x, vy = 24,
    states = { normal = "pot_" .. product.name },
  })
  table.insert(item, GVOrderInfoImage {
    name = "product_ico_pot_" .. product.name, product = product.name,
    xml_anim = "visuals/order_product", vx = x, vy = 24,
  })
  table.insert(item, GVImage { name = "product_chk_" .. product.name, xml_anim = "visuals/order_check", vx = x + 20, vy = 24 })
  table.insert(item, GVText {
    name = "product_val_" .. product.name, label = "", vx = x + 20, vy = 40, w = 16, h = 16,
    font = { "fonts/default.mvec", 12, Color(58, 40, 14) },
  })
end

GOrdersBarItem(item)()
