// The virtual machine: instruction dispatch, coercions, comparisons, concatenation.
#include "lua/lvm.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "lua/ldebug.h"
#include "lua/ldo.h"
#include "lua/lfunc.h"
#include "lua/lgc.h"
#include "lua/lobject.h"
#include "lua/lopcodes.h"
#include "lua/lstate.h"
#include "lua/lstring.h"
#include "lua/ltable.h"
#include "lua/ltm.h"

// Limit for table tag-method chains (to avoid loops).
#define MAXTAGLOOP 100

// Runs bytecode in luaV_execute, one dispatch loop over the frames of a lua_State, with helpers
// around it for work that is not simple arithmetic or a plain table hit. The loop tries the common
// case inline and otherwise calls a helper, which coerces operands, calls a tag method or raises
// an error. Helpers leave tag-method results at L->top, just above the live stack, so they must be
// copied out before the next push. A call can move the stack and the call-record array, so the
// loop saves pc beforehand and reloads ci and base afterwards, while helpers hold stack positions
// as offsets.
const TObject* luaV_tonumber(const TObject* obj, TObject* n) {
  lua_Number num;
  if (ttisnumber(obj)) return obj;
  // A converted string is written to n and the result points there, so n has to outlive the use of
  // the returned pointer. A number comes back as obj itself with n untouched.
  if (ttisstring(obj) && luaO_str2d(svalue(obj), &num)) {
    setnvalue(n, num);
    return n;
  }
  if (ttiswstring(obj) && luaO_wstr2d(getwstr(wsvalue(obj)), &num)) {
    setnvalue(n, num);
    return n;
  }
  return NULL;
}

// "%.14g" of n; integers below 1e14 (which that format prints in full) are formatted directly.
static int number2str(char* s, size_t size, lua_Number n) {
  // The range test comes first because casting a double outside the range of long long is
  // undefined. Negative zero is sent to snprintf, as the integer path would lose its sign.
  if (n > -1e14 && n < 1e14 && n == cast_num(cast(long long, n)) && !(n == 0 && std::signbit(n))) {
    long long v = cast(long long, n);
    char tmp[24];
    int len = 0;
    // Negating in unsigned arithmetic avoids signed overflow. For n = -120, u is 120, tmp collects
    // "021", and the copy below reverses it into "-120" with a returned length of 4.
    unsigned long long u = v < 0 ? 0ull - cast(unsigned long long, v) : cast(unsigned long long, v);
    do {
      tmp[len++] = cast(char, '0' + u % 10);
      u /= 10;
    } while (u);
    int k = 0;
    if (v < 0) s[k++] = '-';
    while (len) s[k++] = tmp[--len];
    s[k] = '\0';
    return k;
  }
  return snprintf(s, size, "%.14g", n);
}

int luaV_tostring(lua_State* L, StkId obj) {
  // Strings also return 0 here, so callers test for a string before asking for a conversion. On
  // success the number in obj is replaced by its text in place.
  if (!ttisnumber(obj)) return 0;
  char s[32];
  int n = number2str(s, sizeof(s), nvalue(obj));
  setsvalue2s(obj, luaS_newlstr(L, s, cast(size_t, n)));
  return 1;
}

int luaV_towstring(lua_State* L, TObject* obj) {
  if (!ttisnumber(obj)) return 0;
  char s[32];
  lua_WChar w[32];
  int n = number2str(s, sizeof(s), nvalue(obj));
  // Widening goes through unsigned char so that a byte is not sign-extended. The text is plain
  // ASCII, which gives one wide character per byte.
  for (int i = 0; i < n; i++) w[i] = cast(unsigned char, s[i]);
  setwsvalue(obj, luaS_newlwstr(L, w, cast(size_t, n)));
  return 1;
}

// Calls f(p1, p2) with one result, left at L->top (just above the stack top).
static void callTMres(lua_State* L, const TObject* f, const TObject* p1, const TObject* p2) {
  // The values are copied before luaD_checkstack because f, p1 and p2 may point into the stack,
  // and growing it would leave those pointers stale.
  setobj2s(L->top, f);
  setobj2s(L->top + 1, p1);
  setobj2s(L->top + 2, p2);
  luaD_checkstack(L, 3);
  L->top += 3;
  luaD_call(L, L->top - 3, 1);
  L->top--;
}

static void callTM(lua_State* L, const TObject* f, const TObject* p1, const TObject* p2, const TObject* p3) {
  setobj2s(L->top, f);
  setobj2s(L->top + 1, p1);
  setobj2s(L->top + 2, p2);
  setobj2s(L->top + 3, p3);
  luaD_checkstack(L, 4);
  L->top += 4;
  luaD_call(L, L->top - 4, 0);
}

// Entered after a raw lookup in table t has missed. Without an __index handler the result is the
// shared nil object, which callers may read but must not write to. A function handler is called,
// and any other handler value is itself indexed with the same key.
static const TObject* luaV_index(lua_State* L, const TObject* t, TObject* key, int loop) {
  const TObject* tm = fasttm(L, hvalue(t)->metatable, TM_INDEX);
  if (tm == NULL) return &luaO_nilobject;
  if (ttisfunction(tm)) {
    callTMres(L, tm, t, key);
    return L->top;
  }
  return luaV_gettable(L, tm, key, loop);
}

// A non-table value without an __index handler is looked up in its own metatable, so methods can
// sit there directly. Having no metatable either is a type error.
static const TObject* luaV_getnotable(lua_State* L, const TObject* t, TObject* key, int loop) {
  const TObject* tm = luaT_gettmbyobj(L, t, TM_INDEX);
  if (ttisnil(tm)) {
    Table* mt = luaT_getmetatable(L, t);
    if (mt == NULL) luaG_typeerror(L, t, "index");
    // A temporary value wraps the metatable so luaV_gettable can treat it like an ordinary
    // operand, including following the metatable's own __index.
    TObject h;
    sethvalue(&h, mt);
    return luaV_gettable(L, &h, key, loop);
  }
  if (ttisfunction(tm)) {
    callTMres(L, tm, t, key);
    return L->top;
  }
  return luaV_gettable(L, tm, key, loop);
}

