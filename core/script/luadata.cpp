/*
 * Turns strings into Lua literals and reads Lua text back as plain data. The reader compiles the
 * text in a temporary state, accepts it only if its opcodes do no more than build literals and
 * tables, runs it with an empty table as its globals and copies that table into the caller's
 * state. Quoting needs no Lua state: it escapes whatever would end a literal or be read
 * differently.
 */
#include "core/script/luadata.h"

#include <cstdio>
#include <string>

#include "lua/lauxlib.h"
#include "lua/lobject.h"
#include "lua/lopcodes.h"
#include "lua/lstate.h"

namespace {

bool IsControl(unsigned c) { return c < 32 || c == 127; }

// Lua reads up to three digits after the backslash, hence the padding: byte 0 followed by the
// character 1 gives \0001, read back as byte 0 and then 1, where \01 would be byte 1.
void AppendDecimalEscape(std::string* out, unsigned c) {
  char buf[8];
  std::snprintf(buf, sizeof(buf), "\\%03u", c);
  out->append(buf);
}

const char* const kReserved[] = {"and",   "break", "continue", "do",     "else", "elseif",
                                 "end",   "false", "for",      "function", "if", "in",
                                 "local", "nil",   "not",      "or",     "repeat", "return",
                                 "then",  "true",  "until",    "while"};

// Nesting of the tables copied out of the reading state.
constexpr int kMaxDepth = 250;

// Only the first refused opcode is named, so the words can differ from what the text seems to do:
// print('x') is reported as a variable read, because fetching print comes before the call.
const char* OpName(OpCode op) {
  switch (op) {
    case OP_GETGLOBAL: return "a variable read";
    case OP_GETTABLE: case OP_SELF: return "a field read";
    case OP_CALL: case OP_TAILCALL: return "a call";
    case OP_CLOSURE: return "a function";
    case OP_JMP: case OP_FORLOOP: case OP_TFORLOOP: case OP_TFORPREP: return "control flow";
    case OP_EQ: case OP_LT: case OP_LE: case OP_TEST: case OP_NOT: return "a comparison";
    case OP_GETUPVAL: case OP_SETUPVAL: case OP_CLOSE: return "an upvalue";
    default: return "an operator";
  }
}

// The reason the compiled chunk is not plain data, or empty.
std::string CheckDataCode(const Proto* f) {
  if (f->sizep != 0) return "a function";
  for (int pc = 0; pc < f->sizecode; ++pc) {
    Instruction i = f->code[pc];
    OpCode op = GET_OPCODE(i);
    bool ok = false;
    switch (op) {
      case OP_MOVE:
      case OP_LOADK:
      case OP_LOADNIL:
      case OP_SETGLOBAL:
      case OP_SETTABLE:
      case OP_NEWTABLE:
      case OP_SETLIST:
        ok = true;
        break;
      case OP_LOADBOOL:
        ok = GETARG_C(i) == 0;  // a skip belongs to a comparison
        break;
      case OP_RETURN:
        // Each chunk ends with a return of its own. B is the value count plus one, so that empty
        // return has B == 1 and return {1} has B == 2.
        ok = GETARG_B(i) == 1;  // no values
        break;
      default:
        break;
    }
    if (!ok) {
      int line = f->lineinfo && pc < f->sizelineinfo ? f->lineinfo[pc] : 0;
      return std::string(op == OP_RETURN ? "a return value" : OpName(op)) + " at line " +
             std::to_string(line);
    }
  }
  return std::string();
}

// Pushes onto dst a copy of the value at index idx of src. Tables already copied (listed in
// the table at dst index seen, keyed by the source table's address) are shared.
bool CopyValue(lua_State* src, int idx, lua_State* dst, int seen, int depth) {
  // Testing the type first keeps lua_tostring away from number keys, which it would turn into
  // strings in place and so break the lua_next walk below.
  switch (lua_type(src, idx)) {
    case LUA_TNIL: lua_pushnil(dst); return true;
    case LUA_TBOOLEAN: lua_pushboolean(dst, lua_toboolean(src, idx)); return true;
    case LUA_TNUMBER: lua_pushnumber(dst, lua_tonumber(src, idx)); return true;
    case LUA_TSTRING: lua_pushlstring(dst, lua_tostring(src, idx), lua_strlen(src, idx)); return true;
    case LUA_TWSTRING: lua_pushlwstring(dst, lua_towstring(src, idx), lua_strlen(src, idx)); return true;
    case LUA_TTABLE: break;
    default: return false;
  }
  // The environment is depth 0, so tables up to 250 levels below it are copied and level 251
  // fails. On failure dst may hold half-built values; the caller cuts its stack back.
  if (depth > kMaxDepth || !lua_checkstack(dst, 4) || !lua_checkstack(src, 4)) return false;
  const void* key = lua_topointer(src, idx);
  lua_pushlightuserdata(dst, const_cast<void*>(key));
  lua_rawget(dst, seen);
  if (!lua_isnil(dst, -1)) return true;
  lua_pop(dst, 1);
  lua_newtable(dst);
  // The copy is listed before its fields are filled, so a table that contains itself (local t = {}
  // t.me = t) finds the entry and the recursion ends.
  lua_pushlightuserdata(dst, const_cast<void*>(key));
  lua_pushvalue(dst, -2);
  lua_rawset(dst, seen);
  int table = lua_gettop(src) + 1;
  lua_pushvalue(src, idx);
  lua_pushnil(src);
  while (lua_next(src, table) != 0) {
    if (!CopyValue(src, -2, dst, seen, depth + 1) || !CopyValue(src, -1, dst, seen, depth + 1)) {
      lua_settop(src, table - 1);
      return false;
    }
    lua_rawset(dst, -3);
    lua_pop(src, 1);
  }
  lua_pop(src, 1);
  return true;
}

void SetError(str* error, const std::string& text) {
  if (error) *error = str(text.c_str());
}

}  // namespace

