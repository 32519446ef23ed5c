// Helpers shared by the compiler tests: states, lexing, compiling, running and chunks.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "lua/lauxlib.h"
#include "lua/lcstack.h"
#include "lua/ldo.h"
#include "lua/lfunc.h"
#include "lua/llex.h"
#include "lua/lobject.h"
#include "lua/lparser.h"
#include "lua/lstate.h"
#include "lua/lstring.h"
#include "lua/lua.h"
#include "lua/lualib.h"
#include "lua/lundump.h"
#include "lua/lzio.h"

namespace lcomp {

// A fresh state, closed at the end of the scope.
class State {
 public:
  State() : L(lua_open()) {}
  ~State() { lua_close(L); }
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  lua_State* L;
};

struct StringSource {
  const std::string* text;
  bool done;
};

inline const char* ReadString(lua_State*, void* ud, size_t* size) {
  StringSource* s = static_cast<StringSource*>(ud);
  if (s->done || s->text->empty()) {
    *size = 0;
    return nullptr;
  }
  s->done = true;
  *size = s->text->size();
  return s->text->data();
}

// Reader handing out one byte per call (exercises block boundaries).
struct ByteSource {
  const std::string* text;
  size_t pos;
};

inline const char* ReadByte(lua_State*, void* ud, size_t* size) {
  ByteSource* s = static_cast<ByteSource*>(ud);
  if (s->pos >= s->text->size()) {
    *size = 0;
    return nullptr;
  }
  *size = 1;
  return s->text->data() + s->pos++;
}

inline std::string Hex(unsigned v, int digits) {
  char buf[16];
  snprintf(buf, sizeof(buf), "%0*X", digits, v);
  return buf;
}

inline std::string Number(lua_Number n) {
  char buf[64];
  snprintf(buf, sizeof(buf), "%.14g", n);
  return buf;
}

inline std::string QuoteBytes(const char* s, size_t n) {
  std::string out = "\"";
  for (size_t i = 0; i < n; i++) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 32 && c < 127 && c != '\\' && c != '"')
      out += static_cast<char>(c);
    else
      out += "\\x" + Hex(c, 2);
  }
  return out + "\"";
}

inline std::string QuoteUnits(const lua_WChar* s, size_t n) {
  std::string out = "L\"";
  for (size_t i = 0; i < n; i++) {
    unsigned c = s[i];
    if (c >= 32 && c < 127 && c != '\\' && c != '"')
      out += static_cast<char>(c);
    else
      out += "\\u" + Hex(c, 4);
  }
  return out + "\"";
}

inline std::string RenderObject(const TObject* o) {
  switch (ttype(o)) {
    case LUA_TNIL: return "nil";
    case LUA_TBOOLEAN: return bvalue(o) ? "true" : "false";
    case LUA_TNUMBER: return Number(nvalue(o));
    case LUA_TSTRING: return QuoteBytes(getstr(tsvalue(o)), tsvalue(o)->tsv.len);
    case LUA_TWSTRING: return QuoteUnits(getwstr(wsvalue(o)), wsvalue(o)->tsv.len);
    case LUA_TTABLE: return "table";
    case LUA_TFUNCTION: return "function";
    default: return "?";
  }
}

// The stack slot of index idx (positive, from the base of the current function).
inline std::string Render(lua_State* L, int idx) {
  int n = lua_gettop(L);
  if (idx < 0) idx = n + idx + 1;
  return RenderObject(L->base + (idx - 1));
}

// UTF-16LE text with the byte-order mark, from UTF-16 units.
inline std::string Utf16(const std::u16string& units) {
  std::string out = "\xFF\xFE";
  for (char16_t u : units) {
    out += static_cast<char>(u & 0xFF);
    out += static_cast<char>(u >> 8);
  }
  return out;
}

// ---------------------------------------------------------------- lexing

struct LexRun {
  Mbuffer buff;
  ZIO z;
  StringSource src;
  std::string* out;
};

inline std::string RenderToken(int t, const SemInfo& si) {
  switch (t) {
    case TK_NAME: return getstr(si.ts);
    case TK_NUMBER: return "#" + Number(si.r);
    case TK_STRING: return QuoteBytes(getstr(si.ts), si.ts->tsv.len);
    case TK_WSTRING: return QuoteUnits(getwstr(si.ts), si.ts->tsv.len);
    default:
      if (t < FIRST_RESERVED) {
        if (t >= 32 && t < 127) return std::string(1, static_cast<char>(t));
        return "\\x" + Hex(static_cast<unsigned>(t), 2);
      }
      return "";
  }
}

