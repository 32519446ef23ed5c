/*
 * Plays a movie through a control that a replaceable factory makes, and keeps the window manager's
 * movie flags and the cursor flag in step with it. Create checks the settings, makes the control,
 * checks its version and hands over to Play, which finds the file, loads it and, for a started
 * movie, fills its text variables before running it. Stop undoes what a successful Create set, and
 * the destructor calls it. A null control_ means that no movie is loaded, and the public methods
 * accept that state.
 */
#include "core/app/moviehost.h"

#include <sys/stat.h>

#include <cstdlib>
#include <vector>

#include "core/files/memfile.h"
#include "core/app/platform.h"
#include "core/app/platformdata.h"
#include "core/base/settings.h"
#include "core/files/stringtable.h"
#include "core/ui/windowmanager.h"
#include "platform/events.h"

namespace {

// The function-local static is built on first use, so the factory can be set or read even while
// other globals are still being initialised.
MovieControlFactory& Factory() {
  static MovieControlFactory factory;
  return factory;
}

const TStringTable* g_testTable = nullptr;

const TStringTable* Strings() {
  if (g_testTable) return g_testTable;
  TPlatform* p = TPlatform::GetInstance();
  return p ? p->GetStringTable() : nullptr;
}

// A missing or non-numeric value counts as 0, so the movie is allowed.
bool DxBroken() { return std::atoi(GetSetting(settingnames::kDxBroken).CStr()) != 0; }

bool IsFile(const str& path) {
  struct stat st;
  return !path.IsEmpty() && ::stat(path.CStr(), &st) == 0 && S_ISREG(st.st_mode);
}

TWindowManager* Manager() {
  TPlatform* p = TPlatform::GetInstance();
  return p ? p->GetWindowManager() : nullptr;
}

}  // namespace

void SetMovieControlFactory(MovieControlFactory factory) { Factory() = std::move(factory); }

void SetMovieStringTableForTesting(const TStringTable* table) { g_testTable = table; }

TFlashHost::TFlashHost(const str& movieName) : movieName_(movieName) {
  if (TPlatform* p = TPlatform::GetInstance()) savedCursorFlag_ = p->Impl()->cursorVisible;
}

TFlashHost::~TFlashHost() { Stop(); }

// The setting can raise the minimum but not lower it: with start, "8" gives 8, while "2" leaves 6.
int TFlashHost::RequiredVersion(bool start) {
  int required = start ? 6 : 4;
  str configured = GetSetting(settingnames::kFlashMajorVersion);
  if (!configured.IsEmpty()) {
    int v = std::atoi(configured.CStr());
    if (v > required) required = v;
  }
  return required;
}

int TFlashHost::GetFlashVersion() {
  int version = 0;
  if (!control_ || !control_->CallMethodInt("FlashVersion", &version)) return 0;
  return (version >> 16) & 0xFF;
}

void TFlashHost::RestoreCursorFlag() {
  if (TPlatform* p = TPlatform::GetInstance()) p->SetDisplayFlag(savedCursorFlag_);
}

bool TFlashHost::Create(bool loop, bool start, bool exclusive) {
  if (exclusive) platform::ReleaseCapture();
  if (DxBroken()) return false;
  TPlatform* p = TPlatform::GetInstance();
  if (p) {
    // Read again here because the flag may have changed since the constructor saved it.
    savedCursorFlag_ = p->Impl()->cursorVisible;
    p->SetDisplayFlag(false);
  }
  if (p) p->GetDisplayMode(&movieWidth_, &movieHeight_, nullptr);
  int required = RequiredVersion(start);

  if (Factory()) control_ = Factory()(movieWidth_, movieHeight_, exclusive);
  // The order matters: Play uses control_ without a null check. The window manager's flags are not
  // set yet, so a failure here has only the control and the cursor flag to undo.
  if (!control_ || GetFlashVersion() < required || !Play(loop, start)) {
    control_.reset();
    RestoreCursorFlag();
    return false;
  }
  if (TWindowManager* wm = Manager()) wm->mMovieActive = true;
  if (exclusive) {
    exclusive_ = true;
    if (TWindowManager* wm = Manager()) wm->mMovieInputBlock = true;
  }
  // Checked again because the setting may have changed while the movie was loading. The flags are
  // set by now, so this exit needs the full Stop.
  if (DxBroken()) {
    Stop();
    return false;
  }
  return true;
}

bool TFlashHost::Play(bool loop, bool start) {
  str name = "assets/" + movieName_;
  if (name.Length() > 260) name = name.Substr(0, 260);
  str file = GetFullPath(name);
  if (!IsFile(file)) {
    file = GetFullPath(movieName_);
    if (!IsFile(file)) return false;
  }
  if (!control_->SetProperty("Movie", file.ToStdString())) return false;
  if (!control_->SetPropertyBool("Loop", loop)) return false;
  if (!start) return true;

  // The movie is halted while its variables are filled, and the final "Play" sets it going with
  // the texts in place.
  control_->CallMethod("Stop", nullptr, nullptr, nullptr);
  const TStringTable* strings = Strings();
  std::string names;
  if (control_->CallMethod("GetVariable", "textvarnames", nullptr, &names)) {
    // Each name ends with ";" (a last name without one is left out).
    size_t begin = 0;
    for (size_t semi = names.find(';'); semi != std::string::npos; semi = names.find(';', begin)) {
      std::string var = names.substr(begin, semi - begin);
      begin = semi + 1;
      if (var.empty()) continue;
      str text = strings ? strings->GetString(str(var)) : str();
      control_->CallMethod("SetVariable", var.c_str(), text.CStr(), nullptr);
    }
  }
  if (strings) {
    std::vector<str> labels;
    strings->CollectFlashLabels(labels);
    // This pass runs second, so a label "FLASH_title" replaces the text that the first pass gave
    // to "title".
    for (const str& label : labels) {
      if (label.Length() < 6 || label.Substr(0, 6) != str("FLASH_")) continue;
      str text = strings->GetString(label);
      control_->CallMethod("SetVariable", label.Substr(6).CStr(), text.CStr(), nullptr);
    }
  }
  return control_->CallMethod("Play", nullptr, nullptr, nullptr);
}

bool TFlashHost::IsPlaying() {
  bool playing = false;
  if (!control_ || !control_->GetPropertyBool("Playing", &playing)) return false;
  return playing;
}

void TFlashHost::Stop() {
  // Makes a second Stop harmless, and keeps the destructor from touching the shared flags after a
  // failed Create.
  if (!control_) return;
  control_.reset();
  if (TWindowManager* wm = Manager()) {
    wm->mMovieActive = false;
    // A movie that was not exclusive did not set the input block, so it leaves it alone.
    if (exclusive_) wm->mMovieInputBlock = false;
  }
  exclusive_ = false;
  RestoreCursorFlag();
}
