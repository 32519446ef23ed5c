/*
 * Starts, serves and tears down the application's platform object. The constructor publishes the
 * singleton, then reads the settings, indexes the asset folders, loads the string tables and
 * creates the game state, each step relying on those before it. After that most methods pass a
 * request on to the platform record, the display renderer or the system layer. The destructor
 * takes the parts down in a fixed order and frees the record. The settings, the time source and
 * the host pointers are global, so they are reset there too.
 */
#include "core/assets/assetmanager.h"
#include "core/gfx/device/renderer.h"
#include "core/app/platform.h"
#include "core/sound/soundmanager.h"

#include <algorithm>
#include <cstdlib>

#include "core/base/clock.h"
#include "core/base/debuglog.h"
#include "core/app/eventpump.h"
#include "core/files/file.h"
#include "core/app/gamestate.h"
#include "core/app/gamestate_lua.h"
#include "core/base/guid.h"
#include "core/ui/modalwindow.h"
#include "core/app/platformdata.h"
#include "core/app/platformentry.h"
#include "core/base/settings.h"
#include "core/sound/sounddata.h"
#include "core/files/stringtable.h"
#include "core/gfx/systemcursor.h"
#include "core/gfx/textsprite.h"
#include "core/gfx/vecdraw.h"
#include "core/files/memfile.h"
#include "core/ui/windowmanager.h"
#include "core/ui/windowscript.h"
#include "core/files/xml.h"
#include "core/gfx/assetmap.h"
#include "core/script/scriptcode.h"
#include "platform/clipboard.h"
#include "platform/events.h"
#include "platform/platform.h"

namespace {

// Set at the start of the constructor and cleared in the destructor, so callers must be ready for
// null outside that span.
TPlatform* g_platform = nullptr;
HostPausedTimeSource g_hostPaused = nullptr;

// Falls back to the raw clock when there is no platform, so time can still be asked for then,
// though it counts from a different start.
unsigned PlatformAppTime() {
  TPlatform* p = TPlatform::GetInstance();
  return p ? p->GetTime() : platform::TimeGetTime();
}

}  // namespace

void LoadSettingsFile() {
  static const char kPath[] = "::assets/settings.xml";
  // Opened once just to see whether it exists: a missing file is normal and passes silently, while
  // one that exists but cannot be read fully is logged.
  TFile probe;
  if (!probe.Open(kPath, kFileReadBinary)) return;  // no settings file: the defaults
  probe.Close();
  std::vector<uint8_t> bytes;
  // The "+ 2" drops the leading "::" from the logged name. Loading goes on with whatever bytes
  // were read.
  if (!ReadWholeFile(kPath, bytes)) LogPrintf("Settings file %s could not be read completely", kPath + 2);
  const char* text = reinterpret_cast<const char*>(bytes.data());
  // A parse problem is only reported. The loader below still runs, so the settings it can make out
  // take effect.
  std::string problem = XmlProblem(text, bytes.size());
  if (!problem.empty()) {
    LogPrintf("Settings file %s does not parse (%s); settings it does not give keep their defaults",
              kPath + 2, LogEscape(problem).c_str());
  }
  TXmlNode doc;
  doc.LoadFromBuffer(text, bytes.size());
  TXmlNode* settings = doc.FindChild("settings");
  if (!settings) return;
  for (size_t i = 0; i < settings->ChildCount(); ++i) {
    TXmlNode* child = settings->Child(i);
    // The element name is the setting and its text the value: "<vsync>1</vsync>" inside "settings"
    // sets "vsync" to "1".
    SetSetting(child->GetName(), child->GetText());
  }
}

namespace {

// Adds every "string*.xml" file at the top of a folder prefix ("user:", "common:").
void LoadExtraStringFiles(TStringTable* table, const char* prefix) {
  str prefixText(prefix);
  // The names are gathered first, so that no table is loaded in the middle of the index walk.
  std::vector<str> names;
  str name;
  while (FindNextAsset(prefixText, name, false)) names.push_back(name);
  for (const str& n : names) {
    str rest = n.Substr(prefixText.Length());
    // The prefix is cut off first, so "user:strings_extra.xml" is tested as "strings_extra.xml"
    // and passes, while "user:mystrings.xml" does not start with "string" and is passed over.
    if (rest.Find("string") == 0 && rest.Find(".xml") >= 0) table->Load(n);
  }
}

}  // namespace

