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
#include "core/ui/windowmanager.h"
#include "core/base/debuglog.h"
#include "core/app/gamestate_lua.h"
#include "core/script/script.h"
#include "lua/lualib.h"

namespace {

constexpr const char* kGameName = "TansyBrookMeadowEmpress";
constexpr const char* kGameModeName = "tansybrookmeadowempress_storymode";
constexpr const char* kDefaultPublisher = "Olma";

// The whole content of "publisher.txt" (byte for byte); false when missing or empty.
bool ReadPublisherFile(str& out) {
  BuildAssetIndex("assets", "");
  TFile file;
  if (!file.Open("publisher.txt", kFileReadBinary)) return false;
  int length = file.Length();
  if (length <= 0) {
    file.Close();
    return false;
  }
  std::vector<char> buffer(static_cast<size_t>(length) + 1, '\0');
  file.Seek(0, kSeekStart);
  int n = file.Read(buffer.data(), length);
  file.Close();
  out = str(buffer.data(), static_cast<unsigned>(n > 0 ? n : 0));
  return true;
}

void SetGameIdentitySettings() {
  str publisher;
  SetSetting(settingnames::kPublisher, ReadPublisherFile(publisher) ? publisher : str(kDefaultPublisher));
  SetSetting(settingnames::kGameName, kGameName);
  ApplyDefaultEncryptionKey();
  SetSetting(settingnames::kVnGameHandle, kGameName);
  SetSetting(str::Format("%s%d", settingnames::kVnGameModeName, 1), kGameModeName);
}

// One frame: the screen cleared to the game's background colour, the sample picture centred.
// The sample particle effect beside the picture (null when its script did not load).
TLuaParticleSystem* gSampleEffect = nullptr;

void DrawFrame(TTexture* picture) {
  TRenderFront* front = TRenderFront::Existing();
  if (!front || !front->BeginDraw(false)) return;
  if (front->Begin2d()) {
    static const float kBackground[4] = {0.36f, 0.62f, 0.34f, 1.0f};
    front->FillRect(TRect(0, 0, 800, 600), kBackground);
    if (picture) {
      TDrawSpec spec(TVec2(400, 300));
      spec.mBlendMode = 0;
      picture->Draw(spec);
    }
    if (gSampleEffect) gSampleEffect->DrawAt(TVec3(650, 470, 0));
    // A line of text in the sample font.
    static TTextSprite* caption = TTextSprite::Create(
        "Tansy Brook", 800, 48, TTextSprite::kHAlignCenter, "fonts/default.mvec", 40,
        TColor(1, 1, 0.85f, 1));
    caption->DrawInRect(TRect(0, 520, 800, 568), 1.0f, 0, 1.0f, nullptr);
    front->End2d();
  }
  front->EndDraw(true);
}

// The sample main loop script: a coroutine of its own script, stepped by the platform's frame
// task list, told to stop through "gQuitRequested".
void ScriptLogLine(str text) { LogPrintf("%s", text.CStr()); }
double ScriptTimer() {
  TPlatform* p = TPlatform::GetInstance();
  return p ? static_cast<double>(p->GetTime()) : 0.0;
}

TScript* StartMainLoopScript(TPlatform* platform) {
  TScript* script = new TScript(nullptr);
  lua_State* L = script->GetState();
  luaopen_math(L);
  lua_settop(L, 0);
  LuaBindFunction(L, "LogLine", &ScriptLogLine);
  LuaBindFunction(L, "GetTimer", &ScriptTimer);
  BindGameStateGlobals(L);
  if (script->RunScriptFile("scripts/mainloop.lua") && script->IsYielded()) {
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

// Until the game's own main loop is in place: an 800 x 600 window, a frame on every idle
// event, quit on request.
int GameMainCallback(TPlatform* platform, const char* /*commandLine*/) {
  platform->SetWindowTitle(platform->GetStringTable()->GetString("windowtitle"));
  platform->SetDisplay(800, 600, false);
  // The start-up chime (held for the whole run: a sound's plays end with its last owner).
  std::shared_ptr<TSound> chime = TSound::Get("sounds/start", true, 0);
  if (chime) chime->Play(false);
  std::shared_ptr<TTexture> picture = TTexture::GetWithFlags("images/sample", 0);
  auto effect = std::make_unique<TLuaParticleSystem>();
  if (effect->LoadScript("assets/particles/fountain.lua")) gSampleEffect = effect.get();
  unsigned lastEffectTime = platform->GetTime();
  TScript* mainLoop = StartMainLoopScript(platform);
  for (;;) {
    TEvent event;
    platform->GetNextEvent(&event);
    if (event.type == kEventQuit) break;
    if (event.type == kEventClose) {
      if (mainLoop) mainLoop->SetGlobalNumber("gQuitRequested", 1);
      platform->Quit(0);
    }
    if (event.type == kEventIdle) {
      unsigned now = platform->GetTime();
      if (gSampleEffect && now - lastEffectTime >= 10) {
        gSampleEffect->Update(static_cast<int>(std::min(now - lastEffectTime, 100u)));
        lastEffectTime = now;
      }
      DrawFrame(picture.get());
    }
    if (TWindowManager* wm = platform->GetWindowManager()) wm->HandleEvent(event);
  }
  StopMainLoopScript(platform, mainLoop);
  gSampleEffect = nullptr;
  effect.reset();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  SetGameIdentitySettings();
  std::string commandLine = BuildCommandLine(argc, argv);
  PlatformEntry(nullptr, nullptr, commandLine.c_str(), 1, &GameMainCallback, false);
  return 0;
}
