// Tagged values and the collectable objects of the script runtime.
#ifndef TB_LUA_LOBJECT_H
#define TB_LUA_LOBJECT_H

#include <cstdarg>

#include "lua/llimits.h"
#include "lua/lua.h"

// Number of user-visible tags (0 .. 9) and the internal ones.
#define NUM_TAGS (LUA_TWSTRING + 1)
#define LUA_TPROTO (NUM_TAGS)        // 10
#define LUA_TUPVAL (NUM_TAGS + 1)    // 11
// Per-type metatable slots: one for each tag 0 .. 10.
#define NUM_TYPE_SLOTS (LUA_TPROTO + 1)

typedef union GCObject GCObject;

// Header shared by every collectable object.
#define CommonHeader \
  GCObject* next;    \
  lu_byte tt;        \
  lu_byte marked

typedef struct GCheader {
  CommonHeader;
} GCheader;

typedef union {
  GCObject* gc;
  void* p;
  lua_Number n;
  int b;
} Value;

typedef struct lua_TObject {
  int tt;
  Value value;
} TObject;

typedef TObject TValue;  // alias used by some modules

// Type tests.
#define ttype(o) ((o)->tt)
#define ttisnil(o) (ttype(o) == LUA_TNIL)
#define ttisnumber(o) (ttype(o) == LUA_TNUMBER)
#define ttisstring(o) (ttype(o) == LUA_TSTRING)
#define ttiswstring(o) (ttype(o) == LUA_TWSTRING)
#define ttisanystring(o) (ttype(o) == LUA_TSTRING || ttype(o) == LUA_TWSTRING)
#define ttistable(o) (ttype(o) == LUA_TTABLE)
#define ttisfunction(o) (ttype(o) == LUA_TFUNCTION)
#define ttisboolean(o) (ttype(o) == LUA_TBOOLEAN)
#define ttisuserdata(o) (ttype(o) == LUA_TUSERDATA)
#define ttisthread(o) (ttype(o) == LUA_TTHREAD)
#define ttislightuserdata(o) (ttype(o) == LUA_TLIGHTUSERDATA)

// Value access.
#define gcvalue(o) ((o)->value.gc)
#define pvalue(o) ((o)->value.p)
#define nvalue(o) ((o)->value.n)
#define tsvalue(o) cast(TString*, (o)->value.gc)
#define wsvalue(o) cast(TString*, (o)->value.gc)
#define uvalue(o) cast(Udata*, (o)->value.gc)
#define clvalue(o) cast(Closure*, (o)->value.gc)
#define hvalue(o) cast(Table*, (o)->value.gc)
#define bvalue(o) ((o)->value.b)
#define thvalue(o) cast(lua_State*, (o)->value.gc)
#define ptvalue(o) cast(Proto*, (o)->value.gc)

#define l_isfalse(o) (ttisnil(o) || (ttisboolean(o) && bvalue(o) == 0))

// Setters.
#define setnvalue(obj, x) { TObject* i_o = (obj); i_o->tt = LUA_TNUMBER; i_o->value.n = (x); }
#define chgnvalue(obj, x) ((obj)->value.n = (x))
#define setpvalue(obj, x) { TObject* i_o = (obj); i_o->tt = LUA_TLIGHTUSERDATA; i_o->value.p = (x); }
#define setbvalue(obj, x) { TObject* i_o = (obj); i_o->tt = LUA_TBOOLEAN; i_o->value.b = (x); }
#define setsvalue(obj, x) { TObject* i_o = (obj); i_o->tt = LUA_TSTRING; i_o->value.gc = cast(GCObject*, (x)); }
#define setwsvalue(obj, x) { TObject* i_o = (obj); i_o->tt = LUA_TWSTRING; i_o->value.gc = cast(GCObject*, (x)); }
// A string object of either kind, by its own tag.
#define setanysvalue(obj, x) { TObject* i_o = (obj); TString* i_s = (x); i_o->tt = i_s->tsv.tt; i_o->value.gc = cast(GCObject*, i_s); }
#define setuvalue(obj, x) { TObject* i_o = (obj); i_o->tt = LUA_TUSERDATA; i_o->value.gc = cast(GCObject*, (x)); }
#define setthvalue(obj, x) { TObject* i_o = (obj); i_o->tt = LUA_TTHREAD; i_o->value.gc = cast(GCObject*, (x)); }
#define setclvalue(obj, x) { TObject* i_o = (obj); i_o->tt = LUA_TFUNCTION; i_o->value.gc = cast(GCObject*, (x)); }
#define sethvalue(obj, x) { TObject* i_o = (obj); i_o->tt = LUA_TTABLE; i_o->value.gc = cast(GCObject*, (x)); }
#define setptvalue(obj, x) { TObject* i_o = (obj); i_o->tt = LUA_TPROTO; i_o->value.gc = cast(GCObject*, (x)); }
#define setnilvalue(obj) ((obj)->tt = LUA_TNIL)

#define setobj(obj1, obj2) { const TObject* o2 = (obj2); TObject* o1 = (obj1); o1->tt = o2->tt; o1->value = o2->value; }

