/*
 * Keeps score lists by name, together with users and medals, in one encrypted file, and starts an
 * optional local server library. The constructor reads the settings and builds the cipher before
 * it loads the file, because loading decrypts with it; the server comes afterwards and takes the
 * game handle and key. Submitting or clearing changes the list chosen by listName_ and then writes
 * the whole state back through SaveScores. keepBadFile_ ties loading to saving: a file refused for
 * its size or checksum is moved aside before a save may replace it.
 */
#include "core/net/hiscores.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/base/debuglog.h"
#include "core/files/file.h"
#include "core/base/guid.h"
#include "core/base/settings.h"
#include "core/files/xml.h"
#include "platform/platform.h"

namespace {

constexpr const char* kScoreFile = "user:hiscore.dat";

using CreateServerFn = uint32_t (*)();
using SetServerInfoFn = void (*)(uint32_t server, const char* gameHandle, const char* key,
                                 const char** modes, int modeCount, const char** medals,
                                 int medalCount);
using ServerFn = void (*)(uint32_t server);

// strncpy writes no NUL when the text fills the buffer, so the last byte is set by hand: "Hello"
// into 4 bytes gives "Hel". A null buffer or a size of 0 is skipped, which lets callers leave out
// texts they do not want.
void CopyText(char* out, int size, const str& text) {
  if (!out || size <= 0) return;
  std::strncpy(out, text.CStr(), static_cast<size_t>(size));
  out[size - 1] = '\0';
}

// Equal scores share a rank and the next lower score skips ahead: 90, 80, 80, 70 get 1, 2, 2, 4.
// Only neighbours are compared, so the entries must already be sorted by score.
void Recompute(std::vector<THiscoreEntry>& entries) {
  for (size_t i = 0; i < entries.size(); ++i) {
    if (i > 0 && entries[i].score == entries[i - 1].score) {
      entries[i].rank = entries[i - 1].rank;
    } else {
      entries[i].rank = static_cast<int>(i) + 1;
    }
  }
}

// The numbered settings name1, name2, ... up to the first empty one.
std::vector<str> NumberedSettings(const char* name) {
  std::vector<str> out;
  for (int i = 1;; ++i) {
    str value = GetSetting(str::Format("%s%d", name, i));
    // A gap ends the list: with name2 empty, name3 is not read.
    if (value.IsEmpty()) break;
    out.push_back(value);
  }
  return out;
}

}  // namespace

TVnHiscores::TVnHiscores(bool saveEnabled) : saveEnabled_(saveEnabled) {
  key_ = GetSetting(settingnames::kEncryptionKey);
  if (key_.IsEmpty()) LogPrintf("ERROR: No encryption key set before TVnHiscores construction!");
  // Has to exist before LoadScores, which decrypts through it, and SaveScores.
  cipher_.reset(new CipherContext(key_));
  gameHandle_ = GetSetting(settingnames::kVnGameHandle);
  if (gameHandle_.IsEmpty()) gameHandle_ = GetSetting(settingnames::kGameName);
  version_ = GetSetting(settingnames::kVersion);
  LoadScores();
  InitLocalServer();
  LoadConfig();
}

// The server is freed before its library is unloaded, because the freeing function is code inside
// that library.
TVnHiscores::~TVnHiscores() {
  serverList_.entries.clear();
  lists_.clear();
  if (serverLibrary_) {
    auto freeServer = reinterpret_cast<ServerFn>(
        platform::LibrarySymbol(serverLibrary_, "HiscoreServer_FreeLocalServer"));
    if (freeServer && serverHandle_ != 0) freeServer(serverHandle_);
    platform::FreeLibrary(serverLibrary_);
    serverLibrary_ = nullptr;
  }
}

