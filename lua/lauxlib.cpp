// Auxiliary library: argument checks, references, string buffers, chunk loading.
#include "lua/lauxlib.h"

#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "lua/llibs.h"
#include "lua/lua.h"

// Absolute stack index (pseudo-indices stay as they are).
#define abs_index(L, i) ((i) > 0 || (i) <= LUA_REGISTRYINDEX ? (i) : lua_gettop(L) + (i) + 1)

// luaL_ref keeps its free list in this slot of whichever table it is given, so slots 1 and 2 are
// never handed out and the first reference is 3.
#define FREELIST_REF 1  // registry index of the free-reference list
#define ARRAYSIZE_REF 2  // registry index of the table of array sizes
#define RESERVED_REFS 2

// Error-reporting functions.

LUALIB_API int luaL_argerror(lua_State* L, int narg, const char* extramsg) {
  lua_Debug ar;
  if (!lua_getstack(L, 0, &ar)) return luaL_error(L, "bad argument #%d (%s)", narg, extramsg);
  lua_getinfo(L, "n", &ar);
  if (strcmp(ar.namewhat, "method") == 0) {
    // In a:f(x) the value x is argument 2 for the C function but argument 1 for the script's
    // author, so the number is lowered. A result of 0 means that the object before the colon is
    // the bad value.
    narg--;  // do not count `self'
    if (narg == 0) return luaL_error(L, "calling `%s' on bad self (%s)", ar.name, extramsg);
  }
  if (ar.name == NULL) ar.name = "?";
  return luaL_error(L, "bad argument #%d to `%s' (%s)", narg, ar.name, extramsg);
}

LUALIB_API int luaL_typerror(lua_State* L, int narg, const char* tname) {
  // A missing argument has the type name "no value", so the text can read "number expected, got no
  // value".
  const char* msg = lua_pushfstring(L, "%s expected, got %s", tname, lua_typename(L, lua_type(L, narg)));
  return luaL_argerror(L, narg, msg);
}

static void tag_error(lua_State* L, int narg, int tag) { luaL_typerror(L, narg, lua_typename(L, tag)); }

// Pushes exactly one string in every case, an empty one when no line is known. luaL_error depends
// on this when it joins two values.
LUALIB_API void luaL_where(lua_State* L, int level) {
  lua_Debug ar;
  if (lua_getstack(L, level, &ar)) {
    lua_getinfo(L, "Sl", &ar);
    if (ar.currentline > 0) {
      lua_pushfstring(L, "%s:%d: ", ar.short_src, ar.currentline);
      return;
    }
  }
  lua_pushliteral(L, "");
}

LUALIB_API int luaL_error(lua_State* L, const char* fmt, ...) {
  va_list argp;
  va_start(argp, fmt);
  // Level 1 is the function that called the running C function, so the position names the script
  // line with the faulty call.
  luaL_where(L, 1);
  lua_pushvfstring(L, fmt, argp);
  // The argument list must be closed before lua_error, which does not return. The int result
  // merely lets callers write "return luaL_error(...)".
  va_end(argp);
  lua_concat(L, 2);
  return lua_error(L);
}

// The list must end with a null pointer. The comparison is exact, and the first match gives its
// zero-based index, or -1 if there is none.
LUALIB_API int luaL_findstring(const char* name, const char* const list[]) {
  for (int i = 0; list[i]; i++) {
    if (strcmp(list[i], name) == 0) return i;
  }
  return -1;
}

// Leaves one value on the stack in both cases; the result tells whether it is a new table (1) or
// what the registry already held under that name (0). The link is stored both ways, from name to
// table and from table to name.
LUALIB_API int luaL_newmetatable(lua_State* L, const char* tname) {
  lua_pushstring(L, tname);
  lua_rawget(L, LUA_REGISTRYINDEX);  // get registry.name
  if (!lua_isnil(L, -1)) return 0;   // name already in use: leave its table on the stack
  lua_pop(L, 1);
  lua_newtable(L);
  lua_pushstring(L, tname);
  lua_pushvalue(L, -2);
  lua_rawset(L, LUA_REGISTRYINDEX);  // registry.name = metatable
  lua_pushvalue(L, -1);
  lua_pushstring(L, tname);
  lua_rawset(L, LUA_REGISTRYINDEX);  // registry[metatable] = name
  return 1;
}

