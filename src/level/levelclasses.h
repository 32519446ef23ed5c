#pragma once
// The level's classes and makers with the game factory and the hub: the type ids, the objects,
// tasks, scenes, walkers, orders, the planner, the grid, the upgrades, the tutorial and the cheat
// host. The game's start-up calls it before it adds the HUD and the screens; a program that plays
// levels without windows calls it alone.
void RegisterLevelClasses();
