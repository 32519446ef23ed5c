/*
 * Checks the save text against a real Lua state, both as exact text and by reading it back. Most
 * tests build a global with Run, turn it into text with Text, load that into the global "back"
 * with ReadBack, and let a Lua expression compare the two. That expression leaves its verdict in
 * the global "ok", which the test fetches and pops.
 */
#include "src/game/savetext.h"

#include <gtest/gtest.h>

#include <string>

#include "lua/lauxlib.h"
#include "lua/llibs.h"
#include "lua/lualib.h"

namespace {

// Each test gets its own Lua state, so globals such as t, back and ok do not carry over.
class SaveTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    L = lua_open();
    lua_openstdlibs(L);
    // Starts from an empty stack whatever the library setup left there, which lets a test expect a
    // height of exactly 0.
    lua_settop(L, 0);
  }
  void TearDown() override { lua_close(L); }

  // A failed ASSERT here leaves Run alone, not the calling test, which goes on with its next line.
  void Run(const std::string& code) {
    ASSERT_EQ(luaL_loadbuffer(L, code.data(), code.size(), "=test"), 0) << code;
    ASSERT_EQ(lua_pcall(L, 0, 0, 0), 0) << lua_tostring(L, -1);
  }
  // Passes the relative index -1, so the conversion to an absolute index is exercised too.
  std::string Text(const char* global) {
    lua_getglobal(L, global);
    std::string text = SerializeLuaValue(L, -1).ToStdString();
    lua_pop(L, 1);
    return text;
  }
  // Reads the text back into the global "back".
  bool ReadBack(const std::string& text) {
    str error;
    // On failure nothing was pushed, so there is nothing to pop and "back" keeps its earlier
    // value.
    if (!ReadSaveText(L, text.c_str(), &error)) return false;
    lua_setglobal(L, "back");
    return true;
  }

  lua_State* L = nullptr;
};

TEST_F(SaveTextTest, ValuesReadBackUnchanged) {
  // Picks values that are easy to confuse or break: the string '007' must not become 7, key 1 must
  // stay apart from key '1', 'end' is a Lua keyword, and 'a\0b' holds a zero byte.
  Run("t = { money = 1234567, big = 2^60, frac = 0.1, third = 1/3, neg = -0.5, f = false,"
      "  code = '007', word = 'rose', odd = 'it\\'s \"q\" \\\\ \\n end', bin = 'a\\0b',"
      "  [1] = 10, [2] = 20, [7] = 70, [2.5] = 'h', ['1'] = 'text one', ['two words'] = 2,"
      "  ['end'] = 'kw', [true] = 'yes', nested = { list = {1, 2, {x = 3}} }, empty = {} }");
  std::string text = Text("t");
  ASSERT_TRUE(ReadBack(text)) << text;
  // The second loop finds keys that exist only in the table read back, which the first loop cannot
  // see.
  Run("local function same(a, b)"
      "  if type(a) ~= type(b) then return false end"
      "  if type(a) ~= 'table' then return a == b end"
      "  for k, v in pairs(a) do if not same(v, b[k]) then return false end end"
      "  for k, v in pairs(b) do if a[k] == nil then return false end end"
      "  return true end "
      "ok = same(t, back) and back.code == '007' and type(back.code) == 'string'"
      "  and back.money == 1234567 and back.big == 2^60 and back.third == 1/3");
  lua_getglobal(L, "ok");
  EXPECT_TRUE(lua_toboolean(L, -1)) << text;
  lua_pop(L, 1);
}

