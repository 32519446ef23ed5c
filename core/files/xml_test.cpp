// The XML reader, the writer's layout and the "ZXML" wrapper.
#include "core/files/xml.h"

#include <cstring>
#include <string>
#include <vector>

#include "core/files/file_test_fixture.h"

namespace {

// A compact picture of a tree: name[attr=value(q)...]{text}(children...).
std::string Dump(TXmlNode* node) {
  std::string out = node->GetName().CStr();
  for (size_t i = 0; i < node->AttributeCount(); ++i) {
    const TXmlAttribute* a = node->Attribute(i);
    // The trailing q or u tells whether the value stood in double quotes. Single quotes do not
    // count as quotes: b = 'q' dumps as b='q'u, with the marks kept in the value.
    out += std::string(i == 0 ? "[" : " ") + a->name.CStr() + "=" + a->value.CStr() + (a->quoted ? "q" : "u");
    if (i + 1 == node->AttributeCount()) out += "]";
  }
  // A node has one text, kept apart from its children, so the dump puts it before them wherever it
  // stood in the input.
  if (!node->GetText().IsEmpty()) out += std::string("{") + node->GetText().CStr() + "}";
  if (node->ChildCount() > 0) {
    out += "(";
    for (size_t i = 0; i < node->ChildCount(); ++i) out += (i ? "," : "") + Dump(node->Child(i));
    out += ")";
  }
  return out;
}

// The document node has no name, so its dump is only its child list. That is where the outer
// parentheses of the expected trees come from: "<a/>" gives "(a)".
std::string Parse(const char* text) {
  TXmlNode doc;
  doc.LoadFromString(text);
  return Dump(&doc);
}

// The table pins how the reader recovers from bad input. An end tag closes the innermost open
// element whatever name it carries, so in "<a><c>t</b>after</a>" the </b> closes c and "after"
// lands in a. An attribute without a value is dropped, and an unknown or unfinished entity stays
// as plain text. Runs of white space in text shrink to one space, except inside double quotes,
// which are themselves removed.
TEST(XmlReaderTest, ParsesTheForgivingGrammar) {
  struct Case {
    const char* input;
    const char* tree;
  } cases[] = {
      {"<a/>", "(a)"},
      {"<a b=\"1\"/>", "(a[b=1q])"},
      {"<a>  hello\n  world</a>", "(a{hello world})"},
      {"<a>x=1</a>", "(a{x = 1})"},
      {"<a>&lt;b&gt;</a>", "(a{<b>})"},
      {"<a>&#233;</a>", "(a{\xE9})"},
      {"<a>&#x41;&amp;&quot;&apos;</a>", "(a{A&\"'})"},
      {"<a>&foo; &#12</a>", "(a{&foo; &#12})"},
      {"<a x=1 y=\"\">", "(a[x=1u y=q])"},
      {"<a b>", "(a)"},
      {"<a b c=2>", "(a[c=2u])"},
      {"<a><c>t</b>after</a>", "(a{after}(c{t}))"},
      {"<?xml version=\"1.0\"?><r/>", "(?xml[version=1.0q],r)"},
      {"<!DOCTYPE html><r/>", "(!DOCTYPE,r)"},
      {"<!-- note --><r>1</r>", "(!--,r{1})"},
      {"<r><x/><y>2</y></r>", "(r(x,y{2}))"},
      {"<r a=\"<&>\" b = 'q'/>", "(r[a=<&>q b='q'u])"},
      {"<a>\"quoted  run\"</a>", "(a{quoted  run})"},
      {"<a>unclosed", "(a{unclosed})"},
      {"<a b=\"unterminated", "(a[b=unterminatedq])"},
      {"text only", "{text only}"},
      {"", ""},
      {"<", ""},
      {"<a", "(a)"},
      {"<a x=", "(a)"},
  };
  for (const Case& c : cases) EXPECT_EQ(Parse(c.input), c.tree) << c.input;
}

// Bytes above 0x7F must come through unchanged in attribute values and in text. C3 A9 is a
// two-byte sequence and E2 82 AC a three-byte one; F0 announces four bytes, but the input ends
// right after it.
TEST(XmlReaderTest, MultiByteSequencesStayWhole) {
  EXPECT_EQ(Parse("<a n=\"\xC3\xA9t\xC3\xA9\">\xE2\x82\xAC</a>"), "(a[n=\xC3\xA9t\xC3\xA9q]{\xE2\x82\xAC})");
  // A lead byte cut short at the end reads without looping.
  EXPECT_EQ(Parse("<a>\xF0"), "(a{\xF0})");
}

TEST(XmlReaderTest, DeepNestingStopsQuietly) {
  std::string deep;
  for (int i = 0; i < 5000; ++i) deep += "<a>";
  TXmlNode doc;
  doc.LoadFromString(deep.c_str());
  int depth = 0;
  // The bounds only show that some depth limit exists between 100 and 5000, so the limit can move
  // without breaking the test. The walk is a loop, so it needs no stack per level.
  for (TXmlNode* n = &doc; n->ChildCount() > 0; n = n->Child(0)) ++depth;
  EXPECT_GT(depth, 100);
  EXPECT_LT(depth, 5000);
}

TEST(XmlReaderTest, AttributeAccessAndTreeEditing) {
  TXmlNode doc;
  doc.LoadFromString("<r a=\"1\" a=\"2\" b=3><x/><y/><x/></r>");
  TXmlNode* r = doc.FindChild("r");
  ASSERT_NE(r, nullptr);
  // Names are compared with case.
  EXPECT_EQ(doc.FindChild("R"), nullptr);
  str value;
  bool quoted = true;
  r->GetAttribute(value, "b", &quoted);
  EXPECT_STREQ(value.CStr(), "3");
  EXPECT_FALSE(quoted);
  // The flag is set again because the lookup of b has just cleared it. A missing attribute empties
  // the value but does not write the flag, so a caller must give the flag a starting value.
  quoted = true;
  r->GetAttribute(value, "missing", &quoted);
  EXPECT_TRUE(value.IsEmpty());
  EXPECT_TRUE(quoted);  // untouched
  // Both a attributes are kept in the tree, and a lookup by name finds the first.
  EXPECT_STREQ(r->GetAttribute("a").CStr(), "1");
  // Setting an existing attribute changes it in place and makes it quoted: b=3 without quotes
  // becomes b="4" and still stands before n.
  r->SetAttribute("b", "4");
  r->SetAttributeInt("n", -7);
  EXPECT_EQ(Dump(r), "r[a=1q a=2q b=4q n=-7q](x,y,x)");

  str name;
  TXmlNode* child = nullptr;
  std::string order;
  r->ResetChildIterator();
  while (r->NextChild(name, child)) order += name.CStr();
  EXPECT_EQ(order, "xyx");
  r->ResetAttributeIterator();
  str an, av;
  ASSERT_TRUE(r->NextAttribute(an, av));
  EXPECT_STREQ(an.CStr(), "a");

  // Removal goes by node pointer, so the two x nodes stay. A null pointer, which FindChild gives
  // for an unknown name, changes nothing.
  r->RemoveChild(r->FindChild("y"));
  r->RemoveChild(nullptr);
  EXPECT_EQ(Dump(r), "r[a=1q a=2q b=4q n=-7q](x,x)");
}

TEST(XmlProblemTest, NamesTheLineOfTheFirstFault) {
  const std::pair<const char*, const char*> cases[] = {
      {"<?xml version=\"1.0\"?>\n<settings>\n  <a>1</a>\n</settings>\n", ""},
      {"<!-- a > b -->\n<a x='1' y=\"2>\"><b/><![CDATA[<not a tag>]]></a>", ""},
      {"<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>", ""},
      {"", "the file is empty"},
      {"   \n", "no element: not an XML document"},
      {"just text", "no element: not an XML document"},
      {"<a>\n\x01\x02</a>", "line 2: control byte 0x01: not a text file"},
      {"<settings>\n  <a>1</b>\n</settings>", "line 2: end tag </b> does not match <a>"},
      {"<settings>\n  <a>1</a>\n", "line 1: element <settings> not closed"},
      {"<a>\n</a>\n</a>", "line 3: end tag </a> without a start tag"},
      {"<a>\n\n<b x=\"1\"", "line 3: tag <b> not closed"},
      {"<a>\n<b <c/></a>", "line 2: tag <b> not closed"},
      {"<a>1 < 2</a>", "line 1: '<' does not start a tag"},
      {"<a>\n<!-- open", "line 2: comment not closed"},
      {"<?xml", "line 1: processing instruction not closed"},
  };
  for (const auto& c : cases) EXPECT_EQ(XmlProblem(c.first, std::strlen(c.first)), c.second) << c.first;
  EXPECT_EQ(XmlProblem("<a>\n</a>\0<b>", 11), "line 2: a NUL byte; the rest of the file is not read");
  // These eight bytes are the tag and a packed size of 5, with nothing behind them.
  EXPECT_EQ(XmlProblem("ZXML\x05\0\0\0", 8), "not a valid ZXML file");
  // A ZXML wrapper is checked by its text.
  std::vector<uint8_t> z;
  const std::string broken = "<a>\n<b></a>";
  ASSERT_TRUE(ZxmlWrap(broken.data(), broken.size(), z));
  // The line number counts in the unpacked text.
  EXPECT_EQ(XmlProblem(reinterpret_cast<const char*>(z.data()), z.size()),
            "line 2: end tag </a> does not match <b>");
}

// Each attribute takes its own line, four spaces deeper than its tag, and an end tag is written
// even for an empty element. Text is written without indentation, since added spaces would become
// part of it.
TEST(XmlWriterTest, WritesTheExactIndentedLayout) {
  TXmlNode a("a");
  a.SetAttribute("b", "1");
  a.SetText("x");
  EXPECT_STREQ(a.ToString().CStr(), "<a\n    b=\"1\">\nx\n</a>\n");
  a.AppendText("y", 1);
  EXPECT_STREQ(a.GetText().CStr(), "x y");

  TXmlNode root("settings");
  TXmlNode* child = root.AddChild("volume");
  child->SetAttribute("level", "5");
  child->SetAttribute("name", "a<b & \"c\"");
  child->AddChild("empty");
  // The last argument leaves the value without quotes, so it is written as bare=1.
  root.AddAttribute("bare", "1", false);
  EXPECT_STREQ(root.ToString().CStr(),
               "<settings\n"
               "    bare=1>\n"
               "    <volume\n"
               "        level=\"5\"\n"
               "        name=\"a&lt;b &amp; &quot;c&quot;\">\n"
               "        <empty>\n"
               "        </empty>\n"
               "    </volume>\n"
               "</settings>\n");
  // Serialising twice gives the same text.
  EXPECT_STREQ(root.ToString().CStr(), root.ToString().CStr());
}

TEST(XmlWriterTest, EscapesBytesAndReadsThemBack) {
  // Escaping works byte by byte: the two bytes C3 A9 become two references, 195 and 169, not one
  // for the character. The reader turns each reference back into one byte, which restores the
  // sequence.
  EXPECT_STREQ(XmlEscape("\xC3\xA9").CStr(), "&#195;&#169;");
  EXPECT_STREQ(XmlEscape("a\tb\x7F'").CStr(), "a&#9;b\x7F&apos;");
  TXmlNode n("n");
  n.SetAttribute("v", "caf\xC3\xA9 <1>");
  n.SetText("line1\nline2");
  TXmlNode back;
  back.LoadFromString(n.ToString().CStr());
  // The written element comes back as a child of the nameless document node, not as that node
  // itself.
  ASSERT_EQ(back.ChildCount(), 1u);
  EXPECT_STREQ(back.Child(0)->GetAttribute("v").CStr(), "caf\xC3\xA9 <1>");
  EXPECT_STREQ(back.Child(0)->GetText().CStr(), "line1\nline2");
}

// A nameless root is written as "<>", yet reading it adds no level of its own. Otherwise the dump
// would begin with two parentheses.
TEST(XmlWriterTest, NamelessRootRoundTrips) {
  TXmlNode root;
  TXmlNode* install = root.AddChild("install");
  install->SetAttribute("vninstallkey", "k");
  install->AddChild("shared")->SetAttribute("volume", "3");
  std::string text = root.ToString().CStr();
  EXPECT_EQ(text.substr(0, 3), "<>\n");
  TXmlNode back;
  back.LoadFromString(text.c_str());
  EXPECT_EQ(Dump(&back), "(install[vninstallkey=kq](shared[volume=3q]))");
}

using XmlFileTest = FileLayerTest;

// The string is built from iterators because the header's size fields contain zero bytes, which
// would end a C string.
std::string ZxmlOf(const std::string& text) {
  std::vector<uint8_t> z;
  EXPECT_TRUE(ZxmlWrap(text.data(), text.size(), z));
  return std::string(z.begin(), z.end());
}

TEST_F(XmlFileTest, ZxmlReadsTheSameTreeAsPlainText) {
  const std::string text = "<?xml version=\"1.0\"?>\n<anim fps=\"12\"><frame n=\"1\">a</frame><frame n=\"2\"/></anim>";
  Put("user/plain.xml", text);
  Put("user/packed.xml", ZxmlOf(text));
  TXmlNode plain, packed, fromMemory;
  plain.LoadFromFile("user:plain.xml");
  packed.LoadFromFile("user:packed.xml");
  std::string z = ZxmlOf(text);
  fromMemory.LoadFromBuffer(z.data(), z.size());
  EXPECT_EQ(Dump(&plain), "(?xml[version=1.0q],anim[fps=12q](frame[n=1q]{a},frame[n=2q]))");
  EXPECT_EQ(Dump(&packed), Dump(&plain));
  EXPECT_EQ(Dump(&fromMemory), Dump(&plain));
}

TEST_F(XmlFileTest, DamagedZxmlIsAnEmptyDocument) {
  const std::string good = ZxmlOf("<a>1</a>");
  // Overwrites one little-endian 32-bit field in a copy of the good file. The packed size is at
  // offset 4 and the plain size at offset 8, so withU32(4, 100000) stores A0 86 01 00 there.
  auto withU32 = [&](size_t at, uint32_t v) {
    std::string s = good;
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
  };
  // Each case breaks one thing. The garbage case has a packed size of 4 that fits "junk", so only
  // unpacking can reject it; its header needs the explicit length 8 because of its zero bytes.
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"packed size beyond the file", withU32(4, 100000)},
      {"packed size near 4 GiB", withU32(4, 0xFFFFFFF0u)},
      {"header only", good.substr(0, 10)},
      {"stream cut short", good.substr(0, good.size() - 4)},
      {"plain size too small", withU32(8, 2)},
      {"plain size huge", withU32(8, 0xFFFFFFFFu)},
      {"plain size impossible for the packed size", withU32(8, 50u * 1024u * 1024u)},
      {"garbage stream", std::string("ZXML") + std::string("\x04\0\0\0\x10\0\0\0", 8) + "junk"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LogOpen((root_ + "/log").c_str());
    Put("user/bad.xml", c.bytes);
    TXmlNode doc;
    doc.LoadFromFile("user:bad.xml");
    EXPECT_EQ(doc.ChildCount(), 0u);
    EXPECT_NE(LogText().find("ZXML document is damaged"), std::string::npos);
  }
}

