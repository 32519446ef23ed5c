// Base library: global functions, coroutines and the per-type metatable names.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "lua/lauxlib.h"
#include "lua/llibs.h"
#include "lua/lua.h"
#include "lua/lualib.h"

namespace {

// ---------------------------------------------------------------- output

// Writes wide text to stdout as UTF-8, in pieces that fit a fixed buffer.
void write_wide(const unsigned short* w, size_t n) {
  char buf[512];
  size_t used = 0;
  for (size_t i = 0; i < n; i++) {
    // A character needs at most 4 bytes, so the buffer is emptied once fewer than 4 are free. With
    // used at 508 one more character still fits, ending exactly at 512.
    if (used > sizeof(buf) - 4) {
      fwrite(buf, 1, used, stdout);
      used = 0;
    }
    unsigned c = w[i];
    // Joins a high and a low surrogate into one code point; i + 1 < n keeps the look-ahead inside
    // the text. For example 0xD83D 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A
    // surrogate without its partner falls through and is written as a three-byte sequence.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < n && w[i + 1] >= 0xDC00 && w[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (w[i + 1] - 0xDC00);
      i++;
    }
    if (c < 0x80) {
      buf[used++] = (char)c;
    } else if (c < 0x800) {
      buf[used++] = (char)(0xC0 | (c >> 6));
      buf[used++] = (char)(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      buf[used++] = (char)(0xE0 | (c >> 12));
      buf[used++] = (char)(0x80 | ((c >> 6) & 0x3F));
      buf[used++] = (char)(0x80 | (c & 0x3F));
    } else {
      // 0x1F600 comes out as F0 9F 98 80.
      buf[used++] = (char)(0xF0 | (c >> 18));
      buf[used++] = (char)(0x80 | ((c >> 12) & 0x3F));
      buf[used++] = (char)(0x80 | ((c >> 6) & 0x3F));
      buf[used++] = (char)(0x80 | (c & 0x3F));
    }
  }
  // The loop writes only when the buffer is nearly full, so the remainder has to be written here.
  if (used) fwrite(buf, 1, used, stdout);
}

int base_print(lua_State* L) {
  int n = lua_gettop(L);
  // Both converters are fetched from the globals on each call, so a script that redefines tostring
  // or towstring also changes what print writes. They stay at n + 1 and n + 2, above the
  // arguments, for the whole loop.
  lua_getglobal(L, "towstring");
  lua_getglobal(L, "tostring");
  int wconv = n + 1, conv = n + 2;
  for (int i = 1; i <= n; i++) {
    bool wide = lua_type(L, i) == LUA_TWSTRING;
    lua_pushvalue(L, wide ? wconv : conv);
    lua_pushvalue(L, i);
    lua_call(L, 1, 1);
    // The converter may be a script's own function, so its result is checked. A wide argument must
    // give a wide string; any other must give a string or a number, which lua_tostring can turn
    // into text.
    if (lua_type(L, -1) != (wide ? LUA_TWSTRING : LUA_TSTRING) && !(!wide && lua_type(L, -1) == LUA_TNUMBER))
      return luaL_error(L, "`tostring' must return a string to `print'");
    if (i > 1) fputc('\t', stdout);
    if (wide)
      write_wide(lua_towstring(L, -1), lua_strlen(L, -1));
    else
      fputs(lua_tostring(L, -1), stdout);
    lua_pop(L, 1);
  }
  fputc('\n', stdout);
  return 0;
}

// ---------------------------------------------------------------- errors and metatables

int base_error(lua_State* L) {
  // Level 1, the default, blames the function that called error, and level 2 that function's
  // caller. Level 0 adds no position.
  int level = luaL_optint32(L, 2, 1);
  luaL_checkany(L, 1);
  // Drops the level, which leaves the message on top for lua_error.
  lua_settop(L, 1);
  int t = lua_type(L, 1);
  // Only strings and numbers get a position in front. Tables, wide strings and other values reach
  // the handler unchanged, so they can serve as error objects.
  if ((t == LUA_TSTRING || t == LUA_TNUMBER) && level > 0) {
    luaL_where(L, level);
    lua_insert(L, 1);
    lua_concat(L, 2);
  }
  return lua_error(L);
}

int base_getmetatable(lua_State* L) {
  luaL_checkany(L, 1);
  // Nothing is pushed when there is no metatable, so nil has to be pushed explicitly.
  if (!lua_getmetatable(L, 1)) {
    lua_pushnil(L);
    return 1;
  }
  // Without the field the metatable itself is still on top, so the top value is the right result
  // in both cases.
  luaL_getmetafield(L, 1, "__metatable");  // leaves the field on top when present
  return 1;
}

int base_setmetatable(lua_State* L) {
  // A missing second argument has type none, not nil, and is therefore rejected below; removing a
  // metatable takes an explicit nil.
  int t = lua_type(L, 2);
  luaL_checktype(L, 1, LUA_TTABLE);
  luaL_argcheck(L, t == LUA_TNIL || t == LUA_TTABLE, 2, "nil or table expected");
  if (luaL_getmetafield(L, 1, "__metatable")) luaL_error(L, "cannot change a protected metatable");
  // Drops extra arguments so the new metatable is on top, where lua_setmetatable takes it. The
  // table is then left on top as the result.
  lua_settop(L, 2);
  lua_setmetatable(L, 1);
  return 1;
}

// Pushes the function named by argument 1: a function itself or a stack level (default 1).
void push_function_arg(lua_State* L) {
  if (lua_isfunction(L, 1)) {
    lua_pushvalue(L, 1);
    return;
  }
  // Level 1 is the function that called getfenv or setfenv; level 0 is the running C function
  // itself.
  int level = luaL_optint32(L, 1, 1);
  luaL_argcheck(L, level >= 0, 1, "level must be non-negative");
  lua_Debug ar;
  if (lua_getstack(L, level, &ar) == 0) luaL_argerror(L, 1, "invalid level");
  lua_getinfo(L, "f", &ar);
  // A stack level lost to a tail call has no function to push, so "f" yields nil.
  if (lua_isnil(L, -1)) luaL_error(L, "no function environment for tail call at level %d", level);
}

// Replaces the table on top by its "__fenv" field when it has one.
void protected_env(lua_State* L) {
  // The field is looked up raw in the environment table itself, not in its metatable, so no
  // metamethod can run. One value is left in place of the table: the field, or the table when the
  // field is nil.
  lua_pushliteral(L, "__fenv");
  lua_rawget(L, -2);
  if (lua_isnil(L, -1))
    lua_pop(L, 1);
  else
    lua_remove(L, -2);
}

int base_getfenv(lua_State* L) {
  // Leaves the function on top, and lua_getfenv then pushes its environment above it.
  push_function_arg(L);
  lua_getfenv(L, -1);
  if (lua_istable(L, -1)) protected_env(L);
  return 1;
}

int base_setfenv(lua_State* L) {
  luaL_checktype(L, 2, LUA_TTABLE);
  push_function_arg(L);
  lua_getfenv(L, -1);
  // The protection is tested before anything changes, so a refused call leaves the old environment
  // in place.
  if (lua_istable(L, -1)) {
    lua_pushliteral(L, "__fenv");
    lua_rawget(L, -2);
    if (!lua_isnil(L, -1)) luaL_error(L, "`setfenv' cannot change a protected environment");
    lua_pop(L, 1);
  }
  // Removes the old environment, so that after the next push the function is at -2, where
  // lua_setfenv expects it.
  lua_pop(L, 1);
  lua_pushvalue(L, 2);
  // Level 0 selects the thread's global table instead of a function's environment. lua_isnumber
  // also accepts a numeral in a string, so "0" is treated alike.
  if (lua_isnumber(L, 1) && lua_tonumber(L, 1) == 0) {
    lua_replace(L, LUA_GLOBALSINDEX);  // the running thread's globals
  } else if (lua_setfenv(L, -2) == 0) {
    luaL_error(L, "`setfenv' cannot change environment of given function");
  }
  return 0;
}

// ---------------------------------------------------------------- raw access and traversal

int base_rawequal(lua_State* L) {
  luaL_checkany(L, 1);
  luaL_checkany(L, 2);
  lua_pushboolean(L, lua_rawequal(L, 1, 2));
  return 1;
}

int base_rawget(lua_State* L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  luaL_checkany(L, 2);
  lua_rawget(L, 1);
  return 1;
}

int base_rawset(lua_State* L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  luaL_checkany(L, 2);
  luaL_checkany(L, 3);
  // Consumes the key and the value, which leaves the table on top as the result.
  lua_rawset(L, 1);
  return 1;
}

int base_next(lua_State* L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  // Fills in a missing key with nil, which is the key that starts a traversal.
  lua_settop(L, 2);
  // lua_next replaces the key by the next key and its value. At the end it pushes nothing, and the
  // single nil returned below stops a for loop.
  if (lua_next(L, 1)) return 2;
  lua_pushnil(L);
  return 1;
}

int base_pairs(lua_State* L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  // Returns the three values of a generic for: the iterator, the table and a nil first key. next
  // is read from the globals on each call, so a replacement there is picked up.
  lua_pushliteral(L, "next");
  lua_rawget(L, LUA_GLOBALSINDEX);
  lua_pushvalue(L, 1);
  lua_pushnil(L);
  return 3;
}

// Serves as both the starter and the iterator of the loop. Called with only a table it returns
// itself, the table and 0; the for statement then calls it with the table and the last index. From
// index 0 it yields 1 and t[1], then 2 and t[2], and so on up to the first nil.
int base_ipairs(lua_State* L) {
  lua_Number i = lua_tonumber(L, 2);
  luaL_checktype(L, 1, LUA_TTABLE);
  // An absent argument also reads as 0, so the value alone cannot tell the start from the first
  // step, where the loop passes a real 0. lua_isnone makes the difference.
  if (i == 0 && lua_isnone(L, 2)) {  // the loop's start: generator, state, control
    lua_pushliteral(L, "ipairs");
    lua_rawget(L, LUA_GLOBALSINDEX);
    lua_pushvalue(L, 1);
    lua_pushnumber(L, 0);
    return 3;
  }
  i += 1;
  lua_pushnumber(L, i);
  lua_rawgeti(L, 1, (int)i);
  // Returning no values gives the loop a nil index, which ends it.
  return lua_isnil(L, -1) ? 0 : 2;
}

// ---------------------------------------------------------------- conversions

int digit_value(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  // Larger than any base up to 36, so a character that is no digit ends the digit loop.
  return 99;
}

// strtoul with a 32-bit unsigned long, the target's: white space, a sign, "0x" in base 16,
// digits; an overflow gives 4294967295 and a minus sign negates modulo 2^32. *end is s when
// no digit was read.
unsigned long strtoul32(const char* s, const char** end, int base) {
  const char* p = s;
  while (isspace((unsigned char)*p)) p++;
  bool neg = false;
  if (*p == '+' || *p == '-') neg = *p++ == '-';
  // The prefix is skipped only when a hexadecimal digit follows. In "0x" alone the 0 is read as
  // the number and parsing stops at the x.
  if (base == 16 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && digit_value((unsigned char)p[2]) < 16) p += 2;
  const char* digits = p;
  uint64_t v = 0;
  bool overflow = false;
  for (int d; (d = digit_value((unsigned char)*p)) < base; p++) {
    v = v * (uint64_t)base + (uint64_t)d;
    if (v > 0xFFFFFFFFu) {
      overflow = true;
      // Clamping after each digit keeps v * base + d far below 2^64 however long the input is,
      // while the remaining digits are still consumed so that *end comes out right.
      v = 0xFFFFFFFFu;
    }
  }
  // A sign or white space alone counts as no number, so the caller is sent back to the very start
  // of the text.
  if (p == digits) {
    *end = s;
    return 0;
  }
  *end = p;
  // Overflow is tested before the sign, so a negative number that is too large also gives
  // 4294967295.
  if (overflow) return 0xFFFFFFFFul;
  // For example "-1" gives 2^32 - 1 = 4294967295.
  return neg ? (unsigned long)(uint32_t)(0u - (uint32_t)v) : (unsigned long)v;
}

int base_tonumber(lua_State* L) {
  int base = luaL_optint32(L, 2, 10);
  // Base 10 uses Lua's own number conversion, which takes fractions and exponents. Other bases go
  // through strtoul32 and accept whole numbers only, for example "ff" in base 16 as 15 * 16 + 15 =
  // 255.
  if (base == 10) {
    luaL_checkany(L, 1);
    if (lua_isnumber(L, 1)) {
      lua_pushnumber(L, lua_tonumber(L, 1));
      return 1;
    }
  } else {
    luaL_argcheck(L, 2 <= base && base <= 36, 2, "base out of range");
    char narrow[100];
    const char* s;
    if (lua_type(L, 1) == LUA_TWSTRING) {
      size_t n = lua_strlen(L, 1);
      // One byte is reserved for the terminator, so up to 99 units are converted and longer wide
      // text gives nil.
      if (n >= sizeof(narrow)) {
        lua_pushnil(L);
        return 1;
      }
      const unsigned short* w = lua_towstring(L, 1);
      for (size_t k = 0; k < n; k++) narrow[k] = (char)(w[k] & 0xFF);
      narrow[n] = '\0';
      s = narrow;
    } else {
      s = luaL_checkstring(L, 1);
    }
    const char* end;
    unsigned long n = strtoul32(s, &end, base);
    // The whole text must be used up: white space may follow the digits, but anything else leads
    // to the nil at the end.
    if (end != s) {
      while (isspace((unsigned char)*end)) end++;
      if (*end == '\0') {
        lua_pushnumber(L, (lua_Number)n);
        return 1;
      }
    }
  }
  lua_pushnil(L);
  return 1;
}

int base_tostring(lua_State* L) {
  char buff[64];
  luaL_checkany(L, 1);
  // A __tostring metamethod takes precedence over every built-in form, and its result is returned
  // without a type check; print does its own.
  if (luaL_callmeta(L, 1, "__tostring")) return 1;
  switch (lua_type(L, 1)) {
    case LUA_TNUMBER:
      // lua_tostring converts the number in its argument slot, and the resulting text is pushed as
      // the return value.
      lua_pushstring(L, lua_tostring(L, 1));
      return 1;
    case LUA_TSTRING:
      lua_pushvalue(L, 1);
      return 1;
    case LUA_TBOOLEAN:
      lua_pushstring(L, lua_toboolean(L, 1) ? "true" : "false");
      return 1;
    case LUA_TNIL:
      lua_pushliteral(L, "nil");
      return 1;
    case LUA_TWSTRING: {
      size_t n = lua_strlen(L, 1);
      const unsigned short* w = lua_towstring(L, 1);
      luaL_Buffer b;
      luaL_buffinit(L, &b);
      // Only the low byte of each unit survives: 0x0431 becomes 0x31. Text made by push_widened
      // comes back unchanged, because there the low byte is the original one.
      for (size_t k = 0; k < n; k++) luaL_putchar(&b, (char)(w[k] & 0xFF));
      luaL_pushresult(&b);
      return 1;
    }
    case LUA_TTABLE:
      snprintf(buff, sizeof(buff), "table: %p", lua_topointer(L, 1));
      break;
    case LUA_TFUNCTION:
      snprintf(buff, sizeof(buff), "function: %p", lua_topointer(L, 1));
      break;
    case LUA_TUSERDATA:
    case LUA_TLIGHTUSERDATA:
      snprintf(buff, sizeof(buff), "userdata: %p", lua_touserdata(L, 1));
      break;
    case LUA_TTHREAD:
      snprintf(buff, sizeof(buff), "thread: %p", (void*)lua_tothread(L, 1));
      break;
    default:
      lua_pushvalue(L, 1);
      return 1;
  }
  lua_pushstring(L, buff);
  return 1;
}

// Widens byte by byte with sign extension, so 'A' becomes 0x0041 and byte 0xE9 becomes 0xFFE9. No
// character set is decoded. The result is left on top of the stack.
void push_widened(lua_State* L, const char* s, size_t n) {
  luaL_Buffer b;
  luaL_wbuffinit(L, &b);
  for (size_t k = 0; k < n; k++) {
    unsigned short c = (unsigned short)(short)(signed char)s[k];  // bytes 0x80.. become 0xFF80..
    luaL_addwlstring(&b, &c, 1);
  }
  luaL_pushresult(&b);
}

// Unlike base_tostring this looks up no metamethod, so a table with __tostring still comes out as
// its type name and address.
int base_towstring(lua_State* L) {
  char buff[80];
  switch (lua_type(L, 1)) {
    case LUA_TWSTRING:
      lua_pushvalue(L, 1);
      return 1;
    case LUA_TNUMBER:
      snprintf(buff, sizeof(buff), "%.14g", lua_tonumber(L, 1));
      push_widened(L, buff, strlen(buff));
      return 1;
    case LUA_TSTRING:
      push_widened(L, lua_tostring(L, 1), lua_strlen(L, 1));
      return 1;
    case LUA_TTABLE:
    case LUA_TFUNCTION:
    case LUA_TUSERDATA:
    case LUA_TTHREAD:
      // The precision caps the type name at 40 characters, which leaves room in buff for the
      // address.
      snprintf(buff, sizeof(buff), "%.40s: %p", lua_typename(L, lua_type(L, 1)), lua_topointer(L, 1));
      push_widened(L, buff, strlen(buff));
      return 1;
    case LUA_TNIL:
      lua_pushliteral(L, "nil");
      return 1;
    default:
      return luaL_argerror(L, 1, "value expected");
  }
}

int base_type(lua_State* L) {
  luaL_checkany(L, 1);
  lua_pushstring(L, lua_typename(L, lua_type(L, 1)));
  return 1;
}

int base_assert(lua_State* L) {
  luaL_checkany(L, 1);
  // The message goes through "%s" so that percent signs in a script's text are not taken for
  // format directives. Both nil and false count as failure.
  if (!lua_toboolean(L, 1)) return luaL_error(L, "%s", luaL_optstring(L, 2, "assertion failed!"));
  lua_settop(L, 1);
  return 1;
}

int base_unpack(lua_State* L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  // The count comes from luaL_getn and is fixed before the loop. Elements that are nil within it
  // are pushed as well, so the caller always gets n results.
  int n = luaL_getn(L, 1);
  // C functions have only limited stack space guaranteed, so room for all n values is reserved
  // before any is pushed.
  luaL_checkstack(L, n, "table too big to unpack");
  for (int i = 1; i <= n; i++) lua_rawgeti(L, 1, i);
  return n;
}

// ---------------------------------------------------------------- calls

int base_pcall(lua_State* L) {
  luaL_checkany(L, 1);
  // Everything above the function is an argument: pcall(f, 1, 2) has three slots and passes two.
  // The call replaces them all with the results or with one error value.
  int status = lua_pcall(L, lua_gettop(L) - 1, LUA_MULTRET, 0);
  lua_pushboolean(L, status == 0);
  // Slipped in below the results, so the status comes first: true followed by the results, or
  // false and the error value.
  lua_insert(L, 1);
  return lua_gettop(L);
}

int base_xpcall(lua_State* L) {
  luaL_checkany(L, 2);
  // Extra arguments are dropped because the function is called without any.
  lua_settop(L, 2);
  lua_insert(L, 1);  // the handler goes below the function
  int status = lua_pcall(L, 0, LUA_MULTRET, 1);
  lua_pushboolean(L, status == 0);
  // The handler still occupies slot 1 after the call; the status overwrites it and so stands in
  // front of the results.
  lua_replace(L, 1);
  return lua_gettop(L);
}

// ---------------------------------------------------------------- collector

int base_collectgarbage(lua_State* L) {
  // The default threshold of 0 lies below the memory in use, which is what makes a collection run.
  lua_setgcthreshold(L, luaL_optint32(L, 1, 0));
  return 0;
}

int base_gcinfo(lua_State* L) {
  lua_pushnumber(L, (lua_Number)lua_getgccount(L));
  lua_pushnumber(L, (lua_Number)lua_getgcthreshold(L));
  return 2;
}

// ---------------------------------------------------------------- chunks

// The loaded function, or nil and the message.
int load_result(lua_State* L, int status) {
  if (status == 0) return 1;
  lua_pushnil(L);
  // Puts the nil below the message, which the failed load left on top.
  lua_insert(L, -2);
  return 2;
}

int base_loadstring(lua_State* L) {
  size_t l;
  const char* s = luaL_checklstring(L, 1, &l);
  // Without a name the source text itself serves as the chunk name in messages.
  const char* name = luaL_optstring(L, 2, s);
  return load_result(L, luaL_loadbuffer(L, s, l, name));
}

int base_loadfile(lua_State* L) {
  const char* name = luaL_optstring(L, 1, NULL);
  return load_result(L, luaL_loadfile(L, name));
}

int base_dofile(lua_State* L) {
  const char* name = luaL_optstring(L, 1, NULL);
  // Taken before the load, so that the difference after the call is the number of results alone.
  int n = lua_gettop(L);
  // The load left its message on top; lua_error raises it as it is and does not return.
  if (luaL_loadfile(L, name) != 0) lua_error(L);
  lua_call(L, 0, LUA_MULTRET);
  return lua_gettop(L) - n;
}

// ---------------------------------------------------------------- require

const char* require_path(lua_State* L) {
  lua_getglobal(L, "LUA_PATH");
  const char* path = lua_tostring(L, -1);
  lua_pop(L, 1);  // the string stays reachable through the global
  if (path) return path;
  // Consulted only when the global LUA_PATH has no text, so a script's setting wins over the
  // environment.
  path = getenv("LUA_PATH");
  return path ? path : "?;?.lua";
}

// Tries each template of the path in turn; returns the status of the last attempt.
int load_package(lua_State* L, const char* path) {
  // Starting from the file error lets the loop begin, and is also the answer for an empty path.
  int status = LUA_ERRFILE;
  int base = lua_gettop(L);
  // Only a file that could not be read moves the search on. A syntax error in a file that was
  // found ends it, so that error is not hidden by later templates.
  while (status == LUA_ERRFILE && *path) {
    // Removes the file name and the message of the previous attempt.
    lua_settop(L, base);
    if (*path == ';') path++;
    const char* end = strchr(path, ';');
    if (end == NULL) end = path + strlen(path);
    // Replace each '?' of the template by the package name.
    int parts = 0;
    const char* p = path;
    // Each mark adds two pieces, the text before it and the package name, which has to be in slot
    // 1. For "?.lua" and the name mod these are "" and "mod"; the tail ".lua" makes three pieces
    // to join into "mod.lua".
    for (const char* q; (q = (const char*)memchr(p, '?', end - p)) != NULL; p = q + 1) {
      luaL_checkstack(L, 3, "too many marks in a path component");
      lua_pushlstring(L, p, q - p);
      lua_pushvalue(L, 1);
      parts += 2;
    }
    lua_pushlstring(L, p, end - p);
    lua_concat(L, parts + 1);
    // Leaves path on the separator or the final zero; the next round steps over the separator.
    path = end;
    status = luaL_loadfile(L, lua_tostring(L, -1));
  }
  return status;
}

int base_require(lua_State* L) {
  luaL_checkstring(L, 1);
  // Fixes the layout the rest relies on: the name in slot 1 and, after the next push, _LOADED in
  // slot 2.
  lua_settop(L, 1);
  lua_getglobal(L, "_LOADED");
  if (!lua_istable(L, 2)) return luaL_error(L, "`_LOADED' is not a table");
  const char* path = require_path(L);
  lua_pushvalue(L, 1);
  lua_rawget(L, 2);
  // A stored false does not count as loaded, so such a package is searched for again.
  if (lua_toboolean(L, -1)) return 1;  // already loaded: its result
  int status = load_package(L, path);
  if (status == 0) {
    lua_getglobal(L, "_REQUIREDNAME");
    // The previous name is kept below the chunk while it runs, so a require nested inside the
    // chunk can set its own name and put this one back.
    lua_insert(L, -2);
    lua_pushvalue(L, 1);
    lua_setglobal(L, "_REQUIREDNAME");
    lua_call(L, 0, 1);
    // Swaps the result and the saved name, so that lua_setglobal takes the name and leaves the
    // result on top.
    lua_insert(L, -2);
    lua_setglobal(L, "_REQUIREDNAME");  // back to the previous name
    if (lua_isnil(L, -1)) {
      // A chunk that returns nothing is recorded as true; a nil entry would make the next require
      // load it again.
      lua_pushboolean(L, 1);
      lua_replace(L, -2);
    }
    lua_pushvalue(L, 1);
    // With the name pushed last, the result is at -2. A copy goes into the table and the original
    // remains as the return value.
    lua_pushvalue(L, -2);
    lua_rawset(L, 2);
    return 1;
  }
  // Not finding a file is reported with the path searched; any other failure carries the loader's
  // own message instead.
  if (status == LUA_ERRFILE)
    return luaL_error(L, "could not load package `%s' from path `%s'", lua_tostring(L, 1), require_path(L));
  return luaL_error(L, "error loading package `%s' (%s)", lua_tostring(L, 1), lua_tostring(L, -1));
}

// ---------------------------------------------------------------- proxies

int base_newproxy(lua_State* L) {
  // Pads or trims to one argument, so the new userdata is always in slot 2. Nil, false or no
  // argument gives a bare proxy, true a fresh metatable, and an existing proxy shares its
  // metatable with the new one.
  lua_settop(L, 1);
  lua_newuserdata(L, 0);
  if (!lua_toboolean(L, 1)) return 1;  // no metatable of its own
  if (lua_isboolean(L, 1)) {
    lua_newtable(L);
    // The copy is used up as the key in the upvalue table, and the original stays on top for
    // lua_setmetatable.
    lua_pushvalue(L, -1);
    lua_pushboolean(L, 1);
    lua_rawset(L, lua_upvalueindex(1));  // remember the metatable as a proxy's
  } else {
    bool valid = false;
    if (lua_getmetatable(L, 1)) {
      // The lookup replaces the metatable by its entry, so only metatables made here pass. It also
      // uses the metatable up, which is why it is fetched again below.
      lua_rawget(L, lua_upvalueindex(1));
      valid = lua_toboolean(L, -1) != 0;
      lua_pop(L, 1);
    }
    luaL_argcheck(L, valid, 1, "boolean or proxy expected");
    lua_getmetatable(L, 1);
  }
  lua_setmetatable(L, 2);
  return 1;
}

// ---------------------------------------------------------------- coroutines

int resume_thread(lua_State* L, lua_State* co, int narg) {
  // lua_xmove does not grow the receiving stack, so room is reserved first, here and again for the
  // results.
  if (!lua_checkstack(co, narg)) luaL_error(L, "too many arguments to resume");
  lua_xmove(L, co, narg);
  int status = lua_resume(co, narg);
  if (status != 0) {
    lua_xmove(co, L, 1);  // the error message
    // Tells the callers that one error value, not a count of results, is on top of L.
    return -1;
  }
  // After a yield or a return the coroutine's stack holds just the values handed over, so its
  // height is the count.
  int nres = lua_gettop(co);
  if (!lua_checkstack(L, nres)) luaL_error(L, "too many results to resume");
  lua_xmove(co, L, nres);
  return nres;
}

int co_create(lua_State* L) {
  lua_State* co = lua_newthread(L);
  // Checked after the thread was pushed; the argument is still in slot 1. C functions are refused
  // along with values that are not functions.
  luaL_argcheck(L, lua_isfunction(L, 1) && !lua_iscfunction(L, 1), 1, "Lua function expected");
  lua_pushvalue(L, 1);
  // Moves the function to the new stack, where it waits for the first resume, and leaves the
  // thread on top as the result.
  lua_xmove(L, co, 1);
  return 1;
}

int co_resume(lua_State* L) {
  lua_State* co = lua_tothread(L, 1);
  luaL_argcheck(L, co, 1, "coroutine expected");
  int r = resume_thread(L, co, lua_gettop(L) - 1);
  if (r < 0) {
    lua_pushboolean(L, 0);
    lua_insert(L, -2);
    return 2;
  }
  lua_pushboolean(L, 1);
  // Places true below the r results: with two results it goes to index -3, and three values are
  // returned.
  lua_insert(L, -(r + 1));
  return r + 1;
}

int co_wrapped(lua_State* L) {
  lua_State* co = lua_tothread(L, lua_upvalueindex(1));
  int r = resume_thread(L, co, lua_gettop(L));
  if (r < 0) {
    // Text errors get the caller's position in front. Unlike co_resume, a wrapped coroutine raises
    // its error again instead of returning false.
    if (lua_type(L, -1) == LUA_TSTRING || lua_type(L, -1) == LUA_TNUMBER) {
      luaL_where(L, 1);
      lua_insert(L, -2);
      lua_concat(L, 2);
    }
    lua_error(L);
  }
  return r;
}

int co_wrap(lua_State* L) {
  co_create(L);
  // The thread left on top by co_create becomes the upvalue that co_wrapped resumes.
  lua_pushplaincclosure(L, co_wrapped, 1);
  return 1;
}

// Passes all arguments to the resumer. The value of lua_yield has to be returned directly, as it
// tells the interpreter to suspend.
int co_yield(lua_State* L) { return lua_yield(L, lua_gettop(L)); }

int co_status(lua_State* L) {
  lua_State* co = lua_tothread(L, 1);
  luaL_argcheck(L, co, 1, "coroutine expected");
  if (L == co) {
    lua_pushliteral(L, "running");
  } else {
    lua_Debug ar;
    // No active call alone is not enough: a coroutine that has not started has none either, but
    // its function is still on its stack. Once it has returned and its results were moved out,
    // both are gone.
    if (lua_getstack(co, 0, &ar) == 0 && lua_gettop(co) == 0)
      lua_pushliteral(L, "dead");
    else
      lua_pushliteral(L, "suspended");
  }
  return 1;
}

// The pair of nulls ends the list. newproxy is absent because it needs an upvalue and is
// registered separately.
const luaL_reg base_funcs[] = {
    {"error", base_error},
    {"getmetatable", base_getmetatable},
    {"setmetatable", base_setmetatable},
    {"getfenv", base_getfenv},
    {"setfenv", base_setfenv},
    {"next", base_next},
    {"ipairs", base_ipairs},
    {"pairs", base_pairs},
    {"print", base_print},
    {"tonumber", base_tonumber},
    {"tostring", base_tostring},
    {"towstring", base_towstring},
    {"type", base_type},
    {"assert", base_assert},
    {"unpack", base_unpack},
    {"rawequal", base_rawequal},
    {"rawget", base_rawget},
    {"rawset", base_rawset},
    {"pcall", base_pcall},
    {"xpcall", base_xpcall},
    {"collectgarbage", base_collectgarbage},
    {"gcinfo", base_gcinfo},
    {"loadfile", base_loadfile},
    {"dofile", base_dofile},
    {"loadstring", base_loadstring},
    {"require", base_require},
    {NULL, NULL},
};

const luaL_reg co_funcs[] = {
    {"create", co_create}, {"wrap", co_wrap}, {"resume", co_resume},
    {"yield", co_yield},   {"status", co_status}, {NULL, NULL},
};

// Indexed by type tag minus one, so the order must follow the tags from 1 to 9.
const char* const slot_names[] = {"_boolean", "_lightuserdata", "_number", "_string", "_table",
                                  "_function", "_userdata", "_thread", "_wstring"};

}  // namespace