LUALIB_API void luaL_getmetatable(lua_State* L, const char* tname) {
  lua_pushstring(L, tname);
  lua_rawget(L, LUA_REGISTRYINDEX);
}

LUALIB_API void* luaL_checkudata(lua_State* L, int ud, const char* tname) {
  if (lua_type(L, ud) != LUA_TUSERDATA) return NULL;
  // A relative index must be fixed before the two metatables are pushed, or the final
  // lua_touserdata would read another slot.
  ud = abs_index(L, ud);
  if (!lua_getmetatable(L, ud)) return NULL;
  luaL_getmetatable(L, tname);
  // The comparison is by identity. An unregistered name pushes nil, which equals no metatable, so
  // the result is NULL; no error is raised, and callers must test for it.
  if (lua_rawequal(L, -1, -2)) {
    lua_pop(L, 2);
    return lua_touserdata(L, ud);
  }
  lua_pop(L, 2);
  return NULL;
}

LUALIB_API void luaL_checkstack(lua_State* L, int space, const char* mes) {
  if (!lua_checkstack(L, space)) luaL_error(L, "stack overflow (%s)", mes);
}

LUALIB_API void luaL_checktype(lua_State* L, int narg, int t) {
  if (lua_type(L, narg) != t) tag_error(L, narg, t);
}

LUALIB_API void luaL_checkany(lua_State* L, int narg) {
  if (lua_type(L, narg) == LUA_TNONE) luaL_argerror(L, narg, "value expected");
}

LUALIB_API const char* luaL_checklstring(lua_State* L, int narg, size_t* len) {
  const char* s = lua_tostring(L, narg);
  // tag_error does not return, so s is not null below. Wide strings are rejected here too, since
  // lua_tostring gives null for them.
  if (!s) tag_error(L, narg, LUA_TSTRING);
  if (len) *len = lua_strlen(L, narg);
  return s;
}

LUALIB_API const char* luaL_optlstring(lua_State* L, int narg, const char* def, size_t* len) {
  if (lua_isnoneornil(L, narg)) {
    // The default is returned as it is, without being pushed on the stack; a NULL default is
    // allowed and has length 0.
    if (len) *len = (def ? strlen(def) : 0);
    return def;
  }
  return luaL_checklstring(L, narg, len);
}

LUALIB_API const unsigned short* luaL_checklwstring(lua_State* L, int narg, size_t* len) {
  const unsigned short* s = lua_towstring(L, narg);
  if (!s) luaL_typerror(L, narg, "wstring");
  // The length is in 16-bit characters, not bytes.
  if (len) *len = lua_strlen(L, narg);
  return s;
}

LUALIB_API lua_Number luaL_checknumber(lua_State* L, int narg) {
  lua_Number d = lua_tonumber(L, narg);
  // lua_tonumber gives 0 both for a real zero and for a value that is no number, so the second
  // test is needed only when the result is 0.
  if (d == 0 && !lua_isnumber(L, narg)) tag_error(L, narg, LUA_TNUMBER);
  return d;
}

LUALIB_API lua_Number luaL_optnumber(lua_State* L, int narg, lua_Number def) {
  if (lua_isnoneornil(L, narg)) return def;
  return luaL_checknumber(L, narg);
}

// Pushes the field and returns 1, or returns 0 with the stack unchanged. The metatable lies below
// the field and is removed, so callers see a single new value.
LUALIB_API int luaL_getmetafield(lua_State* L, int obj, const char* event) {
  if (!lua_getmetatable(L, obj)) return 0;
  lua_pushstring(L, event);
  lua_rawget(L, -2);
  if (lua_isnil(L, -1)) {
    lua_pop(L, 2);
    return 0;
  }
  lua_remove(L, -2);
  return 1;
}

LUALIB_API int luaL_callmeta(lua_State* L, int obj, const char* event) {
  // luaL_getmetafield pushes a value, after which -1 would mean the handler and not the object.
  obj = abs_index(L, obj);
  if (!luaL_getmetafield(L, obj, event)) return 0;
  lua_pushvalue(L, obj);
  lua_call(L, 1, 1);
  return 1;
}

