-- The stop dialog, shown while the game is in the background; the game main closes it again
-- (PopModal('stop_game')) when the window comes back to the front.
SetWindowName("stop_game")

MakeDialog {
  Panel {
    name = "stoppanel", title = "stop_title", h = 200,
    Caption { name = "stoptext", label = "stop_body", x = 30, y = 70, w = 380, h = 100 },
  },
}
