/*
 * Shows scripted particle effects in windows, in two ways. A GFlyEmitter lends its system to the
 * particle_layer it names, and that layer's timer advances the system while the layer's Draw draws
 * it. TPSimple and its subclasses own a system and run it on their own timer; a subclass that
 * moves mLocus does so before the base step, so the update reads the new point. Layers and
 * emitters sit in two static registries of unowned pointers, and both destructors undo the links,
 * so either side may go first. An emitter is attached only when Lua calls CPP_OnPrtInitComplete
 * after its layer exists.
 */
#include "src/game/particlewnd.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "core/base/clock.h"
#include "core/gfx/renderfront.h"
#include "core/script/luabind.h"
#include "core/script/script.h"
#include "core/ui/modalwindow.h"
#include "core/ui/windowanim.h"
#include "core/ui/windowmanager.h"
#include "core/ui/windowscript.h"
#include "core/ui/windowstyle.h"
#include "src/game/mediator.h"
#include "src/gv/gvobject.h"

namespace {

constexpr const char* kLayerScript = "particles/particle_fx9.lua";
constexpr const char* kDefaultEffect = "particles/particle_fx1.lua";
constexpr const char* kInitCompleteFunction = "CPP_OnPrtInitComplete";
constexpr float kPi = 3.1415927f;

GParticleFieldView* g_fieldView = nullptr;

// Built on first use, so the registry exists whenever the first layer asks for it. The entries are
// not owned.
std::map<str, particle_layer*>& Layers() {
  static std::map<str, particle_layer*> layers;
  return layers;
}

std::vector<GFlyEmitter*>& Emitters() {
  static std::vector<GFlyEmitter*> emitters;
  return emitters;
}

TVec2 FieldOffset() { return g_fieldView ? g_fieldView->GetFieldOffset() : TVec2(0, 0); }
float FieldScale() { return g_fieldView ? g_fieldView->GetFieldScale() : 1.0f; }

void RequestRedraw() {
  if (TWindowManager* wm = TWindowManager::GetInstance()) wm->Invalidate();
}

void RunIn(TLuaParticleSystem& system, const char* text) {
  if (TScript* script = system.GetScript()) script->DoLuaString(text);
}

// The time of the clock of the window's timer task (the application time without one).
unsigned TimerNow(TWindow* window) {
  TWindowAnim* anim = window->GetAnim();
  return anim ? anim->GetTime() : AppTimeNow();
}

void DrawSystems(const std::vector<TLuaParticleSystem*>& systems) {
  TRenderFront* front = TRenderFront::Existing();
  if (!front || systems.empty()) return;
  // Opens a 2D pass only when none is running and closes only the one it opened, so a caller's
  // pass stays open.
  bool opened = !front->IsIn2d() && front->Begin2d();
  for (TLuaParticleSystem* s : systems) s->DrawAt(TVec3(0, 0, 0));
  if (opened) front->End2d();
}

void OnPrtInitCompleteAll() {
  // Walks a copy and checks each entry against the live list, so an emitter destroyed by an
  // earlier one's callback is skipped and not dereferenced. One created meanwhile waits for the
  // next call.
  std::vector<GFlyEmitter*> emitters = Emitters();
  for (GFlyEmitter* e : emitters) {
    const auto& live = Emitters();
    if (std::find(live.begin(), live.end(), e) != live.end()) e->OnPrtInitComplete();
  }
}

}  // namespace

void SetParticleFieldView(GParticleFieldView* view) { g_fieldView = view; }

GParticleFieldView* LevelFieldView() {
  class TLevelView : public GParticleFieldView {
   public:
    // Asks the mediator at each call, so a changed offset or scale shows without installing the
    // view again.
    TVec2 GetFieldOffset() const override { return GLogicalMediator::Instance().GetFieldOffset(); }
    float GetFieldScale() const override { return GLogicalMediator::Instance().GetScaleInfo(); }
  };
  static TLevelView view;
  return &view;
}

// --- particle functions ----------------------------------------------------------------------

bool GLocusFunction::Evaluate(TParticleState*, TParticleEvalContext* context) {
  const float v[2] = {mX, mY};
  return context->WriteOutput(v, 2);
}

