// Parser and code generator: values of compiled code, exact syntax errors, generated code.
#include <gtest/gtest.h>

#include <string>

#include "lua/lcode.h"
#include "lua/lcomp_test_util.h"
#include "lua/lopcodes.h"

namespace {

using lcomp::CompileError;
using lcomp::Utf16;

// One row of the table-driven suites: the fixture feeds src to a helper and compares the text it
// returns with expected. In kErrors, expected is the complete error message, and an empty string
// means the source must compile. In kValues and kLibValues it is the list of returned values,
// joined by ", ", with narrow strings in quotes and wide ones behind an L, so "12" the string and
// 12 the number stay distinct.
struct Case {
  const char* src;
  const char* expected;
};

// ---------------------------------------------------------------- source -> exact error

class SyntaxErrors : public ::testing::TestWithParam<Case> {};

// The source is added to the failure text because a parameterised test is named only by its row
// index.
TEST_P(SyntaxErrors, Message) {
  EXPECT_EQ(GetParam().expected, CompileError(GetParam().src)) << "source: " << GetParam().src;
}

const Case kErrors[] = {
    // wide literals need parentheses as call arguments
    {"print L\"x\"", "test:1: function arguments expected near `*wstring'"},
    {"print(L\"x\")", ""},
    {"print \"x\"", ""},
    {"f{1}", ""},
    // continue is reserved
    {"local continue = 1", "test:1: <name> expected near `continue'"},
    {"continue = 1", "test:1: no loop to continue near `='"},
    {"t.continue = 1", "test:1: <name> expected near `continue'"},
    // break n and continue n
    {"while 1 do break 0 end", "test:1: loop block number out of range near `0'"},
    {"while 1 do break 101 end", "test:1: loop block number out of range near `101'"},
    {"while 1 do continue 0 end", "test:1: loop block number out of range near `0'"},
    {"while 1 do break 1.5 end", "test:1: loop block number must be integer near `1.5'"},
    {"while 1 do continue 2.5 end", "test:1: loop block number must be integer near `2.5'"},
    {"while 1 do break 2 end", "test:1: no loop to break near `end'"},
    {"for i = 1, 2 do\n continue 2\nend", "test:3: no loop to continue near `end'"},
    {"break", "test:1: no loop to break near `<eof>'"},
    {"do continue end", "test:1: no loop to continue near `end'"},
    {"while 1 do local f = function() break end end", "test:1: no loop to break near `end'"},
    {"while 1 do break 1 end", ""},
    {"while 1 do while 1 do break 2 end end", ""},
    {"for i = 1, 2 do repeat continue 2 until 1 end", ""},
    {"while 1 do break 100 end", "test:1: no loop to break near `end'"},
    {"while 1 do break x = 1 end", "test:1: `end' expected near `x'"},
    {"while 1 do continue; end", ""},
    // size hints
    {"t = {& x}", "test:1: size expected following & (line 1) near `x'"},
    {"t = {\n&\n}", "test:3: size expected following & (line 3) near `}'"},
    {"t = {&1 & 'a'}", "test:1: size expected following & (line 1) near `'a''"},
    {"t = {&1 &2 &3}", "test:1: unexpected symbol near `&'"},
    {"t = {&1, 2}", "test:1: unexpected symbol near `,'"},
    {"t = {&1 &2 1, 2}", ""},
    // hexadecimal numerals
    {"return 0X1F", "test:1: <eof> expected near `X1F'"},
    {"return 0x123456789", "test:1: <eof> expected near `9'"},
    // 5.0 messages
    {"x = 1 +", "test:1: unexpected symbol near `<eof>'"},
    {"if x then", "test:1: `end' expected near `<eof>'"},
    {"if x then\n\n", "test:3: `end' expected (to close `if' at line 1) near `<eof>'"},
    {"x = }", "test:1: unexpected symbol near `}'"},
    {"f\n(g)", "test:2: ambiguous syntax (function call x new statement) near `('"},
    {"for i do end", "test:1: `=' or `in' expected near `do'"},
    {"x, y", "test:1: `=' expected near `<eof>'"},
    {"(f) = 1", "test:1: syntax error near `='"},
    {"f() = 1", "test:1: unexpected symbol near `='"},
    {"return 1 x = 2", "test:1: <eof> expected near `x'"},
    {"\xE9", "test:1: unexpected symbol near `\xE9'"},
    {"local function", "test:1: <name> expected near `<eof>'"},
    {"function f(a,) end", "test:1: <name> or `...' expected near `)'"},
    {"x = 'abc", "test:1: unfinished string near `<eof>'"},
    {"x = a..b..", "test:1: unexpected symbol near `<eof>'"},
    {"x = 1 & ", "test:1: unexpected symbol near `<eof>'"},
    {"x = 1 << << 2", "test:1: unexpected symbol near `<<'"},
    {"\xFE\xFFx = 1", "test:1: unexpected symbol near `\xFE'"},
};
// ValuesIn makes one test per row and names it by index, so inserting a row in the middle
// renumbers the tests behind it.
INSTANTIATE_TEST_SUITE_P(Parser, SyntaxErrors, ::testing::ValuesIn(kErrors));

// Gives n copies of s, and an empty string for n of zero or less. Separators inside s also end the
// result, so callers add a last element: Repeat("1, ", 200) + "1" is a list of 201 items.
std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; i++) out += s;
  return out;
}

