-- The order a customer has just given (by phone): who asks, what they want and what it pays,
-- from orderItemParamsData (the order's Lua table). "OK" (Enter or Esc) goes back to the level.
SetWindowName("order_info")
local order = orderItemParamsData or {}
local client = order.client or {}

local function Filled(label, a, b)
  return "#" .. GetString(label, a or "", b or "")
end

local panel = {
  name = "orderpanel", title = "order_info_title", h = 300,
  Caption { name = "client", label = Filled("order_info_client", client.name or client.type_name or ""),
            x = 30, y = 64, w = 380, h = 28 },
}
local products = order.products or {}
for i = 1, math.min(table.getn(products), 4) do
  local product = products[i]
  table.insert(panel, Caption { name = "product_" .. i, label = Filled("order_info_product", product.name, tostring(product.val or 0)),
                                x = 30, y = 96 + (i - 1) * 26, w = 380, h = 26 })
end
table.insert(panel, Caption { name = "money", label = Filled("order_info_money", tostring(order.money or 0)),
                              x = 30, y = 204, w = 380, h = 28, font = kHeadingFont })
table.insert(panel, DialogButton { name = "ok", label = "button_ok", x = 135, y = 240, close = true, default = true, cancel = true })
MakeDialog { Panel(panel) }
DebugOut("order info: order " .. tostring(order.order_id))
