-- The credits: the text of credits.txt rolls up the board; "Back" (Enter, Esc) closes it.
SetWindowName("credits")

MakeDialog {
  Window {
    name = "creditspanel", x = kCenter, y = kCenter, w = 640, h = 480,
    Bitmap { name = "board", image = Art("board"), x = 0, y = 0, w = 640, h = 480, alpha = true },
    Caption { name = "heading", label = "credits_title", x = 0, y = 24, w = 640, h = 40, font = kHeadingFont, size = 28 },
    CreditsWindow { name = "roll", x = 60, y = 76, w = 520, h = 310, file = "credits.txt", speed = 30,
                    intropause = 600, font = kBodyFont, fontsize = 18, fontcolor = kInk,
                    headercolor = Color(60, 96, 30) },
    DialogButton { name = "back", label = "button_back", x = 235, y = 405, close = true, default = true, cancel = true },
  },
}
