/*
 * Feeds short XML documents from memory to the project reader and checks the filed definitions,
 * error flags, log lines and captured messages. In the fixture's tests, Set builds markup, Parse
 * usually runs it into the shared project, and Def finds a set by the id of its name. The property
 * table has to exist before a parse, because it gives property values their types. The project
 * keeps its sets from one Parse to the next until Clear is called.
 */
#include "audio/data/xml_reader.h"

#include <gtest/gtest.h>

#include "audio/data/message.h"
#include "audio/data/project.h"
#include "tests/harness/test_env.h"

namespace Torv {
namespace {

class ProjectXmlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Stored names outlive a single test, so they are cleared on both sides of it; a name left by
    // an earlier test could otherwise satisfy a lookup.
    cUnhasher::Clear();
    BuildPropertyTable();
  }
  void TearDown() override {
    ClearPropertyTable();
    cUnhasher::Clear();
  }
  // Parses a document into `project`; returns the reader's state.
  void Parse(const std::string& xml, bool* docError = nullptr, bool* syntaxError = nullptr) {
    cMemoryReader bytes(xml.data(), uint32_t(xml.size()));
    cXmlReader reader;
    cXmlProjectReader handler(&reader, &project);
    // Expected for broken documents as well: a document or syntax error shows in the two flags,
    // not in this result.
    EXPECT_EQ(reader.Parse(&bytes), kOk);
    if (docError) *docError = reader.HasDocumentError();
    if (syntaxError) *syntaxError = reader.HasSyntaxError();
  }
  cPropertySet* Def(const char* name) {
    cPropertySet* set = nullptr;
    project.FindDefinition(NameId(name), &set);
    return set;
  }
  static std::string Set(const std::string& name, const std::string& body) {
    return "<PropertySet><Name>" + name + "</Name>" + body + "</PropertySet>";
  }
  cTorvProject project;
  cMessageCapture capture;
};

TEST_F(ProjectXmlTest, TypedProperties) {
  Parse("<Project><Name>Sfx</Name><Patch>" +
        Set("Click",
            "<PlayerType>LoopBox</PlayerType>"
            "<Volume>  0.25</Volume><Mute>False</Mute><Solo>false</Solo><Live></Live>"
            "<LoadPriority>0x1F</LoadPriority><Priority>31</Priority><Steps>-7</Steps>"
            "<Url>\n   Sounds\\click.ogg  </Url><Unknown>5</Unknown>"
            "<Pan attr='ignored'>0.75</Pan><Pan>0.5</Pan>") +
        "</Patch></Project>");
  EXPECT_EQ(project.mName, "Sfx");
  cPropertySet* d = Def("Click");
  ASSERT_NE(d, nullptr);
  auto v = [d](const char* n) { return d->Find(NameId(n)); };
  EXPECT_EQ(v("Name").GetString(), "Click");
  EXPECT_EQ(v("PlayerType").GetValue(), NameId("LoopBox"));
  EXPECT_EQ(v("Volume").GetType(), tVariant::kFloat);
  EXPECT_FLOAT_EQ(v("Volume").GetFloat(), 0.25f);
  EXPECT_EQ(v("Mute").GetType(), tVariant::kFloat);  // typed float in the table
  // The type is checked too, so a value of another type that happens to read as false cannot pass.
  EXPECT_TRUE(v("Solo").GetType() == tVariant::kBool && !v("Solo").GetBool());
  EXPECT_TRUE(v("Live").GetBool());  // empty text is true
  // 0x1F is 1 * 16 + 15 = 31, so integer text may be hexadecimal or, as in the next property,
  // decimal.
  EXPECT_EQ(v("LoadPriority").GetInt(), 31);
  EXPECT_EQ(v("Priority").GetInt(), 31);
  EXPECT_EQ(v("Steps").GetInt(), -7);
  EXPECT_EQ(v("Url").GetString(), "Sounds\\click.ogg  ");  // trailing blanks kept
  EXPECT_FALSE(d->Has(NameId("Unknown")));
  EXPECT_FLOAT_EQ(v("Pan").GetFloat(), 0.5f);  // the last typed value wins
  EXPECT_EQ(capture.Count(), 0u);
}

TEST_F(ProjectXmlTest, BooleanReadsFalseOnlyForExactFalse) {
  Parse("<Project>" + Set("B", "<Stream>False</Stream><Preload>false</Preload><Solo>0</Solo>") +
        "</Project>");
  cPropertySet* d = Def("B");
  ASSERT_NE(d, nullptr);
  // Each default is the opposite of the expected result, so a property that was never stored fails
  // the test instead of passing through its default.
  EXPECT_TRUE(d->GetBool(NameId("Stream"), false));
  EXPECT_FALSE(d->GetBool(NameId("Preload"), true));
  EXPECT_TRUE(d->GetBool(NameId("Solo"), false));
}

