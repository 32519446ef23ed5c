// Basic limits and integer types of the script runtime.
#ifndef TB_LUA_LLIMITS_H
#define TB_LUA_LLIMITS_H

#include <climits>
#include <cstddef>
#include <cstdint>

#include "lua/lua.h"

typedef uint32_t lu_int32;
typedef uint32_t lu_hash;
typedef int32_t ls_hash;
typedef size_t lu_mem;       // bytes in use
typedef long ls_mem;
typedef int ls_nstr;
typedef unsigned char lu_byte;

// Sizes above this raise "memory allocation error: block too big" (kept at the 32-bit value).
#define MAX_SIZET ((size_t)4294967293u)
#define MAX_LUMEM ((lu_mem)4294967293u)
#define MAX_INT (INT_MAX - 2)

// Pointer to integer, for hashing pointers.
#define IntPoint(p) ((lu_hash)(uintptr_t)(p))

typedef union {
  double u;
  void* s;
  long l;
  long long ll;
} L_Umaxalign;

typedef double l_uacNumber;  // number in printf-like contexts

#ifndef lua_assert
#define lua_assert(c) ((void)0)
#endif
#ifndef check_exp
#define check_exp(c, e) (e)
#endif
#ifndef UNUSED
#define UNUSED(x) ((void)(x))
#endif
#ifndef cast
#define cast(t, exp) ((t)(exp))
#endif

typedef lu_int32 Instruction;

// Registers of a function; an RK operand of MAXSTACK or more names a constant.
#define MAXSTACK 250

#define MINSTRTABSIZE 32
#define LUA_MINBUFFER 32

#define MAXUPVALUES 32
#define MAXVARS 200
#define MAXPARAMS 100

#define LUA_MAXCALLS 4096
#define LUA_MAXCCALLS 200

#ifndef api_check
#define api_check(L, o) ((void)(L), (void)0)
#endif

#define lua_lock(L) ((void)0)
#define lua_unlock(L) ((void)0)

// Cast helpers used throughout the runtime.
#define cast_byte(i) cast(lu_byte, (i))
#define cast_num(i) cast(lua_Number, (i))
#define cast_int(i) cast(int, (i))

#define lua_number2int(i, d) ((i) = (int)(d))
#define lua_number2str(s, n) sprintf((s), "%.14g", (n))
#define lua_str2number(s, p) strtod((s), (p))

#endif
