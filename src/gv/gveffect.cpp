/*
 * Creates effects by type name, keeps them in containers and runs the started ones phase by phase.
 * CreateItem asks the registry for an instance and loads it; StartOne then enters it in the phase
 * lists its targets name and in the running list, which Run walks while effects may change it.
 * Each effect's runner_ and running_ mirror those lists, so a destroyed effect can take itself out
 * through Forget. An effect needs a bound object before StartTimer can find a task list.
 */
#include "src/gv/gveffect.h"

#include <algorithm>

#include "core/files/xml.h"
#include "core/ui/modalwindow.h"
#include "core/ui/windowhost.h"
#include "src/gv/gvgameeffects.h"
#include "src/gv/gvinterpolators.h"
#include "src/gv/gvmanager.h"
#include "src/gv/gvobject.h"
#include "src/gv/gvxml.h"

// --- timers ---

GVEffectTimer::~GVEffectTimer() {
  // effect_ is null after Detach, so a task that outlives its effect touches nothing. Otherwise
  // clearing timer_ lets a later StartTimer make a new task.
  if (effect_ && effect_->timer_ == this) effect_->timer_ = nullptr;
}

bool GVEffectTimer::Step() {
  if (!effect_) return false;
  effect_->Tick(this);
  // True even when Tick has deleted the effect: its destructor detached this task, and the next
  // firing ends it.
  return true;
}

TTaskList* GVTaskListFor(const GVObject* object) {
  GVManager* manager = object ? object->GetManager(0) : nullptr;
  if (!manager) return nullptr;
  if (TModalWindow* modal = manager->GetModal()) return modal->GetTaskList();
  TWindowHost* host = GetWindowHost();
  return host ? host->GetFrameTaskList() : nullptr;
}

// --- the effect ---

GVEffect::~GVEffect() {
  // The derived part is already gone here, so Forget only compares and unlinks pointers. runner_
  // is also set for a stopped effect that is still saved.
  if (runner_) runner_->Forget(this);
  if (timer_) timer_->Detach();
}

bool GVEffect::Load(TXmlNode* element, GVBase* owner) {
  (void)owner;
  if (!element) return false;
  targets = GetIntAttr(element, "targets", kUpdate);
  enabled = GetBoolAttr(element, "enable", true);
  id = element->GetAttribute("id");
  return true;
}

GVBase* GVEffect::CopyTo(GVBase* target) {
  auto* t = dynamic_cast<GVEffect*>(target);
  if (!t) return nullptr;
  t->id = id;
  t->enabled = enabled;
  t->targets = targets;
  return t;
}

bool GVEffect::StartTimer(int ms) {
  // An existing timer is only rescheduled and stays on its first task list, even if bound has
  // changed since.
  if (!timer_) {
    TTaskList* list = GVTaskListFor(bound);
    if (!list) return false;
    timer_ = new GVEffectTimer(this);
    list->Add(timer_);
  }
  timer_->SetTimer(ms, true, true, false);
  return true;
}

void GVEffect::StopTimer() {
  if (timer_) timer_->Stop();
}

// --- the registry ---

GVEffectRegistry& GVEffectRegistry::Instance() {
  static GVEffectRegistry registry;
  return registry;
}

GVEffectRegistry::GVEffectRegistry() {
  // Passes itself, because Instance() is still constructing the static here and calling it from
  // the registration would re-enter that initialisation.
  GVRegisterGameEffects(*this);
  GVRegisterInterpolators(*this);
}

bool GVEffectRegistry::Register(const str& name, Creator creator) {
  creators_[name] = std::move(creator);
  return true;
}

GVEffect* GVEffectRegistry::Create(const str& name) const {
  auto it = creators_.find(name);
  // An empty creator counts as an unknown name; calling it would throw.
  return it == creators_.end() || !it->second ? nullptr : it->second();
}

// --- containers ---