const TObject* luaV_gettable(lua_State* L, const TObject* t, TObject* key, int loop) {
  // Each hop through a handler adds one to loop. Starting from 0, the hundredth hop still passes
  // and the next arrives with 101 and raises the error, which ends cyclic __index chains.
  if (loop > MAXTAGLOOP) luaG_runerror(L, "loop in gettable");
  if (ttistable(t)) {
    const TObject* v = luaH_get(hvalue(t), key);
    if (!ttisnil(v)) return v;
    return luaV_index(L, t, key, loop + 1);
  }
  return luaV_getnotable(L, t, key, loop + 1);
}

void luaV_settable(lua_State* L, const TObject* t, TObject* key, StkId val) {
  const TObject* tm;
  int loop = 0;
  do {
    if (ttistable(t)) {
      Table* h = hvalue(t);
      TObject* oldval = luaH_set(L, h, key);
      // A key that already holds a value is overwritten without consulting __newindex. The handler
      // is fetched just when the slot is nil, and a missing handler also leads to the plain store.
      if (!ttisnil(oldval) || (tm = fasttm(L, h->metatable, TM_NEWINDEX)) == NULL) {
        setobj2t(oldval, val);
        return;
      }
    } else if (ttisnil(tm = luaT_gettmbyobj(L, t, TM_NEWINDEX))) {
      luaG_typeerror(L, t, "index");
    }
    if (ttisfunction(tm)) {
      callTM(L, tm, t, key, val);
      return;
    }
    // A handler that is not a function becomes the next target for the same key and value. The
    // loop tries up to 101 targets before giving up.
    t = tm;
  } while (++loop <= MAXTAGLOOP);
  luaG_runerror(L, "loop in settable");
}

static int call_binTM(lua_State* L, const TObject* p1, const TObject* p2, StkId res, TMS event) {
  // res is kept as an offset because the call may reallocate the stack. The left operand's handler
  // takes precedence over the right one's, and a return of 0 means that no function was found and
  // res is unchanged.
  ptrdiff_t result = savestack(L, res);
  const TObject* tm = luaT_gettmbyobj(L, p1, event);
  if (ttisnil(tm)) tm = luaT_gettmbyobj(L, p2, event);
  if (!ttisfunction(tm)) return 0;
  callTMres(L, tm, p1, p2);
  res = restorestack(L, result);
  setobj2s(res, L->top);
  return 1;
}

// Equality handlers apply just when both operands agree on one. A shared metatable settles that at
// once, otherwise the two handlers must be raw-equal. NULL means there is nothing to call.
static const TObject* get_compTM(lua_State* L, Table* mt1, Table* mt2, TMS event) {
  const TObject* tm1 = fasttm(L, mt1, event);
  if (tm1 == NULL) return NULL;
  if (mt1 == mt2) return tm1;
  const TObject* tm2 = fasttm(L, mt2, event);
  if (tm2 == NULL) return NULL;
  if (luaO_rawequalObj(tm1, tm2)) return tm1;
  return NULL;
}

// Returns -1 when the operands have no common handler, otherwise the truth of the handler's result
// as 0 or 1. Callers must test for -1 before using the value as a boolean.
static int call_orderTM(lua_State* L, const TObject* p1, const TObject* p2, TMS event) {
  const TObject* tm1 = luaT_gettmbyobj(L, p1, event);
  if (ttisnil(tm1)) return -1;
  const TObject* tm2 = luaT_gettmbyobj(L, p2, event);
  if (!luaO_rawequalObj(tm1, tm2)) return -1;
  callTMres(L, tm1, p1, p2);
  return !l_isfalse(L->top);
}

// strcoll over strings that may contain zeros.
static int luaV_strcmp(const TString* ls, const TString* rs) {
  const char* l = getstr(ls);
  size_t ll = ls->tsv.len;
  const char* r = getstr(rs);
  size_t lr = rs->tsv.len;
  for (;;) {
    // strcoll stops at the first zero byte, so the strings are compared one zero-terminated chunk
    // at a time, and the lengths decide whether more chunks follow.
    int temp = strcoll(l, r);
    if (temp != 0) return temp;
    size_t len = strlen(l);
    // The chunk reached the end of the right string: equal if the left ends here too, otherwise
    // the left is longer and greater. For "a" against "a\0b", len is 1, lr is 3 and ll is 1, so
    // the next test returns -1.
    if (len == lr) return (len == ll) ? 0 : 1;
    if (len == ll) return -1;
    // Step over the zero as well. For "a\0b" and "a\0c", both pointers advance by 2, leaving "b"
    // and "c" with one byte remaining in each.
    len++;
    l += len;
    ll -= len;
    r += len;
    lr -= len;
  }
}

int luaV_lessthan(lua_State* L, const TObject* l, const TObject* r) {
  int res;
  // Operands of different types are an error, even a number against a numeric string. Wide strings
  // have no built-in order here and depend on a TM_LT handler. The function relies on
  // luaG_ordererror not returning.
  if (ttype(l) != ttype(r)) luaG_ordererror(L, l, r);
  if (ttisnumber(l)) return nvalue(l) < nvalue(r);
  if (ttisstring(l)) return luaV_strcmp(tsvalue(l), tsvalue(r)) < 0;
  if ((res = call_orderTM(L, l, r, TM_LT)) != -1) return res;
  luaG_ordererror(L, l, r);
}

static int luaV_lessequal(lua_State* L, const TObject* l, const TObject* r) {
  int res;
  if (ttype(l) != ttype(r)) luaG_ordererror(L, l, r);
  if (ttisnumber(l)) return nvalue(l) <= nvalue(r);
  if (ttisstring(l)) return luaV_strcmp(tsvalue(l), tsvalue(r)) <= 0;
  if ((res = call_orderTM(L, l, r, TM_LE)) != -1) return res;
  // Without a TM_LE handler, l <= r is computed as not (r < l), which presumes a total order among
  // the values.
  if ((res = call_orderTM(L, r, l, TM_LT)) != -1) return !res;
  luaG_ordererror(L, l, r);
}

