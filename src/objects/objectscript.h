#pragma once
// Calls of an object script's global functions with integer arguments. A function that is
// missing or fails is fatal (FatalCannotRunFunction): the object's data names the functions
// its script must have.
#include "core/base/str.h"

class TScript;

// The global function with one integer argument and one result: the result truncated toward
// zero, or def when it is not a number.
int LuaCallIntFunction(TScript* script, const char* name, int argument, int def);
// The same without an argument.
int LuaCallIntFunction0(TScript* script, const char* name, int def);
// The global function with two integer arguments and one result truncated toward zero (0 when
// it is no number); a missing or failing function is fatal, and def is returned only when
// the fatal handler returns (tests).
int LuaCallIntFunction2(TScript* script, const char* name, int a, int b, int def);
