/*
 * Loads visual objects from XML, copies them, links them to parents and managers, plays their
 * states and recomputes the data they are drawn with. Load fills an object and CopyTo makes
 * another from it; Attach then registers the copy, sets its parent and brings it into a state.
 * From there the timer calls Tick, which moves the frame position on through SetFrame until
 * EndOfSequence repeats the state or enters the pending one. Entering a state marks the effective
 * data dirty, and UpdateVisual later rebuilds it from a dirty ancestor down, handing results to
 * the children according to their link.
 */
#include "src/gv/gvobject.h"

#include <algorithm>

#include "core/base/debuglog.h"
#include "core/files/xml.h"
#include "src/gv/gvchilds.h"
#include "src/gv/gveffect.h"
#include "src/gv/gvfactory.h"
#include "src/gv/gvhittest.h"
#include "src/gv/gvmanager.h"
#include "src/gv/gvstates.h"
#include "src/gv/gvtextures.h"
#include "src/gv/gvxml.h"
#include "src/gv/statenames.h"

GVObject::GVObject() : GVData(kGVKindObject) {}

// Leaves the managers and the parent's child list before freeing what it owns. RemoveFromManager
// erases the entry it is given, which is what ends the loop. The timer is detached, not deleted,
// because its task list does the deleting.
GVObject::~GVObject() {
  while (!managers.empty()) RemoveFromManager(managers.front(), false);
  if (parent && parent->children) parent->children->Remove(this);
  delete drawSpec;
  delete states;
  delete children;
  delete effects;
  if (timer) {
    timer->Detach();
    timer = nullptr;
  }
}

GVBase* GVObject::GetParent() { return parent; }
const GVBase* GVObject::GetParent() const { return parent; }

bool GVObject::Load(TXmlNode* element, GVBase* owner) {
  if (!descData.Load(element, owner)) return false;
  // The parent is set just for the time of loading, so that LoadHitTester can read the parent's
  // tester through it. It is cleared again before the end, which leaves a loaded object without a
  // parent until SetParent.
  parent = nullptr;
  if (owner && owner->GetKind() == kGVKindObject) parent = static_cast<GVObject*>(owner);
  if (owner && owner->GetKind() == kGVKindChilds) parent = static_cast<GVChilds*>(owner)->owner;
  id = element->GetAttribute("id");
  params.Clear();
  params.Load(element->FindChild("params"), this);
  GVFactory& factory = GVFactory::Instance();
  textures = factory.LoadTextures(element->FindChild("images"), this);
  // Frames are cut from textures, so without a texture list there are none, and then no states are
  // made below either.
  frames = textures ? factory.LoadFrames(element->FindChild("framelist"), this) : nullptr;
  // A frame whose image is missing is logged but stays in the list; DrawFrame skips it when it
  // finds no texture.
  if (frames)
    for (GVFrame* f : frames->Items())
      if (!textures->GetItem(f->textureIndex))
        LogPrintf("GV: frame %d of \"%s\" uses image %d of %d; it is not drawn", f->index, id.CStr(),
                  f->textureIndex, textures->GetCount());
  // This must come before the children load: a child without its own hit_test takes the type name
  // of this object's tester.
  LoadHitTester(element);

  delete children;
  children = new GVChilds();
  TXmlNode* objects = element->FindChild("objects");
  bool anyChild = objects && children->Load(objects, this);
  children->owner = this;
  str exportText = element->GetAttribute("export");
  if (!exportText.IsEmpty() && children->AddExported(exportText)) anyChild = true;
  // An empty container is not kept, so a null pointer stands for "no children" in the other
  // methods.
  if (!anyChild || children->GetCount() == 0) {
    delete children;
    children = nullptr;
  }
  delete effects;
  effects = nullptr;
  if (TXmlNode* e = element->FindChild("effects")) {
    effects = new GVEffects();
    effects->Load(e, this);
  }
  delete states;
  states = nullptr;
  if (frames) {
    states = new GVStates(frames->GetCount(), this);
    states->Load(element->FindChild("states"), this);
  }
  link = GetIntAttr(element, "link", 2);
  parent = nullptr;
  return frames != nullptr || children != nullptr;
}

// An empty hit_test means "default" for an object without a parent; a child takes its parent's
// type, or "none" when the parent has no tester. The object gets its own tester of that type, and
// one that refuses to attach is deleted, which leaves hitTester null and the object impossible to
// hit.
void GVObject::LoadHitTester(TXmlNode* element) {
  str name = element->GetAttribute("hit_test");
  if (name.IsEmpty()) {
    if (!parent)
      name = "default";
    else
      name = parent->hitTester ? parent->hitTester->GetTypeName() : str("none");
  }
  hitTester.reset();
  GVHitTester* tester = GVHitTesterRegistry::Instance().Create(name);
  if (!tester) return;
  if (tester->Attach(this))
    hitTester.reset(tester);
  else
    delete tester;
}

