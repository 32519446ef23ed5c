-- The bouquet screen's test layout: the item descriptions (made afresh for every opening, as
-- the screen writes into them) and the screen with its layers and controls.
function BunchData()
  return {
    flowers = {
      rose = { xml = 'bitem', name = 'rose', anim_state = 'lying', anim_state2 = 'standing', pos = { 100, 300 } },
      tulip = { xml = 'bitem', name = 'tulip', pos = { 200, 300 } },
      lily = { xml = 'bitem', name = 'lily', pos = { 300, 300 } },
      daisy = { name = 'daisy', pos = { 50, 50 } },
    },
    vases = {
      glass = { xml = 'bitem', name = 'glass', pos = { 400, 100 }, pos2 = { 400, 420 }, poise = 40 },
      clay = { xml = 'bitem', name = 'clay', pos = { 460, 100 }, pos2 = { 460, 420 }, poise = -50 },
      tin = { xml = 'bitem', name = 'tin', pos = { 520, 100 }, pos2 = { -1000, -1000 } },
    },
    accessories = {
      bow = { xml = 'bitem', name = 'bow', id = 1, poise = 30, pos = { 600, 100 }, z = 5 },
      ribbon = { xml = 'bitem', name = 'ribbon', id = 2, poise = 40, pos = { 640, 100 }, vlayer = 'bunch_flowers_layer' },
      pearl = { name = 'pearl', id = 3 },
    },
  }
end

function Layer(name) return GSeparateLayer{ name = name, w = 800, h = 600 } end

function BunchScreen(extra, data)
  gBunchObjectsInitData = data or BunchData()
  local t = { name = 'bunch', w = 800, h = 600, gvmanager_layer_name = 'items',
    Layer('items'), Layer('bunch_flowers_table_layer_1'), Layer('bunch_flowers_table_layer_2'),
    Layer('bunch_flowers_layer'),
    GVButton{ name = 'ready_button', xml_anim = 'bitem', x = 700, y = 500 },
    GVButton{ name = 'arrange_button', xml_anim = 'bitem', x = 740, y = 500 },
    GVButton{ name = 'buy_decors_btn', xml_anim = 'bitem', x = 760, y = 540 },
    GVImage{ name = 'client_face', xml_anim = 'face', x = 10, y = 10 },
    GVImage{ name = 'client_poise', xml_anim = 'stars', x = 60, y = 10 },
    GVText{ name = 'bonus_money_lbl', w = 100, h = 20, font = { 'arial', 14 } },
    GVText{ name = 'bunch_price', w = 100, h = 20, font = { 'arial', 14 } },
    GVButton{ name = 'accessory_button_bow', xml_anim = 'bitem', x = 700, y = 10 },
    GVText{ name = 'accessory_text_bow', w = 40, h = 20, font = { 'arial', 14 } },
    GVButton{ name = 'accessory_button_ribbon', xml_anim = 'bitem', x = 740, y = 10 },
    GVText{ name = 'accessory_text_ribbon', w = 40, h = 20, font = { 'arial', 14 } },
  }
  for k, v in pairs(extra or {}) do t[k] = v end
  return GBunchWnd(t)()
end
