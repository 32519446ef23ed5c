#pragma once
// File helpers of the content tools: whole-file reads and writes that replace the target only
// when the new content was written completely.
#include <cstddef>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace tools {

// The whole file as bytes. False when it cannot be opened.
inline bool ReadFile(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  out = s.str();
  return true;
}

// Writes "<path>.tmp" and renames it over path. On failure the temporary file is removed, the
// old file stays and the result is false.
inline bool WriteFileAtomic(const std::string& path, const void* data, size_t n) {
  std::string temp = path + ".tmp";
  FILE* f = std::fopen(temp.c_str(), "wb");
  bool ok = f && (n == 0 || std::fwrite(data, 1, n, f) == n);
  if (f) ok = (std::fclose(f) == 0) && ok;
  if (!ok || std::rename(temp.c_str(), path.c_str()) != 0) {
    std::remove(temp.c_str());
    return false;
  }
  return true;
}

}  // namespace tools
