/*
 * Exercises the registry-backed value wrappers and the C++ to Lua bindings against a live script
 * state. Each case gets its own TScript from the fixture, puts Lua values on the stack or has
 * script code return them, wraps them and reads them back, with repeated checks that the stack
 * height comes out unchanged. Wrappers are destroyed inside the test body, before the fixture's
 * script closes the state. The later cases bind members and free functions as globals and check
 * argument conversion, results and removal through script code.
 */
#include "core/script/luawrap.h"

#include <gtest/gtest.h>

#include <string>

#include "core/script/luabind.h"
#include "core/script/script.h"

namespace {

class LuaWrapTest : public ::testing::Test {
 protected:
  void SetUp() override { L = script.GetState(); }
  // Runs code and wraps the table it returns.
  TLuaTable* Table(const char* code) {
    // Asking for one result leaves just the table on the stack, and the wrapper's constructor pops
    // it, so the helper is stack-neutral. The caller deletes the wrapper.
    script.DoLuaString(code, -1, 1);
    return new TLuaTable(L);
  }
  // Uses the pointer purely as a registry key and never dereferences it, so it can also be asked
  // about a wrapper that has been deleted.
  bool RegistryHas(void* key) {
    lua_pushlightuserdata(L, key);
    lua_rawget(L, LUA_REGISTRYINDEX);
    bool has = !lua_isnil(L, -1);
    lua_pop(L, 1);
    return has;
  }
  TScript script;
  lua_State* L = nullptr;
};

TEST_F(LuaWrapTest, AWrapperKeepsItsValueInTheRegistryUntilDestroyed) {
  lua_pushstring(L, "held");
  auto* w = new TLuaObjectWrapper(L);
  EXPECT_EQ(lua_gettop(L), 0);
  EXPECT_TRUE(RegistryHas(w));
  EXPECT_TRUE(w->IsString());
  EXPECT_FALSE(w->IsNumber());
  EXPECT_EQ(w->GetString().ToStdString(), "held");
  // The address is saved before the delete because it is also the registry key to look up
  // afterwards.
  void* key = w;
  delete w;
  EXPECT_FALSE(RegistryHas(key));

  // Lua counts a string that converts to a number as a number, so "12" passes IsNumber and reads
  // as 12, while "held" above does not.
  lua_pushstring(L, "12");
  TLuaObjectWrapper n(L);
  EXPECT_TRUE(n.IsNumber());
  EXPECT_EQ(n.GetNumber(), 12);
  EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(LuaWrapTest, TableGettersAndDefaults) {
  // The field n plays two parts: an ordinary number for the getters and the size that GetN
  // reports.
  TLuaTable* t = Table("return {s = 'x', n = 4, b = false, sub = {}, f = print, [2] = 'two', v = {1, 2}}");
  EXPECT_EQ(lua_gettop(L), 0);
  EXPECT_EQ(t->GetString("s", "d").ToStdString(), "x");
  EXPECT_EQ(t->GetString("missing", "d").ToStdString(), "d");
  EXPECT_EQ(t->GetString("sub", "d").ToStdString(), "");  // present but not convertible
  EXPECT_EQ(t->GetString("n").ToStdString(), "4");
  EXPECT_EQ(t->GetStringAt(2, "d").ToStdString(), "two");
  EXPECT_EQ(t->GetNumber("n", 9), 4);
  EXPECT_EQ(t->GetNumber("missing", 9), 9);
  EXPECT_EQ(t->GetNumberAt(5, 9), 9);
  // A stored false is a present value, so the default of true is not taken; for the missing key
  // below it is.
  EXPECT_FALSE(t->GetBool("b", true));
  EXPECT_TRUE(t->GetBool("missing", true));
  const TVec4 def(0, 0, 0, 1);
  // The table supplies 1 and 2, and the absent third and fourth elements come from def, giving (1,
  // 2, 0, 1).
  EXPECT_EQ(t->GetVec4("v", def), TVec4(1, 2, 0, 1));
  EXPECT_EQ(t->GetVec4("s", def), def);
  EXPECT_EQ(t->GetVec4("missing", def), def);
  // A field of another type gives null instead of a wrapper, so there is nothing to delete here,
  // unlike the two successful lookups around it.
  EXPECT_EQ(t->GetFunction("s"), nullptr);
  TLuaFunction* f = t->GetFunction("f");
  EXPECT_NE(f, nullptr);
  delete f;
  TLuaTable* sub = t->GetTable("sub");
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(t->GetTable("s"), nullptr);
  EXPECT_EQ(t->GetTableAt(2), nullptr);
  delete sub;
  EXPECT_TRUE(t->IsTable());
  EXPECT_EQ(t->GetN(), 4);  // the "n" field gives the size
  EXPECT_EQ(lua_gettop(L), 0);
  delete t;
}

TEST_F(LuaWrapTest, TableSetters) {
  TLuaTable* t = Table("return {}");
  TLuaTable* other = Table("return {7}");
  t->SetString("s", "v");
  t->SetNumber("n", 1.5);
  t->SetBool("b", true);
  // The same wrapper is stored under two keys. The table receives the wrapped value, not the
  // wrapper, so other still belongs to the test and is deleted at the end.
  t->SetTable("t", other);
  t->SetTableAt(3, other);
  t->SetNumber("gone", 1);
  t->ClearField("gone");
  EXPECT_EQ(lua_gettop(L), 0);
  // Publishes the table as a global so that script code, not the getters, verifies what the
  // setters wrote; lua_setglobal pops the pushed value.
  t->Push();
  lua_setglobal(L, "T");
  // With six results asked for, they land at stack indexes 1 to 6 in the order written.
  script.DoLuaString("return T.s, T.n, T.b, T.t[1], T[3][1], T.gone", -1, 6);
  EXPECT_STREQ(lua_tostring(L, 1), "v");
  EXPECT_EQ(lua_tonumber(L, 2), 1.5);
  EXPECT_TRUE(lua_toboolean(L, 3));
  EXPECT_EQ(lua_tonumber(L, 4), 7);
  EXPECT_EQ(lua_tonumber(L, 5), 7);
  EXPECT_TRUE(lua_isnil(L, 6));
  lua_settop(L, 0);
  // Field access goes through metamethods.
  TLuaTable* proxy = Table("return setmetatable({}, {__index = function(t, k) return k .. '!' end})");
  // The raw table is empty, so "hi!" can come only from the __index function appending to the key.
  EXPECT_EQ(proxy->GetString("hi").ToStdString(), "hi!");
  delete proxy;
  delete other;
  delete t;
}

TEST_F(LuaWrapTest, NextWalksEveryPairThenEnds) {
  TLuaTable* t = Table("return {a = 1, b = 2, c = 3}");
  TLuaObjectWrapper* key = nullptr;
  int pairs = 0;
  double sum = 0;
  // Traversal order of string keys is unspecified, so the test compares order-free totals: 1 + 2 +
  // 3 = 6 and three one-letter keys.
  std::string keys;
  while (TLuaObjectWrapper* value = t->Next(key)) {
    ++pairs;
    sum += value->GetNumber();
    keys += key->GetString().ToStdString();
    // Just the value is deleted here. The key wrapper has to survive until the next call, which
    // reads it to find its place and then deletes it itself.
    delete value;
  }
  EXPECT_EQ(pairs, 3);
  EXPECT_EQ(sum, 6);
  EXPECT_EQ(keys.size(), 3u);
  EXPECT_EQ(key, nullptr);
  EXPECT_EQ(lua_gettop(L), 0);
  delete t;
}

TEST_F(LuaWrapTest, FunctionCall) {
  lua_pushnumber(L, 3);
  TLuaFunction notFunction(L);
  EXPECT_NE(notFunction.Call(), 0);
  EXPECT_EQ(lua_gettop(L), 0);

  script.DoLuaString("return function() return 'r' end", -1, 1);
  // (a returned function starts as the coroutine; take a plain one instead)
  lua_settop(L, 0);
  // Defined as globals and fetched with lua_getglobal, the functions reach the wrapper without
  // passing through RunFunction as a result, which would have started them.
  script.DoLuaString("function g() return 'r' end function bad() error('x') end");
  lua_getglobal(L, "g");
  TLuaFunction g(L);
  EXPECT_EQ(g.Call(), 0);
  EXPECT_STREQ(lua_tostring(L, -1), "r");
  lua_settop(L, 0);
  lua_getglobal(L, "bad");
  TLuaFunction bad(L);
  EXPECT_NE(bad.Call(), 0);
  // The one requested result slot is filled even after an error, so the caller has a value to pop
  // either way.
  EXPECT_EQ(lua_gettop(L), 1);
  EXPECT_TRUE(lua_isnil(L, -1));  // the alert handler returns nothing
  lua_settop(L, 0);
}

// --- Bindings ------------------------------------------------------------------------------

struct Counter {
  int total = 0;
  str last;
  // Returning the running total makes both the converted argument and the side effect visible to
  // the script.
  int Add(int n) { return total += n; }
  void Name(const str& s, bool upper) { last = upper ? str("UP:") + s : s; }
  double Half(double d) const { return d / 2; }
  bool IsBig(float f) { return f > 10; }
  str Join(str a, const char* b) { return a + str(b); }
  // Separates two cases: -2 when no table arrived, -1 when the table has no x.
  int Fields(TLuaTable* t) { return t ? static_cast<int>(t->GetNumber("x", -1)) : -2; }
};

// Its virtual table pointer and pad occupy the start of a Multi, which pushes the Counter part to
// a non-zero offset.
struct Base2 {
  virtual ~Base2() = default;
  int pad = 0;
};
struct Multi : Base2, Counter {};

int g_freeCalls = 0;
void Free(int a, int b) { g_freeCalls += a * b; }
str Upper(str s) {
  std::string t = s.ToStdString();
  for (char& c : t) c = static_cast<char>(toupper(c));
  return str(t);
}

TEST_F(LuaWrapTest, BindingsCallTheTargetWithConvertedArguments) {
  Counter c;
  LuaBindMember(L, "Add", &c, &Counter::Add);
  LuaBindMember(L, "Name", &c, &Counter::Name);
  LuaBindMember(L, "Half", &c, &Counter::Half);
  LuaBindMember(L, "IsBig", &c, &Counter::IsBig);
  LuaBindMember(L, "Join", &c, &Counter::Join);
  LuaBindMember(L, "Fields", &c, &Counter::Fields);
  LuaBindFunction(L, "Free", &Free);
  LuaBindFunction(L, "Upper", &Upper);
  script.DoLuaString(
      "a = Add(2.9) a = Add(-1.5) Name('x', 1) h = Half(3) big = IsBig(11) j = Join('p', 7)\n"
      "f1 = Fields({x = 4}) f2 = Fields(5) Free(3, 4) u = Upper('abc') nothing = Add(1) == nil");
  EXPECT_EQ(c.total, 2);  // 2 + (-1) + 1: numbers are truncated
  // The global keeps the second call's result, 2 - 1 = 1. The later Add(1) raises the total to 2
  // but its result is just compared with nil.
  EXPECT_EQ(script.GetGlobalNumber("a"), 1);
  EXPECT_EQ(c.last.ToStdString(), "UP:x");
  EXPECT_EQ(script.GetGlobalNumber("h"), 1.5);
  EXPECT_EQ(script.GetGlobalString("j").ToStdString(), "p7");
  EXPECT_EQ(script.GetGlobalNumber("f1"), 4);
  // The number 5 is not a table, so Fields receives null and answers -2.
  EXPECT_EQ(script.GetGlobalNumber("f2"), -2);
  EXPECT_EQ(g_freeCalls, 12);
  EXPECT_EQ(script.GetGlobalString("u").ToStdString(), "ABC");
  // Booleans are checked in Lua because the number getter would read either of them as 0.
  script.DoLuaString("assert(big == true) assert(nothing == false)");
  EXPECT_EQ(script.GetGlobalNumber("a"), 1);
  // The table argument was adopted by the script for the length of the call.
  EXPECT_EQ(script.OwnedTableCount(), 0);
  lua_getglobal(L, "Add");
  EXPECT_TRUE(lua_iscfunction(L, -1));
  lua_pop(L, 1);
}

TEST_F(LuaWrapTest, AdjustedBindingAddsTheOffsetToThis) {
  Multi m;
  Counter* asCounter = &m;
  const int32_t adjust = static_cast<int32_t>(reinterpret_cast<char*>(asCounter) -
                                              reinterpret_cast<char*>(&m));
  // With a zero offset the test would pass even if the adjustment were ignored.
  ASSERT_NE(adjust, 0);
  // The cast through void* keeps the compiler from shifting the pointer, so the binding gets the
  // start of m labelled as a Counter and must add adjust to reach the real one. An unchanged pad
  // shows that the Base2 part was not written.
  LuaBindMemberAdjusted(L, "Add", static_cast<Counter*>(static_cast<void*>(&m)), &Counter::Add, adjust);
  script.DoLuaString("Add(5)");
  EXPECT_EQ(m.total, 5);
  EXPECT_EQ(m.pad, 0);
}

TEST_F(LuaWrapTest, AnObjectThatBoundGlobalsClearsThemWhenDestroyed) {
  Counter c;
  {
    TLuaBindings bindings;
    bindings.Member(L, "Add", &c, &Counter::Add);
    bindings.Function(L, "Free", &Free);
    script.DoLuaString("Add(1)");
    EXPECT_EQ(c.total, 1);
  }
  // Both names are read after the inner scope has destroyed the bindings but while the state is
  // still open; the result is turned into 1 or 0 for the number getter.
  script.DoLuaString("gone = (Add == nil and Free == nil) and 1 or 0");
  EXPECT_EQ(script.GetGlobalNumber("gone"), 1);
}

TEST_F(LuaWrapTest, LuaToStrAndPush) {
  // LuaToStr reads in place, so the values pile up and index -1 is the newest one each time; the
  // final settop clears them all.
  lua_pushstring(L, "abc");
  EXPECT_EQ(LuaToStr(L, -1).ToStdString(), "abc");
  lua_pushnumber(L, 2);
  EXPECT_EQ(LuaToStr(L, -1).ToStdString(), "2");
  lua_newtable(L);
  EXPECT_EQ(LuaToStr(L, -1).ToStdString(), "");
  LuaPushStr(L, "pushed");
  EXPECT_STREQ(lua_tostring(L, -1), "pushed");
  lua_settop(L, 0);
}

}  // namespace