LUALIB_API int luaopen_base(lua_State* L) {
  lua_pushliteral(L, "_G");
  lua_pushvalue(L, LUA_GLOBALSINDEX);
  // The null name makes the functions go into the table on top. The "_G" key pushed first waits
  // below it until the last rawset stores the globals in themselves.
  luaL_openplainlib(L, NULL, base_funcs, 0);  // into the table of globals
  lua_pushliteral(L, "_VERSION");
  lua_pushliteral(L, LUA_VERSION);
  lua_rawset(L, -3);
  // newproxy keeps the metatables it made in a weak-keyed table
  lua_pushliteral(L, "newproxy");
  lua_newtable(L);
  lua_pushvalue(L, -1);
  // The table serves as its own metatable, so the __mode field set next makes its own keys weak. A
  // proxy metatable that nothing else uses can then be collected.
  lua_setmetatable(L, -2);
  lua_pushliteral(L, "__mode");
  lua_pushliteral(L, "k");
  lua_rawset(L, -3);
  // The table becomes upvalue 1, the one base_newproxy reads and writes.
  lua_pushplaincclosure(L, base_newproxy, 1);
  lua_rawset(L, -3);
  lua_rawset(L, LUA_GLOBALSINDEX);  // _G
  luaL_openplainlib(L, LUA_COLIBNAME, co_funcs, 0);
  lua_pop(L, 1);
  lua_pushliteral(L, "_LOADED");
  lua_newtable(L);
  lua_settable(L, LUA_GLOBALSINDEX);
  for (int tag = 1; tag <= 9; tag++) {
    lua_pushstring(L, slot_names[tag - 1]);
    // Stores each type's metatable in the registry under its slot name, for example the one for
    // tag 3 as "_number".
    lua_gettypemetatable(L, tag);
    lua_rawset(L, LUA_REGISTRYINDEX);
  }
  return 0;
}
