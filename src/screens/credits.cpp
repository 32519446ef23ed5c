/*
 * Scrolls a text file of credits through a window and adds clearing, sound and a linked window to
 * a text field. For the credits, loading splits lines into cells, gathers lines with equal cell
 * counts into blocks and turns each cell of a block into one text sprite. Drawing then works out
 * the scroll offset from the window's clock, so the timer merely asks for repaints. The text field
 * hooks into the base class's edit check, which runs before the text changes; its linked window is
 * therefore updated from the length expected after the edit.
 */
#include "src/screens/credits.h"

#include <algorithm>
#include <iterator>

#include "core/base/debuglog.h"
#include "core/files/file.h"
#include "core/gfx/textsprite.h"
#include "core/sound/sound.h"
#include "core/ui/drawfront.h"
#include "core/ui/modalwindow.h"
#include "core/ui/windowanim.h"
#include "core/ui/windowmanager.h"
#include "core/ui/windowstyle.h"

// --- TCredits ----------------------------------------------------------------------------------

namespace {

// Counting '\r' and '\n' as blank strips the line ending along with the spaces, and makes a blank
// line yield no cells at all.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

// Cells hold their sprites as raw pointers, so freeing the blocks alone would leak them.
TCredits::~TCredits() {
  for (auto& block : blocks_) {
    for (Cell& cell : block->cells) TTextSprite::Delete(cell.sprite);
  }
}

TWindow* TCredits::Create() { return new TCredits(); }
// The address of the class's own factory serves as its id, so no table of ids has to be kept.
TClassId TCredits::GetClassId() { return reinterpret_cast<TClassId>(&TCredits::Create); }
bool TCredits::IsKindOf(TClassId id) const { return id == GetClassId() || TWindow::IsKindOf(id); }

// Init and Draw must read the same clock, as start_ is compared with later readings. Without an
// animation the time stays 0.
int TCredits::Now() {
  TWindowAnim* anim = GetAnim();
  return anim ? static_cast<int>(anim->GetTime()) : 0;
}

std::vector<str> TCredits::SplitLine(const str& line, const TVec4& headerColor) {
  // Truncates instead of rounding: 0.5 * 255 = 127.5 becomes 127, written 7f. The mask keeps every
  // channel to two hex digits.
  auto channel = [](float v) { return static_cast<unsigned>(static_cast<int>(v * 255.0f)) & 0xFF; };
  const str open = str::Format("<font color='%02x%02x%02x%02x'>", channel(headerColor.x), channel(headerColor.y),
                               channel(headerColor.z), channel(headerColor.w));
  std::vector<str> cells;
  const std::string text = line.ToStdString();
  size_t start = 0;
  // The last cell sets end to the text's size, so start becomes size + 1 and the loop stops; this
  // also holds for an empty line.
  while (start <= text.size()) {
    size_t end = text.find('|', start);
    if (end == std::string::npos) end = text.size();
    size_t a = start, b = end;
    while (a < b && IsBlank(text[a])) ++a;
    while (b > a && IsBlank(text[b - 1])) --b;
    // Dropping an empty cell moves the later ones left: "Ann||Bob" gives two columns, not three.
    if (b > a) {
      str cell;
      for (size_t i = a; i < b; ++i) {
        // Each mark is replaced on its own, without matching pairs, so a header opened in one cell
        // has to be closed in that same cell.
        if (text[i] == '[') {
          cell += open;
        } else if (text[i] == ']') {
          cell += "</font>";
        } else {
          cell += text[i];
        }
      }
      cells.push_back(cell);
    }
    start = end + 1;
  }
  return cells;
}

// Expects the complete text of the block, as a sprite is made from the text at this moment. The
// tallest cell sets the height. A block without cells keeps height 0 and never reaches the
// division by n.
void TCredits::LayOut(Block* block) {
  const int w = GetWidth();
  const int h = GetHeight();
  block->width = w;
  block->height = 0;
  const int n = static_cast<int>(block->cells.size());
  for (Cell& cell : block->cells) {
    TTextSprite::Delete(cell.sprite);
    cell.sprite = TTextSprite::Create(cell.text, w / n, h, TTextSprite::kHAlignCenter, font_.CStr(), fontSize_,
                                      TColor(color_.x, color_.y, color_.z, color_.w));
    // A cell without a sprite adds no height here, and Draw passes over it.
    if (!cell.sprite) continue;
    TRect bounds;
    cell.sprite->GetBounds(bounds, 1.0f);
    block->height = std::max(block->height, bounds.bottom - bounds.top);
  }
}

void TCredits::ReadFile(const TVec4& headerColor) {
  TFile* file = FileOpen(file_, 1);
  if (!file) {
    if (!file_.IsEmpty()) LogPrintf("ERROR: the credits file '%s' could not be opened", file_.CStr());
    return;
  }
  char buffer[1024];
  Block* current = nullptr;
  // Blocks are held by pointer, so current stays valid when the vector grows.
  auto startBlock = [&](size_t columns) {
    blocks_.push_back(std::make_unique<Block>());
    current = blocks_.back().get();
    current->cells.resize(columns);
  };
  while (FileGets(file, buffer, sizeof buffer)) {
    std::vector<str> cells = SplitLine(str(buffer), headerColor);
    // Blank lines at the top open a block of zero columns, which takes no height; the first line
    // with text then starts a real one.
    if (!current) startBlock(cells.size());
    if (!cells.empty()) {
      if (cells.size() != current->cells.size()) {
        // Must come before startBlock, which points current at the new block. The last block has
        // no follower to trigger this and is laid out after the loop.
        LayOut(current);
        startBlock(cells.size());
      }
      for (size_t i = 0; i < cells.size(); ++i) {
        current->cells[i].text += cells[i];
        current->cells[i].text += "\n";
      }
    } else {
      // A blank line adds an empty row to every column, so the columns stay level and the block
      // goes on.
      for (Cell& cell : current->cells) cell.text += "\n";
    }
  }
  if (current) LayOut(current);
  FileClose(file);
}

void TCredits::LoadFile(const str& file, const TVec4& headerColor) {
  file_ = file;
  ReadFile(headerColor);
  total_ = 0;
  for (auto& block : blocks_) total_ += block->height;
}

void TCredits::Init(TWindowStyle& style) {
  // The base init comes first because the layout needs the window's size; the font, its size and
  // its colour must likewise be set before LoadFile makes the sprites.
  TWindow::Init(style);
  speed_ = static_cast<float>(style.GetNumber("speed", 10));
  introPause_ = style.GetInt("intropause", 0);
  font_ = style.GetString("font", str());
  fontSize_ = style.GetInt("fontsize", 16);
  color_ = style.GetColor("fontcolor", TVec4(1, 1, 1, 1));
  LoadFile(style.GetString("file", str()), style.GetColor("headercolor", TVec4(1, 1, 1, 1)));
  start_ = Now();
  looped_ = 0;
  SetTimer(16, true, true, false);
}

int TCredits::PeriodMs() const {
  // Written as a negation so that a NaN speed gives 0 as well.
  if (!(speed_ > 0)) return 0;
  // The first pass covers just the text, later ones the window's height too. With a total of 50, a
  // height of 600 and speed 10, that is 5000 ms, then 65000 ms.
  const int distance = looped_ * GetHeight() + total_;
  return static_cast<int>(static_cast<float>(distance) * 1000.0f / speed_);
}

void TCredits::Draw() {
  const int now = Now();
  // Stays at 0 during the intro pause, which holds the text at the top of the window.
  const int t = std::max(0, now - introPause_ - start_);
  const int h = GetHeight();
  int period = PeriodMs();
  // Without a speed or a text nothing moves.
  if (period <= 0) period = 0;
  if (looped_ == 0 && t > period) {
    // Taking the pause off the new start cancels it in t, so later passes follow one another
    // without waiting.
    start_ = now - introPause_;
    looped_ = 1;
  }
  const int phase = period > 0 ? t % period : 0;
  TWindowManager* wm = TWindowManager::GetInstance();
  TWindowDrawFront* front = wm && wm->GetDrawFront() ? wm->GetDrawFront() : DefaultWindowDrawFront();
  int y = looped_ * h;
  // The product needs 64 bits: 6600 pixels at speed 10 take 660000 ms, and their product is over
  // four billion.
  const int offset = period > 0 ? static_cast<int>(static_cast<long long>(looped_ * h + total_) * phase / period) : 0;
  for (auto& block : blocks_) {
    const int n = static_cast<int>(block->cells.size());
    for (int i = 0; i < n; ++i) {
      TTextSprite* sprite = block->cells[static_cast<size_t>(i)].sprite;
      if (!sprite) continue;
      TRect bounds;
      sprite->GetBounds(bounds, 1.0f);
      // Multiplying first spreads the remainder: three columns in 400 pixels start at 0, 133 and
      // 266.
      const int x = i * block->width / n;
      const int top = y - offset;
      front->DrawTextSprite(sprite, TRect(x, top, x + bounds.Width(), top + bounds.Height()), 1.0f, 0, 1.0f);
    }
    y += block->height;
  }
}

bool TCredits::OnTimer() {
  if (TWindowManager* wm = TWindowManager::GetInstance()) wm->Invalidate();
  return true;
}

// --- TCustomTextEdit ---------------------------------------------------------------------------

namespace {
void (*g_typingHook)() = nullptr;
}

void TCustomTextEdit::SetTypingSoundHookForTesting(void (*hook)()) { g_typingHook = hook; }

TCustomTextEdit::TCustomTextEdit() { sounds_.AddAsset(kTypingSound, nullptr, true); }

TWindow* TCustomTextEdit::Create() { return new TCustomTextEdit(); }
TClassId TCustomTextEdit::GetClassId() { return reinterpret_cast<TClassId>(&TCustomTextEdit::Create); }
bool TCustomTextEdit::IsKindOf(TClassId id) const { return id == GetClassId() || TTextEdit::IsKindOf(id); }

void TCustomTextEdit::Init(TWindowStyle& style) {
  // Stored inverted: without "clearinitial" the field counts as cleared already, and its first
  // text is kept.
  cleared_ = !style.GetBool("clearinitial", false);
  enableWindow_ = style.GetString("enablewindow", str());
  TTextEdit::Init(style);
}

void TCustomTextEdit::ClearOnce() {
  cleared_ = true;
  SetText(str());
}

void TCustomTextEdit::PlayTypingSound() {
  if (g_typingHook) {
    g_typingHook();
    return;
  }
  // One sound in the list: the random pick always lands on it.
  const char* const names[] = {kTypingSound};
  const size_t pick = static_cast<size_t>(random_.NextReal53() * static_cast<double>(std::size(names)));
  if (std::shared_ptr<TSound> sound = sounds_.GetSound(names[pick])) sound->Play(false);
}

// The change is what the edit will still do to the length. A character typed into an empty field
// gives 0 + 1 and shows the window; backspace on a single character gives 1 - 1 and hides it. Only
// the visible flag is altered.
void TCustomTextEdit::UpdateEnableWindow(int change) {
  if (enableWindow_.IsEmpty()) return;
  TWindow* modal = GetModalWindow();
  TWindow* target = modal ? modal->FindChild(enableWindow_, -1) : nullptr;
  if (!target) return;
  const bool show = GetText().Length() + change >= 1;
  const unsigned flags = target->GetFlags();
  target->SetWindowFlags(show ? (flags | kFlagVisible) : (flags & ~kFlagVisible));
  if (TWindowManager* wm = TWindowManager::GetInstance()) wm->Invalidate();
}

bool TCustomTextEdit::AllowEdit(int kind, int character) {
  // Clearing comes before the base check, so the old text does not count against the length limit.
  // A refused edit clears it too.
  if (!cleared_) ClearOnce();
  if (!TTextEdit::AllowEdit(kind, character)) return false;
  if (kind == kInsert) {
    PlayTypingSound();
    UpdateEnableWindow(1);
  } else if (kind == kDeleteOrMove && character == 8) {
    UpdateEnableWindow(-1);
  }
  return true;
}

bool TCustomTextEdit::OnKeyDown(uint8_t key, int modifiers) {
  // The base class removes the character first, so the length is already final and the change
  // passed below is 0.
  const bool handled = TTextEdit::OnKeyDown(key, modifiers);
  if (key == kKeyDelete) UpdateEnableWindow(0);
  return handled;
}

bool TCustomTextEdit::OnMouseUp(TPoint point) {
  // The click that clears the field is used up here and does not reach the base class.
  if (!cleared_) {
    ClearOnce();
    return true;
  }
  return TTextEdit::OnMouseUp(point);
}
