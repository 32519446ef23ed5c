#pragma once
// Visual states: a named frame sequence with a delay per frame, an optional follow-up state
// and a change to the object's visual data. Every object with frames has at least the
// default state, which plays all frames.
//
// Frame sequence text ("framelist"): numbers, ".." ranges and separators (any other
// character). "3.." plays 3 to the last frame, "..2" plays 0 to 2, "0,2,4" those frames,
// "5..2" frame 5 only. A single number outside the frames ends the reading; range ends past
// the last frame are cut at it. An empty text (or one that yields nothing without hitting a
// bad number) plays every frame. Written back with runs of three or more as "a..b":
// "0..2,4,5".
#include <cstdint>
#include <vector>

#include "src/gv/gvcontainer.h"
#include "src/gv/gvdata.h"

class GVCustomEffects;
class GVObject;
class GVStates;

class GVState : public GVData {
 public:
  GVState() : GVData(kGVKindState) {}
  ~GVState() override;

  // owner: the GVStates that loads it. False (the state is dropped) without "id".
  bool Load(TXmlNode* element, GVBase* owner) override;
  bool Save(TXmlNode* element) override;
  GVBase* CopyTo(GVBase* target) override;

  // The frame number at a position of the sequence, -1 outside it.
  int GetFrameAt(int position) const {
    return position >= 0 && position < static_cast<int>(frames.size()) ? frames[static_cast<size_t>(position)] : -1;
  }
  // Replaces the sequence from a "framelist" text.
  void SetFrameList(const str& text, int frameCount);
  // The written form of the sequence ("" when it is empty).
  str FrameListText() const;
  int Duration() const { return defDelay * static_cast<int>(frames.size()); }

  int defDelay = 100;
  std::vector<int> frames;
  uint64_t key = 0;
  uint64_t nextState = 0;
  // Effects of the object while the state is current (the state's child elements).
  GVCustomEffects* effects = nullptr;
};

class GVStates : public GVConteiner<GVState, uint64_t> {
 public:
  GVStates(int frameCount = 0, GVObject* owner = nullptr)
      : GVConteiner(kGVKindStates, "state"), owner(owner), frameCount(frameCount) {}

  // Loads every "state" child (element may be null) and makes sure the default state exists.
  bool Load(TXmlNode* element, GVBase* owner) override;
  // Writes a state; a sequence of every frame is written as the empty text.
  bool SaveItem(TXmlNode* element, GVState* item) override;
  // Binds every state's effects to the object.
  void BindEffects(GVObject* object);

  GVObject* owner;
  uint64_t pendingState = 0;
  int frameCount;

 protected:
  uint64_t KeyOf(GVState* item) const override { return item->key; }
};