TEST(ParserLimits, Messages) {
  // The error names `(', so the limit is hit while parentheses are still being opened. Here and
  // for the nested blocks below, the tests only place the limit between about 150 and 300 levels.
  EXPECT_EQ("test:1: too many syntax levels near `('", CompileError("x = " + Repeat("(", 300) + "1" + Repeat(")", 300)));
  EXPECT_EQ("", CompileError("x = " + Repeat("(", 150) + "1" + Repeat(")", 150)));
  // The space after each minus matters: "--" would start a comment instead of two nested unary
  // operators.
  EXPECT_EQ("test:1: too many syntax levels near `-'", CompileError("x = " + Repeat("- ", 300) + "1"));
  std::string locals = "local a0";
  // The list holds 202 names, a0 to a201. The limit of 200 is passed at a200, and the name after
  // it is needed to supply the `,' that the message reports.
  for (int i = 1; i <= 201; i++) locals += ", a" + std::to_string(i);
  EXPECT_EQ("test:1: too many local variables (limit=200) near `,'", CompileError(locals));
  // Assignments are bounded by the registers their values need, not by the number of targets.
  auto targets = [](int n, const char* prefix) {
    // Builds "a0, a1, ..." with n names. The first one is written outside the loop, so no comma
    // leads or trails.
    std::string out = std::string(prefix) + "0";
    for (int i = 1; i < n; i++) out += std::string(", ") + prefix + std::to_string(i);
    return out;
  };
  // These targets are globals, so 202 of them pass although the same number of local variables
  // would not.
  EXPECT_EQ("", CompileError(targets(202, "a") + " = 1"));
  // The single value is padded with nils to one per target, and all of them sit in registers at
  // the same time: 249 fit, and 250 in the next check do not.
  EXPECT_EQ("", CompileError(targets(249, "a") + " = 1"));
  EXPECT_EQ("test:1: function or expression too complex near `<eof>'", CompileError(targets(250, "a") + " = 1"));
  // A call as the last value is asked for as many results as there are targets left, so it meets
  // the same register limit.
  EXPECT_EQ("test:1: function or expression too complex near `<eof>'", CompileError(targets(300, "a") + " = f()"));
  // The error comes at `<eof>', which shows that all 200001 targets were read first: a t.x target
  // with a local table and a constant key takes no register of its own.
  EXPECT_EQ("test:1: function or expression too complex near `<eof>'",
            CompileError("local t = {} " + Repeat("t.x, ", 200000) + "t = 1"));
  // Here the registers run out while targets are still being read, hence the `,'. Each pair
  // indexes through t and then assigns t, so the old t has to be kept in a further register for
  // the earlier target.
  EXPECT_EQ("test:1: function or expression too complex near `,'",
            CompileError("local t = {} " + Repeat("t[t], t, ", 300) + "t = 1"));
  std::string ups;
  for (int i = 0; i < 33; i++) ups += "local u" + std::to_string(i) + " = " + std::to_string(i) + "\n";
  ups += "function f() return u0";
  for (int i = 1; i < 33; i++) ups += " + u" + std::to_string(i);
  ups += " end";
  EXPECT_EQ("test:34: too many upvalues (limit=32) near `end'", CompileError(ups));
  EXPECT_EQ("", CompileError("do " + Repeat("do ", 150) + Repeat("end ", 150) + "end"));
  EXPECT_EQ("test:1: too many syntax levels near `do'", CompileError(Repeat("do ", 300) + Repeat("end ", 300)));
}

