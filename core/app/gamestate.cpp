/*
 * Keeps the game's named text values and passes them through a chain of handlers, which can come
 * from plug-in libraries. Setting stores the value and then offers it to the handlers in order of
 * registration until one takes it; reading runs the stored text through all of them in turn. The
 * state object, the handler list and the volume hooks are process-wide and have no lock. A handler
 * is offered only what is set after its registration, so LoadPluginHandlers has to run before
 * StoreStartupGameState if plug-ins are to receive the startup values.
 */
#include "core/app/gamestate.h"

#include <limits.h>
#include <stdlib.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/base/debuglog.h"
#include "core/sound/soundmanager.h"
#include "core/files/file.h"
#include "core/app/platform.h"
#include "platform/platform.h"

namespace {

TGameState*& Singleton() {
  static TGameState* state = nullptr;
  return state;
}

// Kept apart from the state object, so handlers can register before one exists. The list owns
// them.
std::vector<TGameStateHandler*>& Handlers() {
  static std::vector<TGameStateHandler*> handlers;
  return handlers;
}

GameVolumeGetter& VolumeGetter() {
  static GameVolumeGetter g;
  return g;
}

GameVolumeSetter& VolumeSetter() {
  static GameVolumeSetter s;
  return s;
}

bool StartsWithNoCase(const char* text, const char* prefix) {
  return ::strncasecmp(text, prefix, std::strlen(prefix)) == 0;
}

// The real path of a file, or empty.
std::string RealPath(const std::string& path) {
  char buffer[PATH_MAX];
  if (!::realpath(path.c_str(), buffer)) return std::string();
  return buffer;
}

// The folder optional libraries load from (the executable's own), resolved.
std::string ProgramFolder() {
  std::string path = platform::LibraryPathFor("x.so");
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return std::string();
  return RealPath(path.substr(0, slash));
}

// Both paths must be resolved already. The added slash keeps "/opt/app2/x.so" out of "/opt/app",
// and an empty folder contains nothing.
bool Inside(const std::string& real, const std::string& folder) {
  return !folder.empty() && real.size() > folder.size() + 1 &&
         real.compare(0, folder.size() + 1, folder + "/") == 0;
}

}  // namespace

// --- TGameState ------------------------------------------------------------------------------

TGameState::TGameState() = default;

TGameState::~TGameState() {
  std::vector<TGameStateHandler*> handlers;
  // The list is emptied before the first delete, so a handler's destructor cannot find dead
  // entries in it.
  handlers.swap(Handlers());
  for (TGameStateHandler* h : handlers) delete h;
}

str TGameState::GetState(const str& key) {
  // Reading an unknown key creates an empty entry, after which HasKey says true. What the handlers
  // answer is not stored.
  str& stored = values_[key];
  str current = stored;
  for (TGameStateHandler* h : Handlers()) {
    const char* result = h->Get(key.CStr(), current.CStr());
    // A handler's text may live in its own buffer: copy it before the next call.
    current = str(result ? result : "");
  }
  return current;
}

void TGameState::SetState(const str& key, const str& value) {
  str name = key;
  str newValue = value;
  // "++lives" with lives at "4" stores "5" under "lives"; the value passed in is ignored. The old
  // number comes from GetState, so handlers have their say in it.
  if (key.Length() >= 2 && key.At(0) == '+' && key.At(1) == '+') {
    name = key.Substr(2);
    newValue = str::Format("%d", GetState(name).ToInt() + 1);
  }
  // Must be read before the new value overwrites it, as only a change of mute touches the volume.
  bool wasMuted = false;
  auto it = values_.find(str("mute"));
  if (it != values_.end()) wasMuted = std::atoi(it->second.CStr()) != 0;
  values_[name] = newValue;

  for (TGameStateHandler* h : Handlers()) {
    // The value is stored by now, but later handlers and the mute step below are skipped.
    if (h->Set(name.CStr(), newValue.CStr())) return;
  }
  if (name == str("mute")) {
    bool muted = std::atoi(newValue.CStr()) != 0;
    // Muting twice must not save the volume again: it is 0 by then, and unmuting would restore
    // silence.
    if (muted && !wasMuted) {
      savedVolume_ = GetGameVolume();
      SetGameVolume(0.0f);
    } else if (!muted && wasMuted) {
      SetGameVolume(savedVolume_);
      savedVolume_ = 0.0f;
    }
  }
}

