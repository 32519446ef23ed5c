#pragma once
// GNonModalWindowManager: a repeating 100 ms frame task that runs the Lua texts native code
// queued, once per tick as one chunk, outside the call that queued them; it also opens and
// closes non-modal windows described by records (a layout script run into a temporary
// window, whose named child moves to the record's parent).
// GLevelLoaderWnd: the window shown while a level loads; it loads the level named by
// gLevelNum through the level screen and pops the "level_loading" modal on its first tick.
#include <list>
#include <vector>

#include "core/base/animtask.h"
#include "core/base/str.h"
#include "core/script/luabind.h"
#include "core/ui/window.h"
#include "src/game/levelparts.h"

class TTaskList;

class GNonModalWindowManager : public TAnimTask, public GNonModalWindowManagerBase {
 public:
  struct Record {
    int id = 0;
    TWindow* window = nullptr;
    int state = 0;  // 0 waiting, 1 to open, 2 open, 3 to close, 4 closed
    bool nonBlocking = false;
    str layoutFile;
    str childName;
    TWindow* parent = nullptr;
    int x = 0, y = 0;
    str setupText;
  };

  // Binds its script functions, joins the task list (the platform's frame tasks when null)
  // and schedules itself every 100 ms. The list owns it; deleting it earlier (while the main
  // script still exists) takes it out of the list.
  explicit GNonModalWindowManager(TTaskList* tasks = nullptr);
  ~GNonModalWindowManager() override;

  void PushLuaBuf(const str& text) override;
  bool Step() override;

  void AddRecord(const Record& record) { mRecords.push_back(record); }
  void CloseWindow(int id);
  const std::list<Record>& Records() const { return mRecords; }
  const std::vector<str>& Queue() const { return mQueue; }
  bool IsBusy() const { return mBusy; }

 private:
  void Open(Record& record);
  void ScriptCloseWindow(int id) { CloseWindow(id); }
  void ScriptPushLuaBuf(str text) { PushLuaBuf(text); }

  TLuaBindings mBindings;
  TTaskList* mTasks = nullptr;
  std::list<Record> mRecords;
  std::vector<str> mQueue;
  bool mBusy = false;
};

class GLevelLoaderWnd : public TWindow {
 public:
  static TWindow* Create();
  static TClassId GetClassId();
  str GetClassName() const override { return "GLevelLoaderWnd"; }
  bool IsKindOf(TClassId id) const override;
  void PostCreate(TWindowStyle& style) override;
  bool OnTimer() override;
};