TEST(ParserLimits, RegistersAndJumps) {
  // Every argument stays in a register of its own until the call, so 301 arguments do not fit
  // while the 201 of the next check do.
  EXPECT_EQ("test:1: function or expression too complex near `1'", CompileError("f(" + Repeat("1, ", 300) + "1)"));
  EXPECT_EQ("", CompileError("f(" + Repeat("1, ", 200) + "1)"));
  // Each "y = 1" takes two instructions, a load and a global store, and the test of x must jump
  // over all of them. 140000 instructions are beyond the reach of a jump; the 120000 of the next
  // check are within it. Repeating the same statement keeps the constant table at two entries, so
  // that no other limit is met first.
  EXPECT_EQ("test:1: control structure too long near `<eof>'", CompileError("if x then " + Repeat("y = 1 ", 70000) + "end"));
  EXPECT_EQ("", CompileError("if x then " + Repeat("y = 1 ", 60000) + "end"));
}

// The condition has 121 operands, a and a0 to a119. The body is empty and the message names `do',
// so the size is checked on the condition alone, before the body is parsed.
TEST(ParserLimits, LongWhileCondition) {
  std::string cond = "a";
  for (int i = 0; i < 120; i++) cond += " and a" + std::to_string(i);
  EXPECT_EQ("test:1: `while' condition too complex near `do'", CompileError("while " + cond + " do end"));
}

// ---------------------------------------------------------------- source -> value

class Values : public ::testing::TestWithParam<Case> {};

// Runs the source and compares all its results at once, so a missing or extra value fails as well
// as a wrong one.
TEST_P(Values, Result) { EXPECT_EQ(GetParam().expected, lcomp::Run(GetParam().src)) << "source: " << GetParam().src; }