// Both values must have the same type, since the switch looks at t1 alone and reads t2 as that
// type. l_EQ checks this before calling.
int luaV_equalval(lua_State* L, const TObject* t1, const TObject* t2) {
  const TObject* tm;
  switch (ttype(t1)) {
    case LUA_TNIL:
      return 1;
    case LUA_TNUMBER:
      return nvalue(t1) == nvalue(t2);
    case LUA_TBOOLEAN:
      return bvalue(t1) == bvalue(t2);
    case LUA_TLIGHTUSERDATA:
      return pvalue(t1) == pvalue(t2);
    case LUA_TUSERDATA:
      if (uvalue(t1) == uvalue(t2)) return 1;
      tm = get_compTM(L, uvalue(t1)->uv.metatable, uvalue(t2)->uv.metatable, TM_EQ);
      break;
    case LUA_TTABLE:
      if (hvalue(t1) == hvalue(t2)) return 1;
      tm = get_compTM(L, hvalue(t1)->metatable, hvalue(t2)->metatable, TM_EQ);
      break;
    default:
      // The remaining types, strings and functions among them, are equal just when both values
      // refer to the same object.
      return gcvalue(t1) == gcvalue(t2);
  }
  if (tm == NULL) return 0;
  callTMres(L, tm, t1, t2);
  return !l_isfalse(L->top);
}

#define isbyteop(o) (ttisstring(o) || ttisnumber(o))
#define NUMTEXT 32  // room for a number's text

// Converts numbers but not byte strings. In wide mode a byte string operand therefore fails this
// test and goes to the TM_CONCAT handler or the error.
#define tostringw(L, o) ((ttype(o) == LUA_TWSTRING) || (luaV_towstring(L, o)))

// Joins the operands ending at L->base + last, working from right to left and overwriting them
// with partial results. The final value ends up in the slot of the first operand, where l_CONCAT
// picks it up.
void luaV_concat(lua_State* L, int total, int last) {
  // The first string operand from the top decides between byte and wide mode.
  bool wide = false;
  for (int j = 0; j < total; j++) {
    const TObject* o = L->base + last - j;
    if (ttisstring(o)) break;
    if (ttiswstring(o)) {
      wide = true;
      break;
    }
  }
  do {
    // Recomputed on each pass because a TM_CONCAT handler may have moved the stack.
    StkId top = L->base + last + 1;
    int n = 2;
    // Requiring both top operands to qualify means the scan below takes at least two, so the outer
    // loop makes progress. An empty top string is left to the later branch, which keeps the other
    // operand without building a new string from both.
    if (!wide && isbyteop(top - 2) && isbyteop(top - 1) && !(ttisstring(top - 1) && tsvalue(top - 1)->tsv.len == 0)) {
      // Strings and numbers: numbers are written as their text straight into the buffer.
      lu_mem tl = 0;
      n = 0;
      while (n < total && isbyteop(top - n - 1)) {
        // NUMTEXT is an upper bound that reserves room for a number. The copy loop recounts tl
        // with real lengths: "a", "b" and 1 reserve 34 bytes but produce "ab1", 3 bytes.
        tl += ttisstring(top - n - 1) ? tsvalue(top - n - 1)->tsv.len : NUMTEXT;
        n++;
      }
      if (tl > MAX_SIZET) luaG_runerror(L, "string size overflow");
      char* buffer = luaZ_openspace(L, &G(L)->buff, tl);
      tl = 0;
      for (int i = n; i > 0; i--) {
        const TObject* o = top - i;
        if (ttisstring(o)) {
          size_t l = tsvalue(o)->tsv.len;
          memcpy(buffer + tl, svalue(o), l);
          tl += l;
        } else {
          tl += cast(lu_mem, number2str(buffer + tl, NUMTEXT, nvalue(o)));
        }
      }
      if (tl > MAX_SIZET) luaG_runerror(L, "string size overflow");
      setsvalue2s(top - n, luaS_newlstr(L, buffer, tl));
    } else if (!wide) {
      if (!tostring(L, top - 2) || !tostring(L, top - 1)) {
        // The result replaces top - 2, so n stays 2 and one operand is consumed. The left operand
        // is converted first, so a number there has already become text when the right one fails,
        // and the handler receives that text.
        if (!call_binTM(L, top - 2, top - 1, top - 2, TM_CONCAT)) luaG_concaterror(L, top - 2, top - 1);
      } else if (tsvalue(top - 1)->tsv.len == 0) {
        (void)tostring(L, top - 2);
      } else {
        lu_mem tl = cast(lu_mem, tsvalue(top - 1)->tsv.len) + cast(lu_mem, tsvalue(top - 2)->tsv.len);
        while (n < total && tostring(L, top - n - 1)) {
          tl += tsvalue(top - n - 1)->tsv.len;
          n++;
        }
        if (tl > MAX_SIZET) luaG_runerror(L, "string size overflow");
        char* buffer = luaZ_openspace(L, &G(L)->buff, tl);
        tl = 0;
        for (int i = n; i > 0; i--) {
          size_t l = tsvalue(top - i)->tsv.len;
          memcpy(buffer + tl, svalue(top - i), l);
          tl += l;
        }
        setsvalue2s(top - n, luaS_newlstr(L, buffer, tl));
      }
    } else {
      if (!tostringw(L, top - 2) || !tostringw(L, top - 1)) {
        if (!call_binTM(L, top - 2, top - 1, top - 2, TM_CONCAT)) luaG_concaterror(L, top - 2, top - 1);
      } else if (wsvalue(top - 1)->tsv.len == 0) {
        (void)tostringw(L, top - 2);
      } else {
        // tl counts wide characters, not bytes, so the buffer request and the copy offsets
        // multiply it by sizeof(lua_WChar).
        lu_mem tl = cast(lu_mem, wsvalue(top - 1)->tsv.len) + cast(lu_mem, wsvalue(top - 2)->tsv.len);
        while (n < total && tostringw(L, top - n - 1)) {
          tl += wsvalue(top - n - 1)->tsv.len;
          n++;
        }
        if (tl > MAX_SIZET) luaG_runerror(L, "string size overflow");
        char* buffer = luaZ_openspace(L, &G(L)->buff, tl * sizeof(lua_WChar));
        tl = 0;
        for (int i = n; i > 0; i--) {
          size_t l = wsvalue(top - i)->tsv.len;
          memcpy(buffer + tl * sizeof(lua_WChar), getwstr(wsvalue(top - i)), l * sizeof(lua_WChar));
          tl += l;
        }
        setwsvalue2s(top - n, luaS_newlwstr(L, cast(const lua_WChar*, cast(void*, buffer)), tl));
      }
    }
    // n operands became one. With total 5 and n 3, three values remain and last moves down by 2 to
    // the slot just written.
    total -= n - 1;
    last -= n - 1;
  } while (total > 1);
}

