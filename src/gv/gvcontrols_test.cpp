// The concrete controls: the blink timer, texts and when they render, the popup hint's and the
// thumbnail's timelines, hint texts and the particled image's "shine".
#include "src/gv/gvcontrols.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/files/stringtable.h"
#include "core/files/stringtable_test_util.h"
#include "core/gfx/texture.h"
#include "core/gfx/texturedata.h"
#include "core/ui/windowanim.h"
#include "src/gv/gv_control_fixture.h"
#include "src/gv/gvobject.h"
#include "src/gv/gvtextobject.h"

namespace gvtest {
namespace {

// The controls under test read their window's animation time, while a test can move just the
// application time. AnimAt bridges the two by adding the difference between the wanted and the
// current animation time, so it relies on both clocks advancing at the same rate. A window without
// an animation counts as standing at 0.
class GVControlsTest : public GVControlTest {
 protected:
  // The control's animation time.
  unsigned AnimNow(TWindow* w) { return w->GetAnim() ? w->GetAnim()->GetTime() : 0; }
  // Moves the application time so that the window's animation time is t.
  void AnimAt(TWindow* w, unsigned t) { uitest::g_now += t - AnimNow(w); }
};

TEST_F(GVControlsTest, ABlinkButtonTogglesOnlyStrictlyAfterItsDelay) {
  Run("GVBlinkButton{ name = 'b', xml_anim = 'ctlbutton', blink_delay = 500, "
      "  states = { enter = 'hover', leave = 'normal' } }()");
  auto* b = Find<GVBlinkButton>("b");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->GetBlinkDelay(), 500);
  AnimAt(b, 2000);
  EXPECT_TRUE(b->OnTimer());  // not blinking: nothing
  EXPECT_EQ(StateOf(b), "normal");
  b->SetBlinking(true);
  EXPECT_EQ(StateOf(b), "hover");  // "enter" at once
  std::vector<std::string> seen;
  // With a delay of 500, the tick at 2500 comes exactly 500 after the toggle at 2000 and changes
  // nothing, while 3000 is 1000 after it and toggles. A comparison that accepted equality would
  // already flip the state at 2500.
  for (unsigned t : {2000u, 2500u, 3000u, 3500u, 4000u, 4001u}) {
    AnimAt(b, t);
    b->OnTimer();
    seen.push_back(StateOf(b));
  }
  // The first tick toggles at once (the last toggle time starts at 0); then every second tick.
  EXPECT_EQ(seen, (std::vector<std::string>{"normal", "normal", "hover", "hover", "normal", "normal"}));
  b->SetBlinking(false);
  EXPECT_EQ(StateOf(b), "normal");  // "leave"
  EXPECT_FALSE(b->IsBlinking());
}

TEST_F(GVControlsTest, ATextShowsDigitsAndHashTextsAsTheyAreAndLooksUpWords) {
  TStringTable strings;
  std::string xml = tbtest::Sheet(tbtest::Row("hello", "Good day"));
  // The table holds the single key "hello", so that is the one case below whose shown text comes
  // from a lookup.
  strings.LoadFromBuffer(xml.data(), xml.size());
  host.strings = &strings;
  Run("GVText{ name = 't', w = 100, h = 20, label = '#12', font = { 'arial', 14, { 1, 0, 0, 1 } } }()");
  auto* t = Find<GVText>("t");
  ASSERT_NE(t, nullptr);
  GVTextObject* o = t->GetTextObject();
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->GetText(), "12");
  struct Case {
    const char* given;
    const char* shown;
  } cases[] = {{"#12", "12"}, {"12", "12"}, {"hello", "Good day"}, {"3 apples", "3 apples"}, {"", ""}};
  for (const Case& k : cases) {
    // One control takes the texts in turn, so the empty text at the end must also clear the "3
    // apples" shown before it.
    t->SetText(k.given);
    EXPECT_EQ(o->GetText(), k.shown) << k.given;
  }
  // The table is a local that dies with this body, so the host's pointer to it is taken back
  // first.
  host.strings = nullptr;
}

