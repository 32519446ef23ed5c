#pragma once
// THiscore: the hiscore screen ("HiscoreWindow"). It shows the current player's own list of best
// results (up to ten rows of rank, name, score and three guru columns) and the notes around it,
// and lets its script ask for a waiting score and clear the player's list.
#include "core/ui/window.h"
#include "src/screens/screenscript.h"

class TImage;
class TText;
class TVnHiscores;

class THiscore : public TWindow {
 public:
  static constexpr int kRows = 10;

  // Binds "GetState", "ScoreAvailable" and "UpdateText".
  THiscore();
  ~THiscore() override;

  static TWindow* Create();
  static TClassId GetClassId();
  str GetClassName() const override { return "THiscore"; }
  bool IsKindOf(TClassId id) const override;
  void PostCreate(TWindowStyle& style) override;
  // Acts on the presses of "viewlocal", "scrollup" and "scrolldown"; every message goes on.
  bool OnMessage(TMessage* message) override;
  // The whole screen.
  virtual bool GetScreenRect(TRect* rect);

  int GetState() { return state_; }
  // The player has a score in their own list that was not submitted.
  bool ScoreAvailable();
  void UpdateText();
  int Clear();
  int GetScoreCount();
  int GetScrollOffset() const { return offset_; }

  // The client the screen reads instead of the application's (tests); null restores it.
  static void SetClientForTesting(TVnHiscores* client);
  // The text a name is shown with: the name in bold, its markup characters escaped.
  static str NameText(const str& name);

 private:
  TVnHiscores* Client() const;
  void ShowLocalTable();
  void Show(const char* name, bool on);
  void ShowWindow(TWindow* window, bool on);
  // The name column's font shrinks one size at a time (from 19) until the text fits.
  void FitName(TText* text);

  int state_ = 0;
  int offset_ = 0;
  TText* names_[kRows] = {};
  TText* scores_[kRows] = {};
  TText* gurus_[3][kRows] = {};
  TText* ranks_[kRows] = {};
  TImage* pictures_[kRows] = {};
  TText* gameMode_ = nullptr;
  TScreenBindings bindings_;
};
