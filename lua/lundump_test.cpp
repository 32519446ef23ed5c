// Precompiled chunks: exact bytes, byte-swapped chunks, reading errors and round trips.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>

#include "lua/lcomp_test_util.h"
#include "lua/lopcodes.h"
#include "tests/harness/test_env.h"

namespace {

using lcomp::ChunkOf;

// Walks a chunk of this system's layout, optionally writing it with the other byte order,
// and notes where its items start.
class ChunkWalker {
 public:
  explicit ChunkWalker(const std::string& in, bool swap) : in_(in), swap_(swap) {}

  bool Walk() {
    // 14 bytes of signature, version, byte order and sizes, plus the 8 bytes of the test number.
    if (in_.size() < 22) return false;
    out_ = in_.substr(0, 14);
    // Byte 5 is the byte-order flag. It has to flip along with the data, or the reader would not
    // swap anything back.
    if (swap_) out_[5] = static_cast<char>(out_[5] ? 0 : 1);
    pos_ = 14;
    Item(8);  // test number
    return Function(0);
  }

  const std::string& out() const { return out_; }
  // Offsets of the named items of the main function ("code", "k0type", "lineDefined", ...).
  std::map<std::string, size_t> at;

 private:
  // Copies one value of n bytes and reverses it as a whole, so n must be the size of a single
  // value and not of an array.
  bool Item(size_t n) {
    if (pos_ + n > in_.size()) return false;
    std::string b = in_.substr(pos_, n);
    if (swap_) std::reverse(b.begin(), b.end());
    out_ += b;
    pos_ += n;
    return true;
  }
  int Int() {
    if (pos_ + 4 > in_.size()) return -1;
    int32_t v;
    // Read from the input and not from the output, so the count is usable here even while the copy
    // is written in the other order.
    memcpy(&v, in_.data() + pos_, 4);
    Item(4);
    return v;
  }
  bool Bytes(size_t n) {
    if (pos_ + n > in_.size()) return false;
    out_ += in_.substr(pos_, n);
    pos_ += n;
    return true;
  }
  // The count includes the trailing zero byte, and 0 stands for no string, in which case no bytes
  // follow. Single bytes have no order, so they are copied unchanged.
  bool String() {
    int n = Int();
    return n >= 0 && Bytes(static_cast<size_t>(n));
  }
  // Here the count is in 16-bit units, and each unit is reversed by itself.
  bool WString() {
    int n = Int();
    for (int i = 0; i < n; i++)
      if (!Item(2)) return false;
    return n >= 0;
  }
  // Must be called before the item is read, because it records the current position. Nested
  // functions are ignored, so the offsets describe the main function.
  void Mark(int depth, const std::string& name) {
    if (depth == 0 && !at.count(name)) at[name] = pos_;
  }
  // Has to read the fields in the same order as LoadFunction; a change to the format must be made
  // in both places, or the marks point at the wrong bytes.
  bool Function(int depth) {
    Mark(depth, "source");
    if (!String()) return false;
    Mark(depth, "lineDefined");
    Int();
    Mark(depth, "nups");
    // Four single bytes: upvalue count, parameter count, vararg flag and stack size. Tests reach
    // the later ones as "nups" + 1 to + 3.
    if (!Bytes(4)) return false;
    Mark(depth, "lines");
    int n = Int();
    for (int i = 0; i < n; i++) Int();
    Mark(depth, "locals");
    n = Int();
    for (int i = 0; i < n; i++) {
      if (!String()) return false;
      Int();
      Int();
    }
    Mark(depth, "upvalues");
    n = Int();
    for (int i = 0; i < n; i++)
      if (!String()) return false;
    Mark(depth, "constants");
    n = Int();
    for (int i = 0; i < n; i++) {
      Mark(depth, "k" + std::to_string(i) + "type");
      if (pos_ >= in_.size()) return false;
      int t = static_cast<unsigned char>(in_[pos_]);
      Bytes(1);
      Mark(depth, "k" + std::to_string(i));
      // The type byte decides how much follows: nothing for nil (0), 8 bytes for a number (3), and
      // a counted string for 4 and 9. Any other type stops the walk, as its length is unknown.
      bool ok = t == 0 || (t == 3 && Item(8)) || (t == 4 && String()) || (t == 9 && WString());
      if (!ok) return false;
    }
    Mark(depth, "functions");
    n = Int();
    for (int i = 0; i < n; i++) {
      if (depth == 0 && i == 0) at["f0"] = pos_;
      if (!Function(depth + 1)) return false;
    }
    Mark(depth, "code");
    n = Int();
    Mark(depth, "code0");
    for (int i = 0; i < n; i++)
      if (!Item(4)) return false;
    return true;
  }

  // A reference, so the chunk passed in must outlive the walker.
  const std::string& in_;
  bool swap_;
  std::string out_;
  size_t pos_ = 0;
};

std::string Swapped(const std::string& chunk) {
  ChunkWalker w(chunk, true);
  EXPECT_TRUE(w.Walk());
  return w.out();
}

std::map<std::string, size_t> Offsets(const std::string& chunk) {
  ChunkWalker w(chunk, false);
  EXPECT_TRUE(w.Walk());
  // Without swapping, the copy must equal the input. This shows that the walk covered the whole
  // chunk, so the offsets can be relied on.
  EXPECT_EQ(chunk, w.out());
  return w.at;
}

// Loads a chunk; "" when it loads, else the message.
std::string LoadError(const std::string& chunk, const char* name = "=chunk") {
  lcomp::State s;
  if (lcomp::Load(s.L, chunk, name) == 0) return "";
  // The message belongs to the Lua state, so it is copied into the returned string before s goes
  // out of scope.
  return lua_tostring(s.L, -1);
}

// Load failures come back as text with the prefix "error: ", so a test can compare results and
// failures in the same way.
std::string RunChunk(const std::string& chunk) {
  lcomp::State s;
  lcomp::OpenLibs(s.L);
  if (lcomp::Load(s.L, chunk, "=chunk") != 0) return "error: " + std::string(lua_tostring(s.L, -1));
  return lcomp::CallTop(s.L);
}

std::string ListingOfChunk(const std::string& chunk) {
  lcomp::State s;
  if (lcomp::Load(s.L, chunk, "=chunk") != 0) return "error: " + std::string(lua_tostring(s.L, -1));
  return luaU_listing(lcomp::TopProto(s.L));
}

// Overwrites four bytes in this machine's order, so it suits chunks that were not swapped.
void PutInt(std::string& chunk, size_t at, int32_t v) { memcpy(&chunk[at], &v, 4); }

// Combines numbers, a byte string, a wide string, two nested functions and an upvalue, so that one
// chunk has entries in its constant, function and upvalue-name tables.
const char* const kSample =
    "local t = {1, 2.5, 'three', L\"f\\x263Aur\", n = nil}\n"
    "local function add(a, b) return a + b end\n"
    "local up = 10\n"
    "local function addup(x) return x + up end\n"
    "return add(t[1], t[2]), t[3], t[4], addup(5), 0xff & 0x0f\n";

TEST(ChunkFormat, HeaderBytes) {
  std::string c = ChunkOf("return 1");
  ASSERT_GE(c.size(), 22u);
  // Signature, version 5.0, byte order 1, then the eight sizes in the order in which LoadHeader
  // tests them: int, size_t, Instruction, OP, A, B, C and number.
  const unsigned char expected[14] = {0x1B, 'L', 'u', 'a', 0x50, 0x01, 4, 4, 4, 6, 8, 9, 9, 8};
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(expected), 14), c.substr(0, 14));
  // the test number 31415926.535897933 as a little-endian double
  EXPECT_EQ(std::string("\xB6\x09\x93\x68\xE7\xF5\x7D\x41", 8), c.substr(14, 8));
}

TEST(ChunkFormat, MainFunctionRecord) {
  std::string c = ChunkOf("return 1", "=src");
  auto at = Offsets(c);
  // source "=src" with its zero byte, then line defined 0
  EXPECT_EQ(std::string("\x05\x00\x00\x00=src\x00", 9), c.substr(at["source"], 9));
  EXPECT_EQ(std::string(4, '\0'), c.substr(at["lineDefined"], 4));
  // no upvalues, no parameters, not vararg, 2 stack slots
  EXPECT_EQ(std::string("\x00\x00\x00\x02", 4), c.substr(at["nups"], 4));
}

TEST(ChunkFormat, WideConstantBytes) {
  std::string c = ChunkOf("return L\"ab\"");
  auto at = Offsets(c);
  // Type 9, a count of 3 units with the zero unit included, then 'a', 'b' and zero at two bytes
  // each: 1 + 4 + 6 = 11 bytes.
  EXPECT_EQ(std::string("\x09\x03\x00\x00\x00\x61\x00\x62\x00\x00\x00", 11), c.substr(at["k0type"], 11));
}

TEST(ChunkFormat, NestedFunctionHasNoSource) {
  std::string c = ChunkOf("local function f() end");
  auto at = Offsets(c);
  // A source of size 0 is read as NULL, and LoadFunction then puts the parent's source in its
  // place.
  EXPECT_EQ(std::string(4, '\0'), c.substr(at["f0"], 4));
  // its errors name the parent's source
  EXPECT_EQ("error: chunk:2: attempt to index local `a' (a nil value)",
            RunChunk(ChunkOf("local function f()\n local a return a.b end\nreturn f()", "=chunk")));
}

TEST(ChunkFormat, ReadsBackIdentically) {
  std::string c = ChunkOf(kSample);
  lcomp::State s;
  ASSERT_EQ(0, lcomp::Load(s.L, c, "=chunk"));
  // Writing the loaded function out again must give the same bytes, so the reader may not lose or
  // alter anything that the writer stores.
  EXPECT_EQ(c, lcomp::DumpProto(s.L, lcomp::TopProto(s.L)));
  EXPECT_EQ(RunChunk(c), lcomp::Run(kSample));
}

TEST(ChunkFormat, ByteSwappedChunkReadsEqual) {
  for (const char* src : {kSample, "return 1", "local s = 0 for i = 1, 10 do s = s + i end return s",
                          "return L\"\\x263A\\x0041\", -0.5, 1e300, 'x'"}) {
    std::string c = ChunkOf(src);
    std::string sw = Swapped(c);
    // If the two chunks were equal, the comparisons below would prove nothing.
    ASSERT_NE(c, sw);
    EXPECT_EQ(0, static_cast<unsigned char>(sw[5]));
    EXPECT_EQ(ListingOfChunk(c), ListingOfChunk(sw)) << src;
    EXPECT_EQ(RunChunk(c), RunChunk(sw)) << src;
    // and written back in this machine's order it is the original chunk again
    lcomp::State s;
    ASSERT_EQ(0, lcomp::Load(s.L, sw, "=test"));
    EXPECT_EQ(c, lcomp::DumpProto(s.L, lcomp::TopProto(s.L)));
  }
}

TEST(ChunkFormat, StrippedChunkRuns) {
  std::string full = ChunkOf(kSample);
  std::string stripped = ChunkOf(kSample, "=test", 1);
  EXPECT_LT(stripped.size(), full.size());
  EXPECT_EQ(RunChunk(full), RunChunk(stripped));
  // Without line information the line number cannot be checked, but the source name is still
  // stored, so the message must begin with it.
  std::string err = RunChunk(ChunkOf("local a\nreturn a.b", "=chunk", 1));
  EXPECT_EQ(0u, err.find("error: chunk:")) << err;
  EXPECT_NE(std::string::npos, err.find("attempt to index")) << err;
}

// ---------------------------------------------------------------- reading errors

struct HeaderCase {
  // Index of the byte to overwrite, counted from the start of the chunk.
  size_t offset;
  unsigned char value;
  const char* message;
};

TEST(ChunkErrors, Header) {
  // Each case spoils one byte of a good chunk, and the reader stops at the first mismatch. The
  // version byte holds major and minor in four bits each, so 0x51 reads as 5.1. Offset 14 + 7 is
  // the high byte of the test number, and 0x3F there shrinks it to less than 1.
  const HeaderCase cases[] = {
      {1, 'X', "bad signature in chunk"},
      {4, 0x51, "chunk too new: read version 5.1; expected at most 5.0"},
      {4, 0x40, "chunk too old: read version 4.0; expected at least 5.0"},
      {6, 8, "virtual machine mismatch in chunk: size of int is 4 but read 8"},
      {7, 8, "virtual machine mismatch in chunk: size of size_t is 4 but read 8"},
      {8, 2, "virtual machine mismatch in chunk: size of Instruction is 4 but read 2"},
      {9, 7, "virtual machine mismatch in chunk: size of OP is 6 but read 7"},
      {10, 9, "virtual machine mismatch in chunk: size of A is 8 but read 9"},
      {11, 8, "virtual machine mismatch in chunk: size of B is 9 but read 8"},
      {12, 10, "virtual machine mismatch in chunk: size of C is 9 but read 10"},
      {13, 4, "virtual machine mismatch in chunk: size of number is 8 but read 4"},
      {14 + 7, 0x3F, "unknown number format in chunk"},
  };
  std::string c = ChunkOf("return 1");
  for (const HeaderCase& h : cases) {
    std::string bad = c;
    bad[h.offset] = static_cast<char>(h.value);
    EXPECT_EQ(h.message, LoadError(bad)) << "offset " << h.offset;
  }
}

TEST(ChunkErrors, NameForMessages) {
  std::string bad = ChunkOf("return 1");
  bad[1] = 'X';
  EXPECT_EQ("bad signature in file.lua", LoadError(bad, "@file.lua"));
  EXPECT_EQ("bad signature in plain", LoadError(bad, "plain"));
  // The chunk's own bytes serve as the name. The first byte is still that of the signature, so the
  // message says "binary string" and does not print raw data.
  EXPECT_EQ("bad signature in binary string", LoadError(bad, bad.c_str()));
}

TEST(ChunkErrors, TruncatedAnywhere) {
  std::string c = ChunkOf(kSample);
  // The cuts fall inside the header, counts, strings and code alike. The message must stay the
  // same, so no other check may trip over half-read data first.
  for (size_t n = 1; n < c.size(); n++)
    ASSERT_EQ("unexpected end of file in chunk", LoadError(c.substr(0, n))) << "length " << n;
}

TEST(ChunkErrors, BadConstantType) {
  std::string c = ChunkOf("return 1");
  auto at = Offsets(c);
  // A valid Lua type, but not one that LoadConstants accepts: it takes nil, numbers, strings and
  // wide strings.
  c[at["k0type"]] = 1;  // boolean
  EXPECT_EQ("bad constant type (1) in chunk", LoadError(c));
  c[at["k0type"]] = 5;
  EXPECT_EQ("bad constant type (5) in chunk", LoadError(c));
}

TEST(ChunkErrors, StringConstantWithoutObject) {
  // The constant takes 6 bytes after its type, 4 for the size and 2 for "x\0", hence the + 6
  // below.
  std::string c = ChunkOf("return 'x'");
  auto at = Offsets(c);
  // size 0 in place of size 2 "x\0": the two bytes left over are then misread, so cut them out
  std::string bad = c.substr(0, at["k0"]) + std::string(4, '\0') + c.substr(at["k0"] + 6);
  EXPECT_EQ("bad code in chunk", LoadError(bad));
}