bool GVObject::Save(TXmlNode* element) {
  if (!descData.Save(element)) return false;
  if (params.GetCount() > 0) {
    TXmlNode* p = element->FindChild("params");
    if (!p) p = element->AddChild("params");
    params.Save(p);
  } else {
    element->RemoveChild(element->FindChild("params"));
  }
  element->SetAttribute("id", id);
  // A list taken over from a parent belongs to that parent, so only the object that loaded it
  // touches the "images" element.
  if (textures && textures->GetParent() == this)
    SaveContainerElement(element, "images", textures.get(), textures->GetCount());
  SaveContainerElement(element, "framelist", frames.get(), frames ? frames->GetCount() : 0);
  if (children) {
    // The ids of the exported children are joined with semicolons, so two of them, a and b, are
    // written as "a;b".
    str ids;
    for (GVObject* e : children->exported) {
      if (!ids.IsEmpty()) ids += ";";
      ids += e->id;
    }
    if (!ids.IsEmpty()) element->SetAttribute("export", ids);
    TXmlNode* objects = element->FindChild("objects");
    if (!objects) objects = element->AddChild("objects");
    children->Save(objects);
  }
  SaveContainerElement(element, "effects", nullptr, 0);
  SaveContainerElement(element, "states", states, states ? states->GetCount() : 0);
  SetIntAttr(element, "link", link, 2);
  return true;
}

// Frames, textures and the hit tester are shared through their pointers, while states, effects and
// the child container are made anew and must be given the copy as their owner. The state is
// entered last because it needs the copied states and effects. A source that plays nothing passes
// key 0, so its copy ends up in "any" if it has that state and otherwise stays without one.
GVBase* GVObject::CopyTo(GVBase* target) {
  if (!target || target->GetKind() != kGVKindObject || !GVData::CopyTo(target)) return nullptr;
  auto* t = static_cast<GVObject*>(target);
  t->descData.Assign(descData);
  t->link = link;
  t->frames = frames;
  t->textures = textures;
  t->id = id;
  GVFactory& factory = GVFactory::Instance();
  delete t->children;
  t->children = factory.CopyChildren(children);
  if (t->children) t->children->owner = t;
  delete t->effects;
  t->effects = factory.CopyEffects(effects);
  if (t->effects) t->effects->owner = t;
  delete t->states;
  t->states = factory.CopyStates(states);
  if (t->states) {
    t->states->owner = t;
    t->states->frameCount = states->frameCount;
  }
  params.CopyTo(&t->params);
  t->hitTester = hitTester;
  t->SetState(GetCurrentStateKey(), true, 0, false);
  return t;
}

// --- attaching and parenting ---

bool GVObject::Attach(GVManager* manager, GVObject* newParent, bool enterNormal) {
  AddToManager(manager, false);
  SetParent(newParent);
  if (effects) effects->BindAll(this);
  if (states) states->BindEffects(this);
  if (states && enterNormal) {
    SetOwnState(DefaultStateKey(), true, 0, false);
  } else {
    EnsureTimer();
    UpdateVisual();
  }
  if (children) children->Instantiate(manager, this, enterNormal);
  return true;
}

void GVObject::SetParent(GVObject* newParent) {
  if (parent && parent->children) parent->children->Remove(this);
  parent = newParent;
  if (parent && parent->children) parent->children->Add(this);
  effective.Combine(fromParent);
  fromParent.ClearDirty();
}

// Children are visited even when this object is already registered, and a second registration with
// the same manager is ignored.
void GVObject::AddToManager(GVManager* manager, bool withChildren) {
  if (!manager) return;
  if (withChildren && children)
    for (GVObject* c : children->Items()) c->AddToManager(manager, true);
  if (std::find(managers.begin(), managers.end(), manager) != managers.end()) return;
  managers.push_back(manager);
  manager->Register(this);
}

void GVObject::RemoveFromManager(GVManager* manager, bool withChildren) {
  if (withChildren && children)
    for (GVObject* c : children->Items()) c->RemoveFromManager(manager, true);
  auto it = std::find(managers.begin(), managers.end(), manager);
  if (!manager || it == managers.end()) return;
  managers.erase(it);
  manager->Unregister(this);
}

