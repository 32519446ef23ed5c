// The machine: arithmetic and bitwise operators, per-type metatables, errors, calls, coroutines.
#include <gtest/gtest.h>

#include <string>

#include "lua/lrt_test_util.h"

namespace {

// Runs short Lua snippets in a fresh lrt::State per test and compares results, printed output or
// error text with exact strings. Eval gives an expression's value as text, or "error: " and the
// message; Run executes a chunk and gives an empty string on success or the bare message. What a
// chunk passes to out is read back through Out. Globals and metatables set by one step stay in the
// state for the next, so the steps within a test depend on their order.
struct ValueCase {
  const char* expr;
  const char* value;
};

// On two numbers, ^ is exclusive or: 6 ^ 3 is 5. Operands lose their fraction and wrap to 32
// unsigned bits, so -2.5 & 0xff goes through -2 to 254, and shift counts wrap at 32, so 0x10 >> 33
// shifts by one and gives 8. The bitwise operators bind tighter than arithmetic: 2 * 3 & 1 is 2 *
// (3 & 1) = 2, and 4294967296 + 3 | 0 keeps its high part because the | applies to 3 alone.
TEST(LuaVm, BitwiseAndPowerOperators) {
  const ValueCase cases[] = {
      {"5 & 3", "1"},           {"5 | 3", "7"},          {"1 << 31", "2147483648"},
      {"1 << 32", "1"},         {"-1 >> 28", "15"},      {"-1 & -1", "4294967295"},
      {"2.9 & 7", "2"},         {"2 ^ 3", "1"},          {"6 ^ 3", "5"},
      {"1 + 2 & 3", "3"},       {"2 * 3 & 1", "2"},      {"2 ^ 3 & 1", "1"},
      {"0x10 >> 33", "8"},      {"(0/0) | 5", "5"},      {"1e300 | 1", "1"},
      {"-2.5 & 0xff", "254"},   {"(4294967296 + 3) | 0", "3"}, {"4294967296 + 3 | 0", "4294967299"},
  };
  lrt::State s;
  for (const auto& c : cases) EXPECT_EQ(s.Eval(c.expr), c.value) << c.expr;
}

TEST(LuaVm, PowerFallbackUsesGlobalPow) {
  lrt::State s;
  // This has to run before __pow is defined: a string operand sends ^ to the global function, and
  // its absence is the error being checked.
  EXPECT_EQ(s.Eval("\"2\" ^ 3"), "error: test:1: `__pow' (`^' operator) is not a function");
  ASSERT_EQ(s.Run("function __pow(a, b) local r = 1 for i = 1, b do r = r * a end return r end"), "");
  EXPECT_EQ(s.Eval("\"2\" ^ 3"), "8");
  EXPECT_EQ(s.Eval("L\"2\" ^ 3"), "8");
  // Two numbers still give the exclusive or, 2 xor 3 = 1, even though __pow now exists and would
  // return 8.
  EXPECT_EQ(s.Eval("2 ^ 3"), "1");
}

// Numerals in byte strings convert for arithmetic, with hex and surrounding blanks accepted, and
// numbers convert to text for concatenation, so 1 .. 2 is the string 12.
TEST(LuaVm, ArithmeticCoercions) {
  const ValueCase cases[] = {
      {"\"10\" + 1", "11"}, {"\"0x10\" + 0", "16"}, {"\" 5 \" * 2", "10"}, {"-\"3\"", "-3"},
      {"10 / 4", "2.5"},    {"1 .. 2", "12"},       {"\"a\" .. 1.5", "a1.5"},
  };
  lrt::State s;
  for (const auto& c : cases) EXPECT_EQ(s.Eval(c.expr), c.value) << c.expr;
}

// A chunk that must fail and the complete message Run must return, including the position prefix
// where there is one.
struct ErrorCase {
  const char* code;
  const char* message;
};

// Messages are the classic runtime's, word for word.
TEST(LuaVm, ErrorMessages) {
  const ErrorCase cases[] = {
      {"local a; a.b = 1", "test:1: attempt to index local `a' (a nil value)"},
      {"x.y = 1", "test:1: attempt to index global `x' (a nil value)"},
      {"local t = {} t.a.b = 1", "test:1: attempt to index field `a' (a nil value)"},
      {"undefinedf()", "test:1: attempt to call global `undefinedf' (a nil value)"},
      {"local t = {} t:m()", "test:1: attempt to call method `m' (a nil value)"},
      {"local o = {} o.inner:go()", "test:1: attempt to index field `inner' (a nil value)"},
      {"local t t:m()", "test:1: attempt to index local `t' (a nil value)"},
      {"nothing:m()", "test:1: attempt to index global `nothing' (a nil value)"},
      {"local a = {} return a + 1", "test:1: attempt to perform arithmetic on local `a' (a table value)"},
      {"return {} + 1", "test:1: attempt to perform arithmetic on a table value"},
      {"return \"5\" & 1", "test:1: attempt to perform arithmetic on a number value"},
      {"return {} | 1", "test:1: attempt to perform arithmetic on a table value"},
      {"return \"a\" .. {}", "test:1: attempt to concatenate a table value"},
      {"return 1 < \"2\"", "test:1: attempt to compare number with string"},
      {"return {} < {}", "test:1: attempt to compare two table values"},
      {"return true < false", "test:1: attempt to call a table value"},
      {"return (5)()", "test:1: attempt to call a number value"},
      {"local t = {} t[nil] = 1", "test:1: table index is nil"},
      {"local t = {} t[0/0] = 1", "test:1: table index is NaN"},
      {"for i = 1, {} do end", "test:1: `for' limit must be a number"},
      {"for i = {}, 2 do end", "test:1: attempt to perform arithmetic on a table value"},
      {"local t = {} for i = 1, 2, t do end", "test:1: attempt to perform arithmetic on local `t' (a table value)"},
      {"error('boom')", "test:1: boom"},
      {"local t = setmetatable({}, {}) getmetatable(t).__index = t return t.x",
       "test:1: loop in gettable"},
      {"local t = setmetatable({}, {}) getmetatable(t).__newindex = t t.x = 1", "test:1: loop in settable"},
      {"next({}, 'nokey')", "invalid key for `next'"},
      {"\n\nlocal s = 'x' .. nil", "test:3: attempt to concatenate a nil value"},
      {"return L\"a\" .. \"b\"", "test:1: attempt to concatenate a wstring value"},
      {"return \"a\" .. L\"b\"", "test:1: attempt to concatenate a wstring value"},
      {"return L\"a\" < L\"b\"", "test:1: attempt to call a table value"},
      {"return L\"a\" < \"b\"", "test:1: attempt to compare wstring with string"},
      {"local s = L\"x\" return s.y.z", "test:1: attempt to index field `y' (a nil value)"},
      {"return L\" 12\" + 1", "test:1: attempt to perform arithmetic on a wstring value"},
  };
  // All cases share this state, so names such as x, undefinedf and nothing must remain unset
  // globals. The loop cases first give t a metatable of its own; otherwise their __index would
  // land in the one shared by new tables and change later cases.
  lrt::State s;
  for (const auto& c : cases) EXPECT_EQ(s.Run(c.code), c.message) << c.code;
}

TEST(LuaVm, PerTypeMetatables) {
  lrt::State s;
  // Indexing a number is not an error: the lookup goes to the number type's metatable and finds
  // nothing yet.
  EXPECT_EQ(s.Eval("(5).x"), "nil");
  // The store lands in that shared metatable, not in the value 5, which is why 7 sees the field on
  // the next line.
  ASSERT_EQ(s.Run("(5).x = 1"), "");
  EXPECT_EQ(s.Eval("(7).x"), "1");
  // A new table's metatable is the table type's slot, shared by all of them.
  EXPECT_EQ(s.Eval("getmetatable({}) == getmetatable({})"), "true");
  // From here on, a missing key in any table still using the shared metatable yields the key plus
  // "!". The undefined_global check at the end relies on this.
  ASSERT_EQ(s.Run("getmetatable({}).__index = function(t, k) return k .. '!' end"), "");
  EXPECT_EQ(s.Eval("({}).hello"), "hello!");
  // Replacing one table's metatable detaches it.
  EXPECT_EQ(s.Eval("setmetatable({}, {}).hello"), "nil");
  // Strings index their type's table.
  ASSERT_EQ(s.Run("getmetatable('').twice = function(a) return a .. a end"), "");
  EXPECT_EQ(s.Eval("('ab'):twice()"), "abab");
  // Pushes the string type's metatable; lua_rawget then replaces the key with the value found,
  // leaving two entries for the final lua_pop.
  lua_gettypemetatable(s.L, LUA_TSTRING);
  lua_pushliteral(s.L, "twice");
  lua_rawget(s.L, -2);
  EXPECT_TRUE(lua_isfunction(s.L, -1));
  lua_pop(s.L, 2);
  // Wide strings, booleans and functions have their own slots.
  ASSERT_EQ(s.Run("getmetatable(L\"\").k = 'w' getmetatable(true).k = 'b'"), "");
  // The field k was set through true and is read through false, which shows that both booleans use
  // one slot.
  EXPECT_EQ(s.Eval("(L\"x\").k .. (false).k"), "wb");
  // The table of globals has the shared table metatable too.
  EXPECT_EQ(s.Eval("undefined_global"), "undefined_global!");
}

// For addition and concatenation the handler comes from the left operand alone, so v + 5 works and
// 5 + v fails.
TEST(LuaVm, MetamethodOperandOrder) {
  lrt::State s;
  ASSERT_EQ(s.Run("v = setmetatable({}, {__add = function(a, b) return 'added' end,"
                  " __concat = function(a, b) return 'cat' end})"),
            "");
  EXPECT_EQ(s.Eval("v + 5"), "added");
  EXPECT_EQ(s.Eval("5 + v"), "error: test:1: attempt to perform arithmetic on global `v' (a table value)");
  EXPECT_EQ(s.Eval("v .. 'a'"), "cat");
  EXPECT_EQ(s.Eval("'a' .. v"), "error: test:1: attempt to concatenate global `v' (a table value)");
  // e2 takes e1's metatable, because __eq is consulted when both operands share the handler. It
  // returns true unconditionally, so a false result against {} proves it was not used.
  ASSERT_EQ(s.Run("e1 = setmetatable({}, {__eq = function() return true end}) e2 = setmetatable({}, "
                  "getmetatable(e1))"),
            "");
  EXPECT_EQ(s.Eval("e1 == e2"), "true");
  EXPECT_EQ(s.Eval("e1 == {}"), "false");
  ASSERT_EQ(s.Run("lt = {__lt = function(a, b) return a.v < b.v end}"
                  " a = setmetatable({v = 1}, lt) b = setmetatable({v = 2}, lt)"),
            "");
  EXPECT_EQ(s.Eval("a < b"), "true");
  EXPECT_EQ(s.Eval("a <= b"), "true");  // no __le: not (b < a)
  // Without __le, b <= a becomes not (a < b); a.v is 1 and b.v is 2, so a < b is true and the
  // answer is false.
  EXPECT_EQ(s.Eval("b <= a"), "false");
}

// The userdata's metatable has no __index, yet a read finds the plain field name in the metatable
// itself. Writes get no such fallback and fail.
TEST(LuaVm, UserdataIndexFallsBackToMetatable) {
  lrt::State s;
  // Stack order matters below: the userdata stays at the bottom, lua_rawset consumes the key and
  // value, lua_setmetatable the table, and lua_setglobal finally the userdata.
  lua_newuserdata(s.L, 8);
  lua_newtable(s.L);
  lua_pushliteral(s.L, "name");
  lua_pushliteral(s.L, "box");
  lua_rawset(s.L, -3);
  lua_setmetatable(s.L, -2);
  lua_setglobal(s.L, "u");
  EXPECT_EQ(s.Eval("u.name"), "box");
  EXPECT_EQ(s.Run("u.name = 1"), "test:1: attempt to index global `u' (a userdata value)");
}

TEST(LuaVm, CallsVarargsAndTailCalls) {
  lrt::State s;
  // In f, arg holds the extras 2 and 3 with n = 2. g drops its surplus argument, so its local b
  // must be nil rather than a leftover 2. The count of 100000 succeeds because tail calls do not
  // pile up frames. In out(mr(), mr()) the first call is cut to one value and the last expands,
  // giving 1 1 2 3.
  ASSERT_EQ(s.Run("function f(a, ...) return a, arg.n, arg[1], arg[2] end"
                  " local a, n, x, y = f(1, 2, 3) out(a, n, x, y)"
                  " function g(a) local b return b end out(g(1, 2))"
                  " local function count(n, acc) if n == 0 then return acc end return count(n - 1, acc + 1) end"
                  " out(count(100000, 0))"
                  " local function mr() return 1, 2, 3 end local t = {mr()} out(t[1], t[2], t[3])"
                  " out(mr(), mr())"),
            "");
  EXPECT_EQ(s.Out(), "1 2 2 3\nnil\n100000\n1 2 3\n1 1 2 3\n");
}

TEST(LuaVm, DeepRecursionOverflowsTheStack) {
  lrt::State s;
  // The pending addition keeps r(n + 1) from being a tail call, so each level keeps its frame
  // until the stack limit is hit.
  std::string msg = s.Run("local function r(n) return 1 + r(n + 1) end r(1)");
  EXPECT_NE(msg.find("stack overflow"), std::string::npos) << msg;
  // The state recovers and runs again.
  EXPECT_EQ(s.Eval("1 + 1"), "2");
}

TEST(LuaVm, CStackOverflowAt200NestedCalls) {
  lrt::State s;
  // Reading the absent t[k] inside the __index function calls that function again, nesting one
  // more C-level call each time.
  std::string msg = s.Run("local t = setmetatable({}, {}) getmetatable(t).__index = function(t, k) return t[k] end"
                          " return t.x");
  EXPECT_NE(msg.find("C stack overflow"), std::string::npos) << msg;
  // An error handler that keeps nesting while handling the overflow ends with status 5.
  ASSERT_EQ(s.Run("deep = setmetatable({}, {}) getmetatable(deep).__index = function(t, k) return t[k] end"
                  " function handler(m) return deep.x end"),
            "");
  // The handler is pushed before the chunk, so it sits at index -2 when lua_pcall runs.
  lua_getglobal(s.L, "handler");
  ASSERT_EQ(luaL_loadbuffer(s.L, "return deep.x", 13, "=t"), 0);
  // The handler reads deep.x too and overflows again while handling the first overflow, so the
  // original message is replaced by a fixed one.
  EXPECT_EQ(lua_pcall(s.L, 0, 0, -2), LUA_ERRERR);
  EXPECT_STREQ(lua_tostring(s.L, -1), "error in error handling");
  lua_settop(s.L, 0);
  EXPECT_EQ(s.Eval("2 + 2"), "4");
}

TEST(LuaVm, Coroutines) {
  lrt::State s;
  // Values passed to coresume become the results of the pending coyield: 1 + 2 yields 3, then c =
  // 10 yields 20, then d and e return 3 + 4 = 7. The fourth resume finds the coroutine finished.
  ASSERT_EQ(s.Run("local co = cocreate(function(a, b)"
                  "  local c = coyield(a + b)"
                  "  local d, e = coyield(c * 2)"
                  "  return d + e end)"
                  " out(coresume(co, 1, 2)) out(coresume(co, 10)) out(coresume(co, 3, 4)) out(coresume(co))"),
            "");
  EXPECT_EQ(s.Out(), "true 3\ntrue 20\ntrue 7\nfalse cannot resume dead coroutine\n");
}

TEST(LuaVm, CoroutineErrorsAndBoundaries) {
  lrt::State s;
  // Each failure comes back from coresume as false and a message instead of stopping the caller.
  // c2 yields inside an __index handler, which is refused. c4 tries to resume c3 while c3 is
  // waiting for c4; c3 is declared before its assignment so that the inner function can see it.
  ASSERT_EQ(s.Run("local co = cocreate(function() error('inside') end) out(coresume(co))"
                  " local t = setmetatable({}, {__index = function(t, k) return coyield(1) end})"
                  " local c2 = cocreate(function() return t.x end) out(coresume(c2))"
                  " local c3 c3 = cocreate(function()"
                  "   local c4 = cocreate(function() out(coresume(c3)) end) coresume(c4) out('c3 goes on') end)"
                  " coresume(c3)"),
            "");
  EXPECT_EQ(s.Out(),
            "false test:1: inside\n"
            "false attempt to yield across metamethod/C-call boundary\n"
            "false cannot resume non-suspended coroutine\nc3 goes on\n");
}

TEST(LuaVm, GenericForAndClosures) {
  lrt::State s;
  // A table in place of the iterator is walked as with next, so the keys add up to 6. Every loop
  // pass has its own j: fs[1] counts 2, 3 while fs[2] starts at 3 and fs[3] at 4.
  ASSERT_EQ(s.Run("local t = {10, 20, 30} local sum = 0 for k, v in next, t do sum = sum + v end out(sum)"
                  " local n = 0 for k, v in t do n = n + k end out(n)"
                  " local fs = {} for i = 1, 3 do local j = i fs[i] = function() j = j + 1 return j end end"
                  " out(fs[1](), fs[1](), fs[2](), fs[3]())"
                  " local function counter() local c = 0 return function() c = c + 1 return c end end"
                  " local c1, c2 = counter(), counter() c1() out(c1(), c2())"),
            "");
  EXPECT_EQ(s.Out(), "60\n6\n2 3 3 4\n2 1\n");
}

TEST(LuaVm, TableConstructorsAndSetList) {
  lrt::State s;
  std::string code = "local t = {";
  for (int i = 1; i <= 70; i++) code += std::to_string(i) + ",";
  // The list ends in a comma, which must add no element, so t[71] is nil. Items 32 and 33 check
  // both sides of index 32.
  code += "} out(t[1], t[32], t[33], t[70], t[71])";
  ASSERT_EQ(s.Run(code), "");
  // A call in last position contributes all its results, making the table {0, 1, 2, 3} and t[4]
  // equal to 3.
  ASSERT_EQ(s.Run("local function f() return 1, 2, 3 end local t = {0, f()} out(t[1], t[4])"), "");
  EXPECT_EQ(s.Out(), "1 32 33 70 nil\n0 3\n");
}

}  // namespace

namespace {

TEST(LuaVm, NumberToStringMatchesPercent14g) {
  // The values straddle the 14-digit limit: 99999999999999 prints in full, while 1e14 needs 15
  // digits and becomes 1e+14. Negative zero must keep its sign.
  const double values[] = {0,     -0.0,   1,       -1,   12345678901234.0, 99999999999999.0, 1e14, -1e14,
                           1e15,  0.5,    -2.25,   1e100, 123456789012345678.0, 3.14159265358979, -7e13};
  lrt::State s;
  for (double v : values) {
    lua_pushnumber(s.L, v);
    char expect[64];
    snprintf(expect, sizeof(expect), "%.14g", v);
    EXPECT_STREQ(lua_tostring(s.L, -1), expect) << v;
    lua_pop(s.L, 1);
  }
}

}  // namespace
