-- The game's main script. The chunk defines the profile functions and globals the game needs of
-- its main script, then returns the main loop, which the main window script runs as its
-- coroutine for the whole run: the loader, the main menu, and from it the level map with its
-- levels, the side screens and the quit question.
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

-- The levels (scripts/levels/level_list.lua); kLevelCount is the last level's number.
ReadFile("scripts/levels/level_list.lua")
if type(LevelList) ~= "table" or table.getn(LevelList) < 1 then
  Log("ERROR: scripts/levels/level_list.lua: LevelList is not a list of levels; only level 1 is played")
  LevelList = { {} }
end
kLevelCount = table.getn(LevelList)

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
    serialization = {},  -- ["level_" .. n] = the save block a won level leaves for level n
  }
end

-- A stored count, or 0 when the profile holds something else there.
local function Count(value)
  if type(value) == "number" then return value end
  return 0
end

-- Brings a stored profile up to the current layout: missing parts get their defaults, and a
-- version 1 profile's single score becomes the total. Every field the game reads is checked
-- for its type; a field of the wrong type is repaired (with a log line), never trusted.
local function RepairedNumber(where, value, default)
  local number = tonumber(value)
  -- Not a number, not a finite one ("nan", "inf") or one no counter reaches.
  if number ~= nil and not (number == number and number > -1e12 and number < 1e12) then number = nil end
  if type(value) == "number" and number ~= nil then return value end
  if type(value) ~= "nil" then
    Log(string.format("profile: %s is a %s, not a number; %s is used", where, type(value),
                      tostring(number or default)))
  end
  return number or default
end

local function RepairedTable(where, value)
  if type(value) == "table" then return value end
  if type(value) ~= "nil" then Log(string.format("profile: %s is a %s, not a table; it starts empty", where, type(value))) end
  return {}
end

-- Entries of a table that must be tables: others are dropped.
local function DropNonTables(where, t)
  local bad = {}
  for key, value in pairs(t) do
    if type(value) ~= "table" then table.insert(bad, key) end
  end
  for _, key in ipairs(bad) do
    Log(string.format("profile: %s.%s is a %s, not a table; it is dropped", where, tostring(key), type(t[key])))
    t[key] = nil
  end
end

function CheckVersionProfiles()
  local p = gGlobalPlayerInfo
  if type(p) ~= "table" then
    Log("profile: the stored profile is a " .. type(p) .. ", not a table; it starts anew")
    SetDefaultInfo()
    return
  end
  local version = RepairedNumber("version", p.version, 1)
  if version < 2 and p.score ~= nil then p.total_score = RepairedNumber("score", p.score, 0) end
  p.score = nil
  p.version = kProfileVersion
  p.money = RepairedNumber("money", p.money, 0)
  p.total_score = RepairedNumber("total_score", p.total_score, 0)
  if p.flower_opened ~= nil then p.flower_opened = RepairedNumber("flower_opened", p.flower_opened, 0) end
  if p.gTotalScore ~= nil then p.gTotalScore = RepairedNumber("gTotalScore", p.gTotalScore, 0) end
  if p.galleryBonus ~= nil then p.galleryBonus = RepairedNumber("galleryBonus", p.galleryBonus, 0) end
  for _, key in ipairs({ "levels", "level_stats", "trophies", "last_trophies", "new_objects_in_game", "serialization" }) do
    p[key] = RepairedTable(key, p[key])
  end
  for _, key in ipairs({ "levels", "level_stats", "serialization" }) do DropNonTables(key, p[key]) end
  for key, entry in pairs(p.levels) do
    for _, field in ipairs({ "score", "money", "earned", "flags" }) do
      entry[field] = RepairedNumber(string.format("levels.%s.%s", tostring(key), field), entry[field], 0)
    end
  end
  for key, entry in pairs(p.level_stats) do
    for counter, value in pairs(entry) do
      if type(value) ~= "number" then
        entry[counter] = RepairedNumber(string.format("level_stats.%s.%s", tostring(key), tostring(counter)), value, 0)
      end
    end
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

