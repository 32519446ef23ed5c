// prefsdump: prints a preference file, sets values in it, and writes its older XML form.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "core/files/file.h"
#include "core/files/prefs.h"
#include "core/base/settings.h"

namespace {

const char kUsage[] =
    "usage: prefsdump [options] FILE\n"
    "\n"
    "Prints the installs, blocks and pairs of a preference file (record form or the older XML\n"
    "form). Values are printed as text when they are text, else in hexadecimal.\n"
    "\n"
    "options:\n"
    "  --key KEY            the encryption key (default: the build's key; \"\" = none)\n"
    "  --install-key KEY    the install key whose blocks --set writes (default: \"unknown\")\n"
    "  --set [USER:]K=V     store text V under K (USER -1 = shared block, the default); the\n"
    "                       file is then written in record form (created when missing)\n"
    "  --write-legacy OUT   write the store in the older XML form to OUT (enciphered with the\n"
    "                       key, or plain with --plain or an empty key)\n"
    "  --plain              with --write-legacy: the plain document\n"
    "  --help               this text\n";

// One --set option. They are collected while parsing and applied once the store is open.
struct Assignment {
  int user = -1;
  std::string key;
  std::string value;
};

// Counts as text only when the value ends in a zero byte and holds no other zero or control
// character except tab and newline. The bytes 68 69 00 show as "hi", 01 00 as hex:0100, and an
// empty value as a bare "hex:".
std::string Show(const TPrefs::Value& v) {
  bool text = !v.empty() && v.back() == 0;
  for (size_t i = 0; text && i + 1 < v.size(); ++i) {
    if (v[i] == 0 || (v[i] < 32 && v[i] != '\t' && v[i] != '\n')) text = false;
  }
  if (text) return "\"" + std::string(v.begin(), v.end() - 1) + "\"";
  std::string hex = "hex:";
  char buf[4];
  for (uint8_t b : v) {
    std::snprintf(buf, sizeof buf, "%02x", b);
    hex += buf;
  }
  return hex;
}

}  // namespace

int main(int argc, char** argv) {
  std::string file;
  std::string legacyOut;
  bool plain = false;
  bool haveKey = false;
  std::string key;
  std::string installKey;
  std::vector<Assignment> sets;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // Moves the loop's own i on, so the value is not parsed again as an argument. A missing value
    // ends the program here with code 2.
    auto next = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "prefsdump: %s needs a value\n", arg.c_str());
        std::exit(2);
      }
      return argv[++i];
    };
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (arg == "--key") {
      key = next();
      haveKey = true;
    } else if (arg == "--install-key") {
      installKey = next();
    } else if (arg == "--write-legacy") {
      legacyOut = next();
    } else if (arg == "--plain") {
      plain = true;
    } else if (arg == "--set") {
      std::string spec = next();
      Assignment a;
      // The first "=" splits the text and the colon is sought only to its left, so the value may
      // hold both: "2:name=a:b=c" is user 2, key "name", value "a:b=c".
      size_t eq = spec.find('=');
      if (eq == std::string::npos) {
        std::fprintf(stderr, "prefsdump: --set needs [USER:]KEY=VALUE\n");
        return 2;
      }
      std::string left = spec.substr(0, eq);
      size_t colon = left.find(':');
      if (colon != std::string::npos) {
        // A key that itself contains a colon needs the user prefix: "-1:a:b=v" stores under "a:b".
        // A prefix that is not a number reads as user 0.
        a.user = std::atoi(left.substr(0, colon).c_str());
        left = left.substr(colon + 1);
      }
      a.key = left;
      a.value = spec.substr(eq + 1);
      sets.push_back(a);
    } else if (file.empty()) {
      file = arg;
    } else {
      std::fputs(kUsage, stderr);
      return 2;
    }
  }
  if (file.empty()) {
    std::fputs(kUsage, stderr);
    return 2;
  }

  // haveKey tells an explicit empty key, meaning no encryption, from a missing option, which takes
  // the default key.
  if (haveKey) {
    SetSetting(settingnames::kEncryptionKey, str(key));
  } else {
    ApplyDefaultEncryptionKey();
  }
  if (!installKey.empty()) SetSetting(settingnames::kInstallKey, str(installKey));

  // The path is split because the store is named relative to a folder: "a/b/p.dat" gives folder
  // "a/b" and name "user:p.dat", and a bare name uses ".". Keys and folder are set before TPrefs
  // is constructed.
  size_t slash = file.rfind('/');
  std::string folder = slash == std::string::npos ? "." : file.substr(0, slash);
  std::string name = slash == std::string::npos ? file : file.substr(slash + 1);
  SetFileFolders(str(folder), str(), str());

  // The first argument is true only when there are values to set.
  TPrefs prefs(!sets.empty(), str(("user:" + name).c_str()));
  for (const Assignment& a : sets) prefs.SetString(str(a.key), str(a.value), a.user);
  // Save is called only after --set, so a plain listing does not ask for the file to be rewritten.
  // The listing below follows the save and shows the store with the new values.
  if (!sets.empty() && !prefs.Save()) {
    std::fprintf(stderr, "prefsdump: cannot write %s\n", file.c_str());
    return 1;
  }

  std::printf("file %s%s\n", file.c_str(), prefs.LoadWasIncomplete() ? " (damaged: read up to the first bad record)" : "");
  std::printf("current install key \"%s\"\n", prefs.GetInstallKey().CStr());
  for (const auto& item : prefs.Installs()) {
    std::printf("install \"%s\"\n", item.first.CStr());
    for (size_t b = 0; b < item.second.blocks.size(); ++b) {
      if (b == 0) {
        std::printf("  shared block\n");
      } else {
        // Block 0 is the shared one, so user numbers are one less than the index: block 3 is user
        // 2.
        std::printf("  user %zu\n", b - 1);
      }
      for (const auto& kv : item.second.blocks[b]) {
        std::printf("    %s = %s\n", kv.first.CStr(), Show(kv.second).c_str());
      }
    }
  }

  if (!legacyOut.empty()) {
    // Asks the setting and not the local key, because the key in force may be the default one.
    // --plain or an empty key gives the plain document.
    str text = prefs.BuildLegacyXml(!plain && !GetSetting(settingnames::kEncryptionKey).IsEmpty());
    std::ofstream out(legacyOut, std::ios::binary | std::ios::trunc);
    out.write(text.CStr(), text.Length());
    // Flushing brings out write errors while they can still be reported; a file that could not be
    // opened also ends up here.
    if (!out.flush()) {
      std::fprintf(stderr, "prefsdump: cannot write %s\n", legacyOut.c_str());
      return 1;
    }
  }
  return 0;
}
