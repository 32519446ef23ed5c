#include "core/ui/windowscript.h"

#include "core/ui/windowhost.h"

#include <algorithm>

#include "core/script/luawrap.h"
#include "core/ui/message.h"
#include "core/base/settings.h"
#include "lua/lfunc.h"
#include "lua/lstate.h"

namespace {

str GetConfig(str name) { return GetSetting(name, str()); }

double GetTimer() {
  TWindowHost* host = GetWindowHost();
  return host ? static_cast<double>(host->GetTime()) : 0.0;
}

}  // namespace

TWindowScript::TWindowScript() : TScript(nullptr) {
  LuaBindFunction(mState, "GetConfig", &GetConfig);
  LuaBindFunction(mState, "GetTimer", &GetTimer);
}

bool TWindowScript::IsRunInProgress() { return mRunBase >= 0 && IsYielded(); }

void TWindowScript::AbandonRun() {
  if (!IsRunInProgress()) return;
  lua_State* L = mState;
  // Back to the base level, as a failed resume leaves it, then the old height.
  L->ci = L->base_ci;
  L->base = L->ci->base;
  luaF_close(L, L->base);
  lua_settop(L, mRunBase);
  mRunBase = -1;
  Stop();
}

bool TWindowScript::PassClosure() {
  lua_pushnil(mState);
  lua_insert(mState, -2);
  return Resume(2) == 0;
}

void TWindowScript::DeliverMessage(TMessage* message, TLuaFunction* command) {
  delete message;
  delete command;
}

void TWindowScript::RegisterWindowType(const str& name, TWindowCreator creator) {
  if (creator) {
    mWindowTypes[name] = creator;
  } else {
    mWindowTypes.erase(name);
  }
}

TWindowCreator TWindowScript::FindWindowType(const str& name) const {
  auto it = mWindowTypes.find(name);
  return it == mWindowTypes.end() ? nullptr : it->second;
}

void TWindowScript::ResetWindowStack(TWindow* window) {
  mWindowStack.clear();
  if (window) mWindowStack.push_back(window);
}

void TWindowScript::ForgetWindow(TWindow* window) {
  mWindowStack.erase(std::remove(mWindowStack.begin(), mWindowStack.end(), window),
                     mWindowStack.end());
}