// The precedence rows are picked so that another grouping gives another result. The bitwise
// operators share one left-associative level, above `*' and below unary minus: 2 * 3 & 1 is 2 * (3
// & 1) = 2, 5 | 3 & 1 is (5 | 3) & 1 = 1, and -1 >> 28 shifts 0xffffffff to 15. `^' is exclusive
// or, and a shift by 32 acts as a shift by 0. For "continue 2" only j = 1 adds in each outer
// round: 11 + 21 + 31 = 63. In a repeat loop, continue still evaluates the until condition.
const Case kValues[] = {
    // hexadecimal numerals
    {"return 0x1F, 0xffffffff, 0xFF + 1, .0x10", "31, 4294967295, 256, 16"},
    {"return 0x7fffffff + 1, 0x0", "2147483648, 0"},
    // precedence of the bitwise operators
    {"return 1 + 2 & 3", "3"},
    {"return 2 * 3 & 1", "2"},
    {"local a, b, c = 6, 3, 2 return a & b * c", "4"},
    {"return -1 >> 28", "15"},
    {"return 2 ^ 3 & 1", "1"},
    {"return 1 | 2 << 3", "24"},
    {"return 5 | 3 & 1", "1"},
    {"return 1 << 31, 1 << 32", "2147483648, 1"},
    {"return 1 & 3 == 1", "true"},
    {"return 1 .. 2 & 3", "\"12\""},
    {"return 6 - 1 | 8", "-3"},
    {"return 7 & -1 + 3", "10"},
    {"local x = 12 return x >> 2 << 1, x & 4 | 1", "6, 5"},
    {"return 5 & 3, 5 | 3, 6 ^ 3", "1, 7, 5"},
    // break n and continue n
    {"local s = 0 for i = 1, 3 do for j = 1, 3 do if j == 2 then continue 2 end s = s + 10*i + j end end "
     "return s",
     "63"},
    {"local n = 0 for i = 1, 3 do for j = 1, 3 do if j == 2 then break 2 end n = n + 1 end end return n", "1"},
    {"local i, n = 0, 0 repeat i = i + 1 if i < 5 then continue end n = n + 1 until i >= 10 return i, n",
     "10, 6"},
    {"local i, n = 0, 0 while i < 10 do i = i + 1 if i > 5 then continue end n = n + 1 end return i, n",
     "10, 5"},
    {"local function it(t, i) i = i + 1 if t[i] then return i, t[i] end end "
     "local s = 0 for _, v in it, {1, 2, 3, 4}, 0 do if v == 2 then continue end s = s + v end return s",
     "8"},
    {"local function it(t, i) i = i + 1 if t[i] then return i, t[i] end end "
     "local s = 0 for k, v in it, {1, 2}, 0 do if k == 1 then continue 1 end s = s + v end return s",
     "2"},
    {"local n = 0 while true do repeat n = n + 1 if n < 3 then continue 2 end break 2 until false end "
     "return n",
     "3"},
    {"local n = 0 for i = 1, 2 do local j = 0 while j < 3 do j = j + 1 for k = 1, 3 do if k == 2 then "
     "continue 2 end n = n + 1 end end end return n",
     "6"},
    // closures over loop locals are closed before a continue or break jump
    {"local fs = {} for i = 1, 3 do local x = i fs[i] = function() return x end if i < 3 then continue end "
     "end return fs[1](), fs[2](), fs[3]()",
     "1, 2, 3"},
    {"local fs, i = {}, 0 while true do i = i + 1 local x = i fs[i] = function() return x end "
     "if i == 2 then break end end local y = 99 return fs[1](), fs[2]()",
     "1, 2"},
    {"local fs, n = {}, 0 for i = 1, 2 do for j = 1, 2 do local x = i * 10 + j n = n + 1 fs[n] = "
     "function() return x end continue 2 end end return fs[1](), fs[2]()",
     "11, 21"},
    {"local fs, i = {}, 0 repeat i = i + 1 local x = i fs[i] = function() return x end "
     "if i < 3 then continue end until i >= 3 return fs[1](), fs[2](), fs[3]()",
     "1, 2, 3"},
    // size hints size the table only
    {"local t = {&10 &5 1, 2, 3} return t[1], t[3], t[4]", "1, 3, nil"},
    {"local t = {&4 x = 1} return t.x", "1"},
    {"local t = {&0 &100} t[1] = 5 return t[1]", "5"},
    // wide-string literals
    {"return L\"ab\", L\"\"", "L\"ab\", L\"\""},
    {"local a = L\"x\" local b = L\"x\" return a == b, a == \"x\"", "true, false"},
    {"local t = {} t[L\"k\"] = 1 t[\"k\"] = 2 return t[L\"k\"], t.k", "1, 2"},
    {"return L\"\\x263A\"", "L\"\\u263A\""},
    // 5.0 behaviour kept
    {"local a, b, c = 1 return a, b, c", "1, nil, nil"},
    {"local function f(...) return arg.n end return f(1, 2, 3)", "3"},
    {"local t = {f = function(self, x) return x * 2 end} return t:f(21)", "42"},
    {"return 2 + 3 * 4, 10 / 4, -2 - -3", "14, 2.5, 1"},
    {"return 1 < 2, 2 <= 1, 3 > 2, 'a' < 'b', 1 ~= 1", "true, false, true, true, false"},
    {"return nil and 1, false or 2, 1 and 2, not nil", "nil, 2, 2, true"},
    {"return 'a' .. 'b' .. 1 .. 2", "\"ab12\""},
    {"local x = 0 for i = 10, 1, -3 do x = x + i end return x", "22"},
    {"local a, b = 1, 2 a, b = b, a return a, b", "2, 1"},
    {"a0, a1, a2, a3, a4, a5, a6, a7, a8, a9 = 1, 2 return a0, a1, a2, a9", "1, 2, nil, nil"},
    {"local t, u = {}, {} local old = t t.x, t, u[t], t = 1, u, 3, 4 return t == u, old.x, u[old], u[4]",
     "true, 1, 3, nil"},
    {"local t = {} t.x, t.y = 1, 2 return t.x + t.y", "3"},
    {"local function f() return 1, 2, 3 end local t = {f()} local u = {f(), f()} return t[3], u[3], u[4]", "3, 2, 3"},
    {"local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end return fib(15)",
     "610"},
    {"return [[a\nb]], 'x\\65'", "\"a\\x0Ab\", \"xA\""},
};
INSTANTIATE_TEST_SUITE_P(Parser, Values, ::testing::ValuesIn(kValues));

