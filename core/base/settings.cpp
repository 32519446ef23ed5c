/*
 * Keeps the process-wide settings map and runs the side effects of certain writes. SetSetting
 * stores first and then updates the cheat mode, the line-wrap latch or the platform hook. Changes
 * to the map raise a generation number, which CachedSettingBool compares to know when to read
 * again.
 */
#include "core/base/settings.h"

#include "core/base/cipher.h"

#ifndef TB_ENCRYPTION_KEY
#error "TB_ENCRYPTION_KEY must come from the build configuration"
#endif

namespace {

SettingsMap& Map() {
  static SettingsMap* map = new SettingsMap();  // lives for the whole process
  return *map;
}

bool gLegacyLineWrap = false;
// Starts at 1 while a CachedSettingBool starts at 0, so its first Get reads the map.
uint32_t gGeneration = 1;
SettingsPlatformHook& Hook() {
  static SettingsPlatformHook* hook = new SettingsPlatformHook();
  return *hook;
}

// Reads a name, adding it empty when missing.
str ReadOrAdd(const char* name) {
  SettingsMap& map = Map();
  auto it = map.find(str(name));
  if (it == map.end()) {
    it = map.emplace(str(name), str()).first;
    ++gGeneration;
  }
  return it->second;
}

}  // namespace

str GetSetting(const str& name, const str& def) {
  const SettingsMap& map = Map();
  auto it = map.find(name);
  return it == map.end() ? def : it->second;
}

bool GetSettingBool(const str& name) { return GetSetting(name, str()).ToInt() != 0; }

bool HasSetting(const str& name) { return Map().count(name) != 0; }

void SetSetting(const str& name, const str& value) {
  Map()[name] = value;
  ++gGeneration;
  if (name.Equals(settingnames::kEncryptionKey) || name.Equals(settingnames::kCheatCode)) {
    UpdateCheatMode();
  }
  // The value does not matter: writing "0" switches the flag on as well.
  if (name.Equals(settingnames::kLegacyLineWrap)) gLegacyLineWrap = true;
  if (name.Equals(settingnames::kVsync) || name.Equals(settingnames::kViewportScale)) {
    // Calls a copy, so the hook may replace or remove itself while it runs.
    SettingsPlatformHook hook = Hook();
    if (hook) hook(name, value);
  }
}

void UpdateCheatMode() {
  // Both names are added before the empty check, so writing one leaves the other present but
  // empty.
  str code = ReadOrAdd(settingnames::kCheatCode);
  str key = ReadOrAdd(settingnames::kEncryptionKey);
  if (code.IsEmpty() || key.IsEmpty()) return;
  CipherContext cipher(key);
  str plain = cipher.TransformString(code);
  str id = ReadOrAdd(settingnames::kComputerId);
  bool match = !plain.IsEmpty() && plain.Equals(id.CStr());
  // Written straight to the map, without going through SetSetting and its actions.
  Map()[str(settingnames::kCheatMode)] = match ? "1" : "0";
  ++gGeneration;
}

bool IsLegacyLineWrap() { return gLegacyLineWrap; }

void ClearSettings() {
  Map().clear();
  ++gGeneration;
}

uint32_t SettingsGeneration() { return gGeneration; }

bool CachedSettingBool::Get() {
  uint32_t g = SettingsGeneration();
  if (g != generation_) {
    value_ = GetSettingBool(str(name_));
    generation_ = g;
  }
  return value_;
}

const SettingsMap& AllSettings() { return Map(); }

void SetSettingsPlatformHook(SettingsPlatformHook hook) { Hook() = std::move(hook); }

str DefaultEncryptionKey() { return str(TB_ENCRYPTION_KEY); }

void ApplyDefaultEncryptionKey() {
  if (!HasSetting(str(settingnames::kEncryptionKey))) {
    SetSetting(str(settingnames::kEncryptionKey), DefaultEncryptionKey());
  }
}

void ResetLegacyLineWrapForTesting() { gLegacyLineWrap = false; }
