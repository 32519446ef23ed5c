// The description format's references and typed attributes, and the visual data record.
#include "src/gv/gvdata.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "core/files/file_test_fixture.h"
#include "core/files/xml.h"
#include "src/gv/gvxml.h"

namespace {

// An element parsed from text (the first top-level element).
struct Element {
  // The node pointers handed out by both operators point into doc, so they are valid as long as
  // this Element lives. The conversion lets an Element be passed directly where a node is
  // expected.
  explicit Element(const char* text) { doc.LoadFromString(text); }
  TXmlNode* operator->() { return doc.Child(0); }
  operator TXmlNode*() { return doc.Child(0); }  // NOLINT
  TXmlNode doc;
};

class ReferenceTest : public FileLayerTest {
 protected:
  void SetUp() override {
    FileLayerTest::SetUp();
    // Two elements share the id "a", but just the first has nested objects, and "z" uses another
    // element name. That lets the cases tell a first match from a later one and a search by id
    // from one by element name.
    Put("d.xml",
        "<root><main id=\"top\"><objects>"
        "<obj id=\"a\"><objects><x id=\"b\"/><obj id=\"c\"/></objects></obj>"
        "<other id=\"z\"/>"
        "<obj id=\"a\" note=\"second\"/>"
        "</objects></main></root>");
  }
  // The id of what a reference resolves to, "(null)" when nothing.
  std::string Resolve(const char* reference) {
    // The found element belongs to this local document, so its id is copied into a string before
    // the document goes. A failed open gives a null main, which is passed on and must resolve to
    // nothing.
    TXmlNode doc;
    TXmlNode* main = OpenDescriptionMain(reference, doc);
    TXmlNode* e = FindDescriptionElement(reference, main);
    return e ? e->GetAttribute("id").ToStdString() : "(null)";
  }
};

TEST_F(ReferenceTest, EveryReferenceForm) {
  // The main has three elements, at positions 0 to 2, which makes #3 the first one past the end.
  // The path a@c works through the first "a", as the second has nothing below it. Positions count
  // elements of any name: a@#0 is "b", an x element.
  struct Case {
    const char* reference;
    const char* id;
  } cases[] = {
      {"::d.xml", "top"},        // bare file: its main
      {"::d.xml@a", "a"},        // the first match by id
      {"::d.xml@z", "z"},        // any element name
      {"::d.xml@#0", "a"},       // by position
      {"::d.xml@#1", "z"},
      {"::d.xml@#3", "(null)"},  // past the end
      {"::d.xml@#-1", "(null)"}, // negative: nothing before the first
      {"::d.xml@#x", "a"},       // atoi of "x" is 0
      {"::d.xml@a@c", "c"},      // two segments
      {"::d.xml@a@#0", "b"},
      {"::d.xml@a@q", "(null)"},  // an unmatched segment
      {"::d.xml@z@b", "(null)"},  // no "objects" to descend into
      {"::d.xml@", "(null)"},     // an empty id matches no element with an id
  };
  for (const Case& c : cases) EXPECT_EQ(Resolve(c.reference), c.id) << c.reference;
}

TEST_F(ReferenceTest, MissingFileAndMissingMainGiveNullWithALogLine) {
  Put("nomain.xml", "<root><other/></root>");
  EXPECT_EQ(Resolve("::nosuch.xml@a"), "(null)");
  EXPECT_EQ(Resolve("::nomain.xml"), "(null)");
  EXPECT_EQ(Resolve("::d.xml@a@nothing"), "(null)");
  // The log is read once after the three failures, and each must have left its own line: for a
  // missing file, a missing main and an unmatched last segment.
  std::string log = LogText();
  EXPECT_NE(log.find("::nosuch.xml not found"), std::string::npos) << log;
  EXPECT_NE(log.find("::nomain.xml has no \"main\""), std::string::npos) << log;
  EXPECT_NE(log.find("no object \"nothing\""), std::string::npos) << log;
}

TEST(AttributeTest, ReadersFollowTheCLibrary) {
  // The defaults passed below differ from the parsed results, so a reader that fell back to its
  // default would be noticed. An empty or missing attribute gives the default, whereas text
  // without a number gives 0.
  Element e(R"(<e i="42x" n="x12" neg="-7" empty="" f="2.5e1" fx="abc" b="0" b2="3" p="3,4" p1="3"
              hex="ff" pneg="-1,,"/>)");
  EXPECT_EQ(GetIntAttr(e, "i", 9), 42);
  EXPECT_EQ(GetIntAttr(e, "n", 9), 0);  // no leading digits
  EXPECT_EQ(GetIntAttr(e, "neg", 9), -7);
  EXPECT_EQ(GetIntAttr(e, "empty", 9), 9);
  EXPECT_EQ(GetIntAttr(e, "missing", 9), 9);
  EXPECT_FLOAT_EQ(GetFloatAttr(e, "f", 0), 25.0f);
  EXPECT_FLOAT_EQ(GetFloatAttr(e, "fx", 5), 0.0f);
  EXPECT_FALSE(GetBoolAttr(e, "b", true));
  EXPECT_TRUE(GetBoolAttr(e, "b2", false));
  EXPECT_TRUE(GetBoolAttr(e, "empty", true));
  EXPECT_EQ(GetUIntAttr(e, "hex", 1, 16), 255u);
  // Both numbers are checked in one value, a * 100 + b: "3,4" gives 304, and the defaults 7 and 8
  // give 708.
  int a = 0, b = 0;
  GetIntPairAttr(e, "p", &a, &b, 7, 8);
  EXPECT_EQ(a * 100 + b, 304);
  GetIntPairAttr(e, "p1", &a, &b, 7, 8);  // no ",": both defaults
  EXPECT_EQ(a * 100 + b, 708);
  // The text after the first comma has no digits, so the second number is 0 and not its default 8:
  // -1 * 100 + 0.
  GetIntPairAttr(e, "pneg", &a, &b, 7, 8);
  EXPECT_EQ(a * 100 + b, -100);
}

TEST(AttributeTest, WritersLeaveDefaultsEmptyAndReadBack) {
  Element e("<e/>");
  // A value equal to its default is written as an empty attribute, not left out. It reads back
  // correctly as long as the reader is given the same default as the writer.
  SetFloatAttr(e, "f", 1.0f, 1.0f);
  SetFloatAttr(e, "g", 0.25f, 1.0f);
  SetIntAttr(e, "i", 2, 2);
  SetIntAttr(e, "j", -3, 2);
  SetIntPairAttr(e, "p", 0, 0, 0, 0);
  // The pair counts as default only when both numbers are, so one differing number writes both.
  SetIntPairAttr(e, "q", 0, 5, 0, 0);
  EXPECT_EQ(e->GetAttribute("f"), str(""));
  EXPECT_TRUE(e->HasAttribute("f"));
  EXPECT_FLOAT_EQ(GetFloatAttr(e, "f", 1.0f), 1.0f);
  EXPECT_EQ(e->GetAttribute("g"), str("0.25"));
  EXPECT_EQ(e->GetAttribute("i"), str(""));
  EXPECT_EQ(e->GetAttribute("j"), str("-3"));
  EXPECT_EQ(e->GetAttribute("p"), str(""));
  EXPECT_EQ(e->GetAttribute("q"), str("0,5"));
}

// --- GVData ---

std::unique_ptr<GVData> Loaded(const char* text) {
  // The element is gone when this returns, which is fine because the record keeps values and no
  // pointer into the document.
  Element e(text);
  auto d = std::make_unique<GVData>();
  EXPECT_TRUE(d->Load(e, nullptr));
  return d;
}

TEST(GVDataTest, AnElementWithoutAttributesLoadsTheDefaultsAndSavesNothing) {
  GVData d;
  // The flag starts as true in a new record, so it is cleared to show that Load sets it.
  d.dirty = false;
  Element e("<o/>");
  ASSERT_TRUE(d.Load(e, nullptr));
  EXPECT_TRUE(d.dirty);
  EXPECT_EQ(d.deltaX + d.deltaY + d.deltaZ + d.rotate + d.centerX + d.centerY, 0.0f);
  EXPECT_EQ(d.scaling, 1.0f);
  EXPECT_TRUE(d.visible);
  EXPECT_EQ(d.alpha, 1.0f);
  EXPECT_FALSE(d.TintDiffers(1, 1, 1, 1));
  EXPECT_EQ(d.flip, 0);
  EXPECT_EQ(d.blend, 0);
  Element out("<o/>");
  ASSERT_TRUE(d.Save(out));
  // Default fields are saved as empty attributes. The tint is the exception: it is not written at
  // all while it is white.
  for (size_t i = 0; i < out->AttributeCount(); ++i)
    EXPECT_EQ(out->Attribute(i)->value, str("")) << out->Attribute(i)->name.CStr();
  EXPECT_FALSE(out->HasAttribute("tint"));
}

TEST(GVDataTest, NullElementsChangeNothing) {
  GVData d;
  // A value other than the default shows that a null element is refused before any field is reset.
  d.deltaX = 3;
  EXPECT_FALSE(d.Load(nullptr, nullptr));
  EXPECT_FALSE(d.Save(nullptr));
  EXPECT_EQ(d.deltaX, 3.0f);
}

TEST(GVDataTest, AttributeTexts) {
  // The expected flip is a sum of 1 for horizontal and 2 for vertical, so "flipHV" gives 3. Tint
  // components are the written numbers divided by 255, which makes 510 a 2. Unknown blend words
  // such as "screen" fall back to 0, the normal blend.
  struct Case {
    const char* xml;
    float cx, cy;
    float tint[4];
    int flip, blend;
  } cases[] = {
      {R"(<o center="12,-4"/>)", 12, -4, {1, 1, 1, 1}, 0, 0},
      {R"(<o center="7"/>)", 7, 7, {1, 1, 1, 1}, 0, 0},
      {R"(<o center="2.5,1.5"/>)", 2.5f, 1.5f, {1, 1, 1, 1}, 0, 0},
      {R"(<o tint="255,128,0,255"/>)", 0, 0, {1, 128 / 255.0f, 0, 1}, 0, 0},
      {R"(<o tint="255,128,0"/>)", 0, 0, {1, 1, 1, 1}, 0, 0},        // three numbers: ignored
      {R"(<o tint="510,0,0,255"/>)", 0, 0, {2, 0, 0, 1}, 0, 0},      // not clamped
      {R"(<o tint="red"/>)", 0, 0, {1, 1, 1, 1}, 0, 0},
      {R"(<o flip="h"/>)", 0, 0, {1, 1, 1, 1}, 1, 0},
      {R"(<o flip="v"/>)", 0, 0, {1, 1, 1, 1}, 2, 0},
      {R"(<o flip="flipHV"/>)", 0, 0, {1, 1, 1, 1}, 3, 0},
      {R"(<o flip=""/>)", 0, 0, {1, 1, 1, 1}, 0, 0},
      {R"(<o blend="ADD"/>)", 0, 0, {1, 1, 1, 1}, 0, 2},
      {R"(<o blend="subadd"/>)", 0, 0, {1, 1, 1, 1}, 0, 2},  // "add" is tested first
      {R"(<o blend="subtract"/>)", 0, 0, {1, 1, 1, 1}, 0, 3},
      {R"(<o blend="multiply"/>)", 0, 0, {1, 1, 1, 1}, 0, 4},
      {R"(<o blend="screen"/>)", 0, 0, {1, 1, 1, 1}, 0, 0},
  };
  for (const Case& c : cases) {
    std::unique_ptr<GVData> d = Loaded(c.xml);
    EXPECT_FLOAT_EQ(d->centerX, c.cx) << c.xml;
    EXPECT_FLOAT_EQ(d->centerY, c.cy) << c.xml;
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(d->tint[i], c.tint[i]) << c.xml << " component " << i;
    EXPECT_EQ(d->flip, c.flip) << c.xml;
    EXPECT_EQ(d->blend, c.blend) << c.xml;
  }
}

TEST(GVDataTest, SaveWritesTheTextForms) {
  // Most fields are given values that differ from their defaults, and deltaY is left out to show
  // the empty form. The text changes on the way: "hv" comes back as "VH", and the center 2.5,1.5
  // is cut to "2,1".
  std::unique_ptr<GVData> d = Loaded(R"(<o deltaX="1.5" deltaZ="-2" alpha="0.5" visible="0" flip="hv" blend="mul"
                        rotate="0.25" scaling="2" center="2.5,1.5" tint="255,128,0,255"/>)");
  Element out("<o/>");
  ASSERT_TRUE(d->Save(out));
  struct Case {
    const char* name;
    const char* text;
  } cases[] = {{"deltaX", "1.5"}, {"deltaY", ""},       {"deltaZ", "-2"},   {"alpha", "0.5"},
               {"visible", "0"},  {"flip", "VH"},       {"blend", "mul"},   {"rotate", "0.25"},
               {"scaling", "2"},  {"center", "2,1"},    {"tint", "255,128,0,255"}};
  for (const Case& c : cases) EXPECT_EQ(out->GetAttribute(c.name), str(c.text)) << c.name;
  GVData back;
  // The saved element is turned into text and parsed again, so the round trip covers the written
  // form and not just the attributes in memory.
  Element again(out->ToString().CStr());
  ASSERT_TRUE(back.Load(again, nullptr));
  EXPECT_EQ(back.flip, 3);
  EXPECT_EQ(back.blend, 4);
  EXPECT_FALSE(back.visible);
}

TEST(GVDataTest, Combine) {
  // The inputs are powers of two or small whole numbers, so the results are exact and can be
  // compared without a tolerance: 2 * 0.5 = 1 and 0.5 * 0.5 = 0.25. The flips 1 and 3 share the
  // horizontal bit, which cancels and leaves 2.
  GVData a, b;
  a.deltaX = 1;
  b.deltaX = 2;
  a.scaling = 2;
  b.scaling = 0.5f;
  a.alpha = 0.5f;
  b.alpha = 0.5f;
  a.flip = GVData::kFlipH;
  b.flip = GVData::kFlipH | GVData::kFlipV;
  a.blend = 3;
  b.blend = 2;
  b.visible = false;
  b.tint[0] = 0.5f;
  a.dirty = false;
  a.Combine(b);
  EXPECT_EQ(a.deltaX, 3.0f);
  EXPECT_EQ(a.scaling, 1.0f);
  EXPECT_EQ(a.alpha, 0.25f);
  EXPECT_EQ(a.flip, GVData::kFlipV);  // mirroring twice cancels
  EXPECT_EQ(a.blend, 3);              // not combined
  EXPECT_FALSE(a.visible);
  EXPECT_EQ(a.tint[0], 0.5f);
  EXPECT_TRUE(a.dirty);
  // The mixed case above gave hidden. These two cover the remaining ones: hidden with hidden stays
  // hidden, visible with visible stays visible.
  GVData hidden;
  hidden.visible = false;
  hidden.Combine(b);
  EXPECT_FALSE(hidden.visible);
  GVData shown, shownToo;
  shown.Combine(shownToo);
  EXPECT_TRUE(shown.visible);
}

TEST(GVDataTest, CopyToKeepsTheTargetsKind) {
  std::unique_ptr<GVData> source = Loaded(R"(<o deltaY="4" tint="0,0,0,0" flip="v"/>)");
  // The target gets a kind of its own and a cleared flag, so the checks can tell what was copied
  // (the fields), what was kept (the kind) and what was set (dirty).
  GVData target(6);
  target.dirty = false;
  ASSERT_EQ(source->CopyTo(&target), &target);
  EXPECT_EQ(target.GetKind(), 6);
  EXPECT_EQ(target.deltaY, 4.0f);
  EXPECT_EQ(target.flip, 2);
  EXPECT_FALSE(target.TintDiffers(0, 0, 0, 0));
  EXPECT_TRUE(target.dirty);
}

}  // namespace