TEST_F(ProjectXmlTest, CollectionsKeyValueAndHexNames) {
  Parse("<Project>" +
        Set("C",
            "<SoundList><StringList><String>b.ogg</String><String>a.ogg</String>"
            "<String>b.ogg</String></StringList></SoundList>"
            "<SoundList><StringList><String>ignored</String></StringList></SoundList>"
            "<AutomationPoints><FloatMap>"
            "<FloatMapEntry><FloatMapKey>10</FloatMapKey><FloatMapValue>0.5</FloatMapValue></FloatMapEntry>"
            "<FloatMapEntry><FloatMapValue>0.75</FloatMapValue></FloatMapEntry>"
            "<FloatMapEntry><FloatMapKey>20</FloatMapKey><FloatMapValue>1.5</FloatMapValue></FloatMapEntry>"
            "</FloatMap></AutomationPoints>"
            "<Property><Key>Title</Key><Value>Hello</Value></Property>"
            "<Property><Key>Title</Key><Value>Again</Value></Property>"
            "<Property><Key>0x10</Key><Value>Sixteen</Value></Property>") +
        "</Project>");
  cPropertySet* d = Def("C");
  ASSERT_NE(d, nullptr);
  auto list = d->Find(NameId("SoundList")).GetStringSet();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->mStrings, (std::set<cString>{"a.ogg", "b.ogg"}));  // the first collection stays
  auto map = d->Find(NameId("AutomationPoints")).GetFloatMap();
  ASSERT_NE(map, nullptr);
  // The first entry stores 0.5 under 10, the second has no key and overwrites that with 0.75, and
  // the third stores 1.5 under 20.
  EXPECT_EQ(*map, (tFloatMap{{10, 0.75f}, {20, 1.5f}}));  // missing key reuses the previous
  EXPECT_EQ(d->Find(NameId("Title")).GetString(), "Again");
  EXPECT_EQ(d->Find(16).GetString(), "Sixteen");  // a "0x" name is the id itself
}

TEST_F(ProjectXmlTest, QueryDefsDuplicatesAndSettings) {
  Parse("<Project>" + Set("Project Settings", "<LoadPriority>3</LoadPriority>") +
        Set("Q", "<PlayerType>QueryDef</PlayerType>") + Set("Q", "<PlayerType>QueryDef</PlayerType>") +
        Set("Click", "<Volume>0.5</Volume>") + Set("Click", "<Volume>0.9</Volume>") +
        "<QueryDef>" + Set("Other", "") + "</QueryDef></Project>");
  EXPECT_EQ(project.GetLoadPriority(), 3);
  EXPECT_EQ(Def("Q"), nullptr);
  cPropertySet* q = nullptr;
  // Sets of player type QueryDef are looked up apart from ordinary definitions, and the repeated Q
  // adds no message; the one message below is for Click.
  EXPECT_EQ(project.FindQueryDefinition(NameId("Q"), &q), kOk);
  EXPECT_FLOAT_EQ(Def("Click")->GetFloat(NameId("Volume"), 0.0f), 0.5f);
  EXPECT_EQ(capture.Messages(),
            std::vector<std::string>{"Duplicate Patch:\nA Patch with the name 'Click' already exists"});
  EXPECT_NE(Def("Other"), nullptr);
  EXPECT_EQ(cUnhasher::Lookup(NameId("Click")), "Click");
  // The three are Project Settings, Other and the first Click; the second Click was refused and Q
  // is not counted here.
  EXPECT_EQ(project.mDefinitions.size(), 3u);
}

TEST_F(ProjectXmlTest, DocumentErrorsKeepEarlierSets) {
  // Each tail stands between the sets Early and Last. Sets closed before an error stay filed,
  // while the set holding the error and the sets after it are lost.
  struct Case {
    std::string tail;
    bool docError;
    bool syntaxError;
    bool laterFiled;
  } cases[] = {
      {Set("Later", "<Caption>" + std::string(1980, 'a') + "</Caption>"), false, false, true},
      {Set("Later", "<Caption>" + std::string(2000, 'a') + "</Caption>"), true, false, false},
      {Set("Later", "<Caption>" + std::string(5000, 'a') + "</Caption>"), true, false, false},
      {"<Stray>x</Stray>" + Set("Later", ""), true, false, false},
      {Set("Later", "") + "<PropertySet><Name>Broken</Name", false, true, true},
      {"<PropertySet><Name>Later</Name><Volume>1</Pan></PropertySet>", false, true, false},
  };
  for (const auto& c : cases) {
    // The cases share the project; without this, Early and Later of a previous case would be found
    // and the new ones refused as duplicates.
    project.Clear();
    bool doc = false, syntax = false;
    Parse("<Project>" + Set("Early", "") + c.tail + Set("Last", "") + "</Project>", &doc, &syntax);
    EXPECT_NE(Def("Early"), nullptr);
    EXPECT_EQ(doc, c.docError) << c.tail.substr(0, 60);
    EXPECT_EQ(syntax, c.syntaxError) << c.tail.substr(0, 60);
    EXPECT_EQ(Def("Later") != nullptr, c.laterFiled) << c.tail.substr(0, 60);
    EXPECT_EQ(Def("Last") != nullptr, !c.docError && !c.syntaxError) << c.tail.substr(0, 60);
  }
}