bool PHitTester::Evaluate(TParticleState* particle, TParticleEvalContext* context) {
  float result = 1.0f;
  // The first two floats of the particle are read as its position, so one with less storage is not
  // tested and reports 1.
  if (mObject && particle && particle->Storage() >= 2) {
    TVec2 p(particle->data[0], particle->data[1]);
    if (mObject->HitTest(p, -1)) result = 0.0f;
  }
  return context->WriteOutput(&result, 1);
}

// --- particle_layer --------------------------------------------------------------------------

particle_layer::~particle_layer() {
  auto it = Layers().find(mName);
  // A second layer under a taken name never got an entry, so its end must not remove the first
  // one's.
  if (it != Layers().end() && it->second == this) Layers().erase(it);
  std::vector<GFlyEmitter*> emitters = Emitters();
  // Without this an emitter's destructor would call RemoveSource on a deleted layer.
  for (GFlyEmitter* e : emitters) e->ForgetLayer(this);
}

TWindow* particle_layer::Create() { return new particle_layer(); }
// The address of Create doubles as the class id. IsKindOf compares it and then asks the base
// class, so a TPRoaming also answers to the id of TPSimple.
TClassId particle_layer::GetClassId() { return reinterpret_cast<TClassId>(&particle_layer::Create); }
bool particle_layer::IsKindOf(TClassId id) const { return id == GetClassId() || TWindow::IsKindOf(id); }

bool particle_layer::OnAttach() {
  // Without a modal window mLastTick keeps its value, 0 at first.
  if (TModalWindow* modal = GetModalWindow()) mLastTick = static_cast<unsigned>(modal->GetClock()->GetTime());
  return true;
}

void particle_layer::Init(TWindowStyle& style) {
  mName = style.GetString("name", str());
  // The first layer keeps the name. A later one still ticks and draws its sources, but
  // FindParticleLayer does not return it, even after the first is destroyed.
  if (Layers().find(mName) == Layers().end()) Layers()[mName] = this;
  SetTimer(10, true, true, false);
}

unsigned particle_layer::TickStep(unsigned now, unsigned last) {
  // The unsigned difference stays right when the clock wraps past its maximum. A long gap is
  // replaced by 16 and not cut to 150, so effects do not jump after a stall: 600 ms would give 400
  // and gives 16.
  unsigned dt = (2u * (now - last)) / 3u;
  return dt > 150 ? 16 : dt;
}

bool particle_layer::OnTimer() {
  RequestRedraw();
  unsigned now = TimerNow(this);
  unsigned dt = TickStep(now, mLastTick);
  mLastTick = now;
  // A source removed during the walk is not visited again.
  for (size_t i = 0; i < mSources.size(); ++i) {
    GFinishMobileLstnr* source = mSources[i];
    source->Update(static_cast<int>(dt));
    // When a source leaves the list in its own Update, the next one slides into slot i, and
    // stepping back lets the loop visit it. At i = 0 the index wraps to its maximum and ++i brings
    // it back to 0.
    if (i < mSources.size() && mSources[i] != source) --i;
  }
  return true;
}

void particle_layer::Draw() {
  std::vector<TLuaParticleSystem*> systems;
  for (GFinishMobileLstnr* s : mSources) {
    if (TLuaParticleSystem* p = s->GetParticleSystem()) systems.push_back(p);
  }
  DrawSystems(systems);
}

void particle_layer::AddSource(GFinishMobileLstnr* source, particle_layerLocus* locus) {
  if (!source) return;
  if (TLuaParticleSystem* system = source->GetParticleSystem()) {
    // Registered before the script loads, so the script can refer to dLocus while it runs. The
    // gActive line comes last and leaves the source quiet, whatever the layer script has set.
    system->RegisterFunction("dLocus", locus);
    system->LoadScript(kLayerScript);
    RunIn(*system, "gActive = false;");
  }
  // The list accepts duplicates, and a source listed twice would advance twice per tick.
  // OnPrtInitComplete prevents that by attaching only while mRenderLayer is null.
  mSources.push_back(source);
}

void particle_layer::RemoveSource(GFinishMobileLstnr* source) {
  mSources.erase(std::remove(mSources.begin(), mSources.end(), source), mSources.end());
}

particle_layer* particle_layer::FindParticleLayer(const str& name) {
  auto it = Layers().find(name);
  return it == Layers().end() ? nullptr : it->second;
}

// --- GFlyEmitter -----------------------------------------------------------------------------

