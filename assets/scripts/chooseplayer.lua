-- The player chooser: up to six players as radio buttons, "Select" makes the marked one the
-- current player, "New" asks for a name, "Delete" removes the marked player after a question.
local kSlots = 6
SetWindowName("chooseplayer")

-- Called by the chooser window: the current player, the number of players and their names.
-- Any player may be deleted, the last one too (the menu then asks for a new name).
gChooserCurrent = -1
function UpdatePlayerChoices(current, count, names)
  gChooserCurrent = current
  for i = 0, kSlots - 1 do
    local name = names[i + 1]
    EnableWindow("button" .. i, name ~= nil)
    SetLabel("buttonlabel" .. i, PlainText(name or ""))
    SetButtonToggleState("button" .. i, i == current)
  end
  EnableWindow("delete", count > 0)
  EnableWindow("select", count > 0)
end

local function Slot(i)
  return Button {
    name = "button" .. i, type = kRadio, x = 125 + math.mod(i, 2) * 200, y = 70 + math.floor(i / 2) * 50,
    graphics = { Art("button_small_up"), Art("button_small_down"), Art("button_small_over") },
    sound = "sounds/click.ogg",
    Caption { name = "buttonlabel" .. i, label = "#", w = 170, h = 42, font = kBodyFont, size = 18, color = kLightInk },
  }
end

local slots = {}
for i = 0, kSlots - 1 do table.insert(slots, Slot(i)) end

MakeDialog {
  Window {
    name = "chooserpanel", x = kCenter, y = kCenter, w = 640, h = 480,
    Bitmap { name = "board", image = Art("board"), x = 0, y = 0, w = 640, h = 480, alpha = true },
    Caption { name = "heading", label = "chooser_title", x = 0, y = 24, w = 640, h = 36, font = kHeadingFont, size = 26 },
    ChoosePlayerWindow {
      name = "chooser", x = 0, y = 40, w = 640, h = 200,
      unpack(slots),
    },
    DialogButton { name = "select", label = "chooser_select", x = 40, y = 330, default = true },
    DialogButton { name = "new", label = "chooser_new", x = 235, y = 330 },
    DialogButton { name = "delete", label = "chooser_delete", x = 430, y = 330 },
    DialogButton { name = "done", label = "button_close", x = 235, y = 400, close = true, cancel = true },
  },
}

local function Refresh()
  if SetPlayerChoices then SetPlayerChoices() end
end
-- Once more now that the buttons below the chooser exist.
Refresh()

SetCommand("select", function()
  local index = GetCurrentSelectedUser()
  if index ~= nil and index < GetNumUsers() then
    SetUserVariable()
    CPP_WriteGO()
    SetCurrentUser(index)
    LoadCurrentProfile()
  end
  CloseWindow("select")
end)

SetCommand("new", function()
  NewUser()
  Refresh()
end)

-- "Delete": the marked player's block (its name, settings and saved progress) and pictures go.
-- The current player stays current unless it was the one deleted; without players left the
-- chooser closes and the menu asks for a name as on the first start.
SetCommand("delete", function()
  local index = GetCurrentSelectedUser()
  local name = GetSelectedPlayerName()
  if index == nil or index >= GetNumUsers() or name == "" then return end
  gDeleteName = name
  if DisplayDialog({ "scripts/yesno.lua", body = "chooser_deleteconfirm", title = "chooser_delete", name = "delete_dialog" }) ~= "yes" then
    return
  end
  local current = gChooserCurrent
  if current ~= index and current >= 0 then
    SetUserVariable()
    CPP_WriteGO()
  end
  DeleteUser(index)
  DebugOut("players: deleted player '" .. name .. "'")
  if GetNumUsers() == 0 then
    SetDefaultInfo()
    SetGlobalVariable()
    CloseWindow("delete")
    return
  end
  if current ~= index and current >= 0 then
    SetCurrentUser(current > index and current - 1 or current)
  end
  LoadCurrentProfile()
  Refresh()
end)