GVManager* GVObject::GetManager(int n) const {
  return n >= 0 && n < static_cast<int>(managers.size()) ? managers[static_cast<size_t>(n)] : nullptr;
}

// --- effective data ---

bool GVObject::IsDirty() const {
  if (dirty || descData.dirty || effective.dirty) return true;
  if (GVState* s = GetCurrentState())
    if (s->dirty) return true;
  return parent && parent->dirty;
}

void GVObject::UpdateVisual() {
  GVObject* start = this;
  while (start->parent && start->parent->IsDirty()) start = start->parent;
  start->UpdateHere();
  // An object that its ancestors do not hand anything to still needs its own pass.
  if (start != this && IsDirty()) UpdateHere();
}

// Gives the children of one link stage the effective data and matrix as they stand at that moment.
// With a run-time deltaX of 7 and a description deltaX of 100, a link 1 child moves by 7 and a
// link 2 child by 107. Link 0 matches no stage, so such a child does not follow. UpdateMatrix runs
// once, for the first matching child, and also makes sure that drawSpec exists.
void GVObject::HandDown(int stage) {
  if (!children) return;
  bool first = true;
  for (GVObject* c : children->Items()) {
    if (c->link != stage) continue;
    if (first) {
      UpdateMatrix();
      first = false;
    }
    c->fromParent.Assign(effective);
    c->fromParent.Combine(fromParent);
    c->parentMatrix = drawSpec->mMatrix;
    c->fromParent.dirty = true;
  }
}

void GVObject::UpdateHere() {
  // The managers need the depth the object was sorted under, so it is kept before the data is
  // overwritten.
  float oldDepth = effective.deltaZ;
  GVState* state = GetCurrentState();
  dirty = false;
  if (state) state->ClearDirty();
  // Builds up in layers: run-time data, then the description, then the state and effects, with a
  // HandDown after each so that a child gets just the layers its link asks for.
  effective.Assign(*this);
  dirty = false;
  HandDown(1);
  effective.Combine(descData);
  effective.blend = descData.blend;
  effective.dirty = true;
  descData.ClearDirty();
  HandDown(2);
  if (state) {
    effective.Combine(*state);
    state->ClearDirty();
  }
  if (effects) effects->RunApply(effective);
  // The parent's movement arrives through parentMatrix, so the matrix is made before fromParent is
  // merged. HandDown adds fromParent by itself, which is why the merge also waits until after
  // stage 3.
  UpdateMatrix();
  effective.ClearDirty();
  HandDown(3);
  effective.Combine(fromParent);
  fromParent.ClearDirty();
  if (effective.deltaZ != oldDepth)
    for (GVManager* m : managers) m->Resort(this, oldDepth);
  // The flag must be down before the children update. UpdateVisual in a child climbs to a dirty
  // parent, so it would come back here and start this pass again.
  effective.ClearDirty();
  if (children)
    for (GVObject* c : children->Items())
      if (c->fromParent.dirty) c->UpdateVisual();
  BuildDrawSpec(nullptr);
}

// --- states ---

GVState* GVObject::GetCurrentState() const {
  return states ? states->GetItem(stateIndex) : nullptr;
}

uint64_t GVObject::GetCurrentStateKey() const {
  GVState* s = GetCurrentState();
  return s ? s->key : 0;
}

// frameIndex is a position in the state's sequence, which GetFrameAt turns into an index in the
// frame list.
GVFrame* GVObject::GetCurrentFrame() const {
  if (stateIndex < 0 || frameIndex < 0 || !frames) return nullptr;
  GVState* s = GetCurrentState();
  if (!s) return nullptr;
  return frames->GetItem(s->GetFrameAt(frameIndex));
}

// When the key is unknown the "any" state is tried instead, and the result is 0 even if that one
// is entered.
int GVObject::SetOwnState(uint64_t key, bool apply, int unused, bool keepFrame) {
  if (!states) return 0;
  int d = states->Find(key);
  if (d < 0) {
    if (key != FallbackStateKey()) SetOwnState(FallbackStateKey(), apply, unused, keepFrame);
    return 0;
  }
  GVState* q = states->GetItem(d);
  if (apply) {
    // The old state's effects are stopped while stateIndex still points to it.
    GVState* old = GetCurrentState();
    if (old && old->effects && effects) effects->StopAll(old->effects);
    stateIndex = d;
    if (q->effects) {
      if (!effects) {
        effects = new GVEffects();
        effects->owner = this;
      }
      effects->StartAll(q->effects);
    }
    // This is set before SetFrame, because a kept position may lie past the end of the new
    // sequence and EndOfSequence then reads it.
    states->pendingState = q->nextState;
    if (q->frames.empty()) {
      // Nothing to show and nothing to move on from: no timer runs for it.
      if (timer) timer->Stop();
    } else {
      SetPeriod(GVTruncate(speed * static_cast<float>(q->defDelay)));
    }
    SetFrame(keepFrame ? frameIndex : 0);
    effective.dirty = true;
  } else {
    // The key is stored before EnsureTimer, which would otherwise refuse a timer to a still
    // picture, and the queued state would not be reached.
    states->pendingState = key;
    if (!timer) EnsureTimer();
  }
  return q->Duration();
}

