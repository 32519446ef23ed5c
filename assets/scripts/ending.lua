-- The ending, after the last level is won: over the brook's map, the brook in bloom, a word of
-- thanks and the player's total score. "Continue" (Enter, Esc) rolls the credits over it, and
-- their "Back" ends it.
SetWindowName("ending")
SwitchMusic("music_menu")

MakeDialog {
  Window {
    name = "endingscreen", x = 0, y = 0, w = kScreenWidth, h = kScreenHeight,
    Bitmap { name = "background", image = Art("map"), x = 0, y = 0, w = kScreenWidth, h = kScreenHeight },
    Window {
      name = "endingpanel", x = 80, y = 60, w = 640, h = 480,
      Bitmap { name = "board", image = Art("board"), x = 0, y = 0, w = 640, h = 480, alpha = true },
      Caption { name = "heading", label = "ending_title", x = 0, y = 24, w = 640, h = 40, font = kHeadingFont, size = 28 },
      Bitmap { name = "emblem", image = Art("emblem"), x = 220, y = 74, w = 200, h = 120, alpha = true },
      Caption { name = "message", label = "ending_text", x = 70, y = 204, w = 500, h = 84, size = 20 },
      Caption { name = "score", label = "#" .. GetString("ending_score", tostring(GetTotalScore())),
                x = 70, y = 292, w = 500, h = 30, font = kHeadingFont, size = 20 },
      Caption { name = "more", label = "ending_more", x = 70, y = 328, w = 500, h = 56, size = 16 },
      MenuButton { name = "continue", label = "result_continue", x = 210, y = 400, default = true, cancel = true },
    },
  },
}

SetCommand("continue", function()
  DoModal("scripts/credits.lua")
  PostMessage(CreateNamedMessage(kCloseWindow, "ending"))
end)
