/*
 * Writes the game's names, publisher and default encryption key into the engine's settings. The
 * publisher comes from a text file and is replaced by the default when the file cannot be read or
 * holds no plain folder name. A refused text stays in a static string, so that LogRefusedPublisher
 * can report it in a later call.
 */
#include "src/game/gameentry.h"

#include <algorithm>
#include <vector>

#include "core/app/platformentry.h"
#include "core/base/debuglog.h"
#include "core/base/settings.h"
#include "core/files/file.h"

namespace {
std::string& Refused() {
  static std::string refused;
  return refused;
}
}  // namespace

bool ReadPublisherFile(const char* commandLine, str& out) {
  // The scope object lives until the function returns, so the relative paths below are resolved
  // while the program folder is entered.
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
  // A failed read gives an empty text but still returns true.
  out = str(buffer.data(), static_cast<unsigned>(n > 0 ? n : 0));
  return true;
}

void SetGameIdentitySettings(const char* commandLine) {
  // Cleared first, so a refusal from an earlier call cannot be reported for this one.
  Refused().clear();
  str publisher;
  if (!ReadPublisherFile(commandLine, publisher)) {
    publisher = gameidentity::kDefaultPublisher;
  } else if (!IsPlainFolderName(std::string(publisher.CStr(), publisher.Length()))) {
    // The publisher names a folder level of the per-user folder: nothing else is accepted.
    Refused().assign(publisher.CStr(), publisher.Length());
    publisher = gameidentity::kDefaultPublisher;
  }
  SetSetting(settingnames::kPublisher, publisher);
  SetSetting(settingnames::kGameName, gameidentity::kGameName);
  ApplyDefaultEncryptionKey();
  SetSetting(settingnames::kVnGameHandle, gameidentity::kGameName);
  SetSetting(str::Format("%s%d", settingnames::kVnGameModeName, 1), gameidentity::kGameModeName);
}

const std::string& RefusedPublisher() { return Refused(); }

void LogRefusedPublisher() {
  if (Refused().empty()) return;
  // The refused text is foreign input and may hold line breaks, so it is escaped.
  LogPrintf("publisher.txt does not hold a plain folder name (\"%s\"); the publisher %s is used",
            LogEscape(Refused()).c_str(), gameidentity::kDefaultPublisher);
}
