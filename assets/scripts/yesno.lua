-- The yes/no question: DisplayDialog's table gives the title and body labels and the dialog's
-- name. "Yes" and "No" close it and leave their name as the answer; Enter answers yes, Esc no.
local t = gDialogTable or {}
if t.name then SetWindowName(t.name) end

MakeDialog {
  Panel {
    name = "yesno", title = t.title or "quittitle", h = 240,
    Caption { name = "question", label = t.body or "quitconfirm", x = 30, y = 70, w = 380, h = 80 },
    DialogButton { name = "yes", label = "button_yes", x = 40, y = 160, close = true, default = true },
    DialogButton { name = "no", label = "button_no", x = 230, y = 160, close = true, cancel = true },
  },
}
RegisterHotkey("@y", "yes")
RegisterHotkey("@n", "no")