void TGameState::SetStateInt(const str& key, int value) { SetState(key, str::Format("%d", value)); }

bool TGameState::QueryMuteGame() {
  for (TGameStateHandler* h : Handlers()) {
    if (h->QueryMuteGame()) return true;
  }
  return std::atoi(GetState("mute").CStr()) != 0;
}

// The first handler to say yes decides and the rest are not asked; the same holds for the next two
// queries.
bool TGameState::QueryRestartMode() {
  for (TGameStateHandler* h : Handlers()) {
    if (h->QueryRestartMode()) return true;
  }
  return false;
}

bool TGameState::QueryJumpToMenu() {
  for (TGameStateHandler* h : Handlers()) {
    if (h->QueryJumpToMenu()) return true;
  }
  return false;
}

bool TGameState::Hold() {
  for (TGameStateHandler* h : Handlers()) {
    if (h->Hold()) return true;
  }
  return false;
}

// Skips the handlers and, unlike GetState, adds no entry.
str TGameState::StoredValue(const str& key) const {
  auto it = values_.find(key);
  return it == values_.end() ? str() : it->second;
}

bool TGameState::HasKey(const str& key) const { return values_.count(key) != 0; }

// Null while there is neither a state nor a platform; EnsureGameState creates one regardless.
TGameState* GetGameState() {
  if (!Singleton() && TPlatform::GetInstance()) Singleton() = new TGameState();
  return Singleton();
}

TGameState* EnsureGameState() {
  if (!Singleton()) Singleton() = new TGameState();
  return Singleton();
}

TGameState* CreateGameStateForTesting() { return EnsureGameState(); }

void DestroyGameState() {
  TGameState* state = Singleton();
  // Cleared before the delete, so nothing called from the destructors is handed the dying object.
  Singleton() = nullptr;
  delete state;
  // Handlers registered while no state existed go too.
  std::vector<TGameStateHandler*> handlers;
  handlers.swap(Handlers());
  for (TGameStateHandler* h : handlers) delete h;
}

// Takes ownership. A handler must be registered once only, as each entry is deleted.
void RegisterHandler(TGameStateHandler* handler) {
  if (handler) Handlers().push_back(handler);
}

const std::vector<TGameStateHandler*>& GameStateHandlers() { return Handlers(); }

void SetGameVolumeHooks(GameVolumeGetter getter, GameVolumeSetter setter) {
  VolumeGetter() = std::move(getter);
  VolumeSetter() = std::move(setter);
}

float GetGameVolume() {
  if (VolumeGetter()) return VolumeGetter()();
  TSoundManager* sound = CurrentSoundManager();
  return sound ? sound->GetGroupVolume(-1) : 1.0f;
}

// Without a hook or a sound manager the volume is dropped silently.
void SetGameVolume(float volume) {
  if (VolumeSetter()) {
    VolumeSetter()(volume);
  } else if (TSoundManager* sound = CurrentSoundManager()) {
    sound->SetVolume(volume);
  }
}

// --- TDllGameState ---------------------------------------------------------------------------

TDllGameState::TDllGameState() = default;

TDllGameState::~TDllGameState() {
  // The object goes first: destroy_ is code inside the library that is freed next.
  if (destroy_ && object_) destroy_(object_);
  object_ = nullptr;
  platform::FreeLibrary(library_);
}

