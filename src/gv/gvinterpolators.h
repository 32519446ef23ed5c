#pragma once
// Interpolators: apply-phase effects that animate one attribute of an object's effective
// data from a list of keys: its scaling, its position offset, its opacity, its rotation, or
// its position along a Catmull-Rom spline. A tick only advances the elapsed time and marks
// the data dirty; the value is worked out when the object rebuilds its effective data.
#include <vector>

#include "core/base/vec.h"
#include "src/gv/gveffect.h"

class GVDefInterpolator : public GVEffect {
 public:
  GVDefInterpolator() : GVEffect(kApply) {}

  // "time" (default: the owning state's frames times its delay, else 100), "quant" (30), both
  // read as C unsigned numbers of any base; "keys"; "repeat" (true). False without keys.
  bool Load(TXmlNode* element, GVBase* owner) override;
  // Time, quant, key count and repeat (the kinds add their keys); null for another class.
  GVBase* CopyTo(GVBase* target) override;
  bool Start() override;
  bool Stop() override;
  bool Tick(TAnimTask* caller) override;
  void Apply(GVData& data) override;
  // Also forgets the data of an earlier object.
  bool Bind(GVObject* object) override;

  // Replaces the keys with those read from text; the key count.
  virtual int ParseKeys(const str& text) = 0;
  // Applies the value between key index and index + 1 at fraction to data.
  virtual void ApplyAt(GVData& data, int index, float fraction) = 0;

  bool repeat = true;
  GVData* lastData = nullptr;
  unsigned time = 0;
  unsigned quant = 0;
  unsigned elapsed = 0;
  int keyCount = 0;

 protected:
  // Whether the kinds hold the last key once a pass without repeat has ended (the spline
  // works out its own end).
  virtual bool HoldsLastKey() const { return true; }
};

// The numbers of a key text: each run of digits, "." and "-" read from its start with atof.
std::vector<float> GVParseKeyNumbers(const str& text);

// Keys of one float each.
class GVValueInterpolator : public GVDefInterpolator {
 public:
  int ParseKeys(const str& text) override;
  GVBase* CopyTo(GVBase* target) override;
  std::vector<float> keys;

 protected:
  float ValueAt(int index, float fraction) const;
};

// Keys of (x, y) pairs; a last unpaired number is dropped.
class GVPairInterpolator : public GVDefInterpolator {
 public:
  int ParseKeys(const str& text) override;
  GVBase* CopyTo(GVBase* target) override;
  std::vector<TVec2> keys;
};

class GVScaleInterpolator : public GVValueInterpolator {
 public:
  const char* GetClassName() const override { return "GVScaleInterpolator"; }
  static GVEffectClassId ClassId() { return reinterpret_cast<GVEffectClassId>(&GVScaleInterpolator::ClassId); }
  bool IsKindOf(GVEffectClassId c) const override { return c == ClassId() || c == GVEffect::ClassId(); }
  str GetTypeName() const override { return "ScaleInterpolator"; }
  GVBase* CopyTo(GVBase* target) override;
  void ApplyAt(GVData& data, int index, float fraction) override;
};

class GVAlphaInterpolator : public GVValueInterpolator {
 public:
  const char* GetClassName() const override { return "GVAlphaInterpolator"; }
  static GVEffectClassId ClassId() { return reinterpret_cast<GVEffectClassId>(&GVAlphaInterpolator::ClassId); }
  bool IsKindOf(GVEffectClassId c) const override { return c == ClassId() || c == GVEffect::ClassId(); }
  str GetTypeName() const override { return "AlphaInterpolator"; }
  GVBase* CopyTo(GVBase* target) override;
  void ApplyAt(GVData& data, int index, float fraction) override;
};

// The keys are a turn per rebuild: the rotation is their running sum.
class GVRotateInterpolator : public GVValueInterpolator {
 public:
  const char* GetClassName() const override { return "GVRotateInterpolator"; }
  static GVEffectClassId ClassId() { return reinterpret_cast<GVEffectClassId>(&GVRotateInterpolator::ClassId); }
  bool IsKindOf(GVEffectClassId c) const override { return c == ClassId() || c == GVEffect::ClassId(); }
  str GetTypeName() const override { return "RotateInterpolator"; }
  int ParseKeys(const str& text) override;
  GVBase* CopyTo(GVBase* target) override;
  void ApplyAt(GVData& data, int index, float fraction) override;

  float sum = 0;
};

class GVDeltaMoveInterpolator : public GVPairInterpolator {
 public:
  const char* GetClassName() const override { return "GVDeltaMoveInterpolator"; }
  static GVEffectClassId ClassId() { return reinterpret_cast<GVEffectClassId>(&GVDeltaMoveInterpolator::ClassId); }
  bool IsKindOf(GVEffectClassId c) const override { return c == ClassId() || c == GVEffect::ClassId(); }
  str GetTypeName() const override { return "DeltaMoveInterpolator"; }
  GVBase* CopyTo(GVBase* target) override;
  void ApplyAt(GVData& data, int index, float fraction) override;
};

// Moves the object along a Catmull-Rom spline through the pairs, from the position it had at
// the first rebuild after Start. Without repeat it comes to rest on the last pair and then
// sends its object to "nextstate" (when given).
class GVSplineMoveInterpolator : public GVPairInterpolator {
 public:
  const char* GetClassName() const override { return "GVSplineMoveInterpolator"; }
  static GVEffectClassId ClassId() { return reinterpret_cast<GVEffectClassId>(&GVSplineMoveInterpolator::ClassId); }
  bool IsKindOf(GVEffectClassId c) const override { return c == ClassId() || c == GVEffect::ClassId(); }
  str GetTypeName() const override { return "SplineMoveInterpolator"; }
  bool Load(TXmlNode* element, GVBase* owner) override;
  GVBase* CopyTo(GVBase* target) override;
  bool Start() override;
  int ParseKeys(const str& text) override;
  void ApplyAt(GVData& data, int index, float fraction) override;
  // The point between P1 and P2 at t (plus 0.5 on each axis).
  static TVec2 SplinePoint(const TVec2& p0, const TVec2& p1, const TVec2& p2, const TVec2& p3, float t);

  bool capture = false;
  float baseX = 0, baseY = 0;
  str nextState;

 protected:
  bool HoldsLastKey() const override { return false; }
};

// Registers the five kinds.
void GVRegisterInterpolators(GVEffectRegistry& registry);