str LuaQuote(const char* text, size_t length) {
  std::string out = "\"";
  for (size_t i = 0; i < length; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\\' || c == '"') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (IsControl(c)) {
      AppendDecimalEscape(&out, c);
    } else {
      out += static_cast<char>(c);
    }
  }
  out += '"';
  return str(out.data(), static_cast<unsigned>(out.size()));
}

str LuaQuote(const str& text) { return LuaQuote(text.CStr(), static_cast<size_t>(text.Length())); }

str LuaQuoteWide(const lua_WChar* units, size_t length) {
  std::string out = "L\"";
  for (size_t i = 0; i < length; ++i) {
    unsigned u = units[i];
    if (u == '\\' || u == '"') {
      out += '\\';
      out += static_cast<char>(u);
    } else if (u < 128 && !IsControl(u)) {
      out += static_cast<char>(u);
    } else if (u < 256) {
      AppendDecimalEscape(&out, u);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof(buf), "\\x%04X", u);  // always four digits
      out.append(buf);
    }
  }
  out += '"';
  return str(out.data(), static_cast<unsigned>(out.size()));
}

str LuaFieldKey(const str& name) {
  const char* s = name.CStr();
  bool identifier = s[0] != '\0' && !(s[0] >= '0' && s[0] <= '9');
  for (const char* p = s; *p && identifier; ++p) {
    char c = *p;
    identifier = c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  }
  if (identifier) {
    for (const char* word : kReserved) {
      if (std::string(word) == s) identifier = false;
    }
  }
  if (identifier) return name;
  return str("[") + LuaQuote(name) + str("]");
}

bool LuaReadData(lua_State* L, const char* text, size_t length, const char* chunkName,
                 str* error) {
  // The loader would take a chunk starting with this byte as bytecode, while the opcode check is
  // meant for code the parser made from text.
  if (length > 0 && text[0] == '\033') {
    SetError(error, "not data: a precompiled chunk");
    return false;
  }
  lua_State* S = lua_open();
  if (!S) {
    SetError(error, "not enough memory");
    return false;
  }
  bool ok = false;
  if (luaL_loadbuffer(S, text, length, chunkName ? chunkName : "=data") != 0) {
    SetError(error, lua_isstring(S, -1) ? lua_tostring(S, -1) : "syntax error");
  } else {
    std::string why = CheckDataCode(clvalue(S->top - 1)->l.p);
    if (!why.empty()) {
      SetError(error, "not data: " + why);
    } else {
      lua_newtable(S);
      lua_pushvalue(S, -1);
      // This pops one reference to the table and makes it the chunk's globals; the other stays on
      // the stack and holds the assigned names after the run.
      lua_setfenv(S, -3);
      lua_insert(S, -2);  // env, function
      // No accepted opcode jumps or calls, so the run is one pass over the code; it can still
      // fail, as {[nil] = 1} does.
      if (lua_pcall(S, 0, 0, 0) != 0) {
        SetError(error, lua_isstring(S, -1) ? lua_tostring(S, -1) : "error while reading data");
      } else if (lua_checkstack(L, 8)) {
        lua_newtable(L);
        int seen = lua_gettop(L);
        if (CopyValue(S, -1, L, seen, 0)) {
          lua_remove(L, seen);
          ok = true;
        } else {
          // Drops the seen table and everything above it, so a refusal leaves L's stack as it was.
          lua_settop(L, seen - 1);
          SetError(error, "not data: tables nested too deep");
        }
      } else {
        SetError(error, "stack overflow");
      }
    }
  }
  lua_close(S);
  return ok;
}
