// Base, coroutine, table and math libraries.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "lua/llibs_test_util.h"
#include "tests/harness/test_env.h"

namespace {

using llibs::Case;
using llibs::Eval;

// Pins which globals the test state offers and how they report their types: io, os and debug are
// absent, so asking their type gives "nil" and no error. An explicit nil argument also has type
// "nil", whereas calling type with no argument at all raises an error.
TEST(BaseLib, Globals) {
  // The first string of a pair is the chunk to run and the second its rendered results, joined by
  // ", ". Narrow strings appear in quotes, wide ones with an L prefix, and a failure as "error: "
  // plus the message, where t:1: is the position in the chunk.
  const Case cases[] = {
      {"return _VERSION, _G._G == _G, type(_LOADED)", "\"Lua 5.0.2\", true, \"table\""},
      {"return type(print), type(newproxy), type(coroutine.wrap), type(require)",
       "\"function\", \"function\", \"function\", \"function\""},
      {"return type(io), type(os), type(debug)", "\"nil\", \"nil\", \"nil\""},
      {"return type(L\"\"), type(1), type(nil), type({})", "\"wstring\", \"number\", \"nil\", \"table\""},
      {"return type()", "error: t:1: bad argument #1 to `type' (value expected)"},
  };
  EXPECT_CASES(cases);
}

// Without a base the text may be decimal, hexadecimal or carry an exponent, with spaces around it;
// with a base, digits count up to that base, so 'z' in base 36 is 35 and '777' in base 8 is 7*64 +
// 7*8 + 7 = 511. A digit outside the base, such as '8' in base 8, makes the result nil, while a
// base outside 2 to 36 raises an error.
TEST(BaseLib, ToNumber) {
  // In base 16, '-1' wraps to 2^32 - 1 and '100000000', which is 2^32, is clamped to the same
  // 4294967295. The wide form accepts 99 digits but gives nil for 100. U+0131 reads as 1 because
  // its low byte, 0x31, is the digit '1'.
  const Case cases[] = {
      {"return tonumber(L\"ff\", 16), tonumber('ff', 16), tonumber('z', 36), tonumber('777', 8)",
       "255, 255, 35, 511"},
      {"return tonumber(' 10 '), tonumber('0x1A'), tonumber('1e2'), tonumber(L\"12\"), tonumber(5)",
       "10, 26, 100, 12, 5"},
      {"return tonumber('x'), tonumber('8', 8), tonumber({}), tonumber(L\"13\", 3)", "nil, nil, nil, nil"},
      // unsigned long is 32 bits wide, as on the target
      {"return tonumber('-1', 16), tonumber('100000000', 16), tonumber('0x1f', 16), tonumber(' +7 ', 8)",
       "4294967295, 4294967295, 31, 7"},
      {"return tonumber('0x', 16), tonumber('-', 10 + 6), tonumber('', 2), tonumber('1 1', 2)", "nil, nil, nil, nil"},
      {"return tonumber('10', 1)", "error: t:1: bad argument #2 to `tonumber' (base out of range)"},
      {"return tonumber('10', 37)", "error: t:1: bad argument #2 to `tonumber' (base out of range)"},
      {"return tonumber(string.rep('1', 99), 2) ~= nil, tonumber(towstring(string.rep('1', 99)), 2) ~= nil",
       "true, true"},
      {"return tonumber(towstring(string.rep('1', 100)), 2)", "nil"},
      {"return tonumber(L\"\\x0131\", 16)", "1"},  // the low byte of each character
      {"return tonumber()", "error: t:1: bad argument #1 to `tonumber' (value expected)"},
  };
  EXPECT_CASES(cases);
}

// Narrowing keeps the low byte of a character, so U+263A becomes 0x3A, a colon. Widening extends
// the sign of a byte: '\200' is 0xC8 and comes out as 0xFFC8. The two directions are therefore not
// inverse outside ASCII.
TEST(BaseLib, ToStringAndToWString) {
  // towstring(nil) yields the narrow string "nil", not a wide one, and a boolean is refused with
  // the same message as a missing argument. Tables and functions do widen, and narrowing the
  // result gives back the text of tostring.
  const Case cases[] = {
      {"return tostring(towstring('abc')), towstring(5), towstring(nil), type(towstring(nil))",
       "\"abc\", L\"5\", \"nil\", \"string\""},
      {"return tostring(1.5), tostring(nil), tostring(true), tostring(L\"\"), tostring(L\"a\\x263A\")",
       "\"1.5\", \"nil\", \"true\", \"\", \"a:\""},
      {"return towstring(L\"x\"), towstring(''), towstring('\\200A')", "L\"x\", L\"\", L\"\\uFFC8A\""},
      {"return towstring(true)", "error: t:1: bad argument #1 to `towstring' (value expected)"},
      {"return towstring()", "error: t:1: bad argument #1 to `towstring' (value expected)"},
      {"return string.sub(tostring({}), 1, 7), string.sub(tostring(print), 1, 10)", "\"table: \", \"function: \""},
      {"local t = {} return tostring(towstring(t)) == tostring(t), tostring(towstring(print)) == tostring(print)",
       "true, true"},
      {"return tostring(setmetatable({}, {__tostring = function() return 'me' end}))", "\"me\""},
      {"return tostring()", "error: t:1: bad argument #1 to `tostring' (value expected)"},
  };
  EXPECT_CASES(cases);
}

// Captures what a chunk writes to stdout.
std::string CapturePrint(const std::string& src, std::string* result) {
  // The output goes to a file in a temporary directory, so a chunk can print more than a pipe
  // would hold without blocking.
  std::string path = tbtest::MakeTempDir("print") + "/out.txt";
  // Text already buffered in stdout must leave before the descriptor is switched, or it would end
  // up in the captured file.
  fflush(stdout);
  // Keeps a second descriptor on the real stdout, which is the way back once descriptor 1 has been
  // replaced.
  int saved = dup(1);
  FILE* f = fopen(path.c_str(), "wb");
  // From here on descriptor 1 is the file, so the chunk's print goes there although the code under
  // test still writes to the ordinary stdout.
  dup2(fileno(f), 1);
  *result = Eval(src);
  // The chunk's output may still sit in the stdio buffer. It has to be flushed while descriptor 1
  // is the file; after the restore it would go to the real stdout and be missing from the result.
  fflush(stdout);
  // Puts the real stdout back, so that the test framework's own messages are visible again.
  dup2(saved, 1);
  // The duplicate has done its work once descriptor 1 is restored; leaving it open would use up
  // one descriptor per capture.
  close(saved);
  fclose(f);
  return tbtest::ReadFile(path);
}

// print separates its arguments with tabs and ends with a newline. A wide string is encoded as
// UTF-8, so U+263A becomes the three bytes E2 98 BA.
TEST(BaseLib, PrintWritesWideTextAsUtf8) {
  std::string result;
  EXPECT_EQ("1\ta\tw\xE2\x98\xBA\n", CapturePrint("print(1, 'a', L\"w\\x263A\")", &result));
  // print returns no values, which Eval renders as an empty string; this also shows that the chunk
  // raised no error.
  EXPECT_EQ("", result);
  // The second newline comes from print() without arguments, which writes just the line end.
  EXPECT_EQ("nil\ttrue\n\n", CapturePrint("print(nil, true) print()", &result));
  // print looks up the global tostring when it runs, so a replacement takes effect, and a result
  // that is not a string is an error.
  CapturePrint("tostring = function() return {} end print(1)", &result);
  EXPECT_EQ("error: t:1: `tostring' must return a string to `print'", result);
  // Wide arguments go through the global towstring instead, and its result must be wide: a narrow
  // string is refused. The message names `tostring' in this case too.
  CapturePrint("towstring = function() return 'narrow' end print(L\"x\")", &result);
  EXPECT_EQ("error: t:1: `tostring' must return a string to `print'", result);
}

// Strings have the string table itself as their metatable, which is what makes ('abc'):upper()
// work. A __metatable field is returned by getmetatable in place of the real metatable, and it
// also blocks setmetatable from replacing it. Passing nil to setmetatable removes the metatable,
// but a missing or otherwise typed second argument is not the same as nil.
TEST(BaseLib, Metatables) {
  const Case cases[] = {
      {"return getmetatable('') == string, ('abc'):upper(), getmetatable(nil)", "true, \"ABC\", nil"},
      {"local t = setmetatable({}, {__metatable = 'locked'}) return getmetatable(t)", "\"locked\""},
      {"local t = setmetatable({}, {__metatable = 1}) setmetatable(t, {})",
       "error: t:1: cannot change a protected metatable"},
      {"setmetatable({}, 1)", "error: t:1: bad argument #2 to `setmetatable' (nil or table expected)"},
      {"setmetatable(1, {})", "error: t:1: bad argument #1 to `setmetatable' (table expected, got number)"},
      {"local m = {} local t = setmetatable({}, m) return getmetatable(t) == m, setmetatable(t, nil) == t",
       "true, true"},
      {"return rawequal(getmetatable(L\"\"), getmetatable(L\"x\")), rawequal(getmetatable(1), getmetatable(''))",
       "true, false"},
  };
  EXPECT_CASES(cases);
}

// The registry field for a type and the metatable used for values of that type must be one and the
// same table, so that a change made through either is seen through both. Strings are the exception
// and are checked separately at the end.
TEST(BaseLib, RegistryHoldsTheTypeSlots) {
  llibs::State s;
  // The order follows the numeric type tags starting at 1, because the loop picks names[tag - 1]:
  // tag 3, the number type, reads "_number". A new type tag needs its name at the matching place.
  const char* names[] = {"_boolean", "_lightuserdata", "_number", "_string", "_table",
                         "_function", "_userdata", "_thread", "_wstring"};
  // Tag 0 is nil, which has no entry here; 9 is the number of names, so the two must change
  // together.
  for (int tag = 1; tag <= 9; tag++) {
    if (tag == LUA_TSTRING) continue;  // replaced by the string library after base opened
    lua_pushstring(s.L, names[tag - 1]);
    // Replaces the key on the stack with the registry value. The type's metatable is then pushed
    // above it, which leaves the registry value at -2 and the metatable at -1.
    lua_rawget(s.L, LUA_REGISTRYINDEX);
    lua_gettypemetatable(s.L, tag);
    EXPECT_TRUE(lua_istable(s.L, -1)) << names[tag - 1];
    // Compares identity, not contents: two separate empty tables would fail here.
    EXPECT_TRUE(lua_rawequal(s.L, -1, -2)) << names[tag - 1];
    // Empties the stack so that each round starts with the same layout.
    lua_settop(s.L, 0);
  }
  // For strings just the presence of a table is checked, since the metatable in use is no longer
  // the one base put there.
  lua_pushliteral(s.L, "_string");
  lua_rawget(s.L, LUA_REGISTRYINDEX);
  EXPECT_TRUE(lua_istable(s.L, -1));
}

// A string message gets the position of the place its level names: level 1 is the caller of error,
// level 2 the caller of that function, and level 0 adds nothing. Other values, such as a table,
// pass through pcall unchanged. When pcall calls error directly there is no Lua line to report, so
// the message has no t:1: prefix. An explicit nil is a valid error value, but a missing one is an
// argument error.
TEST(BaseLib, ErrorsAndProtectedCalls) {
  const Case cases[] = {
      {"return pcall(error, 'x', 0)", "false, \"x\""},
      {"return pcall(function() error('x') end)", "false, \"t:1: x\""},
      {"local function f() error('deep', 2) end return pcall(function() f() end)", "false, \"t:1: deep\""},
      {"local e = {} local ok, v = pcall(error, e) return ok, v == e", "false, true"},
      {"return pcall(error, nil)", "false, nil"},
      {"return pcall(error)", "false, \"bad argument #1 to `error' (value expected)\""},
      {"error()", "error: t:1: bad argument #1 to `error' (value expected)"},
      {"return pcall(function(a, b) return a + b, 'r' end, 1, 2)", "true, 3, \"r\""},
      {"return xpcall(function() error('e', 0) end, function(m) return 'h:' .. m end)", "false, \"h:e\""},
      {"return xpcall(function() return 1, 2 end, print)", "true, 1, 2"},
      {"return xpcall(print)", "error: t:1: bad argument #2 to `xpcall' (value expected)"},
      {"return pcall()", "error: t:1: bad argument #1 to `pcall' (value expected)"},
      {"return assert(1, 2)", "1"},
      {"assert(false)", "error: t:1: assertion failed!"},
      {"assert(nil, 'custom')", "error: t:1: custom"},
      {"assert()", "error: t:1: bad argument #1 to `assert' (value expected)"},
  };
  EXPECT_CASES(cases);
}

// rawget and rawset bypass the metamethods that the plain accesses in the same chunks go through.
// unpack obeys the n field, so {n = 2} gives two nils. ipairs stops at the first nil, so its sum
// is 1*1 + 2*2 = 5 and the 4 is not reached. Wide and narrow strings with the same text are
// different values.
TEST(BaseLib, RawAccessAndTraversal) {
  // The traversal strings list integer keys held in the array part before the named key, even
  // where the named key was assigned earlier, so these cases depend on how the table sizes its
  // array part.
  const Case cases[] = {
      {"return unpack({1, 2, 3})", "1, 2, 3"},
      {"return unpack({n = 2})", "nil, nil"},
      {"return unpack({})", ""},
      {"unpack(1)", "error: t:1: bad argument #1 to `unpack' (table expected, got number)"},
      {"local t = setmetatable({}, {__index = function() return 1 end}) return t.x, rawget(t, 'x')", "1, nil"},
      {"local t = setmetatable({}, {__newindex = function() end}) rawset(t, 'x', 2) t.y = 3 return t.x, t.y",
       "2, nil"},
      {"return rawequal('a', 'a'), rawequal({}, {}), rawequal(L\"a\", 'a')", "true, false, false"},
      {"rawequal(1)", "error: t:1: bad argument #2 to `rawequal' (value expected)"},
      {"local s = 0 for i, v in ipairs({1, 2, nil, 4}) do s = s + i * v end return s", "5"},
      {"local n = 0 for k, v in pairs({1, 2, a = 3, [L\"b\"] = 4}) do n = n + v end return n", "10"},
      {"return next({}), next({5})", "nil, 1, 5"},
      // a slice of the array part is taken when at least half of it is used
      {"local u = {} u[1] = 1 u[2] = 2 u[3] = 3 u.x = 0 u[5] = 5 u[6] = 6 "
       "local s = '' for k in pairs(u) do s = s .. k .. ' ' end return s",
       "\"1 2 3 5 6 x \""},
      {"local u = {} u[2] = 2 u.y = 0 u[3] = 3 local s = '' for k in pairs(u) do s = s .. k .. ' ' end return s",
       "\"2 3 y \""},
      {"next(1)", "error: t:1: bad argument #1 to `next' (table expected, got number)"},
      {"ipairs()", "error: t:1: bad argument #1 to `ipairs' (table expected, got no value)"},
  };
  EXPECT_CASES(cases);
}

// An __fenv field in an environment table works like __metatable: getfenv returns its value
// instead of the table, and setfenv refuses to replace that environment. Environments of C
// functions can be read but not changed.
TEST(BaseLib, Environments) {
  // The third chunk keeps getfenv in the local ge because, once f has its new environment, the
  // global name getfenv is no longer found from inside f.
  const Case cases[] = {
      {"local function f() return x end setfenv(f, {x = 5}) return f(), getfenv(f).x", "5, 5"},
      {"return getfenv() == _G, getfenv(0) == _G, getfenv(print) == _G", "true, true, true"},
      {"local ge = getfenv local function f() return ge(1).y end setfenv(f, {y = 'e'}) return f()", "\"e\""},
      {"local f = function() end setfenv(f, setmetatable({}, {})) local e = {__fenv = 'hidden'} "
       "setfenv(f, e) return getfenv(f)",
       "\"hidden\""},
      {"local f = function() end setfenv(f, {__fenv = 1}) setfenv(f, {})",
       "error: t:1: `setfenv' cannot change a protected environment"},
      {"setfenv(print, {})", "error: t:1: `setfenv' cannot change environment of given function"},
      {"getfenv(-1)", "error: t:1: bad argument #1 to `getfenv' (level must be non-negative)"},
      {"getfenv(50)", "error: t:1: bad argument #1 to `getfenv' (invalid level)"},
      {"setfenv(1, 2)", "error: t:1: bad argument #2 to `setfenv' (table expected, got number)"},
  };
  EXPECT_CASES(cases);
}

// loadstring and loadfile report failure as nil plus a message, whereas dofile raises it, and
// without a position in the calling chunk. loadstring also accepts the binary form made by
// string.dump.
TEST(BaseLib, LoadingChunks) {
  // For loadfile() without a name just the first 12 characters, "cannot read ", are compared, so
  // the name and reason that follow are free to vary.
  const Case cases[] = {
      {"return loadstring('return 1 + 1')()", "2"},
      {"local f, m = loadstring('x = = 1', 'chunk') return f, m", "nil, \"[string \\x22chunk\\x22]:1: unexpected symbol near `='\""},
      {"local f, m = loadfile() return f, string.sub(m, 1, 12)", "nil, \"cannot read \""},
      {"local f, m = loadfile('/nonexistent/x.lua') return f, m",
       "nil, \"cannot read /nonexistent/x.lua: No such file or directory\""},
      {"dofile('/nonexistent/x.lua')", "error: cannot read /nonexistent/x.lua: No such file or directory"},
      {"return loadstring(string.dump(function() return 7 end))()", "7"},
  };
  EXPECT_CASES(cases);
}

TEST(BaseLib, DofileAndRequire) {
  std::string dir = tbtest::MakeTempDir("require");
  // Each execution of the module raises count by one, so a second load would be visible as 2.
  ASSERT_TRUE(tbtest::WriteFile(dir + "/mod.lua", "count = (count or 0) + 1 return {name = _REQUIREDNAME}"));
  // This module returns nothing, the case in which require has to supply a value of its own.
  ASSERT_TRUE(tbtest::WriteFile(dir + "/empty.lua", "loaded_empty = true"));
  ASSERT_TRUE(tbtest::WriteFile(dir + "/broken.lua", "x = = 1"));
  ASSERT_TRUE(tbtest::WriteFile(dir + "/two.lua", "return 1, 2"));
  // One state serves the following calls, so LUA_PATH and the record of loaded packages carry over
  // from one Eval to the next.
  llibs::State s;
  // The question mark is replaced by the package name: require('mod') looks for mod.lua in the
  // temporary directory.
  std::string path = "LUA_PATH = '" + dir + "/?.lua' ";
  // count stays at 1 and both calls give the same table, because the second require takes the
  // stored result instead of running the file again.
  EXPECT_EQ("\"mod\", 1, true", Eval(s.L, path + "local m = require('mod') local m2 = require('mod') "
                                               "return m.name, count, m == m2"));
  // A package without a return value yields true, and _REQUIREDNAME, set while a package is
  // loading, is nil again afterwards.
  EXPECT_EQ("true, true, nil", Eval(s.L, "return require('empty'), loaded_empty, _REQUIREDNAME"));
  EXPECT_EQ("error: t:1: could not load package `nope' from path `" + dir + "/?.lua'",
            Eval(s.L, "require('nope')"));
  std::string broken = Eval(s.L, "require('broken')");
  // Compares the beginning only, as the rest holds the compiler's message with the path of the
  // temporary file.
  EXPECT_EQ(0u, broken.find("error: t:1: error loading package `broken' (")) << broken;
  // Unlike require, dofile passes on both results of the file.
  EXPECT_EQ("1, 2", Eval(s.L, "return dofile('" + dir + "/two.lua')"));
  // Destroys the table of loaded packages in this state, so it has to remain the last use of s.
  EXPECT_EQ("error: t:1: `_LOADED' is not a table", Eval(s.L, "_LOADED = nil require('mod')"));
  // the environment variable stands in when the global is not set
  setenv("LUA_PATH", (dir + "/?.lua").c_str(), 1);
  EXPECT_EQ("1", Eval("return require('mod') and count"));
  // The environment belongs to the whole process; left set, the variable would affect later tests
  // that call require.
  unsetenv("LUA_PATH");
}

// newproxy(true) makes a userdata with a metatable of its own, and passing an existing proxy makes
// another that shares that metatable. An __index function added afterwards takes effect at once,
// since getmetatable returns the real table. Other argument types are refused.
TEST(BaseLib, Proxies) {
  const Case cases[] = {
      {"local p = newproxy(true) local q = newproxy(p) return type(p), getmetatable(p) == getmetatable(q)",
       "\"userdata\", true"},
      {"local p = newproxy(true) getmetatable(p).__index = function() return 3 end return p.x", "3"},
      {"local p = newproxy() return type(p)", "\"userdata\""},
      {"newproxy(1)", "error: t:1: bad argument #1 to `newproxy' (boolean or proxy expected)"},
      {"newproxy({})", "error: t:1: bad argument #1 to `newproxy' (boolean or proxy expected)"},
  };
  EXPECT_CASES(cases);
}

// gcinfo returns the memory in use and the threshold for the next collection, both in kilobytes.
// collectgarbage with a number sets that threshold, which is why 100000 comes back as the second
// result.
TEST(BaseLib, Collector) {
  const Case cases[] = {
      {"local a, b = gcinfo() return type(a), type(b), a <= b", "\"number\", \"number\", true"},
      {"collectgarbage() collectgarbage(100000) local a, b = gcinfo() return b", "100000"},
  };
  EXPECT_CASES(cases);
}

// In the first chunk, resume passes a = 1 and the coroutine yields 2; the next resume makes yield
// return 10, and the function ends with 20. Another resume then reports a dead coroutine as false
// plus a message instead of raising. wrap does raise: a string error gains the caller's position
// in front of its own, hence t:1: twice, while a table passes unchanged.
TEST(CoroutineLib, ResumeYieldStatus) {
  const Case cases[] = {
      {"local co = coroutine.create(function(a) local b = coroutine.yield(a + 1) return b * 2 end) "
       "local r1 = {coroutine.resume(co, 1)} local s1 = coroutine.status(co) "
       "local r2 = {coroutine.resume(co, 10)} "
       "return r1[1], r1[2], s1, r2[1], r2[2], coroutine.status(co), coroutine.resume(co)",
       "true, 2, \"suspended\", true, 20, \"dead\", false, \"cannot resume dead coroutine\""},
      {"local co co = coroutine.create(function() return coroutine.status(co) end) return coroutine.resume(co)",
       "true, \"running\""},
      {"local co = coroutine.create(function() error('bad', 0) end) return coroutine.resume(co)",
       "false, \"bad\""},
      {"local gen = coroutine.wrap(function() for i = 1, 3 do coroutine.yield(i) end end) "
       "return gen(), gen(), gen()",
       "1, 2, 3"},
      {"local f = coroutine.wrap(function() error('oops') end) f()", "error: t:1: t:1: oops"},
      {"local f = coroutine.wrap(function() error({}) end) local ok, e = pcall(f) return ok, type(e)",
       "false, \"table\""},
      {"coroutine.create(print)", "error: t:1: bad argument #1 to `create' (Lua function expected)"},
      {"coroutine.create(1)", "error: t:1: bad argument #1 to `create' (Lua function expected)"},
      {"coroutine.resume(1)", "error: t:1: bad argument #1 to `resume' (coroutine expected)"},
      {"coroutine.status({})", "error: t:1: bad argument #1 to `status' (coroutine expected)"},
      {"return coroutine.resume(coroutine.create(function(...) return arg.n end), 1, 2, 3)", "true, 3"},
  };
  EXPECT_CASES(cases);
}

// Coroutines resuming new ones nest on the native stack: refused before it runs out.
TEST(CoroutineLib, DeepNestingIsRefusedNotCrashing) {
  // Each level runs the next one in a new coroutine and adds one to its result, so nest(1000)
  // returns 1000. Level 0 in error keeps the message from gaining a position at every level on its
  // way out.
  const char* nest =
      "local function nest(n) if n == 0 then return 0 end "
      "  local ok, r = coroutine.resume(coroutine.create(nest), n - 1) "
      "  if not ok then error(r, 0) end return r + 1 end ";
  // A depth of 1000 must still succeed, so the refusal cannot be made stricter than that.
  EXPECT_EQ("true, 1000", Eval(std::string(nest) + "return pcall(nest, 1000)"));
  EXPECT_EQ("false, \"C stack overflow\"", Eval(std::string(nest) + "return pcall(nest, 100000)"));
  // Repeats the overflow on a 1 MiB native stack. The final nest(5) shows that the state can still
  // create and resume coroutines after the error.
  EXPECT_EQ("false, \"C stack overflow\", 5",
            llibs::EvalOnStack(1024 * 1024, std::string(nest) + "local ok, e = pcall(nest, 20000) return ok, e, nest(5)"));
  // a coroutine refused for lack of stack stays as it was
  EXPECT_EQ("false, \"C stack overflow\", \"suspended\", true, 7",
            llibs::EvalOnStack(1024 * 1024, std::string(nest) +
                                               "local last "
                                               "local function down(n) last = coroutine.create(function(x) return x end) "
                                               "  local ok, e = coroutine.resume(last, 7) if not ok then error(e, 0) end "
                                               "  ok, e = coroutine.resume(coroutine.create(down), n + 1) "
                                               "  if not ok then error(e, 0) end end "
                                               "local ok, e = pcall(down, 0) return ok, e, coroutine.status(last), "
                                               "coroutine.resume(last, 7)"));
}

// Nested C calls are refused where a small native stack would run out before the count does.
TEST(CoroutineLib, NestedCallsOnASmallStack) {
  // The missing field x calls an __index function that reads the same missing field, so the
  // recursion has no end of its own. "C stack overflow" is 16 characters long, and taking the last
  // 16 drops any position in front. The 4 shows that the chunk carries on afterwards.
  EXPECT_EQ("false, \"C stack overflow\", 4",
            llibs::EvalOnStack(48 * 1024,
                               "local t = setmetatable({}, {__index = function(t, k) return t[k] end}) "
                               "local ok, e = pcall(function() return t.x end) "
                               "return ok, string.sub(e, -16), 2 + 2"));
}

// The size is a recorded value that insert, remove and setn keep, not a count of elements: after
// setn(t, 1) on three elements, insert writes to index 2 and overwrites what was there. Without a
// recorded size an n field is used, or else the elements up to the first nil. Removing from an
// empty table returns no value at all, not nil.
TEST(TableLib, InsertRemoveAndSizes) {
  // 2147483647 is the largest 32-bit signed index. Inserting into a table of that size raises an
  // error instead of wrapping, while a size of 2147483646 leaves room for exactly one more
  // element.
  const Case cases[] = {
      {"local t = {1, 2} table.insert(t, 3) table.insert(t, 1, 0) return t[1], t[4], table.getn(t)",
       "0, 3, 4"},
      {"local t = {} table.insert(t, 5, 'x') return table.getn(t), t[5]", "5, \"x\""},
      {"local t = {1, 2, 3} return table.remove(t), table.remove(t, 1), t[1], table.getn(t)", "3, 1, 2, 1"},
      {"local t = {} return table.remove(t)", ""},
      {"local t = {n = 7} return table.getn(t), table.getn({1, 2, nil, 4})", "7, 2"},
      {"local t = {} table.setn(t, 3) return table.getn(t)", "3"},
      {"local t = {1, 2, 3} table.setn(t, 1) table.insert(t, 'x') return t[2], table.getn(t)", "\"x\", 2"},
      {"local t = {} table.setn(t, 2147483647) table.insert(t, 'x')", "error: t:1: table overflow"},
      {"local t = {} table.setn(t, 2147483647) table.insert(t, 1, 'x')", "error: t:1: table overflow"},
      {"local t = {} table.insert(t, 2147483647, 'x') return table.getn(t), t[2147483647]", "2147483647, \"x\""},
      {"local t = {} table.setn(t, 2147483646) table.insert(t, 'x') return table.getn(t), t[2147483647]",
       "2147483647, \"x\""},
      {"local t = {} table.setn(t, 2147483647) return table.remove(t), table.getn(t)", "nil, 2147483646"},
      {"table.insert(1, 2)", "error: t:1: bad argument #1 to `insert' (table expected, got number)"},
      {"table.getn()", "error: t:1: bad argument #1 to `getn' (table expected, got no value)"},
  };
  EXPECT_CASES(cases);
}

// foreach and foreachi stop as soon as the callback returns something other than nil and hand that
// value back. concat takes narrow strings and numbers and refuses wide strings.
TEST(TableLib, ConcatAndIteration) {
  // The range ending at 2147483647 checks that the loop over the indices finishes at the largest
  // integer instead of stepping past it.
  const Case cases[] = {
      {"return table.concat({1, 'a', 2.5}), table.concat({'a', 'b', 'c'}, ', ')", "\"1a2.5\", \"a, b, c\""},
      {"return table.concat({'a', 'b', 'c', 'd'}, '-', 2, 3), table.concat({})", "\"b-c\", \"\""},
      {"return table.concat({[2147483646] = 'a', [2147483647] = 'b'}, ',', 2147483646, 2147483647)", "\"a,b\""},
      {"table.concat({1, {}})", "error: t:1: bad argument #1 to `concat' (table contains non-strings)"},
      {"table.concat({'a', L\"b\"})", "error: t:1: bad argument #1 to `concat' (table contains non-strings)"},
      {"return table.concat({string.rep('x', 600), string.rep('y', 600)}, '|') == "
       "string.rep('x', 600) .. '|' .. string.rep('y', 600)",
       "true"},
      {"return table.foreachi({'a', 'b', 'c'}, function(i, v) if v == 'b' then return i end end)", "2"},
      {"local n = 0 table.foreachi({1, 2, 3}, function(i, v) n = n + v end) return n", "6"},
      {"return table.foreach({x = 1}, function(k, v) return k .. v end)", "\"x1\""},
      {"local n = 0 table.foreach({a = 1, b = 2, 3}, function(k, v) n = n + v end) return n", "6"},
  };
  EXPECT_CASES(cases);
}

// The 200 generated values are i * 37 modulo 101, starting 37, 74, 10. They lie between 0 and 100,
// so duplicates are certain, and the check accepts equal neighbours.
TEST(TableLib, Sort) {
  // A comparison function that answers true for equal elements is not a valid order and is
  // reported as an error, not followed beyond the array. The type of the second argument is
  // checked even when the table is empty.
  const Case cases[] = {
      {"local t = {5, 2, 8, 1, 9, 3} table.sort(t) return table.concat(t, ',')", "\"1,2,3,5,8,9\""},
      {"local t = {5, 2, 8, 1} table.sort(t, function(a, b) return a > b end) return table.concat(t, ',')",
       "\"8,5,2,1\""},
      {"local t = {'pear', 'apple', 'fig'} table.sort(t) return table.concat(t, ',')", "\"apple,fig,pear\""},
      {"local t = {} for i = 1, 200 do t[i] = math.mod(i * 37, 101) end table.sort(t) "
       "for i = 2, 200 do if t[i - 1] > t[i] then return false end end return true",
       "true"},
      {"local t = {} table.sort(t) local u = {1} table.sort(u) return u[1]", "1"},
      {"local t = {} for i = 1, 50 do t[i] = i end table.sort(t, function() return true end)",
       "error: t:1: invalid order function for sorting"},
      {"table.sort({1, 'a', 2})", "error: attempt to compare string with number"},
      {"table.sort({}, 1)", "error: t:1: bad argument #2 to `sort' (function expected, got number)"},
  };
  EXPECT_CASES(cases);
}

// math.mod takes the sign of the dividend, so -7 and 3 give -1. frexp returns two values, but in
// the middle of a list just the fraction 0.5 remains. Adding 0.5 before floor absorbs a rounding
// error in log10. Numeric strings are accepted as arguments, wide ones included.
TEST(MathLib, Functions) {
  const Case cases[] = {
      {"return math.floor(-1.5), math.ceil(1.2), math.abs(-3), math.mod(7, 3), math.mod(-7, 3)",
       "-2, 2, 3, 1, -1"},
      {"return math.min(3, 1, 2), math.max(3, 1, 2), math.min(4)", "1, 3, 4"},
      {"return math.frexp(8), math.ldexp(0.5, 4), math.sqrt(16), math.pow(2, 10)", "0.5, 8, 4, 1024"},
      {"return math.pi, math.deg(math.pi), math.rad(180) == math.pi", "3.1415926535898, 180, true"},
      {"return math.floor(math.log10(1000) + 0.5), math.exp(0), math.log(1)", "3, 1, 0"},
      {"return math.sin(0), math.cos(0), math.atan2(1, 1) * 4 == math.pi", "0, 1, true"},
      {"return __pow == math.pow", "true"},
      {"math.min()", "error: t:1: bad argument #1 to `min' (number expected, got no value)"},
      {"math.sqrt('x')", "error: t:1: bad argument #1 to `sqrt' (number expected, got string)"},
      {"return math.abs('-2'), math.abs(L\"-2\")", "2, 2"},
  };
  EXPECT_CASES(cases);
}

// random(n) draws from 1 to n, so random(0) is an empty interval and blames argument 1, while
// random(3, 2) blames argument 2. Without arguments the result is at least 0 and below 1. Setting
// the same seed again must repeat the sequence.
TEST(MathLib, Random) {
  const Case cases[] = {
      {"for i = 1, 200 do if math.random(1) ~= 1 then return false end end return true", "true"},
      {"math.random(3, 2)", "error: t:1: bad argument #2 to `random' (interval is empty)"},
      {"math.random(0)", "error: t:1: bad argument #1 to `random' (interval is empty)"},
      {"math.random(1, 2, 3)", "error: t:1: wrong number of arguments"},
      {"for i = 1, 500 do local r = math.random() if r < 0 or r >= 1 then return r end end return true",
       "true"},
      {"for i = 1, 500 do local r = math.random(3, 5) if r < 3 or r > 5 or r ~= math.floor(r) then return r "
       "end end return true",
       "true"},
      {"math.randomseed(7) local a, b = math.random(1000), math.random(1000) math.randomseed(7) "
       "return a == math.random(1000), b == math.random(1000)",
       "true, true"},
  };
  EXPECT_CASES(cases);
}

TEST(MathLib, GeneratorHasTheFifteenBitRange) {
  // Fixes the starting point; the three numbers that follow are the exact sequence for seed 1, so
  // a change to the generator's arithmetic shows up here.
  lua_srand(1);
  EXPECT_EQ(41, lua_rand());
  EXPECT_EQ(18467, lua_rand());
  EXPECT_EQ(6334, lua_rand());
  int hi = 0;
  for (int i = 0; i < 100000; i++) {
    int r = lua_rand();
    ASSERT_GE(r, 0);
    ASSERT_LE(r, LUA_RAND_MAX);
    if (r > hi) hi = r;
  }
  // The bounds alone would also hold for a generator confined to small numbers; a maximum above
  // 32000 shows that the upper end of the range is reached. In the check below, 41 / 32767 gives
  // 0.00125..., and 18467 / 32767 * 33 is about 18.6, which becomes 19 in the range 1 to 33.
  EXPECT_GT(hi, 32000);
  // random() follows r = (rand() mod 32767) / 32767
  EXPECT_EQ("0.0012512588885159, 19", Eval("math.randomseed(1) return math.random(), math.random(33)"));
}

}  // namespace