// The upvalues must be on top of the stack on entry, and below them the library table when libname
// is NULL. They are consumed, and the library table is left on top. The push argument selects the
// kind of closure.
static void openlib(lua_State* L, const char* libname, const luaL_reg* l, int nup,
                    void (*push)(lua_State*, lua_CFunction, int)) {
  if (libname) {
    lua_pushstring(L, libname);
    lua_gettable(L, LUA_GLOBALSINDEX);
    if (lua_isnil(L, -1)) {
      lua_pop(L, 1);
      lua_newtable(L);
      lua_pushstring(L, libname);
      lua_pushvalue(L, -2);
      lua_settable(L, LUA_GLOBALSINDEX);
    }
    // With two upvalues the stack changes from u1 u2 lib to lib u1 u2, the layout the loop below
    // expects.
    lua_insert(L, -(nup + 1));  // library table below the upvalues
  }
  for (; l->name; l++) {
    lua_pushstring(L, l->name);
    // The index stays the same because each copy moves the stack by one: with two upvalues, -3 is
    // first u1 and then u2.
    for (int i = 0; i < nup; i++) lua_pushvalue(L, -(nup + 1));
    push(L, l->func, nup);
    // Below the closure and its name lie nup upvalues, so the library table is at -(nup + 3), or
    // -5 for two upvalues.
    lua_settable(L, -(nup + 3));
  }
  lua_pop(L, nup);
}

LUALIB_API void luaL_openlib(lua_State* L, const char* libname, const luaL_reg* l, int nup) {
  openlib(L, libname, l, nup, lua_pushcclosure);
}

void luaL_openplainlib(lua_State* L, const char* libname, const luaL_reg* l, int nup) {
  openlib(L, libname, l, nup, lua_pushplaincclosure);
}

// getn and setn: field "n", else the weak-keyed table of sizes, else counting.

static int checkint(lua_State* L, int topop) {
  int n = (int)lua_tonumber(L, -1);
  // A true 0 is a valid size, so a zero result is checked again and becomes -1 only for a value
  // that is no number. Callers take any negative result as "no size here".
  if (n == 0 && !lua_isnumber(L, -1)) n = -1;
  lua_pop(L, topop);
  return n;
}

static void getsizes(lua_State* L) {
  lua_rawgeti(L, LUA_REGISTRYINDEX, ARRAYSIZE_REF);
  if (lua_isnil(L, -1)) {
    lua_pop(L, 1);
    lua_newtable(L);
    lua_pushvalue(L, -1);  // the sizes table is its own metatable
    lua_setmetatable(L, -2);
    lua_pushliteral(L, "__mode");
    // Weak keys let a table be collected even though its size is recorded here.
    lua_pushliteral(L, "k");
    lua_rawset(L, -3);
    lua_pushvalue(L, -1);
    lua_rawseti(L, LUA_REGISTRYINDEX, ARRAYSIZE_REF);
  }
}

LUALIB_API void luaL_setn(lua_State* L, int t, int n) {
  t = abs_index(L, t);
  lua_pushliteral(L, "n");
  lua_rawget(L, t);
  // Field n is updated only if the table already holds a non-negative number there. Other tables
  // get their size in the side table, so no key is added to them.
  if (checkint(L, 1) >= 0) {
    lua_pushliteral(L, "n");
    lua_pushnumber(L, (lua_Number)n);
    lua_rawset(L, t);
  } else {
    getsizes(L);
    lua_pushvalue(L, t);
    lua_pushnumber(L, (lua_Number)n);
    lua_rawset(L, -3);  // sizes[t] = n
    lua_pop(L, 1);
  }
}

