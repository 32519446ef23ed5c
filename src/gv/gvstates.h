#pragma once
// Visual states: a named frame sequence with a delay per frame, an optional follow-up state
// and a change to the object's visual data. Every object with frames has at least the
// default state, which plays all frames.
#include <cstdint>
#include <vector>

#include "src/gv/gvcontainer.h"
#include "src/gv/gvdata.h"

class GVObject;
class GVStates;

class GVState : public GVData {
 public:
  GVState() : GVData(kGVKindState) {}

  // owner: the GVStates that loads it. False (the state is dropped) without "id".
  bool Load(TXmlNode* element, GVBase* owner) override;
  bool Save(TXmlNode* element) override;
  GVBase* CopyTo(GVBase* target) override;

  // The frame number at a position of the sequence, -1 outside it.
  int GetFrameAt(int position) const {
    return position >= 0 && position < static_cast<int>(frames.size()) ? frames[static_cast<size_t>(position)] : -1;
  }
  // Replaces the sequence from a "framelist" text (for now every frame of the object).
  void SetFrameList(const str& text, int frameCount);
  int Duration() const { return defDelay * static_cast<int>(frames.size()); }

  int defDelay = 100;
  std::vector<int> frames;
  uint64_t key = 0;
  uint64_t nextState = 0;
};

class GVStates : public GVConteiner<GVState, uint64_t> {
 public:
  GVStates(int frameCount = 0, GVObject* owner = nullptr)
      : GVConteiner(kGVKindStates, "state"), owner(owner), frameCount(frameCount) {}

  // Loads every "state" child (element may be null) and makes sure the default state exists.
  bool Load(TXmlNode* element, GVBase* owner) override;

  GVObject* owner;
  uint64_t pendingState = 0;
  int frameCount;

 protected:
  uint64_t KeyOf(GVState* item) const override { return item->key; }
};
