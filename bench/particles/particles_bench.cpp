// One update step of a 15-instruction program over 1,000 and 10,000 particles, filling their
// quad vertices, and both together. Goal: 10,000 particles updated and filled in under 2 ms.
#include <benchmark/benchmark.h>

#include <memory>

#include "core/particles/luaparticlesystem.h"

namespace {

// 7 + 6 + 2 = 15 instructions per particle and update.
const char kScript[] =
    "pVelocity = Allocate(2); pLife = Allocate(1);"
    "pPosition:Anim(pPosition + fTimeScale(pVelocity));"
    "pScale:Anim(pScale * 0.999);"
    "Anim(fExpire(pLife));"
    "pVelocity:Init(f2dRadius(50)); pLife:Init(0);";

// Builds a system of n particles that has not been updated yet. The random source is seeded before
// the script loads and the particles are created, so their random start values repeat from one
// call to the next.
std::unique_ptr<TLuaParticleSystem> MakeSystem(int n) {
  auto s = std::make_unique<TLuaParticleSystem>();
  SeedParticleRandom(1);
  s->LoadScript(kScript);
  s->SetNumParticles(n);
  s->CreateParticles(static_cast<float>(n));
  return s;
}

void BM_Update(benchmark::State& state) {
  auto s = MakeSystem(static_cast<int>(state.range(0)));
  // Guards the stated workload: if a change to the script or its compiler alters the instruction
  // count, the run is reported as an error and the timed loop is not entered.
  if (s->GetAnimProgram().size() != 15) state.SkipWithError("program is not 15 instructions");
  for (auto _ : state) s->UpdateParticles(16);
  // Items are particles, so the reported rate is particles per second and can be compared between
  // the two sizes.
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_Fill(benchmark::State& state) {
  auto s = MakeSystem(static_cast<int>(state.range(0)));
  auto* r = static_cast<T2dParticleRenderer*>(s->GetRenderer());
  // Sized for the full capacity and done before the loop, so that the timing holds only the fill.
  r->EnsureBuffers(s->GetCollection()->capacity);
  for (auto _ : state)
    benchmark::DoNotOptimize(r->FillVertices(TVec3(400, 300, 0), 1.0f, s->GetCollection()->live));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_UpdateAndFill(benchmark::State& state) {
  auto s = MakeSystem(static_cast<int>(state.range(0)));
  auto* r = static_cast<T2dParticleRenderer*>(s->GetRenderer());
  r->EnsureBuffers(s->GetCollection()->capacity);
  for (auto _ : state) {
    // The update comes first, and the live count is read again after it, so each fill works on the
    // particles as this step left them.
    s->UpdateParticles(16);
    benchmark::DoNotOptimize(r->FillVertices(TVec3(400, 300, 0), 1.0f, s->GetCollection()->live));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_Update)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Fill)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
// The row for 10,000 particles is the one to hold against the goal: 2 ms reads as 2000 here.
BENCHMARK(BM_UpdateAndFill)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace

