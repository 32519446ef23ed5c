// The particle scripts' expression compiler. The first byte picks one of the game's particle
// scripts (assets/particles); the rest becomes statements added to it: attributes of odd
// widths, and Init, Anim and free-standing expressions built of the particle functions,
// attributes, numbers, vectors and operators, of any widths. The system then runs: particles
// are created, updated and drawn. No loop can be built, so every input ends.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/assets/assetmanager.h"
#include "core/files/fuzz_workfolder.h"
#include "core/particles/luaparticlesystem.h"
#include "core/particles/particlefunction.h"

namespace {

std::vector<std::string> GameScripts() {
  std::vector<std::string> scripts;
  for (const char* name : {"fountain.lua", "petals.lua", "sparkle.lua"}) {
    std::ifstream in(std::string(TB_SOURCE_ROOT) + "/assets/particles/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    // A script that is missing or empty stops the process at once, because otherwise the run would
    // go on with nothing but generated statements.
    if (text.str().empty()) __builtin_trap();
    scripts.push_back(text.str());
  }
  return scripts;
}

// Turns input bytes into script text. Each choice takes a byte modulo the number of alternatives,
// so any byte value is usable and the table sizes must match the divisors.
class Writer {
 public:
  Writer(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}

  bool More() const { return p_ < end_; }
  // Past the end every read gives 0, which selects the first alternative. An expression started
  // there becomes the number 0, so half-built text still gets its closing brackets.
  uint8_t Byte() { return p_ < end_ ? *p_++ : 0; }

  std::string Member() {
    static const char* const kMembers[] = {"pPosition", "pUp", "pScale", "pColor", "pFrame",
                                           "qA",        "qB",  "qC",     "qD",     "qE"};
    return kMembers[Byte() % 10];
  }

  std::string Number() {
    static const char* const kNumbers[] = {"0", "1", "-1", "0.5", "1e30", "-1e30", "1e-30", "255", "65536", "1/0"};
    return kNumbers[Byte() % 10];
  }

  std::string Expression(int depth) {
    // Nesting is cut off here: below depth 5 only a member or a number can follow, which bounds
    // both the recursion and the length of the text.
    if (depth > 5) return Byte() & 1 ? Member() : Number();
    uint8_t kind = Byte();
    std::string a;
    switch (kind % 12) {
      case 0: return Number();
      case 1: return Member();
      case 2: return "Vec2(" + Number() + ", " + Number() + ")";
      case 3: return "Vec3(" + Number() + ", " + Number() + ", " + Number() + ")";
      case 4: return "Color(" + Number() + ", " + Number() + ", " + Number() + ", " + Number() + ")";
      case 5: {
        static const char* const kOps[] = {" + ", " - ", " * ", " / "};
        return "(" + Expression(depth + 1) + kOps[Byte() % 4] + Expression(depth + 1) + ")";
      }
      // Indices run from 0 to 5 whatever the width of the member, so a one-float attribute such as
      // qA can be indexed past its end.
      case 6: return Member() + "[" + std::to_string(Byte() % 6) + "]";
      default: {
        static const char* const kFunctions[] = {
            "f2dRadius", "f2dRotation", "fAge",     "fAlpha",       "fClosedCycle", "fDistance", "fExpire",
            "fFade",     "fLess",       "fLessEqual", "fOpenCycle", "fPick",        "fRange",    "fTimeScale",
            "fVec",      "fGreater",    "fGreaterEqual"};
        std::string call = std::string(kFunctions[Byte() % 17]) + "(";
        // The count of 0 to 4 arguments is drawn without regard to the function chosen, so calls
        // with too few or too many arguments are produced as well.
        for (int n = Byte() % 5, i = 0; i < n; ++i) call += (i ? ", " : "") + Expression(depth + 1);
        return call + ")";
      }
    }
  }

  std::string Statement() {
    switch (Byte() % 8) {
      case 0: return Member() + ":Init(" + Expression(0) + ")\n";
      case 1:
      case 2: return Member() + ":Anim(" + Expression(0) + ")\n";
      case 3: return "Init(" + Expression(0) + ")\n";
      case 4: return "Anim(" + Expression(0) + ")\n";
      case 5: return "SetNumParticles(" + std::to_string(Byte() * 4) + ")\n";
      case 6: return "CreateParticles(" + Number() + ")\n";
      // Gives one of qA to qE a new width of 0 to 8 floats, possibly after earlier statements have
      // used the old one.
      default: return "q" + std::string(1, char('A' + Byte() % 5)) + " = Allocate(" + std::to_string(Byte() % 9) + ")\n";
    }
  }

 private:
  const uint8_t* p_;
  const uint8_t* end_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // These statics are set up on the first call, in this order, and kept for all later inputs. The
  // work folder therefore exists before the manager is built.
  static const std::vector<std::string> scripts = GameScripts();
  static const std::string root = SetUpFuzzWorkFolder("particle-fuzz");
  static TAssetManager* manager = new TAssetManager;
  (void)manager;
  // The empty input has to go first, since data[0] is read below to choose the script.
  if (size == 0 || size > 2048) return 0;
  SeedParticleRandom(7);
  Writer w(data + 1, size - 1);
  // The q attributes are allocated ahead of the game script so that every generated statement can
  // name them.
  std::string script = "qA = Allocate(1) qB = Allocate(2) qC = Allocate(3) qD = Allocate(4) qE = Allocate(1)\n";
  script += scripts[data[0] % scripts.size()];
  // At most 24 statements are added. A statement begun on the last byte is completed with zeros:
  // the single byte 3 gives Init(0).
  for (int i = 0; i < 24 && w.More(); ++i) script += w.Statement();
  TLuaParticleSystem system;
  system.LoadScript(str(script.c_str()));
  for (int frame = 0; frame < 12; ++frame) {
    // One step of 600 among steps of 40 makes particles jump far ahead in a single update.
    system.Update(frame == 5 ? 600 : 40);
    if (frame % 4 == 0) system.CreateParticles(3);
    system.DrawAt(TVec3(10, 20, 0));
  }
  return 0;
}
