/*
 * Plays a level's figures as a queue of small counters, each bound to a child window that is
 * looked up by name. PostCreate reads the values once from the installed source, appends one
 * animator per figure and then starts the timer. Each tick steps only the animator at running_ and
 * moves on when it reaches its end, so the order of the appends is the order on screen. The
 * children must therefore exist before PostCreate. The try-again screen shares the queue and the
 * timer but fills in its own list, and the window script can append to either through the bound
 * functions.
 */
#include "src/hud/resultscreens.h"

#include <algorithm>

#include "core/ui/image.h"
#include "core/ui/modalwindow.h"
#include "core/ui/text.h"
#include "core/ui/windowmanager.h"
#include "core/ui/windowscript.h"
#include "core/ui/windowstyle.h"
#include "src/game/level.h"
#include "src/game/levelstats.h"
#include "src/game/mediator.h"
#include "src/gv/gvscriptfuncs.h"

// --- the animators

GAnimValueIterator::GAnimValueIterator(int start, int end, int step)
    : start_(start), current_(start), end_(end), step_(step == 0 ? 1 : step) {
  // A step of 0 has already become 1, so the count moves. Counting down flips the sign: 10 to 4 by
  // 3 steps by -3 and shows 7, then 4.
  if (end < start) step_ = -step_;
}

// The last step is cut to land exactly on the end, as 24 + 2 becomes 25, because IsDone tests for
// equality. With start equal to end the first step still calls Apply, which is how a value of 0
// gets written.
void GAnimValueIterator::Step() {
  if (end_ >= start_) {
    current_ = current_ + step_ > end_ ? end_ : current_ + step_;
  } else {
    current_ = current_ + step_ < end_ ? end_ : current_ + step_;
  }
  Apply();
}

GScoreIterator::GScoreIterator(TText* target, int start, int end, int step, bool bold, bool money)
    : GAnimValueIterator(start, end, step), target_(target), bold_(bold), money_(money) {}

// Groups the digits first, then puts them into the money template, then adds the bold tags, so the
// currency sign is bold too: 12345 with "," and "$%s" becomes "<b>$12,345</b>".
str GScoreIterator::Format(int value, bool bold, bool money) {
  str text = FormatNumberWithSeparator(value, GLogicalMediator::Instance().GetDecimalSeparator(), 3);
  if (money) {
    // The template comes from the string table: its first "%s" is replaced, never formatted.
    str tmpl = GLogicalMediator::Instance().FormatMoney(false);
    int at = tmpl.Find("%s");
    // The 2 skips the "%s" itself. A template without it leaves the plain grouped number.
    if (at >= 0) text = tmpl.Substr(0, at) + text + tmpl.Substr(at + 2);
  }
  if (bold) text = str("<b>") + text + "</b>";
  return text;
}

void GScoreIterator::Apply() {
  // Without a text the count still runs and takes its ticks; only the output is dropped.
  if (target_) target_->SetText(Format(current_, bold_, money_));
}

void GImageAlphaIterator::Apply() {
  if (target_) target_->SetAlpha(static_cast<float>(current_) / 255.0f);
}

void GWndEnableIterator::Apply() {
  if (!target_) return;
  unsigned flags = target_->GetFlags();
  // Only the visible bit changes; the window's other flags are read back and kept.
  target_->SetWindowFlags(current_ != 0 ? (flags | TWindow::kFlagVisible) : (flags & ~TWindow::kFlagVisible));
}

// --- GLevelStatsValues

namespace {

TScript* MainScript() {
  TWindowManager* wm = TWindowManager::GetInstance();
  return wm ? wm->GetScript() : nullptr;
}

// Whole-number division, raised to 1 for amounts below the divisor: 25 / 10 gives 2 and 5 / 10
// gives 1. A positive amount thus takes fewer than twice the divisor in ticks, however large it
// is: 12345 by steps of 617 takes 21.
int MoneyStep(int value, int divisor) {
  int step = value / divisor;
  return step == 0 ? 1 : step;
}

}  // namespace

GLevelStatsValues::GLevelStatsValues() : script_(MainScript()) {
  if (script_) bindings_.Member(script_->GetState(), "CPP_OnLevelStatsValuesInitComplete", this, &GLevelStatsValues::FillStats);
}

GLevelStatsValues::~GLevelStatsValues() {
  // The script may be gone first (the window manager closes it at shutdown).
  if (MainScript() != script_ && script_) bindings_.Forget(script_->GetState());
}

TWindow* GLevelStatsValues::Create() { return new GLevelStatsValues(); }
// The address of the class's own factory function serves as its id, so no table of numbers has to
// be kept.
TClassId GLevelStatsValues::GetClassId() { return reinterpret_cast<TClassId>(&GLevelStatsValues::Create); }
bool GLevelStatsValues::IsKindOf(TClassId id) const { return id == GetClassId() || TWindow::IsKindOf(id); }

void GLevelStatsValues::Init(TWindowStyle& style) {
  TWindow::Init(style);
  if (TModalWindow* modal = GetModalWindow()) modal->SetFocusWindow(this);
}

void GLevelStatsValues::StartAnimation(TWindowStyle& style) {
  SetTimer(style.GetInt("anim_delay", 40), true);
}

void GLevelStatsValues::PostCreate(TWindowStyle& style) {
  TWindow::PostCreate(style);
  FillStats();
  StartAnimation(style);
}

bool GLevelStatsValues::OnTimer() {
  // Being finished is not final: running_ stays at the old count, so animators appended later
  // start with the next call.
  if (running_ >= animators_.size()) return true;
  GAnimValueIterator* animator = animators_[running_].get();
  animator->Step();
  // The index moves on in the same tick that reaches the end, and the next animator's first step
  // waits for the following tick.
  if (animator->IsDone()) ++running_;
  return true;
}