LUALIB_API int luaL_getn(lua_State* L, int t) {
  int n;
  t = abs_index(L, t);
  lua_pushliteral(L, "n");
  lua_rawget(L, t);
  if ((n = checkint(L, 1)) >= 0) return n;
  getsizes(L);
  lua_pushvalue(L, t);
  lua_rawget(L, -2);
  // Popping two values removes both the size and the sizes table, leaving the stack level for the
  // count that follows.
  if ((n = checkint(L, 2)) >= 0) return n;
  // Counting stops at the first nil: for {5, 6, nil, 8} it ends with n at 3 and returns 2.
  for (n = 1;; n++) {
    lua_rawgeti(L, t, n);
    if (lua_isnil(L, -1)) break;
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
  return n - 1;
}

// String buffers. Narrow mode holds bytes; wide mode 16-bit characters.

#define bufflen(B) ((size_t)((B)->p - (B)->buffer))
#define bufffree(B) ((size_t)(LUAL_BUFFERSIZE - bufflen(B)))
// Bounds the number of pieces a buffer keeps on the stack before adjuststack joins them.
#define LIMIT (LUA_MINSTACK / 2)

static int emptybuffer(luaL_Buffer* B) {
  size_t l = bufflen(B);
  if (l == 0) return 0;
  if (B->wide) {
    unsigned short tmp[LUAL_BUFFERSIZE / 2];
    // Masking the lowest bit copies whole 16-bit characters only. The copy gives the text the
    // alignment of unsigned short, which the char buffer need not have.
    memcpy(tmp, B->buffer, l & ~(size_t)1);
    lua_pushlwstring(B->L, tmp, l / 2);
  } else {
    lua_pushlstring(B->L, B->buffer, l);
  }
  B->p = B->buffer;
  B->lvl++;
  return 1;
}

// Joins the top pieces while the next one down is no longer than their sum, so long text is not
// copied again for every small addition. With lengths 1000, 100 and 150 from the bottom, 150 takes
// in 100, and 1000 stays apart unless LIMIT forces the join; lvl falls from 3 to 2.
static void adjuststack(luaL_Buffer* B) {
  if (B->lvl > 1) {
    lua_State* L = B->L;
    int toget = 1;  // number of levels to concatenate
    size_t toplen = lua_strlen(L, -1);
    do {
      size_t l = lua_strlen(L, -(toget + 1));
      if (B->lvl - toget + 1 >= LIMIT || l <= toplen) {
        toplen += l;
        toget++;
      } else {
        break;
      }
    } while (toget < B->lvl);
    lua_concat(L, toget);
    B->lvl = B->lvl - toget + 1;
  }
}

// Moves the buffered text to the stack and returns an empty buffer. Pieces must stay on top of the
// stack between calls, so code that fills a buffer must remove its own values first.
LUALIB_API char* luaL_prepbuffer(luaL_Buffer* B) {
  if (emptybuffer(B)) adjuststack(B);
  return B->buffer;
}

LUALIB_API void luaL_addlstring(luaL_Buffer* B, const char* s, size_t l) {
  while (l--) luaL_putchar(B, *s++);
}

LUALIB_API void luaL_addstring(luaL_Buffer* B, const char* s) { luaL_addlstring(B, s, strlen(s)); }

LUALIB_API void luaL_addwlstring(luaL_Buffer* B, const unsigned short* s, size_t n) {
  while (n--) {
    if (bufffree(B) < 2) luaL_prepbuffer(B);
    memcpy(B->p, s, 2);
    B->p += 2;
    s++;
  }
}

LUALIB_API void luaL_pushresult(luaL_Buffer* B) {
  emptybuffer(B);
  // Joining zero pieces would push an empty byte string, so an unused wide buffer needs its own
  // empty wide string.
  if (B->lvl == 0 && B->wide) {
    static const unsigned short empty[1] = {0};
    lua_pushlwstring(B->L, empty, 0);
  } else {
    lua_concat(B->L, B->lvl);
  }
  B->lvl = 1;
}

LUALIB_API void luaL_addvalue(luaL_Buffer* B) {
  lua_State* L = B->L;
  size_t vl = lua_strlen(L, -1);
  size_t bytes = B->wide ? vl * 2 : vl;
  if (bytes <= bufffree(B)) {
    const void* src = B->wide ? (const void*)lua_towstring(L, -1) : (const void*)lua_tostring(L, -1);
    if (src) memcpy(B->p, src, bytes);
    B->p += bytes;
    lua_pop(L, 1);
  } else {
    // The buffered text came before the new value, so it must lie below it to keep the order when
    // the pieces are joined. The value itself then becomes a piece, without passing through the
    // buffer.
    if (emptybuffer(B)) lua_insert(L, -2);  // put the buffer before the new value
    B->lvl++;
    adjuststack(B);
  }
}

LUALIB_API void luaL_buffinit(lua_State* L, luaL_Buffer* B) {
  B->L = L;
  B->p = B->buffer;
  B->lvl = 0;
  B->wide = 0;
}

LUALIB_API void luaL_wbuffinit(lua_State* L, luaL_Buffer* B) {
  luaL_buffinit(L, B);
  B->wide = 1;
}

// References.

LUALIB_API int luaL_ref(lua_State* L, int t) {
  int ref;
  t = abs_index(L, t);
  if (lua_isnil(L, -1)) {
    lua_pop(L, 1);
    return LUA_REFNIL;
  }
  lua_rawgeti(L, t, FREELIST_REF);
  // An empty list reads as nil and so as 0, which is no valid reference.
  ref = (int)lua_tonumber(L, -1);
  lua_pop(L, 1);
  if (ref != 0) {
    // Each free slot holds the next free reference. After releasing 3 and then 5, slot 1 holds 5
    // and slot 5 holds 3; the next call returns 5 and moves 3 into slot 1.
    lua_rawgeti(L, t, ref);
    lua_rawseti(L, t, FREELIST_REF);
  } else {
    ref = luaL_getn(L, t);
    // In a fresh table the size is 0, which is raised to 2 and then incremented, giving 3.
    if (ref < RESERVED_REFS) ref = RESERVED_REFS;
    ref++;
    luaL_setn(L, t, ref);
  }
  lua_rawseti(L, t, ref);
  return ref;
}

LUALIB_API void luaL_unref(lua_State* L, int t, int ref) {
  // Negative references own no slot, so releasing one does nothing.
  if (ref >= 0) {
    t = abs_index(L, t);
    lua_rawgeti(L, t, FREELIST_REF);
    lua_rawseti(L, t, ref);
    lua_pushnumber(L, (lua_Number)ref);
    lua_rawseti(L, t, FREELIST_REF);
  }
}

// Loading chunks. Files go through a replaceable file layer.

static void* stdio_open(const char* name, int mode) { return fopen(name, mode ? "r" : "rb"); }
static size_t stdio_read(void* f, void* buf, size_t size) { return fread(buf, 1, size, (FILE*)f); }
static int stdio_error(void* f) { return ferror((FILE*)f); }
static void stdio_close(void* f) { fclose((FILE*)f); }

static const luaL_FileHooks stdio_hooks = {stdio_open, stdio_read, stdio_error, stdio_close};
static const luaL_FileHooks* file_hooks = &stdio_hooks;

LUALIB_API const luaL_FileHooks* luaL_setfilehooks(const luaL_FileHooks* hooks) {
  const luaL_FileHooks* old = file_hooks;
  // The pointer is kept and the structure is not copied, so it must outlive its use. NULL brings
  // back stdio, and the returned old pointer lets a caller restore the former layer.
  file_hooks = hooks ? hooks : &stdio_hooks;
  return old;
}

#define LOADF_SIZE 512

typedef struct LoadF {
  void* f;
  size_t pending;  // bytes already in buff for the first call
  char buff[LOADF_SIZE];
} LoadF;

static const char* getF(lua_State* L, void* ud, size_t* size) {
  (void)L;
  LoadF* lf = (LoadF*)ud;
  // Bytes read while luaL_loadfile inspected the start of the file are delivered first; later
  // calls read from the file until nothing is left.
  if (lf->pending) {
    *size = lf->pending;
    lf->pending = 0;
    return lf->buff;
  }
  *size = file_hooks->read(lf->f, lf->buff, LOADF_SIZE);
  return (*size > 0) ? lf->buff : NULL;
}

static int errfile(lua_State* L, int fnameindex, int err) {
  // Skips the "@" that marks a file name in the chunk name. The name is removed only after the
  // message is built, since filename points into it.
  const char* filename = lua_tostring(L, fnameindex) + 1;
  lua_pushfstring(L, "cannot read %s: %s", filename, strerror(err));
  lua_remove(L, fnameindex);
  return LUA_ERRFILE;
}

LUALIB_API int luaL_loadfile(lua_State* L, const char* filename) {
  LoadF lf;
  int fnameindex = lua_gettop(L) + 1;
  if (filename == NULL) {
    lua_pushliteral(L, "@(null)");
    return errfile(L, fnameindex, EINVAL);
  }
  const luaL_FileHooks* h = file_hooks;
  lua_pushfstring(L, "@%s", filename);
  // Cleared so that a file layer that fails without setting errno is reported as ENOENT and not
  // with a stale error.
  errno = 0;
  lf.f = h->open(filename, 1);
  if (lf.f == NULL) return errfile(L, fnameindex, errno ? errno : ENOENT);
  // Look at the first byte: a chunk that is not text is read again with bytes unchanged.
  lf.pending = h->read(lf.f, lf.buff, 1);
  int c = lf.pending ? (unsigned char)lf.buff[0] : EOF;
  // A precompiled chunk starts with byte 0x1B, which is neither space nor printable, so the file
  // is reopened in binary mode. An empty file takes this path too and simply yields no data.
  if (!(c != EOF && (isspace(c) || isprint(c)))) {
    h->close(lf.f);
    errno = 0;
    lf.f = h->open(filename, 0);
    if (lf.f == NULL) return errfile(L, fnameindex, errno ? errno : ENOENT);
    lf.pending = h->read(lf.f, lf.buff, LOADF_SIZE);
  } else {
    // The first byte is already in the buffer, so reading goes on behind it and the count is added
    // to.
    lf.pending += h->read(lf.f, lf.buff + 1, LOADF_SIZE - 1);
  }
  int status = lua_load(L, getF, &lf, lua_tostring(L, -1));
  int readstatus = h->error(lf.f);
  // Saved before the close, which may change errno.
  int err = errno;
  h->close(lf.f);
  if (readstatus) {
    lua_settop(L, fnameindex);  // ignore the results of lua_load
    return errfile(L, fnameindex, err ? err : EIO);
  }
  lua_remove(L, fnameindex);
  return status;
}

typedef struct LoadS {
  const char* s;
  size_t size;
} LoadS;

static const char* getS(lua_State* L, void* ud, size_t* size) {
  (void)L;
  LoadS* ls = (LoadS*)ud;
  // The whole buffer is delivered in one call. Setting the size to 0 makes the next call report
  // the end, and an empty buffer ends at once.
  if (ls->size == 0) return NULL;
  *size = ls->size;
  ls->size = 0;
  return ls->s;
}

LUALIB_API int luaL_loadbuffer(lua_State* L, const char* buff, size_t size, const char* name) {
  LoadS ls;
  ls.s = buff;
  ls.size = size;
  return lua_load(L, getS, &ls, name);
}

// Compatibility with dofile/dostring/dobuffer: errors go to _ALERT, else to stderr.

static void callalert(lua_State* L, int status) {
  if (status != 0) {
    lua_getglobal(L, "_ALERT");
    if (lua_isfunction(L, -1)) {
      // Puts the handler below the message, as lua_pcall needs. If the handler itself fails, its
      // error is dropped and the original status is still returned.
      lua_insert(L, -2);
      if (lua_pcall(L, 1, 0, 0) != 0) lua_pop(L, 1);
    } else {
      // The message is at -2 because the value of _ALERT, which is not a function, lies on top;
      // both are popped afterwards.
      const char* msg = lua_tostring(L, -2);
      fprintf(stderr, "%s\n", msg ? msg : "(error object is not a string)");
      lua_pop(L, 2);
    }
  }
}

static int aux_do(lua_State* L, int status) {
  // A chunk that failed to load is not called. On success all its results stay on the stack for
  // the caller.
  if (status == 0) status = lua_pcall(L, 0, LUA_MULTRET, 0);
  callalert(L, status);
  return status;
}

LUALIB_API int lua_dofile(lua_State* L, const char* filename) { return aux_do(L, luaL_loadfile(L, filename)); }

LUALIB_API int lua_dobuffer(lua_State* L, const char* buff, size_t size, const char* name) {
  return aux_do(L, luaL_loadbuffer(L, buff, size, name));
}

// The source text doubles as the chunk name, and strlen ends it at the first zero byte.
LUALIB_API int lua_dostring(lua_State* L, const char* str) { return lua_dobuffer(L, str, strlen(str), str); }
