#pragma once
// Small services shared by screens and scripts: thousands-separated numbers, a printf-style
// formatter that is safe with any script format, truncation to an integer and the script
// globals built on them ("CPP_NumberSeparator", "CPP_Printf", "ToInt", "ScriptDump").
#include <vector>

#include "core/base/str.h"

struct lua_State;

// The decimal text of value with separator inserted every groupSize characters from the
// right (the minus sign counts as a character); a group size below 1 inserts nothing.
str FormatNumberWithSeparator(int value, const str& separator, int groupSize);

// A value handed to GVFormat: a number, or a string.
struct GVFormatArg {
  bool isNumber = false;
  double number = 0;
  str text;
};

// The longest text GVFormat gives (in bytes).
constexpr size_t kGVFormatLimit = 2047;

// Formats like printf, converting each value to what its conversion asks for (a number for
// "%s" prints as Lua does, a string for "%d" or "%g" as its number or 0); a missing value is
// 0 or ""; "%n" and unknown conversions print nothing; width and precision are capped; the
// result is cut at kGVFormatLimit bytes.
str GVFormat(const char* format, const std::vector<GVFormatArg>& args);

// The number truncated toward zero.
double GVToInt(double x);

// "SetImageAlpha": the alpha of the image window of that name in the top modal window.
void GVSetImageAlpha(str name, double alpha);
// "SetUnderlineDistance": the underline distance of the text window of that name there.
void GVSetUnderlineDistance(str name, int distance);

// "CPP_Printf": the format and any values; GVFormat's text.
int GVLuaPrintf(lua_State* L);

// Binds the globals above into the state (the window functions are the game main's).
void BindGVScriptFunctions(lua_State* L);
