/*
 * Checks comic pages end to end: a script layout builds a page with its pictures, the page's own
 * script function starts it, and a hand-stepped clock moves it on. Results are read from the
 * pictures' state, from the audio events caught by a sink, and from the script counter gEnded,
 * which the page's end call raises. Timelines are compared as built, before the page is started.
 * After that the order is start, step the clock, then check, as the picture and the page move on
 * by timer.
 */
#include "src/screens/comics.h"

#include <string>
#include <vector>

#include "src/game/audioevents.h"
#include "src/gv/gv_control_fixture.h"
#include "src/gv/gvtextobject.h"

namespace {

// Holds the XML object, sound recorder and script counter that the tests share. Page() must run
// before a test uses page or looks up a picture.
class ComicsTest : public gvtest::GVControlTest {
 protected:
  void SetUp() override {
    GVControlTest::SetUp();
    ws->RegisterWindowType("GComicsWnd", &GComicsWnd::Create);
    ws->RegisterWindowType("GComicsItem", &GComicsItem::Create);
    // The children b1 and b2 are the balloons that the text records refer to by id; a record with
    // an empty id has none.
    PutXml("comic", R"(<description>
  <main id="comic">
    <images><img name="disc.png"/></images>
    <framelist><frame x="0" y="0" w="32" h="32" centering="left"/></framelist>
    <objects>
      <obj id="b1"><images><img name="disc.png"/></images>
        <framelist><frame x="0" y="0" w="32" h="32" centering="left"/></framelist></obj>
      <obj id="b2"><images><img name="disc.png"/></images>
        <framelist><frame x="0" y="0" w="32" h="32" centering="left"/></framelist></obj>
    </objects>
  </main>
</description>)");
    // The sink captures this, so it must not outlive the fixture; TearDown removes it before the
    // base class takes anything down.
    SetAudioEventSink([this](const str& name, bool, float) { sounds.push_back(name.ToStdString()); });
    // Counting the calls, instead of setting a flag, lets a test tell one end call from two.
    Run("gEnded = 0 function OnEndAnim() gEnded = gEnded + 1 end");
  }
  void TearDown() override {
    SetAudioEventSink(nullptr);
    GVControlTest::TearDown();
  }
  // A page of the pictures (the insides of GComicsItem{...}), listed in "pictures" as given.
  void Page(const std::vector<std::string>& pictures, const std::string& listed, int sound = 1) {
    Run("gComicsSound = " + std::to_string(sound));
    std::string layout = "GComicsWnd{ name = 'page', w = 800, h = 600, pictures = {" + listed + "}, ";
    for (const std::string& p : pictures) layout += "GComicsItem{ xml_anim = 'comic', " + p + " }, ";
    Run(layout + "}()");
    page = Find<GComicsWnd>("page");
    ASSERT_NE(page, nullptr);
  }
  GComicsItem* Picture(const char* name) { return Find<GComicsItem>(name); }
  // Steps the clock in 40 ms ticks up to the time.
  void RunUntil(unsigned until) {
    while (uitest::g_now + 40 <= until) RunTasksAt(uitest::g_now + 40);
  }
  // Writes an event as kind@time, so "1@500" is kNextText at 500 ms and a whole timeline can be
  // compared in one check.
  static std::vector<std::string> Timeline(GComicsItem* p) {
    std::vector<std::string> out;
    for (const GComicsItem::Event& e : p->GetTimeline()) out.push_back(std::to_string(e.kind) + "@" + std::to_string(e.time));
    return out;
  }
  // The id has to exist below the picture's object, since the found child is used without a null
  // check.
  bool BalloonShown(GComicsItem* p, const char* id) { return p->GetObject()->FindChild(id)->visible; }

