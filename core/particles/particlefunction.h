#pragma once
// Per-particle expression functions. A particle program is a flat postfix list of these; each
// takes its arguments from the top of an evaluation stack of short float vectors and puts back
// zero or one result. Evaluation allocates nothing: arguments are read in place and results
// are copied into the first argument's slot.
#include <cstdint>
#include <memory>
#include <vector>

#include "core/base/str.h"
#include "core/base/vec.h"

class TRandom;
class TLuaParticleSystem;
class TParticleFunction;
struct TParticleState;
struct TParticleEvalContext;

// Class id of a particle function: the address of its static creator.
using TParticleCreator = TParticleFunction* (*)();

// The generator every particle function and particle system draws from. Made on first use.
TRandom* ParticleRandom();
// Reseeds the shared generator (tests and tools that want repeatable effects).
void SeedParticleRandom(uint32_t seed);
// Deletes the shared generator (the last particle system does this).
void DeleteParticleRandom();

// A block of value slots, each of its own width in floats.
struct TParticleSlots {
  static constexpr int kMaxSlots = 255;
  float* data = nullptr;
  uint8_t* widths = nullptr;
  int32_t offsets[kMaxSlots + 1] = {};
  int32_t count = 0;
  int32_t capacity = 0;

  // count = first + n; copies the widths (unless they are this block's own) and recomputes the
  // offsets after first.
  void DefineSlots(int first, const uint8_t* w, int n);
  float* Slot(int i) const { return data + offsets[i]; }
};

// The particle under evaluation: its attributes are the slots.
struct TParticleState : TParticleSlots {
  uint32_t elapsed = 0;  // ms of this update; 0 while the particle is being created
  uint8_t alive = 1;
  // Floats actually allocated for this particle; stores and reads past them are refused even
  // when the attribute layout has grown beyond the allocation.
  int32_t floats = 0;
  int Storage() const { return offsets[count] < floats ? offsets[count] : floats; }
};

// One per running program; lives in the caller's frame.
struct TParticleEvalContext {
  static constexpr int kStackFloats = 1020;
  // Reading past the last value (functions that take a following argument's floats without
  // checking its slot) stays inside this array.
  static constexpr int kStackPad = 2 * 256;

  TParticleEvalContext();
  TParticleEvalContext(const TParticleEvalContext&) = delete;
  TParticleEvalContext& operator=(const TParticleEvalContext&) = delete;

  TLuaParticleSystem* system = nullptr;
  // The registered functions that negative member offsets name.
  const std::vector<TParticleFunction*>* functions = nullptr;
  TParticleSlots stack;
  uint8_t base = 0;
  uint8_t top = 0;
  uint32_t limit = 255;
  uint8_t argCount = 0;

  // base = top - n and argument count = n when top >= n; false (and nothing changes) otherwise.
  bool SetArgs(uint8_t n) {
    if (top < n) return false;
    base = static_cast<uint8_t>(top - n);
    argCount = n;
    return true;
  }
  // Writes an n-wide value into slot base; base and top become base + 1. False when the stack
  // has no room (nothing written).
  bool WriteOutput(const float* values, int n);

  const float* Arg(int k) const { return stack.data + stack.offsets[base + k]; }
  float* ArgMut(int k) { return stack.data + stack.offsets[base + k]; }
  int Width(int k) const { return stack.widths[base + k]; }
  // The registered function number i, or null.
  TParticleFunction* Registered(int64_t i) const;
  // Empties the stack.
  void Clear() {
    base = top = 0;
    stack.count = 0;
  }

 private:
  float stackData_[kStackFloats + kStackPad] = {};
  uint8_t stackWidths_[TParticleSlots::kMaxSlots + 1] = {};
};

class TParticleFunction {
 public:
  TParticleFunction() = default;
  virtual const char* GetClassName() const { return "TParticleFunction"; }
  virtual bool IsKindOf(TParticleCreator id) const { return id == GetCreator(); }
  virtual ~TParticleFunction() = default;
  virtual void Hook() {}
  // Width in floats of the pushed value for these argument widths; 0 when nothing is pushed.
  virtual uint8_t ResultWidth(uint8_t argCount, const uint8_t* argWidths) = 0;
  // Runs on the context's current arguments; false when they do not fit.
  virtual bool Evaluate(TParticleState* particle, TParticleEvalContext* context) = 0;

  // The base class id.
  static TParticleCreator GetCreator();

  const str& GetName() const { return name_; }
  void SetName(const str& name) { name_ = name; }

 private:
  str name_;
};

