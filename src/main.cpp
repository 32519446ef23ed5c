// Tansy Brook: the game program's entry. Stores the game's identity settings and hands
// control to the engine entry with the game's main callback.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/base/event.h"
#include "core/files/file.h"
#include "core/particles/luaparticlesystem.h"
#include "core/app/platform.h"
#include "core/app/platformentry.h"
#include "core/gfx/renderfront.h"
#include "core/base/settings.h"
#include "core/sound/sound.h"
#include "core/files/stringtable.h"
#include "core/gfx/texture.h"
#include "core/gfx/textsprite.h"
#include "core/ui/modalwindow.h"
#include "core/ui/windowmanager.h"
#include "core/base/debuglog.h"
#include "core/app/gamestate_lua.h"
#include "core/script/script.h"
#include "lua/lualib.h"
#include "src/gameclasses.h"
#include "src/game/crashreport.h"

namespace {

constexpr const char* kGameName = "TansyBrookMeadowEmpress";
constexpr const char* kGameModeName = "tansybrookmeadowempress_storymode";
constexpr const char* kDefaultPublisher = "Olma";

// A "publisher.txt" that holds no plain folder name (logged once the log is open).
std::string gRefusedPublisher;

// The whole content of "publisher.txt" (byte for byte) of the program's own asset folder (or
// the "-wd=" folder's); false when missing or empty.
bool ReadPublisherFile(const char* commandLine, str& out) {
  TProgramFolderScope inProgramFolder(commandLine);
  if (!inProgramFolder.Entered()) return false;
  BuildAssetIndex("assets", "");
  TFile file;
  if (!file.Open("publisher.txt", kFileReadBinary)) return false;
  int length = file.Length();
  if (length <= 0) {
    file.Close();
    return false;
  }
  // More than a folder name is not one; read a little beyond the limit to tell.
  length = std::min(length, static_cast<int>(kMaxPlainNameLength) + 1);
  std::vector<char> buffer(static_cast<size_t>(length) + 1, '\0');
  file.Seek(0, kSeekStart);
  int n = file.Read(buffer.data(), length);
  file.Close();
  out = str(buffer.data(), static_cast<unsigned>(n > 0 ? n : 0));
  return true;
}

void SetGameIdentitySettings(const char* commandLine) {
  str publisher;
  if (!ReadPublisherFile(commandLine, publisher)) {
    publisher = kDefaultPublisher;
  } else if (!IsPlainFolderName(std::string(publisher.CStr(), publisher.Length()))) {
    // The publisher names a folder level of the per-user folder: nothing else is accepted.
    gRefusedPublisher.assign(publisher.CStr(), publisher.Length());
    publisher = kDefaultPublisher;
  }
  SetSetting(settingnames::kPublisher, publisher);
  SetSetting(settingnames::kGameName, kGameName);
  ApplyDefaultEncryptionKey();
  SetSetting(settingnames::kVnGameHandle, kGameName);
  SetSetting(str::Format("%s%d", settingnames::kVnGameModeName, 1), kGameModeName);
}

// The sample screen: a full-size window of the root screen that draws the game's background
// colour, the sample picture centred, the sample particle effect and a line of text. The
// effect runs on the window's timer; without it nothing changes and no frame is drawn.
class TSampleView : public TWindow {
 public:
  TSampleView(std::shared_ptr<TTexture> picture, TLuaParticleSystem* effect)
      : picture_(std::move(picture)), effect_(effect) {}

  void Start() {
    if (effect_) {
      lastEffectTime_ = TPlatform::GetInstance()->GetTime();
      SetTimer(kEffectStepMs, true);
    }
  }

  void Draw() override {
    TRenderFront* front = TRenderFront::Existing();
    if (!front || !front->Begin2d()) return;
    static const float kBackground[4] = {0.36f, 0.62f, 0.34f, 1.0f};
    front->FillRect(TRect(0, 0, GetWidth(), GetHeight()), kBackground);
    if (picture_) {
      TDrawSpec spec(TVec2(400, 300));
      spec.mBlendMode = 0;
      picture_->Draw(spec);
    }
    if (effect_) effect_->DrawAt(TVec3(650, 470, 0));
    if (!caption_) {
      caption_ = TTextSprite::Create("Tansy Brook", 800, 48, TTextSprite::kHAlignCenter,
                                     "fonts/default.mvec", 40, TColor(1, 1, 0.85f, 1));
    }
    caption_->DrawInRect(TRect(0, 520, 800, 568), 1.0f, 0, 1.0f, nullptr);
    front->End2d();
  }

