// The indicator windows' creators reach the game's window-type table.
#include "src/hud/hudindicators.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "src/game/gamemain.h"
#include "src/hud/flyingscore.h"
#include "src/hud/progressbar.h"
#include "src/hud/resultscreens.h"
#include "src/hud/roundindicator.h"

namespace {

TEST(HudIndicatorsTest, TheCreatorsAreInstalledUnderTheirTypeNames) {
  ASSERT_TRUE(InstallHudIndicatorCreators());
  std::map<std::string, TWindowCreator> table;
  // Copied into a map by name, so the order of the table's entries does not matter to the check.
  for (const GWindowTypeEntry& entry : GameWindowTypes()) table[entry.name] = entry.creator;
  std::map<std::string, TWindowCreator> expected = {
      {"ProgressBar", &TProgressBar::Create},
      {"ProgressBarWArrow", &TProgressBarWArrow::Create},
      {"GRIndicatorLabel", &GRIndicatorLabel::Create},
      {"Label", &GRIndicatorLabel::Create},
      {"GRoundIndicator", &GRoundIndicator::Create},
      {"GVFlyingScore", &GVFlyingScore::Create},
      {"GLevelStatsValues", &GLevelStatsValues::Create},
      {"GLevelTryAgainValues", &GLevelTryAgainValues::Create},
  };
  // Indexing adds a null creator for a name the table lacks, so a missing type fails here with its
  // name printed. Names outside the expected list are not looked at, so other types may share the
  // table.
  for (const auto& e : expected) EXPECT_EQ(table[e.first], e.second) << e.first;
}

}  // namespace
