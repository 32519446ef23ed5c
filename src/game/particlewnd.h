#pragma once
// Particle effects in windows. A particle_layer, registered under a name, advances and draws
// the particle systems of the GFlyEmitter windows added to it (short bursts that game objects
// launch for a number of layer ticks). TPSimple plays one particle script at a local point;
// TPRoaming adds a second point that wanders inside the window; TPTiedToField keeps its
// point on a point of the playfield; TPVOContoured tests its particles against the outline
// of a visual object. None of them takes input.
#include <memory>
#include <vector>

#include "core/base/random.h"
#include "core/base/vec.h"
#include "core/particles/luaparticlesystem.h"
#include "core/particles/particlefunction.h"
#include "src/game/mobile.h"

class GVObject;
class TScript;
class TWindowManager;

// What the field-tied and roaming effects need of the level view: the playfield's offset and
// scale. The level hub installs it; without one the offset is (0, 0) and the scale 1.
class GParticleFieldView {
 public:
  virtual ~GParticleFieldView() = default;
  virtual TVec2 GetFieldOffset() const = 0;
  virtual float GetFieldScale() const = 0;
};
void SetParticleFieldView(GParticleFieldView* view);
// The level hub's offset and scale (GLogicalMediator), for the game to install.
GParticleFieldView* LevelFieldView();

// A point handed to a particle script ("dLocus", "dRoamLocus"): two floats.
class GLocusFunction : public TParticleFunction {
 public:
  uint8_t ResultWidth(uint8_t, const uint8_t*) override { return 2; }
  bool Evaluate(TParticleState* particle, TParticleEvalContext* context) override;
  void Set(float x, float y) {
    mX = x;
    mY = y;
  }
  float mX = 0;
  float mY = 0;
};

class particle_layerLocus : public GLocusFunction {
 public:
  const char* GetClassName() const override { return "particle_layerLocus"; }
};

class PSimpleLocus : public GLocusFunction {
 public:
  const char* GetClassName() const override { return "PSimpleLocus"; }
};

// "dHitTest": 0 when the particle's position lies over the visual object or one of its
// children, 1 otherwise (also without an object).
class PHitTester : public TParticleFunction {
 public:
  const char* GetClassName() const override { return "PHitTester"; }
  uint8_t ResultWidth(uint8_t, const uint8_t*) override { return 1; }
  bool Evaluate(TParticleState* particle, TParticleEvalContext* context) override;
  GVObject* mObject = nullptr;  // not owned
};

class GFlyEmitter;

// Runs the particle systems of its sources on a 10 ms timer at two thirds of real time.
class particle_layer : public TWindow {
 public:
  particle_layer() = default;
  // Leaves the registry (only when it holds this layer); emitters that render here forget it.
  ~particle_layer() override;

  static TWindow* Create();
  static TClassId GetClassId();
  str GetClassName() const override { return "particle_layer"; }
  bool IsKindOf(TClassId id) const override;

  bool OnAttach() override;
  void Init(TWindowStyle& style) override;
  void Draw() override;
  bool OnTimer() override;

  // Gives the source's system the locus as "dLocus" and the layer script, then lists it.
  void AddSource(GFinishMobileLstnr* source, particle_layerLocus* locus);
  // The source leaves the list (an emitter being destroyed).
  void RemoveSource(GFinishMobileLstnr* source);
  const std::vector<GFinishMobileLstnr*>& Sources() const { return mSources; }

  // The layer registered under the name, or null.
  static particle_layer* FindParticleLayer(const str& name);
  // The milliseconds the sources advance for a tick at now after one at last.
  static unsigned TickStep(unsigned now, unsigned last);

 private:
  std::vector<GFinishMobileLstnr*> mSources;  // not owned
  unsigned mLastTick = 0;
  str mName;
};

class GFlyEmitter : public GFlyWindow, public GSCanMove, public GFinishMobileLstnr {
 public:
  // Hidden until launched; the first emitter binds "CPP_OnPrtInitComplete".
  GFlyEmitter();
  // Unbinds the mover first, leaves its layer; the last emitter unbinds the script function.
  ~GFlyEmitter() override;