// The slow path for operands that are not both numbers. Numeric strings are converted into local
// temporaries, leaving the operand registers unchanged. If either conversion fails, the tag method
// for op is tried with the original values.
static void Arith(lua_State* L, StkId ra, const TObject* rb, const TObject* rc, TMS op) {
  TObject tempb, tempc;
  const TObject *b, *c;
  if ((b = luaV_tonumber(rb, &tempb)) != NULL && (c = luaV_tonumber(rc, &tempc)) != NULL) {
    switch (op) {
      case TM_ADD:
        setnvalue(ra, nvalue(b) + nvalue(c));
        break;
      case TM_SUB:
        setnvalue(ra, nvalue(b) - nvalue(c));
        break;
      case TM_MUL:
        setnvalue(ra, nvalue(b) * nvalue(c));
        break;
      case TM_DIV:
        setnvalue(ra, nvalue(b) / nvalue(c));
        break;
      case TM_POW: {
        // The power is delegated to the __pow function in the globals table. ra is saved as an
        // offset across that call because the stack may move.
        const TObject* f = luaH_getstr(hvalue(gt(L)), G(L)->tmname[TM_POW]);
        ptrdiff_t res = savestack(L, ra);
        if (!ttisfunction(f)) luaG_runerror(L, "`__pow' (`^' operator) is not a function");
        callTMres(L, f, b, c);
        ra = restorestack(L, res);
        setobjs2s(ra, L->top);
        break;
      }
      default:
        break;
    }
  } else if (!call_binTM(L, rb, rc, ra, op)) {
    luaG_aritherror(L, rb, rc);
  }
}

// Low 32 bits of the number truncated toward zero to 64 bits (out of range or NaN: 0).
static inline lu_int32 tobits(lua_Number d) {
  // The negated test also catches NaN, which fails both comparisons, and keeps the cast to int64_t
  // within its defined range. For example, -1 gives 4294967295 and 4294967297.5 gives 1.
  if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0)) return 0;
  return cast(lu_int32, cast(uint64_t, cast(int64_t, d)));
}

#define RA(i) (base + GETARG_A(i))
#define XRA(i) (L->base + GETARG_A(i))
#define RB(i) (base + GETARG_B(i))
// Operand fields below MAXSTACK name a register and larger ones a constant: a field of MAXSTACK +
// 3 means k[3].
#define RKB(i) ((GETARG_B(i) < MAXSTACK) ? RB(i) : k + GETARG_B(i) - MAXSTACK)
#define RC(i) (base + GETARG_C(i))
#define RKC(i) ((GETARG_C(i) < MAXSTACK) ? RC(i) : k + GETARG_C(i) - MAXSTACK)
#define KBx(i) (k + GETARG_Bx(i))

#define dojump(pc, i) ((pc) += (i))

// Saves pc for error messages, runs x (which may call out and move the stack), reloads base.
// The call-record array may move too, so ci is reloaded; hooks may have been set meanwhile.
#define Protect(x) \
  {                \
    ci->savedpc = pc; \
    x;             \
    ci = L->ci;    \
    base = L->base; \
    dt = choosedisp(); \
  }

// Count and line hooks, run before an instruction executes.
static void traceexec(lua_State* L, const Instruction* pc) {
  lu_byte mask = L->hookmask;
  if ((mask & LUA_MASKCOUNT) && L->basehookcount > 0) {
    if (--L->hookcount <= 0) {
      // When the count runs out, the count hook is called and the line test is skipped for this
      // instruction, so hookpc keeps its earlier value.
      resethookcount(L);
      luaD_callhook(L, LUA_HOOKCOUNT, -1);
      return;
    }
  }
  if (mask & LUA_MASKLINE) {
    CallInfo* ci = L->ci;
    Proto* p = ci_func(ci)->l.p;
    int npc = pcRel(pc, p);
    int newline = getline(p, npc);
    // a new line, a function entered, or a jump back (a loop)
    if (ci->hookpc == NULL || npc == 0 || pc <= ci->hookpc || newline != getline(p, pcRel(ci->hookpc, p))) {
      luaD_callhook(L, LUA_HOOKLINE, newline);
      // The hook may have caused the call records to be reallocated, so ci is fetched again before
      // hookpc is stored.
      ci = L->ci;
    }
    ci->hookpc = pc;
  }
}