TEST(ChunkErrors, BadIntegerAndUpvalueCount) {
  std::string c = ChunkOf("return 1");
  auto at = Offsets(c);
  std::string bad = c;
  PutInt(bad, at["lineDefined"], -1);
  EXPECT_EQ("bad integer in chunk", LoadError(bad));
  bad = c;
  // Counts go through LoadInt as well, so a negative one is refused before any array is allocated.
  PutInt(bad, at["code"], -5);
  EXPECT_EQ("bad integer in chunk", LoadError(bad));

  std::string u = ChunkOf("local x local function f() return x end");
  ChunkWalker w(u, false);
  ASSERT_TRUE(w.Walk());
  // the nested function's upvalue-name count follows its line and local tables; find it by value
  size_t f0 = w.at["f0"];
  std::string sub = u.substr(f0);
  // The walker marks offsets for a main function only, so the nested record is put right behind a
  // 22-byte header and walked as if it were one. The bytes left over after it are ignored. An
  // offset in this chunk, less 22 and plus f0, is the offset in the real one.
  std::string fake = u.substr(0, 22) + sub;
  ChunkWalker fw(fake, false);
  ASSERT_TRUE(fw.Walk());
  size_t upv = f0 + (fw.at["upvalues"] - 22);
  bad = u;
  PutInt(bad, upv, 2);
  EXPECT_EQ("bad nupvalues in chunk: read 2; expected 1", LoadError(bad));
}

TEST(ChunkErrors, LyingSizesAreRefused) {
  std::string c = ChunkOf(kSample);
  auto at = Offsets(c);
  for (const char* item : {"lines", "locals", "upvalues", "constants", "functions", "code"}) {
    std::string bad = c;
    PutInt(bad, at[item], 0x7FFFFFFF);
    // Only the presence of an error is tested, since its text depends on the item: a wrong upvalue
    // count, for instance, is caught by the comparison with nups before anything is read.
    std::string err = LoadError(bad);
    EXPECT_FALSE(err.empty()) << item;
  }
  std::string bad = c;
  // String sizes are read as unsigned, so -2 is not a "bad integer" but a huge size, and reading
  // fails once the data runs out.
  PutInt(bad, at["source"], -2);  // a size of 4294967294 bytes
  EXPECT_EQ("unexpected end of file in chunk", LoadError(bad));
}

TEST(ChunkErrors, BadCode) {
  std::string c = ChunkOf("local a = 1 return a");
  auto at = Offsets(c);
  int ncode;
  memcpy(&ncode, &c[at["code"]], 4);
  ASSERT_GE(ncode, 2);
  auto instr = [&](int pc) {
    Instruction i;
    memcpy(&i, &c[at["code0"] + 4 * pc], 4);
    return i;
  };
  // Works on a copy, so each case below has exactly one wrong instruction in otherwise good code.
  auto with = [&](int pc, Instruction i) {
    std::string bad = c;
    memcpy(&bad[at["code0"] + 4 * pc], &i, 4);
    return bad;
  };
  const Instruction last = instr(ncode - 1);
  ASSERT_EQ(OP_RETURN, GET_OPCODE(last));
  // Code has to end in a return, or the machine would run past the last instruction.
  EXPECT_EQ("bad code in chunk", LoadError(with(ncode - 1, CREATE_ABC(OP_MOVE, 0, 0, 0))));
  EXPECT_EQ("bad code in chunk", LoadError(with(0, CREATE_ABx(OP_LOADK, 0, 7))));        // no constant 7
  EXPECT_EQ("bad code in chunk", LoadError(with(0, CREATE_ABx(OP_LOADK, 200, 0))));      // register 200
  // A signed jump is stored with MAXARG_sBx added, so this one goes 1000 instructions forward, far
  // past the end.
  EXPECT_EQ("bad code in chunk", LoadError(with(0, CREATE_ABx(OP_JMP, 0, 1000 + MAXARG_sBx))));
  EXPECT_EQ("bad code in chunk", LoadError(with(0, CREATE_ABx(OP_CLOSURE, 0, 0))));     // no function 0
  EXPECT_EQ("bad code in chunk", LoadError(with(0, CREATE_ABC(OP_GETUPVAL, 0, 0, 0))));  // no upvalue
  // Operands from 250 up name constants and lower ones name registers, so 259 means constant 9,
  // which this function does not have.
  EXPECT_EQ("bad code in chunk", LoadError(with(0, CREATE_ABC(OP_ADD, 0, 250 + 9, 0))));  // constant 9
  EXPECT_EQ("bad code in chunk", LoadError(with(0, static_cast<Instruction>(45))));     // opcode 45
  std::string bad = c;
  bad[at["nups"] + 3] = 0;  // stack size 0
  EXPECT_EQ("bad code in chunk", LoadError(bad));
  bad = c;
  bad[at["nups"] + 1] = 100;  // more parameters than stack slots
  EXPECT_EQ("bad code in chunk", LoadError(bad));
  bad = c;
  // LoadUpvalues lets this pass because the name count is 0; the test of nups at the end of
  // luaU_undump is there for it.
  bad[at["nups"]] = 1;  // a main function with an upvalue
  EXPECT_EQ("bad code in chunk", LoadError(bad));
}

