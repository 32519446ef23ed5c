// Auxiliary library: argument errors, buffers, loading files and chunks, dostring.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "lua/lauxlib.h"
#include "lua/lrt_test_util.h"
#include "tests/harness/test_env.h"

namespace {

// Exercises the auxiliary library from both sides: small C functions registered as Lua globals
// provoke its argument checks, while the tests call its buffer, loading, reference and metatable
// functions directly. Each test builds its own lrt::State, so stack depth and globals start
// afresh. Run yields an error message, or an empty string on success, which is why setup chunks
// are compared with "". Chunks dumped through write_chunk travel through a file or the in-memory
// file layer and are loaded again. That layer finds its data through g_files, which must be set
// before a load goes through the hooks.
static int needs_number(lua_State* L) {
  luaL_checknumber(L, 1);
  return 0;
}

// Checks slot 2, not 1, so that in a call written obj:m(x) the implicit self fills slot 1 and x is
// the value under test.
static int needs_string(lua_State* L) {
  luaL_checkstring(L, 2);
  return 0;
}

static int needs_wide(lua_State* L) {
  size_t len = 0;
  const unsigned short* w = luaL_checklwstring(L, 1, &len);
  lua_pushnumber(L, static_cast<lua_Number>(len));
  // The type of slot 1 is read after the check, so true proves that the argument itself was
  // converted, not a copy of it.
  lua_pushboolean(L, w[0] == '1' && w[1] == '2' && lua_type(L, 1) == LUA_TWSTRING);
  return 2;
}

static int needs_any(lua_State* L) {
  luaL_checkany(L, 1);
  return 0;
}

TEST(LuaAux, ArgumentErrors) {
  lrt::State s;
  lua_register(s.L, "num", needs_number);
  lua_register(s.L, "str", needs_string);
  lua_register(s.L, "wide", needs_wide);
  lua_register(s.L, "any", needs_any);
  ASSERT_EQ(s.Run("obj = {m = str}"), "");
  // Each row pairs a chunk with its complete error text. The numbering depends on how the call is
  // written: obj:m({}) and obj.m(obj, {}) put the same values in the same slots, yet the first
  // reports #1, as self is not counted, and the second #2. The function name also comes from the
  // call: num called through the local f is reported as `f'.
  struct Case {
    const char* code;
    const char* msg;
  } const cases[] = {
      {"num('x')", "test:1: bad argument #1 to `num' (number expected, got string)"},
      {"num()", "test:1: bad argument #1 to `num' (number expected, got no value)"},
      {"str(1, L\"w\")", "test:1: bad argument #2 to `str' (string expected, got wstring)"},
      {"obj:m({})", "test:1: bad argument #1 to `m' (string expected, got table)"},
      {"obj.m(obj, {})", "test:1: bad argument #2 to `m' (string expected, got table)"},
      {"wide('12')", "test:1: bad argument #1 to `wide' (wstring expected, got string)"},
      {"any()", "test:1: bad argument #1 to `any' (value expected)"},
      {"local f = num f('x')", "test:1: bad argument #1 to `f' (number expected, got string)"},
  };
  for (const auto& c : cases) EXPECT_EQ(s.Run(c.code), c.msg) << c.code;
  // A number converts to a wide string in its slot.
  ASSERT_EQ(s.Run("out(wide(12))"), "");
  EXPECT_EQ(s.Out(), "2 true\n");
}

static int self_check(lua_State* L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  return 0;
}

TEST(LuaAux, BadSelf) {
  lrt::State s;
  lua_register(s.L, "sc", self_check);
  ASSERT_EQ(s.Run("o = {m = sc}"), "");
  // A call with a dot has no self, so slot 1 is an ordinary argument and is reported as #1.
  EXPECT_EQ(s.Run("local x = 'str' o.m(1)"), "test:1: bad argument #1 to `m' (table expected, got number)");
  ASSERT_EQ(s.Run("getmetatable('').m = sc"), "");
  // With a colon the failing slot 1 is self, which has no argument number, so the message speaks
  // of a bad self instead.
  EXPECT_EQ(s.Run("('x'):m()"), "test:1: calling `m' on bad self (table expected, got string)");
}

TEST(LuaAux, WideBuffer) {
  lrt::State s;
  luaL_Buffer b;
  luaL_wbuffinit(s.L, &b);
  EXPECT_NE(b.wide, 0);
  unsigned short chunk[30];
  // The units start at 0x400, above the range of a byte, so losing the high byte would show in the
  // comparison below.
  for (int i = 0; i < 30; i++) chunk[i] = static_cast<unsigned short>(0x400 + i);
  for (int i = 0; i < 10; i++) luaL_addwlstring(&b, chunk, 30);
  luaL_pushresult(&b);
  ASSERT_EQ(lua_type(s.L, -1), LUA_TWSTRING);
  EXPECT_EQ(lua_strlen(s.L, -1), 300u);
  // Ten pieces of 30 units make 300, so index 299 holds the last unit of the chunk, 0x400 + 29.
  EXPECT_EQ(lua_towstring(s.L, -1)[299], 0x400 + 29);
  // Whatever the buffer kept on the stack while it grew must have been joined into the one result.
  EXPECT_EQ(lua_gettop(s.L), 1);
  lua_settop(s.L, 0);
  luaL_wbuffinit(s.L, &b);
  luaL_pushresult(&b);
  EXPECT_EQ(lua_type(s.L, -1), LUA_TWSTRING);
  // A wide buffer that received nothing still yields a wide string, of length 0.
  EXPECT_EQ(lua_strlen(s.L, -1), 0u);
}

TEST(LuaAux, NarrowBufferWithValues) {
  lrt::State s;
  luaL_Buffer b;
  luaL_buffinit(s.L, &b);
  std::string expect;
  for (int i = 0; i < 200; i++) {
    // Piece lengths run from 1 to 37 and repeat, while the letters repeat after 26. Over 200
    // pieces this adds up to 3635 bytes, and a piece lost or out of order changes the text.
    std::string piece(static_cast<size_t>(i % 37 + 1), static_cast<char>('a' + i % 26));
    expect += piece;
    if (i % 3 == 0) {
      // luaL_addvalue takes its piece from the top of the stack, so the push has to come directly
      // before it.
      lua_pushlstring(s.L, piece.data(), piece.size());
      luaL_addvalue(&b);
    } else {
      luaL_addlstring(&b, piece.data(), piece.size());
    }
  }
  luaL_pushresult(&b);
  EXPECT_EQ(std::string(lua_tostring(s.L, -1), lua_strlen(s.L, -1)), expect);
  EXPECT_EQ(lua_gettop(s.L), 1);
}

TEST(LuaAux, LoadFile) {
  lrt::State s;
  std::string dir = tbtest::MakeTempDir();
  std::string good = dir + "/good.lua";
  tbtest::WriteFile(good, "value = 40 + 2");
  ASSERT_EQ(luaL_loadfile(s.L, good.c_str()), 0);
  ASSERT_EQ(lua_pcall(s.L, 0, 0, 0), 0);
  EXPECT_EQ(s.Eval("value"), "42");
  std::string missing = dir + "/missing.lua";
  EXPECT_EQ(luaL_loadfile(s.L, missing.c_str()), LUA_ERRFILE);
  // The message ends with the system's text for errno, so the expected string is built with
  // strerror rather than spelled out.
  EXPECT_EQ(std::string(lua_tostring(s.L, -1)), "cannot read " + missing + ": " + strerror(ENOENT));
  lua_pop(s.L, 1);
  // Syntax errors carry the file name.
  std::string bad = dir + "/bad.lua";
  tbtest::WriteFile(bad, "x = = 1");
  EXPECT_EQ(luaL_loadfile(s.L, bad.c_str()), LUA_ERRSYNTAX);
  EXPECT_NE(std::string(lua_tostring(s.L, -1)).find("bad.lua:1:"), std::string::npos);
  lua_pop(s.L, 1);
  // A UTF-16LE source with its byte-order mark.
  std::string wide = dir + "/wide.lua";
  std::string utf16 = "\xFF\xFE";
  const char* src = "w = L\"\xE9\" n = 7";
  // Each source byte becomes the low half of a unit, followed by a zero high half. This works
  // because the characters used are all below 0x100.
  for (const char* p = src; *p; p++) {
    utf16.push_back(*p);
    utf16.push_back('\0');
  }
  tbtest::WriteFile(wide, utf16);
  ASSERT_EQ(luaL_loadfile(s.L, wide.c_str()), 0) << lua_tostring(s.L, -1);
  ASSERT_EQ(lua_pcall(s.L, 0, 0, 0), 0);
  EXPECT_EQ(s.Eval("n"), "7");
  lua_getglobal(s.L, "w");
  ASSERT_EQ(lua_type(s.L, -1), LUA_TWSTRING);
  // The unit must arrive as 0xE9; widening a signed byte would have given 0xFFE9.
  EXPECT_EQ(lua_towstring(s.L, -1)[0], 0xE9);
  lua_pop(s.L, 1);
}

// Writer callback for lua_dump: ud is the std::string that collects the pieces. It appends, so a
// string used twice would hold both dumps, and it returns 0 to let the dump go on.
static int write_chunk(lua_State*, const void* p, size_t sz, void* ud) {
  static_cast<std::string*>(ud)->append(static_cast<const char*>(p), sz);
  return 0;
}

TEST(LuaAux, PrecompiledChunkFileLoads) {
  lrt::State s;
  const char* code = "return 6 * 7, L\"w\"";
  ASSERT_EQ(luaL_loadbuffer(s.L, code, strlen(code), "=chunk"), 0);
  std::string bytes;
  // lua_dump returns 1 when it has written the function and 0 when it refuses, unlike the load
  // calls, where 0 means success.
  ASSERT_EQ(lua_dump(s.L, write_chunk, &bytes), 1);
  ASSERT_FALSE(bytes.empty());
  EXPECT_EQ(bytes[0], '\033');
  std::string path = tbtest::MakeTempDir() + "/chunk.out";
  tbtest::WriteFile(path, bytes);
  // Drops the original function, so the results of the reloaded chunk land in slots 1 and 2.
  lua_settop(s.L, 0);
  ASSERT_EQ(luaL_loadfile(s.L, path.c_str()), 0) << lua_tostring(s.L, -1);
  ASSERT_EQ(lua_pcall(s.L, 0, 2, 0), 0);
  EXPECT_EQ(lua_tonumber(s.L, 1), 42);
  EXPECT_EQ(lua_type(s.L, 2), LUA_TWSTRING);
  // Functions with upvalues are not dumped.
  ASSERT_EQ(s.Run("local u = 1 function withup() return u end"), "");
  lua_getglobal(s.L, "withup");
  EXPECT_EQ(lua_dump(s.L, write_chunk, &bytes), 0);
}

// A file layer serving names from memory.
std::map<std::string, std::string>* g_files = nullptr;
// One open file: its own copy of the contents and the read position. mem_open allocates it and
// mem_close deletes it. pos never passes data.size(), which keeps the subtraction in mem_read from
// wrapping.
struct MemFile {
  std::string data;
  size_t pos;
  int mode;
};
// One digit for each successful mem_open, in order, so a test can see how often and in which modes
// a file was opened.
std::string g_modes;

void* mem_open(const char* name, int mode) {
  auto it = g_files->find(name);
  if (it == g_files->end()) {
    // The loader's error message is built from errno, so a failed open has to set it as well as
    // return null.
    errno = ENOENT;
    return nullptr;
  }
  g_modes += static_cast<char>('0' + mode);
  return new MemFile{it->second, 0, mode};
}
size_t mem_read(void* f, void* buf, size_t size) {
  MemFile* m = static_cast<MemFile*>(f);
  // Near the end only the remaining bytes are copied; at the end n is 0, which tells the reader
  // that the file is finished.
  size_t n = std::min(size, m->data.size() - m->pos);
  memcpy(buf, m->data.data() + m->pos, n);
  m->pos += n;
  return n;
}
int mem_error(void*) { return 0; }
void mem_close(void* f) { delete static_cast<MemFile*>(f); }

TEST(LuaAux, FileLayerHook) {
  std::map<std::string, std::string> files;
  files["assets/script.lua"] = "from_hook = 'yes'";
  g_files = &files;
  g_modes.clear();
  // Static storage keeps the table valid for as long as its address is installed.
  static const luaL_FileHooks hooks = {mem_open, mem_read, mem_error, mem_close};
  // The call takes no Lua state, so the hooks are not tied to s; the previous set is kept in order
  // to be reinstalled.
  const luaL_FileHooks* old = luaL_setfilehooks(&hooks);
  lrt::State s;
  ASSERT_EQ(luaL_loadfile(s.L, "assets/script.lua"), 0);
  ASSERT_EQ(lua_pcall(s.L, 0, 0, 0), 0);
  EXPECT_EQ(s.Eval("from_hook"), "yes");
  EXPECT_EQ(g_modes, "1");
  // A chunk that is not text is opened again with mode 0.
  const char* code = "return 5";
  ASSERT_EQ(luaL_loadbuffer(s.L, code, strlen(code), "=c"), 0);
  std::string bytes;
  lua_dump(s.L, write_chunk, &bytes);
  lua_pop(s.L, 1);
  files["assets/chunk.luac"] = bytes;
  g_modes.clear();
  ASSERT_EQ(luaL_loadfile(s.L, "assets/chunk.luac"), 0);
  // Two opens for one load: the digit 1 from the first and 0 from the second.
  EXPECT_EQ(g_modes, "10");
  lua_pop(s.L, 1);
  EXPECT_EQ(luaL_loadfile(s.L, "assets/none.lua"), LUA_ERRFILE);
  EXPECT_STREQ(lua_tostring(s.L, -1), (std::string("cannot read assets/none.lua: ") + strerror(ENOENT)).c_str());
  luaL_setfilehooks(old);
  g_files = nullptr;
}

TEST(LuaAux, DoStringReportsThroughAlert) {
  lrt::State s;
  EXPECT_EQ(lua_dostring(s.L, "ok = 1"), 0);
  ASSERT_EQ(s.Run("function _ALERT(m) alerted = m end"), "");
  EXPECT_EQ(lua_dostring(s.L, "error('bad')"), LUA_ERRRUN);
  // A chunk run from a string has no file name, so the position quotes its source text.
  EXPECT_EQ(s.Eval("alerted"), "[string \"error('bad')\"]:1: bad");
  EXPECT_EQ(lua_dostring(s.L, "x = = 2"), LUA_ERRSYNTAX);
  // Neither success nor failure leaves a result or a message on the stack.
  EXPECT_EQ(lua_gettop(s.L), 0);
}

TEST(LuaAux, GetnSetnAndRefs) {
  lrt::State s;
  ASSERT_EQ(s.Run("t1 = {1, 2, 3} t2 = {n = 5} t3 = {}"), "");
  lua_getglobal(s.L, "t1");
  EXPECT_EQ(luaL_getn(s.L, -1), 3);
  luaL_setn(s.L, -1, 10);
  // t1 has no n field, so its size is first counted as 3; after luaL_setn the stored 10 wins,
  // although the elements are unchanged.
  EXPECT_EQ(luaL_getn(s.L, -1), 10);
  lua_getglobal(s.L, "t2");
  EXPECT_EQ(luaL_getn(s.L, -1), 5);
  luaL_setn(s.L, -1, 6);
  // A table that already has an n field gets its new size written there, where scripts can see it.
  EXPECT_EQ(s.Eval("t2.n"), "6");
  lua_settop(s.L, 0);
  lua_pushliteral(s.L, "a");
  int r1 = luaL_ref(s.L, LUA_REGISTRYINDEX);
  lua_pushliteral(s.L, "b");
  int r2 = luaL_ref(s.L, LUA_REGISTRYINDEX);
  EXPECT_NE(r1, r2);
  EXPECT_GT(r1, 2);
  lua_rawgeti(s.L, LUA_REGISTRYINDEX, r2);
  EXPECT_STREQ(lua_tostring(s.L, -1), "b");
  // lua_registryintindex turns a reference into a pseudo-index, so the value can be pushed without
  // lua_rawgeti.
  lua_pushvalue(s.L, lua_registryintindex(r1));
  EXPECT_STREQ(lua_tostring(s.L, -1), "a");
  luaL_unref(s.L, LUA_REGISTRYINDEX, r1);
  lua_pushliteral(s.L, "c");
  // A released reference is handed out again by the next luaL_ref, so a number must not be used
  // after luaL_unref.
  EXPECT_EQ(luaL_ref(s.L, LUA_REGISTRYINDEX), r1);
  lua_pushnil(s.L);
  EXPECT_EQ(luaL_ref(s.L, LUA_REGISTRYINDEX), LUA_REFNIL);
}

TEST(LuaAux, OpenLibAndMetatables) {
  lrt::State s;
  static const luaL_reg fns[] = {{"num", needs_number}, {nullptr, nullptr}};
  luaL_openlib(s.L, "mylib", fns, 0);
  lua_pop(s.L, 1);
  EXPECT_EQ(s.Run("mylib.num('x')"), "test:1: bad argument #1 to `num' (number expected, got string)");
  EXPECT_EQ(luaL_newmetatable(s.L, "Thing"), 1);
  // The second call finds the name already registered and returns 0.
  EXPECT_EQ(luaL_newmetatable(s.L, "Thing"), 0);
  lua_settop(s.L, 0);
  lua_newuserdata(s.L, 4);
  luaL_getmetatable(s.L, "Thing");
  lua_setmetatable(s.L, -2);
  EXPECT_NE(luaL_checkudata(s.L, 1, "Thing"), nullptr);
  // A userdata of another kind, like the plain number below, gives null here instead of raising an
  // error.
  EXPECT_EQ(luaL_checkudata(s.L, 1, "Other"), nullptr);
  lua_pushnumber(s.L, 1);
  EXPECT_EQ(luaL_checkudata(s.L, 2, "Thing"), nullptr);
}

}  // namespace