  bool OnTimer() override {
    unsigned now = TPlatform::GetInstance()->GetTime();
    effect_->Update(static_cast<int>(std::min(now - lastEffectTime_, 100u)));
    lastEffectTime_ = now;
    if (TWindowManager* wm = TWindowManager::GetInstance()) wm->Invalidate();
    return true;
  }

  ~TSampleView() override { TTextSprite::Delete(caption_); }

 private:
  static constexpr int kEffectStepMs = 10;
  std::shared_ptr<TTexture> picture_;
  TLuaParticleSystem* effect_;
  TTextSprite* caption_ = nullptr;
  unsigned lastEffectTime_ = 0;
};

// The sample main loop script: a coroutine of its own script, stepped by the platform's frame
// task list, told to stop through "gQuitRequested".
void ScriptLogLine(str text) { LogPrintf("%s", text.CStr()); }
double ScriptTimer() {
  TPlatform* p = TPlatform::GetInstance();
  return p ? static_cast<double>(p->GetTime()) : 0.0;
}

// The main loop script steps once per frame interval.
constexpr int kMainLoopStepMs = 12;

TScript* StartMainLoopScript(TPlatform* platform) {
  TScript* script = new TScript(nullptr);
  lua_State* L = script->GetState();
  luaopen_math(L);
  lua_settop(L, 0);
  LuaBindFunction(L, "LogLine", &ScriptLogLine);
  LuaBindFunction(L, "GetTimer", &ScriptTimer);
  BindGameStateGlobals(L);
  if (script->RunScriptFile("scripts/mainloop.lua") && script->IsYielded()) {
    script->SetTimer(kMainLoopStepMs, true, true, false);
    platform->AddFrameTask(script);
    return script;
  }
  LogPrintf("The main loop script did not start");
  delete script;
  return nullptr;
}

void StopMainLoopScript(TPlatform* platform, TScript* script) {
  if (!script) return;
  script->SetGlobalNumber("gQuitRequested", 1);
  if (script->IsYielded()) script->Step();
  platform->RemoveFrameTask(script);
  delete script;
}

// Until the game's own main loop is in place: an 800 x 600 window showing the sample screen,
// the events handed to the window manager, quit on request. The setting "sampleeffect" = 0
// leaves the particle effect out (a still screen).
int GameMainCallback(TPlatform* platform, const char* /*commandLine*/) {
  InstallCrashHandler(UserFolder());
  ReportPreviousCrash(UserFolder());
  if (!gRefusedPublisher.empty()) {
    LogPrintf("publisher.txt does not hold a plain folder name (\"%s\"); the publisher %s is used",
              LogEscape(gRefusedPublisher).c_str(), kDefaultPublisher);
  }
  platform->SetWindowTitle(platform->GetStringTable()->GetString("windowtitle"));
  platform->SetDisplay(800, 600, false);
  // The start-up chime (held for the whole run: a sound's plays end with its last owner).
  std::shared_ptr<TSound> chime = TSound::Get("sounds/start", true, 0);
  if (chime) chime->Play(false);
  std::shared_ptr<TTexture> picture = TTexture::GetWithFlags("images/sample", 0);
  auto effect = std::make_unique<TLuaParticleSystem>();
  bool effectOn = GetSetting("sampleeffect", "1").ToInt() != 0;
  TLuaParticleSystem* sampleEffect =
      effectOn && effect->LoadScript("assets/particles/fountain.lua") ? effect.get() : nullptr;
  TWindowManager* wm = platform->GetWindowManager();
  TSampleView* view = nullptr;
  if (wm && wm->GetRootScreen()) {
    view = new TSampleView(picture, sampleEffect);
    wm->GetRootScreen()->AddChild(view);
    view->SetSize(800, 600);
    view->Start();
  }
  TScript* mainLoop = StartMainLoopScript(platform);
  for (;;) {
    TEvent event;
    platform->GetNextEvent(&event);
    if (event.type == kEventQuit) break;
    if (event.type == kEventClose) {
      if (mainLoop) mainLoop->SetGlobalNumber("gQuitRequested", 1);
      platform->Quit(0);
    }
    if (wm) wm->HandleEvent(event);
  }
  StopMainLoopScript(platform, mainLoop);
  if (view && wm && wm->GetRootScreen()) {
    wm->GetRootScreen()->RemoveChild(view);
    delete view;
  }
  effect.reset();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  RegisterGameClasses();
  std::string commandLine = BuildCommandLine(argc, argv);
  SetGameIdentitySettings(commandLine.c_str());
  PlatformEntry(nullptr, nullptr, commandLine.c_str(), 1, &GameMainCallback, false);
  return 0;
}
