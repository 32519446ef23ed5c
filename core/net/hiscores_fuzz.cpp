// Saved score files from the user folder: any bytes load or are refused, never crash.
#include <cstddef>
#include <cstdint>

#include "core/net/hiscores.h"
#include "core/base/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool keyed = [] {
    SetSetting("encryptionkey", "TestKey12345");
    return true;
  }();
  (void)keyed;
  TVnHiscores local(false);
  TVnHiscores* hiscores = &local;
  hiscores->LoadFromBytes(data, size);
  hiscores->SetUserInfo(TVnHiscores::kListName, "m");
  hiscores->SetUserInfo(TVnHiscores::kPlayerName, "p");
  hiscores->SubmitScore(static_cast<int>(size), true, "");
  int rank = 0;
  hiscores->GetPlayerEntry(1, nullptr, &rank, nullptr, 0);
  return 0;
}
