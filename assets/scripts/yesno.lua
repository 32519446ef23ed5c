-- The yes/no question: DisplayDialog's table gives the title and body labels and the dialog's
-- name. "Yes" and "No" close it and leave their name as the answer; Enter answers yes, Esc no.
local t = gDialogTable or {}
if t.name then SetWindowName(t.name) end

MakeDialog {
  Panel {
    name = "yesno", title = t.title or "quittitle", w = 440, h = 240,
    Label { name = "question", label = t.body or "quitconfirm", x = 30, y = 70, w = 380, h = 80 },
    MenuButton { name = "yes", label = "button_yes", x = 0, y = 160, close = true, default = true },
    MenuButton { name = "no", label = "button_no", x = 220, y = 160, close = true, cancel = true },
  },
}
RegisterHotkey("@y", "yes")
RegisterHotkey("@n", "no")
