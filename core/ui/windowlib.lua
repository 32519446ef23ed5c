-- The window library, run once in the main window script after the native window functions
-- are bound: the window system's constants, the nested-table window syntax and its creation
-- walk, default styles, and the dialog loops (modal dialogs, message waits, pauses, splashes).

LUA_PATH = "?;../?;../../?"

-- Alignment bits, button kinds, coordinate anchors.
kHAlignLeft = 0
kHAlignCenter = 1
kHAlignRight = 2
kVAlignTop = 0
kVAlignCenter = 4
kVAlignBottom = 8
kPush = 0
kToggle = 1
kRadio = 2
kAllLayers = -1
kCenter = 80000
kMax = 160000
kDefault = 128
kPushButtonAlignment = kHAlignCenter + kVAlignCenter
kRadioButtonAlignment = kHAlignLeft + kVAlignCenter
kToggleButtonAlignment = kHAlignCenter + kVAlignCenter

-- Message types.
kGeneric = 0
kCloseWindow = 1
kDefaultAction = 2
kButtonPress = 3
kPressAnyKey = 4
kQuitNow = 5
kModalClosed = 6
kTextEditChanged = 7
kCommandOnly = 8
kSliderValChanged = 9
kSliderMouseUp = 10
kSliderPageUp = 11
kSliderPageDown = 12
kUserMessageBase = 1000

-- Game-state keys for SetState.
kCmdLine = "cmdline"
kLevel = "level"
kSubLevel = "sublevel"
kPause = "pause"
kMute = "mute"
kBreakNow = "breaknow"
kScore = "score"
kGameMode = "gamemode"
kGameOver = "gameover"
kRestartButton = "restartbutton"
kSystemMode = "systemmode"
kMaxLevel = "maxlevel"

-- Setting names.
kCheatMode = "cheatmode"
kComputerId = "computerid"
kGameName = "gamename"
kGameVersion = "version"
kEncryptionKey = "encryptionkey"
kHiscoreLocalOnly = "hiscorelocal"
kHiscoreAnonymous = "hiscoreanon"

gReturnValue = nil
idtable = {}
gParent = {}
gCurrentDefaultStyle = {}
gCurID = 100
gBeginGroup = 0
gClosedWindows = {}
gCommandQueue = {}
gMessageQueue = {}
gDialogTable = {}

-- Default styles chained through "parent" further than this are taken as a loop.
local kMaxStyleDepth = 64

function Color(r, g, b, a)
  if not a then
    return { r / 255, g / 255, b / 255, 1 }
  end
  return { r / 255, g / 255, b / 255, a / 255 }
end

function FColor(r, g, b, a)
  return { r, g, b, a or 1 }
end

function Push(window)
  table.insert(gParent, 1, window)
end

function Pop()
  table.remove(gParent, 1)
end

-- The creation walk. A window type's function (made when the type is registered) returns a
-- command that calls DoWindow with the type's table.
function Creating(name, t)
end

function DoDialogCommand(i, command)
  command()
end

function MakeDialog(t)
  local saved = gCurrentDefaultStyle
  if t.name and t.name ~= "" then
    SetWindowName(t.name)
  end
  table.foreachi(t, DoDialogCommand)
  typename = t.typename
  gCurrentDefaultStyle = saved
  if typename then
    PostCreate(t, typename)
  end
end

function DoWindow(t)
  t.beginGroup = gBeginGroup
  gBeginGroup = 0
  GenericCreate(t)
  MakeDialog(t)
  PopWindow()
end

function SetBeginGroup()
  gBeginGroup = 1
end

function BeginGroup()
  return function() SetBeginGroup() end
end

-- The style lookup: the table's own entry, then the default style and its "parent" chain.
local function FindTag(t, key, depth)
  if type(t) ~= "table" or depth > kMaxStyleDepth then
    return nil
  end
  local value = t[key]
  if value ~= nil and value ~= false then
    return value
  end
  if depth == 0 then
    return FindTag(gCurrentDefaultStyle, key, 1)
  end
  if t.parent then
    return FindTag(t.parent, key, depth + 1)
  end
  return nil
end

function GetTag(t, key, deeper)
  if deeper then
    return FindTag(t, key, 1)
  end
  return FindTag(t, key, 0)
end

function SetDefaultStyle(style)
  gCurrentDefaultStyle = style
end

function SetStyle(style)
  return function() SetDefaultStyle(style) end
end

function AppendStyle(style)
  return function()
    -- A style appended onto itself would chain to itself.
    if style ~= gCurrentDefaultStyle then
      style.parent = gCurrentDefaultStyle
    end
    SetDefaultStyle(style)
  end
end

function SetFocus(name)
  RealSetFocus(name)
end

function SetDefault(...)
  return function() end
end

function DistributeX(n)
  local t = {}
  for i = 1, n do
    t[i] = i / (n + 1) * gDialogWidth
  end
  return t
end

function DistributeY(n)
  local t = {}
  for i = 1, n do
    t[i] = i / (n + 1) * gDialogHeight
  end
  return t
end

