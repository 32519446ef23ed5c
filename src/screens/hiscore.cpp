/*
 * Fills the layout's rows from the score client's list and switches the notes around them on and
 * off. PostCreate collects the row controls once, and UpdateText does the drawing: it hides rows
 * and notes, lets ShowLocalTable fill the rows that have an entry and applies the hiscorelocal
 * setting last. Clear and the handled button presses come back to UpdateText, so the table is
 * redrawn from the client and not patched. Controls that the layout lacks stay null and are
 * skipped.
 */
#include "src/screens/hiscore.h"

#include "core/base/settings.h"
#include "core/gfx/textmarkup.h"
#include "core/gfx/textsprite.h"
#include "core/net/hiscores.h"
#include "core/ui/image.h"
#include "core/ui/message.h"
#include "core/ui/text.h"
#include "src/game/application.h"
#include "src/game/mediator.h"
#include "src/gv/gvscriptfuncs.h"

namespace {

// Not owned. Client() prefers it to the application's, so it has to be set back to null before the
// object it points to goes.
TVnHiscores* g_testClient = nullptr;

const char* const kNotes[] = {"eligible", "eligibleasterisk", "server", "error", "info", "category",
                              "local", "global", "topplayers", "congratulations", "dnq", "yourrank",
                              "yourrankglobalinfo", "rankvalue", "scrollup", "scrolldown"};

// A child of the right name but another class gives null, as a missing one does.
template <class T>
T* FindOf(TWindow* root, const str& name) {
  TWindow* w = root->FindChild(name, -1);
  return w && w->IsKindOf(T::GetClassId()) ? static_cast<T*>(w) : nullptr;
}

bool HiscoreLocal() { return GetSettingBool("hiscorelocal"); }

}  // namespace

void THiscore::SetClientForTesting(TVnHiscores* client) { g_testClient = client; }

TVnHiscores* THiscore::Client() const {
  if (g_testClient) return g_testClient;
  GApplication* app = GetApplication();
  // Null without an application; the callers then behave as for an empty list.
  return app ? app->GetHiscores() : nullptr;
}

THiscore::THiscore() {
  // Bound at construction, so a script may call these before PostCreate has run. The row arrays
  // are still null then, which the drawing code accepts.
  bindings_.Member("GetState", this, &THiscore::GetState);
  bindings_.Member("ScoreAvailable", this, &THiscore::ScoreAvailable);
  bindings_.Member("UpdateText", this, &THiscore::UpdateText);
}

THiscore::~THiscore() { bindings_.Clear(); }

TWindow* THiscore::Create() { return new THiscore(); }
TClassId THiscore::GetClassId() { return reinterpret_cast<TClassId>(&THiscore::Create); }
bool THiscore::IsKindOf(TClassId id) const { return id == GetClassId() || TWindow::IsKindOf(id); }

bool THiscore::GetScreenRect(TRect* rect) {
  *rect = TRect(0, 0, 800, 600);
  return true;
}

// The name is escaped before the tags are added, so the tags work as markup while the name's own
// brackets are shown as characters.
str THiscore::NameText(const str& name) { return "<b>" + EscapeMarkup(name) + "</b>"; }

void THiscore::PostCreate(TWindowStyle& style) {
  bindings_.Member("CPP_Clear", this, &THiscore::Clear);
  bindings_.Member("CPP_GetScoreCount", this, &THiscore::GetScoreCount);
  TWindow::PostCreate(style);
  for (int r = 1; r <= kRows; ++r) {
    // The layout counts from 1, the arrays from 0: guru2_3 goes to gurus_[1][2].
    const int i = r - 1;
    names_[i] = FindOf<TText>(this, str::Format("name%d", r));
    scores_[i] = FindOf<TText>(this, str::Format("score%d", r));
    for (int g = 0; g < 3; ++g) gurus_[g][i] = FindOf<TText>(this, str::Format("guru%d_%d", g + 1, r));
    ranks_[i] = FindOf<TText>(this, str::Format("%d", r));
    pictures_[i] = FindOf<TImage>(this, str::Format("p1_%d", r));
  }
  if (HiscoreLocal()) {
    // The shift is relative, so a left edge of 20 becomes 150. It is done here and not in
    // UpdateText, where repeated redraws would add it up.
    if (TWindow* panel = FindChild("leftpanel", -1)) panel->MoveTo(panel->GetRect().left + 130, panel->GetRect().top);
  }
  gameMode_ = FindOf<TText>(this, "gamemode");
  UpdateText();
  RunScreenLua("UpdateButtons();");
}

bool THiscore::ScoreAvailable() {
  TVnHiscores* client = Client();
  int score = 0, rank = 0;
  // The score and rank are dropped; what counts is whether the client has an entry.
  return client && client->GetPlayerEntry(0, &score, &rank, nullptr, 0);
}

int THiscore::Clear() {
  if (TVnHiscores* client = Client()) client->ClearListScores();
  UpdateText();
  // The script gets 1 even when there is no client.
  return 1;
}

int THiscore::GetScoreCount() {
  TVnHiscores* client = Client();
  return client ? client->GetScoreCount(true) : 0;
}

