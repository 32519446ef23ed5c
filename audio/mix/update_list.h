// Objects that want a call on every render pass, and the lists that hold them.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

namespace Torv {

class cIUpdate {
 public:
  virtual int32_t Update() = 0;

 protected:
  ~cIUpdate() = default;
};

// A list of cIUpdate objects run by UpdateAll. While a pass runs, Add and
// Remove (from any thread, also from inside an Update) are queued and applied
// right after the pass; otherwise they change the list at once. They never
// wait for a pass. An object may be in the list more than once; Remove takes
// out every occurrence. A removal queued during a pass does not stop that
// pass from calling the object.
class cUpdateList {
 public:
  int32_t Add(cIUpdate* object);
  int32_t Remove(cIUpdate* object);
  // Calls Update on every entry in order, then applies the queued additions
  // (in order) and removals. Waits while another pass of this list runs.
  int32_t UpdateAll();
  // Empties the active list.
  int32_t Clear();

  size_t Size() const;
  bool Contains(const cIUpdate* object) const;

 private:
  void EraseAll(cIUpdate* object);

  // Guards the pending lists, the busy flag and changes of the active list.
  // Never held while an Update runs.
  mutable std::mutex mMutex;
  bool mbBusy = false;
  std::vector<cIUpdate*> mActive;
  std::vector<cIUpdate*> mPendingAdd;
  std::vector<cIUpdate*> mPendingRemove;
};

}  // namespace Torv