void TVnHiscores::SetUserInfo(int kind, const str& value) {
  switch (kind) {
    case kLanguage:
      // A language from the configuration file wins over the one passed in here.
      if (!languageFixed_) language_ = value;
      break;
    case kPlayerName:
      playerName_ = value;
      // The display name belonged to the previous player; keeping it would make GetPlayerEntry
      // search the server scores under the wrong name.
      serverDisplayName_ = str();
      break;
    case kListName: listName_ = value; break;
    default: break;
  }
}

void TVnHiscores::SubmitScore(int score, bool onePerName, const str& gameData) {
  SubmitScoreWithData(score, onePerName, gameData, str());
}

// Adds a score to the current list in falling order. When onePerName is set, an entry already
// there under the player's name is either kept, if it is at least as good, or replaced. Each way
// out saves the file, even when the new score was not taken.
void TVnHiscores::SubmitScoreWithData(int score, bool onePerName, const str& gameData,
                                      const str& serverData) {
  THiscoreEntry entry;
  entry.score = score;
  entry.name = playerName_;
  entry.gameData = gameData;
  entry.serverData = serverData;
  entry.version = version_;
  entry.valid = 1;
  entry.submitted = 0;

  auto it = lists_.find(listName_);
  // The first score under a list name needs no sorting or ranking: it creates the list and takes
  // rank 1.
  if (it == lists_.end()) {
    THiscoreList list;
    list.name = listName_;
    entry.rank = 1;
    entry.guid = NewGuidString();
    list.entries.push_back(entry);
    lists_[listName_] = list;
    SaveScores();
    return;
  }
  std::vector<THiscoreEntry>& entries = it->second.entries;
  if (onePerName) {
    for (size_t i = 0; i < entries.size(); ++i) {
      if (entries[i].name != playerName_) continue;
      // An equal score does not replace the old entry, so a repeat of the same result keeps its
      // data and guid.
      if (entries[i].score >= score) {
        SaveScores();
        return;
      }
      // The improved entry takes over the old guid, which GetPlayerEntry compares with the
      // server's entries.
      entry.guid = entries[i].guid;
      entries.erase(entries.begin() + static_cast<long>(i));
      // Leaving the loop at once matters, since the erase has shifted the later entries.
      break;
    }
  }
  if (entry.guid.IsEmpty()) entry.guid = NewGuidString();
  // After every entry whose score is at least the new one.
  size_t position = 0;
  while (position < entries.size() && entries[position].score >= score) ++position;
  // In a full list a score no better than the last lands at kHiscoreListMax and is not entered. A
  // better one goes in and pushes the last entry out. On a tie the older entry stays ahead.
  if (position < static_cast<size_t>(kHiscoreListMax)) {
    entries.insert(entries.begin() + static_cast<long>(position), entry);
    if (entries.size() > static_cast<size_t>(kHiscoreListMax)) entries.resize(kHiscoreListMax);
  }
  // An insertion moves the ranks of all entries behind it, and the new entry has no rank of its
  // own yet.
  Recompute(entries);
  SaveScores();
}

// Looks the name up without creating a list, so merely reading an unknown name leaves nothing to
// be saved.
const THiscoreList* TVnHiscores::CurrentList() const {
  auto it = lists_.find(listName_);
  return it == lists_.end() ? nullptr : &it->second;
}

const THiscoreList* TVnHiscores::FindList(const str& name) const {
  auto it = lists_.find(name);
  return it == lists_.end() ? nullptr : &it->second;
}

int TVnHiscores::GetScoreCount(bool local) const {
  if (!local) return static_cast<int>(serverList_.entries.size());
  const THiscoreList* list = CurrentList();
  return list ? static_cast<int>(list->entries.size()) : 0;
}

