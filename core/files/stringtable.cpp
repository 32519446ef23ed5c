/*
 * Builds a map from label to text out of spreadsheet XML and expands percent escapes when a text
 * is asked for. Load reads a file, runs XmlProblem over it for the log alone, and passes the same
 * bytes to LoadFromBuffer, which unwraps ZXML, walks the row tags and takes each cell through
 * CellValue. The map holds unexpanded texts, so Lookup resolves escapes on each call and a
 * reference to a missing label shows up only there. Loads add up in table_ until Reload or Clear
 * empties it.
 */
#include "core/files/stringtable.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/base/debuglog.h"
#include "core/files/file.h"
#include "core/base/settings.h"
#include "core/files/xml.h"

const char* const kMissingStringText = "#####";

namespace {

// The value of the cell whose "<Data" starts at pos: the text between the closing ">" of the
// tag and the next "<". Sets *end past the value; false when the tag does not close before
// limit.
bool CellValue(const char* pos, const char* limit, str* value, const char** end) {
  const char* gt = std::strchr(pos, '>');
  if (!gt || gt >= limit) return false;
  const char* start = gt + 1;
  // The result needs no check against limit: limit is the "<" of the next row or the final NUL, so
  // the search cannot stop beyond it.
  const char* lt = std::strchr(start, '<');
  const char* stop = lt ? lt : start + std::strlen(start);
  // Decoding follows the cut, so "&lt;" in a cell becomes "<" in the value instead of ending it.
  std::string decoded(start, static_cast<size_t>(stop - start));
  bool entityAtStart = false;
  XmlDecodeEntities(decoded, entityAtStart);
  *value = str(decoded);
  *end = stop;
  return true;
}

}  // namespace

