/*
 * Turns a Lua value into text by walking it on the Lua stack and appending to one string, and
 * reads such text back by parsing it as one assignment. Both SerializeLuaValue functions end in
 * Writer, whose Value and Table call each other once per nesting level. When a table entry fails
 * partway, Table cuts its text off again and goes on with the next one. The Lua stack keeps its
 * height throughout, except that a successful ReadSaveText leaves one new value on it.
 */
#include "src/game/savetext.h"

#include <cmath>
#include <cstdio>
#include <set>
#include <string>

#include "core/script/luadata.h"
#include "core/script/luawrap.h"

namespace {

// Tables nested deeper than this are left out.
constexpr int kMaxDepth = 200;

std::string NumberText(lua_Number v) {
  char buf[40];
  if (std::isnan(v)) return "nil";  // no literal reads back as NaN
  // 1e9999 is beyond the range of a double, so parsing it gives infinity again.
  if (std::isinf(v)) return v > 0 ? "1e9999" : "-1e9999";
  // Below 2^53 whole numbers print in full, so 1234567 gives "1234567". 2^60 and fractions take
  // the other branch: 0.1 gives "0.10000000000000001", enough digits to restore the same double.
  if (v == std::floor(v) && std::fabs(v) < 9007199254740992.0) {
    std::snprintf(buf, sizeof(buf), "%.0f", v);
  } else {
    std::snprintf(buf, sizeof(buf), "%.17g", v);
  }
  return buf;
}

bool Writable(int type) {
  return type == LUA_TNIL || type == LUA_TBOOLEAN || type == LUA_TNUMBER || type == LUA_TSTRING ||
         type == LUA_TWSTRING || type == LUA_TTABLE;
}

class Writer {
 public:
  explicit Writer(lua_State* L) : L_(L) {}

  // Appends the value at the absolute index; false when it cannot be written.
  bool Value(int index, int depth) {
    switch (lua_type(L_, index)) {
      case LUA_TNIL: out_ += "nil"; return true;
      case LUA_TBOOLEAN: out_ += lua_toboolean(L_, index) ? "true" : "false"; return true;
      case LUA_TNUMBER: out_ += NumberText(lua_tonumber(L_, index)); return true;
      case LUA_TSTRING:
        out_ += LuaQuote(lua_tostring(L_, index), lua_strlen(L_, index)).CStr();
        return true;
      case LUA_TWSTRING:
        out_ += LuaQuoteWide(lua_towstring(L_, index), lua_strlen(L_, index)).CStr();
        return true;
      case LUA_TTABLE: return Table(index, depth);
      default: return false;
    }
  }

  std::string Text() const { return out_; }

 private:
  bool Key(int index) {
    // The exact type is tested first because lua_tostring turns a number into a string in place,
    // which would upset the lua_next loop that owns this key.
    switch (lua_type(L_, index)) {
      case LUA_TNUMBER:
        if (std::isnan(lua_tonumber(L_, index))) return false;
        out_ += "[" + NumberText(lua_tonumber(L_, index)) + "]";
        return true;
      case LUA_TBOOLEAN: out_ += lua_toboolean(L_, index) ? "[true]" : "[false]"; return true;
      case LUA_TSTRING: {
        str name(lua_tostring(L_, index), static_cast<unsigned>(lua_strlen(L_, index)));
        // Differing lengths mean that the copy does not hold the whole key, so the key is quoted
        // from Lua's own bytes and length.
        if (name.Length() != static_cast<int>(lua_strlen(L_, index))) {
          out_ += "[" + std::string(LuaQuote(lua_tostring(L_, index), lua_strlen(L_, index)).CStr()) + "]";
        } else {
          out_ += LuaFieldKey(name).CStr();
        }
        return true;
      }
      case LUA_TWSTRING:
        out_ += "[" + std::string(LuaQuoteWide(lua_towstring(L_, index), lua_strlen(L_, index)).CStr()) + "]";
        return true;
      default: return false;
    }
  }

  bool Table(int index, int depth) {
    const void* self = lua_topointer(L_, index);
    // open_ holds just the tables now being written. A table inside itself is refused, while one
    // that two entries share is written out twice.
    if (depth > kMaxDepth || open_.count(self) || !lua_checkstack(L_, 3)) return false;
    open_.insert(self);
    out_ += "{";
    lua_pushnil(L_);
    while (lua_next(L_, index) != 0) {
      int key = lua_gettop(L_) - 1, value = key + 1;
      if (Writable(lua_type(L_, value)) && lua_type(L_, value) != LUA_TNIL) {
        // For t.self = t the text "self=" is already out when Value fails, so the entry is cut
        // back to this mark.
        size_t mark = out_.size();
        bool written = Key(key);
        if (written) {
          out_ += "=";
          written = Value(value, depth + 1);
        }
        if (written) {
          out_ += "; ";
        } else {
          out_.resize(mark);
        }
      }
      // Pops the value alone; lua_next needs the key to find the next entry.
      lua_pop(L_, 1);
    }
    out_ += "} ";
    open_.erase(self);
    return true;
  }

  lua_State* L_;
  std::string out_;
  std::set<const void*> open_;
};

}  // namespace

str SerializeLuaValue(lua_State* L, int index) {
  // Table pushes onto the stack, which would shift a relative index. With three values on the
  // stack, -1 becomes 3; pseudo-indices stay as they are.
  if (index < 0 && index > LUA_REGISTRYINDEX) index = lua_gettop(L) + index + 1;
  Writer w(L);
  if (!w.Value(index, 0)) return str();
  return str(w.Text());
}

str SerializeLuaValue(TLuaObjectWrapper* value) {
  if (!value) return str("nil");
  lua_State* L = value->GetState();
  value->Push();
  str text = SerializeLuaValue(L, -1);
  lua_pop(L, 1);
  return text;
}

bool ReadSaveText(lua_State* L, const str& text, str* error) {
  // The prefix makes the text a named field of the table that LuaReadData leaves on top. The field
  // is then fetched and the table under it removed.
  std::string chunk = "value=" + text.ToStdString();
  if (!LuaReadData(L, chunk.data(), chunk.size(), "=save text", error)) return false;
  lua_pushstring(L, "value");
  lua_rawget(L, -2);
  lua_remove(L, -2);
  return true;
}
