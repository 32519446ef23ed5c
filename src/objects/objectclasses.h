#pragma once
// The field-object classes this module builds, registered with the game factory under their
// class names (the "class_name" of a type table). Called once from the game's start-up
// registration after the type ids were handed out.
void RegisterObjectClasses();