// Returns false without touching the outputs when the list or index does not exist. Each output
// may be null, so a caller can ask for just the fields it needs.
bool TVnHiscores::GetScore(bool local, int index, int* rank, char* name, int nameSize,
                           uint8_t* valid, int* score, char* gameData, int gameDataSize) const {
  const THiscoreList* list = local ? CurrentList() : &serverList_;
  if (!list || index < 0 || index >= static_cast<int>(list->entries.size())) return false;
  const THiscoreEntry& e = list->entries[static_cast<size_t>(index)];
  if (rank) *rank = e.rank;
  CopyText(name, nameSize, e.name);
  if (valid) *valid = e.valid;
  if (score) *score = e.score;
  CopyText(gameData, gameDataSize, e.gameData);
  return true;
}

// Finds one entry of the player. Kind 0 takes the first local entry not yet submitted, kind 2 the
// first local entry whatever its state, and kind 1 an entry of the server list. Other kinds find
// nothing and return false.
bool TVnHiscores::GetPlayerEntry(int kind, int* score, int* rank, char* gameData,
                                 int gameDataSize) const {
  const THiscoreEntry* found = nullptr;
  const THiscoreList* list = CurrentList();
  if (kind == 0 || kind == 2) {
    if (!list) return false;
    for (const THiscoreEntry& e : list->entries) {
      if (e.name == playerName_ && (kind == 2 || !e.submitted)) {
        found = &e;
        break;
      }
    }
  } else if (kind == 1) {
    const std::vector<THiscoreEntry>& server = serverList_.entries;
    if (server.empty()) return false;
    // A valid server index settles the matter; the search by name and guid is only the fallback.
    if (serverIndex_ >= 0 && serverIndex_ < static_cast<int>(server.size())) {
      found = &server[static_cast<size_t>(serverIndex_)];
    } else {
      // The name to look for is the one stored for a known user, else the display name from the
      // server, else the local player name.
      str serverName = playerName_;
      auto user = users_.find(playerName_);
      if (user != users_.end()) {
        serverName = user->second.name;
      } else if (!serverDisplayName_.IsEmpty()) {
        serverName = serverDisplayName_;
      }
      for (const THiscoreEntry& s : server) {
        // Names alone do not prove a match. The guid must also appear in the local list, so
        // without a local list nothing is found.
        if (s.name != serverName || !list) continue;
        for (const THiscoreEntry& local : list->entries) {
          // Local scores fall, so the search can stop once they drop below the server's. For a
          // server score of 500, local scores 700 and 500 are compared and 300 ends the loop.
          if (local.score < s.score) break;
          if (local.guid == s.guid) {
            found = &s;
            break;
          }
        }
        if (found) break;
      }
    }
  }
  if (!found) return false;
  if (score) *score = found->score;
  if (rank) *rank = found->rank;
  CopyText(gameData, gameDataSize, found->gameData);
  return true;
}

// Removes the whole list, not just its entries, so the next score under this name starts a new
// list.
void TVnHiscores::ClearListScores() {
  lists_.erase(listName_);
  SaveScores();
}

