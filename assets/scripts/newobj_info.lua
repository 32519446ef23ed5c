-- A new object for the field (gNewObjBaseType; gNewFirstShow the first time it is shown).
-- "OK" (Enter or Esc) closes the notice and hands over to the next new object.
SetWindowName("newobj_info_wnd")

MakeDialog {
  Panel {
    name = "newobjpanel", title = "newobj_title", h = 240,
    Caption { name = "newobjtext", label = "newobj_body", x = 30, y = 70, w = 380, h = 80 },
    DialogButton { name = "ok", label = "button_ok", x = 135, y = 160, default = true, cancel = true },
  },
}

SetCommand("ok", function()
  local next = CPP_NewObjectInfoDone and CPP_NewObjectInfoDone() or 0
  DebugOut(string.format("new object: %s shown, next %s", tostring(gNewObjBaseType), tostring(next)))
  CloseWindow("ok")
end)
