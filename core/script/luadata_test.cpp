/*
 * Checks that quoted text survives a round trip through the Lua runtime and that the data reader
 * accepts literals and tables but nothing that computes, calls or loops. Each test gets a fresh
 * state without libraries; a successful read leaves one table on its stack, which the test
 * inspects and then pops.
 */
#include "core/script/luadata.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lua/lauxlib.h"
#include "lua/lualib.h"

namespace {

class LuaDataTest : public ::testing::Test {
 protected:
  void SetUp() override { L = lua_open(); }
  void TearDown() override { lua_close(L); }

  // The bytes the runtime reads back from a literal.
  std::string ReadBack(const str& literal) {
    std::string code = "return " + std::string(literal.CStr());
    EXPECT_EQ(luaL_loadbuffer(L, code.data(), code.size(), "=q"), 0) << code;
    EXPECT_EQ(lua_pcall(L, 0, 1, 0), 0);
    // The explicit length keeps zero bytes; the pointer alone would stop at the first.
    std::string out(lua_tostring(L, -1), lua_strlen(L, -1));
    lua_pop(L, 1);
    return out;
  }

  bool Read(const std::string& text, str* error = nullptr) {
    return LuaReadData(L, text.data(), text.size(), "=save", error);
  }

  // Field name of the table on the top as a string ("nil" when missing).
  std::string Field(const char* name) {
    // The table must be on the top at the call, so that it is at -2 under the key. Boolean fields
    // cannot be read this way, as lua_tostring gives null for them.
    lua_pushstring(L, name);
    lua_gettable(L, -2);
    std::string out = lua_isnil(L, -1) ? "nil" : std::string(lua_tostring(L, -1));
    lua_pop(L, 1);
    return out;
  }

