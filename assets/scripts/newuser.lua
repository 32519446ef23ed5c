-- The new-player edit: a name field with OK and Cancel. The name typed is left in
-- gEnteredName; gNameDialogTitle names the heading's label. It stands below the menu's title.
SetWindowName("newuser")

MakeDialog {
  Panel {
    name = "newuserpanel", title = gNameDialogTitle or "newuser_title", h = 240, y = 206,
    Caption { name = "prompt", label = "newuser_prompt", x = 30, y = 66, w = 380, h = 30 },
    Bitmap { name = "namefield", image = Art("edit"), x = 100, y = 104, w = 240, h = 32, alpha = true },
    TextEdit { name = "playername", x = 108, y = 104, w = 228, h = 32, length = 16, utf8 = true,
               label = "", flags = kVAlignCenter, font = { kBodyFont, 18, kInk } },
    DialogButton { name = "ok", label = "button_ok", x = 40, y = 160, default = true },
    DialogButton { name = "cancel", label = "button_cancel", x = 230, y = 160, close = true, cancel = true },
  },
}
SetFocus("playername")

SetCommand("ok", function()
  gEnteredName = GetLabel("playername")
  CloseWindow("ok")
end)
