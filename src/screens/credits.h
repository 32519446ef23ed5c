#pragma once
// TCredits: the credits window ("CreditsWindow"). It reads a text file of names into blocks of
// columns ("|" separates the cells of a line, "[" and "]" mark header text) and scrolls them
// upward: first once from the top of the window after a pause, then again and again from
// below it.
// TCustomTextEdit: the menus' text field ("TextEdit"). It can clear its first text on first
// use, plays a typing sound for each typed character and shows a named window only while the
// field is not empty.
#include <memory>
#include <vector>

#include "core/base/random.h"
#include "core/base/vec.h"
#include "core/gfx/assetmap.h"
#include "core/ui/textedit.h"
#include "core/ui/window.h"

class TTextSprite;

class TCredits : public TWindow {
 public:
  struct Cell {
    str text;
    TTextSprite* sprite = nullptr;
  };
  struct Block {
    std::vector<Cell> cells;
    int height = 0;
    int width = 0;
  };

  TCredits() = default;
  ~TCredits() override;

  static TWindow* Create();
  static TClassId GetClassId();
  str GetClassName() const override { return "TCredits"; }
  bool IsKindOf(TClassId id) const override;
  // The window's init, the style, then the file's blocks; starts the 16 ms timer.
  void Init(TWindowStyle& style) override;
  void Draw() override;
  bool OnTimer() override;

  // Reads the blocks of the file (as Init does) and lays them out in the window's size.
  void LoadFile(const str& file, const TVec4& headerColor);
  const std::vector<std::unique_ptr<Block>>& GetBlocks() const { return blocks_; }
  int GetTotal() const { return total_; }
  int GetLooped() const { return looped_; }
  // The length of the current pass in ms (0 with no speed).
  int PeriodMs() const;
  // The cells of a line of the file, trimmed, empty ones dropped, header marks turned into font
  // tags of the colour.
  static std::vector<str> SplitLine(const str& line, const TVec4& headerColor);

 private:
  int Now();
  void ReadFile(const TVec4& headerColor);
  void LayOut(Block* block);

  std::vector<std::unique_ptr<Block>> blocks_;
  float speed_ = 0;
  int introPause_ = 0;
  str font_;
  int fontSize_ = 16;
  TVec4 color_{1, 1, 1, 1};
  str file_;
  int total_ = 0;
  int looped_ = 0;
  int start_ = 0;
};

class TCustomTextEdit : public TTextEdit {
 public:
  static constexpr const char* kTypingSound = "audio/sfx/typing.ogg?group=1000";

  TCustomTextEdit();
  ~TCustomTextEdit() override = default;

  static TWindow* Create();
  static TClassId GetClassId();
  str GetClassName() const override { return "TCustomTextEdit"; }
  bool IsKindOf(TClassId id) const override;
  // "clearinitial" and "enablewindow", then the text edit's keys.
  void Init(TWindowStyle& style) override;
  bool OnMouseUp(TPoint point) override;
  bool OnKeyDown(uint8_t key, int modifiers) override;
  bool AllowEdit(int kind, int character) override;

  bool IsCleared() const { return cleared_; }
  const str& GetEnableWindow() const { return enableWindow_; }
  // Test seam: called instead of playing the typing sound.
  static void SetTypingSoundHookForTesting(void (*hook)());

 private:
  void ClearOnce();
  void PlayTypingSound();
  // Shows the enable window exactly when the text's length plus the change is at least 1.
  void UpdateEnableWindow(int change);

  TAssetMap sounds_;
  TRandom random_;
  str enableWindow_;
  bool cleared_ = true;
};
