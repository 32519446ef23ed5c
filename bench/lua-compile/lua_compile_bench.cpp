// Compile time of a generated 10,000-line script, and the chunk writer and reader on its result.
#include <benchmark/benchmark.h>

#include <string>

#include "lua/lfunc.h"
#include "lua/lobject.h"
#include "lua/lstate.h"
#include "lua/lua.h"
#include "lua/lundump.h"

namespace {

// About 10,000 lines mixing the statements and expressions scripts use.
std::string GeneratedScript() {
  std::string s;
  s.reserve(400000);
  int lines = 0;
  // Each pass appends 11 lines and i keeps the names distinct, so the loop stops after 910 passes
  // (i = 0 to 909) with 10,010 lines.
  for (int i = 0; lines < 10000; i++) {
    std::string n = std::to_string(i);
    s += "function f" + n + "(a, b, ...)\n";
    s += "  local t = {&4 &2 x = a, y = b, [\"k" + n + "\"] = L\"w" + n + "\", 1, 2}\n";
    s += "  for i = 1, 10 do\n";
    s += "    if i == 3 then continue end\n";
    s += "    t.x = t.x + i * 2 - (b or 0) / 3 & 0xff | (i << 2)\n";
    s += "  end\n";
    s += "  while t.y and t.y > 0 do t.y = t.y - 1 if t.y == 5 then break end end\n";
    s += "  local s = \"v\" .. a .. \":\" .. tostring(b) .. [[long]]\n";
    s += "  return t, s, arg.n\n";
    s += "end\n";
    s += "g" + n + " = f" + n + "(" + n + ", 0x1F)\n";
    lines += 11;
  }
  return s;
}

// State of one load: the text is borrowed and must outlive the lua_load call, and done marks that
// it was handed over.
struct Source {
  const std::string* text;
  bool done;
};

// Gives lua_load the whole text as a single piece; the second call returns null with size 0, which
// ends the input.
const char* Read(lua_State*, void* ud, size_t* size) {
  Source* s = static_cast<Source*>(ud);
  if (s->done) {
    *size = 0;
    return nullptr;
  }
  s->done = true;
  *size = s->text->size();
  return s->text->data();
}

// Appends, so the target string must start empty for each dump; returning 0 lets the dump go on.
int Collect(lua_State*, const void* p, size_t size, void* ud) {
  static_cast<std::string*>(ud)->append(static_cast<const char*>(p), size);
  return 0;
}

// Takes source text or a dumped chunk, as lua_load tells them apart by the first byte. Leaves the
// function on the stack, or the error message when the result is not 0.
int Load(lua_State* L, const std::string& text) {
  Source src{&text, false};
  return lua_load(L, Read, &src, "=bench");
}

void BM_Compile10kLines(benchmark::State& state) {
  std::string script = GeneratedScript();
  lua_State* L = lua_open();
  for (auto _ : state) {
    if (Load(L, script) != 0) {
      state.SkipWithError(lua_tostring(L, -1));
      break;
    }
    // Drops the compiled function; otherwise the stack would grow with each iteration and keep
    // every result alive.
    lua_settop(L, 0);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(script.size()));
  lua_close(L);
}
BENCHMARK(BM_Compile10kLines)->Unit(benchmark::kMillisecond);

void BM_DumpChunk(benchmark::State& state) {
  std::string script = GeneratedScript();
  lua_State* L = lua_open();
  if (Load(L, script) != 0) {
    // The message lives in the Lua state, so it is read before lua_close.
    state.SkipWithError(lua_tostring(L, -1));
    lua_close(L);
    return;
  }
  // The closure stays on the stack during the loop, which keeps f from being collected.
  const Proto* f = clvalue(L->top - 1)->l.p;
  size_t size = 0;
  for (auto _ : state) {
    std::string chunk;
    luaU_dump(L, f, Collect, &chunk);
    size = chunk.size();
    benchmark::DoNotOptimize(chunk.data());
  }
  state.counters["chunk_bytes"] = static_cast<double>(size);
  lua_close(L);
}
BENCHMARK(BM_DumpChunk)->Unit(benchmark::kMillisecond);

void BM_UndumpChunk(benchmark::State& state) {
  std::string script = GeneratedScript();
  lua_State* L = lua_open();
  std::string chunk;
  if (Load(L, script) != 0) {
    state.SkipWithError(lua_tostring(L, -1));
    lua_close(L);
    return;
  }
  // Dumped before the stack is cleared, while the closure still holds its prototype.
  luaU_dump(L, clvalue(L->top - 1)->l.p, Collect, &chunk);
  lua_settop(L, 0);
  for (auto _ : state) {
    if (Load(L, chunk) != 0) {
      state.SkipWithError(lua_tostring(L, -1));
      break;
    }
    lua_settop(L, 0);
  }
  lua_close(L);
}
BENCHMARK(BM_UndumpChunk)->Unit(benchmark::kMillisecond);

}  // namespace
