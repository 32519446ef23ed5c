// The separator, the safe formatter and the script globals built on them.
#include "src/gv/gvscriptfuncs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/files/file_test_fixture.h"
#include "core/script/script.h"
#include "lua/lauxlib.h"
#include "lua/lua.h"

namespace {

std::string S(const str& s) { return s.CStr(); }

TEST(FormatNumberWithSeparator, GroupsFromTheRight) {
  // The edges are a number no longer than its group (999), a minus sign that takes a place in the
  // grouping, a group size of 0 and a separator of two characters, which must not shift later
  // groups.
  struct Case {
    int value;
    const char* sep;
    int group;
    const char* out;
  } cases[] = {{1234567, ",", 3, "1,234,567"}, {999, ",", 3, "999"},     {1000, ",", 3, "1,000"},
               {0, ",", 3, "0"},                {1234567, " ", 4, "123 4567"}, {123456, ".", 3, "123.456"},
               {-123456, ",", 3, "-,123,456"},  {42, ",", 0, "42"},      {1234, "--", 2, "12--34"}};
  for (const Case& c : cases)
    EXPECT_EQ(S(FormatNumberWithSeparator(c.value, c.sep, c.group)), c.out) << c.value;
}

GVFormatArg Num(double d) {
  GVFormatArg a;
  a.isNumber = true;
  a.number = d;
  return a;
}
GVFormatArg Text(const char* s) {
  GVFormatArg a;
  a.text = s;
  return a;
}

TEST(GVFormat, ConvertsEachValueToItsConversion) {
  // In "%*d|%.*s" the values are used in turn: 4 is the width for 9, then 2 is the precision that
  // cuts "abc" to "ab". In "%05.1f" the zeros count towards the width, giving "003.1".
  struct Case {
    const char* format;
    std::vector<GVFormatArg> args;
    const char* out;
  } cases[] = {
      {"%s-%g", {Text("a"), Num(2.5)}, "a-2.5"},
      {"%d roses", {Num(12.9)}, "12 roses"},
      {"%05.1f|%-4d|%x", {Num(3.14159), Num(7), Num(255)}, "003.1|7   |ff"},
      {"%s and %s", {Num(3), Text("x")}, "3 and x"},     // a number for %s prints as Lua does
      {"%d %g", {Text("rose"), Text("x")}, "0 0"},       // strings that are no numbers: 0
      {"%s|%d|%f", {}, "|0|0.000000"},                  // missing values
      {"100%% %c", {Num(65)}, "100% A"},
      {"%n%d", {Num(4)}, "4"},                           // %n writes nothing, takes nothing
      {"%*d|%.*s", {Num(4), Num(9), Num(2), Text("abc")}, "   9|ab"},
      {"%q%d", {Num(1)}, "1"},                           // unknown conversion
      {"tail %", {}, "tail %"},
      {"%lld %hd", {Num(5), Num(6)}, "5 6"},
  };
  for (const Case& c : cases) EXPECT_EQ(S(GVFormat(c.format, c.args)), c.out) << c.format;
}

TEST(GVFormat, TheOutputAndTheWidthsAreBounded) {
  // The width stops growing at 512 while its digits are read, and the number is the last of those
  // characters.
  EXPECT_EQ(std::strlen(GVFormat("%999999999d", {Num(1)}).CStr()), 512u);
  std::string big(5000, 'x');
  EXPECT_EQ(std::strlen(GVFormat(big.c_str(), {}).CStr()), kGVFormatLimit);
  // Each piece is 300 bytes, so the seventh brings the text to 2100, past the limit; the loop
  // stops there and the result is cut to 2047.
  std::vector<GVFormatArg> many(40, Text(std::string(300, 'y').c_str()));
  std::string fmt;
  for (int i = 0; i < 40; ++i) fmt += "%s";
  EXPECT_EQ(std::strlen(GVFormat(fmt.c_str(), many).CStr()), kGVFormatLimit);
  // A null format is read as an empty one.
  EXPECT_EQ(S(GVFormat(nullptr, {})), "");
}

class GVScriptFunctionsTest : public FileLayerTest {
 protected:
  void SetUp() override {
    FileLayerTest::SetUp();
    // Created after the base fixture is set up and deleted before it is torn down, so the script
    // lives entirely within the file layer.
    script = new TScript(nullptr);
    L = script->GetState();
    BindGVScriptFunctions(L);
  }
  void TearDown() override {
    delete script;
    FileLayerTest::TearDown();
  }
  // Runs the expression as an assignment to the global r and reads that global back as text. The
  // checks do not stop the test, so after a failure r may still hold an earlier result.
  std::string Eval(const char* expr) {
    std::string code = std::string("r = ") + expr;
    EXPECT_EQ(luaL_loadbuffer(L, code.c_str(), code.size(), "test"), 0) << expr;
    EXPECT_EQ(lua_pcall(L, 0, 0, 0), 0) << lua_tostring(L, -1);
    // Drops the error message that a failed load or call leaves on the stack, so the next Eval
    // starts with an empty one.
    lua_settop(L, 0);
    return script->GetGlobalString("r").ToStdString();
  }
  TScript* script = nullptr;
  lua_State* L = nullptr;
};

TEST_F(GVScriptFunctionsTest, TheGlobalsFormatTruncateAndIgnore) {
  EXPECT_EQ(Eval("CPP_Printf('%s-%g', 'a', 2.5)"), "a-2.5");
  EXPECT_EQ(Eval("CPP_Printf('%g+%g', '1.5', 2)"), "1.5+2");  // a numeric string is a number
  EXPECT_EQ(Eval("CPP_Printf('%s%d', {}, 'b', 3)"), "b3");    // tables are skipped
  // The four spaces come from the format itself and the 0 from the missing "%d" value.
  EXPECT_EQ(Eval("CPP_Printf('%s %s %s %n %d')"), "    0");     // nothing to format
  EXPECT_EQ(Eval("CPP_Printf()"), "");
  EXPECT_EQ(Eval("ToInt(-2.7)"), "-2");
  EXPECT_EQ(Eval("ToInt(2.7)"), "2");
  // The fraction is lost on the way to the int parameter, before any grouping.
  EXPECT_EQ(Eval("CPP_NumberSeparator(1234567.8, ',', 3)"), "1,234,567");
  // The function returns nothing, which the expression sees as nil.
  EXPECT_EQ(Eval("ScriptDump('x') == nil and 'nil' or 'value'"), "nil");
}

}  // namespace
