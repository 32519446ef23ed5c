-- A yes/no question for the window library's tests. The question comes from the dialog table
-- (DisplayDialog) when it has one. Both answers close the dialog and leave their name in
-- gReturnValue; Y and N answer from the keyboard.
local question = gDialogTable.text or "Are you sure?"

MakeDialog {
  Window {
    name = "yesno", x = kCenter, y = kCenter, w = 320, h = 160,
    Text { name = "question", x = 10, y = 10, w = 300, h = 80, label = question },
    Button { name = "yes", x = 30, y = 110, w = 100, h = 30, close = true, default = true,
      Text { name = "label", w = 100, h = 30, label = "Yes" } },
    Button { name = "no", x = 190, y = 110, w = 100, h = 30, close = true, cancel = true,
      Text { name = "label", w = 100, h = 30, label = "No" } },
  },
}
RegisterHotkey("@y", "yes")
RegisterHotkey("@n", "no")
