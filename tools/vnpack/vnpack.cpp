// vnpack: writes and lists packed asset files (".vnp", magic "VNPK").
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/files/packfile.h"
#include "tools/common/tool_files.h"

namespace {

// Gathers pairs of stored name and source path from the command line, reads the files into pack
// entries, has BuildPackImage lay them out in memory and writes the result in one go. With --list
// it goes the other way: List walks the index of an existing pack by hand, using U32 for its
// numbers. The index starts after the four magic bytes and a count, and each record is a length
// byte, the name, an offset and a size.
const char kUsage[] =
    "usage: vnpack [options] OUTPUT.vnp INPUT...\n"
    "       vnpack --list PACK\n"
    "\n"
    "Writes a packed asset file. Each INPUT is a file, stored under its path as given, or a\n"
    "folder, whose files (recursively) are stored under their paths relative to it. Names use\n"
    "'/' and are matched without regard to case when the game reads them.\n"
    "\n"
    "options:\n"
    "  --as NAME=PATH   store the file PATH under NAME\n"
    "  --list PACK      print each entry of PACK: offset, size and name\n"
    "  --help           this text\n";

// stat follows symbolic links, so a link to a folder counts as one. A path that does not exist
// gives false and is taken for a file, whose failed read main then reports.
bool IsFolder(const std::string& path) {
  struct stat sb;
  return ::stat(path.c_str(), &sb) == 0 && S_ISDIR(sb.st_mode);
}

// Recurses with the prefix carrying the path below the starting folder: for "assets" holding
// ui/a.png, the inner call gets the prefix "ui/" and adds the name "ui/a.png" with the path
// "assets/ui/a.png".
void Collect(const std::string& folder, const std::string& prefix, std::vector<std::pair<std::string, std::string>>& out) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  std::vector<std::string> names;
  while (struct dirent* e = ::readdir(dir)) {
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
  }
  ::closedir(dir);
  // readdir gives no fixed order; sorting makes the entry order depend on the names alone.
  std::sort(names.begin(), names.end());
  for (const std::string& n : names) {
    std::string path = folder + "/" + n;
    if (IsFolder(path)) {
      Collect(path, prefix + n + "/", out);
    } else {
      out.emplace_back(prefix + n, path);
    }
  }
}

// Reads a little-endian number: the bytes 10 02 00 00 (hex) give 528. The cast through uint8_t
// keeps bytes from 0x80 up from being sign-extended. The caller must have checked that four bytes
// are there.
uint32_t U32(const std::string& s, size_t at) {
  auto b = [&](size_t i) { return static_cast<uint32_t>(static_cast<uint8_t>(s[at + i])); };
  return b(0) | b(1) << 8 | b(2) << 16 | b(3) << 24;
}

int List(const std::string& path) {
  std::string image;
  if (!tools::ReadFile(path, image)) {
    std::fprintf(stderr, "vnpack: cannot read %s\n", path.c_str());
    return 1;
  }
  if (image.size() < 8 || image.compare(0, 4, "VNPK") != 0) {
    std::fprintf(stderr, "vnpack: %s is not a packed asset file\n", path.c_str());
    return 1;
  }
  uint32_t count = U32(image, 4);
  size_t pos = 8;
  for (uint32_t i = 0; i < count; ++i) {
    if (pos + 1 > image.size()) goto truncated;
    {
      size_t len = static_cast<uint8_t>(image[pos]);
      // A record takes 9 bytes besides its name, so a five-letter name needs 14. The count comes
      // from the file, hence the check before each read.
      if (pos + 1 + len + 8 > image.size()) goto truncated;
      std::string name = image.substr(pos + 1, len);
      uint32_t offset = U32(image, pos + 1 + len);
      uint32_t size = U32(image, pos + 5 + len);
      // Added in 64 bits, because two 32-bit values could wrap round to a small sum and look
      // valid. Such an entry is marked in the listing but does not make it fail.
      bool inside = static_cast<unsigned long long>(offset) + size <= image.size();
      std::printf("%10u %10u %s%s\n", offset, size, name.c_str(), inside ? "" : "  (outside the file)");
      pos += 1 + len + 8;
    }
  }
  return 0;
truncated:
  std::fprintf(stderr, "vnpack: %s: index truncated\n", path.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::pair<std::string, std::string>> files;  // name, path
  std::string output;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg == "--list") {
      if (i + 1 >= argc) {
        std::fputs(kUsage, stderr);
        return 2;
      }
      return List(argv[i + 1]);
    }
    if (arg == "--as") {
      std::string spec = i + 1 < argc ? argv[++i] : "";
      // The first '=' splits, so PATH may contain one but NAME may not: "a=b=c" stores the file
      // "b=c" under "a".
      size_t eq = spec.find('=');
      if (eq == std::string::npos || eq == 0) {
        std::fprintf(stderr, "vnpack: --as needs NAME=PATH\n");
        return 2;
      }
      files.emplace_back(spec.substr(0, eq), spec.substr(eq + 1));
      continue;
    }
    // The first plain argument is the output; later ones are inputs, kept in the order given.
    if (output.empty()) {
      output = arg;
    } else if (IsFolder(arg)) {
      Collect(arg, "", files);
    } else {
      files.emplace_back(arg, arg);
    }
  }
  if (output.empty()) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  std::vector<TPackEntry> entries;
  for (auto& f : files) {
    TPackEntry e;
    e.name = f.first;
    std::replace(e.name.begin(), e.name.end(), '\\', '/');
    if (!tools::ReadFile(f.second, e.bytes)) {
      std::fprintf(stderr, "vnpack: cannot read %s\n", f.second.c_str());
      return 1;
    }
    entries.push_back(std::move(e));
  }
  std::string image;
  // The image is complete before the output is touched, so an unreadable input or a refused name
  // leaves an existing pack as it was.
  if (!BuildPackImage(entries, image)) {
    std::fprintf(stderr, "vnpack: a name is longer than 255 bytes or the pack exceeds 2 GiB\n");
    return 1;
  }
  if (!tools::WriteFileAtomic(output, image.data(), image.size())) {
    std::fprintf(stderr, "vnpack: cannot write %s\n", output.c_str());
    return 1;
  }
  std::printf("%s: %zu entries, %zu bytes\n", output.c_str(), entries.size(), image.size());
  return 0;
}
