-- The level screen test's main script: the sample's own main script (linked here as
-- scripts/sample_main.lua) defines the profile functions; the loop opens the level screen
-- on level 1 and then only takes messages.
ReadFile("scripts/sample_main.lua")

return function()
  if GetNumUsers() == 0 then CreateNewUser("Tester") end
  SetCurrentUser(0)
  CPP_LoadGO()
  gLevelNum = 1
  RunScreen("game", "scripts/game.lua")
  while true do WaitForMessage() end
end
