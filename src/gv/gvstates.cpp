#include "src/gv/gvstates.h"

#include "src/gv/gvobject.h"
#include "src/gv/gvxml.h"
#include "src/gv/statenames.h"

bool GVState::Load(TXmlNode* element, GVBase* owner) {
  if (!GVData::Load(element, owner)) return false;
  defDelay = GetIntAttr(element, "defdelay", 100);
  auto* states = owner && owner->GetKind() == kGVKindStates ? static_cast<GVStates*>(owner) : nullptr;
  SetFrameList(element->GetAttribute("framelist"), states ? states->frameCount : 0);
  str name = element->GetAttribute("id");
  if (name.IsEmpty()) return false;
  key = GVStateKey(name).Get();
  nextState = GVStateKey(element->GetAttribute("nextstate")).Get();
  return true;
}

bool GVState::Save(TXmlNode* element) {
  if (!GVData::Save(element)) return false;
  SetIntAttr(element, "defdelay", defDelay, 100);
  element->SetAttribute("id", TStateNames::Instance().NameOf(key));
  element->SetAttribute("nextstate", TStateNames::Instance().NameOf(nextState));
  return true;
}

GVBase* GVState::CopyTo(GVBase* target) {
  auto* t = dynamic_cast<GVState*>(target);
  if (!t || !GVData::CopyTo(t)) return nullptr;
  t->defDelay = defDelay;
  t->frames = frames;
  t->key = key;
  t->nextState = nextState;
  return t;
}

void GVState::SetFrameList(const str& text, int frameCount) {
  (void)text;
  frames.clear();
  for (int i = 0; i < frameCount; ++i) frames.push_back(i);
}

bool GVStates::Load(TXmlNode* element, GVBase* owner) {
  if (owner && owner->GetKind() == kGVKindObject) this->owner = static_cast<GVObject*>(owner);
  if (element) {
    for (size_t i = 0; i < element->ChildCount(); ++i) {
      TXmlNode* child = element->Child(i);
      if (child->GetName() != itemTag_) continue;
      auto* state = new GVState();
      if (state->Load(child, this))
        Add(state);
      else
        delete state;
    }
  }
  if (Find(DefaultStateKey()) < 0) {
    auto* state = new GVState();
    state->key = DefaultStateKey();
    state->SetFrameList(str(), frameCount);
    Add(state);
  }
  return true;
}