// Cases that need the standard libraries.
class LibValues : public ::testing::TestWithParam<Case> {};

TEST_P(LibValues, Result) {
  EXPECT_EQ(GetParam().expected, lcomp::Run(GetParam().src)) << "source: " << GetParam().src;
}

// The `continue' row skips only the 2, giving 1 + 3 + 4 = 8. The size-hint row must report 3
// elements: hints reserve room but do not change what table.getn counts.
const Case kLibValues[] = {
    {"return type(L\"x\"), type(0x10)", "\"wstring\", \"number\""},
    {"local t = {1, 2, 3, n = 3} return table.getn(t), t.n", "3, 3"},
    {"local s = '' for w in string.gfind('one two', '%a+') do s = s .. w .. ';' end return s",
     "\"one;two;\""},
    {"local s = 0 for _, v in ipairs({1, 2, 3, 4}) do if v == 2 then continue end s = s + v end return s", "8"},
    {"local t = {&10 &5 1, 2, 3} return table.getn(t)", "3"},
};
INSTANTIATE_TEST_SUITE_P(Parser, LibValues, ::testing::ValuesIn(kLibValues));

TEST(Utf16Source, LiteralsKeepUnitsOrLowBytes) {
  // A narrow literal keeps the low byte of each 16-bit unit and a wide one keeps the whole unit,
  // so U+0416 becomes "\x16" in the first form and stays 0x0416 in the second. The trailing
  // comment holds a non-Latin character to check that it is skipped.
  EXPECT_EQ("\"\\xE9\", L\"\\u00E9\", \"\\x16\", L\"\\u0416\"",
            lcomp::Run(Utf16(u"return \"\u00E9\", L\"\u00E9\", \"\u0416\", L\"\u0416\" -- \u043A")));
  // A first line that starts with `#' is skipped in 16-bit source too, wide characters included.
  EXPECT_EQ("3", lcomp::Run(Utf16(u"#\u263A first line\nreturn 1 + 2")));
  EXPECT_EQ("test:1: unexpected symbol near `\xE9'", CompileError(Utf16(u"\u00E9")));
}