TEST_F(GVControlsTest, ATextWithoutAFaceSizeOrBoxShowsNoLabelButTakesTexts) {
  // Each control lacks one thing a label needs: the first has an empty face name, the second a
  // width of 0. Had the label been applied, the text would be "1" instead of empty.
  Run("GVText{ name = 'noface', w = 100, h = 20, label = '#1', font = { '', 14 } }() "
      "GVText{ name = 'nobox', w = 0, h = 20, label = '#1', font = { 'arial', 14 } }()");
  for (const char* name : {"noface", "nobox"}) {
    auto* t = Find<GVText>(name);
    ASSERT_NE(t, nullptr);
    ASSERT_NE(t->GetTextObject(), nullptr) << name;  // every text has a text object
    EXPECT_EQ(t->GetTextObject()->GetText(), "") << name;
    t->SetText("#5");
    EXPECT_EQ(t->GetTextObject()->GetText(), "5") << name;
  }
}

TEST_F(GVControlsTest, AnUnchangedTextIsNotRenderedEachFrameButAgainAfterTheDeviceCameBack) {
  Run("GVText{ name = 't', w = 80, h = 20, label = '#42', font = { 'arial', 14 } }()");
  auto* t = Find<GVText>("t");
  ASSERT_NE(t, nullptr);
  // The count after creation is a baseline, and the later checks compare against it, so the test
  // does not depend on how many passes creation itself takes.
  const int rendered = t->GetRenderCount();
  EXPECT_GE(rendered, 1);
  // Its frame check asks for no pass of its own: an idle loop may wait.
  EXPECT_EQ(host.frameTasks.TimeUntilDue(), TTask::kNever);
  // Ten frames pass with the same text, and the count must stay at the baseline.
  for (int i = 0; i < 10; ++i) host.frameTasks.Update(1);
  EXPECT_EQ(t->GetRenderCount(), rendered);
  t->SetText("#43");
  host.frameTasks.Update(1);
  EXPECT_EQ(t->GetRenderCount(), rendered + 1);
  // A lost and restored surface: the next frame renders the text again, once.
  TTextureData* data = t->GetTextObject()->GetRendered()->GetData();
  // Releasing the data stands for the lost surface. The frame run in this state must leave the
  // count alone, and the text has to be remembered as still to be rendered.
  data->Release();
  host.frameTasks.Update(1);
  EXPECT_EQ(t->GetRenderCount(), rendered + 1);  // nothing to draw into while lost
  data->Restore();
  // Two frames follow the restore but the count rises by one: the first renders the text again,
  // the second finds nothing left to do.
  host.frameTasks.Update(1);
  host.frameTasks.Update(1);
  EXPECT_EQ(t->GetRenderCount(), rendered + 2);
}

TWindow* NewShadowText() { return new GVShadowText(); }

TEST_F(GVControlsTest, AShadowTextUsesTheShadowCreatorAndRendersAgainForANewOffset) {
  // The script creates its control by this name, so the type has to be registered before Run.
  ws->RegisterWindowType("ShadowText", &NewShadowText);
  Run("ShadowText{ name = 's', w = 80, h = 20, label = '#9', font = { 'arial', 14 } }()");
  auto* t = Find<GVShadowText>("s");
  ASSERT_NE(t, nullptr);
  // The cast succeeds just for the shadow kind of text object, which shows that the control made
  // its own kind and not the plain one of its base.
  auto* o = dynamic_cast<GVShadowTextObject*>(t->GetObject());
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->GetText(), "9");
  const int renders = o->GetRenderCount();
  // A new offset renders at once: the count is one higher although no frame task has run in
  // between.
  t->SetShadowOffset(2);
  EXPECT_EQ(o->GetShadowOffset(), 2);
  EXPECT_EQ(o->GetRenderCount(), renders + 1);
  EXPECT_TRUE(t->IsKindOf(GVText::GetClassId()));
}

