// The level's ground made in the field: the field objects' visuals it holds as children move and
// tint with it, and outlive it.
#include "src/hud/levelvisuals.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>

#include "src/gv/gv_test_fixture.h"

namespace {

class LevelGroundTest : public GVTest {
 protected:
  void SetUp() override {
    GVTest::SetUp();
    // A ground of one tile (its own child) and a field object's look.
    PutXml("ground", R"(<description><main id="ground" hit_test="none"><objects>
        <obj id="tile"><images><img name="beds.png"/></images>
          <framelist><frame x="0" y="0" w="32" h="32" img="0" centering="left"/></framelist>
          <states><state id="normal" framelist="0"/></states></obj>
        </objects></main></description>)");
    PutXml("thing", R"(<description><main id="thing"><images><img name="beds.png"/></images>
        <framelist><frame x="32" y="0" w="32" h="32" img="0" centering="left"/></framelist>
        <states><state id="normal" framelist="0"/></states></main></description>)");
  }
};

TEST_F(LevelGroundTest, FieldVisualsJoinTheGroundTakeItsTintAndOutliveIt) {
  std::unique_ptr<GLevelVisual> ground = MakeFieldLevelVisual("ground");
  ASSERT_TRUE(ground);
  GVObject* kept = GVFactory::Instance().CreateObject("thing");
  GVObject* gone = GVFactory::Instance().CreateObject("thing");
  ASSERT_TRUE(kept && gone);
  ground->AttachChild(kept);
  ground->AttachChild(gone);
  ASSERT_TRUE(kept->parent);
  EXPECT_EQ(kept->parent, gone->parent);
  EXPECT_TRUE(manager.Holds(kept->parent)) << "the ground is drawn by the field's manager";

  const float alert[4] = {0.95f, 0.7f, 0.9f, 1.0f};
  ground->SetColorMultipliers(alert);
  kept->UpdateVisual();
  EXPECT_FLOAT_EQ(kept->effective.tint[1], 0.7f);

  // A visual that goes first takes itself out; the one left is let go, not deleted.
  delete gone;
  ground.reset();
  EXPECT_EQ(kept->parent, nullptr);
  EXPECT_TRUE(manager.Holds(kept));
  delete kept;
}

TEST_F(LevelGroundTest, AMissingDescriptionGivesNoGround) { EXPECT_FALSE(MakeFieldLevelVisual("no_such_ground")); }

TEST_F(LevelGroundTest, ArrowsLieOverTheFieldHidden) {
  ASSERT_EQ(mkdir((root_ + "/xml/visuals").c_str(), 0755), 0);
  PutXml("visuals/tutorial_arrow", R"(<description><main id="tutorial_arrow"><images><img name="beds.png"/></images>
      <framelist><frame x="0" y="0" w="32" h="32" img="0" centering="left"/></framelist>
      <states><state id="show_arrow" framelist="0"/></states></main></description>)");
  std::unique_ptr<GVObject> arrow(MakeFieldTutorialArrow(0));
  ASSERT_TRUE(arrow);
  EXPECT_FALSE(arrow->visible);
  EXPECT_GT(arrow->deltaZ, 1000.0f);
  EXPECT_TRUE(manager.Holds(arrow.get()));
}

}  // namespace