// Declares a function class with its name, creator and kind test.
#define TB_PARTICLE_FUNCTION(Class)                                                       \
 public:                                                                                  \
  static TParticleFunction* Create() { return new Class(); }                              \
  const char* GetClassName() const override { return #Class; }                            \
  bool IsKindOf(TParticleCreator id) const override {                                     \
    return id == &Class::Create || TParticleFunction::IsKindOf(id);                       \
  }                                                                                       \
  uint8_t ResultWidth(uint8_t argCount, const uint8_t* argWidths) override;               \
  bool Evaluate(TParticleState* particle, TParticleEvalContext* context) override;

#define TB_DECLARE_PARTICLE_FUNCTION(Class) \
  class Class : public TParticleFunction {  \
    TB_PARTICLE_FUNCTION(Class)             \
  };

TB_DECLARE_PARTICLE_FUNCTION(FAssign)
TB_DECLARE_PARTICLE_FUNCTION(FTimeScale)
TB_DECLARE_PARTICLE_FUNCTION(FExpire)
TB_DECLARE_PARTICLE_FUNCTION(FAge)
TB_DECLARE_PARTICLE_FUNCTION(FVec)
TB_DECLARE_PARTICLE_FUNCTION(FAdd)
TB_DECLARE_PARTICLE_FUNCTION(FDistance)
TB_DECLARE_PARTICLE_FUNCTION(FDebug)
TB_DECLARE_PARTICLE_FUNCTION(FAlpha)
TB_DECLARE_PARTICLE_FUNCTION(FUnm)
TB_DECLARE_PARTICLE_FUNCTION(FVIndex)
TB_DECLARE_PARTICLE_FUNCTION(FIndex)
TB_DECLARE_PARTICLE_FUNCTION(FNewIndex)
TB_DECLARE_PARTICLE_FUNCTION(FLt)
TB_DECLARE_PARTICLE_FUNCTION(FLe)
TB_DECLARE_PARTICLE_FUNCTION(FSub)
TB_DECLARE_PARTICLE_FUNCTION(FMul)
TB_DECLARE_PARTICLE_FUNCTION(FDiv)
TB_DECLARE_PARTICLE_FUNCTION(FRange)
TB_DECLARE_PARTICLE_FUNCTION(FPick)
TB_DECLARE_PARTICLE_FUNCTION(FFade)
TB_DECLARE_PARTICLE_FUNCTION(F2dRadius)
TB_DECLARE_PARTICLE_FUNCTION(F2dRotation)

class FOpenCycle : public TParticleFunction {
  TB_PARTICLE_FUNCTION(FOpenCycle)
 protected:
  bool Step(TParticleEvalContext* context, bool closed);
  uint32_t counter_ = 0;
};

class FClosedCycle : public FOpenCycle {
 public:
  static TParticleFunction* Create() { return new FClosedCycle(); }
  const char* GetClassName() const override { return "FClosedCycle"; }
  bool IsKindOf(TParticleCreator id) const override {
    return id == &FClosedCycle::Create || TParticleFunction::IsKindOf(id);
  }
  bool Evaluate(TParticleState*, TParticleEvalContext* context) override {
    return Step(context, true);
  }
};

// Pushes a constant.
template <class T>
class FPush : public TParticleFunction {
 public:
  explicit FPush(const T& value) : value_(value) {}
  uint8_t ResultWidth(uint8_t, const uint8_t*) override { return kWidth; }
  bool Evaluate(TParticleState*, TParticleEvalContext* context) override {
    return context->WriteOutput(reinterpret_cast<const float*>(&value_), kWidth);
  }
  const T& GetValue() const { return value_; }

 private:
  static constexpr uint8_t kWidth = sizeof(T) / sizeof(float);
  T value_;
};

// A particle member handle: signed 16-bit offset (low half), width (third byte).
class FGetParticleParam : public TParticleFunction {
 public:
  explicit FGetParticleParam(uint32_t handle)
      : offset_(static_cast<int16_t>(handle & 0xFFFF)), width_((handle >> 16) & 0xFF) {}
  uint8_t ResultWidth(uint8_t, const uint8_t*) override { return width_; }
  bool Evaluate(TParticleState* particle, TParticleEvalContext* context) override;
  int GetOffset() const { return offset_; }
  int GetWidth() const { return width_; }

 private:
  int16_t offset_;
  uint8_t width_;
};

// Failure messages of the particle code go here (the process-wide reporter when null).
class TFailure;
TFailure& ParticleFailureReporter();
