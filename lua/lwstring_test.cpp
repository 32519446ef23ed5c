// Wide strings: interning, hashing, table keys, conversion and concatenation.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lua/lobject.h"
#include "lua/lrt_test_util.h"
#include "lua/lstate.h"
#include "lua/lstring.h"

namespace {

// Checks wide strings both through Lua expressions and by calling the string and number-conversion
// functions directly. The Lua side covers arithmetic, concatenation, table keys and collection;
// the direct calls look at object identity, type tags and hash values that scripts cannot see.
struct ValueCase {
  const char* expr;
  const char* value;
};

// The conversion accepts trailing blanks and hex fractions: 0x1.8p1 is 1.5 times 2, so 3.
// Incomplete numerals such as a lone sign, a dot or 0x count as 0.
TEST(LuaWString, NumberConversion) {
  const ValueCase cases[] = {
      {"L\"12\" + 1", "13"},     {"L\"12 \" + 1", "13"},     {"L\"0x10\" + 0", "16"},
      {"L\"0x1.8p1\" + 0", "3"}, {"L\"1e2\" + 0", "100"},    {"L\"-\" + 0", "0"},
      {"L\".\" + 0", "0"},       {"L\"e5\" + 0", "0"},       {"L\"0x\" + 0", "0"},
      {"L\"-2.5e-1\" * 4", "-1"}, {"L\"+7\" - 0", "7"},      {"-L\"3\"", "-3"},
      {"L\"12\\t\\n\" + 0", "12"},
  };
  lrt::State s;
  for (const auto& c : cases) EXPECT_EQ(s.Eval(c.expr), c.value) << c.expr;
  // An empty string, a leading blank, a sign before hex and trailing letters are rejected, leaving
  // the wide string itself as the bad operand.
  const char* const failing[] = {"L\" 12\" + 1", "L\"\" + 1", "L\"-0x10\" + 1", "L\"1x\" + 1"};
  for (const char* f : failing)
    EXPECT_EQ(s.Eval(f), "error: test:1: attempt to perform arithmetic on a wstring value") << f;
  // Bitwise operators take numbers only; the convertible operand is not the one named.
  EXPECT_EQ(s.Eval("L\"12\" & 1"), "error: test:1: attempt to perform arithmetic on a number value");
  lua_Number n = 0;
  // Conversion stops at the first zero unit, so this reads as 1 and the 2 after it is ignored.
  const lua_WChar embedded[] = {'1', 0, '2', 0};
  EXPECT_EQ(luaO_wstr2d(embedded, &n), 1);
  EXPECT_EQ(n, 1);
}

TEST(LuaWString, Concatenation) {
  lrt::State s;
  lua_pushliteral(s.L, "check");
  EXPECT_EQ(s.Eval("type(1 .. L\"x\")"), "wstring");
  EXPECT_EQ(s.Eval("type(1 .. 2)"), "string");
  // A number next to a wide string is converted to wide text; two numbers still join into a byte
  // string.
  EXPECT_EQ(s.Eval("1 .. L\"x\" == L\"1x\""), "true");
  EXPECT_EQ(s.Eval("L\"x\" .. 2.5 == L\"x2.5\""), "true");
  EXPECT_EQ(s.Eval("1 .. L\"\" == L\"1\""), "true");
  EXPECT_EQ(s.Eval("L\"\" .. L\"\" == L\"\""), "true");
  EXPECT_EQ(s.Eval("L\"a\" .. 1 .. L\"b\" .. 2 == L\"a1b2\""), "true");
  EXPECT_EQ(s.Eval("L\"\" == \"\""), "false");
  // Concatenation groups from the right: 1 .. L"b" first becomes wide, and a byte string cannot
  // join with that.
  EXPECT_EQ(s.Eval("\"a\" .. 1 .. L\"b\""), "error: test:1: attempt to concatenate a wstring value");
}

TEST(LuaWString, TableKeysAndInterning) {
  lrt::State s;
  // The wide and byte forms of the same letter are separate keys, and next must return both with
  // their own types.
  ASSERT_EQ(s.Run("t = {} t[L\"a\"] = 1 t[\"a\"] = 2 out(t[L\"a\"], t.a)"
                  " local kinds = {} local k, v = next(t, nil) while k do kinds[type(k)] = v k, v = next(t, k) end"
                  " out(kinds.wstring, kinds.string)"),
            "");
  EXPECT_EQ(s.Out(), "1 2\n1 2\n");
  // Same units at different times: the same object while the first one lives.
  const lua_WChar u[] = {'k', 'e', 'y'};
  TString* a = luaS_newlwstr(s.L, u, 3);
  TString* b = luaS_newlwstr(s.L, u, 3);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a->tsv.tt, LUA_TWSTRING);
  EXPECT_EQ(a->tsv.reserved, 0);
  // These six bytes match the memory of the three units on a little-endian machine, yet must not
  // be taken for the same string.
  TString* bytes = luaS_newlstr(s.L, "k\0e\0y\0", 6);
  EXPECT_NE(static_cast<void*>(bytes), static_cast<void*>(a));
  // Long strings differing only in units the hash skips are distinct.
  std::vector<lua_WChar> l1(64, 'x'), l2(64, 'x');
  l2[1] = 'y';
  TString* w1 = luaS_newlwstr(s.L, l1.data(), l1.size());
  TString* w2 = luaS_newlwstr(s.L, l2.data(), l2.size());
  // Equal hashes with different objects show that interning compares the contents as well.
  EXPECT_EQ(w1->tsv.hash, w2->tsv.hash);
  EXPECT_NE(w1, w2);
  // The hash is the byte-string hash over units.
  lu_hash h = 3;
  // The seed is the length, 3, and at this length every unit is mixed in, last to first.
  for (size_t l1i = 3; l1i >= 1; l1i--) h = h ^ ((h << 5) + (h >> 2) + u[l1i - 1]);
  EXPECT_EQ(a->tsv.hash, h);
}

TEST(LuaWString, SurvivesInWeakValuedTables) {
  lrt::State s;
  // The weak table holds the sole lasting reference to each value: the empty table is collected,
  // but strings are kept.
  ASSERT_EQ(s.Run("w = setmetatable({}, {__mode = 'v'}) w[1] = L\"wide\" w[2] = {} w.s = 'str'"
                  " collect() collect() out(w[1] == L\"wide\", w[2], w.s)"),
            "");
  EXPECT_EQ(s.Out(), "true nil str\n");
}

TEST(LuaWString, ManyStringsGrowAndShrinkTheTable) {
  lrt::State s;
  // t is still in scope when collect runs, so its entries must be cleared for the strings to be
  // freed.
  ASSERT_EQ(s.Run("local t = {} for i = 1, 3000 do t[i] = L\"w\" .. i end"
                  " for i = 1, 3000 do t[i] = nil end collect() collect()"),
            "");
  // The bound is well below the 3000 strings once held, so the string table must have shrunk; the
  // lookup below then checks that interning still works.
  EXPECT_LE(G(s.L)->strt.size, 1024);
  EXPECT_EQ(s.Eval("L\"w\" .. 12 == L\"w12\""), "true");
}

}  // namespace
