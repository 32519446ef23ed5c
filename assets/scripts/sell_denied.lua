-- Sale mode: the clicked object cannot be sold. "OK" (Enter or Esc) closes the notice.
SetWindowName("sell_denied")

MakeDialog {
  Panel {
    name = "selldeniedpanel", title = "sell_title", h = 240,
    Caption { name = "selldeniedtext", label = "sell_denied_body", x = 30, y = 70, w = 380, h = 80 },
    DialogButton { name = "ok", label = "button_ok", x = 135, y = 160, close = true, default = true, cancel = true },
  },
}
DebugOut("sell: denied")