namespace {

// Opens the libraries one at a time on a bare state and checks that each leaves the expected
// number of results, and that a missing library is simply a nil global.
TEST(LibOpen, EachLibraryOpensOnItsOwn) {
  lua_State* L = lua_open();
  ASSERT_NE(nullptr, L);
  // base leaves no result, unlike the string, table and math openers, which each return one.
  EXPECT_EQ(0, luaopen_base(L));
  lua_settop(L, 0);
  // Opened after base, because the string library replaces the string metatable that base sets up.
  EXPECT_EQ(1, luaopen_string(L));
  ASSERT_TRUE(lua_istable(L, -1));
  lua_getglobal(L, "string");
  // The table returned by the opener and the global `string' must be the same object.
  EXPECT_TRUE(lua_rawequal(L, -1, -2));
  lua_settop(L, 0);
  EXPECT_EQ(1, luaopen_table(L));
  lua_settop(L, 0);
  // without math the other libraries still work
  EXPECT_EQ("\"ABC\", \"a,b\", nil", llibs::Eval(L, "return ('abc'):upper(), table.concat({'a', 'b'}, ','), math"));
  // Opening math late, after chunks have already run in this state, must work as well.
  EXPECT_EQ(1, luaopen_math(L));
  lua_settop(L, 0);
  EXPECT_EQ("\"number\"", llibs::Eval(L, "return type(math.pi)"));
  lua_close(L);
}

}  // namespace
