/*
 * Makes hit testers by name from one shared map of creators, which holds the two built-in kinds
 * from the registry's first use.
 */
#include "src/gv/gvhittest.h"

#include "src/gv/gvalphahittest.h"

GVHitTesterRegistry& GVHitTesterRegistry::Instance() {
  static GVHitTesterRegistry registry;
  return registry;
}

GVHitTesterRegistry::GVHitTesterRegistry() {
  creators_["default"] = [] { return new GVDefHitTester(); };
  creators_["alpha"] = [] { return new GVAlphaHitTester(); };
}

void GVHitTesterRegistry::Register(const str& name, Creator creator) {
  creators_[name] = std::move(creator);
}

GVHitTester* GVHitTesterRegistry::Create(const str& name) const {
  auto it = creators_.find(name);
  // An empty creator counts as unregistered, since calling an empty std::function throws.
  return it == creators_.end() || !it->second ? nullptr : it->second();
}