bool TStringTable::Load(const str& path) {
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(path, bytes)) return false;
  std::string problem = XmlProblem(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // A fault does not stop the load, because the tag scan works without well-formed XML; false is
  // kept for a file that cannot be read.
  if (!problem.empty()) {
    LogPrintf("String table %s does not parse (%s); the strings read up to there are used",
              LogEscape(path.ToStdString()).c_str(), LogEscape(problem).c_str());
  }
  LoadFromBuffer(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return true;
}

bool TStringTable::Reload(const str& path) {
  // Clearing comes first, so a failed read leaves the table empty rather than with its old rows.
  table_.clear();
  return Load(path);
}

void TStringTable::LoadFromBuffer(const char* bytes, size_t n) {
  std::string text;
  if (n >= 4 && std::memcmp(bytes, "ZXML", 4) == 0) {
    std::vector<uint8_t> plain;
    // Load names the file and the fault (XmlProblem).
    if (!ZxmlUnwrap(reinterpret_cast<const uint8_t*>(bytes), n, plain)) return;
    text.assign(reinterpret_cast<const char*>(plain.data()), plain.size());
  } else {
    text.assign(bytes, n);
  }
  // The scan stops at the first NUL, as a C text would.
  const char* t = text.c_str();
  const char* row = std::strstr(t, "<Row");
  while (row) {
    // Skipping the four characters of "<Row" keeps the search from finding the same row again. A
    // row reaches to the next "<Row" or the end of the text; "</Row>" plays no part.
    const char* next = std::strstr(row + 4, "<Row");
    const char* limit = next ? next : t + std::strlen(t);
    const char* labelTag = std::strstr(row + 4, "<Data");
    if (labelTag && labelTag < limit) {
      str label, value;
      const char* after = nullptr;
      if (CellValue(labelTag + 5, limit, &label, &after)) {
        const char* textTag = std::strstr(after, "<Data");
        const char* after2 = nullptr;
        // A label without a second cell is stored with an empty text, so looking it up gives ""
        // and not "#####".
        if (!textTag || textTag >= limit || !CellValue(textTag + 5, limit, &value, &after2)) {
          value = str();
        }
        table_[label] = value;
      }
    }
    row = next;
  }
}

str TStringTable::Lookup(const str& label, int argumentCount, const str* arguments) const {
  auto found = table_.find(label);
  bool ok = found != table_.end();
  std::string out;
  if (ok) {
    const str& source = found->second;
    const char* s = source.CStr();
    int n = source.Length();
    int i = 0;
    while (ok && i < n) {
      char c = s[i];
      if (c != '%') {
        out += c;
        ++i;
        continue;
      }
      // For a "%" in last place the length is 0 and nothing is found; that "%" is then kept as
      // text.
      const char* close = static_cast<const char*>(std::memchr(s + i + 1, '%', n - i - 1));
      if (!close) {
        LogPrintf("Non-matched percent (%%) escape found in string %s, '%s'", label.CStr(),
                  source.CStr());
        if (i == n - 1) {
          out += '%';
          break;
        }
        // Everything after the "%" is one escape name.
        close = s + n;
      }
      std::string name(s + i + 1, static_cast<size_t>(close - (s + i + 1)));
      i = static_cast<int>(close - s) + 1;
      if (name.empty()) {
        out += '%';
      } else if (name.find_first_not_of("0123456789") == std::string::npos) {
        // Names made of digits are always argument numbers, never labels. The limit of nine digits
        // keeps the value within a 32-bit long.
        long index = std::strtol(name.c_str(), nullptr, 10);
        if (name.size() > 9 || index < 1 || index > argumentCount) {
          ok = false;
          break;
        }
        const str& arg = arguments[index - 1];
        // An argument may itself be an escape: "%title%" has length 7, so the five characters from
        // index 1 are the label. Its text goes in unexpanded, so labels that name each other
        // cannot loop.
        if (arg.Length() > 0 && arg.At(0) == '%') {
          int len = arg.Length();
          if (len == 2 && arg.At(1) == '%') {
            out += '%';
          } else if (len > 2 && arg.At(len - 1) == '%') {
            auto inner = table_.find(arg.Substr(1, len - 2));
            if (inner == table_.end()) {
              ok = false;
              break;
            }
            out.append(inner->second.CStr(), static_cast<size_t>(inner->second.Length()));
          } else {
            ok = false;
            break;
          }
        } else {
          out.append(arg.CStr(), static_cast<size_t>(arg.Length()));
        }
      } else {
        auto inner = table_.find(str(name));
        if (inner == table_.end()) {
          ok = false;
          break;
        }
        out.append(inner->second.CStr(), static_cast<size_t>(inner->second.Length()));
      }
    }
  }
  if (!ok) {
    LogPrintf(" ##### : Missing string for label '%s'", label.CStr());
    out = kMissingStringText;
  }
  // Masking comes last and so covers the failure text too: "#####" turns into "xxxxx".
  if (GetSettingBool(settingnames::kStringTest)) {
    for (char& ch : out) {
      if (ch != ' ') ch = 'x';
    }
  }
  return str(out);
}

str TStringTable::GetString(const str& label, const str& a1, const str& a2, const str& a3,
                            const str& a4, const str& a5) const {
  // All five count as given, so "%2%" without a second argument expands to nothing, while "%6%"
  // fails the lookup.
  const str args[5] = {a1, a2, a3, a4, a5};
  return Lookup(label, 5, args);
}

void TStringTable::CollectFlashLabels(std::vector<str>& out) const {
  bool any = false;
  for (const auto& entry : table_) {
    if (std::strncmp(entry.first.CStr(), "FLASH_", 6) == 0) {
      out.push_back(entry.first);
      any = true;
    }
  }
  if (any) return;
  for (const auto& entry : table_) {
    int a = 0, b = 0;
    // Each "%2d" takes at most two characters, and whatever follows the second number is not
    // looked at.
    if (std::sscanf(entry.first.CStr(), "flash%2d_%2d", &a, &b) == 2) out.push_back(entry.first);
  }
}

bool StrIsSingleByte(const str& text) {
  int n = text.Length();
  const char* s = text.CStr();
  for (int i = 0; i < n; ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // 0xC0 and up is where UTF-8 lead bytes lie; bytes from 0x80 to 0xBF pass.
    if (c == 0 || c >= 0xC0) return false;
  }
  return true;
}
