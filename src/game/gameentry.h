#pragma once
// The game's identity in the engine's settings, written before the engine entry runs.
#include <string>

#include "core/base/str.h"

namespace gameidentity {
constexpr const char* kGameName = "TansyBrookMeadowEmpress";
constexpr const char* kGameModeName = "tansybrookmeadowempress_storymode";
constexpr const char* kDefaultPublisher = "Olma";
}  // namespace gameidentity

// The whole content of "publisher.txt" (byte for byte) of the program's own asset folder (or
// the "-wd=" folder's); false when missing or empty. A content longer than a folder name is
// cut just past the longest one (it is refused as a publisher either way).
bool ReadPublisherFile(const char* commandLine, str& out);

// "publisher", "gamename", "encryptionkey" (the build's default), "vngamehandle" and
// "vngamemodename1". A publisher text that is no plain folder name is refused for the
// default; the refused text is kept for RefusedPublisher.
void SetGameIdentitySettings(const char* commandLine);
// The refused "publisher.txt" text of the last SetGameIdentitySettings, empty when none.
const std::string& RefusedPublisher();
// Logs the refusal once the log is open (nothing when none).
void LogRefusedPublisher();
