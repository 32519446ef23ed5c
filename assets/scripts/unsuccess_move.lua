-- Move mode: the object was dropped where it cannot stand and stays picked. "OK" (Enter or
-- Esc) closes the notice.
SetWindowName("unsuccess_move")

MakeDialog {
  Panel {
    name = "unsuccessmovepanel", title = "move_title", h = 240,
    Caption { name = "unsuccessmovetext", label = "unsuccess_move_body", x = 30, y = 70, w = 380, h = 80 },
    DialogButton { name = "ok", label = "button_ok", x = 135, y = 160, close = true, default = true, cancel = true },
  },
}
DebugOut("move: refused")
