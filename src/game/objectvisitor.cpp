/*
 * Applies one rule per visitor to the object handed in and returns false so that the walk goes on;
 * GHitTester alone carries a result between visits.
 */
#include "src/game/objectvisitor.h"

#include <algorithm>

#include "src/game/gameobject.h"
#include "src/game/levelparts.h"

bool GDeleter::Visit(GGameObject* object) {
  delete object;
  return false;
}

bool GHitTester::Visit(GGameObject* object) {
  if (!object || !object->HitTest(mX, mY)) return false;
  float depth = object->GetVisual() ? object->GetVisualDepth() : 0.0f;
  // An equal depth replaces the best so far: hits at depths 3, 5, 5 leave the second 5.
  if (mBestDepth <= depth) {
    mBest = object;
    mBestDepth = depth;
  }
  return false;
}

bool GTutorialBlocker::Visit(GGameObject* object) {
  bool matched = false;
  if (mFilters) {
    for (GTutorialFilterBase* filter : *mFilters) {
      if (filter && filter->Matches(object)) {
        matched = true;
        break;
      }
    }
  }
  // A match gets the opposite of mBlock; with null filters nothing matches.
  object->SetTutorialBlocked(matched ? !mBlock : mBlock);
  return false;
}

bool GLifeCycleBlocker::Visit(GGameObject* object) {
  if (!object->IsKindOf(GTypeId::GLifeCycleObject)) return false;
  bool named = mNames && std::find(mNames->begin(), mNames->end(), object->GetName()) != mNames->end();
  bool paused = named ? !mBlock : mBlock;
  object->SetLifeCycleBlocked(paused);
  object->SetLifePaused(paused);
  return false;
}
