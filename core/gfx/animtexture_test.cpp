/*
 * Checks both description parsers, the binary round trip, the file lookup and the frame queries,
 * nearly all from one small description, kXml. Parsed turns it into a sequence in memory, and
 * EncodeAnm makes the bytes that the version and damage tests read back or spoil. Tests that go
 * through Get first write a description below anims/, where SetUp has already put the sheet image.
 */
#include "core/gfx/animtexture.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "core/gfx/texture_test_fixture.h"

namespace {

// The frames differ on purpose. The first gives no regx or xform and keeps the defaults, the
// second sets everything, and the third leaves them out and so repeats the second. The third is
// also the largest, which makes the maximum size 24 by 30.
const char* const kXml =
    "<sequence name=\"walk\" source=\"walk.fla\">\n"
    "  <img name=\"sheet.png\" w=\"64\" h=\"32\" regx=\"3\" regy=\"4\"/>\n"
    "  <framelist>\n"
    "    <frame x=\"0\" y=\"0\" w=\"16\" h=\"20\" name=\"a\"/>\n"
    "    <frame x=\"16\" y=\"0\" w=\"16\" h=\"20\" regx=\"5\" regy=\"6\" alpha=\"0.5\"\n"
    "           xform=\"1 0.5 0 2 10 20\">\n"
    "      <anchor name=\"hand\" x=\"7\" y=\"8\"/>\n"
    "    </frame>\n"
    "    <frame x=\"32\" y=\"0\" w=\"24\" h=\"30\"/>\n"
    "  </framelist>\n"
    "  <script luascript=\"return 1\"/>\n"
    "</sequence>\n";

class AnimatedTextureTest : public TextureTest {
 protected:
  void SetUp() override {
    TextureTest::SetUp();
    OpenDevice();
    tbtest::WriteFile(root_ + "/anims/.keep", "");
    PutPng("anims/sheet.png", 64, 32);
  }
  void PutBytes(const std::string& name, const std::vector<uint8_t>& bytes) {
    // Built from iterators so that zero bytes in the binary form are kept.
    Put(name, std::string(bytes.begin(), bytes.end()));
  }
  static TAnimSequence Parsed(const char* xml) {
    TAnimSequence seq;
    // This is EXPECT because gtest's ASSERT macros return without a value and cannot be used in a
    // function that returns one.
    EXPECT_TRUE(ParseAnimXml(xml, std::strlen(xml), "x", &seq));
    return seq;
  }
};

TEST_F(AnimatedTextureTest, XmlFramesInheritRegistrationAndTransform) {
  TAnimSequence seq = Parsed(kXml);
  EXPECT_STREQ(seq.name.CStr(), "walk");
  EXPECT_STREQ(seq.source.CStr(), "walk.fla");
  EXPECT_STREQ(seq.imageName.CStr(), "sheet.png");
  EXPECT_EQ(seq.regX, 3);
  EXPECT_EQ(seq.sheetWidth, 64);
  ASSERT_EQ(seq.FrameCount(), 3);
  const TAnimFrame& a = seq.frames[0];
  const TAnimFrame& b = seq.frames[1];
  const TAnimFrame& c = seq.frames[2];
  EXPECT_FALSE(a.HasTransform());  // the first frame without "xform" has none
  // The img node has regx 3, but a first frame without its own value stays at 0.
  EXPECT_EQ(a.regX, 0);
  EXPECT_FLOAT_EQ(a.alpha, 1.0f);
  EXPECT_EQ(b.regX, 5);
  EXPECT_FLOAT_EQ(b.alpha, 0.5f);
  const float want[6] = {1, 0.5f, 0, 2, 10, 20};
  for (int k = 0; k < 6; ++k) {
    EXPECT_FLOAT_EQ(b.xform[k], want[k]);
    EXPECT_FLOAT_EQ(c.xform[k], want[k]);  // repeated from the frame before
  }
  ASSERT_EQ(b.anchors.size(), 1u);
  EXPECT_STREQ(b.anchors[0].name.CStr(), "hand");
  EXPECT_EQ(b.anchors[0].y, 8);
  EXPECT_EQ(c.regX, 5);  // the previous frame's registration
  EXPECT_EQ(c.regY, 6);
  EXPECT_EQ(seq.maxFrameWidth, 24);
  EXPECT_EQ(seq.maxFrameHeight, 30);
  EXPECT_STREQ(seq.script.CStr(), "return 1");
}

// Each input lacks one node and has those checked before it, so it reaches exactly one message.
// The four messages differ, so a line left in the log by an earlier case cannot satisfy a later
// one.
TEST_F(AnimatedTextureTest, XmlWithoutItsNodesFailsWithItsLogLine) {
  struct Case {
    const char* xml;
    const char* line;
  };
  const Case cases[] = {
      {"<other/>", "Animation x does not contain a sequence node"},
      {"<sequence><framelist><frame w=\"1\"/></framelist></sequence>",
       "Animation x does not contain an img node"},
      {"<sequence><img name=\"a.png\"/></sequence>",
       "Animation x does not contain a framelist node"},
      {"<sequence><img name=\"a.png\"/><framelist/></sequence>",
       "Animation x does not contain any frames!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xml);
    TAnimSequence seq;
    EXPECT_FALSE(ParseAnimXml(c.xml, std::strlen(c.xml), "x", &seq));
    EXPECT_NE(LogText().find(c.line), std::string::npos);
  }
}

TEST_F(AnimatedTextureTest, BothAnmVersionsReadBack) {
  TAnimSequence seq = Parsed(kXml);
  for (int version : {1, 2}) {
    SCOPED_TRACE(version);
    std::vector<uint8_t> bytes = EncodeAnm(seq, version);
    TAnimSequence back;
    ASSERT_TRUE(ParseAnm(bytes.data(), bytes.size(), &back));
    EXPECT_STREQ(back.name.CStr(), "walk");
    EXPECT_STREQ(back.imageName.CStr(), "sheet.png");
    EXPECT_EQ(back.sheetHeight, 32);
    ASSERT_EQ(back.FrameCount(), 3);
    EXPECT_EQ(back.frames[2].w, 24);
    EXPECT_EQ(back.frames[1].regY, 6);
    // Version 1 has no frame alpha: every frame is opaque.
    EXPECT_FLOAT_EQ(back.frames[1].alpha, version == 1 ? 1.0f : 0.5f);
    EXPECT_FLOAT_EQ(back.frames[1].xform[4], 10.0f);
    EXPECT_STREQ(back.frames[1].anchors[0].name.CStr(), "hand");
    EXPECT_STREQ(back.script.CStr(), "return 1");
    // Version 1 is 16 bytes longer at the sheet and 4 bytes shorter per frame.
    if (version == 1) {
      // Version 1 adds four floats, 16 bytes, and saves one alpha in each of three frames, 12
      // bytes, so it is 4 bytes longer in all.
      EXPECT_EQ(bytes.size(), EncodeAnm(seq, 2).size() + 16 - 3 * 4);
    }
  }
  // Without the script chunk, or with another tag after the frames, the file still loads.
  std::vector<uint8_t> bytes = EncodeAnm(seq, 2, false);
  TAnimSequence back;
  EXPECT_TRUE(ParseAnm(bytes.data(), bytes.size(), &back));
  // A tag other than SCRP is not read any further, and the script stays empty.
  bytes.insert(bytes.end(), {'J', 'U', 'N', 'K', 1, 0, 0, 0});
  EXPECT_TRUE(ParseAnm(bytes.data(), bytes.size(), &back));
  EXPECT_TRUE(back.script.IsEmpty());
}

TEST_F(AnimatedTextureTest, DamagedAnmFilesAreRefused) {
  TAnimSequence seq = Parsed(kXml);
  std::vector<uint8_t> good = EncodeAnm(seq, 2);
  // Every cut inside the first three chunks fails cleanly.
  std::vector<uint8_t> noScript = EncodeAnm(seq, 2, false);
  // The form without a script is cut here because the script is optional: a full file cut at the
  // end of its frames, or inside the script, would still load.
  for (size_t n = 0; n < noScript.size(); ++n) {
    TAnimSequence back;
    EXPECT_FALSE(ParseAnm(noScript.data(), n, &back)) << n;
  }
  // A frame count far beyond the bytes present.
  std::vector<uint8_t> bad = good;
  size_t frms = std::string(bad.begin(), bad.end()).find("FRMS");
  ASSERT_NE(frms, std::string::npos);
  // The count follows the tag in little-endian order, so frms + 7 is its top byte. The count of 3
  // becomes 0x7F000003, which is still positive and so has to be caught by the check against the
  // bytes left.
  bad[frms + 7] = 0x7F;
  TAnimSequence back;
  EXPECT_FALSE(ParseAnm(bad.data(), bad.size(), &back));
  // A string length past the end.
  bad = good;
  // Offset 12 is the length of the sequence name, after the tag and two ints. It becomes 65535,
  // far more than the file holds.
  bad[12] = 0xFF;
  bad[13] = 0xFF;
  EXPECT_FALSE(ParseAnm(bad.data(), bad.size(), &back));

  bad = good;
  bad[frms + 7] = 0x7F;
  PutBytes("anims/bad.anm", bad);
  // The name has no extension and no XML file exists, so Get falls through to the ".anm" file and
  // the log names the file it found.
  EXPECT_EQ(TAnimatedTexture::Get(Engine("anims/bad")), nullptr);
  EXPECT_NE(LogText().find("damaged animation file ::anims/bad.anm"), std::string::npos);
}

TEST_F(AnimatedTextureTest, XmlIsTriedBeforeAnmAndTheSheetNextToTheDescription) {
  TAnimSequence seq = Parsed(kXml);
  // The changed name shows which of the two files was loaded.
  seq.name = "binary";
  PutBytes("anims/walk.anm", EncodeAnm(seq, 2));
  std::shared_ptr<TAnimatedTexture> a = TAnimatedTexture::Get(Engine("anims/walk"));
  ASSERT_NE(a, nullptr);
  EXPECT_STREQ(a->GetSequence().name.CStr(), "binary");
  EXPECT_STREQ(a->GetSequence().directory.CStr(), "::anims/");
  EXPECT_STREQ(a->GetData()->fileName.CStr(), "::anims/sheet.png");
  EXPECT_TRUE(a->HasAlpha());
  // With the last reference gone, the next Get reads the files again and finds the new XML. While
  // a was held, the cached binary version would be returned.
  a.reset();
  Put("anims/walk.xml", kXml);
  std::shared_ptr<TAnimatedTexture> b = TAnimatedTexture::Get(Engine("anims/walk"));
  ASSERT_NE(b, nullptr);
  EXPECT_STREQ(b->GetSequence().name.CStr(), "walk");
  // A second Get with b still alive returns the same object.
  EXPECT_EQ(TAnimatedTexture::Get(Engine("anims/walk")), b);
  // Both overrides are empty, so only the two colons follow the file name.
  EXPECT_NE(manager_.Find(Engine("anims/walk") + "::"), nullptr);
  EXPECT_TRUE(b->IsKindOf(TTexture::IsATypeTag()));
  EXPECT_NE(AssetCast<TTexture>(b), nullptr);
  EXPECT_STREQ(b->GetClassName(), "TAnimatedTexture");

  // The sheet as named when it is not next to the description.
  PutPng("flat.png", 8, 8);
  // The override is first tried behind the directory "::anims/", where there is no such file, and
  // then as given.
  std::shared_ptr<TAnimatedTexture> c =
      TAnimatedTexture::Get(Engine("anims/walk"), Engine("flat.png"));
  ASSERT_NE(c, nullptr);
  EXPECT_STREQ(c->GetData()->fileName.CStr(), "::flat.png");
  // A missing sheet fails.
  EXPECT_EQ(TAnimatedTexture::Get(Engine("anims/walk"), "nothing.png"), nullptr);
  EXPECT_EQ(TAnimatedTexture::Get(Engine("anims/none")), nullptr);
}

TEST_F(AnimatedTextureTest, FramesGiveSizesRectanglesAndRegistration) {
  Put("anims/walk.xml", kXml);
  std::shared_ptr<TAnimatedTexture> t = TAnimatedTexture::Get(Engine("anims/walk.xml"));
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->GetWidth(), 16);
  t->SetCurrentFrame(2);
  EXPECT_EQ(t->GetWidth(), 24);
  EXPECT_EQ(t->GetHeight(), 30);
  // One past the last of the three frames: the index is stored as it is, and the queries answer 0.
  t->SetCurrentFrame(3);
  EXPECT_EQ(t->GetWidth(), 0);
  t->SetCurrentFrame(-1);
  EXPECT_EQ(t->GetHeight(), 0);
  // The right edge is x + w, 16 + 16 = 32, not the last column inside the frame.
  EXPECT_EQ(t->GetFrameRect(1), TRect(16, 0, 32, 20));
  EXPECT_EQ(t->GetFrameRect(3), TRect());
  EXPECT_EQ(t->GetFrameRect(-1), TRect());
  EXPECT_FLOAT_EQ(t->GetFrameRegistration(1).x, 5.0f);
}

}  // namespace