// XORs the data into four bytes in turn and reads them with the lowest first. The bytes 01 02 03
// 04 05 give 04 02 03 04, which is 0x04030204.
uint32_t TVnHiscores::Checksum(const uint8_t* data, int n) {
  uint8_t bytes[4] = {0, 0, 0, 0};
  for (int i = 0; i < n; ++i) bytes[i & 3] ^= data[i];
  return static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
         (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
}

// Writes users, score lists and medals as sibling elements without a common root. LoadFromBytes
// walks the same level and reads the same element and attribute names, so both must change
// together. The valid flag is not written; loading sets it to 1.
str TVnHiscores::BuildDocument() const {
  str doc = "<?xml version=\"1.0\"?>\n";
  for (const auto& kv : users_) {
    TXmlNode node("user");
    node.SetAttribute("player", kv.second.player);
    node.SetAttribute("name", kv.second.name);
    node.SetAttribute("pass", kv.second.pass);
    doc += node.ToString();
  }
  for (const auto& kv : lists_) {
    TXmlNode node("score");
    node.SetAttribute("name", kv.first);
    for (const THiscoreEntry& e : kv.second.entries) {
      TXmlNode* row = node.AddChild("row");
      row->SetAttributeInt("rank", e.rank);
      row->SetAttributeInt("score", e.score);
      row->SetAttribute("submit", str::Format("%d", e.submitted));
      if (!e.guid.IsEmpty()) row->SetAttribute("guid", e.guid);
      if (!e.name.IsEmpty()) row->SetAttribute("name", e.name);
      if (!e.gameData.IsEmpty()) row->SetAttribute("gameData", e.gameData);
      if (!e.serverData.IsEmpty()) row->SetAttribute("serverData", e.serverData);
      if (!e.version.IsEmpty()) row->SetAttribute("version", e.version);
    }
    doc += node.ToString();
  }
  for (const auto& kv : medals_) {
    TXmlNode node("medals");
    node.SetAttribute("user", kv.first);
    for (const THiscoreMedal& m : kv.second) {
      TXmlNode* medal = node.AddChild("medal");
      medal->SetAttribute("medalname", m.medalName);
      medal->SetAttribute("type", m.type);
      medal->SetAttribute("mode", m.mode);
      medal->SetAttribute("gameData", m.gameData);
      medal->SetAttribute("submit", m.submitted ? "1" : "0");
    }
    doc += node.ToString();
  }
  return doc;
}

// File layout: the encrypted document, then an encrypted checksum of 8 bytes. Nothing is written
// when saving is turned off.
void TVnHiscores::SaveScores() {
  if (!saveEnabled_) return;
  str doc = BuildDocument();
  // The + 1 takes the closing NUL along, which tells the loader where the text ends after
  // decryption.
  std::vector<uint8_t> body = cipher_->EncryptBytes(doc.CStr(), doc.Length() + 1, false);
  // The sum covers the encrypted bytes, not the text, and LoadFromBytes computes it the same way.
  uint32_t sum = Checksum(body.data(), static_cast<int>(body.size()));
  uint8_t sumBytes[4] = {static_cast<uint8_t>(sum), static_cast<uint8_t>(sum >> 8),
                         static_cast<uint8_t>(sum >> 16), static_cast<uint8_t>(sum >> 24)};
  std::vector<uint8_t> tail = cipher_->EncryptBytes(sumBytes, 4, false);
  // The loader takes exactly the last 8 bytes as the checksum, so a tail of another length would
  // make the file unreadable.
  if (body.empty() || tail.size() != 8) return;
  body.insert(body.end(), tail.begin(), tail.end());
  // The same limit applies in LoadScores, so a larger file would be refused at the next start.
  if (body.size() > static_cast<size_t>(kHiscoreMaxFileSize)) {
    LogPrintf("HiScores: the score file would be %zu bytes, more than %d; scores not saved", body.size(),
              kHiscoreMaxFileSize);
    ReportSaveFailure(kScoreFile, "the score lists are too large");
    return;
  }
  if (keepBadFile_) {
    // The damaged file is kept aside once before the first overwrite (beside earlier copies);
    // when that fails it is not overwritten.
    str resolved = ResolvePath(kScoreFile, false);
    str badName = FreeDamagedCopyName(kScoreFile);
    str bad = badName.IsEmpty() ? str() : ResolvePath(badName, false);
    // When there is no file to keep, access fails and saving goes ahead. A missing name for the
    // copy counts as a failure, just like a failed rename.
    if (!resolved.IsEmpty() && ::access(resolved.CStr(), F_OK) == 0 &&
        (bad.IsEmpty() || std::rename(resolved.CStr(), bad.CStr()) != 0)) {
      LogPrintf("HiScores: could not keep the damaged score file as %s; scores not saved",
                bad.IsEmpty() ? (resolved + ".bad").CStr() : bad.CStr());
      return;
    }
    // Cleared only after the step above succeeded, so a save that gave up tries again next time,
    // and later saves do not move good files aside.
    keepBadFile_ = false;
  }
  SaveFileAtomic(kScoreFile, body.data(), static_cast<int>(body.size()));
}

void TVnHiscores::LoadScores() {
  {
    // Lives in its own block so that the file is closed before ReadWholeFile opens it by name.
    TFile file;
    // A file that cannot be opened, as on a first run, simply leaves the lists empty.
    if (!file.Open(kScoreFile, kFileReadBinary)) return;
    int length = file.Length();
    if (length > kHiscoreMaxFileSize) {
      LogPrintf("HiScores: %s is %d bytes, larger than any score file can be; it is not read",
                kScoreFile, length);
      keepBadFile_ = true;
      return;
    }
  }
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(kScoreFile, bytes)) return;
  LoadFromBytes(bytes.data(), bytes.size());
}

