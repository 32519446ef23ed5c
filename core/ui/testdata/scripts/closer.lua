-- A dialog for the window library's tests whose one button closes it through its command,
-- returning 42.
MakeDialog {
  Button { name = "go", x = 0, y = 0, w = 50, h = 20 },
}
SetCommand("go", function() CloseWindow(42) end)
