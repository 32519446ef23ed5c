#pragma once
// Keeps the visual objects registered with one window, brings dirty ones up to date and
// draws them in depth order (larger depth later; equal depths in registration order).
#include <map>
#include <set>

#include "src/gv/gvdrawfront.h"

class GVObject;

class GVManager {
 public:
  GVManager() = default;
  ~GVManager();
  GVManager(const GVManager&) = delete;
  GVManager& operator=(const GVManager&) = delete;

  void Register(GVObject* object);
  void Unregister(GVObject* object);
  // Moves an object whose depth changed from its place under oldDepth.
  void Resort(GVObject* object, float oldDepth);
  // Updates every dirty object.
  void Update();
  // Updates, then draws every object through the view.
  void Draw();

  const std::multimap<float, GVObject*>& DrawList() const { return drawList_; }
  bool Holds(GVObject* object) const { return objects_.count(object) != 0; }
  GVRect view{0, 0, 800, 600};

 private:
  void Erase(GVObject* object, float depth);

  std::multimap<float, GVObject*> drawList_;
  std::set<GVObject*> objects_;
};