TEST_F(XmlFileTest, MissingFilesLeaveTheNodeUnchanged) {
  TXmlNode doc("keep");
  doc.SetText("t");
  doc.LoadFromFile("user:missing.xml");
  doc.LoadFromFile("nothing.xml");
  EXPECT_EQ(Dump(&doc), "keep{t}");
  // Loading appends to what is there.
  Put("user/one.xml", "<x/>");
  doc.LoadFromFile("user:one.xml");
  doc.LoadFromFile("user:one.xml");
  EXPECT_EQ(Dump(&doc), "keep{t}(x,x)");
}

TEST_F(XmlFileTest, CharacterSourcesStepBackAndRewind) {
  Put("user/s.txt", "ab");
  TGetCharFile file("user:s.txt");
  ASSERT_TRUE(file.IsOpen());
  // Nothing has been read yet, so there is nothing to step back over.
  EXPECT_EQ(file.UngetChar('x'), -1);
  EXPECT_EQ(file.GetChar(), 'a');
  EXPECT_EQ(file.UngetChar('a'), 'a');
  EXPECT_EQ(file.GetChar(), 'a');
  EXPECT_EQ(file.GetChar(), 'b');
  EXPECT_EQ(file.GetChar(), -1);
  file.Rewind();
  EXPECT_EQ(file.GetChar(), 'a');
  file.Reopen();
  EXPECT_EQ(file.GetChar(), 'a');
  // A file that did not open acts like an empty source.
  TGetCharFile missing("user:none.txt");
  EXPECT_EQ(missing.GetChar(), -1);
  EXPECT_EQ(missing.UngetChar('a'), -1);

  TGetCharString s("\xC3\xA9z", 3);
  char buf[4];
  int count = 0;
  // The return value is the lead byte, not the decoded character. The whole sequence goes into buf
  // and its length into count, which is what UngetChars needs to step back over both bytes.
  EXPECT_EQ(s.GetUtf8Char(buf, count), 0xC3);
  EXPECT_EQ(count, 2);
  s.UngetChars(buf, count);
  EXPECT_EQ(s.GetChar(), 0xC3);
}

}  // namespace
