// The save text's round trip. An input whose first byte is even is save text as stored: what
// reads is written again and reads back as the same data, and writing that gives a text that
// reads back as the same data once more. An odd first byte builds a value from the bytes
// (strings of any bytes, wide strings, numbers of any bits, nested tables) that must read back
// from its text unchanged.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "lua/lua.h"
#include "src/game/savetext.h"

namespace {

// Deep equality of the two values; an entry holding NaN counts as absent (it is written as
// nil). Tables below `depth` 0 are not compared.
bool Same(lua_State* L, int a, int b, int depth);

bool NanAt(lua_State* L, int i) { return lua_type(L, i) == LUA_TNUMBER && std::isnan(lua_tonumber(L, i)); }

// Every entry of table a is in b with the same value.
bool Covers(lua_State* L, int a, int b, int depth) {
  lua_pushnil(L);
  while (lua_next(L, a) != 0) {
    int key = lua_gettop(L) - 1, value = key + 1;
    if (!NanAt(L, value)) {
      lua_pushvalue(L, key);
      lua_rawget(L, b);
      bool same = Same(L, value, lua_gettop(L), depth);
      lua_pop(L, 1);
      if (!same) {
        lua_pop(L, 2);
        return false;
      }
    }
    lua_pop(L, 1);
  }
  return true;
}

bool Same(lua_State* L, int a, int b, int depth) {
  if (NanAt(L, a)) return lua_isnil(L, b) || NanAt(L, b);
  if (lua_type(L, a) != lua_type(L, b)) return false;
  if (lua_type(L, a) != LUA_TTABLE) return lua_rawequal(L, a, b) != 0;
  if (depth <= 0) return true;
  if (!lua_checkstack(L, 8)) return true;
  return Covers(L, a, b, depth - 1) && Covers(L, b, a, depth - 1);
}

// Builds a value from the bytes and pushes it.
class Builder {
 public:
  Builder(lua_State* L, const uint8_t* data, size_t size) : L_(L), p_(data), end_(data + size) {}

  void Value(int depth) {
    switch (depth > 12 ? Byte() % 5 : Byte() % 6) {
      case 0: lua_pushboolean(L_, Byte() & 1); break;
      case 1: {
        double v = 0;
        uint8_t raw[sizeof v] = {};
        for (uint8_t& b : raw) b = Byte();
        std::memcpy(&v, raw, sizeof v);
        lua_pushnumber(L_, v);
        break;
      }
      case 2: lua_pushnumber(L_, double(int8_t(Byte())) * 1000 + Byte()); break;
      case 3: {
        size_t n = Byte() % 24;
        char text[24];
        for (size_t i = 0; i < n; ++i) text[i] = char(Byte());
        lua_pushlstring(L_, text, n);
        break;
      }
      case 4: {
        size_t n = Byte() % 8;
        unsigned short units[8];
        for (size_t i = 0; i < n; ++i) units[i] = static_cast<unsigned short>(Byte() | Byte() << 8);
        lua_pushlwstring(L_, units, n);
        break;
      }
      default: {
        lua_newtable(L_);
        int t = lua_gettop(L_);
        for (int n = Byte() % 6; n > 0 && p_ < end_; --n) {
          Value(depth + 1);  // the key (the writer leaves out a table key)
          Value(depth + 1);
          if (lua_isnil(L_, -2) || NanAt(L_, -2) || lua_istable(L_, -2)) {
            lua_pop(L_, 2);
          } else {
            lua_rawset(L_, t);
          }
        }
      }
    }
  }

 private:
  uint8_t Byte() { return p_ < end_ ? *p_++ : 0; }

  lua_State* L_;
  const uint8_t* p_;
  const uint8_t* end_;
};

// Writes the value at the top and reads the text back on top of it; false when the written
// text does not read.
bool RoundTrip(lua_State* L, str* text) {
  *text = SerializeLuaValue(L, lua_gettop(L));
  str error;
  return ReadSaveText(L, *text, &error);
}

// Tables nested deeper than the writer keeps are not compared past it.
constexpr int kCompareDepth = 150;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  lua_State* L = lua_open();
  if (size > 0 && (data[0] & 1)) {
    Builder(L, data + 1, size - 1).Value(0);
    int built = lua_gettop(L);
    str text;
    if (!RoundTrip(L, &text)) __builtin_trap();
    if (!Same(L, built, built + 1, kCompareDepth)) __builtin_trap();
  } else {
    str stored(reinterpret_cast<const char*>(data) + (size ? 1 : 0),
               static_cast<unsigned>(size ? size - 1 : 0));
    if (ReadSaveText(L, stored)) {
      int first = lua_gettop(L);
      str text1, text2;
      if (!RoundTrip(L, &text1)) __builtin_trap();
      if (!RoundTrip(L, &text2)) __builtin_trap();
      if (!Same(L, first + 1, first + 2, kCompareDepth)) __builtin_trap();
      if (!Same(L, first, first + 1, kCompareDepth)) __builtin_trap();
    }
  }
  lua_close(L);
  return 0;
}