-- Messages. A message no window took arrives in the waiting coroutine, or, while the script
-- runs, in gMessageQueue (and its command in gCommandQueue).
function WaitForMessage(timeout, skipQueue)
  if not skipQueue then
    local n = table.getn(gMessageQueue)
    if n > 0 then
      return table.remove(gMessageQueue, n)
    end
  end
  local m, c = HandleGetMessage(timeout)
  if c then
    gYieldResult = c()
  else
    local n = table.getn(gCommandQueue)
    if n > 0 then
      local command = table.remove(gCommandQueue, n)
      gYieldResult = command()
    end
  end
  return m
end

function FlushMessages()
  while HandleGetMessage(1) do
  end
  gCommandQueue = {}
  gMessageQueue = {}
end

function WaitForCloseMessage(id)
  while true do
    local m = WaitForMessage()
    if m then
      gLastMessage = m
      if m.type == kModalClosed then
        if m.name == id then
          return
        end
        gClosedWindows[m.name] = true
      end
    end
    if gClosedWindows[id] then
      gClosedWindows[id] = nil
      return
    end
  end
end

function Yield()
  coroutine.yield()
end

-- Runs a dialog script; an error in it is reported and false returned.
function ReadFile(file)
  local ok, err = pcall(dofile, "assets/" .. tostring(file))
  if not ok then
    _ALERT("ReadFile " .. tostring(file) .. ": " .. tostring(err))
    return false
  end
  return true
end

-- Returns the dialog's gReturnValue and resets it; nil (the dialog closed again) when its
-- script did not run.
function DoModal(file)
  local id = PushModal(file)
  if not ReadFile(file) then
    PopModal(id)
    return nil
  end
  DoFitToChildren()
  WaitForCloseMessage(id)
  local value = gReturnValue
  gReturnValue = nil
  return value
end

function DoMainWindow(file)
  local id = PushModal(file)
  local depth = GetWindowDepth()
  if not ReadFile(file) then
    PopModal(id)
    return
  end
  DoFitToChildren()
  while GetWindowDepth() >= depth do
    local m = WaitForMessage()
    if m then
      gLastMessage = m
    end
  end
end

function DisplayDialog(t)
  local file = t and t[1]
  if file == nil or file == "" then
    DebugOut("DisplayDialog called with empty script; aborting")
    return nil
  end
  local id = PushModal(file)
  gDialogTable = t
  if not ReadFile(file) then
    PopModal(id)
    return nil
  end
  WaitForCloseMessage(id)
  local value = gReturnValue
  gReturnValue = nil
  return value
end

function SwapToModal(file)
  ClearModalChildren()
  ReadFile(file)
  DoFitToChildren()
end

function ModalReturn(value)
  gReturnValue = value
end

function CloseWindow(value)
  PostMessage(CreateCloseMessage())
  if value ~= nil then
    ModalReturn(value)
  end
end

function PopModal(name)
  DoPopModal(name)
end

function CustomCreator(t)
end

function GetString(id, a1, a2, a3, a4, a5)
  return _GetString(id, a1 or "", a2 or "", a3 or "", a4 or "", a5 or "")
end

function SetBitmap(name, image, scale)
  _SetBitmap(name, image, scale or 1)
end

function SelectLayer(n)
  return function() DoSelectLayer(n) end
end

function Group(t)
  return function() MakeDialog(t) end
end

function FitToChildren()
  return function() DoFitToChildren() end
end

-- Waits ms milliseconds; with untilKey a kPressAnyKey ends the wait early. Every other
-- message is kept in gMessageQueue.
function Pause(ms, untilKey)
  local endTime = GetTimer() + ms
  while GetTimer() < endTime do
    local m = WaitForMessage(endTime - GetTimer(), true)
    if m then
      if untilKey and m.type == kPressAnyKey then
        return
      end
      table.insert(gMessageQueue, m)
    end
  end
end

-- A splash screen: a movie, else an image for ms milliseconds; a key press, a close or the
-- splash's own closing ends it early.
function DisplaySplash(movie, image, ms)
  local id = PushModal("DisplaySplash")
  local empty = {}
  local translate = GetTag(empty, "translate") or false
  local allowInput = GetTag(empty, "allowInput") or false
  local disableAbort = GetTag(empty, "disableAbort") or false
  inMovie = StartMovie(movie, translate, allowInput)
  local endTime = GetTimer() + ms
  local shown = true
  if not inMovie then
    local overlay = GetTag(empty, "splashoverlay") or Group({})
    if image == nil or image == "" then
      PopModal(id)
      return
    end
    MakeDialog({ Bitmap({ name = "splashimage", image = image, autoscale = true, overlay }) })
    UpdateWindow()
    Pause(50)
    UpdateWindow()
    Pause(50)
    shown = ImageLoaded("splashimage")
  end
  while shown do
    local m = WaitForMessage(1)
    if m then
      if m.type == kCloseWindow then
        break
      end
      if m.type == kModalClosed then
        if m.name == id then
          break
        end
        gClosedWindows[m.name] = true
      end
      if not disableAbort and m.type == kPressAnyKey then
        break
      end
    end
    if inMovie then
      if not IsMoviePlaying() then
        break
      end
    elseif GetTimer() >= endTime then
      break
    end
  end
  if inMovie then
    StopMovie()
  end
  PopModal(id)
end

function SetState(key, value)
  if value == true then
    value = 1
  elseif value == false then
    value = 0
  end
  _SetState(tostring(key), tostring(value))
end

function RegisterHotkey(key, button)
  if key and button then
    _RegisterHotkey(key, button)
  end
end
