#pragma once
// Hit testers: once a point lies in the rectangle of an object's current frame (in that
// frame's pixel coordinates), the tester decides. Testers are made by name from a registry;
// a name nobody registered ("none") means the object is never hit.
#include <functional>
#include <map>
#include <memory>

#include "core/base/str.h"
#include "src/gv/gvbase.h"

class GVFrame;
class GVObject;

class GVHitTester : public GVBase {
 public:
  GVHitTester() : GVBase(kGVKindPlain) {}
  bool Save(TXmlNode* element) override {
    (void)element;
    return false;
  }
  // x, y: pixels from the top-left of the frame's source rectangle, flips undone.
  virtual bool HitTest(int x, int y, const GVFrame& frame) = 0;
  // Prepares the tester for an object; false discards it.
  virtual bool Attach(GVObject* object) = 0;
  virtual str GetTypeName() const = 0;
};

// Accepts the whole rectangle.
class GVDefHitTester : public GVHitTester {
 public:
  bool HitTest(int x, int y, const GVFrame& frame) override {
    (void)x, (void)y, (void)frame;
    return true;
  }
  bool Attach(GVObject* object) override {
    (void)object;
    return true;
  }
  str GetTypeName() const override { return "default"; }
};

class GVHitTesterRegistry {
 public:
  using Creator = std::function<GVHitTester*()>;
  static GVHitTesterRegistry& Instance();
  // A later registration under the same name replaces the earlier one.
  void Register(const str& name, Creator creator);
  // A new tester, or null when nothing is registered under the name.
  GVHitTester* Create(const str& name) const;

 private:
  GVHitTesterRegistry();
  std::map<str, Creator> creators_;
};
