/*
 * Moves a window step by step: each Step lowers mSteps, then either lets the move type shift the
 * mover or ends the move. The move type thus sees the steps left after the current one.
 * SetPosition keeps the float point and hands the target a truncated one, so fractions add up
 * across steps.
 */
#include "src/game/mobile.h"

#include "core/ui/textholder.h"

void LineMove::Step(GSCanMove* target, float remaining) {
  float x = 0, y = 0;
  target->GetPosition(&x, &y);
  // With mDy -0.05 and 39 steps left, y drops by 1.95.
  target->SetPosition(x + mDx * remaining, y + mDy * remaining);
}

GMobile::~GMobile() {
  // One step left makes Step call Finish if a target is still set; a finished GMobile has none.
  mSteps = 1;
  Step();
}

void GMobile::SetPosition(float x, float y) {
  GSCanMove::SetPosition(x, y);
  if (mTarget) mTarget->MoveTo(static_cast<int>(x), static_cast<int>(y));
}

void GMobile::Step() {
  if (!(mSteps > 0)) return;
  mSteps -= 1;
  if (!mTarget) return;
  if (mSteps <= 0) {
    Finish();
  } else if (mMoveType) {
    mMoveType->Step(this, mSteps);
  }
}

void GMobile::Finish() {
  if (mTarget) {
    if (auto* text = dynamic_cast<TTextHolder*>(mTarget)) text->SetText(str());
  }
  mTarget = nullptr;
  mMoveType = nullptr;
}

GWndMobile::~GWndMobile() {
  mSteps = 1;
  Step();
}

void GWndMobile::SetPosition(float x, float y) {
  GSCanMove::SetPosition(x, y);
  if (mTarget) mTarget->SetFlyPosition(static_cast<int>(x), static_cast<int>(y));
}

void GWndMobile::Bind(GFlyWindow* window, GFinishMobileLstnr* listener) {
  mTarget = window;
  mListener = listener;
  if (window) window->SetWindowFlags(window->GetFlags() & ~TWindow::kFlagVisible);
}

void GWndMobile::Unbind() {
  mTarget = nullptr;
  mListener = nullptr;
  mMoveType = nullptr;
  mSteps = 0;
}

void GWndMobile::Start(GSMoveType* moveType, float steps) {
  if (!mTarget) return;
  mTarget->SetWindowFlags(mTarget->GetFlags() | TWindow::kFlagVisible);
  mSteps = steps;
  mMoveType = moveType;
  Step();
}

void GWndMobile::Step() {
  if (!(mSteps > 0)) return;
  mSteps -= 1;
  if (!mTarget) return;
  if (mSteps <= 0) {
    Finish();
  } else if (mMoveType) {
    mMoveType->Step(this, mSteps);
  }
}

void GWndMobile::Finish() {
  if (!mTarget) return;
  // The listener is told while the window is still shown. mTarget stays set, so Start works again.
  if (mListener) mListener->OnMoveFinished();
  mTarget->SetWindowFlags(mTarget->GetFlags() & ~TWindow::kFlagVisible);
  mMoveType = nullptr;
}
