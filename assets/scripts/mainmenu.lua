-- The start screen: the meadow, the title art, the three choices and a short text. Each
-- choice closes the screen and leaves its name for the main loop; Esc asks to quit.
MakeDialog {
  Bitmap { name = "background", image = Art("background"), x = 0, y = 0, w = kScreenWidth, h = kScreenHeight },
  Bitmap { name = "emblem", image = Art("emblem"), x = 300, y = 28, w = 200, h = 120, alpha = true },
  Caption { name = "title", label = "title", x = 0, y = 150, w = kScreenWidth, h = 60,
          font = kHeadingFont, size = 48, color = Color(60, 96, 30) },
  MenuButton { name = "play", label = "menu_play", x = 290, y = 236, close = true, default = true },
  MenuButton { name = "options", label = "menu_options", x = 290, y = 300, close = true },
  MenuButton { name = "quit", label = "menu_quit", x = 290, y = 364, close = true, cancel = true },
  Caption { name = "blurb", label = "menu_blurb", x = 150, y = 436, w = 500, h = 60, size = 16,
          color = Color(40, 60, 20) },
}
RegisterHotkey("@p", "play")
RegisterHotkey("@o", "options")
RegisterHotkey("@q", "quit")
