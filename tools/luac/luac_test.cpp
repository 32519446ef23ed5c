// luac: the embedded chunk made at build time and the command's options.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "lua/lcomp_test_util.h"
#include "tests/harness/test_env.h"

// This pair has the shape the --cpp option writes: an array, and its length in a constant with the
// suffix _size.
extern const unsigned char tb_lua_chunk_embed_sample[];
extern const std::size_t tb_lua_chunk_embed_sample_size;

namespace {

std::string Embedded() {
  // The length is passed explicitly because a binary chunk may contain zero bytes, which would end
  // a C string.
  return std::string(reinterpret_cast<const char*>(tb_lua_chunk_embed_sample), tb_lua_chunk_embed_sample_size);
}

TEST(LuacEmbed, ChunkRunsLikeItsSource) {
  std::string chunk = Embedded();
  ASSERT_GT(chunk.size(), 22u);
  EXPECT_EQ("\x1BLua", chunk.substr(0, 4));
  lcomp::State s;
  lcomp::OpenLibs(s.L);
  ASSERT_EQ(0, lcomp::Load(s.L, chunk, "=embedded"));
  // One call checks three results: a plain string, a wide string and a number.
  EXPECT_EQ("\"hello chunk\", L\"\\u263A\", 17", lcomp::CallTop(s.L));
  // the chunk keeps its file name for messages
  lua_getglobal(s.L, "embedded_fail");
  std::string err = lcomp::CallTop(s.L);
  // The message must begin with the file name stored in the chunk, not with the "=embedded" name
  // given to Load.
  EXPECT_EQ(0u, err.find("error: embed_sample.lua:")) << err;
}

// Runs the luac next to this test program; its exit status and standard output.
int Luac(const std::string& args, std::string* out) {
  char self[4096];
  // readlink adds no terminator, so one byte is kept free for it. If the call fails, luac is
  // looked for in the current folder.
  ssize_t n0 = readlink("/proc/self/exe", self, sizeof(self) - 1);
  std::string dir = ".";
  if (n0 > 0) {
    self[n0] = '\0';
    dir = self;
    dir = dir.substr(0, dir.rfind('/'));
  }
  // Standard error is merged into the captured text so that tests can check messages. args reaches
  // the shell unquoted and is split there.
  std::string cmd = "'" + dir + "/luac' " + args + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return -1;
  char buf[4096];
  size_t n;
  out->clear();
  while ((n = fread(buf, 1, sizeof(buf), p)) > 0) out->append(buf, n);
  int st = pclose(p);
  // A command ended by a signal gives -1, which no expected exit status in these tests equals.
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

TEST(LuacTool, CompilesListsAndWritesArrays) {
  std::string dir = tbtest::MakeTempDir("luac");
  std::string src = dir + "/a.lua";
  // The source has a wide string and the & operator; the latter must show up as BAND in the
  // listing below.
  ASSERT_TRUE(tbtest::WriteFile(src, "local x = L\"w\" .. 1\nreturn x & 0\n"));
  std::string out;
  ASSERT_EQ(0, Luac("--help", &out));
  EXPECT_NE(std::string::npos, out.find("usage: luac"));

  ASSERT_EQ(0, Luac("-o " + dir + "/a.luac " + src, &out)) << out;
  std::string chunk = tbtest::ReadFile(dir + "/a.luac");
  EXPECT_EQ("\x1BLua", chunk.substr(0, 4));
  // The file must match a chunk compiled inside the test byte for byte, so both need the same
  // chunk name, "@" and the path.
  EXPECT_EQ(lcomp::ChunkOf(tbtest::ReadFile(src), ("@" + src).c_str()), chunk);

  ASSERT_EQ(0, Luac("-l -p " + src, &out)) << out;
  EXPECT_NE(std::string::npos, out.find("main <" + src + ":0>")) << out;
  EXPECT_NE(std::string::npos, out.find("BAND")) << out;

  ASSERT_EQ(0, Luac("-s -n @a.lua --cpp my_chunk -o " + dir + "/a.cpp " + src, &out)) << out;
  std::string cpp = tbtest::ReadFile(dir + "/a.cpp");
  EXPECT_NE(std::string::npos, cpp.find("const unsigned char my_chunk[] = {")) << cpp;
  EXPECT_NE(std::string::npos, cpp.find("const std::size_t my_chunk_size = sizeof(my_chunk);")) << cpp;
  // The first four bytes are the signature, 0x1b and "Lua", now written as array elements.
  EXPECT_NE(std::string::npos, cpp.find("0x1b, 0x4c, 0x75, 0x61, 0x50, 0x01,")) << cpp;

  // a chunk given as input is read and written again
  ASSERT_EQ(0, Luac("-o " + dir + "/b.luac " + dir + "/a.luac", &out)) << out;
  // Reading a binary chunk and writing it again must change nothing.
  EXPECT_EQ(chunk, tbtest::ReadFile(dir + "/b.luac"));
}

// A device or a pipe is written in place: no temporary file is renamed over it. (The device is
// reached through a link, so that a broken build cannot replace the device itself.)
TEST(LuacTool, WritesDevicesAndPipesInPlace) {
  std::string dir = tbtest::MakeTempDir("luac");
  std::string src = dir + "/a.lua";
  ASSERT_TRUE(tbtest::WriteFile(src, "return 1\n"));
  std::string out;
  struct stat st;
  std::string link = dir + "/null";
  ASSERT_EQ(0, symlink("/dev/null", link.c_str()));
  EXPECT_EQ(0, Luac("-o " + link + " " + src, &out)) << out;
  EXPECT_EQ("", out);
  // lstat looks at the link itself: a file renamed over this name would have replaced the link,
  // and S_ISLNK would fail.
  ASSERT_EQ(0, lstat(link.c_str(), &st));
  EXPECT_TRUE(S_ISLNK(st.st_mode));

  std::string fifo = dir + "/pipe";
  ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
  // The reader must exist before luac runs, since opening a pipe for writing waits for one.
  // O_NONBLOCK lets this open return without a writer.
  int fd = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(0, Luac("-o " + fifo + " " + src, &out)) << out;
  std::string got;
  char buf[4096];
  // Reading starts only after luac has exited, so the small chunk waits in the pipe's buffer; read
  // then returns 0 because the writer has closed.
  ssize_t n;
  while ((n = read(fd, buf, sizeof(buf))) > 0) got.append(buf, n);
  close(fd);
  EXPECT_EQ(lcomp::ChunkOf(tbtest::ReadFile(src), ("@" + src).c_str()), got);
  ASSERT_EQ(0, lstat(fifo.c_str(), &st));
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// Each failure, whether in syntax, input or options, must give exit status 1.
TEST(LuacTool, ReportsErrors) {
  std::string dir = tbtest::MakeTempDir("luac");
  std::string src = dir + "/bad.lua";
  ASSERT_TRUE(tbtest::WriteFile(src, "x = = 1\n"));
  std::string out;
  EXPECT_EQ(1, Luac("-p " + src, &out));
  EXPECT_NE(std::string::npos, out.find("bad.lua:1: unexpected symbol near `='")) << out;
  EXPECT_EQ(1, Luac(dir + "/missing.lua", &out));
  EXPECT_NE(std::string::npos, out.find("cannot open")) << out;
  // The array name has to be a C identifier, so one that starts with a digit is refused.
  EXPECT_EQ(1, Luac("--cpp 9bad " + src, &out));
  EXPECT_EQ(1, Luac("-x", &out));
  // With no input file the command fails as well.
  EXPECT_EQ(1, Luac("", &out));
}

}  // namespace
