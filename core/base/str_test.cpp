/*
 * Pins down the observable contract of str, the UTF-8 and UTF-16 helpers and the collation hook.
 * Table tests run rows of input and expected result through a single call, while the sharing tests
 * compare Rep() and RefCount() to see when a buffer is really copied. The collation result is
 * remembered between comparisons, so tests that switch the library folder call
 * ResetCollationForTesting before the first comparison and again at the end. One collation test
 * also runs a copy of this program as a child process, because that lookup depends on the folder
 * the program sits in.
 */
#include "core/base/str.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "harness/test_env.h"
#include "platform/platform.h"

namespace {

// The three empty forms differ inside: the default constructor leaves rep_ null, whereas a null C
// string gets a buffer of 16 bytes (see CapacityRules). Comparison must not let that difference
// show.
TEST(Str, NullAndEmptyCompareEqualAndBelowText) {
  str null;
  str empty("");
  str fromNull(static_cast<const char*>(nullptr));
  str a("a");
  EXPECT_EQ(null.Compare(empty), 0);
  EXPECT_EQ(empty.Compare(fromNull), 0);
  EXPECT_TRUE(null == empty);
  EXPECT_TRUE(null < a);
  EXPECT_TRUE(empty < a);
  EXPECT_TRUE(a > null);
  EXPECT_STREQ(null.CStr(), "");
  EXPECT_EQ(null.Length(), 0);
}

// Sizes count the terminator. Concatenation allocates the exact need but at least 16: 10 + 5 + 1 =
// 16, 10 + 6 + 1 = 17, and 13 + 1 + 1 = 15 is raised to 16.
TEST(Str, CapacityRules) {
  EXPECT_EQ(str("abc").Capacity(), 4);                       // exact for C strings
  EXPECT_EQ(str(static_cast<const char*>(nullptr)).Capacity(), 16);
  EXPECT_EQ(str("abcdef", 3u).Capacity(), 16);               // short buffer copies
  EXPECT_EQ(str(std::string(20, 'x')).Capacity(), 21);
  EXPECT_EQ((str("abc") + str("def")).Capacity(), 16);
  EXPECT_EQ((str(std::string(10, 'x')) + str(std::string(5, 'y'))).Capacity(), 16);
  EXPECT_EQ((str(std::string(10, 'x')) + str(std::string(6, 'y'))).Capacity(), 17);
  EXPECT_EQ((str(std::string(13, 'x')) + 'c').Capacity(), 16);
  EXPECT_EQ((str(std::string(14, 'x')) + 'c').Capacity(), 16);
  EXPECT_EQ((str(std::string(15, 'x')) + 'c').Capacity(), 17);
  str r("abc");
  // The minimum of 16 holds here too, so a request that the 4-byte buffer already meets still
  // enlarges it. Above the minimum the number is taken as it is: 100 gives 100 bytes, room for 99
  // characters and the terminator.
  r.Reserve(4);
  EXPECT_EQ(r.Capacity(), 16);
  r.Reserve(100);
  EXPECT_EQ(r.Capacity(), 100);
  EXPECT_STREQ(r.CStr(), "abc");
}

TEST(Str, CopiesShareAndChangesUnshare) {
  str a("hello");
  str b(a);
  EXPECT_EQ(a.Rep(), b.Rep());
  EXPECT_EQ(a.RefCount(), 2);
  // The append must leave the shared representation to a alone, which is why a's count drops back
  // to 1 below.
  b += " world";
  EXPECT_STREQ(a.CStr(), "hello");
  EXPECT_STREQ(b.CStr(), "hello world");
  EXPECT_EQ(a.RefCount(), 1);

  str c = a;
  c.ToLower();
  c.Replace("l", "L", str::kAll);
  EXPECT_STREQ(a.CStr(), "hello");
  EXPECT_STREQ(c.CStr(), "heLLo");
  str d = a;
  d.Erase(0, 1);
  // After the erase d is "ello". Writing one byte without a terminator replaces only the 'e'; with
  // a terminator the text would end after "J".
  d.Write(0, "J", 1, false);
  EXPECT_STREQ(a.CStr(), "hello");
  EXPECT_STREQ(d.CStr(), "Jllo");
}

TEST(Str, SelfAssignmentAndSelfAppend) {
  str a("abc");
  const StrRep* rep = a.Rep();
  str& ref = a;
  // a holds the only reference, so releasing the old representation before taking the new one
  // would free the text being assigned. The unchanged Rep() shows that nothing was reallocated.
  a = ref;
  EXPECT_EQ(a.Rep(), rep);
  EXPECT_STREQ(a.CStr(), "abc");
  // The source is the buffer that has to grow, from 4 bytes to at least 7, so the append must not
  // read through a pointer that the growth has made stale.
  a += a;
  EXPECT_STREQ(a.CStr(), "abcabc");
  // The pointer aims at the second "abc" of "abcabc". The bytes have to be copied before the old
  // buffer is released or overwritten.
  a = a.CStr() + 3;  // C string pointing into its own buffer
  EXPECT_STREQ(a.CStr(), "abc");
  a.Append(a.CStr(), 2);
  EXPECT_STREQ(a.CStr(), "abcab");
}

TEST(Str, AtAndNumbers) {
  str a("42abc");
  EXPECT_EQ(a.At(0), '4');
  EXPECT_EQ(a.At(5), 0);
  // The cast gives the largest unsigned index. Indexes at or past the length read as 0, so callers
  // can probe beyond the end.
  EXPECT_EQ(a.At(static_cast<unsigned>(-1)), 0);
  EXPECT_EQ(a.ToInt(), 42);
  EXPECT_EQ(str("abc").ToInt(), 0);
  EXPECT_EQ(str().ToInt(), 0);
  EXPECT_FLOAT_EQ(str("2.5x").ToFloat(), 2.5f);
  EXPECT_FLOAT_EQ(str().ToFloat(), 0.0f);
}

struct FindCase {
  const char* text;
  const char* needle;
  int flags;
  int start;
  int expected;
};

TEST(Str, FindTable) {
  // Searching backwards, the first candidate is length - needle length - start. For "abcabc" and
  // "abc", start 0 gives 3, a match; start 1 gives 2 and the search walks down to 0; start 4 gives
  // -1, so there is no candidate. A negative start finds nothing instead of being clamped to 0,
  // and an empty text has no match even for an empty needle.
  const FindCase cases[] = {
      {"abc", "c", str::kBackwards, 0, 2},
      {"abc", "c", 0, 3, -1},
      {"abc", "b", 0, 0, 1},
      {"abcabc", "abc", 0, 1, 3},
      {"abcabc", "abc", str::kBackwards, 0, 3},
      {"abcabc", "abc", str::kBackwards, 1, 0},
      {"abcabc", "abc", str::kBackwards, 4, -1},
      {"ABC", "b", 0, 0, -1},
      {"ABC", "b", str::kIgnoreCase, 0, 1},
      {"abc", "", 0, 1, 1},                 // empty text matches at the first candidate
      {"abc", "", str::kBackwards, 0, 3},
      {"", "a", 0, 0, -1},
      {"", "", 0, 0, -1},
      {"abc", "abcd", 0, 0, -1},
      {"abc", "a", 0, -1, -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(str(c.text).Find(c.needle, c.flags, c.start), c.expected)
        << c.text << " / " << c.needle << " flags " << c.flags << " start " << c.start;
  }
  EXPECT_EQ(str("abca").FindChar('a', str::kBackwards, 0), 3);
  // The same backward count applies to characters: 4 - 1 - 1 = 2 skips the last 'a' and the walk
  // ends at 0.
  EXPECT_EQ(str("abca").FindChar('a', str::kBackwards, 1), 0);
  EXPECT_EQ(str("abca").FindChar('a', 0, 1), 3);
  EXPECT_EQ(str("abca").FindChar('A', str::kIgnoreCase, 1), 3);
  EXPECT_EQ(str("abca").FindChar('z'), -1);
}

TEST(Str, SubstrAndErase) {
  // A count of -1 means the rest of the text, and a count that is too large is clipped to it. A
  // start outside the text, negative included, gives an empty result.
  EXPECT_STREQ(str("abc").Substr(1, -1).CStr(), "bc");
  EXPECT_STREQ(str("abc").Substr(5, 2).CStr(), "");
  EXPECT_STREQ(str("abc").Substr(1, 0).CStr(), "");
  EXPECT_STREQ(str("abc").Substr(1, 100).CStr(), "bc");
  EXPECT_STREQ(str("abc").Substr(-1, 2).CStr(), "");

  struct EraseCase {
    int start, count;
    const char* expected;
  };
  // A start at or past the length (4 or 9 here) leaves the text alone. Count 0 erases nothing,
  // while -1 erases to the end.
  const EraseCase cases[] = {{1, 1, "acd"}, {1, -1, "a"}, {1, 100, "a"}, {4, 1, "abcd"},
                             {9, 1, "abcd"}, {0, 0, "abcd"}, {0, 4, ""}};
  for (const auto& c : cases) {
    str s("abcd");
    s.Erase(c.start, c.count);
    EXPECT_STREQ(s.CStr(), c.expected) << c.start << "," << c.count;
  }
}

TEST(Str, ReplaceTable) {
  struct Case {
    const char* text;
    const char* from;
    const char* to;
    int flags;
    int start;
    const char* expected;
  };
  // With kAll the search must resume behind the inserted text, or replacing "a" by "aa" would
  // never finish. An empty pattern changes nothing in "abc" but turns an empty text into the
  // replacement, although Find returns -1 for that pair. Without kAll a single match changes: the
  // first at or after start, or the last one with kBackwards.
  const Case cases[] = {
      {"a.b.c", ".", "::", 0, 0, "a::b.c"},
      {"a.b.c", ".", "::", str::kAll, 0, "a::b::c"},
      {"aaa", "a", "aa", str::kAll, 0, "aaaaaa"},  // resumes after the inserted text
      {"aaa", "aa", "", str::kAll, 0, "a"},
      {"xAx", "a", "b", str::kIgnoreCase, 0, "xbx"},
      {"a.b.c", ".", "-", 0, 2, "a.b-c"},
      {"a.b.c", ".", "-", str::kBackwards, 0, "a.b-c"},
      {"a.b.c", ".", "-", str::kBackwards | str::kAll, 0, "a-b-c"},
      {"abc", "", "x", str::kAll, 0, "abc"},
      {"", "", "x", 0, 0, "x"},
      {"abc", "z", "x", str::kAll, 0, "abc"},
  };
  for (const auto& c : cases) {
    str s(c.text);
    s.Replace(c.from, c.to, c.flags, c.start);
    EXPECT_STREQ(s.CStr(), c.expected) << c.text << " " << c.from << "->" << c.to;
  }
}

TEST(Str, WriteGrowsByDoublingAndTerminates) {
  str s("abcd");
  // Position -1 resolves to the length 4, so the result is 4 + 4 = 8. Nine bytes are needed with
  // the terminator, more than the 5 that the exact C string constructor allocated.
  EXPECT_EQ(s.Write(-1, "efgh", 4, true), 8);
  EXPECT_STREQ(s.CStr(), "abcdefgh");
  EXPECT_EQ(s.Capacity(), 10);  // 5 doubled once
  EXPECT_EQ(s.Write(2, "XY", 2, false), 4);
  EXPECT_STREQ(s.CStr(), "abXYefgh");  // the rest stays without a terminator
  // The terminator lands at index 3 and cuts off the "Yefgh" left from the previous write.
  EXPECT_EQ(s.Write(2, "Z", 1, true), 3);
  EXPECT_STREQ(s.CStr(), "abZ");
  std::string big(1000, 'q');
  str t;
  int pos = 0;
  // Each call continues at the position the last one returned. t starts without a representation,
  // so its capacity is 0, a size that doubling alone could not raise.
  for (int i = 0; i < 10; ++i) pos = t.Write(pos, big.data(), 100, true);
  EXPECT_EQ(t.Length(), 1000);
  EXPECT_EQ(t.ToStdString(), big);
}

TEST(Str, PlusAndAppendOperators) {
  str a("ab");
  EXPECT_STREQ((a + "cd").CStr(), "abcd");
  EXPECT_STREQ(("x" + a).CStr(), "xab");
  EXPECT_STREQ((a + 'c').CStr(), "abc");
  a += 'c';
  a += "de";
  a += str("f");
  // Only the first two of the four bytes are taken, so the text ends in "gh".
  a.Append("ghij", 2);
  EXPECT_STREQ(a.CStr(), "abcdefgh");
  a.AssignEmpty();
  EXPECT_TRUE(a.IsEmpty());
  a.Assign("xyz", 2);
  EXPECT_STREQ(a.CStr(), "xy");
}

TEST(Str, FormatShortAndLong) {
  EXPECT_STREQ(str::Format("%d-%s", 7, "x").CStr(), "7-x");
  std::string longText(5000, 'z');
  // The result is 5000 characters plus two brackets. Checking the last index, 5001, shows that
  // long output is not cut short.
  str f = str::Format("[%s]", longText.c_str());
  EXPECT_EQ(f.Length(), 5002);
  EXPECT_EQ(f.At(0), '[');
  EXPECT_EQ(f.At(5001), ']');
  str g;
  // Width 5 with zero padding and one decimal: "3.1" is filled up to "003.1".
  g.SetFormat("%05.1f", 3.14159);
  EXPECT_STREQ(g.CStr(), "003.1");
}

TEST(Str, ByteOrderWithoutCollation) {
  ResetCollationForTesting();
  // A fresh folder holds no library, which forces the byte order. The reset above is needed
  // because an earlier comparison may already have settled the lookup.
  platform::SetLibraryFolderForTesting(tbtest::MakeTempDir("nolib"));
  EXPECT_LT(str("abc").Compare("abd"), 0);
  EXPECT_GT(str("b").Compare("abc"), 0);
  EXPECT_LT(str("ab").Compare("abc"), 0);
  // 0xC3 is 195 as an unsigned byte and sorts above 'z' (122). As a signed char it would be
  // negative and sort below.
  EXPECT_GT(str("\xC3\xA9").Compare("z"), 0);  // unsigned bytes
  EXPECT_EQ(str("abc").Compare(str("abc")), 0);
  platform::SetLibraryFolderForTesting("");
  ResetCollationForTesting();
}

// --- UTF-8 ---------------------------------------------------------------------------------

TEST(Utf8, SequenceLengthAndLength) {
  EXPECT_EQ(Utf8SequenceLength(""), 0);
  EXPECT_EQ(Utf8SequenceLength("a"), 1);
  // A stray continuation byte counts as a sequence of one, so a walk over malformed text still
  // moves forward. 0xFF is no valid lead byte but falls in the range from 0xF0 up.
  EXPECT_EQ(Utf8SequenceLength("\x80"), 1);
  EXPECT_EQ(Utf8SequenceLength("\xC3"), 2);
  EXPECT_EQ(Utf8SequenceLength("\xE2"), 3);
  EXPECT_EQ(Utf8SequenceLength("\xF0"), 4);
  EXPECT_EQ(Utf8SequenceLength("\xFF"), 4);

  EXPECT_EQ(Utf8Length("a\xC3\xA9\xE2\x82\xAC"), 3);
  EXPECT_EQ(Utf8Length(""), 0);
  EXPECT_EQ(Utf8Length(nullptr), 0);
  EXPECT_EQ(Utf8Length("\x80\x80"), 2);
}

TEST(Utf8, CutSequenceNeverPassesTheTerminator) {
  // Each buffer holds a cut sequence, its terminator, then bytes that must not be counted.
  const char cut4[] = {'a', '\xF0', '\x9F', '\0', 'x', 'x', 'x', '\0'};
  const char cut3[] = {'\xE2', '\0', 'y', 'y', '\0'};
  const char cut2[] = {'b', '\xC3', '\0', 'z', '\0'};
  // 0xF0 at index 1 claims four bytes, which would carry the walk to index 5, past the terminator
  // at 3. The cut sequence counts as one character, and with 'a' that makes 2.
  EXPECT_EQ(Utf8Length(cut4), 2);
  EXPECT_EQ(Utf8Length(cut3), 1);
  EXPECT_EQ(Utf8Length(cut2), 2);
  EXPECT_EQ(Utf8Decode(cut3), 0u);
  EXPECT_EQ(Utf8Decode(cut4 + 1), 0u);
  // At the very end of a heap block (the sanitizer build sees any overrun).
  std::vector<char> tail = {'\xF0', '\0'};
  EXPECT_EQ(Utf8Length(tail.data()), 1);
  EXPECT_EQ(Utf8Decode(tail.data()), 0u);
}

TEST(Utf8, DecodeTable) {
  struct Case {
    const char* bytes;
    uint32_t cp;
  };
  // 0 stands for both the empty text and a malformed sequence, so callers can't tell them apart by
  // the result. The over-long pair C1 BF gives (1 << 6) | 0x3F = 0x7F. The literal "\xC3" "A" is
  // split because A is a hex digit and would otherwise join the escape.
  const Case cases[] = {
      {"A", 0x41},         {"\xC3\xA9", 0xE9}, {"\xE2\x82\xAC", 0x20AC},
      {"\xF0\x9F\x98\x80", 0x1F600},           {"\x80", 0},   {"\xBF", 0},
      {"\xC3" "A", 0},     {"", 0},            {"\xC0\x80", 0},  // over-long NUL reads as 0
      {"\xC1\xBF", 0x7F},  // over-long forms are accepted
  };
  for (const auto& c : cases) EXPECT_EQ(Utf8Decode(c.bytes), c.cp) << c.bytes;
}

TEST(Utf8, EncodeTable) {
  struct Case {
    uint32_t cp;
    int n;
    const char* bytes;
  };
  const Case cases[] = {{0x41, 1, "A"},
                        {0xE9, 2, "\xC3\xA9"},
                        {0x20AC, 3, "\xE2\x82\xAC"},
                        {0x1F600, 4, "\xF0\x9F\x98\x80"},
                        {0xD800, 3, "\xED\xA0\x80"},  // surrogates encode like others
                        {0xFEFF, 0, ""},
                        {0xFFFE, 0, ""},
                        {0xFFFF, 0, ""},
                        {0x110000, 0, ""}};
  for (const auto& c : cases) {
    // The filler shows whether the encoder touched the buffer: for a rejected code point the first
    // '#' must survive. Four bytes are the longest output, so the fifth is spare.
    char out[5] = {'#', '#', '#', '#', '#'};
    int n = Utf8Encode(c.cp, out);
    EXPECT_EQ(n, c.n) << std::hex << c.cp;
    EXPECT_EQ(std::string(out, static_cast<size_t>(n)), std::string(c.bytes));
    if (n == 0) {
      EXPECT_EQ(out[0], '#');
    }
  }
  EXPECT_STREQ(StrFromCodePoint(0x20AC).CStr(), "\xE2\x82\xAC");
  EXPECT_TRUE(StrFromCodePoint(0xFEFF).IsEmpty());
}

TEST(Utf8, WideConversionsRoundTrip) {
  str text("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
  const char16_t* wide = NarrowToWide(text);
  // U+1F600 needs a surrogate pair. 0x1F600 - 0x10000 = 0xF600; its upper bits 0x3D give 0xD83D
  // and its low ten bits 0x200 give 0xDE00. The final 0 is the terminator, which the loop checks
  // too.
  const char16_t expected[] = {u'a', 0xE9, 0x20AC, 0xD83D, 0xDE00, 0};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(wide[i], expected[i]) << i;
  // wide points into the shared conversion buffer, so it has to be used before the next
  // NarrowToWide call below.
  EXPECT_STREQ(WideToNarrow(wide).CStr(), text.CStr());
  const char16_t* empty = NarrowToWide(str());
  EXPECT_EQ(empty[0], 0);
  EXPECT_TRUE(WideToNarrow(nullptr).IsEmpty());
  // The buffer grows for longer texts.
  std::string longText(3000, 'x');
  EXPECT_EQ(platform::Utf16Length(NarrowToWide(str(longText))), 3000u);
}

// --- Collation library ---------------------------------------------------------------------

#ifdef TB_TEST_LIB_DIR
std::vector<std::string> MapOrder(const std::vector<const char*>& keys) {
  // The map sorts with operator<, which goes through Compare, so the key order reveals the
  // collation in force. The mapped values don't matter.
  std::map<str, int> m;
  for (const char* k : keys) m[str(k)] = 1;
  std::vector<std::string> out;
  for (const auto& kv : m) out.push_back(kv.first.CStr());
  return out;
}

TEST(Collation, LibraryChangesTheOrderOfStrMaps) {
  ResetCollationForTesting();
  platform::SetLibraryFolderForTesting(TB_TEST_LIB_DIR);
  std::vector<std::string> reversed = MapOrder({"apple", "cherry", "banana"});
  EXPECT_EQ(reversed, (std::vector<std::string>{"cherry", "banana", "apple"}));
  // Only the low byte of the library's result counts.
  EXPECT_LT(str("b").Compare("a"), 0);
  EXPECT_EQ(str("same").Compare(str("same")), 0);
  // An empty string is still below any text, whatever the library says.
  EXPECT_LT(str().Compare("a"), 0);

  // The library found above would otherwise stay in use, and the new folder would have no effect
  // on the order.
  ResetCollationForTesting();
  platform::SetLibraryFolderForTesting(tbtest::MakeTempDir("nolib"));
  EXPECT_EQ(MapOrder({"apple", "cherry", "banana"}),
            (std::vector<std::string>{"apple", "banana", "cherry"}));
  platform::SetLibraryFolderForTesting("");
  ResetCollationForTesting();
}

TEST(Collation, LibraryWithoutTheFunctionFallsBackToBytes) {
  // A file that is not a loadable library, under the expected name.
  std::string dir = tbtest::MakeTempDir("badlib");
  // This has to be an assertion: without the file the test would still pass, but only by repeating
  // the case of a missing library.
  ASSERT_TRUE(tbtest::WriteFile(dir + "/vnlocale.so", "not a library"));
  ResetCollationForTesting();
  platform::SetLibraryFolderForTesting(dir);
  EXPECT_LT(str("a").Compare("b"), 0);
  platform::SetLibraryFolderForTesting("");
  ResetCollationForTesting();
}

TEST(Collation, LibraryThatLacksTheFunctionIsFreed) {
  std::string path = std::string(TB_TEST_NOCOLLATE_LIB_DIR) + "/vnlocale.so";
  // Clears the count so that the value read below belongs to this test alone.
  unsetenv("TB_LOCALE_LOADS");
  ResetCollationForTesting();
  platform::SetLibraryFolderForTesting(TB_TEST_NOCOLLATE_LIB_DIR);
  // Building the map takes several comparisons and one more follows. The load count must still be
  // 1, so a failed lookup has to be remembered as well as a successful one.
  EXPECT_EQ(MapOrder({"apple", "cherry", "banana"}),
            (std::vector<std::string>{"apple", "banana", "cherry"}));
  EXPECT_LT(str("a").Compare("b"), 0);
  // It was loaded once, looked into and unloaded again.
  const char* loads = getenv("TB_LOCALE_LOADS");
  EXPECT_STREQ(loads ? loads : "0", "1");
  // RTLD_NOLOAD returns a handle only if the library is already in the process and never loads it.
  // A handle obtained this way adds a reference, hence the dlclose below.
  void* still = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  EXPECT_EQ(still, nullptr) << "the library stayed loaded";
  if (still) dlclose(still);
  platform::SetLibraryFolderForTesting("");
  ResetCollationForTesting();
  unsetenv("TB_LOCALE_LOADS");
}

// Runs a copy of this test program from a folder, with or without the library beside it.
int RunCopyBeside(bool withLibrary) {
  std::string dir = tbtest::MakeTempDir(withLibrary ? "withlib" : "without");
  std::string exe = dir + "/tb_core_tests";
  {
    // The inner scope closes both streams before the copy is run. Otherwise data could still be
    // unflushed, and Linux refuses to execute a file that is open for writing.
    std::ifstream in(platform::ExecutablePath(), std::ios::binary);
    std::ofstream out(exe, std::ios::binary);
    out << in.rdbuf();
  }
  // A file created through a stream has no execute permission.
  if (chmod(exe.c_str(), 0755) != 0) return -1;
  if (withLibrary) {
    std::ifstream in(std::string(TB_TEST_LIB_DIR) + "/vnlocale.so", std::ios::binary);
    std::ofstream out(dir + "/vnlocale.so", std::ios::binary);
    out << in.rdbuf();
  }
  // The variable is set for the child alone, and the filter limits the child to the CollationChild
  // tests, so it doesn't start further copies. Its output goes to out.txt in the same folder.
  std::string cmd = "TB_COLLATE_CHILD=" + std::string(withLibrary ? "reversed" : "bytes") + " '" +
                    exe + "' --gtest_filter=CollationChild.* > '" + dir + "/out.txt' 2>&1";
  int rc = system(cmd.c_str());
  unlink(exe.c_str());
  unlink((dir + "/vnlocale.so").c_str());
  // A child that was ended by a signal has no exit status and is reported as -1, which the caller
  // sees as a failure. A passing test run exits with 0.
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

TEST(Collation, ProgramFolderDecides) {
  EXPECT_EQ(RunCopyBeside(true), 0);
  EXPECT_EQ(RunCopyBeside(false), 0);
}

// Run only as the child of ProgramFolderDecides.
TEST(CollationChild, OrderMatchesTheProgramFolder) {
  const char* mode = getenv("TB_COLLATE_CHILD");
  if (!mode) GTEST_SKIP() << "child of Collation.ProgramFolderDecides only";
  // No folder is set here, unlike in the tests above, so the lookup depends on where this copy of
  // the program was placed.
  std::vector<std::string> order = MapOrder({"apple", "cherry", "banana"});
  if (std::string(mode) == "reversed") {
    EXPECT_EQ(order, (std::vector<std::string>{"cherry", "banana", "apple"}));
  } else {
    EXPECT_EQ(order, (std::vector<std::string>{"apple", "banana", "cherry"}));
  }
}
#endif

}  // namespace
