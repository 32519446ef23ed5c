#pragma once
// Calls of script globals by the game. The functions a game script must have are part of its
// data: a missing or failing one is fatal ("Cannot run function: %s", exit code 1) through
// one handler that tests replace.
#include <functional>
#include <initializer_list>

#include "core/base/str.h"

class TScript;

void ScriptPushNumber(TScript* script, int value);
void ScriptPushBool(TScript* script, bool value);
void ScriptPushStr(TScript* script, str text);
// The value at the stack index as a number (0 when it is none), truncated toward zero.
int ScriptToInt(TScript* script, int index);

// Calls the global function without arguments or results.
void ScriptCallGlobal(TScript* script, const char* name);
// Calls the global function with one text argument and no results.
void ScriptCallWithString(TScript* script, const char* name, const str& text);
// Calls the global function with one boolean, or with a text and a number; no results.
void ScriptCallWithBool(TScript* script, const char* name, bool value);
void ScriptCallWithStringAndInt(TScript* script, const char* name, const str& text, int value);
// Calls the global function with one text and one result; the result as ScriptToInt.
int ScriptCallIntWithText(TScript* script, const char* name, const str& text);
// Calls the global function with three integers and no results.
void ScriptCallWithNumbers(TScript* script, const char* name, int a, int b, int c);
// Calls the global function with integer arguments and one result, read as ScriptToInt.
int ScriptCallIntWithInts(TScript* script, const char* name, std::initializer_list<int> args);

// The "Error" box (information icon); its result.
int ShowErrorBox(const str& text);
// Shows "Cannot run function: <name>" and ends the process with exit code 1 (no shutdown);
// an installed handler runs instead, and the call then returns.
void FatalCannotRunFunction(const str& name);
using FatalScriptHandler = std::function<void(const str& name)>;
// Test seam: null restores the default.
void SetFatalScriptHandler(FatalScriptHandler handler);
