// The shared library as the game sees it: loaded by path, entered by name.
#include <dlfcn.h>
#include <elf.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "audio/pack/vsk_writer.h"
#include "audio/api/vesk_exports.h"
#include "tests/harness/test_env.h"

namespace {

// The declared signatures.
using InitFn = decltype(&VeskInit);
using EventFn = decltype(&VeskEvent);
using EventFloatFn = decltype(&VeskEvent_F);
using ShutdownFn = decltype(&VeskShutdown);

// The defined global symbols of an ELF64 shared object's dynamic table.
std::set<std::string> ExportedSymbols(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::set<std::string> names;
  // A file that could not be opened reads as zero bytes and gives an empty set, which the caller's
  // comparison then reports as a mismatch.
  if (file.size() < sizeof(Elf64_Ehdr)) return names;
  const auto* eh = reinterpret_cast<const Elf64_Ehdr*>(file.data());
  if (eh->e_ident[EI_CLASS] != ELFCLASS64 ||
      eh->e_shoff + uint64_t(eh->e_shnum) * sizeof(Elf64_Shdr) > file.size())
    return names;
  const auto* sections = reinterpret_cast<const Elf64_Shdr*>(file.data() + eh->e_shoff);
  for (int i = 0; i < eh->e_shnum; ++i) {
    if (sections[i].sh_type != SHT_DYNSYM) continue;
    // For a dynamic symbol table, sh_link is the section index of the string table that holds its
    // names; st_name below is an offset into that table.
    const Elf64_Shdr& strtab = sections[sections[i].sh_link];
    const auto* syms = reinterpret_cast<const Elf64_Sym*>(file.data() + sections[i].sh_offset);
    size_t count = sections[i].sh_size / sizeof(Elf64_Sym);
    for (size_t k = 0; k < count; ++k) {
      unsigned bind = ELF64_ST_BIND(syms[k].st_info);
      // Undefined entries are the library's imports, and local ones cannot be looked up from
      // outside. Weak definitions can, so they count as exports.
      if (syms[k].st_shndx == SHN_UNDEF || (bind != STB_GLOBAL && bind != STB_WEAK)) continue;
      names.insert(file.data() + strtab.sh_offset + syms[k].st_name);
    }
  }
  return names;
}

class VeskExportsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The headless output: the cursor runs with the clock, bytes are dropped.
    output_.reset(new tbtest::ScopedEnv("VESK_AUDIO_OUTPUT", "null"));
    // RTLD_NOW makes an unresolved symbol fail here instead of at a later call. RTLD_LOCAL keeps
    // the library's names out of the global scope, so the tests reach them through this handle.
    handle = dlopen(VESK_API_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
  }
  // The library stays loaded, as it does in the game.
  void TearDown() override { output_.reset(); }
  std::unique_ptr<tbtest::ScopedEnv> output_;
  template <class F>
  F Find(const char* name) {
    // The cast is unchecked: F has to be the type of the function named. An absent name comes back
    // as null.
    return reinterpret_cast<F>(dlsym(handle, name));
  }
  void* handle = nullptr;
};

TEST_F(VeskExportsTest, ExportsExactlyTheFourCFunctions) {
  EXPECT_NE(Find<InitFn>("VeskInit"), nullptr);
  EXPECT_NE(Find<EventFn>("VeskEvent"), nullptr);
  EXPECT_NE(Find<EventFloatFn>("VeskEvent_F"), nullptr);
  EXPECT_NE(Find<ShutdownFn>("VeskShutdown"), nullptr);
  // Nothing of the library itself is visible.
  EXPECT_EQ(dlsym(handle, "_ZN4Torv8cVeskApi8ShutdownEv"), nullptr);
  // dlsym can only answer for the names it is asked about; comparing the whole table also catches
  // an export that no line above names.
  EXPECT_EQ(ExportedSymbols(VESK_API_LIBRARY),
            (std::set<std::string>{"VeskEvent", "VeskEvent_F", "VeskInit", "VeskShutdown"}));
}

TEST_F(VeskExportsTest, StartEventsAndShutdownThroughTheExports) {
  auto init = Find<InitFn>("VeskInit");
  auto event = Find<EventFn>("VeskEvent");
  auto eventF = Find<EventFloatFn>("VeskEvent_F");
  auto shutdown = Find<ShutdownFn>("VeskShutdown");
  ASSERT_TRUE(init && event && eventF && shutdown);
  std::string folder = tbtest::MakeTempDir("exports");
  std::string xml =
      "<Project><Name>Sfx</Name><Patch><PropertySet><Name>Click</Name>"
      "<PlayerType>EditList</PlayerType></PropertySet></Patch></Project>";
  // The member has the archive's base name with .xml, the pairing that ProjectMemberName makes:
  // Sfx.VSK holds Sfx.xml.
  Torv::tVskMemberData member{"Sfx.xml", std::vector<uint8_t>(xml.begin(), xml.end())};
  ASSERT_TRUE(Torv::WriteVsk(folder + "/Sfx.VSK", {member}));

  event("Click", 1.0);  // before the start: nothing
  shutdown();           // without a start: closes what there is
  // The second init of a round meets a library already started, and the second round one that was
  // shut down. No sound is checked: the calls only have to return.
  for (int round = 0; round < 2; ++round) {
    init(folder.c_str(), nullptr);
    init(folder.c_str(), nullptr);
    event("Click");
    // The project defines just the patch Click, so this name and the next have no patch in it.
    event("Sfx Volume", 0.5);
    eventF("Music Volume", 0.25f);
    event("Pause");
    event("Unpause");
    shutdown();
  }
  event("Click");
}

}  // namespace