TEST_F(SaveTextTest, ExactTexts) {
  // Cases with named keys write at most one entry, because Lua does not define the order of such
  // keys. A newline comes out as \010, its decimal code in three digits, so that a digit after it
  // cannot join the escape.
  struct Case {
    const char* value;
    const char* text;
  } cases[] = {
      {"{10, 20, 30}", "{[1]=10; [2]=20; [3]=30; } "},
      {"{}", "{} "},
      {"{f = false}", "{f=false; } "},
      {"{h = 0.5}", "{h=0.5; } "},
      {"{s = 'rose'}", "{s=\"rose\"; } "},
      {"{['pot-1'] = 1}", "{[\"pot-1\"]=1; } "},
      {"{n = 1234567}", "{n=1234567; } "},
      {"{fn = print, x = 1}", "{x=1; } "},
      {"nil", "nil"},
      {"'a\\nb'", "\"a\\010b\""},
  };
  for (const Case& c : cases) {
    Run(std::string("v = ") + c.value);
    EXPECT_EQ(Text("v"), c.text) << c.value;
  }
}

TEST_F(SaveTextTest, ATableInsideItselfIsLeftOut) {
  // Puts the table inside itself directly and one level down. The 2 in the list must keep index 2
  // although the entry before it is dropped.
  Run("t = {a = 1} t.self = t t.list = {t, 2}");
  std::string text = Text("t");
  ASSERT_TRUE(ReadBack(text)) << text;
  Run("ok = back.a == 1 and back.self == nil and back.list[1] == nil and back.list[2] == 2");
  lua_getglobal(L, "ok");
  EXPECT_TRUE(lua_toboolean(L, -1)) << text;
  lua_pop(L, 1);
}

TEST_F(SaveTextTest, SparseNumberKeysKeepTheirNumbers) {
  Run("t = {levels = {[3] = {score = 5}, [12] = {score = 7}}, kinds = {[2] = 1}}");
  std::string text = Text("t");
  ASSERT_TRUE(ReadBack(text)) << text;
  Run("ok = back.levels[3].score == 5 and back.levels[12].score == 7 and back.levels[1] == nil"
      "  and back.kinds[2] == 1 and back.kinds[1] == nil");
  lua_getglobal(L, "ok");
  EXPECT_TRUE(lua_toboolean(L, -1)) << text;
  lua_pop(L, 1);
}

TEST_F(SaveTextTest, WideStringsReadBack) {
  // Mixes a plain letter, two characters outside ASCII and a quote, which needs escaping inside
  // the quoted text.
  const lua_WChar units[] = {'g', 0xe9, 0x4e2d, '"'};
  lua_pushlwstring(L, units, 4);
  lua_setglobal(L, "w");
  Run("t = {name = w}");
  ASSERT_TRUE(ReadBack(Text("t")));
  Run("ok = back.name == w");
  lua_getglobal(L, "ok");
  EXPECT_TRUE(lua_toboolean(L, -1));
  lua_pop(L, 1);
}

TEST_F(SaveTextTest, TheOlderFormReads) {
  // The list values have no keys and must land at 1 and 2 in order.
  ASSERT_TRUE(ReadBack("{money=1500; hand='rose'; list={1; 2; } ; } "));
  Run("ok = back.money == 1500 and back.hand == 'rose' and back.list[2] == 2");
  lua_getglobal(L, "ok");
  EXPECT_TRUE(lua_toboolean(L, -1));
  lua_pop(L, 1);
}

TEST_F(SaveTextTest, CraftedTextRunsNothing) {
  // The texts can reach these globals only by being run, and then ran would become 1.
  Run("ran = 0 function boom() ran = 1 end");
  const char* crafted[] = {
      "{money = boom()}",
      "{} ; boom()",
      "boom",
      "{x = (function() ran = 1 end)()}",
      "{} value = 1 ; ran = 1",
      "{",
  };
  for (const char* text : crafted) {
    str error;
    bool read = ReadSaveText(L, text, &error);
    if (read) lua_pop(L, 1);
    // Other texts may be read or refused, but one that names boom must be refused.
    EXPECT_FALSE(read && std::string(text).find("boom") != std::string::npos) << text;
  }
  lua_getglobal(L, "ran");
  EXPECT_EQ(lua_tonumber(L, -1), 0);
  lua_pop(L, 1);
  // Shows that refused texts left nothing on the stack.
  EXPECT_EQ(lua_gettop(L), 0);
}

}  // namespace