// A chunk of functions nested `depth' levels deep, written by hand.
std::string NestedChunk(int depth) {
  std::string body;
  auto i32 = [](int32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
  // B of 1 returns no values. B of 0 would mean "up to the top" and be refused by checkextra, as
  // no call comes before it.
  const Instruction ret = CREATE_ABC(OP_RETURN, 0, 1, 0);
  std::string tail = i32(1) + std::string(reinterpret_cast<const char*>(&ret), 4);  // code
  // innermost first: no source, line 0, 0 upvalues/params/vararg, 2 slots, empty tables
  std::string rec = i32(0) + i32(0) + std::string("\x00\x00\x00\x02", 4) + i32(0) + i32(0) + i32(0) + i32(0) +
                    i32(0) + tail;
  // each outer level wraps the one inside it: its head, then the inner record, then its code
  const std::string head =
      i32(0) + i32(0) + std::string("\x00\x00\x00\x02", 4) + i32(0) + i32(0) + i32(0) + i32(0) + i32(1);
  std::string nested;
  nested.reserve(static_cast<size_t>(depth) * (head.size() + tail.size()) + rec.size());
  // All heads come first, then the innermost record, then all tails, since a function's code
  // follows its nested functions. For depth 3 that is head, head, record, tail, tail. Loops keep
  // the cost linear and need no recursion at great depths.
  for (int d = 1; d < depth; d++) nested += head;
  nested += rec;
  for (int d = 1; d < depth; d++) nested += tail;
  rec = nested;
  std::string header = ChunkOf("return").substr(0, 22);
  // The outermost function gets a source of its own, "=x" with its zero byte, in place of the size
  // 0 that substr(4) drops.
  return header + std::string("\x03\x00\x00\x00=x\x00", 7) + rec.substr(4);
}

TEST(ChunkErrors, DeepNestingIsRefused) {
  EXPECT_EQ("", LoadError(NestedChunk(3)));
  EXPECT_EQ("", LoadError(NestedChunk(150)));
  // The reader must stop at its nesting limit of 200; recursing through all the levels could
  // exhaust the native stack.
  EXPECT_EQ("bad code in chunk", LoadError(NestedChunk(100000)));
}

// ---------------------------------------------------------------- round trip over the test scripts

std::vector<std::filesystem::path> TestScripts() {
  std::vector<std::filesystem::path> out;
  std::filesystem::path root = std::filesystem::path(TB_SOURCE_ROOT) / "lua" / "testdata";
  // An empty list makes the caller's ASSERT_FALSE fail, so a missing directory does not pass as
  // success.
  if (!std::filesystem::exists(root)) return out;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root))
    if (e.is_regular_file() && e.path().extension() == ".lua") out.push_back(e.path());
  // Directory iteration has no fixed order; sorting makes runs repeatable.
  std::sort(out.begin(), out.end());
  return out;
}