// Changes the visibility bit and keeps the other flags. Null is accepted, so callers can pass
// controls that were not found.
void THiscore::ShowWindow(TWindow* window, bool on) {
  if (!window) return;
  const unsigned flags = window->GetFlags();
  window->SetWindowFlags(on ? (flags | kFlagVisible) : (flags & ~kFlagVisible));
}

void THiscore::Show(const char* name, bool on) { ShowWindow(FindChild(name, -1), on); }

void THiscore::UpdateText() {
  // Hiding comes first, so rows of a longer list disappear once the list has shrunk, as after
  // Clear.
  for (int i = 0; i < kRows; ++i) {
    ShowWindow(names_[i], false);
    ShowWindow(scores_[i], false);
    for (auto& column : gurus_) ShowWindow(column[i], false);
    ShowWindow(ranks_[i], false);
    ShowWindow(pictures_[i], false);
  }
  for (const char* note : kNotes) Show(note, false);
  if (state_ == 0) {
    ShowLocalTable();
    if (ScoreAvailable()) {
      Show("eligible", true);
      Show("eligibleasterisk", true);
    }
    Show("info", true);
  }
  // This has to come last, because it overrides notes switched on just above.
  if (HiscoreLocal()) {
    Show("info", false);
    Show("eligible", false);
    Show("eligibleasterisk", false);
  }
}

void THiscore::FitName(TText* text) {
  TTextSprite* sprite = text->GetSprite();
  if (!sprite) return;
  auto fits = [&] {
    TRect bounds;
    sprite->GetBounds(bounds, 1.0f);
    return bounds.right < text->GetWidth() && bounds.top >= 0 && bounds.bottom <= text->GetHeight();
  };
  // The fit is tested before each change, so a text that fits at the layout's size, say 30, keeps
  // it; otherwise the first step is to 19. At size 1 the loop ends, fitting or not.
  for (int size = 19; size >= 1 && !fits(); --size) sprite->SetFontSize(size);
}

void THiscore::ShowLocalTable() {
  TVnHiscores* client = Client();
  const int n = client ? client->GetScoreCount(true) : 0;
  const bool local = HiscoreLocal();
  Show(local ? "topplayers" : "local", true);
  Show("scrollup", false);
  Show("scrolldown", false);
  offset_ = 0;
  GLogicalMediator& mediator = GLogicalMediator::Instance();
  for (int i = 0; i < kRows && i < n; ++i) {
    int rank = 0, score = 0;
    uint8_t valid = 0;
    char name[64] = {0};
    char gameData[64] = {0};
    if (!client->GetScore(true, offset_ + i, &rank, name, sizeof name, &valid, &score, gameData,
                          sizeof gameData)) {
      // The row stays hidden, as UpdateText left it, and later rows are still filled.
      continue;
    }
    if (TText* column = names_[i]) {
      ShowWindow(column, true);
      column->SetText(NameText(name));
      // Fitting measures the sprite, so the text has to be set first.
      FitName(column);
    }
    for (auto& column : gurus_) ShowWindow(column[i], false);
    // The game data's pieces end in ";"; a last piece without one is left out.
    str data(gameData);
    std::string text = data.ToStdString();
    size_t start = 0;
    // In "g1=3;g3=1;g2=7" the semicolons are at 4 and 9, which gives "g1=3" and "g3=1". From 10 on
    // none is found and the loop ends.
    for (size_t end = text.find(';'); end != std::string::npos; start = end + 1, end = text.find(';', start)) {
      std::string piece = text.substr(start, end - start);
      for (int g = 0; g < 3; ++g) {
        const std::string key = "g" + std::to_string(g + 1) + "=";
        // rfind with position 0 tests for a prefix. What follows the key is shown unparsed: "g1=3"
        // puts "x3" in the first guru column.
        if (piece.rfind(key, 0) == 0 && gurus_[g][i]) {
          ShowWindow(gurus_[g][i], true);
          gurus_[g][i]->SetText(str("      x") + str(piece.substr(key.size()).c_str()));
        }
      }
    }
    if (TText* column = scores_[i]) {
      ShowWindow(column, true);
      // Digits are grouped by three before the amount goes into the money template: with "," and
      // "$%s", 5000 becomes "$5,000".
      str amount = FormatNumberWithSeparator(score, mediator.GetDecimalSeparator(), 3);
      column->SetText(FillMoneyTemplate(mediator.FormatMoney(false), amount));
    }
    if (TText* column = ranks_[i]) {
      ShowWindow(column, true);
      column->SetText(str::Format("%d.", rank));
    }
  }
}

bool THiscore::OnMessage(TMessage* message) {
  if (message->mType != kButtonPress) return false;
  if (message->mName == "viewlocal") {
    state_ = 0;
    UpdateText();
    RunScreenLua("UpdateButtons();");
  } else if (message->mName == "scrollup") {
    offset_ -= 10;
    UpdateText();
  } else if (message->mName == "scrolldown") {
    offset_ += 10;
    UpdateText();
  }
  return false;
}
