#pragma once
// What the game core takes from the running program: the main window script, string-table
// texts, the top modal window's task list and the web browser. The platform's host serves
// them by default; tests install their own.
#include "core/base/str.h"

class TScript;
class TTaskList;

class GCoreHost {
 public:
  virtual ~GCoreHost() = default;
  // The main window script, null when none exists.
  virtual TScript* GetMainScript() = 0;
  // The string-table text of a label (five empty substitutions).
  virtual str GetString(const str& label) = 0;
  // The same with the first substitution filled (the other four empty).
  virtual str GetStringWithArgument(const str& label, const str&) { return GetString(label); }
  // The task list of the current top modal window, null when none.
  virtual TTaskList* GetTopModalTasks() = 0;
  virtual void OpenUrl(const str& url) = 0;
  virtual void SetWindowTitle(const str&) {}
  // Closes the modal windows down to and including the named one.
  virtual void PopModalsThrough(const str&) {}
};

// The installed host, else the platform's.
GCoreHost* GetCoreHost();
// Null restores the platform's.
void SetCoreHost(GCoreHost* host);