bool GVCustomEffects::Load(TXmlNode* element, GVBase* loader) {
  // Set before the items load: CreateItem gives this container to the effect's Load, where
  // GetParent must already answer.
  owner = loader;
  return GVConteiner::Load(element, loader);
}

GVBase* GVCustomEffects::CopyTo(GVBase* target) {
  auto* t = dynamic_cast<GVCustomEffects*>(target);
  if (!t || !GVConteiner::CopyTo(t)) return nullptr;
  t->owner = owner;
  return t;
}

GVEffect* GVCustomEffects::CreateItem(TXmlNode* element) {
  GVEffect* effect = GVEffectRegistry::Instance().Create(element->GetName());
  if (!effect) return nullptr;
  if (effect->Load(element, this)) return effect;
  delete effect;
  return nullptr;
}

GVEffect* GVCustomEffects::CloneItem(GVEffect* item) {
  GVEffect* effect = GVEffectRegistry::Instance().Create(item->GetTypeName());
  if (!effect) return nullptr;
  if (item->CopyTo(effect)) return effect;
  delete effect;
  return nullptr;
}

bool GVCustomEffects::BindAll(GVObject* object) {
  // Collected instead of returned at the first true, so the later effects are bound too.
  bool any = false;
  for (GVEffect* e : items_)
    if (e->Bind(object)) any = true;
  return any;
}

GVEffect* GVCustomEffects::FindByType(const str& typeName) const {
  for (GVEffect* e : items_)
    if (e->GetTypeName() == typeName) return e;
  return nullptr;
}

int GVCustomEffects::IndexOf(const GVEffect* effect) const {
  for (size_t i = 0; i < items_.size(); ++i)
    if (items_[i] == effect) return static_cast<int>(i);
  return -1;
}

// --- the running set ---

namespace {

bool Holds(const std::vector<GVEffect*>& list, const GVEffect* e) {
  return std::find(list.begin(), list.end(), e) != list.end();
}

void Erase(std::vector<GVEffect*>& list, const GVEffect* e) {
  list.erase(std::remove(list.begin(), list.end(), e), list.end());
}

}  // namespace

GVEffects::~GVEffects() {
  // Effects of states outlive nothing here, but they must not call back into this set.
  for (auto* list : {&active_, &saved_})
    for (GVEffect* e : *list)
      if (e->runner_ == this) {
        e->runner_ = nullptr;
        e->running_ = false;
      }
  // Comes after the links are cut, so own effects destroyed from here on do not call Forget on
  // this set.
  ClearItems(true);
}

std::vector<GVEffect*>* GVEffects::ListFor(int bit) {
  switch (bit) {
    case GVEffect::kUpdate: return &update_;
    case GVEffect::kDraw: return &draw_;
    case GVEffect::kFrame: return &frame_;
    case GVEffect::kApply: return &apply_;
    // Takes every other value, combined bits included: 3 gives the running list, not the update
    // and draw lists joined.
    default: return &active_;
  }
}

const std::vector<GVEffect*>& GVEffects::List(int phase) const {
  return *const_cast<GVEffects*>(this)->ListFor(phase);
}

// Derives both links from the lists, so it must run after they change. An effect held by saved_
// alone is not running but keeps runner_, and its destructor can still remove it.
void GVEffects::Track(GVEffect* e) {
  e->running_ = Holds(active_, e);
  e->runner_ = e->running_ || Holds(saved_, e) ? this : nullptr;
}

void GVEffects::Forget(GVEffect* e) {
  for (auto* list : {&update_, &draw_, &frame_, &apply_, &active_, &saved_}) Erase(*list, e);
  ++changes_;
  e->runner_ = nullptr;
  e->running_ = false;
}