  GComicsWnd* page = nullptr;
  std::vector<std::string> sounds;
};

// The fields of a record go by position: label, sound event, balloon id, duration in ms, then the
// place and size of the text. The font is a named extra.
const char* const kTwoTexts =
    "name = 'p1', fade_time = 500, text_vobjects = { "
    "  { '#Hello', 'Say Hello', 'b1', 2000, 5, 6, 100, 40 }, "
    "  { '#World', 'Say World', 'b2', 1000, 0, 0, 100, 40, font = { 'arial', 20 } } }";

TEST_F(ComicsTest, APictureBuildsItsTextsAndTimeline) {
  Page({kTwoTexts}, "'p1'");
  GComicsItem* p = Picture("p1");
  ASSERT_NE(p, nullptr);
  // Zoom in takes the 500 ms of fade_time, so the first text comes at 500, the second at 500 +
  // 2000 = 2500 and the zoom out at 2500 + 1000 = 3500.
  EXPECT_EQ(Timeline(p), (std::vector<std::string>{"0@0", "1@500", "1@2500", "2@3500"}));
  ASSERT_EQ(p->GetTexts().size(), 2u);
  const GComicsItem::Text& first = p->GetTexts()[0];
  // The record keeps the label as written, with its '#'; the text on show comes out as "Hello"
  // once the picture plays.
  EXPECT_EQ(first.label, "#Hello");
  EXPECT_EQ(first.sound, "Say Hello");
  ASSERT_NE(first.object, nullptr);
  EXPECT_EQ(first.object->Parent(), p->GetObject());
  EXPECT_FLOAT_EQ(first.object->deltaX, 5);
  EXPECT_FALSE(first.object->visible);
  EXPECT_FALSE(BalloonShown(p, "b1"));
  EXPECT_FALSE(p->GetObject()->visible);  // until the page starts it
  EXPECT_EQ(page->GetPictures().size(), 1u);
}

TEST_F(ComicsTest, TextsShowInTurnAndFadeInOverTheirFirstThirtyPercent) {
  Page({kTwoTexts}, "'p1'");
  GComicsItem* p = Picture("p1");
  const unsigned start = uitest::g_now;
  Run("CPP_StartComicsPage_page()");
  EXPECT_TRUE(p->GetObject()->visible);
  // Starting runs the zoom in alone; the first sound belongs to the text event at 500 ms.
  EXPECT_TRUE(sounds.empty());
  RunUntil(start + 560);
  EXPECT_EQ(sounds, (std::vector<std::string>{"Say Hello"}));
  EXPECT_TRUE(BalloonShown(p, "b1"));
  EXPECT_EQ(p->GetCurrentText(), "Hello");
  RunUntil(start + 2560);
  EXPECT_EQ(sounds, (std::vector<std::string>{"Say Hello", "Say World"}));
  GVTextObject* second = p->GetTexts()[1].object;
  // The second text lasts 1000 ms, so its fade takes about 300 ms from 2500. Whole 40 ms ticks
  // from 2560 stop at 2680, inside the fade, while 2840 lies past its end.
  RunUntil(start + 2700);
  EXPECT_GT(second->alpha, 0.0f);
  EXPECT_LT(second->alpha, 1.0f);
  RunUntil(start + 2840);
  EXPECT_FLOAT_EQ(second->alpha, 1.0f);
  EXPECT_EQ(second->GetText(), "World");
  // The first text stays shown.
  EXPECT_TRUE(p->GetTexts()[0].object->visible);
  EXPECT_TRUE(p->IsPlaying());
  RunUntil(start + 3600);
  EXPECT_FALSE(p->IsPlaying());
  // The page learns on its own timer that the picture is done, hence the extra ticks between the
  // end of the picture and the check of the end call.
  RunUntil(start + 3700);
  EXPECT_EQ(Global("gEnded"), "1");
  // An index equal to the number of pictures means that the page is over.
  EXPECT_EQ(page->GetCurrent(), 1u);
  // Started again after the end: only the end call.
  Run("CPP_StartComicsPage_page()");
  EXPECT_EQ(Global("gEnded"), "2");
}

TEST_F(ComicsTest, SoundOffSendsNoEvents) {
  Page({kTwoTexts}, "'p1'", 0);
  Run("CPP_StartComicsPage_page()");
  // 4000 ms reaches past the zoom out at 3500, so both texts have had their turn; the end call
  // below proves that the page really ran.
  RunUntil(uitest::g_now + 4000);
  EXPECT_TRUE(sounds.empty());
  EXPECT_EQ(Global("gEnded"), "1");
}

TEST_F(ComicsTest, WithoutAFadeTextEventsMatchRecordsByCount) {
  // The first record has no duration: the one text event shows it, the second never shows.
  Page({"name = 'p2', fade_time = 0, text_vobjects = { { '#A', 'Sound A', 'b1', 0, 0, 0, 50, 20 }, "
        "{ '#B', 'Sound B', 'b2', 1000, 0, 0, 50, 20 } }"},
       "'p2'");
  GComicsItem* p = Picture("p2");
  // No fade time means no zoom events, and a record of duration 0 adds no text event. The single
  // event comes from '#B', yet it shows '#A', because texts are taken in list order.
  EXPECT_EQ(Timeline(p), (std::vector<std::string>{"1@0"}));
  Run("CPP_StartComicsPage_page()");
  // An event at time 0 is handled within the start call, before the clock moves. It is also the
  // last one, so the picture has already stopped playing.
  EXPECT_EQ(sounds, (std::vector<std::string>{"Sound A"}));
  EXPECT_FALSE(p->IsPlaying());
  EXPECT_TRUE(BalloonShown(p, "b1"));
  EXPECT_FALSE(BalloonShown(p, "b2"));
  RunUntil(uitest::g_now + 200);
  EXPECT_EQ(Global("gEnded"), "1");
}

TEST_F(ComicsTest, AShownTextWithoutADurationIsFullyOpaque) {
  Page({"name = 'p3', fade_time = 100, text_vobjects = { { '#Zero', '', 'b1', 0, 0, 0, 50, 20 }, "
        "{ '#Late', '', 'b2', 500, 0, 0, 50, 20 } }"},
       "'p3'");
  GComicsItem* p = Picture("p3");
  // Zoom in at 0, the one text event at 100 (it shows record 0, of duration 0), zoom out at 600.
  EXPECT_EQ(Timeline(p), (std::vector<std::string>{"0@0", "1@100", "2@600"}));
  Run("CPP_StartComicsPage_page()");
  // 300 ms lies between the text event at 100 and the zoom out at 600, so the text is still
  // current.
  RunUntil(uitest::g_now + 300);
  GVTextObject* zero = p->GetTexts()[0].object;
  EXPECT_EQ(p->GetCurrentTextObject(), zero);
  // Thirty percent of a duration of 0 leaves no span to fade over, so the alpha has to be 1 from
  // the start.
  EXPECT_FLOAT_EQ(zero->alpha, 1.0f);
}

TEST_F(ComicsTest, PicturesPlayInTheListedOrderAndAreDimmedWhenDone) {
  Page({"name = 'a', fade_time = 0, text_vobjects = { { '#1', '', '', 100 } }",
        "name = 'b', fade_time = 0, text_vobjects = { { '#2', '', '', 100 } }"},
       "'b', 'missing', 7, 'page', 'a'");
  // The unknown name, the number and the page itself are skipped because none of them names a
  // picture. The order comes from the list, so 'b' leads although 'a' was built first.
  ASSERT_EQ(page->GetPictures().size(), 2u);
  EXPECT_EQ(page->GetPictures()[0], Picture("b"));
  Run("CPP_StartComicsPage_page()");
  EXPECT_TRUE(Picture("b")->GetObject()->visible);
  EXPECT_FALSE(Picture("a")->GetObject()->visible);
  // The one event of 'b' ran at the start, so a single tick is enough for the page to move on to
  // 'a'.
  RunTasksAt(uitest::g_now + 40);
  EXPECT_EQ(page->GetCurrent(), 1u);
  EXPECT_TRUE(Picture("a")->GetObject()->visible);
  // A finished picture is dimmed to 0.6 while the page goes on; the end of the page brings both
  // back to 1.
  EXPECT_FLOAT_EQ(Picture("b")->GetObject()->tint[0], 0.6f);
  RunUntil(uitest::g_now + 250);
  EXPECT_EQ(Global("gEnded"), "1");
  EXPECT_FLOAT_EQ(Picture("b")->GetObject()->tint[0], 1.0f);
  EXPECT_FLOAT_EQ(Picture("a")->GetObject()->tint[0], 1.0f);
}

TEST_F(ComicsTest, APageWithoutPicturesEndsAtOnceAndItsGlobalGoesWithIt) {
  Run("GComicsWnd{ name = 'empty', w = 100, h = 100 }()");
  Run("CPP_StartComicsPage_empty()");
  // With nothing to play the end call comes straight from the start function, without a tick.
  EXPECT_EQ(Global("gEnded"), "1");
  // The start function is a script global named after the window, so it has to vanish with the
  // window or scripts could call into a deleted page.
  delete Find<GComicsWnd>("empty");
  EXPECT_EQ(Global("CPP_StartComicsPage_empty"), "<nil>");
}

}  // namespace