TEST(ChunkRoundTrip, EveryTestScriptBehavesLikeItsSource) {
  auto scripts = TestScripts();
  ASSERT_FALSE(scripts.empty());
  for (const auto& p : scripts) {
    std::string src = tbtest::ReadFile(p.string());
    std::string name = "@" + p.filename().string();
    std::string chunk = ChunkOf(src, name.c_str());
    if (chunk.empty()) continue;  // scripts that are meant not to compile
    std::string fromSource, fromChunk, fromStripped;
    // Mode 0 runs the source, mode 1 the full chunk and mode 2 the stripped one, each in a new
    // state so that globals set by one run cannot affect the next.
    for (int mode = 0; mode < 3; mode++) {
      lcomp::State s;
      lcomp::OpenLibs(s.L);
      int st = mode == 0 ? lcomp::Load(s.L, src, name.c_str())
                         : lcomp::Load(s.L, mode == 1 ? chunk : ChunkOf(src, name.c_str(), 1), name.c_str());
      ASSERT_EQ(0, st) << p;
      (mode == 0 ? fromSource : mode == 1 ? fromChunk : fromStripped) = lcomp::CallTop(s.L);
    }
    if (p.parent_path().filename() == "compile") {
      EXPECT_NE("error:", fromSource.substr(0, 6)) << p << ": " << fromSource;  // these scripts run
    }
    EXPECT_EQ(fromSource, fromChunk) << p;
    // Messages from stripped code lack line numbers and variable names, so for failing scripts
    // only the fact of the failure is compared.
    EXPECT_EQ(fromSource.substr(0, 6) == "error:", fromStripped.substr(0, 6) == "error:") << p;
    if (fromSource.substr(0, 6) != "error:") {
      EXPECT_EQ(fromSource, fromStripped) << p;
    }
  }
}

// Every script of the source tree (benchmarks, tool fixtures, assets): its chunk reads back to the
// same code and writes out to the same bytes.
TEST(ChunkRoundTrip, EveryScriptInTheTreeReadsBackIdentically) {
  std::filesystem::path root = TB_SOURCE_ROOT;
  int checked = 0;
  std::error_code ec;
  auto it = std::filesystem::recursive_directory_iterator(
      root, std::filesystem::directory_options::skip_permission_denied, ec);
  for (; !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (it->is_directory() && (name.rfind("build", 0) == 0 || name == ".git" || name == "fuzz")) {
      // Keeps the iterator from entering this directory; continue alone would skip just the entry
      // itself.
      it.disable_recursion_pending();
      continue;
    }
    if (!it->is_regular_file() || it->path().extension() != ".lua") continue;
    std::string src = tbtest::ReadFile(it->path().string());
    lcomp::State s;
    // Scripts that do not compile have no chunk to compare and are not counted.
    if (lcomp::Load(s.L, src, "=script") != 0) continue;
    std::string listing = luaU_listing(lcomp::TopProto(s.L));
    std::string chunk = lcomp::DumpProto(s.L, lcomp::TopProto(s.L));
    // A second state, so that nothing from the first load can help the chunk to read back
    // correctly.
    lcomp::State t;
    ASSERT_EQ(0, lcomp::Load(t.L, chunk, "=script")) << it->path() << ": " << lua_tostring(t.L, -1);
    EXPECT_EQ(listing, luaU_listing(lcomp::TopProto(t.L))) << it->path();
    EXPECT_EQ(chunk, lcomp::DumpProto(t.L, lcomp::TopProto(t.L))) << it->path();
    checked++;
  }
  // Guards against a wrong root or an early iteration error, either of which would leave the loop
  // with little or nothing to check.
  EXPECT_GT(checked, 6);
}

}  // namespace
