-- The pause dialog: the flower bed stops until the player goes on. "Continue" (Enter or Esc)
-- closes it; "Main menu" also leaves the flower bed, whoever opened the dialog (the level
-- screen's Menu button, Esc, losing the foreground).
SetWindowName("pause")

MakeDialog {
  Panel {
    name = "pausepanel", title = "pause_title", h = 240,
    Caption { name = "pausetext", label = "pause_body", x = 30, y = 70, w = 380, h = 70 },
    DialogButton { name = "continue", label = "pause_continue", x = 40, y = 160, close = true,
                 default = true, cancel = true },
    DialogButton { name = "menu", label = "pause_menu", x = 230, y = 160, close = true },
  },
}

SetCommand("menu", function()
  if CloseLevelScreen then CloseLevelScreen("menu") end
end)