GFlyEmitter::GFlyEmitter() {
  mMover.Bind(this, this);
  // One binding serves all emitters, so only the first live one makes it. The others copy the
  // script pointer, so whichever is destroyed last can unbind.
  if (Emitters().empty()) {
    TWindowManager* wm = TWindowManager::GetInstance();
    mMainScript = wm ? wm->GetScript() : nullptr;
    if (mMainScript) LuaBindFunction(mMainScript->GetState(), kInitCompleteFunction, &OnPrtInitCompleteAll);
  } else {
    mMainScript = Emitters().front()->mMainScript;
  }
  // Listed only now, because the empty() test above decides who binds.
  Emitters().push_back(this);
}

GFlyEmitter::~GFlyEmitter() {
  // The mover must not call back into this half-destroyed emitter.
  mMover.Unbind();
  if (mRenderLayer) mRenderLayer->RemoveSource(this);
  auto& emitters = Emitters();
  emitters.erase(std::remove(emitters.begin(), emitters.end(), this), emitters.end());
  if (emitters.empty()) {
    TWindowManager* wm = TWindowManager::GetInstance();
    // The stored pointer is compared with the manager's current script before it is used, because
    // the script may have been replaced or taken down since the binding.
    if (mMainScript && wm && wm->GetScript() == mMainScript)
      LuaUnbind(mMainScript->GetState(), kInitCompleteFunction);
  }
}

TWindow* GFlyEmitter::Create() { return new GFlyEmitter(); }
TClassId GFlyEmitter::GetClassId() { return reinterpret_cast<TClassId>(&GFlyEmitter::Create); }
bool GFlyEmitter::IsKindOf(TClassId id) const { return id == GetClassId() || TWindow::IsKindOf(id); }

const std::vector<GFlyEmitter*>& GFlyEmitter::LiveEmitters() { return Emitters(); }

void GFlyEmitter::Init(TWindowStyle& style) {
  TWindow::Init(style);
  mScriptName = style.GetString("FX_fly", kDefaultEffect);
  mLayerName = style.GetString("RenderTo", "particle_layer");
}

void GFlyEmitter::RunParticleScript(const char* text) { RunIn(mSystem, text); }

// Each call switches the effect off first. While no layer is found mRenderLayer stays null and the
// next call searches again; once it is set, later calls end there.
void GFlyEmitter::OnPrtInitComplete() {
  RunParticleScript("gActive = false;");
  if (mRenderLayer) return;
  if (particle_layer* layer = particle_layer::FindParticleLayer(mLayerName)) {
    mRenderLayer = layer;
    mLocus.Set(static_cast<float>(GetRect().left), static_cast<float>(GetRect().top));
    layer->AddSource(this, &mLocus);
  }
  // Runs after AddSource, so the effect script comes after the layer script and can replace what
  // that one defined. It also loads when no layer was found.
  mSystem.LoadScript(mScriptName);
  if (TWindow* image = FindChild("FlyEmitter_Img", -1)) image->SetWindowFlags(0);
}

void GFlyEmitter::SetStart(float x, float y) {
  mLocus.Set(x, y);
  // The mover keeps the raw point and calls back into SetFlyPosition, which replaces the locus set
  // above with the whole-number position plus the offset.
  mMover.SetPosition(x, y);
}

void GFlyEmitter::SetFlyPosition(int x, int y) {
  // The locus, the GSCanMove position and the window all take the offset point: mOffsetX = 5 and x
  // = 10 put them at 15. MoveTo gets it with the fraction cut off.
  mLocus.Set(mOffsetX + static_cast<float>(x), mOffsetY + static_cast<float>(y));
  GSCanMove::SetPosition(mLocus.mX, mLocus.mY);
  MoveTo(static_cast<int>(mLocus.mX), static_cast<int>(mLocus.mY));
}

void GFlyEmitter::Launch(int steps) {
  mMover.Start(nullptr, static_cast<float>(steps));
  RunParticleScript("gActive = true;");
}

void GFlyEmitter::Update(int milliseconds) {
  // The mover steps once per layer tick whatever the milliseconds, so Launch counts ticks and not
  // time. If this step ends the launch, OnMoveFinished has already set gActive to false when the
  // system updates.
  mMover.Step();
  mSystem.Update(milliseconds);
}