bool TVnHiscores::LoadFromBytes(const uint8_t* bytes, size_t size) {
  // More than 8 bytes leaves at least one for the document; the upper limit keeps the size within
  // an int.
  if (size <= 8 || size > 0x7FFFFFF0u) return false;
  int n = static_cast<int>(size);
  uint32_t sum = Checksum(bytes, n - 8);
  std::vector<uint8_t> plain = cipher_->DecryptBytes(bytes, n - 8, false);
  std::vector<uint8_t> stored = cipher_->DecryptBytes(bytes + n - 8, 8, false);
  uint32_t storedSum = 0;
  // A checksum that decrypts to fewer than four bytes is treated like one that does not match.
  bool haveSum = stored.size() >= 4;
  if (haveSum) {
    storedSum = static_cast<uint32_t>(stored[0]) | (static_cast<uint32_t>(stored[1]) << 8) |
                (static_cast<uint32_t>(stored[2]) << 16) | (static_cast<uint32_t>(stored[3]) << 24);
  }
  if (!haveSum || storedSum != sum) {
    LogPrintf("HiScores: Checksum did not match! Ignoring saved score data.");
    keepBadFile_ = true;
    return false;
  }
  // The document ends at its NUL.
  std::string text(plain.begin(), plain.end());
  text = std::string(text.c_str());
  TXmlNode doc;
  doc.LoadFromString(text.c_str());

  // Each kind of element gets its own pass, so their order in the file does not matter. A later
  // user with the same player name replaces the earlier one.
  for (size_t i = 0; i < doc.ChildCount(); ++i) {
    TXmlNode* node = doc.Child(i);
    if (node->GetName() != str("user")) continue;
    THiscoreUser user;
    user.player = node->GetAttribute("player");
    user.name = node->GetAttribute("name");
    user.pass = node->GetAttribute("pass");
    users_[user.player] = user;
  }
  for (size_t i = 0; i < doc.ChildCount(); ++i) {
    TXmlNode* node = doc.Child(i);
    if (node->GetName() != str("score")) continue;
    THiscoreList list;
    list.name = node->GetAttribute("name");
    for (size_t j = 0; j < node->ChildCount(); ++j) {
      TXmlNode* row = node->Child(j);
      if (row->GetName() != str("row")) continue;
      THiscoreEntry e;
      // The stored rank is used as it is; Recompute runs only when a score is next added to an
      // existing list. atoi turns text that is not a number into 0.
      e.rank = std::atoi(row->GetAttribute("rank").CStr());
      e.score = std::atoi(row->GetAttribute("score").CStr());
      e.submitted = std::atoi(row->GetAttribute("submit").CStr()) > 0 ? 1 : 0;
      e.guid = row->GetAttribute("guid");
      e.name = row->GetAttribute("name");
      e.gameData = row->GetAttribute("gameData");
      e.serverData = row->GetAttribute("serverData");
      e.version = row->GetAttribute("version");
      e.valid = 1;
      list.entries.push_back(e);
    }
    // A list without rows is dropped, so the next score under its name takes the path for a new
    // list.
    if (list.entries.empty()) continue;
    // Applies the limit of SubmitScoreWithData to loaded lists too, cutting from the end.
    if (list.entries.size() > static_cast<size_t>(kHiscoreListMax)) {
      list.entries.resize(kHiscoreListMax);
    }
    lists_[list.name] = list;
  }
  for (size_t i = 0; i < doc.ChildCount(); ++i) {
    TXmlNode* node = doc.Child(i);
    if (node->GetName() != str("medals")) continue;
    str user = node->GetAttribute("user");
    if (user.IsEmpty()) continue;
    std::vector<THiscoreMedal> medals;
    for (size_t j = 0; j < node->ChildCount(); ++j) {
      TXmlNode* m = node->Child(j);
      if (m->GetName() != str("medal")) continue;
      THiscoreMedal medal;
      medal.medalName = m->GetAttribute("medalname");
      medal.type = m->GetAttribute("type");
      medal.mode = m->GetAttribute("mode");
      medal.gameData = m->GetAttribute("gameData");
      medal.submitted = std::atoi(m->GetAttribute("submit").CStr()) > 0;
      medals.push_back(medal);
    }
    medals_[user] = medals;
  }
  return true;
}

