// Math library.
#include <cmath>

#include "lua/lauxlib.h"
#include "lua/llibs.h"
#include "lua/lua.h"
#include "lua/lualib.h"

namespace {

// Registers the math functions that scripts call: each reads checked arguments from the Lua stack,
// pushes its results and returns how many it pushed. A macro stamps out the one-argument
// functions, and luaopen_math publishes the table together with pi and a global power fallback.
// Random numbers come from one file-level state that lua_rand advances and lua_srand replaces, so
// Lua states in the same program draw from one sequence.
const lua_Number kPi = 3.14159265358979323846;
const lua_Number kRadiansPerDegree = kPi / 180.0;

// The runtime's own generator: a 32-bit linear congruential state whose results are the
// 15 bits 16..30, so the largest value is LUA_RAND_MAX on every platform.
unsigned int rand_state = 1;

// expr is written in terms of x, the checked first argument that the macro declares.
#define MATH_FN1(name, expr)                \
  int math_##name(lua_State* L) {           \
    lua_Number x = luaL_checknumber(L, 1);  \
    lua_pushnumber(L, (expr));              \
    return 1;                               \
  }

MATH_FN1(abs, fabs(x))
MATH_FN1(sin, sin(x))
MATH_FN1(cos, cos(x))
MATH_FN1(tan, tan(x))
MATH_FN1(asin, asin(x))
MATH_FN1(acos, acos(x))
MATH_FN1(atan, atan(x))
MATH_FN1(ceil, ceil(x))
MATH_FN1(floor, floor(x))
MATH_FN1(sqrt, sqrt(x))
MATH_FN1(log, log(x))
MATH_FN1(log10, log10(x))
MATH_FN1(exp, exp(x))
MATH_FN1(deg, x / kRadiansPerDegree)
MATH_FN1(rad, x * kRadiansPerDegree)

int math_atan2(lua_State* L) {
  lua_pushnumber(L, atan2(luaL_checknumber(L, 1), luaL_checknumber(L, 2)));
  return 1;
}

int math_mod(lua_State* L) {
  // fmod keeps the sign of the dividend, so mod(-5, 3) is -2.
  lua_pushnumber(L, fmod(luaL_checknumber(L, 1), luaL_checknumber(L, 2)));
  return 1;
}

int math_pow(lua_State* L) {
  lua_pushnumber(L, pow(luaL_checknumber(L, 1), luaL_checknumber(L, 2)));
  return 1;
}

int math_frexp(lua_State* L) {
  int e;
  // The first push must come first because frexp fills e; for 8 the results are 0.5 and 4.
  lua_pushnumber(L, frexp(luaL_checknumber(L, 1), &e));
  lua_pushnumber(L, (lua_Number)e);
  return 2;
}

int math_ldexp(lua_State* L) {
  lua_pushnumber(L, ldexp(luaL_checknumber(L, 1), luaL_checkint32(L, 2)));
  return 1;
}

int math_min(lua_State* L) {
  int n = lua_gettop(L);
  // Reading index 1 outside the loop makes a call without arguments raise an error.
  lua_Number m = luaL_checknumber(L, 1);
  for (int i = 2; i <= n; i++) {
    lua_Number d = luaL_checknumber(L, i);
    if (d < m) m = d;
  }
  lua_pushnumber(L, m);
  return 1;
}

int math_max(lua_State* L) {
  int n = lua_gettop(L);
  lua_Number m = luaL_checknumber(L, 1);
  for (int i = 2; i <= n; i++) {
    lua_Number d = luaL_checknumber(L, i);
    if (d > m) m = d;
  }
  lua_pushnumber(L, m);
  return 1;
}

int math_random(lua_State* L) {
  // The remainder folds LUA_RAND_MAX to 0, so r stays below 1 and the upper bound cannot be
  // overshot.
  lua_Number r = (lua_Number)(lua_rand() % LUA_RAND_MAX) / (lua_Number)LUA_RAND_MAX;
  switch (lua_gettop(L)) {
    case 0:
      lua_pushnumber(L, r);
      break;
    case 1: {
      int u = luaL_checkint32(L, 1);
      luaL_argcheck(L, 1 <= u, 1, "interval is empty");
      // With r = 0.5 and u = 6 this gives floor(3) + 1 = 4.
      lua_pushnumber(L, floor(r * u) + 1);
      break;
    }
    case 2: {
      int l = luaL_checkint32(L, 1);
      int u = luaL_checkint32(L, 2);
      luaL_argcheck(L, l <= u, 2, "interval is empty");
      // Widening u before the subtraction avoids int overflow on ranges such as INT_MIN to
      // INT_MAX.
      lua_pushnumber(L, floor(r * ((lua_Number)u - l + 1)) + l);
      break;
    }
    default:
      return luaL_error(L, "wrong number of arguments");
  }
  return 1;
}

int math_randomseed(lua_State* L) {
  lua_srand((unsigned int)luaL_checkint32(L, 1));
  return 0;
}

const luaL_reg math_funcs[] = {
    {"abs", math_abs},     {"sin", math_sin},     {"cos", math_cos},
    {"tan", math_tan},     {"asin", math_asin},   {"acos", math_acos},
    {"atan", math_atan},   {"atan2", math_atan2}, {"ceil", math_ceil},
    {"floor", math_floor}, {"mod", math_mod},     {"frexp", math_frexp},
    {"ldexp", math_ldexp}, {"sqrt", math_sqrt},   {"min", math_min},
    {"max", math_max},     {"log", math_log},     {"log10", math_log10},
    {"exp", math_exp},     {"deg", math_deg},     {"pow", math_pow},
    {"rad", math_rad},     {"random", math_random}, {"randomseed", math_randomseed},
    {NULL, NULL},
};

}  // namespace

int lua_rand(void) {
  // Unsigned wraparound is part of the recurrence; from state 1 it yields 2745024, so the first
  // result is 41.
  rand_state = rand_state * 214013u + 2531011u;
  return (int)((rand_state >> 16) & 0x7FFF);
}

void lua_srand(unsigned int seed) { rand_state = seed; }

LUALIB_API int luaopen_math(lua_State* L) {
  luaL_openplainlib(L, LUA_MATHLIBNAME, math_funcs, 0);
  lua_pushliteral(L, "pi");
  lua_pushnumber(L, kPi);
  lua_settable(L, -3);
  lua_pushliteral(L, "__pow");
  lua_pushliteral(L, "pow");
  // The raw get swaps the key "pow" for math_pow, so the next store sets the global __pow and
  // leaves the library table on top as the result.
  lua_rawget(L, -3);
  lua_settable(L, LUA_GLOBALSINDEX);
  return 1;
}
