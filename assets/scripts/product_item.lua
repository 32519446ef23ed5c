-- One product of the products bar, made from productItemParamsData (product_type, product_cnt).
-- The bar adopts the window named "product_bar_item_<product>".
local product = productItemParamsData or {}
local name = product.product_type or ""

GProductsBarItem {
  name = "product_bar_item_" .. name,
  xml_anim = "visuals/product_item",
  x = 0, y = 0, w = 64, h = 50,
  GVImage { name = "product_icon", xml_anim = "visuals/product_icon", vx = 0, vy = 0 },
  GVText { name = "product_text_shadow", label = "", vx = 33, vy = 31, w = 30, h = 18, font = { "arial", 14 } },
  GVText { name = "product_text", label = "", vx = 32, vy = 30, w = 30, h = 18, font = { "arial", 14 } },
}()
