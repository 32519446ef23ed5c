-- One product of the products bar, made from productItemParamsData (product_type, product_cnt).
-- The bar adopts the window named "product_bar_item_<product>".
local product = productItemParamsData or {}
local name = product.product_type or ""

GProductsBarItem {
  name = "product_bar_item_" .. name,
  xml_anim = "visuals/product_item",
  x = 0, y = 0, w = 64, h = 50,
  GVImage { name = "product_icon", xml_anim = "visuals/product_icon", vx = 4, vy = 9, states = { normal = name } },
  GVText { name = "product_text_shadow", label = "", vx = 33, vy = 31, w = 30, h = 18, font = { "fonts/default.mvec", 14, Color(255, 253, 240) } },
  GVText { name = "product_text", label = "", vx = 32, vy = 30, w = 30, h = 18, font = { "fonts/default.mvec", 14, Color(58, 40, 14) } },
}()