bool GVEffects::StartOne(GVEffect* e) {
  if (!e || e->running_) return false;
  // Running in another object's set: that one keeps it.
  if (e->runner_ && e->runner_ != this) return false;
  if (!e->Start()) return false;
  // One entry per set bit: targets 10 (2 + 8) joins draw_ and apply_. With targets 0 the effect is
  // in active_ alone and only ticks.
  for (int bit : {GVEffect::kUpdate, GVEffect::kDraw, GVEffect::kFrame, GVEffect::kApply})
    if (e->targets & bit) ListFor(bit)->push_back(e);
  active_.push_back(e);
  ++changes_;
  Track(e);
  return true;
}

bool GVEffects::StopOne(GVEffect* e) {
  if (!e || !e->running_ || e->runner_ != this) return false;
  if (!e->Stop()) return false;
  // Out of every phase list, whatever its targets say now.
  for (auto* list : {&update_, &draw_, &frame_, &apply_, &active_}) Erase(*list, e);
  ++changes_;
  Track(e);
  return true;
}

void GVEffects::StartEffect(int index) { StartOne(GetItem(index)); }

void GVEffects::StopEffect(int index) { StopOne(GetItem(index)); }

void GVEffects::StartAll(GVCustomEffects* effects) {
  if (!effects) effects = this;
  // A copy, so that a Start which adds items to the container does not invalidate the loop.
  std::vector<GVEffect*> items = effects->Items();
  for (GVEffect* e : items) StartOne(e);
}

void GVEffects::StopAll(GVCustomEffects* effects) {
  if (!effects) effects = this;
  std::vector<GVEffect*> items = effects->Items();
  for (GVEffect* e : items) StopOne(e);
}

void GVEffects::SaveActive() {
  std::vector<GVEffect*> old;
  old.swap(saved_);
  saved_ = active_;
  // The old list needs tracking too: with saved {a} and active {b}, a loses its link here while b
  // keeps it.
  for (GVEffect* e : old) Track(e);
  for (GVEffect* e : saved_) Track(e);
}

void GVEffects::ResumeSaved() {
  std::vector<GVEffect*> saved = saved_;
  // Looks at the live list again, since an earlier Start may have destroyed an effect of the copy.
  // Effects still running are turned away by StartOne without being asked.
  for (GVEffect* e : saved)
    if (Holds(saved_, e)) StartOne(e);
}

template <class F>
void GVEffects::Run(std::vector<GVEffect*>& list, F&& call) {
  // An effect may start or stop effects (a spline that changes the state): after a change
  // the pass goes on after the effect just run, or at its old place when it left the list.
  for (size_t i = 0; i < list.size(); ++i) {
    GVEffect* e = list[i];
    unsigned before = changes_;
    if (!call(e)) return;
    // Take {a, b, c} with b running at index 1. If b stops a, the list is {b, c}, b is found at 0
    // and c follows. If b stops itself, the list is {a, c}, i drops to 0 and the loop's step lands
    // on c.
    if (changes_ != before) {
      auto it = std::find(list.begin(), list.end(), e);
      if (it != list.end())
        i = static_cast<size_t>(it - list.begin());
      else
        --i;  // wraps below 0; the loop's step brings it back
    }
  }
}

bool GVEffects::TickAll(TAnimTask* caller) {
  Run(active_, [caller](GVEffect* e) {
    e->Tick(caller);
    return true;
  });
  return true;
}

bool GVEffects::RunUpdate(const TDrawSpec& spec) {
  bool all = true;
  // The assigned value is also the lambda's answer, so the first false is kept in all and ends the
  // pass. With an empty list all stays true.
  Run(update_, [&](GVEffect* e) { return all = e->Update(spec); });
  return all;
}

void GVEffects::RunDraw(const TDrawSpec& spec) {
  Run(draw_, [&](GVEffect* e) {
    e->Draw(spec);
    return true;
  });
}

void GVEffects::RunFrameChanged(int previousFrame) {
  Run(frame_, [&](GVEffect* e) {
    e->OnFrameChanged(previousFrame);
    return true;
  });
}

void GVEffects::RunApply(GVData& data) {
  Run(apply_, [&](GVEffect* e) {
    e->Apply(data);
    return true;
  });
}