-- A won level: score is the money in hand at its end (the HUD's), which joins the savings and
-- the total; earned is what it earned before its losses, kept as a statistic. The best score,
-- the last money and the last earnings are kept; the flags record the three goals the level
-- reports (each 0 or 1). What the shop spends afterwards comes off the savings (IncMoney).
function LevelCompleted(level, score, earned, goal1, goal2, goal3)
  local entry = LevelEntry(level)
  if score > Count(entry.score) then entry.score = score end
  entry.money = score
  entry.earned = earned
  entry.flags = goal1 + 2 * goal2 + 4 * goal3
  gTotalScore = gTotalScore + score
  gMoney = gMoney + score
  SetUserVariable()
end

-- The number of levels completed of the first n (every completed level for n 0).
function GetCountLevel(n)
  local count = 0
  for key, entry in pairs(gGlobalPlayerInfo.levels) do
    local _, _, digits = string.find(key, "^l(%d+)$")
    local level = tonumber(digits or "")
    if level and type(entry) == "table" and (not n or n <= 0 or level <= n) then count = count + 1 end
  end
  return count
end

function IsLevelCompleted(level)
  return type(gGlobalPlayerInfo.levels[LevelKey(level)]) == "table"
end

function LevelBestScore(level)
  local entry = gGlobalPlayerInfo.levels[LevelKey(level)]
  return type(entry) == "table" and Count(entry.score) or 0
end

function GetMoney() return gMoney end

function IncMoney(amount)
  gMoney = gMoney + amount
  if gMoney < 0 then gMoney = 0 end
  return gMoney
end

function GetTotalScore() return gTotalScore end

-- The trophies the profile has reached, handed to the level one by one. Each counts what the
-- game records of play: completed levels (LevelCompleted) and the money they earned.
kTrophies = {
  { name = "first_bloom", reached = function() return GetCountLevel(0) >= 1 end },
  { name = "all_levels", reached = function() return GetCountLevel(kLevelCount) >= kLevelCount end },
  { name = "rich", amount = 1500, reached = function() return gMoney >= 1500 end },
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
  if operation == 1 then entry[counter] = Count(entry[counter]) + value end
  return Count(entry[counter])
end

-- --- Players --------------------------------------------------------------------------------
-- The first start has no player: the main menu asks for a name (NewUser). A chosen or new
-- player's profile is read back as data (CPP_LoadGO).
function LoadCurrentProfile()
  CPP_LoadGO()
  Log(string.format("profile: player '%s', money %d, score %d", GetCurrentUserName(), gMoney, gTotalScore))
  -- The menu hid its welcome line and player button while there was no player.
  EnableWindow("welcome", true)
  EnableWindow("changeplayer", true)
  if SetWelcomeName then SetWelcomeName() end
end

-- The name dialog; returns the name typed, or nil when it was cancelled or left empty.
function AskPlayerName(title)
  gNameDialogTitle = title
  local answer = DoModal("scripts/newuser.lua")
  local name = gEnteredName
  gEnteredName = nil
  if answer ~= "ok" or name == nil or name == "" then return nil end
  return name
end

-- Called by the main menu when there is no player (and by the chooser's "New").
function NewUser()
  local name = AskPlayerName("newuser_title")
  if name == nil then
    if GetNumUsers() > 0 then return end
    name = GetString("default_player")
  end
  if IsNameInUse(name) then
    Log("players: the name '" .. name .. "' is taken")
    return
  end
  if GetNumUsers() > 0 then SetUserVariable() CPP_WriteGO() end
  CreateNewUser(name)
  Log("players: new player '" .. name .. "'")
  LoadCurrentProfile()
  CPP_WriteGO()
end

function ChoosePlayer()
  DoModal("scripts/chooseplayer.lua")
end

-- --- Sound -----------------------------------------------------------------------------------
function PlayEffect(name)
  if CPP_OnVESKSoundEvent then CPP_OnVESKSoundEvent(name, 0) end
end

-- Each screen script asks for its music (Music.VSK); asking again for the music that plays
-- keeps it playing.
gMusicTrack = nil
function SwitchMusic(track)
  if track == gMusicTrack then return end
  gMusicTrack = track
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

-- --- Levels ---------------------------------------------------------------------------------
-- The level that may be played next: one after the last completed, at most the last level.
function NextOpenLevel()
  local n = GetCountLevel(0) + 1
  if n > kLevelCount then n = kLevelCount end
  return n
end

function IsLevelOpen(level)
  return level >= 1 and level <= NextOpenLevel()
end

-- Finishing the last level ends the game; there is no shop after it.
function IsLastLevel(level)
  return level >= kLevelCount
end

-- The level screen's hooks.
function SetLevelNum(n) gLevelNum = n end
function OnLoadLevel(n) Log("level: " .. tostring(n) .. " loaded") end
function SetLoadingFrameGameVisible(visible) end

-- Ends the level screen (and any dialog over it); result is what the main loop does next:
-- "next" (the map), "ending" (the last level won: the ending, then the map), "retry" (the same
-- level again) or "map".
function CloseLevelScreen(result)
  gLevelExit = result or "map"
  PostMessage(CreateNamedMessage(kCloseWindow, "game"))
end

-- Plays levels from the map until the player leaves it for the main menu. The screens ask for
-- their own music.
function PlayFromMap()
  while true do
    gMapChoice = nil
    local answer = RunScreen("levelmap", "scripts/levelmap.lua")
    Log("level map: " .. tostring(answer) .. " " .. tostring(gMapChoice))
    if answer ~= "play" or not gMapChoice then break end
    local level = gMapChoice
    local exit
    repeat
      gLevelNum = level
      gLevelExit = nil
      local answer = RunScreen("game", "scripts/game.lua")
      exit = gLevelExit or answer or "map"
      Log("level " .. tostring(level) .. ": left with " .. tostring(exit))
    until exit ~= "retry"
    if exit == "menu" then break end
    if exit == "ending" then ShowEnding() end
  end
end

function ShowSideScreen(file)
  DoModal(file)
end

-- After the last level: the ending's message, then the credits over it.
function ShowEnding()
  Log("ending: the last level is won")
  DoModal("scripts/ending.lua")
end

Log("main loop: loaded")

return function()
  Log("main loop: running as a coroutine")
  PlayMenuMusic()
  -- The loader prepares the data and the next level's objects, then becomes the main menu.
  if GetNumUsers() > 0 and GetCurrentUserName() == "" then SetCurrentUser(0) end
  gLevelNum = 1
  local file = "scripts/loader.lua"
  while true do
    local choice = RunScreen("mainmenu_dialog", file)
    file = "scripts/mainmenu.lua"
    Log("main menu: " .. tostring(choice))
    if choice == "play" then
      if GetNumUsers() == 0 then NewUser() end
      if GetNumUsers() > 0 then PlayFromMap() end
    elseif choice == "options" then
      ShowOptions()
    elseif choice == "changeplayer" then
      ChoosePlayer()
    elseif choice == "credits" then
      ShowSideScreen("scripts/credits.lua")
    elseif choice == "hiscores" then
      ShowSideScreen("scripts/hiscore.lua")
    elseif choice == "gallery" then
      ShowSideScreen("scripts/gallery.lua")
    elseif choice == "trophies" then
      ShowSideScreen("scripts/trophyroom.lua")
    elseif choice == "quit" then
      if AskQuit() then
        -- The quit message ends the run; the loop only waits for it.
        while true do WaitForMessage() end
      end
    elseif choice == nil then
      -- The menu did not open (its script failed, see the log): nothing is left to show, so
      -- the loop only takes messages; a close request still quits.
      Log("ERROR: the main menu did not open")
      while true do WaitForMessage() end
    end
  end
end
