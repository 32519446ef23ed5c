-- The sample game's main script. The chunk defines the profile functions and globals the game
-- needs of its main script, then returns the main loop, which the main window script runs as
-- its coroutine for the whole run: the start screen, and from it the options dialog, the
-- flower-bed screen and the quit question.
local Log = DebugOut or function() end

ReadFile("scripts/styles.lua")

-- Developer aids stay off; the usage tracker sends nothing.
gCheatMode = 0
gSendTrackerReport = 0
gGameVersionPostfix = ""

-- --- The player's profile -----------------------------------------------------------------
-- gGlobalPlayerInfo is stored as data in the player's preferences (CPP_WriteGO) and read back
-- as data (CPP_LoadGO). The working globals below mirror it while the game runs.
kProfileVersion = 2
kLevelCount = 10

gGlobalPlayerInfo = nil
gMoney = 0
gTotalScore = 0

function SetDefaultInfo()
  gGlobalPlayerInfo = {
    version = kProfileVersion,
    money = 0,
    total_score = 0,
    -- Levels and counters are keyed "l3", "k1" and so on.
    levels = {},        -- ["l" .. level] = { score = n, money = n, flags = n }
    level_stats = {},   -- ["l" .. level] = { ["k" .. kind] = count }, for the usage tracker
    trophies = {},      -- [name] = 1
    last_trophies = {},
    new_objects_in_game = {},
    flower_opened = 0,
  }
end

-- Brings a stored profile up to the current layout: missing parts get their defaults, and a
-- version 1 profile's single score becomes the total.
function CheckVersionProfiles()
  local p = gGlobalPlayerInfo
  if type(p) ~= "table" then
    SetDefaultInfo()
    return
  end
  if (p.version or 1) < 2 and type(p.score) == "number" then p.total_score = p.score end
  p.score = nil
  p.version = kProfileVersion
  if type(p.money) ~= "number" then p.money = 0 end
  if type(p.total_score) ~= "number" then p.total_score = 0 end
  if type(p.flower_opened) ~= "number" then p.flower_opened = 0 end
  for _, key in ipairs({ "levels", "level_stats", "trophies", "last_trophies", "new_objects_in_game" }) do
    if type(p[key]) ~= "table" then p[key] = {} end
  end
end

function SetGlobalVariable()
  gMoney = gGlobalPlayerInfo.money or 0
  gTotalScore = gGlobalPlayerInfo.total_score or 0
end

function SetUserVariable()
  gGlobalPlayerInfo.money = gMoney
  gGlobalPlayerInfo.total_score = gTotalScore
end

local function LevelKey(level) return "l" .. tostring(level) end

local function LevelEntry(level)
  local levels = gGlobalPlayerInfo.levels
  local key = LevelKey(level)
  if type(levels[key]) ~= "table" then levels[key] = { score = 0, money = 0, flags = 0 } end
  return levels[key]
end

-- A finished level: the best score and the money earned are kept; the flags record the three
-- goals the level reports (each 0 or 1).
function LevelCompleted(level, score, money, goal1, goal2, goal3)
  local entry = LevelEntry(level)
  if score > (entry.score or 0) then entry.score = score end
  entry.money = (entry.money or 0) + money
  entry.flags = goal1 + 2 * goal2 + 4 * goal3
  gTotalScore = gTotalScore + score
  gMoney = gMoney + money
  SetUserVariable()
end

-- The number of levels completed of the first n (all levels for n 0).
function GetCountLevel(n)
  local last = kLevelCount
  if n and n > 0 and n < last then last = n end
  local count = 0
  for level = 1, last do
    if type(gGlobalPlayerInfo.levels[LevelKey(level)]) == "table" then count = count + 1 end
  end
  return count
end

function GetMoney() return gMoney end

function IncMoney(amount)
  gMoney = gMoney + amount
  if gMoney < 0 then gMoney = 0 end
  return gMoney
end

function GetTotalScore() return gTotalScore end

-- The trophies the profile has reached, handed to the level one by one.
kTrophies = {
  { name = "first_bloom", reached = function(p) return p.flower_opened > 0 end },
  { name = "ten_levels", reached = function() return GetCountLevel(0) >= kLevelCount end },
  { name = "rich", reached = function() return gMoney >= 10000 end },
}

function getReachedTrophies()
  for _, trophy in ipairs(kTrophies) do
    if trophy.reached(gGlobalPlayerInfo) then
      gGlobalPlayerInfo.trophies[trophy.name] = 1
      if CPP_AddTrophy then CPP_AddTrophy(trophy.name) end
    end
  end
end

-- Per-level counters of the usage tracker: operation 0 reads, 1 adds value; the result is the
-- counter's value.
function LevelStatistic(level, kind, operation, value)
  local stats = gGlobalPlayerInfo.level_stats
  local key = LevelKey(level)
  if type(stats[key]) ~= "table" then stats[key] = {} end
  local entry = stats[key]
  local counter = "k" .. tostring(kind)
  if operation == 1 then entry[counter] = (entry[counter] or 0) + value end
  return entry[counter] or 0
end

-- The current player: the stored one, else a new player named by the string table.
local function StartProfile()
  if GetNumUsers() == 0 then
    CreateNewUser(GetString("default_player"))
  elseif GetCurrentUserName() == "" and GetNumUsers() > 0 then
    SetCurrentUser(0)
  end
  CPP_LoadGO()
  Log(string.format("profile: player '%s', money %d, score %d", GetCurrentUserName(), gMoney, gTotalScore))
end

-- --- Sound -----------------------------------------------------------------------------------
function PlayEffect(name)
  if CPP_OnVESKSoundEvent then CPP_OnVESKSoundEvent(name, 0) end
end

function SwitchMusic(track)
  if CPP_VESKMusicTrack then CPP_VESKMusicTrack(track) end
end

function PlayMenuMusic() SwitchMusic("music_menu") end

-- --- Screens and dialogs -----------------------------------------------------------------------
-- A modal window of the given name made from a screen script; returns the name of the close
-- button that ended it (gReturnValue).
function RunScreen(name, file)
  local id = PushModal(name)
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

function AskQuit()
  if DisplayDialog({ "scripts/yesno.lua", body = "quitconfirm", title = "quittitle", name = "quit_dialog" }) == "yes" then
    PostMessage(CreateNamedMessage(kQuitNow, "Quit"))
    return true
  end
  return false
end

function ShowOptions()
  DoModal("scripts/options.lua")
end

function ShowFlowerBed()
  SwitchMusic("music_level")
  RunScreen("game", "scripts/play.lua")
  PlayMenuMusic()
end

Log("main loop: loaded")

return function()
  Log("main loop: running as a coroutine")
  StartProfile()
  PlayMenuMusic()
  while true do
    local choice = RunScreen("mainmenu_dialog", "scripts/mainmenu.lua")
    Log("main menu: " .. tostring(choice))
    if choice == "play" then
      ShowFlowerBed()
    elseif choice == "options" then
      ShowOptions()
    elseif choice == "quit" then
      if AskQuit() then
        -- The quit message ends the run; the loop only waits for it.
        while true do WaitForMessage() end
      end
    elseif choice == nil then
      -- The start screen did not open (its script failed, see the log): nothing is left to
      -- show, so the loop only takes messages; a close request still quits.
      Log("ERROR: the start screen did not open")
      while true do WaitForMessage() end
    end
  end
end
