#include "audio/mix/update_list.h"

#include <algorithm>
#include <thread>

namespace Torv {

void cUpdateList::EraseAll(cIUpdate* object) {
  mActive.erase(std::remove(mActive.begin(), mActive.end(), object), mActive.end());
}

int32_t cUpdateList::Add(cIUpdate* object) {
  std::lock_guard<std::mutex> lock(mMutex);
  if (mbBusy)
    mPendingAdd.push_back(object);
  else
    mActive.push_back(object);
  return 0;
}

int32_t cUpdateList::Remove(cIUpdate* object) {
  std::lock_guard<std::mutex> lock(mMutex);
  if (mbBusy)
    mPendingRemove.push_back(object);
  else
    EraseAll(object);
  return 0;
}

int32_t cUpdateList::UpdateAll() {
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(mMutex);
      if (!mbBusy) {
        mbBusy = true;
        break;
      }
    }
    std::this_thread::yield();
  }
  // The active list does not change while the flag is set. An index loop
  // because nothing may be assumed about what an Update does.
  for (size_t i = 0; i < mActive.size(); ++i) mActive[i]->Update();
  std::lock_guard<std::mutex> lock(mMutex);
  mActive.insert(mActive.end(), mPendingAdd.begin(), mPendingAdd.end());
  mPendingAdd.clear();
  for (cIUpdate* object : mPendingRemove) EraseAll(object);
  mPendingRemove.clear();
  mbBusy = false;
  return 0;
}

int32_t cUpdateList::Clear() {
  std::lock_guard<std::mutex> lock(mMutex);
  mPendingAdd.clear();
  if (mbBusy)  // the running pass keeps its list; it empties after the pass
    mPendingRemove.insert(mPendingRemove.end(), mActive.begin(), mActive.end());
  else
    mActive.clear();
  return 0;
}

size_t cUpdateList::Size() const {
  std::lock_guard<std::mutex> lock(mMutex);
  return mActive.size();
}

bool cUpdateList::Contains(const cIUpdate* object) const {
  std::lock_guard<std::mutex> lock(mMutex);
  return std::find(mActive.begin(), mActive.end(), object) != mActive.end();
}

}  // namespace Torv
