#pragma once
// The one start-up registration of the game's classes with the game factory: the type ids of
// the field-object classes, then every class built so far. Called once before the game runs;
// nothing registers itself from a static initialiser. False when a window type was refused
// (logged): the game must not start without it.
[[nodiscard]] bool RegisterGameClasses();