void SetHostPausedTimeSource(HostPausedTimeSource source) { g_hostPaused = source; }

TPlatform::TPlatform(TPlatformData* impl) : impl_(impl) {
  // Comes first because the time source and the settings hook installed below find the platform
  // through GetInstance.
  g_platform = this;
  impl_->platformObject = this;
  SetDisplayHost(impl_);
  SetWindowHost(this);
  SetAppTimeSource(&PlatformAppTime);
  // Set before LoadSettingsFile runs, so a value in the settings file replaces it.
  SetSetting(settingnames::kMemoryMax, "100000000");
  SetSetting(settingnames::kTextureMemoryMax, "100000000");
  if (CommandLineHas("-url=")) {
    SetSetting(settingnames::kDownloadUrl, CommandLineUrl(GetCommandLineText()));
  }
  if (CommandLineHas("--stringtest")) SetSetting(settingnames::kStringTest, "1");
  SetSetting(settingnames::kUtf8ModeInit, GetSetting(settingnames::kUtf8Mode, ""));

  uint32_t words[4];
  // Each seed word mixes three draws in 32-bit unsigned arithmetic, where overflow simply wraps:
  // draws of 1, 2 and 16 give 2 * 8 + 2 = 18. The draws are separate statements, which fixes their
  // order.
  for (uint32_t& w : words) {
    uint32_t r1 = static_cast<uint32_t>(std::rand());
    uint32_t r2 = static_cast<uint32_t>(std::rand());
    uint32_t r3 = static_cast<uint32_t>(std::rand());
    w = r2 * (r1 * 8u) + (r3 >> 3);
  }
  impl_->random.SeedByArray(words, 4);

  // Must be attached before the string table and game state steps below, which ask the window
  // manager for its script.
  impl_->windowManager->AttachScript(new TWindowScript());
  SetSetting(settingnames::kComputerId, GetComputerIdentifier());
  LoadSettingsFile();
  // Installed after the settings file is read, so the file's values do not pass through it and
  // only later changes do. The lambda captures nothing and looks the platform up on each call.
  SetSettingsPlatformHook([](const str& name, const str& value) {
    TPlatform* p = TPlatform::GetInstance();
    if (!p) return;
    if (name == str(settingnames::kViewportScale)) p->Impl()->viewportScaleX = value.ToFloat();
    // Without a display handler yet, it reads "vsync" when it is made.
    if (name == str(settingnames::kVsync)) {
      if (TRenderer* renderer = GetDisplayRenderer()) renderer->SetVSync(value.ToInt() != 0);
    }
  });

  // The user and common folders must be known before the assets are indexed and the "user:" and
  // "common:" string files are looked for.
  SetStartupStrings(str(impl_->userFolder), str(impl_->commonFolder), str(impl_->desktopFolder));
  if (GetSettingBool(settingnames::kFirstPeek)) SetFirstPeek(true);
  InstallSystemCursorImage();
  IndexAssetFolders();

  if (impl_->stringTable->Reload("strings.xml")) {
    if (TWindowScript* script = impl_->windowManager->GetScript()) {
      script->mStringTablePresent = true;
    }
  }
  // Loaded after "strings.xml", first from the user folder and then from the common one.
  LoadExtraStringFiles(impl_->stringTable, "user:");
  LoadExtraStringFiles(impl_->stringTable, "common:");

  // This and the name and version below are set after the settings file, so the program's own
  // values replace any given there.
  SetSetting(settingnames::kBuildTag, impl_->internalName);
  LogPrintf("%s, version %s.", impl_->gameName.CStr(), impl_->version.CStr());
  SetSetting(settingnames::kGameName, impl_->gameName);
  SetSetting(settingnames::kVersion, impl_->version);
  RegisterOggDataSourceBuilder();
  // The game state, with its script globals on the main window script.
  RegisterScriptCodeAssetLoader();
  // Called for its effect of creating the state; the script globals are bound to it next.
  GetGameState();
  if (TWindowScript* script = impl_->windowManager->GetScript()) {
    BindGameStateGlobals(script->GetState());
  }
}