  lua_State* L = nullptr;
};

TEST_F(LuaDataTest, QuotedTextReadsBackExactly) {
  // The zero-byte case is split into two literals because C++ would read \012 as one octal escape.
  // The digits after the zero test the three-digit padding; 4 + 8 bytes make the length 12.
  std::vector<std::string> cases = {
      "", "plain", "a\"b", "back\\slash\\", "line\nbreak\r\n", "]]", "tab\there",
      std::string("nul\0" "12 after", 12), "\x7f\x01\x1f", "caf\xc3\xa9", "\\\"\\n",
  };
  std::string every;
  for (int c = 0; c < 256; ++c) every += static_cast<char>(c);
  cases.push_back(every);
  for (const std::string& s : cases) {
    str literal = LuaQuote(s.data(), s.size());
    EXPECT_EQ(ReadBack(literal), s) << literal.CStr();
    EXPECT_EQ(std::string(literal.CStr()).find('\n'), std::string::npos);
  }
}

TEST_F(LuaDataTest, QuotedWideTextReadsBackExactly) {
  // Two neighbours matter here: the 1 after the zero unit and the f after 0xffff could be
  // swallowed if the escapes had no fixed width.
  const lua_WChar units[] = {'a', '"', '\\', '\n', 0, '1', 0x7f, 0xe9, 0x4e2d, 0xffff, 'f'};
  size_t n = sizeof(units) / sizeof(units[0]);
  str literal = LuaQuoteWide(units, n);
  std::string code = "return " + std::string(literal.CStr());
  ASSERT_EQ(luaL_loadbuffer(L, code.data(), code.size(), "=q"), 0) << code;
  ASSERT_EQ(lua_pcall(L, 0, 1, 0), 0);
  ASSERT_TRUE(lua_iswstring(L, -1));
  ASSERT_EQ(lua_strlen(L, -1), n);
  const lua_WChar* back = lua_towstring(L, -1);
  for (size_t i = 0; i < n; ++i) EXPECT_EQ(back[i], units[i]) << i;
}

TEST_F(LuaDataTest, FieldKeysAreBareOnlyForIdentifiers) {
  struct Case {
    const char* name;
    const char* key;
  } cases[] = {{"pot_1", "pot_1"},     {"_x", "_x"},       {"pot-1", "[\"pot-1\"]"},
               {"1pot", "[\"1pot\"]"}, {"end", "[\"end\"]"}, {"continue", "[\"continue\"]"},
               {"", "[\"\"]"},         {"a\"b", "[\"a\\\"b\"]"}};
  for (const Case& c : cases) EXPECT_STREQ(LuaFieldKey(c.name).CStr(), c.key) << c.name;
}

TEST_F(LuaDataTest, AssignmentsOfLiteralsAndTablesAreRead) {
  // In c, 'y' takes index 1 and the inner table index 2, as x=3 is keyed by name. The local t
  // lives in a register, so h = t is no variable read.
  ASSERT_TRUE(Read("a=1; b='two'; c={x=3,'y',{L\"w\"}}; d=-0x10; e=true; f=nil; g=[[long]];"
                   "objs={[\"pot-1\"]={pos_x=5;}}; local t = {1} h = t"));
  EXPECT_EQ(Field("a"), "1");
  EXPECT_EQ(Field("b"), "two");
  EXPECT_EQ(Field("d"), "-16");
  EXPECT_EQ(Field("f"), "nil");
  EXPECT_EQ(Field("g"), "long");
  lua_pushstring(L, "e");
  lua_gettable(L, -2);
  EXPECT_TRUE(lua_toboolean(L, -1));
  lua_pop(L, 1);
  lua_pushstring(L, "c");
  lua_gettable(L, -2);
  EXPECT_EQ(Field("x"), "3");
  lua_rawgeti(L, -1, 2);
  lua_rawgeti(L, -1, 1);
  EXPECT_TRUE(lua_iswstring(L, -1));
  // Pops the wide string, its table and c.
  lua_pop(L, 3);
  lua_pushstring(L, "objs");
  lua_gettable(L, -2);
  lua_pushstring(L, "pot-1");
  lua_gettable(L, -2);
  EXPECT_EQ(Field("pos_x"), "5");
  lua_pop(L, 3);
  EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(LuaDataTest, SharedTablesStayShared) {
  ASSERT_TRUE(Read("local t = {n=1} a = t b = {t, t}"));
  lua_pushstring(L, "a");
  lua_gettable(L, -2);
  lua_pushstring(L, "b");
  lua_gettable(L, -3);
  lua_rawgeti(L, -1, 2);
  // The stack is result, a, b, b[2], so -3 is a.
  EXPECT_TRUE(lua_rawequal(L, -1, -3));
  lua_settop(L, 0);
}

// The cases fail at different stages: most at the opcode check, "a = " in the parser, {[nil] = 1}
// in the run and the escape byte before anything is compiled. Each must leave the stack empty.
TEST_F(LuaDataTest, EverythingElseIsRefusedWithoutRunning) {
  struct Case {
    const char* text;
    const char* why;
  } cases[] = {
      {"a = os.exit()", "a variable read"},
      {"print('x')", "a variable read"},
      {"a = 1 + 2", "an operator"},
      {"a = 'x' .. 'y'", "an operator"},
      {"a = function() end", "a function"},
      {"while true do end", "control flow"},
      {"a = 1 == 1", "a comparison"},
      {"a = not b", "a variable read"},
      {"a = {}; a.b = 1", "a variable read"},
      {"return {1}", "a return value"},
      {"a = {f = setmetatable}", "a variable read"},
      {"a = ", "unexpected symbol"},
      {"a = {[nil] = 1}", "table index is nil"},
      {"\033Lua", "precompiled"},
  };
  for (const Case& c : cases) {
    str error;
    EXPECT_FALSE(Read(c.text, &error)) << c.text;
    EXPECT_NE(std::string(error.CStr()).find(c.why), std::string::npos) << c.text << ": " << error.CStr();
    EXPECT_EQ(lua_gettop(L), 0) << c.text;
  }
}

TEST_F(LuaDataTest, RefusalsNameTheLine) {
  str error;
  EXPECT_FALSE(Read("a = 1\nb = 2\nc = d\n", &error));
  EXPECT_STREQ(error.CStr(), "not data: a variable read at line 3");
}

TEST_F(LuaDataTest, QuotedTextIsReadBackAsData) {
  // Left unescaped, this name would close its string and go on as code.
  std::string name = "x\"]; os.exit() --\n";
  std::string text = "s=" + std::string(LuaQuote(name.data(), name.size()).CStr()) + ";";
  ASSERT_TRUE(Read(text));
  EXPECT_EQ(Field("s"), name);
  lua_pop(L, 1);
}

TEST_F(LuaDataTest, DeepNestingIsRefusedWithoutACrash) {
  // Far beyond the 250 levels the copy allows; the test asks only for a refusal and an empty
  // stack, whichever stage refuses.
  std::string text = "a=" + std::string(10000, '{') + std::string(10000, '}');
  str error;
  EXPECT_FALSE(Read(text, &error));
  EXPECT_EQ(lua_gettop(L), 0);
}

}  // namespace