inline void LexAll(lua_State* L, void* ud) {
  LuaGuardedFrame guard;  // errors must unwind the strings of this frame
  LexRun* run = static_cast<LexRun*>(ud);
  if (luaZ_lookaheadw(&run->z) == 0xFEFF) {
    (void)zgetc(&run->z);
    (void)zgetc(&run->z);
    run->z.wide = 1;
  }
  LexState ls;
  ls.buff = &run->buff;
  ls.nestlevel = 0;
  luaX_setinput(L, &ls, &run->z, luaS_new(L, "=lex"));
  for (;;) {
    SemInfo si;
    int t = luaX_lex(&ls, &si);
    if (t == TK_EOS) break;
    if (!run->out->empty()) *run->out += ' ';
    std::string text = RenderToken(t, si);
    if (text.empty()) text = luaX_token2str(&ls, t);
    *run->out += text;
  }
}

// The tokens of src separated by spaces, or "error: <message>".
inline std::string Lex(const std::string& src) {
  State s;
  std::string out;
  LexRun run;
  luaZ_initbuffer(s.L, &run.buff);
  run.src = {&src, false};
  run.out = &out;
  luaZ_init(&run.z, ReadString, &run.src, "=lex");
  int status = luaD_rawrunprotected(s.L, LexAll, &run);
  luaZ_freebuffer(s.L, &run.buff);
  if (status != 0) return "error: " + std::string(lua_tostring(s.L, -1));
  return out;
}

// ---------------------------------------------------------------- compiling and running

// Loads src as chunk `name'; 0 and the function on the stack, else the status and the message.
inline int Load(lua_State* L, const std::string& src, const char* name = "=test") {
  StringSource s{&src, false};
  return lua_load(L, ReadString, &s, name);
}

// The error message of compiling src, or "" when it compiles.
inline std::string CompileError(const std::string& src) {
  State s;
  if (Load(s.L, src) == 0) return "";
  return lua_tostring(s.L, -1);
}

// The prototype of the function on the top of the stack.
inline Proto* TopProto(lua_State* L) { return clvalue(L->top - 1)->l.p; }

// Listing of src's code, or "error: <message>".
inline std::string Listing(const std::string& src, bool nested = true) {
  State s;
  if (Load(s.L, src) != 0) return "error: " + std::string(lua_tostring(s.L, -1));
  return luaU_listing(TopProto(s.L), nested);
}

// Calls the function on the top of the stack; its results rendered as "a, b", or "error: ...".
inline std::string CallTop(lua_State* L) {
  int base = lua_gettop(L) - 1;
  if (lua_pcall(L, 0, LUA_MULTRET, 0) != 0) {
    std::string msg = lua_isstring(L, -1) ? lua_tostring(L, -1) : "?";
    lua_settop(L, base);
    return "error: " + msg;
  }
  std::string out;
  for (int i = base + 1; i <= lua_gettop(L); i++) {
    if (!out.empty()) out += ", ";
    out += Render(L, i);
  }
  lua_settop(L, base);
  return out;
}

inline void OpenLibs(lua_State* L) {
  luaopen_base(L);
  luaopen_table(L);
  luaopen_string(L);
  luaopen_math(L);
  lua_settop(L, 0);
}

// Compiles and runs src in a state with the standard libraries.
inline std::string Run(const std::string& src) {
  State s;
  OpenLibs(s.L);
  if (Load(s.L, src) != 0) return "error: " + std::string(lua_tostring(s.L, -1));
  return CallTop(s.L);
}

// ---------------------------------------------------------------- chunks

inline int WriteToString(lua_State*, const void* p, size_t size, void* ud) {
  static_cast<std::string*>(ud)->append(static_cast<const char*>(p), size);
  return 0;
}

inline std::string DumpProto(lua_State* L, const Proto* f, int strip = 0) {
  std::string out;
  luaU_dumpx(L, f, WriteToString, &out, strip);
  return out;
}

// The chunk of src, or "" when it does not compile.
inline std::string ChunkOf(const std::string& src, const char* name = "=test", int strip = 0) {
  State s;
  if (Load(s.L, src, name) != 0) return "";
  return DumpProto(s.L, TopProto(s.L), strip);
}

}  // namespace lcomp
