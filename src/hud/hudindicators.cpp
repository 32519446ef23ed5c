/*
 * Hands the game's window-type table one batch of name and creator pairs and returns its answer
 * unchanged. "Label" and "GRIndicatorLabel" share a creator, so either name gives the same kind of
 * window.
 */
#include "src/hud/hudindicators.h"

#include "src/game/gamemain.h"
#include "src/hud/flyingscore.h"
#include "src/hud/progressbar.h"
#include "src/hud/resultscreens.h"
#include "src/hud/roundindicator.h"

bool InstallHudIndicatorCreators() {
  return SetGameWindowCreators({
      {"ProgressBar", &TProgressBar::Create},
      {"ProgressBarWArrow", &TProgressBarWArrow::Create},
      {"GRIndicatorLabel", &GRIndicatorLabel::Create},
      {"Label", &GRIndicatorLabel::Create},
      {"GRoundIndicator", &GRoundIndicator::Create},
      {"GVFlyingScore", &GVFlyingScore::Create},
      {"GLevelStatsValues", &GLevelStatsValues::Create},
      {"GLevelTryAgainValues", &GLevelTryAgainValues::Create},
  });
}