void luaV_execute(lua_State* L) {
  // Indexed by opcode number, so the order must match the opcode values. The unused entries go to
  // l_BAD so that a lookup among the 64 slots still lands on a label.
  static const void* const disptab[64] = {
      &&l_MOVE,    &&l_LOADK,    &&l_LOADBOOL, &&l_LOADNIL,  &&l_GETUPVAL, &&l_GETGLOBAL, &&l_GETTABLE,
      &&l_SETGLOBAL, &&l_SETUPVAL, &&l_SETTABLE, &&l_NEWTABLE, &&l_SELF,   &&l_ADD,       &&l_SUB,
      &&l_MUL,     &&l_DIV,      &&l_BAND,     &&l_BOR,      &&l_SHL,      &&l_SHR,       &&l_POW,
      &&l_UNM,     &&l_NOT,      &&l_CONCAT,   &&l_JMP,      &&l_EQ,       &&l_LT,        &&l_LE,
      &&l_TEST,    &&l_CALL,     &&l_TAILCALL, &&l_RETURN,   &&l_FORLOOP,  &&l_TFORLOOP,  &&l_TFORPREP,
      &&l_SETLIST, &&l_SETLISTO, &&l_CLOSE,    &&l_CLOSURE,  &&l_BAD,      &&l_BAD,       &&l_BAD,
      &&l_BAD,     &&l_BAD,      &&l_BAD,      &&l_BAD,      &&l_BAD,      &&l_BAD,       &&l_BAD,
      &&l_BAD,     &&l_BAD,      &&l_BAD,      &&l_BAD,      &&l_BAD,      &&l_BAD,       &&l_BAD,
      &&l_BAD,     &&l_BAD,      &&l_BAD,      &&l_BAD,      &&l_BAD,      &&l_BAD,       &&l_BAD,
      &&l_BAD};
  // With count or line hooks every instruction goes through l_HOOK first.
  static const void* const hooktab[64] = {
      &&l_HOOK, &&l_HOOK, &&l_HOOK, &&l_HOOK, &&l_HOOK, &&l_HOOK, &&l_HOOK, &&l_HOOK, &&l_HOOK, &&l_HOOK, &&l_HOOK,
      &&l_HOOK, &&l_HOOK, &&l_HOOK, &&l_HOOK, &&l_HOOK, &&l_HOOK, &&l_HOOK, &&l_HOOK, &&l_HOOK, &&l_HOOK, &&l_HOOK,
      &&l_HOOK, &&l_HOOK, &&l_HOOK, &&l_HOOK, &&l_HOOK, &&l_HOOK, &&l_HOOK, &&l_HOOK, &&l_HOOK, &&l_HOOK, &&l_HOOK,
      &&l_HOOK, &&l_HOOK, &&l_HOOK, &&l_HOOK, &&l_HOOK, &&l_HOOK, &&l_HOOK, &&l_HOOK, &&l_HOOK, &&l_HOOK, &&l_HOOK,
      &&l_HOOK, &&l_HOOK, &&l_HOOK, &&l_HOOK, &&l_HOOK, &&l_HOOK, &&l_HOOK, &&l_HOOK, &&l_HOOK, &&l_HOOK, &&l_HOOK,
      &&l_HOOK, &&l_HOOK, &&l_HOOK, &&l_HOOK, &&l_HOOK, &&l_HOOK, &&l_HOOK, &&l_HOOK, &&l_HOOK};
// Hooks are turned on by swapping the table, which spares the normal path a test per instruction.
// dt must be chosen again after code that may have changed hookmask.
#define choosedisp() ((L->hookmask & (LUA_MASKLINE | LUA_MASKCOUNT)) ? hooktab : disptab)
  const void* const* dt;
  CallInfo* ci;
  LClosure* cl;
  TObject* k;
  StkId base;
  const Instruction* pc;
  Instruction i;
  StkId ra;

// pc has already moved past the instruction when its handler runs, so jump offsets count from the
// next instruction and a saved pc names the place to resume.
#define vmnext                       \
  {                                  \
    i = *pc++;                       \
    ra = RA(i);                      \
    goto* dt[GET_OPCODE(i)];         \
  }

// Reloads the cached state from the current call record. Calls, tail calls and returns between Lua
// functions jump here, so they run in this one C++ call without recursion.
newframe:
  ci = L->ci;
  cl = &clvalue(ci->base - 1)->l;
  base = L->base;
  k = cl->p->k;
  pc = ci->savedpc;
  dt = choosedisp();
  vmnext;

l_HOOK:
  ci->savedpc = pc;
  traceexec(L, pc);
  ci = L->ci;
  if (ci->state & CI_YIELD) {  // yielded inside the hook: run this instruction on resume
    ci->savedpc = pc - 1;
    return;
  }
  base = L->base;
  dt = choosedisp();
  ra = RA(i);
  // Dispatch goes straight through disptab, since using dt here could lead back to l_HOOK for the
  // same instruction.
  goto* disptab[GET_OPCODE(i)];

l_BAD:  // opcodes 39 and above are ignored
  vmnext;
l_MOVE:
  setobjs2s(ra, RB(i));
  vmnext;
l_LOADK:
  setobj2s(ra, KBx(i));
  vmnext;
l_LOADBOOL:
  setbvalue(ra, GETARG_B(i));
  // A nonzero C skips the next instruction, so two adjacent loads can produce the two outcomes of
  // a test.
  if (GETARG_C(i)) pc++;
  vmnext;
l_LOADNIL: {
  TObject* rb = RB(i);
  // Clears from B down to A, and at least one register even when both are the same.
  do {
    setnilvalue(rb--);
  } while (rb >= ra);
  vmnext;
}
l_GETUPVAL:
  setobj2s(ra, cl->upvals[GETARG_B(i)]->v);
  vmnext;
l_GETGLOBAL: {
  TObject* rb = KBx(i);
  const TObject* v = ttistable(&cl->g) ? luaH_getstr_fast(hvalue(&cl->g), tsvalue(rb)) : &luaO_nilobject;
  if (!ttisnil(v)) {
    setobj2s(ra, v);
  } else {
    Protect(v = luaV_gettable(L, &cl->g, rb, 0));
    // The target is recomputed with RA(i) because ra still points into the old stack if the lookup
    // moved it.
    setobj2s(RA(i), v);
  }
  vmnext;
}
l_GETTABLE: {
  StkId rb = RB(i);
  TObject* rc = RKC(i);
  if (ttistable(rb)) {
    Table* h = hvalue(rb);
    const TObject* v;
    int kk;
    if (ttisnumber(rc)) {
      // One unsigned comparison covers 1 to sizearray: kk = 0 wraps to the largest unsigned value
      // and fails, as do negative keys. Keys that are not integers or lie outside the array part
      // go through luaH_get.
      if (luaO_num2int(nvalue(rc), &kk) && (cast(unsigned int, kk) - 1u) < cast(unsigned int, h->sizearray))
        v = &h->array[kk - 1];
      else
        v = luaH_get(h, rc);
    } else if (ttisstring(rc)) {
      v = luaH_getstr_fast(h, tsvalue(rc));
    } else {
      v = luaH_get(h, rc);
    }
    if (!ttisnil(v)) {
      setobj2s(ra, v);
    } else {
      // The raw lookup has already missed, so the search continues with the __index handler.
      Protect(v = luaV_index(L, rb, rc, 0));
      setobj2s(RA(i), v);
    }
  } else {
    const TObject* v;
    Protect(v = luaV_getnotable(L, rb, rc, 0));
    setobj2s(RA(i), v);
  }
  vmnext;
}
l_SETGLOBAL: {
  TObject* kb = KBx(i);
  if (ttistable(&cl->g)) {
    Table* h = hvalue(&cl->g);
    // The cast allows a store in place, which is done just when the slot holds a value. A miss may
    // yield the shared nil object, and writing to that would change nil everywhere.
    TObject* v = cast(TObject*, luaH_getstr_fast(h, tsvalue(kb)));
    if (!ttisnil(v)) {
      setobj(v, ra);
      vmnext;
    }
  }
  Protect(luaV_settable(L, &cl->g, kb, ra));
  vmnext;
}
l_SETUPVAL: {
  UpVal* uv = cl->upvals[GETARG_B(i)];
  setobj(uv->v, ra);
  vmnext;
}
l_SETTABLE: {
  TObject* rb = RKB(i);
  TObject* rc = RKC(i);
  if (ttistable(ra)) {
    Table* h = hvalue(ra);
    TObject* slot;
    int kk;
    if (ttisnumber(rb)) {
      if (luaO_num2int(nvalue(rb), &kk) && (cast(unsigned int, kk) - 1u) < cast(unsigned int, h->sizearray))
        slot = &h->array[kk - 1];
      else
        slot = cast(TObject*, luaH_get(h, rb));
    } else if (ttisstring(rb)) {
      slot = cast(TObject*, luaH_getstr_fast(h, tsvalue(rb)));
    } else {
      slot = cast(TObject*, luaH_get(h, rb));
    }
    if (!ttisnil(slot)) {
      setobj2t(slot, rc);
      vmnext;
    }
    // With no handler for new keys, the slot comes straight from luaH_set. When a handler exists,
    // or ra is not a table, luaV_settable takes over.
    if (fasttm(L, h->metatable, TM_NEWINDEX) == NULL) {
      Protect(slot = luaH_set(L, h, rb));
      setobj2t(slot, rc);
      vmnext;
    }
  }
  Protect(luaV_settable(L, ra, rb, rc));
  vmnext;
}
l_NEWTABLE: {
  int b = GETARG_B(i);
  if ((b >> 3) > 24) {
    Protect(luaG_runerror(L, "table overflow"));
  }
  b = fb2int(b);
  Table* t;
  Protect(t = luaH_new(L, b, GETARG_C(i)));
  ra = RA(i);
  // The table is stored in its register before the collector may run, so that it is reachable.
  // l_CLOSURE follows the same order.
  sethvalue(ra, t);
  Protect(luaC_checkGC(L));
  vmnext;
}
l_SELF: {
  StkId rb = RB(i);
  TObject* rc = RKC(i);
  setobjs2s(ra + 1, rb);
  // look up through B (not the copy) so an error can name the receiver
  const TObject* v;
  if (ttistable(rb) && ttisstring(rc)) {
    v = luaH_getstr_fast(hvalue(rb), tsvalue(rc));
    if (ttisnil(v)) {
      // a method found through an __index table: look there directly
      Table* mt = hvalue(rb)->metatable;
      const TObject* tm = fasttm(L, mt, TM_INDEX);
      // A hit here needs no Protect, since nothing was called. A miss in that table, or a handler
      // that is not a table, leaves the whole chain to luaV_index.
      if (tm != NULL && ttistable(tm) && !ttisnil(v = luaH_getstr_fast(hvalue(tm), tsvalue(rc)))) {
      } else {
        Protect(v = luaV_index(L, rb, rc, 0));
      }
    }
  } else {
    Protect(v = luaV_gettable(L, rb, rc, 0));
  }
  setobj2s(RA(i), v);
  vmnext;
}
// Two numbers are computed inline. Arith stores its result itself and copes with a moved stack, so
// nothing is left to copy after Protect.
#define ARITH_OP(lbl, op, tm)                                 \
  lbl : {                                                     \
    TObject* rb = RKB(i);                                     \
    TObject* rc = RKC(i);                                     \
    if (ttisnumber(rb) && ttisnumber(rc)) {                   \
      setnvalue(ra, nvalue(rb) op nvalue(rc));                \
    } else {                                                  \
      Protect(Arith(L, ra, rb, rc, tm));                      \
    }                                                         \
    vmnext;                                                   \
  }
  ARITH_OP(l_ADD, +, TM_ADD)
  ARITH_OP(l_SUB, -, TM_SUB)
  ARITH_OP(l_MUL, *, TM_MUL)
  ARITH_OP(l_DIV, /, TM_DIV)
#define BIT_OP(lbl, expr)                                     \
  lbl : {                                                     \
    TObject* rb = RKB(i);                                     \
    TObject* rc = RKC(i);                                     \
    if (ttisnumber(rb) && ttisnumber(rc)) {                   \
      lu_int32 b = tobits(nvalue(rb));                        \
      lu_int32 c = tobits(nvalue(rc));                        \
      setnvalue(ra, cast_num(cast(lu_int32, (expr))));        \
    } else {                                                  \
      Protect(luaG_aritherror(L, rb, rc));                    \
    }                                                         \
    vmnext;                                                   \
  }
  BIT_OP(l_BAND, b & c)
  BIT_OP(l_BOR, b | c)
  BIT_OP(l_SHL, b << (c & 31))
  BIT_OP(l_SHR, b >> (c & 31))
l_POW: {
  TObject* rb = RKB(i);
  TObject* rc = RKC(i);
  if (ttisnumber(rb) && ttisnumber(rc)) {
    // Two numbers give the exclusive or of their low 32 bits, so 5 and 3 yield 6. Other operands
    // go to Arith with TM_POW.
    setnvalue(ra, cast_num(tobits(nvalue(rb)) ^ tobits(nvalue(rc))));
  } else {
    Protect(Arith(L, ra, rb, rc, TM_POW));
  }
  vmnext;
}
l_UNM: {
  const TObject* rb = RB(i);
  TObject temp;
  if (tonumber(rb, &temp)) {
    setnvalue(ra, -nvalue(rb));
  } else {
    // A nil stands in as the second operand, since call_binTM takes two. The operand is read again
    // with RB(i) because tonumber can repoint rb, and does so when it converts a string.
    setnilvalue(&temp);
    ci->savedpc = pc;
    if (!call_binTM(L, RB(i), &temp, ra, TM_UNM)) luaG_aritherror(L, RB(i), &temp);
    ci = L->ci;
    base = L->base;
  }
  vmnext;
}
l_NOT: {
  int res = l_isfalse(RB(i));
  setbvalue(ra, res);
  vmnext;
}
l_CONCAT: {
  int b = GETARG_B(i);
  int c = GETARG_C(i);
  Protect(luaV_concat(L, c - b + 1, c));
  // base was reloaded by Protect, so base + b is the first operand's slot, which now holds the
  // joined value.
  setobjs2s(RA(i), base + b);
  Protect(luaC_checkGC(L));
  vmnext;
}
l_JMP:
  dojump(pc, GETARG_sBx(i));
  vmnext;
l_EQ: {
  TObject* rb = RKB(i);
  TObject* rc = RKC(i);
  int res;
  if (ttype(rb) != ttype(rc)) {
    res = 0;
  } else if (ttisnumber(rb)) {
    res = nvalue(rb) == nvalue(rc);
  } else if (ttistable(rb) || ttisuserdata(rb)) {
    // Tables and userdata can reach a TM_EQ handler, so they need the reload. The other types
    // compare without calling out.
    Protect(res = luaV_equalval(L, rb, rc));
  } else {
    res = luaV_equalval(L, rb, rc);
  }
  // The next instruction carries the jump. A result that differs from A skips it, otherwise it is
  // carried out here without a separate dispatch. With the jump at index 10 and an offset of 5, pc
  // goes from 10 to 16, the same place l_JMP would reach.
  if (res != GETARG_A(i))
    pc++;
  else
    dojump(pc, GETARG_sBx(*pc) + 1);
  vmnext;
}
l_LT: {
  TObject* rb = RKB(i);
  TObject* rc = RKC(i);
  int res;
  if (ttisnumber(rb) && ttisnumber(rc)) {
    res = nvalue(rb) < nvalue(rc);
  } else {
    Protect(res = luaV_lessthan(L, rb, rc));
  }
  if (res != GETARG_A(i))
    pc++;
  else
    dojump(pc, GETARG_sBx(*pc) + 1);
  vmnext;
}
l_LE: {
  TObject* rb = RKB(i);
  TObject* rc = RKC(i);
  int res;
  if (ttisnumber(rb) && ttisnumber(rc)) {
    res = nvalue(rb) <= nvalue(rc);
  } else {
    Protect(res = luaV_lessequal(L, rb, rc));
  }
  if (res != GETARG_A(i))
    pc++;
  else
    dojump(pc, GETARG_sBx(*pc) + 1);
  vmnext;
}
l_TEST: {
  TObject* rb = RB(i);
  // C selects the operator. With C = 0, as for "and", a false value is copied and the jump taken;
  // with C = 1, as for "or", a true one is. Otherwise the jump is skipped and the next operand is
  // evaluated.
  if (l_isfalse(rb) == GETARG_C(i)) {
    pc++;
  } else {
    setobjs2s(ra, rb);
    dojump(pc, GETARG_sBx(*pc) + 1);
  }
  vmnext;
}
l_CALL: {
  int b = GETARG_B(i);
  // C holds the wanted count plus one, so C = 0 becomes -1 and means that all results are kept.
  int nresults = GETARG_C(i) - 1;
  if (b != 0) L->top = ra + b;  // else the previous instruction set the top
  ci->savedpc = pc;
  if (ttisfunction(ra) && !clvalue(ra)->c.isC && L->hookmask == 0) {
    // Lua function without varargs: enter it here
    Proto* p = clvalue(ra)->l.p;
    // The quick path requires room for the whole frame and a free call record. Nothing is
    // reallocated, so ra stays valid while the frame is built.
    if (!p->is_vararg && L->stack_last - L->top > p->maxstacksize && L->ci + 1 != L->end_ci) {
      CallInfo* nci = ++L->ci;
      StkId nbase = ra + 1;
      L->base = nci->base = nbase;
      nci->top = nbase + p->maxstacksize;
      nci->savedpc = p->code;
      nci->hookpc = NULL;
      nci->tailcalls = 0;
      nci->state = 0;
      nci->nresults = nresults;
      StkId st = nbase + p->numparams;
      // Clears missing parameters and the remaining registers. With 3 parameters and 1 argument,
      // clearing starts at nbase + 1; with 5 arguments it starts at nbase + 3 and wipes the two
      // extras.
      if (st > L->top) st = L->top;
      for (StkId lim = nci->top; st < lim; st++) setnilvalue(st);
      L->top = nci->top;
      goto newframe;
    }
  }
  int r = luaD_precall(L, ra, nresults);
  if (r == PCRLUA) goto newframe;
  if (r == PCRYIELD) return;  // the C function's record stays, marked CI_YIELD
  // a C function ran: results are in place
  ci = L->ci;
  dt = choosedisp();
  // With an open result count, L->top is left marking the end of the results for the instruction
  // that consumes them.
  if (nresults >= 0) L->top = ci->top;
  base = L->base;
  vmnext;
}
l_TAILCALL: {
  int b = GETARG_B(i);
  if (b != 0) L->top = ra + b;
  ci->savedpc = pc;
  int r = luaD_precall(L, ra, LUA_MULTRET);
  if (r == PCRLUA) {
    // Put the new frame in place of the current one.
    CallInfo* nci = L->ci;
    CallInfo* oci = nci - 1;
    StkId obase = oci->base;
    StkId func = nci->base - 1;
    // Captured locals of the outgoing frame must be closed before their slots are overwritten by
    // the copy below.
    if (L->openupval) luaF_close(L, obase);
    int aux;
    // Moves the function and its registers down, in ascending order because source and target may
    // overlap. The old record keeps its nresults and state, so the eventual return serves the
    // original caller.
    for (aux = 0; func + aux < L->top; aux++) setobjs2s(obase - 1 + aux, func + aux);
    oci->top = L->top = obase - 1 + aux;
    oci->savedpc = nci->savedpc;
    oci->tailcalls++;
    L->ci = oci;
    L->base = oci->base;
    goto newframe;
  }
  if (r == PCRYIELD) return;
  ci = L->ci;
  base = L->base;
  dt = choosedisp();
  vmnext;
}
l_RETURN: {
  int b = GETARG_B(i);
  if (b != 0) L->top = ra + b - 1;
  if (L->openupval) luaF_close(L, base);
  ci->savedpc = pc;
  // The flag and the wanted count are read before luaD_poscall, which removes this call record.
  int fresh = ci->state & CI_FRESH;
  int wanted = ci->nresults;
  luaD_poscall(L, wanted, ra);
  // A CI_FRESH frame marks where this run of the loop began, so control returns to the C++ caller.
  // Otherwise the calling Lua frame resumes at newframe.
  if (fresh) return;
  if (wanted >= 0) L->top = L->ci->top;
  goto newframe;
}
l_FORLOOP: {
  if (ttisnumber(ra) && ttisnumber(ra + 1) && ttisnumber(ra + 2)) {
    lua_Number step = nvalue(ra + 2);
    // The index advances before the test, so its register must start one step early. For 1 to 3 it
    // starts at 0, yields 1, 2 and 3, and then 4 fails the test and the loop falls through with 3
    // still stored.
    lua_Number idx = nvalue(ra) + step;
    lua_Number limit = nvalue(ra + 1);
    if (step > 0 ? idx <= limit : idx >= limit) {
      dojump(pc, GETARG_sBx(i));
      chgnvalue(ra, idx);
    }
    vmnext;
  }
  ci->savedpc = pc;
  const TObject* plimit = ra + 1;
  const TObject* pstep = ra + 2;
  if (!ttisnumber(ra)) luaG_runerror(L, "`for' initial value must be a number");
  // A numeric string is converted into its own register, so later passes take the fast path above.
  // The initial value gets no such conversion.
  if (!tonumber(plimit, ra + 1)) luaG_runerror(L, "`for' limit must be a number");
  if (!tonumber(pstep, ra + 2)) luaG_runerror(L, "`for' step must be a number");
  {
    lua_Number step = nvalue(pstep);
    lua_Number idx = nvalue(ra) + step;
    lua_Number limit = nvalue(plimit);
    if (step > 0 ? idx <= limit : idx >= limit) {
      dojump(pc, GETARG_sBx(i));
      chgnvalue(ra, idx);
    }
  }
  vmnext;
}
l_TFORLOOP: {
  int nvar = GETARG_C(i) + 1;
  // The iterator function and its two arguments are copied above the loop variables, so the
  // originals survive the call. With C = 1, nvar is 2 and the call starts at ra + 4, and its
  // results are then moved to ra + 2 and ra + 3.
  StkId cb = ra + nvar + 2;  // call base
  setobjs2s(cb, ra);
  setobjs2s(cb + 1, ra + 1);
  setobjs2s(cb + 2, ra + 2);
  L->top = cb + 3;
  Protect(luaD_call(L, cb, nvar));
  L->top = ci->top;
  ra = RA(i) + 2;  // final position of the first result
  cb = ra + nvar;
  do {
    nvar--;
    setobjs2s(ra + nvar, cb + nvar);
  } while (nvar > 0);
  // The first result doubles as the control value for the next round, and nil ends the loop.
  if (ttisnil(ra))
    pc++;  // break the loop: skip the jump back
  else
    dojump(pc, GETARG_sBx(*pc) + 1);
  vmnext;
}
l_TFORPREP: {
  if (ttistable(ra)) {
    // A table given in place of an iterator function is traversed with the global next. It is
    // copied to the second slot before its own register is overwritten.
    setobjs2s(ra + 1, ra);
    TString* nm;
    Protect(nm = luaS_newliteral(L, "next"));
    ra = RA(i);
    setobj2s(ra, luaH_getstr(hvalue(gt(L)), nm));
  }
  dojump(pc, GETARG_sBx(i));
  vmnext;
}
l_SETLIST:
l_SETLISTO: {
  int bc = GETARG_Bx(i);
  int n;
  if (!ttistable(ra)) vmnext;
  Table* h = hvalue(ra);
  if (GET_OPCODE(i) == OP_SETLIST) {
    // The low bits of Bx hold the count minus one and the rest the index offset, which needs
    // LFIELDS_PER_FLUSH to be a power of two. If it were 32, a Bx of 66 would store 3 values at
    // indices 65 to 67.
    n = (bc & (LFIELDS_PER_FLUSH - 1)) + 1;
  } else {
    // The open form takes its count from L->top, as left by the preceding call or vararg results,
    // and then restores the frame's normal top.
    n = cast(int, L->top - ra) - 1;
    L->top = ci->top;
  }
  bc &= ~(LFIELDS_PER_FLUSH - 1);
  ci->savedpc = pc;
  for (; n > 0; n--) setobj2t(luaH_setnum(L, h, bc + n), ra + n);
  vmnext;
}
l_CLOSE:
  luaF_close(L, ra);
  vmnext;
l_CLOSURE: {
  Proto* p = cl->p->p[GETARG_Bx(i)];
  int nup = p->nups;
  ci->savedpc = pc;
  Closure* ncl = luaF_newLclosure(L, nup, &cl->g);
  ncl->l.p = p;
  // One pseudo-instruction per upvalue follows and is consumed here rather than executed.
  // OP_GETUPVAL shares an upvalue of the enclosing closure, while the other form captures a
  // register of the current frame.
  for (int j = 0; j < nup; j++, pc++) {
    if (GET_OPCODE(*pc) == OP_GETUPVAL)
      ncl->l.upvals[j] = cl->upvals[GETARG_B(*pc)];
    else
      ncl->l.upvals[j] = luaF_findupval(L, base + GETARG_B(*pc));
  }
  setclvalue(ra, ncl);
  Protect(luaC_checkGC(L));
  vmnext;
}
#undef vmnext
}