void GFlyEmitter::OnMoveFinished() {
  RunParticleScript("gActive = false;");
  // Clears only the visible bit. The emitter stays in its layer's list, so its system is still
  // updated and drawn, and it can be launched again.
  SetWindowFlags(GetFlags() & ~kFlagVisible);
}

void GFlyEmitter::ForgetLayer(particle_layer* layer) {
  // A dying layer calls this on every live emitter, so those attached to another layer must keep
  // theirs.
  if (mRenderLayer == layer) mRenderLayer = nullptr;
}

// --- TPSimple and its family -----------------------------------------------------------------

TWindow* TPSimple::Create() { return new TPSimple(); }
TClassId TPSimple::GetClassId() { return reinterpret_cast<TClassId>(&TPSimple::Create); }
bool TPSimple::IsKindOf(TClassId id) const { return id == GetClassId() || TWindow::IsKindOf(id); }

void TPSimple::Init(TWindowStyle& style) {
  mScriptName = style.GetString("FX_fly", kDefaultEffect);
  // Must precede LoadScript so that the script can refer to dLocus. Evaluate reads the point when
  // it is called, so later Set calls need no new registration.
  mSystem.RegisterFunction("dLocus", &mLocus);
  mSystem.LoadScript(mScriptName);
  mLocus.Set(static_cast<float>(style.GetInt("FX_LocalPos_X", 0)),
             static_cast<float>(style.GetInt("FX_LocalPos_Y", 0)));
  mUpdateTime = style.GetInt("update_time", 16);
  bool playOnShow = style.GetBool("PlayFX_OnShow", false);
  SetTimer(mUpdateTime, true, true, false);
  // Prefers the script's own Start or End and falls back to the gActive switch. It has to follow
  // LoadScript, which is what defines those functions.
  RunIn(mSystem, playOnShow ? "if(Start) then Start(); else gActive = true; end;"
                            : "if(End) then End(); else gActive = false; end;");
}

bool TPSimple::OnTimer() {
  RequestRedraw();
  // Advances by the fixed period and not by the time elapsed, so the effect slows down with slow
  // frames.
  mSystem.Update(mUpdateTime);
  return true;
}

void TPSimple::Draw() { DrawSystems({&mSystem}); }

TPRoaming::TPRoaming() { mRandom.Seed(AppTimeNow()); }

TWindow* TPRoaming::Create() { return new TPRoaming(); }
TClassId TPRoaming::GetClassId() { return reinterpret_cast<TClassId>(&TPRoaming::Create); }
bool TPRoaming::IsKindOf(TClassId id) const { return id == GetClassId() || TPSimple::IsKindOf(id); }

float TPRoaming::NextAngle() {
  // Dividing by 2^32 turns the random number into a fraction of a full turn: 2147483648 gives 0.5
  // and so pi.
  return static_cast<float>(mRandom.NextUInt32() / 4294967296.0) * 2.0f * kPi;
}

void TPRoaming::Init(TWindowStyle& style) {
  // TPSimple::Init loads the script, so the second locus has to be registered before it.
  mSystem.RegisterFunction("dRoamLocus", &mRoamLocus);
  TPSimple::Init(style);
  mTimeToRoam = static_cast<int>(style.GetNumber("time_to_roam", 1));
  mRoamRadius = static_cast<float>(style.GetNumber("roam_radius", 1.0));
  // The radius is half the smaller side. The circle is centred on mLocus, which TPSimple::Init has
  // just set.
  float r = std::min(GetWidth() / 2.0f, GetHeight() / 2.0f);
  float a = NextAngle();
  mRoamLocus.Set(mLocus.mX + r * std::cos(a), mLocus.mY + r * std::sin(a));
}

bool TPRoaming::AcceptRoamStep(TVec2 roam, TVec2 step, float width, float height, float radius) {
  // Works from the window's centre: (dx, dy) is the offset now and (nx, ny) the offset after the
  // step. Squared lengths are enough to compare the two.
  const float dx = roam.x - width / 2, dy = roam.y - height / 2;
  const float d2 = dx * dx + dy * dy;
  const float nx = dx + step.x, ny = dy + step.y;
  const float n2 = nx * nx + ny * ny;
  const float cx = roam.x + step.x, cy = roam.y + step.y;
  const bool inside = cx > 0 && cx < width && cy > 0 && cy < height;
  // A step may end outside, edges included, only if it comes closer to the centre, so a point that
  // is already outside can still return.
  if (!inside && n2 >= d2) return false;
  const float lim = 0.375f * std::min(width, height);
  // Within lim of the centre a step outward is taken at once. Other steps there go on to the last
  // test, which they fail, as the distance is too short.
  if (d2 < lim * lim && n2 > d2) return true;
  // The cross product is distance times step length times the sine of the angle between them. As
  // the step is radius long, this asks for distance times sine of at least lim, which favours
  // steps around the centre over steps straight in or out.
  return std::fabs(dx * step.y - dy * step.x) >= lim * radius;
}

