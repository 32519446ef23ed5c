#pragma once
// The settings store: one process-wide map from setting name to text value.
// Main thread only.
#include <cstdint>
#include <functional>
#include <map>

#include "core/base/str.h"

// Names of the engine's settings (one constant per name, shared by every reader).
namespace settingnames {
inline constexpr const char* kCheatMode = "cheatmode";
inline constexpr const char* kCheatCode = "cheatcode";
inline constexpr const char* kDownloadUrl = "downloadurl";
inline constexpr const char* kComputerId = "computerid";
inline constexpr const char* kFirstPeek = "firstpeek";
inline constexpr const char* kInstallKey = "installkey";
inline constexpr const char* kBuildTag = "buildtag";
inline constexpr const char* kGameName = "gamename";
inline constexpr const char* kPublisher = "publisher";
inline constexpr const char* kVersion = "version";
inline constexpr const char* kEncryptionKey = "encryptionkey";
inline constexpr const char* kHiscoreLocal = "hiscorelocal";
inline constexpr const char* kHiscoreAnon = "hiscoreanon";
inline constexpr const char* kFlashMajorVersion = "flashmajorversion";
inline constexpr const char* kHitTestChildren = "hittestchildren";
inline constexpr const char* kFixButtonMask = "fixbuttonmask";
inline constexpr const char* kAnimatedParticles = "animatedparticles";
inline constexpr const char* kVsync = "vsync";
inline constexpr const char* kMonitorFrequency = "monitorfrequency";
inline constexpr const char* kTextSpriteRender = "textspriterender";
inline constexpr const char* kUtf8Mode = "utf8mode";
inline constexpr const char* kAutoMergeMask = "automergemask";
inline constexpr const char* kOverlayMouse = "overlaymouse";
inline constexpr const char* kVerboseDebug = "verbosedebug";
inline constexpr const char* kVnGameHandle = "vngamehandle";
inline constexpr const char* kVnGameModeName = "vngamemodename";
inline constexpr const char* kVnGameMedalName = "vngamemedalname";
inline constexpr const char* kFpuPrecision = "fpuprecision";
inline constexpr const char* kKeepOggUncompressed = "keepogguncompressed";
inline constexpr const char* kSoftwareTextureCulling = "softwaretextureculling";
inline constexpr const char* kLargeVramUsage = "largevramusage";
// Further names the engine reads or acts on.
inline constexpr const char* kLegacyLineWrap = "legacylinewrap";
inline constexpr const char* kViewportScale = "viewportscale";
inline constexpr const char* kMemoryMax = "memorymax";
inline constexpr const char* kTextureMemoryMax = "texturememorymax";
inline constexpr const char* kUtf8ModeInit = "utf8modeinit";
inline constexpr const char* kStringTest = "stringtest";
inline constexpr const char* kStartupDir = "startupdir";
inline constexpr const char* kHwnd = "hwnd";
inline constexpr const char* kActiveX = "activex";
inline constexpr const char* kDxBroken = "dxbroken";
inline constexpr const char* kBrokenIndexedVerts = "brokenindexedverts";
inline constexpr const char* kLpsOneScript = "lpsonescript";
// "1": the display draws the mouse cursor itself even where the desktop has colour cursors.
inline constexpr const char* kDrawnCursor = "drawncursor";
}  // namespace settingnames

using SettingsMap = std::map<str, str>;

// The stored value when the name is present (even if empty), else the default. Never adds.
str GetSetting(const str& name, const str& def = str());
// str::ToInt of GetSetting(name, "") is non-zero.
bool GetSettingBool(const str& name);
// True when the name is present.
bool HasSetting(const str& name);
// Stores the value, then runs the write actions: "encryptionkey"/"cheatcode" run the
// cheat-mode test, "legacylinewrap" latches the line-wrap flag on, and "vsync" /
// "viewportscale" reach the platform hook when one is installed.
void SetSetting(const str& name, const str& value);
// The cheat-mode test: "cheatmode" = "1" when "cheatcode" (base64 cipher text, keyed by
// "encryptionkey") deciphers to "computerid", else "0"; nothing when either is empty.
void UpdateCheatMode();
// The legacy line-wrap flag: false at start, switched on by any write of "legacylinewrap".
bool IsLegacyLineWrap();
// Empties the map (the platform's destructor; tests). The line-wrap latch stays as it is.
void ClearSettings();
// Read access to the whole map (diagnostics, tests).
const SettingsMap& AllSettings();
// Changes whenever the map changes (never 0).
uint32_t SettingsGeneration();

// GetSettingBool of one name, read again only after the map has changed (for per-draw reads).
class CachedSettingBool {
 public:
  explicit CachedSettingBool(const char* name) : name_(name) {}
  bool Get();

 private:
  const char* name_;
  uint32_t generation_ = 0;
  bool value_ = false;
};

// Platform actions of "vsync" and "viewportscale": installed by the platform object while it
// exists (empty function = no platform). Called after the value is stored.
using SettingsPlatformHook = std::function<void(const str& name, const str& value)>;
void SetSettingsPlatformHook(SettingsPlatformHook hook);

// The game's built-in cipher key, a build configuration value (CMake TB_ENCRYPTION_KEY).
// Never log it.
str DefaultEncryptionKey();
// Sets "encryptionkey" to DefaultEncryptionKey() unless a value is already stored.
void ApplyDefaultEncryptionKey();

// Test seam: resets the line-wrap latch.
void ResetLegacyLineWrapForTesting();
