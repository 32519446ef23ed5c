/*
 * Packs named byte blocks into one archive image and writes it to disk. The image is a 32-byte
 * header, a table with 16 bytes per member and then the members' data, back to back in the order
 * given. File writing goes through a temporary file that takes the target's name only once it is
 * complete.
 */
#include "audio/pack/vsk_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "audio/data/property_set.h"

namespace Torv {

namespace {

// Stores the low byte first whatever the byte order of the machine. The caller must have made room
// for four bytes.
void PutWord(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  out[at] = uint8_t(v);
  out[at + 1] = uint8_t(v >> 8);
  out[at + 2] = uint8_t(v >> 16);
  out[at + 3] = uint8_t(v >> 24);
}

}  // namespace

uint32_t tVskMemberData::Id() const { return NameId(mName); }

std::vector<uint8_t> BuildVsk(const std::vector<tVskMemberData>& members) {
  const size_t tableEnd = 32 + 16 * members.size();
  size_t total = tableEnd;
  for (const auto& m : members) total += m.mBytes.size();
  std::vector<uint8_t> out(total, 0);
  PutWord(out, 0, 0x314B5356u);  // "VSK1"
  PutWord(out, 4, 1);
  PutWord(out, 12, uint32_t(members.size()));
  // Two members of 5 and 3 bytes: the table ends at 64, the data start at 64 and 69, and the image
  // is 72 bytes long.
  size_t offset = tableEnd;
  for (size_t i = 0; i < members.size(); ++i) {
    const auto& m = members[i];
    size_t e = 32 + 16 * i;
    PutWord(out, e, m.Id());
    PutWord(out, e + 4, uint32_t(i));
    PutWord(out, e + 8, uint32_t(m.mBytes.size()));
    PutWord(out, e + 12, uint32_t(offset));
    // An empty vector may have a null data pointer, which memcpy must not be given.
    if (!m.mBytes.empty()) std::memcpy(out.data() + offset, m.mBytes.data(), m.mBytes.size());
    offset += m.mBytes.size();
  }
  return out;
}

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* bytes) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  // Cleared only after the open succeeded, so a missing file leaves the caller's bytes as they
  // were.
  bytes->clear();
  uint8_t buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes->insert(bytes->end(), buf, buf + n);
  // A read of zero bytes means either end or error; only this tells them apart.
  bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

bool WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error) {
  // In the same directory as the target, since rename cannot cross file systems.
  std::string tmp = path + ".tmp";
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    if (error) *error = tmp + ": " + std::strerror(errno);
    return false;
  }
  size_t done = 0;
  while (done < bytes.size()) {
    // write may take fewer bytes than asked, so the loop goes on from done.
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) {
      if (error) *error = tmp + ": " + std::strerror(errno);
      ::close(fd);
      ::unlink(tmp.c_str());
      return false;
    }
    done += size_t(n);
  }
  // The order matters: the data reach the disk before the rename, so the target name never points
  // to half-written contents.
  if (::fsync(fd) != 0 || ::close(fd) != 0 || ::rename(tmp.c_str(), path.c_str()) != 0) {
    if (error) *error = path + ": " + std::strerror(errno);
    ::unlink(tmp.c_str());
    return false;
  }
  return true;
}

bool WriteVsk(const std::string& path, const std::vector<tVskMemberData>& members, std::string* error) {
  return WriteWholeFile(path, BuildVsk(members), error);
}

}  // namespace Torv