TEST(Utf16Source, ByteAtATimeReader) {
  // the mark is recognised even when the reader hands out one byte per block
  std::string src = Utf16(u"return L\"\u263A\"");
  // The reader works through a pointer to src, so src has to outlive the load.
  lcomp::State s;
  lcomp::ByteSource bs{&src, 0};
  // An assertion rather than an expectation, because CallTop needs the compiled function that a
  // successful load leaves on the stack.
  ASSERT_EQ(0, lua_load(s.L, lcomp::ReadByte, &bs, "=test"));
  EXPECT_EQ("L\"\\u263A\"", lcomp::CallTop(s.L));
}

// ---------------------------------------------------------------- generated code

struct Compiled {
  // Kept beside f because the prototype belongs to this state: f may be used only as long as the
  // Compiled object lives.
  lcomp::State s;
  // Stays null when the source does not compile, which BitwiseOpcodes uses to check a rejected
  // source.
  Proto* f = nullptr;
  explicit Compiled(const std::string& src) {
    if (lcomp::Load(s.L, src) == 0) f = lcomp::TopProto(s.L);
  }
  std::vector<Instruction> code() const { return std::vector<Instruction>(f->code, f->code + f->sizecode); }
};

// Returns the index of the first instruction with this opcode at or after from, or -1. It looks at
// f's own code only; nested functions have to be searched through f->p. Test the result before
// using it as an index.
int FindOp(const Proto* f, OpCode op, int from = 0) {
  for (int pc = from; pc < f->sizecode; pc++)
    if (GET_OPCODE(f->code[pc]) == op) return pc;
  return -1;
}

TEST(CodeGen, SizeHints) {
  // A single hint sizes the hash part, and the operand holds a power of two: 10 is rounded up to
  // 16, so C is 4.
  Compiled a("local t = {&10}");
  ASSERT_NE(nullptr, a.f);
  Instruction i = a.f->code[0];
  EXPECT_EQ(OP_NEWTABLE, GET_OPCODE(i));
  EXPECT_EQ(0, GETARG_B(i));
  EXPECT_EQ(4, GETARG_C(i));  // 16 nodes

  Compiled b("local t = {&0 &100}");
  ASSERT_NE(nullptr, b.f);
  i = b.f->code[0];
  // The second hint sizes the array part, stored as a three-bit mantissa and an exponent and
  // rounded up: 100 becomes 7 * 2^4 = 112, encoded as (4 << 3) | 7 = 39.
  EXPECT_EQ(39, GETARG_B(i));
  EXPECT_EQ(112, fb2int(GETARG_B(i)));
  EXPECT_EQ(0, GETARG_C(i));

  Compiled c("local t = {1, 2, x = 1, [3] = 4}");  // [k] = v fields are not counted
  i = c.f->code[0];
  EXPECT_EQ(2, GETARG_B(i));
  EXPECT_EQ(1, GETARG_C(i));

  Compiled d("local t = {&2 &1 1, 2, 3, a = 1, b = 2, c = 3}");  // the larger of hint and count
  i = d.f->code[0];
  EXPECT_EQ(3, GETARG_B(i));
  // Three named fields need four nodes, and 2^2 = 4.
  EXPECT_EQ(2, GETARG_C(i));
}

TEST(CodeGen, BitwiseOpcodes) {
  Compiled a("local a, b = ... local c = a & b local d = a | b local e = a << b local f = a >> b local g = a ^ b");
  ASSERT_EQ(nullptr, a.f);  // `...' is no expression in this language
  // a and b are the first two locals and so occupy registers 0 and 1, the operands expected of
  // each instruction below.
  Compiled c("local a, b local c, d, e, f, g = a & b, a | b, a << b, a >> b, a ^ b");
  ASSERT_NE(nullptr, c.f);
  int pc = 0;
  // The list follows the order of the source, because each search starts from the previous match.
  // `^' is looked up as OP_POW, the opcode that carries exclusive or here.
  for (OpCode op : {OP_BAND, OP_BOR, OP_SHL, OP_SHR, OP_POW}) {
    pc = FindOp(c.f, op, pc);
    ASSERT_GE(pc, 0) << "opcode " << op;
    EXPECT_EQ(0, GETARG_B(c.f->code[pc]));
    EXPECT_EQ(1, GETARG_C(c.f->code[pc]));
  }
  Compiled k("local a local b = a & 0xff");  // a constant operand is an RK constant
  pc = FindOp(k.f, OP_BAND);
  ASSERT_GE(pc, 0);
  // Operand values from MAXSTACK upwards denote constants, so MAXSTACK itself is constant 0, which
  // the next line checks to be 255.
  EXPECT_EQ(MAXSTACK, GETARG_C(k.f->code[pc]));
  EXPECT_EQ(255, nvalue(&k.f->k[0]));
}

