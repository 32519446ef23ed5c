// Per-call cost of the script host's two directions: native code calling a Lua function
// (TLuaFunction::Call, TScript::RunFunction) and Lua calling a bound member function.
#include <benchmark/benchmark.h>

#include "core/script/luabind.h"
#include "core/script/luawrap.h"
#include "core/script/script.h"

namespace {

struct Target {
  int total = 0;
  int Add(int n) { return total += n; }
};

// Native to Lua: a wrapped Lua function, called protected with "_ALERT" as handler.
void BM_NativeCallsLuaFunction(benchmark::State& state) {
  TScript script;
  lua_State* L = script.GetState();
  script.DoLuaString("n = 0 function f() n = n + 1 return n end");
  lua_getglobal(L, "f");
  TLuaFunction f(L);
  for (auto _ : state) {
    f.Call();
    lua_settop(L, 0);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NativeCallsLuaFunction);

// Native to Lua through RunFunction with two arguments and one result.
void BM_RunFunctionWithArguments(benchmark::State& state) {
  TScript script;
  lua_State* L = script.GetState();
  script.DoLuaString("function add(a, b) return a + b end");
  double sum = 0;
  for (auto _ : state) {
    lua_getglobal(L, "add");
    lua_pushnumber(L, 1);
    lua_pushnumber(L, 2);
    script.RunFunction(2, 1);
    sum += script.PopNumber();
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RunFunctionWithArguments);

// Lua to native: a loop of 1000 calls of a bound member function per iteration; the time per
// item is the time per call (loop overhead included).
void BM_LuaCallsBoundMember(benchmark::State& state) {
  TScript script;
  lua_State* L = script.GetState();
  Target target;
  LuaBindMember(L, "Add", &target, &Target::Add);
  script.DoLuaString("function loop() for i = 1, 1000 do Add(1) end end");
  lua_getglobal(L, "loop");
  TLuaFunction loop(L);
  for (auto _ : state) {
    loop.Call();
    lua_settop(L, 0);
  }
  benchmark::DoNotOptimize(target.total);
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_LuaCallsBoundMember);

// The same loop with an empty Lua function in place of the binding, for the loop's share.
void BM_LuaCallsLuaFunction(benchmark::State& state) {
  TScript script;
  lua_State* L = script.GetState();
  script.DoLuaString("function g(n) return n end function loop() for i = 1, 1000 do g(1) end end");
  lua_getglobal(L, "loop");
  TLuaFunction loop(L);
  for (auto _ : state) {
    loop.Call();
    lua_settop(L, 0);
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_LuaCallsLuaFunction);

}  // namespace