GLevelResultValues ReadResultValues(const GLevelStats& stats) {
  GLevelResultValues v;
  v.ordersDone = stats.GetOrdersDone();
  v.ordersLost = stats.GetOrdersLost();
  // Capped so that the try-again screen, which shows ordersLost - missedCalls as customers lost,
  // cannot go below 0.
  v.missedCalls = std::min(stats.GetMissedCalls(), v.ordersLost);
  v.productsSold = stats.GetProductSales();
  v.fee = stats.GetFees();
  v.harvestBonuses = stats.GetBonus(2);
  v.upfrontBonuses = stats.GetBonus(3);
  v.gameBonuses = stats.GetBonus(0);
  v.timeBonuses = stats.GetBonus(1);
  v.moneyLost = stats.GetSpent();
  v.money = stats.GetMoney();
  return v;
}

namespace {

GLevelResultValues CurrentLevelValues() {
  GLevel* level = GLogicalMediator::Instance().GetLevel();
  GLevelStats* stats = level ? level->GetLevelStats() : nullptr;
  // Without a level or its statistics every field is 0, and the screen counts zeros.
  return stats ? ReadResultValues(*stats) : GLevelResultValues();
}

GResultValuesSource g_valuesSource = &CurrentLevelValues;

}  // namespace

// Null restores the default, so the pointer can be called without a check. A screen reads it when
// it fills its list; a later change does not touch animators already made.
void SetResultValuesSource(GResultValuesSource source) { g_valuesSource = source ? source : &CurrentLevelValues; }

GLevelResultValues GLevelStatsValues::Values() { return g_valuesSource(); }

void GLevelStatsValues::AddScore(const char* child, int value, int divisor, bool bold, bool money) {
  TWindow* found = FindChild(child, -1);
  // A child of another type counts as missing. The animator is appended all the same, so the
  // number and order of animators do not depend on the dialog's layout.
  TText* text = found && found->IsKindOf(TText::GetClassId()) ? static_cast<TText*>(found) : nullptr;
  // Plain counts ignore the divisor and go up by 1, so 7 orders take 7 ticks.
  int step = money ? MoneyStep(value, divisor) : 1;
  animators_.push_back(std::make_unique<GScoreIterator>(text, 0, value, step, bold, money));
}

void GLevelStatsValues::AddStarAndMedal() {
  animators_.push_back(std::make_unique<GWndEnableIterator>(FindChild("star_glow", -1), 0, 1, 1));
  TWindow* medal = FindChild("medal_img", -1);
  TImage* image = medal && medal->IsKindOf(TImage::GetClassId()) ? static_cast<TImage*>(medal) : nullptr;
  // Ten steps of 25 reach 250 and the eleventh is cut to 255. Making this animator already sets
  // the medal's alpha to 0, long before its turn comes.
  animators_.push_back(std::make_unique<GImageAlphaIterator>(image, 0, 255, 25));
}

// Appends without clearing: a second call, such as one from the script, reads the values again and
// queues another 11 animators behind the first.
void GLevelStatsValues::FillStats() {
  GLevelResultValues v = Values();
  AddScore("orders_done_val", v.ordersDone, 1, false, false);
  AddScore("products_sold_val", v.productsSold, 10, false, true);
  AddScore("fee_val", v.fee, 10, false, true);
  AddScore("harvest_bonuses_val", v.harvestBonuses, 10, false, true);
  AddScore("upfront_bonuses_val", v.upfrontBonuses, 10, false, true);
  AddScore("game_bonuses_val", v.gameBonuses, 10, false, true);
  AddScore("timebonuses_val", v.timeBonuses, 10, false, true);
  AddScore("money_lost_val", v.moneyLost, 20, false, true);
  AddScore("money_earned_val", v.money, 20, true, true);
  AddStarAndMedal();
}

// --- GLevelTryAgainValues

GLevelTryAgainValues::GLevelTryAgainValues() {
  // The base constructor has already set script_ and bound the win screen's function, so this
  // window answers to both names, each with its own class's FillStats.
  if (script_) {
    bindings_.Member(script_->GetState(), "CPP_OnLevelTryAgainValuesInitComplete", this, &GLevelTryAgainValues::FillStats);
  }
}

TWindow* GLevelTryAgainValues::Create() { return new GLevelTryAgainValues(); }
TClassId GLevelTryAgainValues::GetClassId() { return reinterpret_cast<TClassId>(&GLevelTryAgainValues::Create); }
bool GLevelTryAgainValues::IsKindOf(TClassId id) const {
  return id == GetClassId() || GLevelStatsValues::IsKindOf(id);
}

void GLevelTryAgainValues::PostCreate(TWindowStyle& style) {
  // Goes past GLevelStatsValues::PostCreate on purpose: that one would queue the win screen's
  // animators as well, star and medal included.
  TWindow::PostCreate(style);
  FillStats();
  StartAnimation(style);
}

void GLevelTryAgainValues::FillStats() {
  GLevelResultValues v = Values();
  AddScore("orders_done_val", v.ordersDone, 1, false, false);
  AddScore("missed_calls_val", v.missedCalls, 1, false, false);
  // 7 orders lost with 3 missed calls among them leave 4 customers who gave up.
  AddScore("customers_lost_val", v.ordersLost - v.missedCalls, 1, false, false);
  AddScore("products_sold_val", v.productsSold, 10, false, true);
  AddScore("fee_val", v.fee, 10, false, true);
  AddScore("money_earned_val", v.money, 20, true, true);
}
