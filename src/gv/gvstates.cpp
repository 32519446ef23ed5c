/*
 * Turns state elements of the XML into frame sequences with a delay, a follow-up key and optional
 * effects, and writes them back. The container passes itself to a state as owner while loading,
 * and the state reads frameCount from it to check its frame list, so that count must be right
 * before the load starts. Ids are held as 64-bit keys and turned back into names through
 * TStateNames on saving. Once the children are read, the container adds a default state if none
 * was loaded.
 */
#include "src/gv/gvstates.h"

#include <cstdlib>

#include "src/gv/gveffect.h"
#include "src/gv/gvobject.h"
#include "src/gv/gvxml.h"
#include "src/gv/statenames.h"

GVState::~GVState() { delete effects; }

bool GVState::Load(TXmlNode* element, GVBase* owner) {
  if (!GVData::Load(element, owner)) return false;
  defDelay = GetIntAttr(element, "defdelay", 100);
  // Under any other owner the frame count is 0, and then the sequence comes out empty whatever the
  // text says.
  auto* states = owner && owner->GetKind() == kGVKindStates ? static_cast<GVStates*>(owner) : nullptr;
  SetFrameList(element->GetAttribute("framelist"), states ? states->frameCount : 0);
  str name = element->GetAttribute("id");
  if (name.IsEmpty()) return false;
  key = GVStateKey(name).Get();
  nextState = GVStateKey(element->GetAttribute("nextstate")).Get();
  delete effects;
  effects = nullptr;
  if (element->ChildCount() > 0) {
    effects = new GVCustomEffects();
    if (!effects->Load(element, this)) {
      delete effects;
      effects = nullptr;
    }
  }
  return true;
}

bool GVState::Save(TXmlNode* element) {
  if (!GVData::Save(element)) return false;
  SetIntAttr(element, "defdelay", defDelay, 100);
  element->SetAttribute("id", TStateNames::Instance().NameOf(key));
  if (!frames.empty()) element->SetAttribute("framelist", FrameListText());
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
  delete t->effects;
  t->effects = nullptr;
  if (effects) {
    // A state deletes its effects in its destructor, so the target needs an object of its own; a
    // shared pointer would be deleted twice.
    t->effects = new GVCustomEffects();
    effects->CopyTo(t->effects);
    t->effects->owner = t;
  }
  return t;
}

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads the digits at i (held below 10^9); i ends past them.
int ReadNumber(const char* text, int length, int* i) {
  long long value = 0;
  for (; *i < length && IsDigit(text[*i]); ++*i)
    if (value < 1000000000) value = value * 10 + (text[*i] - '0');
  return static_cast<int>(value);
}

}  // namespace

void GVState::SetFrameList(const str& text, int frameCount) {
  frames.clear();
  const char* t = text.CStr();
  const int length = text.Length();
  bool stopped = false;
  if (length > 0) {
    // The first item is read with atoi at the very start ("..2" begins with frame 0).
    char* end = nullptr;
    long read = std::strtol(t, &end, 10);
    // Clamped before the cast, because a long can be wider than an int: an overlong number becomes
    // 1000000000 and a negative one -1, which the range check below then turns down.
    int first = read < -1 ? -1 : read > 1000000000L ? 1000000000 : static_cast<int>(read);
    int i = static_cast<int>(end - t);
    int previous = first;
    if (first < 0 || first >= frameCount) {
      stopped = true;
    } else {
      frames.push_back(first);
    }
    auto addRange = [&](int from, int to) {
      if (to >= frameCount) to = frameCount - 1;  // frames past the object's are dropped
      for (int f = from < 0 ? 0 : from; f <= to; ++f) frames.push_back(f);
    };
    while (!stopped && i < length) {
      char c = t[i];
      if (c == '.' && i + 1 < length && t[i + 1] == '.') {
        i += 2;
        while (i < length && t[i] == '.') ++i;
        if (i < length && IsDigit(t[i])) {
          int m = ReadNumber(t, length, &i);
          // Starts one past previous, which is already in the list: with 6 frames "2..9" adds 3 to
          // 5, while "5..2" asks for 6 to 2 and adds nothing.
          addRange(previous + 1, m);
          previous = m;
        } else {
          addRange(previous + 1, frameCount - 1);  // ".." without an end: to the last frame
          previous = frameCount - 1;
        }
      } else if (IsDigit(c)) {
        int n = ReadNumber(t, length, &i);
        if (n >= frameCount) {
          stopped = true;
          break;
        }
        frames.push_back(n);
        previous = n;
      } else {
        ++i;  // a separator, or a lone "." (ignored)
      }
    }
  }
  // Only the empty text gets here with nothing collected and stopped unset; a rejected first item,
  // such as "7" of 6 frames, has set it and keeps its empty sequence.
  if (frames.empty() && !stopped)
    for (int f = 0; f < frameCount; ++f) frames.push_back(f);
}

str GVState::FrameListText() const {
  str out;
  size_t i = 0;
  while (i < frames.size()) {
    size_t j = i;
    while (j + 1 < frames.size() && frames[j + 1] == frames[j] + 1) ++j;
    if (!out.IsEmpty()) out += ",";
    // A run of two goes out as single numbers: 0,1,2,4,5 gives "0..2", then 4 and 5 in two
    // separate passes.
    if (j - i >= 2) {
      out += str::Format("%d", frames[i]);
      out += str::Format("..%d", frames[j]);
      i = j + 1;
    } else {
      out += str::Format("%d", frames[i]);
      ++i;
    }
  }
  return out;
}

bool GVStates::SaveItem(TXmlNode* element, GVState* item) {
  if (!item->Save(element)) return false;
  // Must follow item->Save, which writes the text compared here. With 6 frames the full sequence
  // reads "0..5"; a single frame would read "0" and never match "0..0", hence the second
  // condition.
  if (element->GetAttribute("framelist") == str::Format("0..%d", frameCount - 1) || frameCount == 1)
    element->SetAttribute("framelist", str());
  return true;
}

void GVStates::BindEffects(GVObject* object) {
  for (GVState* s : items_)
    if (s->effects) s->effects->BindAll(object);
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