TEST(CodeGen, CloseBeforeContinueAndBreak) {
  for (const char* src : {"for i = 1, 3 do local x = i local f = function() return x end continue end",
                          "while 1 do local x local f = function() return x end break end",
                          "repeat local x local f = function() return x end continue until 1"}) {
    Compiled c(src);
    ASSERT_NE(nullptr, c.f) << src;
    // The jump statement is the last in its block, so the first OP_CLOSE belongs to it and not to
    // the block's normal end. It has to run before the jump: otherwise the closure would still
    // refer to a stack slot that the next iteration or later code reuses.
    int close = FindOp(c.f, OP_CLOSE);
    ASSERT_GE(close, 0) << src;
    EXPECT_EQ(OP_JMP, GET_OPCODE(c.f->code[close + 1])) << src;
  }
  // without a captured local no OP_CLOSE is needed
  Compiled plain("for i = 1, 3 do local x = i continue end");
  EXPECT_EQ(-1, FindOp(plain.f, OP_CLOSE));
}

TEST(CodeGen, ContinueTargets) {
  // numeric for: continue jumps to the OP_FORLOOP
  Compiled f("for i = 1, 3 do continue end");
  int jmp = FindOp(f.f, OP_JMP, 5);  // after the prep jump at 4
  ASSERT_GE(jmp, 0);
  int loop = FindOp(f.f, OP_FORLOOP);
  // A jump offset counts from the instruction after the jump, hence the + 1 in the target.
  EXPECT_EQ(loop, jmp + 1 + GETARG_sBx(f.f->code[jmp]));
  // generic for: continue jumps to the OP_TFORLOOP
  Compiled g("for k in next, {} do continue end");
  int tloop = FindOp(g.f, OP_TFORLOOP);
  int prep = FindOp(g.f, OP_TFORPREP);
  // Searching from behind the loop's preparation finds the continue, as the body contains nothing
  // else.
  jmp = FindOp(g.f, OP_JMP, prep + 1);
  ASSERT_GE(jmp, 0);
  EXPECT_EQ(tloop, jmp + 1 + GETARG_sBx(g.f->code[jmp]));
}

TEST(CodeGen, WideConstantsShared) {
  Compiled c("local a, b, c = L\"x\", L\"x\", \"x\"");
  ASSERT_NE(nullptr, c.f);
  // The two equal wide literals share one entry, while the narrow "x" gets its own: constants are
  // kept apart by type as well as by content.
  ASSERT_EQ(2, c.f->sizek);
  EXPECT_EQ(LUA_TWSTRING, ttype(&c.f->k[0]));
  EXPECT_EQ(LUA_TSTRING, ttype(&c.f->k[1]));
  // The length counts characters, not bytes.
  EXPECT_EQ(1u, wsvalue(&c.f->k[0])->tsv.len);
}