TEST_F(GVControlsTest, APopupHintFadesInAfterItsWaitAndAHideReversesTheFade) {
  Run("GVPopupHint{ name = 'hint', xml_anim = 'ctlpanel', scale = 2, fade_time = 200, wait_time = 500 }()");
  auto* h = Find<GVPopupHint>("hint");
  ASSERT_NE(h, nullptr);
  GVObject* o = h->GetObject();
  ASSERT_NE(o, nullptr);
  EXPECT_FALSE(o->visible);
  // A start well above 0 keeps the times in this test far from the beginning of the clock.
  const unsigned base = 10000;
  AnimAt(h, base);
  h->Show();
  EXPECT_EQ(h->GetPhase(), GVPhased::kWaiting);
  // The expected values follow from wait 500 and fade 200. The wait ends at +500, where the phase
  // changes but the object is still hidden with its old alpha. At +600 the fade has run 100 of
  // 200, giving 0.5. At +700 alpha reaches 1 while the phase is still kShowing, and the next tick
  // moves it to kShown. The order of the ticks matters, since each one builds on the phase left by
  // the one before.
  struct Tick {
    unsigned at;
    int phase;
    bool visible;
    float alpha;
  } ticks[] = {{base + 40, GVPhased::kWaiting, false, 1},  {base + 500, GVPhased::kShowing, false, 1},
               {base + 600, GVPhased::kShowing, true, 0.5f}, {base + 700, GVPhased::kShowing, true, 1},
               {base + 740, GVPhased::kShown, true, 1},     {base + 780, GVPhased::kShown, true, 1}};
  for (const Tick& k : ticks) {
    AnimAt(h, k.at);
    EXPECT_TRUE(h->OnTimer());
    EXPECT_EQ(h->GetPhase(), k.phase) << k.at - base;
    EXPECT_EQ(o->visible, k.visible) << k.at - base;
    EXPECT_FLOAT_EQ(o->alpha, k.alpha) << k.at - base;
  }
  EXPECT_FLOAT_EQ(o->scaling, 2);  // alpha 1 at the control's scale
  // The clock still stands at +780 from the last tick, so the fade out starts there and has run
  // 100 of 200 at +880.
  h->Hide();
  AnimAt(h, base + 880);
  h->OnTimer();
  EXPECT_FLOAT_EQ(o->alpha, 0.5f);
  // Shown again half way: the fade turns round from where it is.
  h->Show();
  EXPECT_EQ(h->GetPhase(), GVPhased::kShowing);
  // The fade in resumes at alpha 0.5, as if 100 of 200 had already passed. Another 40 makes 140 of
  // 200, hence 0.7. Starting over from 0 would give 0.2.
  AnimAt(h, base + 920);
  h->OnTimer();
  EXPECT_FLOAT_EQ(o->alpha, 0.7f);
  h->Hide();
  // Turned round again at 0.7, the fade out counts as 60 of 200 done. After 40 more it is at 100
  // of 200, which is 0.5.
  AnimAt(h, base + 960);
  h->OnTimer();
  EXPECT_FLOAT_EQ(o->alpha, 0.5f);
  // The remaining 100 of the fade has passed by +1060, so this tick ends in kHidden. The object's
  // visibility is checked one tick later.
  AnimAt(h, base + 1100);
  h->OnTimer();
  EXPECT_EQ(h->GetPhase(), GVPhased::kHidden);
  AnimAt(h, base + 1140);
  h->OnTimer();
  EXPECT_FALSE(o->visible);
}

TEST_F(GVControlsTest, HidingAtAlphaPointThreeFadesOutFromThere) {
  Run("GVPopupHint{ name = 'hint', xml_anim = 'ctlpanel', fade_time = 200, wait_time = 500 }()");
  auto* h = Find<GVPopupHint>("hint");
  AnimAt(h, 0);  // early times: the mirrored start lies before 0
  h->Show();
  AnimAt(h, 500);
  h->OnTimer();
  // The wait ended at 500, so 60 of 200 has passed and alpha is 0.3. Hiding from here counts as
  // 140 of 200 done, and 40 later 180 of 200 leaves 0.1.
  AnimAt(h, 560);
  h->OnTimer();
  EXPECT_FLOAT_EQ(h->GetObject()->alpha, 0.3f);
  h->Hide();
  AnimAt(h, 600);
  h->OnTimer();
  EXPECT_NEAR(h->GetObject()->alpha, 0.1f, 1e-5);
  // A hide while waiting goes straight back to hidden.
  Run("GVPopupHint{ name = 'other', xml_anim = 'ctlpanel', wait_time = 500 }()");
  auto* w = Find<GVPopupHint>("other");
  // No tick runs between the two calls, so Hide itself has to leave the waiting phase.
  w->Show();
  w->Hide();
  EXPECT_EQ(w->GetPhase(), GVPhased::kHidden);
}

