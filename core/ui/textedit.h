#pragma once
// TTextEdit: the single-line text input (player names, hiscore entries). A TText that keeps
// its own raw UTF-8 text and a cursor, shows the text (or one "*" per byte) with a blinking
// "<cursor>" tag, takes typed characters, Backspace, Left, Right, Delete and pasting, limits
// the length, filters characters, moves the focus between the edits of a dialog with Tab and
// posts kTextEditChanged for every handled input. Subclasses veto or follow each kind of edit
// through AllowEdit and AllowCodePoint.
#include <memory>
#include <vector>

#include "core/base/clock.h"
#include "core/ui/text.h"
#include "core/ui/windowspider.h"

class TTextEdit : public TText {
 public:
  // Edit kinds.
  enum Kind { kInsert = 0, kDeleteOrMove = 1, kEnter = 2, kTab = 3, kPaste = 4, kRefused = 5 };
  // Key codes and modifier bits of key events.
  static constexpr uint8_t kKeyLeft = 0x82;
  static constexpr uint8_t kKeyRight = 0x83;
  static constexpr uint8_t kKeyInsert = 0x84;
  static constexpr uint8_t kKeyDelete = 0xFF;
  static constexpr int kBlinkMs = 800;
  using Group = std::vector<TTextEdit*>;

  TTextEdit();
  // Leaves the group.
  ~TTextEdit() override;

  static TWindow* Create();
  static TClassId GetClassId();
  str GetClassName() const override { return "TTextEdit"; }
  bool IsKindOf(TClassId id) const override;
  bool OnAttach() override;
  // "password", "length", "ignore", "utf8"; the label is the first text (never looked up).
  void Init(TWindowStyle& style) override;
  void Draw() override;
  bool OnTimer() override;
  bool OnChar(uint8_t character) override;
  bool OnText(str text) override;
  bool OnKeyDown(uint8_t key, int modifiers) override;
  // The raw text; the cursor goes to its end.
  void SetText(const str& text) override;
  str GetText() const override { return text_; }

  // May the edit of the kind happen (kind 5: told after a refusal)?
  virtual bool AllowEdit(int kind, int character);
  virtual bool AllowCodePoint(int kind, uint32_t codePoint);

  void SetPassword(bool on) { password_ = on; Refresh(); }
  void SetUtf8(bool on) { utf8_ = on; }
  void SetIgnore(const str& characters) { ignore_ = characters; }
  void SetEditable(bool on) { editable_ = on; Refresh(); }
  void SetMaxLength(int length) { maxLength_ = length; }
  int GetMaxLength() const { return maxLength_; }
  int GetCursor() const { return cursor_; }
  bool IsPassword() const { return password_; }
  const std::shared_ptr<Group>& GetGroup() const { return group_; }

  // Rebuilds the shown text and hands it to the text window.
  void Refresh();
  // Joins the edits of the modal window (once) and starts the blink timer.
  void EnsureGroup();
  // The byte length of the character that ends just before byte index.
  static int Utf8PrevCharLength(int index, const str& text);

 protected:
  void DeleteBack();
  // The text's font (or the fallback font) can draw the code point.
  bool FontHasGlyph(uint32_t codePoint) const;
  void PostChanged();

  int maxLength_ = 10;
  std::shared_ptr<Group> group_;
  str text_;
  int cursor_ = 0;
  bool editable_ = true;
  bool utf8_ = false;
  bool password_ = false;
  bool cursorShown_ = false;
  str ignore_;
  TClock clock_;
};

// Finds a group for an edit in its modal window.
class TextSpider : public TWindowSpider {
 public:
  explicit TextSpider(TTextEdit* edit) : edit(edit) {}
  bool Visit(TWindow* window) override;
  TTextEdit* edit;
  TTextEdit* found = nullptr;
};