TPlatform::~TPlatform() {
  // The windows go first, while the string table, the game state and the singleton still exist for
  // their destructors to use. The pointer is then cleared, so a later GetWindowManager gives null.
  delete impl_->windowManager;
  impl_->windowManager = nullptr;
  DestroyGameState();
  impl_->frameTasks.Clear();
  DestroySound();
  TVnMiniVecDraw::DestroyInstance();
  ClearFontCache();
  // The hook, the singleton and the hosts are cleared before the record is freed, because they
  // lead to it or to this object.
  SetSettingsPlatformHook(nullptr);
  g_platform = nullptr;
  SetDisplayHost(nullptr);
  SetWindowHost(nullptr);
  SetAppTimeSource(nullptr);
  // The string table is deleted through the record, so this has to happen before the record itself
  // goes.
  delete impl_->stringTable;
  impl_->stringTable = nullptr;
  delete impl_;
  impl_ = nullptr;
  ClearSettings();
  ClearAssetIndex();
  tasks_.Clear();
}

TPlatform* TPlatform::GetInstance() { return g_platform; }

TAssetManager* TPlatform::GetAssetManager() const { return impl_ ? impl_->assetManager : nullptr; }

TSoundManager* TPlatform::GetSoundManager() const { return CurrentSoundManager(); }
bool TPlatform::InitSound() { return InitPlatformSoundManager(); }
void TPlatform::DestroySound() { DestroyPlatformSoundManager(); }

TWindowManager* TPlatform::GetWindowManager() const { return impl_->windowManager; }
TStringTable* TPlatform::GetStringTable() const { return impl_->stringTable; }

bool TPlatform::AddFrameTask(TTask* task) {
  if (!task) return false;
  // Frame tasks live in the platform record and are cleared early in the destructor; the tasks of
  // AddTask live in this object and are cleared last.
  impl_->frameTasks.Add(task);
  return true;
}

bool TPlatform::RemoveFrameTask(TTask* task) { return impl_->frameTasks.Remove(task); }
TTaskList* TPlatform::GetFrameTaskList() const { return &impl_->frameTasks; }

bool TPlatform::AddTask(TTask* task) {
  if (!task) return false;
  tasks_.Add(task);
  return true;
}

bool TPlatform::RemoveTask(TTask* task) { return tasks_.Remove(task); }

void TPlatform::GetNextEvent(TEvent* event) { EventPump(impl_, event); }

unsigned TPlatform::GetTime() const {
  unsigned paused = g_hostPaused ? g_hostPaused() : 0;
  // Clock 10000, start 2000 and 500 paused give 7500. Unsigned subtraction wraps, so the result
  // stays right when the clock passes its highest value after the start.
  return platform::TimeGetTime() - impl_->startTime - paused;
}

void TPlatform::Sleep(unsigned ms) { platform::SleepMs(ms); }
void TPlatform::Quit(int exitCode) { platform::PostQuitMessage(exitCode); }
void TPlatform::SetWindowTitle(const str& title) { impl_->SetWindowTitle(title); }
bool TPlatform::IsForeground() const { return impl_->IsForeground(); }
bool TPlatform::SetFullScreen(bool full) { return impl_->SetFullScreen(full); }
bool TPlatform::IsFullScreen() const { return impl_->IsFullScreen(); }

void TPlatform::GetDisplayMode(int* width, int* height, bool* fullScreen) const {
  // Each output may be null when the caller does not need it.
  if (width) *width = impl_->displayWidth;
  if (height) *height = impl_->displayHeight;
  if (fullScreen) *fullScreen = impl_->IsFullScreen();
}

void TPlatform::SetDisplay(int width, int height, bool fullScreen) {
  TWindowManager* wm = impl_->windowManager;
  // Runs only while there is no root screen, normally on the first call. Later calls leave the
  // existing screen in place and change just the display mode.
  if (wm && !wm->GetRootScreen()) {
    impl_->displayWidth = width;
    impl_->displayHeight = height;
    TScreen* screen = new TScreen();
    wm->SetRootScreen(screen);
    screen->SetSize(width, height);
  }
  impl_->SetDisplayMode(width, height, fullScreen);
  TRenderer* renderer = GetDisplayRenderer();
  // Calibration waits until the mode is set and the display can be used, and is not repeated for a
  // renderer that already has it.
  if (renderer && !renderer->IsCalibrated() && renderer->IsDisplayUsable()) {
    renderer->CalibratePixelOffset();
  }
}