TEST_F(GVControlsTest, AZeroFadeTimeAndAMissingObjectAreHarmless) {
  // With a fade time of 0 the progress of a fade would be 0 divided by 0, which is NaN for floats.
  // The other two controls name no xml_anim and therefore have no object to fade or scale.
  Run("GVPopupHint{ name = 'quick', xml_anim = 'ctlpanel', fade_time = 0, wait_time = 0, self_fade = true, show_time = 100 }() "
      "GVPopupHint{ name = 'bare' }() GVThumbnail{ name = 'thumb', fade_time = 0 }()");
  auto* q = Find<GVPopupHint>("quick");
  AnimAt(q, 1000);
  q->Show();
  // Steps of 40 give each phase change its own tick, and alpha is checked at each of them, not
  // just at the end.
  for (unsigned t = 1000; t <= 1400; t += 40) {
    AnimAt(q, t);
    q->OnTimer();
    EXPECT_FALSE(std::isnan(q->GetObject()->alpha)) << t;
  }
  EXPECT_EQ(q->GetPhase(), GVPhased::kHidden);  // it showed, then hid itself
  for (const char* name : {"bare", "thumb"}) {
    auto* c = Find<GVImage>(name);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->GetObject(), nullptr);
    EXPECT_TRUE(c->OnTimer());
  }
  // These calls carry no expectation of their own. They have to get through showing and one tick
  // with a null object.
  Find<GVPopupHint>("bare")->Show();
  Find<GVThumbnail>("thumb")->Show();
  Find<GVPopupHint>("bare")->OnTimer();
  Find<GVThumbnail>("thumb")->OnTimer();
}

TEST_F(GVControlsTest, AThumbnailZoomsAlongASmoothStepWhileHovered) {
  Run("GVInterfaceLayer{ name = 'main', w = 800, h = 600, xml_anim = 'ctlpanel', "
      "  GVThumbnail{ name = 'th', xml_anim = 'ctldisc', vx = 100, vy = 100, fade_time = 100, wait_time = 0, "
      "    min_scale = 0.5, max_scale = 1.5, max_deltaX = 40, max_deltaY = -20 } }()");
  auto* th = Find<GVThumbnail>("th");
  ASSERT_NE(th, nullptr);
  GVObject* o = th->GetObject();
  EXPECT_FLOAT_EQ(o->scaling, 0.5f);
  // The clock is set before the pointer enters, so the wait of 0 and the zoom both count from
  // 5000.
  AnimAt(th, 5000);
  Move(105, 105);  // enter: Show
  EXPECT_EQ(th->GetPhase(), GVPhased::kWaiting);
  // The progress t is eased as 3t² - 2t³. At 5025, t is 0.25 and the eased value 0.1875 - 0.03125
  // = 0.15625. The scale range of 1 then gives 0.5 + 0.15625, and the offsets 40 and -20 give
  // +6.25 and -3.125 from the place (100, 100). At t = 0.5 the eased value is exactly 0.5, so
  // everything is half way.
  struct Tick {
    unsigned at;
    float scale, x, y;
  } ticks[] = {{5000, 0.5f, 100, 100}, {5025, 0.5f + 0.15625f, 100 + 6.25f, 100 - 3.125f},
               {5050, 1.0f, 120, 90}, {5100, 1.5f, 140, 80}, {5140, 1.5f, 140, 80}};
  for (const Tick& k : ticks) {
    AnimAt(th, k.at);
    th->OnTimer();
    EXPECT_NEAR(o->scaling, k.scale, 1e-5) << k.at;
    EXPECT_NEAR(o->deltaX, k.x, 1e-4) << k.at;
    EXPECT_NEAR(o->deltaY, k.y, 1e-4) << k.at;
  }
  EXPECT_EQ(th->GetPhase(), GVPhased::kShown);
  Move(500, 500);  // leave: Hide
  EXPECT_EQ(th->GetPhase(), GVPhased::kHiding);
  // Hiding began at 5140, so 50 of 100 has passed, and the middle of the curve is the same in both
  // directions.
  AnimAt(th, 5190);
  th->OnTimer();
  EXPECT_NEAR(o->scaling, 1.0f, 1e-5);  // half way back
  AnimAt(th, 5300);
  // By now the fade out is long over. Phase and scale are checked after two ticks at the same
  // time.
  th->OnTimer();
  th->OnTimer();
  EXPECT_EQ(th->GetPhase(), GVPhased::kHidden);
  EXPECT_FLOAT_EQ(o->scaling, 0.5f);
}