void TVnHiscores::LoadConfig() {
  TXmlNode doc;
  doc.LoadFromFile("::hiscore.xml");
  TXmlNode* hiscore = doc.FindChild("hiscore");
  if (!hiscore) return;
  if (TXmlNode* language = hiscore->FindChild("language")) {
    language_ = language->GetText();
    // Makes SetUserInfo ignore later language changes.
    languageFixed_ = true;
  }
  if (TXmlNode* error = hiscore->FindChild("defaulterror")) defaultError_ = error->GetText();
}

// The library is optional. If it or its create function is missing, serverLibrary_ ends up null
// and the destructor has nothing to free.
void TVnHiscores::InitLocalServer() {
  serverLibrary_ = platform::LoadOptionalLibrary("vnservlet_stub.dll");
  if (!serverLibrary_) return;
  auto create = reinterpret_cast<CreateServerFn>(
      platform::LibrarySymbol(serverLibrary_, "HiscoreServer_CreateLocalServer"));
  if (!create) {
    platform::FreeLibrary(serverLibrary_);
    serverLibrary_ = nullptr;
    return;
  }
  serverHandle_ = create();
  // Asks for the setting again because gameHandle_ may hold the game name as its fallback and so
  // does not show whether a handle was configured.
  if (!GetSetting(settingnames::kVnGameHandle).IsEmpty()) {
    std::vector<str> modes = NumberedSettings(settingnames::kVnGameModeName);
    std::vector<str> medals = NumberedSettings(settingnames::kVnGameMedalName);
    auto setInfo = reinterpret_cast<SetServerInfoFn>(
        platform::LibrarySymbol(serverLibrary_, "HiscoreServer_SetServerInfo"));
    if (!modes.empty() && setInfo) {
      std::vector<const char*> modeTexts, medalTexts;
      // The loop variable is a reference so that the pointers lead to the strings in modes, which
      // outlive the call, and not to a copy that ends with each turn.
      for (const str& m : modes) modeTexts.push_back(m.CStr());
      for (const str& m : medals) medalTexts.push_back(m.CStr());
      // Reached only with at least one mode. Medals may be absent and are then passed as null with
      // a count of 0.
      setInfo(serverHandle_, gameHandle_.CStr(), key_.CStr(), modeTexts.data(),
              static_cast<int>(modeTexts.size()), medalTexts.empty() ? nullptr : medalTexts.data(),
              static_cast<int>(medalTexts.size()));
    }
  } else {
    auto loadDef = reinterpret_cast<ServerFn>(
        platform::LibrarySymbol(serverLibrary_, "HiscoreServer_LoadServerDefFile"));
    if (loadDef) loadDef(serverHandle_);
  }
}
