// Auxiliary library: argument checks, string buffers, chunk loading, library registration.
#ifndef TB_LUA_LAUXLIB_H
#define TB_LUA_LAUXLIB_H

#include <cstddef>
#include <cstdio>

#include "lua/lua.h"

// Declares the helper layer that C functions use on top of the core Lua API: argument checks,
// library registration, registry references, chunk loading and string building. The check
// functions return a converted argument or raise a Lua error, which leaves the calling C function
// at once. A string buffer is set up by luaL_buffinit or luaL_wbuffinit, filled by the add
// functions and turned into one string by luaL_pushresult; between those calls it keeps partial
// strings on the Lua stack.
#define LUALIB_API extern

// luaL_openlib walks an array of these up to an entry with a null name, so each array needs that
// closing entry.
typedef struct luaL_reg {
  const char* name;
  lua_CFunction func;
} luaL_reg;

// The nup values on top of the stack become upvalues of each registered function and are popped.
LUALIB_API void luaL_openlib(lua_State* L, const char* libname, const luaL_reg* l, int nup);
LUALIB_API int luaL_getmetafield(lua_State* L, int obj, const char* e);
LUALIB_API int luaL_callmeta(lua_State* L, int obj, const char* e);
LUALIB_API int luaL_typerror(lua_State* L, int narg, const char* tname);
LUALIB_API int luaL_argerror(lua_State* L, int numarg, const char* extramsg);
LUALIB_API const char* luaL_checklstring(lua_State* L, int numArg, size_t* l);
LUALIB_API const char* luaL_optlstring(lua_State* L, int numArg, const char* def, size_t* l);
LUALIB_API const unsigned short* luaL_checklwstring(lua_State* L, int numArg, size_t* l);
LUALIB_API lua_Number luaL_checknumber(lua_State* L, int numArg);
LUALIB_API lua_Number luaL_optnumber(lua_State* L, int nArg, lua_Number def);

LUALIB_API void luaL_checkstack(lua_State* L, int sz, const char* msg);
LUALIB_API void luaL_checktype(lua_State* L, int narg, int t);
LUALIB_API void luaL_checkany(lua_State* L, int narg);

// Returns 0 when the name is already registered; the metatable is left on the stack in both cases.
LUALIB_API int luaL_newmetatable(lua_State* L, const char* tname);
LUALIB_API void luaL_getmetatable(lua_State* L, const char* tname);
LUALIB_API void* luaL_checkudata(lua_State* L, int ud, const char* tname);

LUALIB_API void luaL_where(lua_State* L, int lvl);
LUALIB_API int luaL_error(lua_State* L, const char* fmt, ...);

LUALIB_API int luaL_findstring(const char* st, const char* const lst[]);

// Pops the value on top of the stack and stores it in table t under the returned integer key,
// which stays taken until luaL_unref releases it.
LUALIB_API int luaL_ref(lua_State* L, int t);
LUALIB_API void luaL_unref(lua_State* L, int t, int ref);

LUALIB_API int luaL_getn(lua_State* L, int t);
LUALIB_API void luaL_setn(lua_State* L, int t, int n);

LUALIB_API int luaL_loadfile(lua_State* L, const char* filename);
LUALIB_API int luaL_loadbuffer(lua_State* L, const char* buff, size_t sz, const char* name);

// File layer used by luaL_loadfile. mode 1 opens for text reading, mode 0 bytes unchanged.
// read returns the bytes read (0 at the end or on error; error() then tells non-zero).
typedef struct luaL_FileHooks {
  void* (*open)(const char* name, int mode);
  size_t (*read)(void* file, void* buf, size_t size);
  int (*error)(void* file);
  void (*close)(void* file);
} luaL_FileHooks;
// Installs the file layer (null restores the default C-library one); returns the previous.
LUALIB_API const luaL_FileHooks* luaL_setfilehooks(const luaL_FileHooks* hooks);

// extramsg is evaluated only when cond is false. This is a bare if statement, so an else written
// after it pairs with this if.
#define luaL_argcheck(L, cond, numarg, extramsg) if (!(cond)) luaL_argerror(L, numarg, extramsg)
#define luaL_checkstring(L, n) (luaL_checklstring(L, (n), NULL))
#define luaL_optstring(L, n, d) (luaL_optlstring(L, (n), (d), NULL))
#define luaL_checkwstring(L, n) (luaL_checklwstring(L, (n), NULL))
// The cast drops the fraction toward zero: 3.7 gives 3 and -3.7 gives -3.
#define luaL_checkint(L, n) ((int)luaL_checknumber(L, n))
#define luaL_checklong(L, n) ((long)luaL_checknumber(L, n))
#define luaL_optint(L, n, d) ((int)luaL_optnumber(L, n, (lua_Number)(d)))
#define luaL_optlong(L, n, d) ((long)luaL_optnumber(L, n, (lua_Number)(d)))

// Generic buffer manipulation.
#define LUAL_BUFFERSIZE 512

// The bytes from buffer up to p are not yet on the stack; earlier pieces are strings there,
// counted by lvl. Code using a buffer must therefore leave the stack level as it found it between
// calls.
typedef struct luaL_Buffer {
  char* p;   // current position in buffer
  int lvl;   // number of strings in the stack (level)
  int wide;  // non-zero: the pieces are wide strings
  lua_State* L;
  char buffer[LUAL_BUFFERSIZE];
} luaL_Buffer;

// A full buffer is emptied by luaL_prepbuffer before the character is stored. B is evaluated
// several times, so it must have no side effects.
#define luaL_putchar(B, c) \
  ((void)((B)->p < ((B)->buffer + LUAL_BUFFERSIZE) || luaL_prepbuffer(B)), (*(B)->p++ = (char)(c)))
// Accounts for bytes written straight into the space luaL_prepbuffer returned; n may not exceed
// LUAL_BUFFERSIZE.
#define luaL_addsize(B, n) ((B)->p += (n))

LUALIB_API void luaL_buffinit(lua_State* L, luaL_Buffer* B);
LUALIB_API void luaL_wbuffinit(lua_State* L, luaL_Buffer* B);
LUALIB_API char* luaL_prepbuffer(luaL_Buffer* B);
LUALIB_API void luaL_addlstring(luaL_Buffer* B, const char* s, size_t l);
LUALIB_API void luaL_addstring(luaL_Buffer* B, const char* s);
LUALIB_API void luaL_addwlstring(luaL_Buffer* B, const unsigned short* s, size_t n);
// Takes the value on top of the stack, above the buffer's own strings.
LUALIB_API void luaL_addvalue(luaL_Buffer* B);
LUALIB_API void luaL_pushresult(luaL_Buffer* B);

// Compatibility with Lua 5.0's dofile/dostring/dobuffer.
LUALIB_API int lua_dofile(lua_State* L, const char* filename);
LUALIB_API int lua_dostring(lua_State* L, const char* str);
LUALIB_API int lua_dobuffer(lua_State* L, const char* buff, size_t sz, const char* n);

#define luaL_check_lstr luaL_checklstring
#define luaL_opt_lstr luaL_optlstring
#define luaL_check_number luaL_checknumber
#define luaL_opt_number luaL_optnumber
#define luaL_arg_check luaL_argcheck
#define luaL_check_string luaL_checkstring
#define luaL_opt_string luaL_optstring
#define luaL_check_int luaL_checkint
#define luaL_check_long luaL_checklong
#define luaL_opt_int luaL_optint
#define luaL_opt_long luaL_optlong

#endif