TEST(CodeGen, FinalReturnAndLines) {
  Compiled c("local x = 1\n\nreturn x");
  ASSERT_NE(nullptr, c.f);
  Instruction last = c.f->code[c.f->sizecode - 1];
  EXPECT_EQ(OP_RETURN, GET_OPCODE(last));
  EXPECT_EQ(0, GETARG_A(last));
  // B is the number of results plus one, so 1 means that nothing is returned.
  EXPECT_EQ(1, GETARG_B(last));
  EXPECT_EQ(1, c.f->lineinfo[0]);
  EXPECT_EQ(3, c.f->lineinfo[c.f->sizecode - 2]);
  EXPECT_EQ(0, c.f->is_vararg);
  EXPECT_EQ(0, c.f->nups);
}

TEST(CodeGen, TailCallAndMergedLoadNil) {
  Compiled t("return f(1)");
  EXPECT_GE(FindOp(t.f, OP_TAILCALL), 0);
  Compiled n("local a local b local c");
  EXPECT_EQ(OP_LOADNIL, GET_OPCODE(n.f->code[0]));
  // The three declarations share one instruction that clears registers 0 to 2. The OP_RETURN right
  // behind it shows that no further OP_LOADNIL was emitted.
  EXPECT_EQ(2, GETARG_B(n.f->code[0]));
  EXPECT_EQ(OP_RETURN, GET_OPCODE(n.f->code[1]));
}

TEST(CodeGen, ForPreparationAndClosureCapture) {
  Compiled f("for i = 1, 2 do end");
  ASSERT_NE(nullptr, f.f);
  // LOADK init, LOADK limit, LOADK step 1, SUB init - step, JMP to the FORLOOP
  EXPECT_EQ(OP_SUB, GET_OPCODE(f.f->code[3]));
  // The step is subtracted from the initial value in place, because OP_FORLOOP adds it before
  // testing: here 1 - 1 = 0, and the first pass raises it to 1 again.
  EXPECT_EQ(0, GETARG_A(f.f->code[3]));
  EXPECT_EQ(0, GETARG_B(f.f->code[3]));
  EXPECT_EQ(2, GETARG_C(f.f->code[3]));
  EXPECT_EQ(OP_JMP, GET_OPCODE(f.f->code[4]));
  EXPECT_EQ(OP_FORLOOP, GET_OPCODE(f.f->code[5 + GETARG_sBx(f.f->code[4])]));

  Compiled c("local a, b local function f() return b end local function g() return function() return a end end");
  ASSERT_NE(nullptr, c.f);
  // One pseudo-instruction per upvalue follows OP_CLOSURE and tells where to capture it: OP_MOVE
  // for a local of the enclosing function, OP_GETUPVAL for one of that function's own upvalues.
  int pc = FindOp(c.f, OP_CLOSURE);
  ASSERT_GE(pc, 0);
  EXPECT_EQ(OP_MOVE, GET_OPCODE(c.f->code[pc + 1]));  // f captures the local b (register 1)
  EXPECT_EQ(1, GETARG_B(c.f->code[pc + 1]));
  ASSERT_EQ(2, c.f->sizep);
  // Nested prototypes are stored in source order, so p[0] is f and p[1] is g.
  const Proto* g = c.f->p[1];
  int inner = FindOp(g, OP_CLOSURE);
  ASSERT_GE(inner, 0);
  EXPECT_EQ(OP_GETUPVAL, GET_OPCODE(g->code[inner + 1]));  // the inner function reaches a through g
  // a is the only upvalue of g and so has index 0 there, whatever its register in the main chunk.
  EXPECT_EQ(0, GETARG_B(g->code[inner + 1]));
  EXPECT_EQ(1, g->p[0]->nups);
}

TEST(CodeGen, ListingShowsConstants) {
  std::string l = lcomp::Listing("x = L\"a\\x263A\" .. 0x10");
  EXPECT_NE(std::string::npos, l.find("L\"a\\x263A\"")) << l;
  // The listing prints the value of the constant, so 0x10 appears in decimal.
  EXPECT_NE(std::string::npos, l.find("; 16")) << l;
  EXPECT_NE(std::string::npos, l.find("main <test:0>")) << l;
}

}  // namespace
