-- The bouquet screen: a customer's delivered flowers lie on the table; the player picks a
-- vase from the shelf, clicks the flowers into it, drags them in the vase to turn and lift
-- them, may tie on one decoration, then sells the bouquet (it is photographed into the
-- gallery) or goes back to the level. Opened from a level with gFromGame = 1 and
-- gBunchFlowersData (the order); from the gallery with gFromGame ~= 1 for the selected bouquet.
SetWindowName("bunch")

local function Pic(name) return "gen/images/" .. name .. ".png" end
local kFromGame = gFromGame == 1
local order = (kFromGame and gBunchFlowersData) or {}
local kOrderId = order.order_id or 0

-- Where things stand (screen pixels; every layer covers the whole screen).
local kVaseSpot = { 410, 515 }     -- a chosen vase stands here (the bottom of its middle)
local kVaseMouth = { 410, 360 }    -- flowers in the vase turn about this point (their stems end inside)
local kDecorSpot = { 410, 445 }    -- a decoration is tied round the vase here

-- The items, made afresh for every opening (the screen writes into them). A flower lies on
-- the table at "pos" and stands in the vase at "pos2"; a vase waits on the shelf at "pos".
local function BunchObjects()
  local function Flower(name, y)
    return { xml = "visuals/bunch_" .. name, name = name, anim_state = "lying", anim_state2 = "standing",
             pos = { 40, y }, pos2 = kVaseMouth }
  end
  local function Vase(name, x, poise)
    return { xml = "visuals/bunch_vase_" .. name, name = "vase_" .. name, anim_state = "shelf",
             anim_state2 = "chosen", pos = { x, 300 }, pos2 = kVaseSpot, poise = poise }
  end
  local function Decor(name, id, poise, dy)
    return { xml = "visuals/bunch_" .. name, name = name, anim_state = "normal", id = id, poise = poise,
             pos = { kDecorSpot[1], kDecorSpot[2] + dy }, z = 5 }
  end
  return {
    flowers = { rose = Flower("rose", 486), tulip = Flower("tulip", 530), daisy = Flower("daisy", 574) },
    -- Poise out of the client's 1000 (the best vase gives 200, a tenth of it is a star).
    vases = { glass = Vase("glass", 600, 100), clay = Vase("clay", 675, 0), jug = Vase("jug", 750, 50) },
    accessories = { ribbon = Decor("ribbon", 1, 60, 0), bow = Decor("bow", 2, 80, -60), lace = Decor("lace", 3, 40, 30) },
  }
end
gBunchObjectsInitData = BunchObjects()

local kDecors = { "ribbon", "bow", "lace" }

local function GVCaption(name, label, vx, vy, w, size, color)
  return GVText {
    name = name, label = label, vx = vx, vy = vy, w = w, h = 28, flags = kHAlignCenter + kVAlignCenter,
    font = { kHeadingFont, size or 16, color or kLightInk },
  }
end

local function Button(name, vx, vy, press)
  return GVButton {
    name = name, xml_anim = "visuals/hud_button", vx = vx, vy = vy,
    states = { normal = "normal", enter = "enter", leave = "leave", press = "press", disable = "disable" },
    funcs = { press = press },
  }
end

local function Close(value)
  CloseWindow(value)
end

-- Sell: the flowers left out go back to the order's leftovers, the bouquet goes to the
-- gallery, and the order is sold with the customer's new mood.
local function Ready()
  if kFromGame then
    CPP_OnSellBouquet()
    CPP_SaveBunchToGallery()
    DebugOut("bunch: sold the bouquet of order " .. tostring(kOrderId))
    if CPP_OnSellOrder then CPP_OnSellOrder(kOrderId) end
  else
    CPP_SaveBunchToGallery()
    DebugOut("bunch: saved the gallery bouquet")
  end
  Close("ready")
end

local function Cancel()
  CPP_OnCancelBunch()
  DebugOut("bunch: back without a bouquet")
  Close("cancel")