bool TPRoaming::OnTimer() {
  const TVec2 offset = FieldOffset();
  const float w = static_cast<float>(GetWidth()), h = static_cast<float>(GetHeight());
  // Window centre less the window's corner and the field offset: width 200, left 30 and offset 25
  // give 100 - 55 = 45.
  mLocus.Set(w / 2 - (static_cast<float>(GetRect().left) + offset.x),
             h / 2 - (static_cast<float>(GetRect().top) + offset.y));
  TPSimple::OnTimer();
  unsigned now = TimerNow(this);
  // More than mTimeToRoam must have passed, so a value of 1 needs 2 ms.
  if (now - mLastRoam <= static_cast<unsigned>(mTimeToRoam)) return true;
  float a = NextAngle();
  TVec2 step(mRoamRadius * std::cos(a), mRoamRadius * std::sin(a));
  TVec2 roam(mRoamLocus.mX, mRoamLocus.mY);
  // A refused step leaves mLastRoam alone, so the next tick tries a new angle without another
  // wait.
  if (!AcceptRoamStep(roam, step, w, h, mRoamRadius)) return true;
  mRoamLocus.Set(roam.x + step.x, roam.y + step.y);
  mLastRoam = now;
  return true;
}

TWindow* TPTiedToField::Create() { return new TPTiedToField(); }
TClassId TPTiedToField::GetClassId() { return reinterpret_cast<TClassId>(&TPTiedToField::Create); }
bool TPTiedToField::IsKindOf(TClassId id) const { return id == GetClassId() || TPSimple::IsKindOf(id); }

bool TPTiedToField::OnTimer() {
  const TVec2 offset = FieldOffset();
  const float z = FieldScale();
  // Only the field point is scaled; the window's corner and the field offset are taken off
  // afterwards.
  mLocus.Set(mFieldPoint.x * z - (static_cast<float>(GetRect().left) + offset.x),
             mFieldPoint.y * z - (static_cast<float>(GetRect().top) + offset.y));
  return TPSimple::OnTimer();
}

TWindow* TPVOContoured::Create() { return new TPVOContoured(); }
TClassId TPVOContoured::GetClassId() { return reinterpret_cast<TClassId>(&TPVOContoured::Create); }
bool TPVOContoured::IsKindOf(TClassId id) const { return id == GetClassId() || TPSimple::IsKindOf(id); }

void TPVOContoured::Init(TWindowStyle& style) {
  // Init and SetVisualObject may come in either order, and whichever is first creates and
  // registers the tester. Here that must happen before TPSimple::Init loads the script.
  if (!mHitTester) {
    mHitTester = std::make_unique<PHitTester>();
    mSystem.RegisterFunction("dHitTest", mHitTester.get());
  }
  TPSimple::Init(style);
}

void TPVOContoured::SetVisualObject(GVObject* object) {
  if (!mHitTester) {
    mHitTester = std::make_unique<PHitTester>();
    mSystem.RegisterFunction("dHitTest", mHitTester.get());
  }
  // Evaluate calls into this object for the particles it tests, so set null before the object is
  // destroyed.
  mHitTester->mObject = object;
}

void RegisterParticleWindowTypes(TWindowManager* manager) {
  if (!manager) return;
  manager->RegisterWindowType("particle_layer", &particle_layer::Create);
  manager->RegisterWindowType("GFlyEmitter", &GFlyEmitter::Create);
  manager->RegisterWindowType("TPSimple", &TPSimple::Create);
  manager->RegisterWindowType("TPRoaming", &TPRoaming::Create);
  manager->RegisterWindowType("TPTiedToField", &TPTiedToField::Create);
  manager->RegisterWindowType("TPVOContoured", &TPVOContoured::Create);
}
