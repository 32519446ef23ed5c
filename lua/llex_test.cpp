// Lexer: tokens and messages for byte and UTF-16LE sources.
#include <gtest/gtest.h>

#include "lua/lcomp_test_util.h"

namespace {

using lcomp::Lex;
using lcomp::Utf16;

struct LexCase {
  const char* src;
  const char* tokens;  // tokens separated by spaces, or "error: ..."
};

class LexTable : public ::testing::TestWithParam<LexCase> {};

TEST_P(LexTable, Tokens) {
  const LexCase& c = GetParam();
  EXPECT_EQ(c.tokens, Lex(c.src)) << "source: " << c.src;
}

// Numerals have no need of a separator after them: where the scan stops, the next token begins, as
// in 3x or after the eighth hex digit.
const LexCase kNumerals[] = {
    {"0x1F", "#31"},
    {"0xffffffff", "#4294967295"},
    {"0x123456789", "#305419896 #9"},
    {"0X1F", "#0 X1F"},
    {".0x10", "#16"},
    {"0xaBcD", "#43981"},
    {"0x", "#0"},
    {"0xg", "#0 g"},
    {"3 3.0 3.1416 314.16e-2 0.31416E1", "#3 #3 #3.1416 #3.1416 #3.1416"},
    {".5 5. 1e2", "#0.5 #5 #100"},
    {"1..2", "error: lex:1: ambiguous syntax (decimal point x string concatenation) near `1..'"},
    {"1e", "error: lex:1: malformed number near `1e'"},
    {"1e+", "error: lex:1: malformed number near `1e+'"},
    {"3x", "#3 x"},
};
INSTANTIATE_TEST_SUITE_P(Numerals, LexTable, ::testing::ValuesIn(kNumerals));

// Raw literals hand their backslashes to the lexer unchanged. Cases with a real newline, or a
// source that breaks off after a backslash, are written as ordinary literals.
const LexCase kStrings[] = {
    {R"("\x41")", R"("A")"},
    {R"("\x4G")", R"("\x04G")"},
    {R"("\xG")", R"("xG")"},
    {R"("\x7e\x7E")", R"("~~")"},
    {R"("\x414")", R"("A4")"},
    {R"(L"\x263A")", R"(L"\u263A")"},
    {R"(L"\x41BCD")", R"(L"\u41BCD")"},
    {R"(L"\xG")", R"(L"xG")"},
    {R"(L"\x41")", R"(L"A")"},
    {R"(L"")", R"(L"")"},
    {R"("\300")", "error: lex:1: escape sequence too large near `\"'"},
    {R"(L"\300")", "error: lex:1: escape sequence too large near `L\"'"},
    {R"(L"ab\300")", "error: lex:1: escape sequence too large near `L\"ab'"},
    {R"("\255\0\65x")", R"("\xFF\x00Ax")"},
    {R"("\a\b\f\n\r\t\v\\\"\'\q")", R"("\x07\x08\x0C\x0A\x0D\x09\x0B\x5C\x22'q")"},
    {R"(L"\a\n\65\\")", R"(L"\u0007\u000AA\u005C")"},
    {"'a\\\nb'", R"("a\x0Ab")"},
    {"'single' \"double\"", R"("single" "double")"},
    {R"(L "x")", R"(L "x")"},
    {R"(L'x')", R"(L "x")"},
    {R"(La"x")", R"(La "x")"},
    {"\"abc", "error: lex:1: unfinished string near `<eof>'"},
    {"\"abc\ndef\"", "error: lex:1: unfinished string near `\"abc'"},
    {"L\"abc\ndef\"", "error: lex:1: unfinished string near `L\"abc'"},
    {"L\"ab", "error: lex:1: unfinished string near `<eof>'"},
    {"\"ab\\", "error: lex:1: unfinished string near `<eof>'"},
    {"[[abc]]", R"("abc")"},
    {"[[\nabc]]", R"("abc")"},
    {"[[a[[b]]c]]", R"("a[[b]]c")"},
    {"[[a\nb]] x", R"("a\x0Ab" x)"},
    {"[[abc", "error: lex:1: unfinished long string near `<eof>'"},
    {"--[[ comment\n\n", "error: lex:3: unfinished long comment near `<eof>'"},
    {"--[[ comment ]] x --[ y\nz -- w", "x z"},
};
INSTANTIATE_TEST_SUITE_P(Strings, LexTable, ::testing::ValuesIn(kStrings));

// Byte 0xFE is 254 and still a valid token, so the case \xFE\xFF fails only on its second byte. A
// # starts a skipped line only at the very beginning of the source.
const LexCase kSymbols[] = {
    {"a << b >> c", "a << b >> c"},
    {"a<b<=c>d>=e==f~=g", "a < b <= c > d >= e == f ~= g"},
    {"a & b | c ^ d", "a & b | c ^ d"},
    {"... .. . ~ =", "... .. . ~ ="},
    {"and break continue do else elseif end false for function if in local nil not or repeat "
     "return then true until while",
     "and break continue do else elseif end false for function if in local nil not or repeat "
     "return then true until while"},
    {"Continue continue_ _x x9", "Continue continue_ _x x9"},
    {"#!/usr/bin/env lua\nx", "x"},
    {"# only a first line", ""},
    {"\xE9", "\\xE9"},
    {"\xFF", "error: lex:1: invalid wide char near `char(255)'"},
    {"x \x01", "error: lex:1: invalid control char near `char(1)'"},
    {"x \x7F", "error: lex:1: invalid control char near `char(127)'"},
    {"x\n\n\x02", "error: lex:3: invalid control char near `char(2)'"},
    {"\xFE\xFF", "error: lex:1: invalid wide char near `char(255)'"},
    {"x\n#y", "x # y"},
};
INSTANTIATE_TEST_SUITE_P(Symbols, LexTable, ::testing::ValuesIn(kSymbols));

TEST(Lex, Utf16Source) {
  // x = "é" .. L"é" .. "Ж" .. L"Ж" -- комментарий
  std::string src = Utf16(u"x = \"\u00E9\" .. L\"\u00E9\" .. \"\u0416\" .. L\"\u0416\" -- \u043A\u043E\n");
  // Byte strings keep the low byte of each unit, so U+0416 becomes \x16, while the wide string
  // keeps all 16 bits.
  EXPECT_EQ(R"(x = "\xE9" .. L"\u00E9" .. "\x16" .. L"\u0416")", Lex(src));
}

TEST(Lex, Utf16SourceEscapesAndNumbers) {
  std::string src = Utf16(u"0x1F L\"\\x263A\\65\" \"\\x41\" [[\u263A]] name_1");
  // In the long string U+263A shrinks to 0x3A, a colon. In the wide one \x263A uses up its four
  // digits and \65 then adds A.
  EXPECT_EQ(R"(#31 L"\u263AA" "A" ":" name_1)", Lex(src));
}

TEST(Lex, Utf16FirstLineComment) {
  // The skip compares whole units, so only a real newline unit ends the first line.
  EXPECT_EQ("y", Lex(Utf16(u"#\u263A skipped\ny")));
}

TEST(Lex, Utf16NonLatinOutsideLiteral) {
  // 1046 is 0x0416: the message gives the whole unit, not one of its bytes.
  EXPECT_EQ("error: lex:1: invalid wide char near `char(1046)'", Lex(Utf16(u"x \u0416")));
  EXPECT_EQ("error: lex:2: invalid wide char near `char(255)'", Lex(Utf16(u"x\n\u00FF")));
  // U+00E9 outside a literal is a one-character token, as in a byte source
  EXPECT_EQ("x \\xE9", Lex(Utf16(u"x \u00E9")));
}

TEST(Lex, Utf16OddByteAtEnd) {
  std::string src = Utf16(u"x y");
  src += 'z';  // half a unit: the end of the input
  // The z has no second byte, so the reader reports the end of input and y is still a complete
  // name.
  EXPECT_EQ("x y", Lex(src));
}

TEST(Lex, Utf16NamesKeepAsciiOnly) {
  // U+0161 has the low byte 'a' and must not count as a letter
  EXPECT_EQ("error: lex:1: invalid wide char near `char(353)'", Lex(Utf16(u"b\u0161")));
}

TEST(Lex, LineNumbers) {
  EXPECT_EQ("error: lex:4: unfinished string near `\"x'", Lex("a\n[[\n]]\n\"x\n"));
  // The escaped newline in the string moves the count to 2 and the one after it to 3.
  EXPECT_EQ("error: lex:3: malformed number near `1e'", Lex("'\\\n'\n1e"));
}

}  // namespace