end

-- A decoration's button ties it round the vase (the one there goes back to stock).
local function TieOn(name)
  return function() CPP_CreateAccessory(name, 0) end
end

local function Layer(name) return GSeparateLayer { name = name, x = 0, y = 0, w = 800, h = 600 } end

local screen = {
  name = "bunch_wnd", x = 0, y = 0, w = 800, h = 600, xml_anim = "visuals/hud_layer", draw_delay = 40,
  gvmanager_layer_name = "bunch_items_layer",
  GVImage { name = "client_face", xml_anim = "visuals/bunch_face", vx = 62, vy = 62, scale = 3 },
  GVImage { name = "client_poise", xml_anim = "visuals/bunch_stars", vx = 16, vy = 180, scale = 0.85 },
  GVText { name = "bonus_money_lbl", label = "#", vx = 560, vy = 60, w = 230, h = 28,
           flags = kHAlignCenter + kVAlignCenter, font = { kHeadingFont, 18, kInk } },
  -- What the sale pays as the bouquet stands (game mode).
  GVText { name = "bunch_price", label = "#", vx = 560, vy = 449, w = 230, h = 28,
           flags = kHAlignCenter + kVAlignCenter, font = { kHeadingFont, 18, kInk } },
  Button("arrange_button", 566, 480, function() CPP_AutoArrangeBunch() end),
  GVCaption("arrange_label", "bunch_arrange", 566, 486, 104),
  Button("ready_button", 684, 480, Ready),
  GVCaption("ready_label", kFromGame and "bunch_sell" or "bunch_save", 684, 486, 104),
  Button("cancel_button", 684, 536, Cancel),
  GVCaption("cancel_label", "bunch_back", 684, 542, 104),
  GVCaption("decor_heading", "bunch_decorations", 560, 352, 230, 14, kInk),
  -- The flowers lie on the tables, stand in the bouquet layer, and the vases and decorations
  -- (the item layer) are drawn over the stems.
  Layer("bunch_flowers_table_layer_1"),
  Layer("bunch_flowers_table_layer_2"),
  Layer("bunch_flowers_table_layer_3"),
  Layer("bunch_flowers_layer"),
  Layer("bunch_items_layer"),
}
for i, name in ipairs(kDecors) do
  local x = 598 + (i - 1) * 77
  table.insert(screen, GVButton {
    name = "accessory_button_" .. name, xml_anim = "visuals/bunch_" .. name, vx = x, vy = 392, scale = 0.7,
    states = { normal = "normal", enter = "enter", leave = "leave", press = "press", disable = "disable" },
    funcs = { press = TieOn(name) },
  })
  table.insert(screen, GVText {
    name = "accessory_text_" .. name, label = "#", vx = x - 20, vy = 412, w = 40, h = 24,
    flags = kHAlignCenter + kVAlignCenter, font = { kHeadingFont, 14, kInk },
  })
end

-- Whom the bouquet is for, by the customer's type.
local client = order.client and order.client.type_name and ("bunch_for_" .. order.client.type_name)
MakeDialog {
  Window {
    name = "bunchpanel", x = 0, y = 0, w = 800, h = 600,
    Bitmap { name = "bunch_back", image = Pic("bunch_bg"), x = 0, y = 0, w = 800, h = 600 },
    Caption { name = "bunch_heading", label = "bunch_title", x = 220, y = 4, w = 360, h = 38, font = kHeadingFont,
              size = 24, color = kLightInk },
    Caption { name = "bunch_client", label = client or "bunch_gallery_client", x = 10, y = 8, w = 200, h = 30,
              size = 16, color = kLightInk },
    Caption { name = "bunch_hint", label = "bunch_hint", x = 230, y = 56, w = 320, h = 60, size = 15 },
    GBunchWnd(screen),
  },
}

DebugOut("bunch: opened for " .. (kFromGame and ("order " .. tostring(kOrderId)) or "the gallery"))