// Destination-specific forms (all plain copies here).
#define setobjs2s setobj
#define setobj2s setobj
#define setsvalue2s setsvalue
#define setwsvalue2s setwsvalue
#define sethvalue2s sethvalue
#define setptvalue2s setptvalue
#define setobjt2t setobj
#define setobj2t setobj
#define setobj2n setobj
#define setsvalue2n setsvalue
#define setwsvalue2n setwsvalue
#define setttype(obj, tt_) (ttype(obj) = (tt_))

#define iscollectable(o) (ttype(o) >= LUA_TSTRING)

typedef TObject* StkId;  // index into the stack

// Byte strings (tag 4) and wide strings (tag 9) share this header; the characters follow it.
typedef union TString {
  L_Umaxalign dummy;
  struct {
    CommonHeader;
    lu_byte reserved;
    lu_hash hash;
    size_t len;  // bytes for a byte string, 16-bit units for a wide string
  } tsv;
} TString;
typedef TString TWString;  // a TString whose tag is LUA_TWSTRING

#define getstr(ts) cast(const char*, (ts) + 1)
#define svalue(o) getstr(tsvalue(o))
#define getwstr(ts) cast(const lua_WChar*, (ts) + 1)
#define wsvaluestr(o) getwstr(wsvalue(o))

typedef union Udata {
  L_Umaxalign dummy;
  struct {
    CommonHeader;
    struct Table* metatable;
    size_t len;  // even for ordinary blocks; odd (1) for a boxed pointer
  } uv;
} Udata;

// Function prototypes.
typedef struct Proto {
  CommonHeader;
  TObject* k;  // constants
  Instruction* code;
  struct Proto** p;  // nested functions
  int* lineinfo;
  struct LocVar* locvars;
  TString** upvalues;  // upvalue names
  TString* source;
  int sizeupvalues;
  int sizek;
  int sizecode;
  int sizelineinfo;
  int sizep;
  int sizelocvars;
  int lineDefined;
  GCObject* gclist;
  lu_byte nups;
  lu_byte numparams;
  lu_byte is_vararg;
  lu_byte maxstacksize;
} Proto;

typedef struct LocVar {
  TString* varname;
  int startpc;  // first instruction where the variable is active
  int endpc;    // first instruction where it is dead
} LocVar;

// Upvalues.
typedef struct UpVal {
  CommonHeader;
  TObject* v;    // points to the stack or to its own value
  TObject value; // the value once closed
} UpVal;

// Closures.
// plain (C closures): the function is the runtime's own and holds nothing with a destructor
// while it may raise, so an error can leave its frame by longjmp.
#define ClosureHeader \
  CommonHeader;       \
  lu_byte isC;        \
  lu_byte nupvalues;  \
  lu_byte plain;      \
  GCObject* gclist

typedef struct CClosure {
  ClosureHeader;
  lua_CFunction f;
  TObject upvalue[1];
} CClosure;

typedef struct LClosure {
  ClosureHeader;
  struct Proto* p;
  TObject g;  // table of globals
  UpVal* upvals[1];
} LClosure;

typedef union Closure {
  CClosure c;
  LClosure l;
} Closure;

#define iscfunction(o) (ttype(o) == LUA_TFUNCTION && clvalue(o)->c.isC)
#define isLfunction(o) (ttype(o) == LUA_TFUNCTION && !clvalue(o)->c.isC)

// Tables.
typedef struct Node {
  TObject i_key;
  TObject i_val;
  struct Node* next;  // for chaining
} Node;

typedef struct Table {
  CommonHeader;
  lu_byte flags;  // 1<<p means tag method(p) is not present
  lu_byte lsizenode;  // log2 of size of the node array
  struct Table* metatable;
  TObject* array;
  Node* node;
  Node* firstfree;  // this position is free; all positions above it are full
  GCObject* gclist;
  int sizearray;
} Table;

// `module' operation for hashing (size is always a power of 2).
#define lmod(s, size) cast(int, (s) & ((size)-1))
#define twoto(x) (1 << (x))
#define sizenode(t) (twoto((t)->lsizenode))

extern const TObject luaO_nilobject;

// True (and the value in *k) when n is an integer that fits an int.
static inline int luaO_num2int(lua_Number n, int* k) {
  if (n >= -2147483648.0 && n <= 2147483647.0) {
    *k = static_cast<int>(n);
    return static_cast<lua_Number>(*k) == n;
  }
  return 0;
}
// n truncated toward zero and clamped to the int range (NaN gives 0).
static inline int luaO_num2intclamp(lua_Number n) {
  if (n >= -2147483648.0 && n <= 2147483647.0) return static_cast<int>(n);
  if (n > 0) return INT_MAX;
  if (n < 0) return INT_MIN;
  return 0;
}

int luaO_log2(unsigned int x);
int luaO_int2fb(unsigned int x);
#define fb2int(x) (((x) & 7) << ((x) >> 3))

int luaO_rawequalObj(const TObject* t1, const TObject* t2);
int luaO_str2d(const char* s, lua_Number* result);
// 1 and the number when the whole zero-terminated wide string is a numeral.
int luaO_wstr2d(const lua_WChar* s, lua_Number* result);

const char* luaO_pushvfstring(lua_State* L, const char* fmt, va_list argp);
const char* luaO_pushfstring(lua_State* L, const char* fmt, ...);
void luaO_chunkid(char* out, const char* source, int len);

#endif
