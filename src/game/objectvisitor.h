#pragma once
// Visitors over the level's three object registries: one rule for every object (delete it,
// hit-test it, block it for the tutorial, pause its life cycle). A walk stops at the first
// visit that returns true; these four never stop one.
#include <vector>

#include "core/base/str.h"

class GGameObject;
class GTutorialFilterBase;

class GObjectVisitor {
 public:
  virtual ~GObjectVisitor() = default;
  virtual bool VisitPersonage(GGameObject* object) = 0;
  virtual bool VisitContainer(GGameObject* object) = 0;
  virtual bool VisitSimpleObject(GGameObject* object) = 0;
};

// Visits every kind of object with one rule.
class GUniformVisitor : public GObjectVisitor {
 public:
  bool VisitPersonage(GGameObject* object) override { return Visit(object); }
  bool VisitContainer(GGameObject* object) override { return Visit(object); }
  bool VisitSimpleObject(GGameObject* object) override { return Visit(object); }
  virtual bool Visit(GGameObject* object) = 0;
};

// Deletes every object (the registries keep their entries).
class GDeleter : public GUniformVisitor {
 public:
  bool Visit(GGameObject* object) override;
};

// Keeps the deepest object hit at the point; on equal depth the later one.
class GHitTester : public GUniformVisitor {
 public:
  GHitTester(int x, int y) : mX(x), mY(y) {}
  bool Visit(GGameObject* object) override;
  GGameObject* GetBest() const { return mBest; }
  float GetBestDepth() const { return mBestDepth; }

 private:
  GGameObject* mBest = nullptr;
  float mBestDepth = -100000.0f;
  int mX;
  int mY;
};

// Sets every object's tutorial block; objects that a filter matches get the opposite.
class GTutorialBlocker : public GUniformVisitor {
 public:
  GTutorialBlocker(const std::vector<GTutorialFilterBase*>* filters, bool block)
      : mFilters(filters), mBlock(block) {}
  bool Visit(GGameObject* object) override;

 private:
  const std::vector<GTutorialFilterBase*>* mFilters;
  bool mBlock;
};

// Pauses (block) or resumes the life cycle of every life-cycle object; the named ones get
// the opposite.
class GLifeCycleBlocker : public GUniformVisitor {
 public:
  GLifeCycleBlocker(const std::vector<str>* names, bool block) : mNames(names), mBlock(block) {}
  bool Visit(GGameObject* object) override;

 private:
  const std::vector<str>* mNames;
  bool mBlock;
};