bool TDllGameState::Load(const str& enginePath) {
  const char* name = enginePath.CStr();
  if (StartsWithNoCase(name, "user:") || StartsWithNoCase(name, "common:") ||
      StartsWithNoCase(name, "desktop:")) {
    LogPrintf("Plug-in outside the program's folder ignored: %s", name);
    return false;
  }
  std::string real;
  if (name[0] == '/') {
    real = RealPath(name);
  } else {
    str resolved = ResolvePath(enginePath, true);
    if (resolved.IsEmpty()) return false;
    // The system's loader needs a real file on disk.
    if (resolved.At(0) == '@' || resolved.At(0) == '&') {
      LogPrintf("Plug-in inside a packed or memory file ignored: %s", name);
      return false;
    }
    real = RealPath(resolved.ToStdString());
  }
  if (real.empty()) return false;
  // The test uses the resolved path, so a link or ".." counts by where it leads. "assets" is
  // relative to the current folder.
  if (!Inside(real, ProgramFolder()) && !Inside(real, RealPath("assets"))) {
    LogPrintf("Plug-in outside the program's folder ignored: %s", name);
    return false;
  }
  library_ = platform::LoadLibraryAbsolute(real);
  if (!library_) {
    LogPrintf("Plug-in could not be loaded: %s", name);
    return false;
  }
  create_ = reinterpret_cast<VnCreateHandlerFn>(platform::LibrarySymbol(library_, "CreateHandler"));
  destroy_ =
      reinterpret_cast<VnDestroyHandlerFn>(platform::LibrarySymbol(library_, "DestroyHandler"));
  // Both functions are required, since an object made by the library has to be destroyed by it.
  if (!create_ || !destroy_) {
    create_ = nullptr;
    destroy_ = nullptr;
    return false;
  }
  object_ = create_();
  // The other methods read object_->ops unchecked, so an object without that table is given back
  // at once.
  if (object_ && !object_->ops) {
    destroy_(object_);
    object_ = nullptr;
  }
  return object_ != nullptr;
}

bool TDllGameState::Set(const char* key, const char* value) {
  if (!object_ || !object_->ops->set) return false;
  return object_->ops->set(object_, key, value) != 0;
}

// With no object, no function or a null answer, the incoming value passes on unchanged to the next
// handler.
const char* TDllGameState::Get(const char* key, const char* value) {
  if (!object_ || !object_->ops->get) return value;
  const char* result = object_->ops->get(object_, key, value);
  return result ? result : value;
}

bool TDllGameState::QueryRestartMode() {
  // Each function in the table is optional; a missing one means no.
  return object_ && object_->ops->queryRestartMode && object_->ops->queryRestartMode(object_) != 0;
}

bool TDllGameState::QueryJumpToMenu() {
  return object_ && object_->ops->queryJumpToMenu && object_->ops->queryJumpToMenu(object_) != 0;
}

bool TDllGameState::QueryMuteGame() {
  return object_ && object_->ops->queryMuteGame && object_->ops->queryMuteGame(object_) != 0;
}

bool TDllGameState::Hold() {
  return object_ && object_->ops->hold && object_->ops->hold(object_) != 0;
}

// --- Engine entry steps ----------------------------------------------------------------------

int LoadPluginHandlers() {
  int registered = 0;
  for (const std::string& path : PluginLibraryPaths()) {
    TDllGameState* handler = new TDllGameState();
    if (handler->Load(str(path))) {
      RegisterHandler(handler);
      ++registered;
    } else {
      // Deleting also frees a library that was loaded but turned out unusable.
      delete handler;
    }
  }
  return registered;
}

void StoreStartupGameState(const char* commandLine, const str& commonFolder,
                           const str& userFolder) {
  TGameState* state = GetGameState();
  // With no state and no platform, nothing is stored.
  if (!state) return;
  state->SetState("cmdline", commandLine ? commandLine : "");
  state->SetState("commondatadir", commonFolder);
  state->SetState("userdatadir", userFolder);
}
