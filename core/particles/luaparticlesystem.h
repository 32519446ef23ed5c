#pragma once
// TLuaParticleSystem: one scripted particle effect. Its Lua script declares the particle
// attributes, compiles expressions into a birth program and an update program of particle
// functions, sets the budget, texture and renderer options, and decides each update how many
// particles to create; a renderer draws the live particles as quads.
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "core/particles/particlecollection.h"
#include "core/particles/particlefunction.h"
#include "core/base/str.h"
#include "core/base/vec.h"

class TScript;
class TScriptCode;
struct lua_State;

// One program step.
struct TParticleInstruction {
  std::shared_ptr<TParticleFunction> function;
  // Compile-time argument widths: the inline bytes for up to 3 arguments, else a run in the
  // system's width pool from poolOffset.
  int16_t poolOffset = -1;
  uint8_t inlineWidths[3] = {};
  uint8_t argCount = 0;
};

// What scripts hold for a particle attribute or a registered function.
struct TParticleMember {
  int16_t offset = 0;  // float index, or -(n+1) for registered function n
  int16_t width = 0;   // low byte used
  uint32_t Pack() const {
    return static_cast<uint16_t>(offset) | (static_cast<uint32_t>(static_cast<uint16_t>(width)) << 16);
  }
  static TParticleMember Unpack(uint32_t v) {
    TParticleMember m;
    m.offset = static_cast<int16_t>(v & 0xFFFF);
    m.width = static_cast<int16_t>(v >> 16);
    return m;
  }
};

class TLuaParticleSystem {
 public:
  static constexpr int kMaxFloats = 255;
  static constexpr int kMaxAttributes = 255;
  static constexpr int kWidthPoolSize = 1024;
  // The largest budget SetNumParticles accepts.
  static constexpr int kMaxParticles = 1 << 20;

  // With a null renderer the system makes and owns a 2-D one.
  explicit TLuaParticleSystem(TParticleRenderer* renderer = nullptr);
  virtual ~TLuaParticleSystem();
  TLuaParticleSystem(const TLuaParticleSystem&) = delete;
  TLuaParticleSystem& operator=(const TLuaParticleSystem&) = delete;

  // A ".lua" file name (compiled, run in the script) or Lua text. False when the file is
  // missing or does not compile; the programs are then left as they were.
  virtual bool LoadScript(str s);
  // Runs the script's Update with the seconds, then moves the particles.
  virtual void Update(int milliseconds);
  void DrawAt(const TVec3& origin);
  int GetParticleCount() const { return collection_->GetLiveCount(); }

  // Makes the global name a member handle of the function; returns -n (n = functions now).
  int RegisterFunction(str name, TParticleFunction* function);
  void RegisterInstance(str name, const std::shared_ptr<TParticleFunction>& function);
  void RegisterCreator(str name, TParticleCreator creator);
  std::shared_ptr<TParticleFunction> FindFunction(const str& name);

  // The script side's operations.
  int CompileParam(lua_State* L);
  void CreateParticles(float count);
  void UpdateParticles(int milliseconds);
  void SetNumParticles(int count);
  void SetTexture(const str& name);
  void SetRendererOption(const str& option, const float* values, int count);
  // A handle of w new floats per particle; false (and nothing allocated) past the limits.
  bool Allocate(uint8_t width, TParticleMember* out);
  void AccumulateInitStream();
  void AccumulateAnimStream();
  void Done() { done_ = 1; }
  void Reset();

  TScript* GetScript() const { return script_; }
  lua_State* GetState() const;
  TParticleRenderer* GetRenderer() const { return renderer_; }
  TParticleCollection* GetCollection() const { return collection_; }
  uint32_t GetSystemId() const { return systemId_; }
  int GetFloatsPerParticle() const { return floatsPerParticle_; }
  const std::vector<uint8_t>& GetAttributeWidths() const { return widths_; }
  const std::vector<TParticleInstruction>& GetInitProgram() const { return init_; }
  const std::vector<TParticleInstruction>& GetAnimProgram() const { return anim_; }
  const std::vector<TParticleInstruction>& GetPending() const { return pending_; }
  float GetAccumulator() const { return accumulator_; }
  uint8_t IsDone() const { return done_; }
  const str& GetScriptDirectory() const { return directory_; }
  const std::vector<TParticleFunction*>& GetRegistered() const { return registered_; }

  // Runs a program on one particle block.
  void RunProgram(const std::vector<TParticleInstruction>& program, TParticleState* state,
                  TParticleEvalContext* context);

  // Live systems; a binding called for a destroyed system does nothing.
  static bool IsLive(const TLuaParticleSystem* system);
  static int LiveSystems();

  float drawAlpha = 1.0f;

 private:
  void BindScriptFunctions(lua_State* L);
  void BindPerUpdate(lua_State* L);
  void PrepareState(TParticleState* state, TParticleEvalContext* context, uint32_t elapsed);
  bool Run(const str& text, const char* chunkName = nullptr);

  bool ownsRenderer_ = false;
  TParticleRenderer* renderer_ = nullptr;
  TParticleCollection* collection_ = nullptr;
  TScript* script_ = nullptr;
  uint32_t systemId_ = 0;
  std::shared_ptr<TScriptCode> code_;
  str directory_;
  float* memory_ = nullptr;
  uint8_t floatsPerParticle_ = 0;
  std::vector<uint8_t> widths_;
  std::vector<TParticleFunction*> registered_;
  std::map<str, TParticleCreator> creators_;
  std::map<str, std::shared_ptr<TParticleFunction>> instances_;
  uint8_t pool_[kWidthPoolSize] = {};
  int poolIndex_ = 0;
  std::vector<TParticleInstruction> init_, anim_, pending_;
  uint8_t done_ = 0;
  float accumulator_ = 0;
};