  static TWindow* Create();
  static TClassId GetClassId();
  str GetClassName() const override { return "GFlyEmitter"; }
  bool IsKindOf(TClassId id) const override;

  void Init(TWindowStyle& style) override;
  void SetFlyPosition(int x, int y) override;
  void SetStart(float x, float y);
  // Shows the window for steps layer ticks and starts the effect.
  void Launch(int steps);
  // Finds the render layer once and loads the effect script.
  void OnPrtInitComplete();

  void Update(int milliseconds) override;
  void OnMoveFinished() override;
  TLuaParticleSystem* GetParticleSystem() override { return &mSystem; }

  particle_layer* GetRenderLayer() const { return mRenderLayer; }
  const particle_layerLocus& GetLocus() const { return mLocus; }
  const GWndMobile& GetMover() const { return mMover; }
  // The layer is going away.
  void ForgetLayer(particle_layer* layer);
  static const std::vector<GFlyEmitter*>& LiveEmitters();

  float mOffsetX = 0;
  float mOffsetY = 0;

 private:
  void RunParticleScript(const char* text);

  GWndMobile mMover;
  str mScriptName = "particles/particle_fx1.lua";
  str mLayerName = "particle_layer";
  particle_layerLocus mLocus;
  TLuaParticleSystem mSystem;
  particle_layer* mRenderLayer = nullptr;
  TScript* mMainScript = nullptr;
};

class TPSimple : public TWindow {
 public:
  TPSimple() = default;
  static TWindow* Create();
  static TClassId GetClassId();
  str GetClassName() const override { return "TPSimple"; }
  bool IsKindOf(TClassId id) const override;

  void Init(TWindowStyle& style) override;
  void Draw() override;
  bool OnTimer() override;

  TLuaParticleSystem* GetParticleSystem() { return &mSystem; }
  const PSimpleLocus& GetLocus() const { return mLocus; }
  int GetUpdateTime() const { return mUpdateTime; }

 protected:
  PSimpleLocus mLocus;
  TLuaParticleSystem mSystem;
  str mScriptName;
  int mUpdateTime = 16;
};

class TPRoaming : public TPSimple {
 public:
  // The generator is seeded with the application time.
  TPRoaming();
  static TWindow* Create();
  static TClassId GetClassId();
  str GetClassName() const override { return "TPRoaming"; }
  bool IsKindOf(TClassId id) const override;

  void Init(TWindowStyle& style) override;
  bool OnTimer() override;

  // Whether a step c from the roam point is taken in a window of the size.
  static bool AcceptRoamStep(TVec2 roam, TVec2 step, float width, float height, float radius);

  const PSimpleLocus& GetRoamLocus() const { return mRoamLocus; }
  void SetRoamPoint(float x, float y) { mRoamLocus.Set(x, y); }
  TRandom& Random() { return mRandom; }

 private:
  float NextAngle();

  PSimpleLocus mRoamLocus;
  int mTimeToRoam = 1;
  unsigned mLastRoam = 0;
  float mRoamRadius = 1.0f;
  TRandom mRandom;
};

class TPTiedToField : public TPSimple {
 public:
  static TWindow* Create();
  static TClassId GetClassId();
  str GetClassName() const override { return "TPTiedToField"; }
  bool IsKindOf(TClassId id) const override;

  bool OnTimer() override;
  // The field point the effect stays on (the level places field effects).
  void SetFieldPoint(const TVec2& point) { mFieldPoint = point; }

 private:
  TVec2 mFieldPoint{0, 0};
};

class TPVOContoured : public TPSimple {
 public:
  static TWindow* Create();
  static TClassId GetClassId();
  str GetClassName() const override { return "TPVOContoured"; }
  bool IsKindOf(TClassId id) const override;

  void Init(TWindowStyle& style) override;
  // The object whose outline the particles are tested against (null: every point outside).
  void SetVisualObject(GVObject* object);
  PHitTester* GetHitTester() { return mHitTester.get(); }

 private:
  std::unique_ptr<PHitTester> mHitTester;
};

// Registers the six window types under their class names.
void RegisterParticleWindowTypes(TWindowManager* manager);
