// String library: byte-string functions, patterns, format, pack/unpack and lualex.
#include <gtest/gtest.h>

#include <string>

#include "lua/llibs_test_util.h"

namespace {

using llibs::Case;
using llibs::Eval;

// Positions count from 1 and negative ones from the end, so sub('hello', -3) is "llo", and ranges
// past either end are clipped. byte('abc', 10) returns no value: in the middle of a list that is
// adjusted to nil, but as the last expression it vanishes, which is why the 1e300 case expects
// only two results.
TEST(StringLib, BasicFunctions) {
  // Each case pairs a chunk with its printed results, or with `error:` and the message. Escapes
  // are read twice, by C++ and then by Lua, so `\\0` here reaches Lua as `\0`. In the expected
  // text unprintable bytes, quotes and backslashes appear as \xHH, so \x22 is a quote and \x5C a
  // backslash.
  const Case cases[] = {
      {"return string.len('abc'), string.len(''), string.len('a\\0b'), ('xy'):len()", "3, 0, 3, 2"},
      {"return string.sub('hello', 2, 4), string.sub('hello', -3), string.sub('hello', 2), "
       "string.sub('hello', 0, 100), string.sub('hello', 4, 2)",
       "\"ell\", \"llo\", \"ello\", \"hello\", \"\""},
      {"return string.lower('AbC\\200'), string.upper('aBc1')", "\"abc\\xC8\", \"ABC1\""},
      {"return string.rep('ab', 3), string.rep('x', 0), string.rep('', 100000000)", "\"ababab\", \"\", \"\""},
      {"return string.byte('A'), string.byte('abc', -1), string.byte('abc', 10), string.byte('\\255')",
       "65, 99, nil, 255"},
      {"return string.char(72, 105), string.char()", "\"Hi\", \"\""},
      {"string.char(256)", "error: t:1: bad argument #1 to `char' (invalid value)"},
      {"string.char(65, -1)", "error: t:1: bad argument #2 to `char' (invalid value)"},
      {"return string.len(12), string.upper(1.5)", "2, \"1.5\""},
      // numbers beyond the integer range act as the smallest integer
      {"return string.sub('hello', -1e300, 1e300), string.rep('x', -1e300), string.byte('a', 1e300)",
       "\"\", \"\""},
      {"string.sub('x')", "error: t:1: bad argument #2 to `sub' (number expected, got no value)"},
  };
  EXPECT_CASES(cases);
}

// Numbers convert to byte strings, wide strings do not. The gsub callback case has a message of
// its own, without an argument number, because the wide value only appears while the replacement
// runs, after the arguments were accepted.
TEST(StringLib, WideStringsAreRefused) {
  const Case cases[] = {
      {"string.upper(L\"abc\")", "error: t:1: bad argument #1 to `upper' (string expected, got wstring)"},
      {"string.len(L\"abc\")", "error: t:1: bad argument #1 to `len' (string expected, got wstring)"},
      {"string.find('abc', L\"b\")", "error: t:1: bad argument #2 to `find' (string expected, got wstring)"},
      {"string.gsub('abc', 'b', L\"x\")", "error: t:1: bad argument #3 to `gsub' (string expected, got wstring)"},
      {"string.gsub('abc', 'b', function() return L\"x\" end)", "error: t:1: invalid replacement value (a wstring)"},
      {"string.format('%s', L\"x\")", "error: t:1: bad argument #2 to `format' (string expected, got wstring)"},
  };
  EXPECT_CASES(cases);
}

// Methods on a string value are found through the metatable of its type, and the last case checks
// that this leads to the very same function as the library table. The parentheses around '%d' are
// needed because Lua's grammar does not allow a method call directly on a literal.
TEST(StringLib, MethodsThroughTheStringSlot) {
  const Case cases[] = {
      {"local s = 'abc' return s:upper(), s:sub(2), ('%d'):format(5), s:rep(2)", "\"ABC\", \"bc\", \"5\", \"abcabc\""},
      {"return getmetatable('x').len == string.len", "true"},
  };
  EXPECT_CASES(cases);
}

// Results are the first and last matched positions, both inclusive, followed by the captures. An
// empty match therefore ends one before it starts, as in "1, 0", and a `()` capture yields a
// position instead of text: around the b of 'abc' these are 2 and 3.
TEST(StringLib, Find) {
  // The leftmost start wins even for a lazy item, so 'a-b' on 'aaab' gives 1, 4 and not 3, 4. A
  // start of -1 begins at the last character, so the b of 'abc' is missed, while -100 is clipped
  // to 1. A true fourth argument turns off the pattern characters, so '.' finds only the real dot
  // at 2. The frontier case starts at the parenthesis in position 5 and matches at 6, where a
  // non-letter is followed by a letter.
  const Case cases[] = {
      {"return string.find('hello world', 'o w')", "5, 7"},
      {"return string.find('hello', 'l+')", "3, 4"},
      {"return string.find('a.b', '.', 1, 1)", "2, 2"},
      {"return string.find('abc', '')", "1, 0"},
      {"return string.find('abc', 'b', -1), string.find('abc', 'x')", "nil, nil"},
      {"return string.find('key = value', '(%w+)%s*=%s*(%w+)')", "1, 11, \"key\", \"value\""},
      {"return string.find('abc', '()b()')", "2, 2, 2, 3"},
      {"return string.find('ax', '^x'), string.find('  x', '^%s*x$')", "nil, 1, 3"},
      {"return string.find('f(a(b)c)d', '%b()')", "2, 8"},
      {"return string.find('THE (quick) fox', '%f[%a]%a+', 5)", "6, 10"},
      {"return string.find('hello hello', '(h%a+) %1')", "1, 11, \"hello\""},
      {"return string.find('a-b', '[%-]')", "2, 2"},
      {"return string.find('x]', '[]]')", "2, 2"},
      {"return string.find('abc123', '[^%a]')", "4, 4"},
      {"return string.find('abc', '[b-c]+')", "2, 3"},
      {"return string.find('aaab', 'a-b')", "1, 4"},
      {"return string.find('aaab', 'a*')", "1, 3"},
      {"return string.find('b', 'a?b')", "1, 1"},
      {"return string.find('x\\0y', '%z')", "2, 2"},
      {"return string.find('x\\0y', '\\0', 1, 1)", "2, 2"},
      {"return string.find('abc', 'b', 10), string.find('abc', 'c', -100)", "nil, 3, 3"},
  };
  EXPECT_CASES(cases);
}

// Every class splits the seven-byte subject into matching and other bytes, so the two digits after
// each letter must add up to 7. For example w34 means that a, Z and 5 are matched by %w and the
// remaining four bytes by [%W]. The complement is written inside a set so that this path is tested
// too.
TEST(StringLib, ClassesAndTheirComplements) {
  // The upper-case letter negates its class: x is not a hexadecimal digit, so %X matches it.
  const Case cases[] = {
      {"local s, r = 'aZ5 ,\\0\\t', {} "
       "for _, c in ipairs({'a', 'c', 'd', 'l', 'p', 's', 'u', 'w', 'x', 'z'}) do "
       "  local _, n = string.gsub(s, '%' .. c, '') local _, m = string.gsub(s, '[%' .. string.upper(c) .. ']', '') "
       "  table.insert(r, c .. n .. m) "
       "end return table.concat(r, ' ')",
       "\"a25 c25 d16 l16 p16 s25 u16 w34 x25 z16\""},
      {"return string.find('%q', '%q')", "2, 2"},  // not a class: the letter itself
      {"return string.find('x', '%X')", "1, 1"},
  };
  EXPECT_CASES(cases);
}

// The subjects are chosen so that matching really reaches the bad item: '%a)' must first consume
// the a before the stray parenthesis is seen, and '(a' must match fully before the capture is
// found still open.
TEST(StringLib, PatternErrors) {
  // In a replacement, %1 refers to a real capture and does not stand for the whole match, so it
  // fails when the pattern has none. A table is refused as a replacement in the same way as a
  // missing argument.
  const Case cases[] = {
      {"string.find('a', '%')", "error: t:1: malformed pattern (ends with `%')"},
      {"string.find('a', '[a')", "error: t:1: malformed pattern (missing `]')"},
      {"string.find('a', '[a%')", "error: t:1: malformed pattern (missing `]')"},
      {"string.find('a', '%b')", "error: t:1: unbalanced pattern"},
      {"string.find('a', '%1')", "error: t:1: invalid capture index"},
      {"string.find('a', '%a)')", "error: t:1: invalid pattern capture"},
      {"string.find('a', '(a')", "error: t:1: unfinished capture"},
      {"string.find('a', '%fa')", "error: t:1: missing `[' after `%f' in pattern"},
      {"string.find('a', string.rep('(', 33))", "error: t:1: too many captures"},
      {"string.gsub('abc', 'b', '%1')", "error: t:1: invalid capture index"},
      {"string.gsub('abc', 'b', '%2')", "error: t:1: invalid capture index"},
      {"string.gsub('abc', 'b')", "error: t:1: bad argument #3 to `gsub' (string or function expected)"},
      {"string.gsub('abc', 'b', {})", "error: t:1: bad argument #3 to `gsub' (string or function expected)"},
  };
  EXPECT_CASES(cases);
}

// Each `a?` is a separate item that may have to be retried, so the depth of matching grows with
// the length of the pattern. The cases go from lengths that must still match to lengths that must
// end in an ordinary Lua error.
TEST(StringLib, DeepPatternsAreRefusedNotCrashing) {
  // refused only where the native stack would run out
  EXPECT_EQ("1, 2000", Eval("return string.find(string.rep('a', 5000), string.rep('a?', 2000))"));
  // Guards against a limit set too low: 20000 optional items must still match in full.
  EXPECT_EQ("1, 20000", Eval("return string.find(string.rep('a', 20000), string.rep('a?', 20000))"));
  EXPECT_EQ("error: t:1: pattern too complex",
            Eval("return string.find(string.rep('a', 1000000), string.rep('a?', 1000000))"));
  // With only 256 KiB given, a tenth of the previous pattern length is already expected to be
  // refused, so the limit has to follow the stack at hand and not a fixed count.
  EXPECT_EQ("error: t:1: pattern too complex",
            llibs::EvalOnStack(256 * 1024, "return string.find(string.rep('a', 100000), string.rep('a?', 100000))"));
  // Here the subject is long and the pattern short: the lazy item has to grow one character at a
  // time, 5000 in all, before `$` holds. This must not count as a complex pattern.
  EXPECT_EQ("1, 5000", Eval("return string.find(string.rep('a', 5000), '.-$')"));
  EXPECT_EQ("1, 20000", Eval("return string.find(string.rep('a', 20000), 'a*')"));
}

// An empty pattern matches before each character and once at the end, so 'abc' gives four
// replacements. With '%a*' on 'one two', the space and the end of the subject each add an empty
// match, hence the two empty brackets. An empty subject still yields one match for '.*'.
TEST(StringLib, GsubAndGfind) {
  // gsub returns the text and the count, but a call that is not last in the list is cut to its
  // text, so only the final count shows. A callback that returns nothing deletes the match, which
  // is still counted: 'a b' becomes a single space with 2. An anchored pattern is tried once only,
  // so 'aaa' becomes "xaa".
  const Case cases[] = {
      {"return string.gsub('hello world', '(o)', '[%1]')", "\"hell[o] w[o]rld\", 2"},
      {"return string.gsub('hello world', 'o', 'O', 1)", "\"hellO world\", 1"},
      {"return string.gsub('abc', '', '-')", "\"-a-b-c-\", 4"},
      {"return string.gsub('abc', '^a', 'x'), string.gsub('aaa', '^a', 'x')", "\"xbc\", \"xaa\", 1"},
      {"return string.gsub('a b', '%w', function(w) return w .. w end)", "\"aa bb\", 2"},
      {"return string.gsub('a b', '%w', function(w) end)", "\" \", 2"},
      {"return string.gsub('a=1, b=2', '(%w+)=(%w+)', '%2=%1')", "\"1=a, 2=b\", 2"},
      {"return string.gsub('50%', '%%', ' percent'), string.gsub('x', 'x', '%%')", "\"50 percent\", \"%\", 1"},
      {"return string.gsub('abc', 'b', 5)", "\"a5c\", 1"},
      {"local s = '' for k, v in string.gfind('a=1, b=2', '(%w+)=(%w+)') do s = s .. k .. v end return s",
       "\"a1b2\""},
      {"local n = 0 for w in string.gfind('', '.*') do n = n + 1 end return n", "1"},
      {"local s = '' for w in string.gfind('one two', '%a*') do s = s .. '[' .. w .. ']' end return s",
       "\"[one][][two][]\""},
      {"string.gfind('x')", "error: t:1: bad argument #2 to `gfind' (string expected, got no value)"},
  };
  EXPECT_CASES(cases);
}

// Integer conversions cut toward zero, so 42.9 prints as 42 and -3.7 as -3. The text of a `%c`
// item ends at its first zero byte: `%3c` of 0 keeps the two padding spaces in front of it, `%-3c`
// keeps nothing, and 256 wraps to 0 and so gives an empty string.
TEST(StringLib, Format) {
  // Width and precision may have two digits each, and the flags are limited as well: 20 flag
  // characters are refused, 13 are accepted. The largest number output is 1e308 with 99 decimals,
  // 309 digits plus the point plus 99, or 409 characters, far beyond the width of 99, so the width
  // changes nothing.
  const Case cases[] = {
      {"return string.format('%5.2f|%d|%x|%X|%o', 3.14159, 42.9, 255, 255, 8)", "\" 3.14|42|ff|FF|10\""},
      {"return string.format('%x', -1), string.format('%u', 4294967295)", "\"ffffffff\", \"4294967295\""},
      {"return string.format('%-5s|%5s|%.2s', 'ab', 'cd', 'xyz')", "\"ab   |   cd|xy\""},
      {"return string.format('%c%c', 72, 0), string.format('%i', -3.7)", "\"H\", \"-3\""},
      {"return string.format('a%cb|%3c|%-3c|', 0, 0, 0), string.format('%c', 256)", "\"ab|  ||\", \"\""},
      {"return string.format('%e', 12345.678), string.format('%g', 0.0001), string.format('%G', 1e20)",
       "\"1.234568e+04\", \"0.0001\", \"1E+20\""},
      {"return string.format('%q', 'a\\nb\"c\\\\\\0')", "\"\\x22a\\x5C\\x0Ab\\x5C\\x22c\\x5C\\x5C\\x5C000\\x22\""},
      {"return string.format('%s', string.rep('x', 150)) == string.rep('x', 150)", "true"},
      {"return string.format('%%|%s|%d', 1, '2')", "\"%|1|2\""},
      {"return string.format('no items')", "\"no items\""},
      {"string.format('%d', 'x')", "error: t:1: bad argument #2 to `format' (number expected, got string)"},
      {"string.format('%d')", "error: t:1: bad argument #2 to `format' (number expected, got no value)"},
      {"string.format('%y', 1)", "error: t:1: invalid option to `format'"},
      {"string.format('%', 1)", "error: t:1: invalid option to `format'"},
      {"string.format('%1$d', 1)", "error: t:1: obsolete option (d$) to `format'"},
      {"string.format('%123d', 1)", "error: t:1: invalid format (width or precision too long)"},
      {"string.format('%1.123f', 1)", "error: t:1: invalid format (width or precision too long)"},
      {"string.format('%-+ #0-+ #0-+ #0-+ #0d', 1)", "error: t:1: invalid format (too long)"},
      {"return string.format('%99.99f', 1e308) == string.format('%.99f', 1e308)", "true"},
      {"return string.format('%-+ #0-+ #0-+ 99.99x', 255) == string.format('%-#99.99x', 255)", "true"},
  };
  EXPECT_CASES(cases);
}

// `%b` plus a letter writes raw little-endian bytes: 0x1234 as `%bw` gives 0x34, which prints as
// 4, then 0x12. Larger values keep their low bits, so 4294967297.9 is cut to 2^32 + 1 and stored
// as 1. A `>` in front is plain text here and does not switch the byte order as it does in pack.
TEST(StringLib, FormatAdditions) {
  // `%B` takes nil as false and ignores a width, as does `%-8bb`. `%Q` writes a quoted literal,
  // with two hexadecimal digits for bytes and four, behind an L prefix, for wide characters. `%bz`
  // writes nothing but still uses up its argument, so the following `%d` prints 2.
  const Case cases[] = {
      {"return string.format('%B|%B|%B', true, false, nil), string.format('%5B', true)",
       "\"true|false|false\", \"true\""},
      {"string.format('%B', 1)", "error: t:1: bad argument #2 to `format' (boolean expected, got number)"},
      {"return string.format('%Q', L\"\\n\\x263A\")", "\"L\\x22\\x5Cn\\x5Cx263a\\x22\""},
      {"return string.format('%Q', L\"a\\\"\\\\\\x7F\\xE9\")", "\"L\\x22a\\x5C\\x22\\x5C\\x5C\\x5Cx007f\\x5Cx00e9\\x22\""},
      {"return string.format('%Q', 'a\\7\\8\\9\\10\\11\\12\\13\\200')",
       "\"\\x22a\\x5Ca\\x5Cb\\x5Ct\\x5Cn\\x5Cv\\x5Cf\\x5Cr\\x5Cxc8\\x22\""},
      {"return string.format('%Q', 12)", "\"\\x2212\\x22\""},
      {"return string.format('%Q', {})", "error: t:1: bad argument #2 to `format' (string expected, got table)"},
      {"return string.format('%bd', 1), string.format('%bd', -2)", "\"\\x01\\x00\\x00\\x00\", \"\\xFE\\xFF\\xFF\\xFF\""},
      {"return string.format('%bw%bb', 0x1234, 0x1FF), string.format('%bd', 4294967297.9)",
       "\"4\\x12\\xFF\", \"\\x01\\x00\\x00\\x00\""},
      {"return string.format('%bF', 1), string.format('%bf', 1)",
       "\"\\x00\\x00\\x00\\x00\\x00\\x00\\xF0?\", \"\\x00\\x00\\x80?\""},
      {"return string.format('[%bz]%d', 1, 2), string.format('%-8bb', 65)", "\"[]2\", \"A\""},
      {"string.format('%bd', 'x')", "error: t:1: bad argument #2 to `format' (number expected, got string)"},
      {"return string.format('%b', 1)", "\"\""},
      {"return string.format('>%bd', 1)", "\">\\x01\\x00\\x00\\x00\""},
  };
  EXPECT_CASES(cases);
}

// `@width:fill ... @` pads with the fill byte, or zero, and never cuts: three bytes in a group of
// 2 stay three. The width is measured over the whole output, so in '@3:1b@b@5:2b@' the last group
// adds no fill, as 7, two fill bytes, 8 and 9 already make five.
TEST(StringLib, Pack) {
  // The length prefix is one byte for p, two for P and four for a. After w it counts characters,
  // not bytes: L"hi" gets a 2 before its four bytes. A count repeats the code, each time taking a
  // new argument, and a count of 0 acts as 1. Without an order mark, 258 = 0x0102 comes out as 02
  // 01, like `<`.
  const Case cases[] = {
      {"return string.pack('>H', 258), string.pack('<H', 258), string.pack('H', 258)",
       "\"\\x01\\x02\", \"\\x02\\x01\", \"\\x02\\x01\""},
      {"return string.pack('@4:32b@', 65)", "\"A   \""},
      {"return string.pack('@4b@', 65), string.pack('@2bbb@', 1, 2, 3)",
       "\"A\\x00\\x00\\x00\", \"\\x01\\x02\\x03\""},
      {"return string.pack('@3:1b@b@5:2b@', 7, 8, 9)", "\"\\x07\\x01\\x01\\x08\\x09\""},
      {"return string.len(string.pack('wz', L\"ab\")), string.pack('wz', L\"ab\")", "6, \"a\\x00b\\x00\\x00\\x00\""},
      {"return string.pack('>wA', L\"\\x263A\"), string.pack('wA', L\"\\x263A\")", "\"&:\", \":&\""},
      {"return string.pack('b c h', 255.9, -1, -2)", "\"\\xFF\\xFF\\xFE\\xFF\""},
      {"return string.pack('>i', -2), string.pack('>I', 4294967295), string.pack('L', 1)",
       "\"\\xFF\\xFF\\xFF\\xFE\", \"\\xFF\\xFF\\xFF\\xFF\", \"\\x01\\x00\\x00\\x00\""},
      {"return string.pack('>d', 1), string.pack('f', 1), string.pack('n', 0)",
       "\"?\\xF0\\x00\\x00\\x00\\x00\\x00\\x00\", \"\\x00\\x00\\x80?\", \"\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\""},
      {"return string.pack('BB', true, false)", "\"\\x01\\x00\""},
      {"string.pack('B', 1)", "error: t:1: expected a boolean"},
      {"return string.pack('A z', 'ab', 'c'), string.pack('p', 'xy'), string.pack('>P', 'x'), string.pack('a', 'x')",
       "\"abc\\x00\", \"\\x02xy\", \"\\x00\\x01x\", \"\\x01\\x00\\x00\\x00x\""},
      {"return string.pack('wp', L\"hi\"), string.pack('>wa', L\"h\")",
       "\"\\x02h\\x00i\\x00\", \"\\x00\\x00\\x00\\x01\\x00h\""},
      {"return string.pack('b3', 1, 2, 3), string.pack('b0', 4), string.pack('A2', 'x', 'y')",
       "\"\\x01\\x02\\x03\", \"\\x04\", \"xy\""},
      {"return string.pack(' , <>=b', 1), string.pack('bw', 1), string.pack('')", "\"\\x01\", \"\\x01\", \"\""},
      {"string.pack('q', 1)", "error: t:1: bad argument #1 to `pack' (bad code `q')"},
      {"string.pack('b')", "error: t:1: bad argument #2 to `pack' (number expected, got no value)"},
      {"string.pack('wA', 'x')", "error: t:1: bad argument #2 to `pack' (wstring expected, got string)"},
      {"return string.pack('wA', 12)", "\"1\\x002\\x00\""},
  };
  EXPECT_CASES(cases);
}

// The first result is the position after the last item read, so 'iIlL' over 16 bytes returns 17
// and '>dfn' over 8 + 4 + 8 returns 21. An item that does not fit ends the read without an error:
// 'b3' on two bytes gives 3, 1, 2.
TEST(StringLib, Unpack) {
  // Unlike in pack, a count after A is a length in characters, so 'wA2' reads four bytes. When a
  // prefixed string is cut short its prefix is not consumed either: '\9xy' stays at position 1. A
  // z needs its terminator and skips it, so 'abc' alone yields nothing. The `@` groups of pack are
  // refused.
  const Case cases[] = {
      {"return string.unpack('\\2\\1', 'H')", "3, 258"},
      {"return string.unpack('\\2\\1', 'i')", "1"},
      {"return string.unpack('\\1\\2', '>H')", "3, 258"},
      {"return string.unpack('\\255\\255', 'h')", "3, -1"},
      {"return string.unpack('\\255\\255', 'bc')", "3, 255, -1"},
      {"return string.unpack(string.pack('iIlL', -5, 4294967295, 7, 8), 'iIlL')", "17, -5, 4294967295, 7, 8"},
      {"return string.unpack(string.pack('>dfn', 1.5, 0.25, -3), '>dfn')", "21, 1.5, 0.25, -3"},
      {"return string.unpack('\\1\\0\\7', 'BBB')", "4, true, false, true"},
      {"return string.unpack('abc\\0de\\0', 'zz')", "8, \"abc\", \"de\""},
      {"return string.unpack('abc', 'z')", "1"},
      {"return string.unpack('\\2xyz', 'p')", "4, \"xy\""},
      {"return string.unpack('\\0\\2xy', '>P')", "5, \"xy\""},
      {"return string.unpack('\\1\\0\\0\\0q', 'a')", "6, \"q\""},
      {"return string.unpack('\\9xy', 'p')", "1"},
      {"return string.unpack('abcdef', 'A2A3')", "6, \"ab\", \"cde\""},
      {"return string.unpack('abcdef', 'A2', 3)", "5, \"cd\""},
      {"return string.unpack('ab', 'A5')", "1"},
      {"return string.unpack('a\\0b\\0\\0\\0', 'wz')", "7, L\"ab\""},
      {"return string.unpack('\\0a\\0b', '>wA2')", "5, L\"ab\""},
      {"return string.unpack(':&', 'wA')", "3, L\"\\u263A\""},
      {"return string.unpack('\\2a\\0b\\0', 'wp')", "6, L\"ab\""},
      {"return string.unpack('\\1\\2\\3', 'b3')", "4, 1, 2, 3"},
      {"return string.unpack('\\1\\2', 'b3')", "3, 1, 2"},
      {"return string.unpack('', 'b'), string.unpack('x', 'b', 5)", "1, 5"},
      {"string.unpack('x', '@')", "error: t:1: bad argument #1 to `unpack' (bad code `@')"},
      {"string.unpack('x', 'q')", "error: t:1: bad argument #1 to `unpack' (bad code `q')"},
  };
  EXPECT_CASES(cases);
}

// Resolves the escapes in a string, writing bytes when the second argument is 0 and two-byte
// little-endian characters when it is 1. Four backslashes in these sources leave a single one for
// lualex to see.
TEST(StringLib, LuaLex) {
  // Hexadecimal escapes take up to two digits for bytes and four for wide output, so \x263A gives
  // 0x3A 0x26 in wide form, but 0x26 followed by the plain text 3A as bytes. Decimal escapes take
  // at most three digits: \0669 is B and then 9, and \300 wraps to 300 - 256 = 44, a comma. A
  // backslash at the end becomes a zero character.
  const Case cases[] = {
      {"return string.lualex('\\\\x41', 0), string.lualex('\\\\x41', 1)", "\"A\", \"A\\x00\""},
      {"return string.lualex('a\\\\nb\\\\t', 0)", "\"a\\x0Ab\\x09\""},
      {"return string.lualex('\\\\a\\\\b\\\\f\\\\r\\\\v', 0)", "\"\\x07\\x08\\x0C\\x0D\\x0B\""},
      {"return string.lualex('\\\\x263A', 1), string.lualex('\\\\x263A', 0)", "\":&\", \"&3A\""},
      {"return string.lualex('\\\\xg', 0), string.lualex('\\\\x', 0)", "\"xg\", \"x\""},
      {"return string.lualex('\\\\65\\\\0669\\\\300', 0)", "\"AB9,\""},
      {"return string.lualex('\\\\\\\\\\\\\"\\\\q', 0)", "\"\\x5C\\x22q\""},
      {"return string.lualex('ab\\\\', 0), string.lualex('a\\\\', 1)", "\"ab\\x00\", \"a\\x00\\x00\\x00\""},
      {"return string.lualex('', 0), string.lualex('\\\\xff', 1), string.lualex('\\\\xFFFF', 1)",
       "\"\", \"\\xFF\\x00\", \"\\xFF\\xFF\""},
      {"string.lualex('x')", "error: t:1: bad argument #2 to `lualex' (number expected, got no value)"},
  };
  EXPECT_CASES(cases);
}

// Only a Lua function without upvalues can be dumped. `print` is a C function and the third case
// captures the local x, so both are refused with the same message, while a non-function already
// fails the argument check.
TEST(StringLib, Dump) {
  const Case cases[] = {
      {"local f = loadstring(string.dump(function(a) return a * 2 end)) return f(21)", "42"},
      {"string.dump(print)", "error: t:1: unable to dump given function"},
      {"local x = 1 string.dump(function() return x end)", "error: t:1: unable to dump given function"},
      {"string.dump(1)", "error: t:1: bad argument #1 to `dump' (function expected, got number)"},
  };
  EXPECT_CASES(cases);
}

}  // namespace
