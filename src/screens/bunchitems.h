#pragma once
// The things handled on the bouquet screen: flowers, vases and accessories. An item is no
// window: the screen owns it, routes the pointer to it and draws its one visual object in the
// manager of one of its layers. Each item loads itself from its description table.
#include <vector>

#include "core/base/str.h"
#include "core/base/vec.h"
#include "src/game/levelstats.h"

class GBunchWnd;
class GVObject;
class TLuaTable;

// Elements 1 and 2 of the table (or of its sub-table under a non-empty key) as a point; the
// default's coordinates where they are missing, the default without a table.
TVec2 GetLuaTablePoint(TLuaTable* table, const char* key, const TVec2& def);

class GBunchObject {
 public:
  explicit GBunchObject(GBunchWnd* screen) : mScreen(screen) {}
  virtual ~GBunchObject();
  GBunchObject(const GBunchObject&) = delete;
  GBunchObject& operator=(const GBunchObject&) = delete;

  // Reads the description and makes the visual in the factory's current manager; false (no
  // visual) without an "xml" reference or when the visual cannot be made.
  virtual bool Load(const str& name, int id, TLuaTable* description);
  // Window points of the screen.
  virtual bool OnPress(TVec2 point);
  virtual bool OnRelease(TVec2) { return true; }
  virtual bool OnHover(TVec2) { return true; }
  virtual bool OnEnter(TVec2) { return true; }
  virtual bool OnLeave(TVec2) { return true; }
  // Item points.
  virtual bool HitTest(TVec2 point);
  virtual void OnDragBegin(TVec2) {}
  virtual void OnDrag(TVec2) {}
  virtual void OnDrop(TVec2) {}

  void SetAngle(int degrees);
  void SetPivot(float x, float y);
  // The next position and state (after the last comes the first).
  void Advance();

  const str& GetDescriptionName() const { return mDescriptionName; }
  int GetId() const { return mId; }
  const str& GetItemName() const { return mItemName; }
  GVObject* GetVisual() const { return mVisual; }
  TVec2 GetPivot() const { return mPivot; }
  int GetAngle() const { return mAngle; }
  // The visual's depth, 0 without one.
  float GetDepth() const;

 protected:
  void SetVisualState(const str& state);

  str mDescriptionName;
  int mId = 0;
  str mItemName;
  GVObject* mVisual = nullptr;
  GBunchWnd* mScreen;
  TVec2 mPosition;
  TVec2 mPivot;
  int mAngle = 0;
  std::vector<str> mStates;
  size_t mState = 0;
  std::vector<TPoint> mPositions;
  size_t mPositionIndex = 0;
};

class GFlowerObject : public GBunchObject {
 public:
  using GBunchObject::GBunchObject;
  bool Load(const str& name, int id, TLuaTable* description) override;
  bool OnPress(TVec2 point) override;
  bool OnRelease(TVec2 point) override;
  bool OnEnter(TVec2 point) override;
  bool OnLeave(TVec2 point) override;
  void OnDragBegin(TVec2 point) override;
  void OnDrag(TVec2 point) override;
  void OnDrop(TVec2 point) override;

  bool IsTouched() const { return mTouched; }
  bool IsInVase() const { return mInVase; }
  int GetLevel() const { return mLevel; }
  // The largest turn (radians, either way) that keeps the stem's end inside the vase: the
  // longer the stem below the vase's mouth, the less it may turn.
  float MaxTurnInVase() const;
  // Turns the flower back within that limit (in the vase only).
  void KeepStemInVase();

 private:
  bool mTouched = false;
  bool mInVase = false;
  int mLevel = 0;
  TPoint mDragStart;
  TVec2 mOffsetAtStart;
  TVec2 mPivotAtStart;
};

class GVaseObject : public GBunchObject {
 public:
  using GBunchObject::GBunchObject;
  bool Load(const str& name, int id, TLuaTable* description) override;
  bool OnPress(TVec2 point) override;

  float GetPoise() const { return mPoise; }
  float GetAddedPoise() const { return mAddedPoise; }
  void SetAddedPoise(float poise) { mAddedPoise = poise; }
  bool IsPreloaded() const { return mPreloaded; }
  void SetPreloaded(bool on) { mPreloaded = on; }

 private:
  float mPoise = 0;
  float mAddedPoise = 0;
  bool mPreloaded = false;
};

class GAccessoryObject : public GBunchObject {
 public:
  GAccessoryObject(GBunchWnd* screen, const GLevelAccessories::Accessory* stock)
      : GBunchObject(screen), mStock(stock) {}
  bool Load(const str& name, int id, TLuaTable* description) override;
  bool OnPress(TVec2 point) override;

  float GetPoise() const { return mPoise; }
  float GetAddedPoise() const { return mAddedPoise; }
  const GLevelAccessories::Accessory* GetStock() const { return mStock; }

 private:
  float mPoise = 0;
  float mAddedPoise = 0;
  const GLevelAccessories::Accessory* mStock;
};
