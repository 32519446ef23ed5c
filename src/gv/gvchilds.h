#pragma once
// The child objects of a visual object, keyed by id. A copied container shares the
// prototype's children until Instantiate replaces them with live copies it owns.
#include <vector>

#include "src/gv/gvcontainer.h"
#include "src/gv/gvobject.h"

class GVManager;

class GVChilds : public GVConteiner<GVObject, str> {
 public:
  GVChilds() : GVConteiner(kGVKindChilds, "obj") {}
  ~GVChilds() override { Clear(); }

  GVBase* GetParent() override { return owner; }
  const GVBase* GetParent() const override { return owner; }
  bool Load(TXmlNode* element, GVBase* owner) override;
  GVBase* CopyTo(GVBase* target) override;
  // Deletes the children only once they are this container's own instances.
  void Clear() override;
  bool SaveItem(TXmlNode* element, GVObject* item) override;
  GVObject* CreateItem(TXmlNode* element) override;
  GVObject* CloneItem(GVObject* item) override { return item; }

  // Erases a child and renumbers the key index (nothing while clearing).
  void Remove(GVObject* child);
  // Adds the objects of a ";"-separated list of references; true when any was made.
  bool AddExported(const str& text);
  // Replaces the shared children with live copies attached to the manager.
  bool Instantiate(GVManager* manager, GVObject* parent, bool enterNormal);

  // True once the children are this container's own (instances, or read in direct mode).
  bool instantiated = false;
  GVObject* owner = nullptr;
  std::vector<GVObject*> exported;

 protected:
  void MarkDirectChildren();
  str KeyOf(GVObject* item) const override { return item->id; }
};
