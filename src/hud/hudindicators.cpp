#include "src/hud/hudindicators.h"

#include "src/game/gamemain.h"
#include "src/hud/flyingscore.h"
#include "src/hud/progressbar.h"
#include "src/hud/resultscreens.h"
#include "src/hud/roundindicator.h"

void InstallHudIndicatorCreators() {
  SetGameWindowCreator("ProgressBar", &TProgressBar::Create);
  SetGameWindowCreator("ProgressBarWArrow", &TProgressBarWArrow::Create);
  SetGameWindowCreator("GRIndicatorLabel", &GRIndicatorLabel::Create);
  SetGameWindowCreator("Label", &GRIndicatorLabel::Create);
  SetGameWindowCreator("GRoundIndicator", &GRoundIndicator::Create);
  SetGameWindowCreator("GVFlyingScore", &GVFlyingScore::Create);
  SetGameWindowCreator("GLevelStatsValues", &GLevelStatsValues::Create);
  SetGameWindowCreator("GLevelTryAgainValues", &GLevelTryAgainValues::Create);
}
