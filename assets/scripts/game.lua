-- The level screen: the playfield (GGameCtrl draws the level's ground and objects) and
-- the HUD over it: the money, the goal bar and the time along the top, the orders down the
-- left, the products still wanted, the seed in hand and the buttons along the bottom. The
-- level window loads the level gLevelNum names. Pictures come from assets-src/art (the build
-- rasterises them into gen/images/ and, for the names the game asks for by path, into
-- status_bar/ and flowers_bar/).
if SwitchMusic then SwitchMusic("music_level") end
local function Pic(name) return "gen/images/" .. name .. ".png" end
local kFont = "fonts/default.mvec"
local kBold = "gen/fonts/bold.mvec"
local kDark = Color(58, 40, 14)
local kLight = Color(255, 253, 240)

local function Label(t)
  return Text {
    name = t.name, x = t.x, y = t.y, w = t.w, h = t.h, label = t.label or "#",
    flags = t.flags or (kHAlignCenter + kVAlignCenter),
    font = { t.font or kBold, t.size or 18, t.color or kDark },
  }
end

-- A push button of the bottom bar: a GV button with the bar's look and a caption over it.
local function BarButton(t)
  return GVBlinkButton {
    name = t.name, xml_anim = "visuals/hud_button", vx = t.vx, vy = t.vy, blink_delay = 400,
    states = { normal = "normal", enter = "enter", leave = "leave", press = "press", disable = "disable" },
    funcs = { press = t.press },
  }
end

local function BarCaption(name, label, vx, vy)
  return GVText {
    name = name, label = label, vx = vx, vy = vy + 4, w = 104, h = 28,
    flags = kHAlignCenter + kVAlignCenter, font = { kBold, 16, kLight },
  }
end

-- --- What the level window and the bars call ---------------------------------------------------

function SetLevelNum(n)
  gLevelNum = n
  SetLabel("level_label", "Level " .. tostring(n))
end

-- The bouquet decorations in stock in a level (tied on in scripts/bunch.lua).
local kBouquetDecorations = { [2] = { ribbon = 2, bow = 1, lace = 1 }, [3] = { ribbon = 2, bow = 2, lace = 2 } }

function OnLoadLevel(n)
  -- The field is drawn at one scale and its objects are laid out for the view the level
  -- starts with: a zoom would only move that view and put them under the bars.
  if CPP_SetZoomBlocked then CPP_SetZoomBlocked(true) end
  if CPP_SetAccessoryUpTo then
    for name, count in pairs(kBouquetDecorations[n] or {}) do CPP_SetAccessoryUpTo(name, count) end
  end
  if CPP_OnOrdersBarInitComplete then CPP_OnOrdersBarInitComplete() end
  if CPP_OnProductsBarInitComplete then CPP_OnProductsBarInitComplete() end
end

function SetLoadingFrameGameVisible(visible) end

-- The seed in hand: its picture is set by the level window; the count is ours.
function SetSeedType(name, count)
  if name == nil or name == "" or count < 0 then
    SetLabel("seed_count", "")
  else
    SetLabel("seed_count", tostring(count))
  end
end

function ShowOrdersBar(show) end

-- The pool of flying money texts ("flying_score_0" ...): hidden until a text flies.
function FlyingScores(n)
  local layer = { name = "flying_scores", x = 0, y = 0, w = 800, h = 600, xml_anim = "visuals/hud_layer" }
  for i = 0, n - 1 do
    table.insert(layer, GVFlyingScore {
      name = "flying_score_" .. i, vx = 0, vy = 0, w = 240, h = 32, label = "#",
      flags = kHAlignCenter + kVAlignCenter, font = { kBold, 20, kLight },
    })
  end
  return GVInterfaceLayer(layer)
end

MakeDialog {
  GGameWnd {
    name = "game_wnd", x = 0, y = 0, w = 800, h = 600,
    -- Field points an object may not be moved to: under the bars.
    areas = { top = 60, left = 250, right = 20, bottom = 100, sell_top = 0, sell_right = 0 },
    -- The view keeps the level's objects where the bars and the orders panel leave them in view.
    GGameCtrl { name = "game_ctrl", x = 0, y = 0, w = 800, h = 600, in_view = { left = 190, top = 46, right = 800, bottom = 530 } },
    GVInterfaceLayer { name = "moved_layer", x = 0, y = 0, w = 800, h = 600, xml_anim = "visuals/hud_layer" },
    -- Over the field and scrolled with it: the running growth booster where it works.
    GVInterfaceLayer {
      name = "arrows_layer", x = 0, y = 0, w = 800, h = 600, xml_anim = "visuals/hud_layer",
      GVImage { name = "booster_indicator", xml_anim = "visuals/booster", vx = 0, vy = 0, visible = false },
    },

    -- The top bar: money, the goal bar with its target, the level and the time left.
    Bitmap { name = "top_bar", image = Pic("hud_top"), x = 0, y = 0, w = 800, h = 48, alpha = true },
    Bitmap { name = "money_icon", image = Pic("hud_coin"), x = 14, y = 8, w = 28, h = 28, alpha = true },
    Label { name = "cur_scores", x = 44, y = 8, w = 110, h = 28, flags = kHAlignLeft + kVAlignCenter, size = 18 },
    ProgressBarWArrow {
      name = "level_score", x = 250, y = 14, w = 240, h = 20,
      Background = "status_bar/progress/bg.png", Custom = "status_bar/progress/layer_1.png",
      Foreground = "status_bar/progress/layer_2.png", Arrow = "status_bar/progress/layer_2_arrow.png",
      MinRange = 0, MaxRange = 100, Value = 0, beg_arrow = 0, end_arrow = 224, dArrY = -8,
      Window { name = "pb_arrow_wnd", x = 0, y = 0, w = 16, h = 16,
        Bitmap { name = "pb_arrow", image = "status_bar/progress/layer_2_arrow.png", x = 0, y = 0, w = 16, h = 16, alpha = true },
      },
    },
    Label { name = "scores_target", x = 494, y = 8, w = 150, h = 28, flags = kHAlignLeft + kVAlignCenter, size = 16 },
    Label { name = "level_label", x = 164, y = 8, w = 80, h = 28, size = 16, color = kLight },
    -- The round clock: its hand sweeps from the left (the whole time) to the right (none).
    Window {
      name = "level_timer_wnd", x = 648, y = 0, w = 152, h = 48,
      Bitmap { name = "level_timer_dial", image = Pic("hud_dial"), x = 4, y = 6, w = 48, h = 30, alpha = true },
      GRoundIndicator {
        name = "level_timer", x = 4, y = 6, w = 48, h = 30, MinRange = 0, MaxRange = 100, Value = 100,
        GRIndicatorLabel { name = "arrow", image = Pic("hud_dial_hand"), x = 0, y = 0, w = 48, h = 30,
                           xc = 1, yc = 3, dxc = 23, dyc = 24 },
      },
      Label { name = "remain_time", x = 54, y = 8, w = 88, h = 28, size = 20 },
    },

    -- The orders down the left; each order is made by scripts/order_item.lua.
    Bitmap { name = "orders_back", image = Pic("hud_orders"), x = 6, y = 56, w = 180, h = 420, alpha = true },
    -- The counter is a GV text: the game sets it as "#" and the text, shown without the "#".
    GVInterfaceLayer {
      name = "orders_title", x = 6, y = 58, w = 180, h = 24, xml_anim = "visuals/hud_layer",
      GVText { name = "orders_btn_lbl", label = "", vx = 0, vy = 0, w = 180, h = 24,
        flags = kHAlignCenter + kVAlignCenter, font = { kBold, 16, kDark } },
    },
    -- Items stand at x 20 of the bar and slide in on its tick.
    GOrdersBar { name = "orders_bar", x = 0, y = 84, w = 190, h = 390, xml_anim = "visuals/hud_layer", draw_delay = 100 },

    -- The bottom bar: the seed in hand (its picture and the seeds left, in a box of their
    -- own), the products wanted and the buttons. The products bar lays its items out and
    -- slides them in on its tick.
    Bitmap { name = "bottom_bar", image = Pic("hud_bottom"), x = 0, y = 530, w = 800, h = 70, alpha = true },
    Bitmap { name = "seed_image", image = Pic("hud_blank32"), x = 144, y = 547, w = 40, h = 40, alpha = true },
    Label { name = "seed_count", x = 183, y = 555, w = 30, h = 24, size = 14 },
    GProductsBar { name = "products_bar", x = 224, y = 540, w = 324, h = 52, xml_anim = "visuals/hud_layer", draw_delay = 50 },
    GVInterfaceLayer {
      name = "hud_buttons", x = 0, y = 0, w = 800, h = 600, xml_anim = "visuals/hud_layer",
      BarButton { name = "shop_btn", vx = 566, vy = 546, press = function() LevelScreenShop() end },
      BarCaption("shop_btn_label", "#Shop", 566, 546),
      BarButton { name = "sellmode_btn", vx = 684, vy = 546, press = function() CPP_OnPressedSellBtn() end },
      BarCaption("sell_btn_label", "sell_btn", 684, 546),
      BarButton { name = "menu_btn", vx = 20, vy = 546, press = function() LevelScreenMenu() end },
      BarCaption("menu_btn_label", "#Menu", 20, 546),
      -- The mode button, under the orders, clear of the field (where it would hide the
      -- storehouse): "move your things" (its icon), then "Done" (its label) while moving.
      BarButton { name = "mode_btn", vx = 44, vy = 484, press = function() CPP_MoveIt() end },
      GVImage { name = "mode_btn_icon", xml_anim = "visuals/mode_icon", vx = 82, vy = 490 },
      BarCaption("mode_btn_label", "play_moveit_btn", 44, 484),
    },
    Label { name = "moved_mode_title", x = 200, y = 60, w = 400, h = 30, size = 22 },
    -- Shown while the time is up and the last orders may still be served: at the foot of the
    -- orders, clear of the field.
    Window {
      name = "time_up_wnd", x = 8, y = 404, w = 176, h = 64,
      Bitmap { name = "time_up_bg", image = Pic("hint"), x = 0, y = 0, w = 176, h = 64, alpha = true },
      Label { name = "time_up_text", label = "time_up_notice", x = 8, y = 3, w = 160, h = 48, size = 14 },
    },
    -- The call button, under the clock: it shows while the phone rings (the ringing phone and
    -- the caller glowing over it), a source is empty (what it gives) or a cow wants something
    -- (a warning), wherever the field is scrolled, and its click serves the first of them.
    GVInterfaceLayer {
      name = "accelerator_layer", x = 0, y = 0, w = 800, h = 600, xml_anim = "visuals/hud_layer",
      GSmartAccelerator {
        name = "queueacc_accelerator", xml_anim = "visuals/call_accel", vx = 712, vy = 56,
        GVImage { name = "incoming_call_phone_icon", xml_anim = "visuals/accel_icon", vx = 16, vy = 14 },
        GVImage { name = "queueacc_phonecustomer_icon", xml_anim = "visuals/accel_icon", vx = 44, vy = 40 },
        GVImage { name = "queueacc_customer_icon", xml_anim = "visuals/accel_icon", vx = 20, vy = 18 },
        GVImage { name = "queuepnt_resource_icon", xml_anim = "visuals/accel_icon", vx = 16, vy = 16 },
        GVImage { name = "cow_warning_icon", xml_anim = "visuals/accel_icon", vx = 16, vy = 14 },
      },
    },
    -- The seed that follows the pointer over a pot that takes it.
    GVInterfaceLayer {
      name = "cursor_layer", x = 0, y = 0, w = 800, h = 600, xml_anim = "visuals/hud_layer",
      GVImage { name = "object_cursor", xml_anim = "visuals/object_cursor", vx = 0, vy = 0, visible = false },
    },
    -- The money texts that rise (gains) or sink (losses) where money changes hands.
    FlyingScores(8),
    -- The tutorial's messages (scripts/levels/tutorial_NN.lua name it): hidden until a step
    -- shows it, centred and moved by the step's position.
    TutorialWindow {
      name = "tutorial_wnd", x = 190, y = 264, w = 420, h = 72,
      Bitmap { name = "imgBG", image = Pic("tut_panel"), x = 0, y = 0, w = 420, h = 72, alpha = true },
      Text { name = "txtMessage", label = "#", x = 62, y = 6, w = 346, h = 60,
             flags = kHAlignLeft + kVAlignCenter, font = { kFont, 15, kDark } },
    },
  },
}

-- "Menu": the pause dialog (its "Main menu" leaves the level screen itself).
function LevelScreenMenu()
  DoModal("scripts/pause.lua")
end

-- "Shop": the shop over the level (whose clock stops while it is covered); "Done" goes back
-- to play, with the level's music again. 2: the new object's information is shown instead.
function LevelScreenShop()
  if CPP_OnPressedShopBtn() ~= 1 then return end
  DoModal("scripts/shop.lua")
  if SwitchMusic then SwitchMusic("music_level") end
  if CPP_ShopDone then CPP_ShopDone() end
end