TEST_F(GVControlsTest, AHintReachesItsTextControlOnlyWhenThatIsAText) {
  // The hint in the description has to reach the label during creation, since the first check
  // comes before any SetHint call. The text control drops the leading #, while GetHint returns the
  // hint as given.
  Run("GVPopupHint{ name = 'good', xml_anim = 'ctlpanel', hinttextcontrol = 'label', hint = '#first', "
      "  GVText{ name = 'label', w = 100, h = 20, font = { 'arial', 12 } } }() "
      "GVPopupHint{ name = 'wrong', xml_anim = 'ctlpanel', hinttextcontrol = 'pic', hint = '#x', "
      "  GVImage{ name = 'pic', xml_anim = 'ctlpanel' } }()");
  auto* good = Find<GVPopupHint>("good");
  auto* label = Find<GVText>("label");
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->GetTextObject()->GetText(), "first");
  good->SetHint("");  // an empty hint changes nothing
  EXPECT_EQ(good->GetHint(), "#first");
  good->SetHint("#second");
  EXPECT_EQ(label->GetTextObject()->GetText(), "second");
  auto* wrong = Find<GVPopupHint>("wrong");
  // The named child exists but is an image, so there is no text to set and the call must still
  // succeed.
  wrong->SetHint("#y");
  EXPECT_EQ(wrong->GetHint(), "#y");  // stored only
}

// The binder is a plain function and cannot capture a local, so it records through this pointer.
// It has to be set before the binder is installed, because RecordShine does not test it for null.
std::vector<std::string>* g_shines = nullptr;
bool RecordShine(TWindow* window, GVObject* object) {
  bool fits = window->GetName() == "contour";
  g_shines->push_back(window->GetName().ToStdString() + (object ? "+object" : "") + (fits ? "" : ":refused"));
  return fits;
}

TEST_F(GVControlsTest, AParticledImageKeepsItsDescribedPlaceAndHandsItsObjectToItsShine) {
  std::vector<std::string> shines;
  g_shines = &shines;
  SetGVShineBinder(&RecordShine);
  Run("GVParticledImage{ name = 'p', xml_anim = 'ctldisc', vx = 300, vy = 300, shine = 'contour', "
      "  Window{ name = 'contour' } }() "
      "GVParticledImage{ name = 'q', xml_anim = 'ctldisc', shine = 'plain', Window{ name = 'plain' } }() "
      "GVParticledImage{ name = 'r', xml_anim = 'ctldisc', shine = 'nobody' }()");
  // The third image names a child that does not exist, so the binder is not called for it and the
  // list has two entries.
  EXPECT_EQ(shines, (std::vector<std::string>{"contour+object", "plain+object:refused"}));
  EXPECT_FLOAT_EQ(Find("p")->GetObject()->deltaX, 0);  // "vx" is not copied
  // Both are reset because the binder would otherwise stay installed for later tests and write
  // through a pointer to a vector that is gone.
  SetGVShineBinder(nullptr);
  g_shines = nullptr;
}

}  // namespace
}  // namespace gvtest
