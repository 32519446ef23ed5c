/*
 * Serves the game core's requests from the running platform, or from a host that a caller
 * installed. GetCoreHost chooses at each call, so a change by SetCoreHost takes effect at the next
 * one. The platform host looks the platform up anew every time and gives null, an empty text or no
 * action when a part is absent.
 */
#include "src/game/corehost.h"

#include "core/app/platform.h"
#include "core/files/stringtable.h"
#include "core/ui/modalwindow.h"
#include "core/ui/windowmanager.h"
#include "core/ui/windowscript.h"

namespace {

class GPlatformHost : public GCoreHost {
 public:
  TScript* GetMainScript() override {
    TWindowManager* wm = Manager();
    return wm ? wm->GetScript() : nullptr;
  }
  str GetString(const str& label) override {
    TPlatform* p = TPlatform::GetInstance();
    TStringTable* table = p ? p->GetStringTable() : nullptr;
    return table ? table->GetString(label) : str();
  }
  str GetStringWithArgument(const str& label, const str& first) override {
    TPlatform* p = TPlatform::GetInstance();
    TStringTable* table = p ? p->GetStringTable() : nullptr;
    return table ? table->GetString(label, first) : str();
  }
  TTaskList* GetTopModalTasks() override {
    TWindowManager* wm = Manager();
    TModalWindow* top = wm ? wm->GetTopModal() : nullptr;
    return top ? top->GetTaskList() : nullptr;
  }
  void OpenUrl(const str& url) override {
    if (TPlatform* p = TPlatform::GetInstance()) p->OpenUrl(url);
  }
  void SetWindowTitle(const str& title) override {
    if (TPlatform* p = TPlatform::GetInstance()) p->SetWindowTitle(title);
  }
  void PopModalsThrough(const str& name) override {
    if (TWindowManager* wm = Manager()) wm->PopModalsThrough(name);
  }

 private:
  static TWindowManager* Manager() {
    TPlatform* p = TPlatform::GetInstance();
    return p ? p->GetWindowManager() : nullptr;
  }
};

// Returns a reference, so that SetCoreHost can assign through it.
GCoreHost*& Installed() {
  static GCoreHost* host = nullptr;
  return host;
}

}  // namespace

GCoreHost* GetCoreHost() {
  static GPlatformHost platformHost;
  return Installed() ? Installed() : &platformHost;
}

// Only the pointer is kept: the caller must keep the host alive until another host or null is set.
void SetCoreHost(GCoreHost* host) { Installed() = host; }