void TPlatform::SetDisplayFlag(bool cursorVisible) {
  if (cursorVisible == impl_->cursorVisible) return;
  impl_->cursorVisible = cursorVisible;
}

void TPlatform::SetCursor(const std::shared_ptr<TTexture>& texture, int hotX, int hotY,
                          bool transient) {
  impl_->SetCursor(texture, hotX, hotY, transient);
}

void TPlatform::InstallSystemCursorImage() {
  // An existing file of that name wins over the built-in image, and a second call adds nothing.
  if (FileExists(kSystemCursorName)) return;
  unsigned size = 0;
  const unsigned char* png = SystemCursorPng(&size);
  AddMemoryFile(kSystemCursorName, png, size);
}

std::vector<std::string> PluginLibraryPaths() {
  // The file name is a dummy used to learn the folder: "/opt/game/x.so" is cut to "/opt/game/". A
  // path without a slash gives an empty folder and so no libraries.
  std::string folder = platform::LibraryPathFor("x.so");
  folder = folder.substr(0, folder.rfind('/') + 1);
  std::vector<std::string> out;
  if (!folder.empty()) {
    TDirectoryIterator it(folder.c_str());
    str file;
    while (it.Next(file, nullptr)) {
      if (file.Find(".vnmod") >= 0) out.push_back(folder + file.ToStdString());
    }
    // A directory lists its files in no fixed order; sorting makes the load order the same on each
    // run.
    std::sort(out.begin(), out.end());
  }
  // Plug-ins anywhere else in the asset index (the asset, user and common folders) are not
  // loaded: any user can write there.
  str name;
  while (FindNextAsset("", name, false)) {
    if (name.Find(".vnmod") >= 0) {
      LogPrintf("Plug-in %s is not in the program's folder; not loaded", name.CStr());
    }
  }
  return out;
}

bool TPlatform::IsActive() const {
  TRenderer* renderer = GetDisplayRenderer();
  // Without a back buffer there is no present to wait for, so the answer is true.
  if (!renderer || !renderer->GetContext()->GetBackBuffer()) return true;
  return renderer->IsPresentDone();
}
int TPlatform::GetMouseMode() const { return impl_->mouseMode; }
bool TPlatform::IsHosted() const { return impl_->embedded; }
bool TPlatform::IsRelativeMouse() const { return impl_->mouseMode != 0; }

bool TPlatform::IsDisplayReady() const {
  TRenderer* renderer = GetDisplayRenderer();
  return renderer && renderer->GetContext()->GetBackBuffer() && renderer->GetContext()->GetFrontBuffer();
}

bool TPlatform::IsDisplayActive() const {
  TRenderer* renderer = GetDisplayRenderer();
  // IsDisplayReady must be tested first: it is false for a null renderer, which keeps the next
  // call from using one.
  return IsDisplayReady() && renderer->IsDisplayUsable() && impl_->IsDeviceReady();
}
int TPlatform::OpenUrl(const str& url) { return impl_->OpenUrl(url); }

bool TPlatform::CopyToClipboard(const str& text) {
  return platform::SetClipboardText(text.ToStdString());
}

str TPlatform::GetClipboardText() {
  if (!platform::HasClipboardText()) return str();
  return str(platform::GetClipboardText());
}

// The leading "::" picks the free function; without it the method would call itself without end.
void TPlatform::NewGuid(TGuid* out) { ::NewGuid(out); }

void TPlatform::SetStartupStrings(const str& userFolder, const str& commonFolder,
                                  const str& desktopFolder) {
  // Trailing slashes are removed from the desktop folder only: "/home/u/Desktop//" becomes
  // "/home/u/Desktop", while a bare "/" is kept.
  std::string desktop = desktopFolder.ToStdString();
  while (desktop.size() > 1 && desktop.back() == '/') desktop.pop_back();
  SetFileFolders(userFolder, commonFolder, str(desktop));
}
