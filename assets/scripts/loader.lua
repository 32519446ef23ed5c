-- The loader: the meadow under a grey veil that fades while the game data, the scenes, the
-- upgrades and the first level's objects are prepared; then it becomes the main menu.
MakeDialog {
  Loader {
    name = "loader", x = 0, y = 0, w = kScreenWidth, h = kScreenHeight,
    Bitmap { name = "background", image = Art("background"), x = 0, y = 0, w = kScreenWidth, h = kScreenHeight },
    Bitmap { name = "emblem", image = Art("emblem"), x = 300, y = 120, w = 200, h = 120, alpha = true },
    Bitmap { name = "grayimage", image = Art("veil"), x = 0, y = 0, w = kScreenWidth, h = kScreenHeight, alpha = true },
    Caption { name = "title", label = "title", x = 0, y = 250, w = kScreenWidth, h = 60,
            font = kHeadingFont, size = 48, color = Color(60, 96, 30) },
    Caption { name = "loading", label = "loading", x = 0, y = 410, w = kScreenWidth, h = 30, size = 20 },
    ProgressBar { name = "LoadingProgressing", x = 200, y = 450, w = 400, h = 28,
                  Background = Art("loadbar_bg"), Foreground = Art("loadbar_fg"), Value = 0 },
  },
}
