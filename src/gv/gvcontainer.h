#pragma once
// The framework's keyed lists: an owning, ordered list of items with an index from key to
// position (a key already present keeps its first position). Textures, frames, states,
// effects and child objects are kept in these.
#include <map>
#include <vector>

#include "core/base/str.h"
#include "core/files/xml.h"
#include "src/gv/gvbase.h"

template <class T, class K>
class GVConteiner : public GVBase {
 public:
  GVConteiner(int kind, const str& itemTag) : GVBase(kind), itemTag_(itemTag) {}
  ~GVConteiner() override { ClearItems(true); }

  // Adds an item made from every child element named by the item tag (every one when the
  // tag is empty); true when the container holds at least one item afterwards.
  bool Load(TXmlNode* element, GVBase* owner) override {
    (void)owner;
    if (!element) return false;
    for (size_t i = 0; i < element->ChildCount(); ++i) {
      TXmlNode* child = element->Child(i);
      if (!itemTag_.IsEmpty() && child->GetName() != itemTag_) continue;
      if (T* item = CreateItem(child)) Add(item);
    }
    return !items_.empty();
  }
  // The lists are not written back.
  bool Save(TXmlNode* element) override {
    (void)element;
    return false;
  }
  GVBase* CopyTo(GVBase* target) override {
    auto* t = dynamic_cast<GVConteiner*>(target);
    if (!t) return nullptr;
    for (T* item : items_)
      if (T* c = CloneItem(item)) t->Add(c);
    return t;
  }
  virtual void Clear() { ClearItems(true); }
  virtual bool SaveItem(TXmlNode* element, T* item) { return item->Save(element); }
  virtual T* CreateItem(TXmlNode* element) {
    T* item = new T();
    if (item->Load(element, this)) return item;
    delete item;
    return nullptr;
  }
  virtual T* CloneItem(T* item) {
    T* c = new T();
    if (item->CopyTo(c)) return c;
    delete c;
    return nullptr;
  }

  void Add(T* item) {
    for (T* held : items_)
      if (held == item) return;
    items_.push_back(item);
    index_.emplace(KeyOf(item), static_cast<int>(items_.size()) - 1);
  }
  int GetCount() const { return static_cast<int>(items_.size()); }
  T* GetItem(int position) const {
    return position >= 0 && position < GetCount() ? items_[static_cast<size_t>(position)] : nullptr;
  }
  // The position of the first item added under the key, or -1.
  int Find(const K& key) const {
    auto it = index_.lower_bound(key);
    return it == index_.end() || index_.key_comp()(key, it->first) ? -1 : it->second;
  }
  const std::vector<T*>& Items() const { return items_; }

 protected:
  // The key of an item; containers addressed by position use the position.
  virtual K KeyOf(T* item) const = 0;
  // Empties the lists, deleting the items when asked.
  void ClearItems(bool deleteItems) {
    clearing_ = true;
    if (deleteItems)
      for (T* item : items_) delete item;
    items_.clear();
    index_.clear();
    clearing_ = false;
  }
  void RebuildIndex() {
    index_.clear();
    for (size_t i = 0; i < items_.size(); ++i) index_.emplace(KeyOf(items_[i]), static_cast<int>(i));
  }

  str itemTag_;
  std::vector<T*> items_;
  std::multimap<K, int> index_;
  bool clearing_ = false;
};