TEST_F(ProjectXmlTest, ErrorsGoToTheLog) {
  std::string log = tbtest::MakeTempDir("xmllog") + "/vesk.log";
  SetLogFile(log.c_str());
  Parse("<Project>\n<Stray/>" + Set("A", "") + "</Project>");
  Parse("<Project>\n\n<PropertySet></Pan>");
  // The set and the project are never closed here, yet the log gets only the length error: after
  // the first error nothing more is reported.
  Parse("<Project><PropertySet><Caption>" + std::string(3000, 'c') + "</Caption>");
  SetLogFile(nullptr);
  EXPECT_EQ(tbtest::ReadFile(log),
            "VESK: XML document error at line 2: unexpected element </Stray> in a project; the rest "
            "of the document is skipped\n"
            "VESK: malformed XML at line 3: mismatched tag\n"
            "VESK: XML document error at line 1: element text of 2000 bytes or more; the rest of "
            "the document is skipped\n");
  EXPECT_EQ(capture.Count(), 0u);  // no message boxes
}

TEST_F(ProjectXmlTest, ByteOrderMarkZeroBytesAndLongDocuments) {
  std::string body;
  // Distinct names keep the sets from being refused as duplicates. At 62 to 64 bytes each they
  // come to 12690 bytes, so some sets run across the end of a chunk.
  for (int i = 0; i < 200; ++i) body += Set("P" + std::to_string(i), "<Volume>0.5</Volume>");
  Parse("\xEF\xBB\xBF<Project>" + body + "</Project>");
  EXPECT_EQ(project.mDefinitions.size(), 200u);  // many 2000-byte chunks
  project.Clear();
  std::string withZero = "<Project>" + Set("A", "") + "</Project>";
  // The zero is added as its own string because a plain literal starting with it would count as
  // empty. The text after it would be malformed XML, so the parse has to stop at the zero.
  withZero += std::string(1, '\0') + "garbage after a zero byte";
  // Starts as true so that the check below proves Parse wrote false.
  bool syntax = true;
  Parse(withZero, nullptr, &syntax);
  EXPECT_NE(Def("A"), nullptr);
  EXPECT_FALSE(syntax);
}

TEST_F(ProjectXmlTest, ProjectCreatedWhenNoneGiven) {
  std::string xml = "<Project><Name>X</Name>" + Set("A", "") + "</Project>";
  cMemoryReader bytes(xml.data(), uint32_t(xml.size()));
  cXmlReader reader;
  cXmlProjectReader handler(&reader, nullptr);
  reader.Parse(&bytes);
  // With no project given, the handler makes one; TakeProject hands it over and the unique_ptr
  // deletes it.
  std::unique_ptr<cTorvProject> p(handler.TakeProject());
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->mName, "X");
  EXPECT_EQ(p->mDefinitions.size(), 1u);
}

// The folder runs up to and including the last separator of either kind, and the name is what
// follows, extension kept. With no separator the folder is empty and the resources folder is just
// "Resources/".
TEST(ProjectTest, NameAndFoldersFromTheMemberName) {
  struct Case {
    const char* member;
    const char* name;
    const char* folder;
  } cases[] = {{"Music\\Main.xml", "Main.xml", "Music\\"},
               {"a/b/c.xml", "c.xml", "a/b/"},
               {"plain.xml", "plain.xml", ""}};
  for (const auto& c : cases) {
    cTorvProject p;
    p.SetFromMemberName(c.member);
    EXPECT_EQ(p.mName, c.name);
    EXPECT_EQ(p.mFolder, c.folder);
    EXPECT_EQ(p.mResourcesFolder, std::string(c.folder) + "Resources/");
  }
}

// An integer 0 stored as the name leads to the same id 0 as no name at all, so the second set
// collides with the first, and the message quotes an empty name.
TEST(ProjectTest, NamelessSetIsFiledUnderZero) {
  cMessageCapture capture;
  cTorvProject p;
  EXPECT_EQ(p.AddPropertySet(cAutoPtr<cPropertySet>(new cPropertySet())), kOk);
  cPropertySet* s = nullptr;
  EXPECT_EQ(p.FindDefinition(0, &s), kOk);
  auto named = cAutoPtr<cPropertySet>(new cPropertySet());
  (*named)[Ids::Name] = int32_t(0);
  EXPECT_EQ(p.AddPropertySet(std::move(named)), kAlreadyPresent);
  EXPECT_EQ(capture.Messages(),
            std::vector<std::string>{"Duplicate Patch:\nA Patch with the name '' already exists"});
  EXPECT_EQ(p.GetLoadPriority(), 0);
}

}  // namespace
}  // namespace Torv