int GVObject::SetState(uint64_t key, bool apply, int unused, bool keepFrame) {
  int result = SetOwnState(key, apply, unused, keepFrame);
  if (children)
    for (GVObject* c : children->Items()) {
      int d = c->SetState(key, apply, unused, keepFrame);
      if (d != 0 && d > result) result = d;
    }
  return result;
}

// In a sequence of two frames, a tick at position 1 stores 2, finds no frame there, and
// EndOfSequence calls back with 0 or enters the pending state.
void GVObject::SetFrame(int position) {
  int old = frameIndex;
  frameIndex = position;
  GVState* s = GetCurrentState();
  if (!s) return;
  if (s->GetFrameAt(position) < 0) {
    EndOfSequence();
    return;
  }
  if (effects) effects->RunFrameChanged(old);
  BuildDrawSpec(nullptr);
}

void GVObject::EndOfSequence() {
  GVState* s = GetCurrentState();
  // An empty sequence has nothing to repeat: it ends here instead of starting over for ever.
  if (!s || s->frames.empty()) return;
  // A pending key of 0 means that the state repeats.
  if (states->pendingState == 0)
    SetFrame(0);
  else
    SetOwnState(states->pendingState, true, 0, false);
}

bool GVObject::Tick() {
  if (paused) return true;
  SetFrame(frameIndex + 1);
  if (effects) effects->TickAll(timer);
  return true;
}

bool GVObject::EnsureTimer() {
  if (timer) return true;
  if (managers.empty() || !states) return false;
  if (states->pendingState == 0) {
    GVState* s = GetCurrentState();
    // A still picture needs ticks only for its running effects.
    if ((!s || s->frames.size() <= 1) && (!effects || effects->GetActiveCount() == 0)) return false;
  }
  timer = managers.front()->CreateTimer(this);
  if (!timer) return false;
  ScheduleForCurrentState();
  return true;
}

void GVObject::ScheduleForCurrentState() {
  // A timer made while a state plays (a queued state, a copy attached in its state) must
  // fire, or the sequence would never end.
  GVState* s = GetCurrentState();
  if (timer && s && !s->frames.empty())
    timer->SetTimer(GVTruncate(speed * static_cast<float>(s->defDelay)), true, true, false);
}

void GVObject::SetPeriod(int ms) {
  if (timer || EnsureTimer()) timer->SetTimer(ms, true, true, false);
}

// The factor is stored even when no timer can be made, since a later state or timer multiplies its
// delay by it. A delay of 100 ms with factor 2 becomes 200 ms.
void GVObject::SetSpeed(float factor, bool recursive) {
  speed = factor;
  GVState* s = GetCurrentState();
  if (s && !s->frames.empty()) {
    int period = GVTruncate(static_cast<float>(s->defDelay) * factor);
    if (timer || EnsureTimer()) timer->SetTimer(period, true, true, false);
  }
  if (recursive && children)
    for (GVObject* c : children->Items()) c->SetSpeed(factor, true);
}

// Word from a timer other than the current one is ignored, so it cannot drop a newer timer.
void GVObject::TimerGone(GVObjectTimer* gone) {
  if (timer == gone) timer = nullptr;
}

void GVObject::SaveState() {
  savedState = GetCurrentStateKey();
  if (children)
    for (GVObject* c : children->Items()) c->SaveState();
}

// SetState puts the whole subtree into this object's saved state, so the children must restore
// their own afterwards. Sequences start again at position 0.
void GVObject::RestoreState() {
  SetState(savedState, true, 0, false);
  if (children)
    for (GVObject* c : children->Items()) c->RestoreState();
}

GVObject* GVObject::FindChild(const str& childId) const {
  if (!children) return nullptr;
  return children->GetItem(children->Find(childId));
}

int GVObject::ChildCount() const { return children ? children->GetCount() : 0; }

GVObject* GVObject::ChildAt(int position) const { return children ? children->GetItem(position) : nullptr; }
