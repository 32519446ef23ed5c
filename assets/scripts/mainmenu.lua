-- The main menu: the meadow with the title art, the welcome line of the current player and
-- the choices. Each choice closes the menu and leaves its name for the main loop; Esc asks to
-- quit. Without a player the menu asks for a name at once (NewUser).
if SwitchMusic then SwitchMusic("music_menu") end
MainMenuButtonFontOutlineColor = ""
MainMenuButtonFontOutlineSize = 0
function OutlineVNTextSimple(text, color, size) return text end

local function SideButton(name, label, x, y)
  return DialogButton { name = name, label = label, x = x, y = y, close = true }
end

MakeDialog {
  MainMenu {
    name = "mainmenu", x = 0, y = 0, w = kScreenWidth, h = kScreenHeight,
    Bitmap { name = "background", image = Art("background"), x = 0, y = 0, w = kScreenWidth, h = kScreenHeight },
    Bitmap { name = "emblem", image = Art("emblem"), x = 300, y = 20, w = 200, h = 120, alpha = true },
    Caption { name = "title", label = "title", x = 0, y = 140, w = kScreenWidth, h = 56,
            font = kHeadingFont, size = 44, color = Color(60, 96, 30) },
    Caption { name = "welcome", label = "#", x = 0, y = 196, w = kScreenWidth, h = 30, size = 20 },
    MenuButton { name = "play", label = "menu_play", x = 290, y = 236, close = true, default = true },
    MenuButton { name = "options", label = "menu_options", x = 290, y = 300, close = true },
    MenuButton { name = "quit", label = "menu_quit", x = 290, y = 364, close = true, cancel = true },
    SideButton("changeplayer", "menu_changeplayer", 30, 440),
    SideButton("hiscores", "menu_hiscores", 220, 440),
    SideButton("trophies", "menu_trophies", 410, 440),
    SideButton("gallery", "menu_gallery", 600, 440),
    SideButton("credits", "menu_credits", 600, 530),
    -- Between the flowers on the left and the credits button.
    Caption { name = "blurb", label = "menu_blurb", x = 125, y = 496, w = 465, h = 80, size = 15,
            color = Color(40, 60, 20) },
  },
}
if GetNumUsers() > 0 then
  DebugOut(string.format("profile: player '%s', money %d, score %d", GetCurrentUserName(), GetMoney(), GetTotalScore()))
end
RegisterHotkey("@p", "play")
RegisterHotkey("@o", "options")
RegisterHotkey("@q", "quit")
