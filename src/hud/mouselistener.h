#pragma once
// GMouseEventListener: a window on the mouse-capture list that tells the windows scripts
// registered by name when the mouse leaves them, and all of them when the mouse leaves the
// game window (unless scripts asked to ignore some of those). A registered window that is
// destroyed drops out of the list by itself.
#include <list>
#include <vector>

#include "core/script/luabind.h"
#include "core/ui/window.h"

class GMouseEventListener : public TWindow, private TWindowWatcher {
 public:
  static TWindow* Create();
  static TClassId GetClassId();
  static GMouseEventListener* From(TWindow* window);

  GMouseEventListener();
  ~GMouseEventListener() override;

  str GetClassName() const override { return "GMouseEventListener"; }
  bool IsKindOf(TClassId id) const override;
  void Init(TWindowStyle& style) override;
  bool OnMouseDown(TPoint) override { return false; }
  bool OnMouseUp(TPoint) override { return false; }
  bool OnMouseMove(TPoint point) override;
  bool OnMouseLeave() override;

  // False for null; the same window may be added twice.
  virtual bool AddWindow(TWindow* window);
  // A descendant of the listener's modal window, at any depth.
  virtual bool AddByName(const str& name);
  // The first entry of the window; false when there is none.
  virtual bool RemoveWindow(TWindow* window);
  virtual bool RemoveByName(const str& name);

  void IncIgnore(int n) { mIgnore += n; }
  int GetIgnoreCount() const { return mIgnore; }
  bool IsCaptured() const { return mCaptured; }
  size_t GetEntryCount() const { return mEntries.size(); }

 private:
  struct Entry {
    TWindow* window;
    int serialId;
    bool inside;
    int key;  // tells two entries of one window apart
  };
  // The entries as they are now: a leave handler may add or remove some.
  std::vector<int> Keys() const;
  Entry* Find(int key);
  void OnWindowGone(TWindow* window, int serialId) override;
  TWindow* FindByName(const str& name);

  bool mCaptured = false;
  std::list<Entry> mEntries;
  int mIgnore = 0;
  int mNextKey = 0;
  TLuaBindings mBindings;
};
