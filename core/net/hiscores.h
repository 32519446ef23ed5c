#pragma once
// TVnHiscores: the game's hiscore lists on the player's machine: one ranked list per game
// mode of at most 500 entries, saved enciphered with a checksum in "user:hiscore.dat".
// At construction the client also binds the optional local hiscore server library
// ("vnservlet_stub.dll", loaded from the program's folder only) and reads "::hiscore.xml".
// Main thread only.
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "core/base/cipher.h"
#include "core/base/str.h"

constexpr int kHiscoreListMax = 500;
// The largest score file: larger ones are not read (they are kept aside at the next save), and
// a save that would be larger is not written.
constexpr int kHiscoreMaxFileSize = 8 * 1024 * 1024;

struct THiscoreEntry {
  int rank = 0;
  int score = 0;
  str name;
  str gameData;
  str serverData;
  str version;
  uint8_t valid = 1;
  uint8_t submitted = 0;
  str guid;
};

struct THiscoreList {
  str name;
  std::vector<THiscoreEntry> entries;  // descending by score
};

struct THiscoreMedal {
  str medalName, type, mode, gameData;
  bool submitted = false;
};

struct THiscoreUser {
  str player, name, pass;
};

class TVnHiscores {
 public:
  // Kinds of SetUserInfo.
  enum UserInfo : int { kLanguage = 0, kPlayerName = 1, kListName = 2 };

  explicit TVnHiscores(bool saveEnabled);
  virtual ~TVnHiscores();
  TVnHiscores(const TVnHiscores&) = delete;
  TVnHiscores& operator=(const TVnHiscores&) = delete;

  void SetUserInfo(int kind, const str& value);
  void SubmitScore(int score, bool onePerName, const str& gameData);
  void SubmitScoreWithData(int score, bool onePerName, const str& gameData,
                           const str& serverData);
  int GetScoreCount(bool local) const;
  // Copies one entry; any out pointer or buffer may be null. False outside the list.
  bool GetScore(bool local, int index, int* rank, char* name, int nameSize, uint8_t* valid,
                int* score, char* gameData, int gameDataSize) const;
  // Kind 0: the player's first unsubmitted entry of the current list; 2: the player's first
  // entry; 1: the player's entry in the server list.
  bool GetPlayerEntry(int kind, int* score, int* rank, char* gameData, int gameDataSize) const;
  // Deletes the current list and saves.
  void ClearListScores();

  // Writes "user:hiscore.dat" (when saving is enabled): to a temporary file renamed over the
  // old one; a file that failed its checksum on loading is kept as "hiscore.dat.bad" first.
  void SaveScores();
  void LoadScores();
  // Loads the lists from the bytes of a saved file (what LoadScores reads). False when the
  // bytes are too short or fail their checksum.
  bool LoadFromBytes(const uint8_t* bytes, size_t n);
  void LoadConfig();

  // Inspection (hiscore screen, tests).
  const THiscoreList* FindList(const str& name) const;
  THiscoreList& ServerList() { return serverList_; }
  void SetServerIndex(int index) { serverIndex_ = index; }
  const str& Language() const { return language_; }
  const str& PlayerName() const { return playerName_; }
  const str& ListName() const { return listName_; }
  bool LanguageFixed() const { return languageFixed_; }
  const str& DefaultErrorText() const { return defaultError_; }
  bool HasLocalServer() const { return serverLibrary_ != nullptr && serverHandle_ != 0; }
  std::map<str, std::vector<THiscoreMedal>>& MedalLists() { return medals_; }
  std::map<str, THiscoreUser>& Users() { return users_; }

  // The saved-scores document (what SaveScores enciphers).
  str BuildDocument() const;
  // The checksum of the saved file: byte k is the XOR of the bytes at offsets = k mod 4.
  static uint32_t Checksum(const uint8_t* data, int n);

 private:
  void InitLocalServer();
  const THiscoreList* CurrentList() const;

  str gameHandle_;
  str key_;
  str language_ = "en";
  bool languageFixed_ = false;
  str defaultError_;
  str version_;
  str playerName_;
  str listName_;
  str serverDisplayName_;
  std::map<str, THiscoreList> lists_;
  std::map<str, std::vector<THiscoreMedal>> medals_;
  std::map<str, THiscoreUser> users_;
  THiscoreList serverList_;
  int serverIndex_ = -1;
  CipherContextPtr cipher_;
  bool saveEnabled_;
  bool keepBadFile_ = false;  // the loaded file failed its checksum
  void* serverLibrary_ = nullptr;
  uint32_t serverHandle_ = 0;
};
