// The XML reader and writer, and the "ZXML" wrapper.
#include "core/files/xml.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/base/debuglog.h"

// Turns XML text into a tree of nodes and back, packs text into the ZXML form, and checks
// well-formedness. Loading runs from LoadFromBuffer, through ZxmlUnwrap when the buffer starts
// with the magic, to XmlParse. ParseContent and ParseElement then recurse over tokens that
// GetToken cuts from a TGetChar, relying on its ability to step back. References are decoded only
// after a token has been cut out, so a decoded "<" does not open a tag. The well-formedness check
// is a separate scan that builds no nodes and stops at the first problem.
void XmlDecodeEntities(std::string& token, bool& entityAtStart) {
  static const struct {
    const char* name;
    char value;
  } kEntities[] = {{"amp;", '&'}, {"lt;", '<'}, {"gt;", '>'}, {"quot;", '"'}, {"apos;", '\''}};
  if (token.find('&') == std::string::npos) return;
  std::string out;
  out.reserve(token.size());
  size_t i = 0;
  while (i < token.size()) {
    if (token[i] != '&') {
      out += token[i++];
      continue;
    }
    if (i + 1 < token.size() && token[i + 1] == '#') {
      size_t semi = token.find(';', i + 2);
      if (semi == std::string::npos) {
        out += token[i++];
        continue;
      }
      // For "&#x41;" the digits are "x41"; the x is skipped and 41 is read as hexadecimal, giving
      // 'A', the same as "&#65;".
      std::string digits = token.substr(i + 2, semi - i - 2);
      long value = 0;
      if (!digits.empty() && (digits[0] == 'x' || digits[0] == 'X')) {
        value = std::strtol(digits.c_str() + 1, nullptr, 16);
      } else {
        value = std::strtol(digits.c_str(), nullptr, 10);
      }
      // i is an offset in the undecoded token, so the flag means the first output byte came from a
      // reference, not from a literal character.
      if (i == 0) entityAtStart = true;
      out += static_cast<char>(value & 0xFF);
      i = semi + 1;
      continue;
    }
    bool matched = false;
    for (const auto& e : kEntities) {
      size_t len = std::strlen(e.name);
      // The table names include the semicolon, so "&amp" without one stays as it is. Near the end
      // of the token compare sees a shorter piece, which simply does not match.
      if (token.compare(i + 1, len, e.name) == 0) {
        if (i == 0) entityAtStart = true;
        out += e.value;
        // Skips the whole reference, so its output is not scanned again: "&amp;lt;" becomes
        // "&lt;", not "<".
        i += 1 + len;
        matched = true;
        break;
      }
    }
    if (!matched) out += token[i++];
  }
  token.swap(out);
}

namespace {

// Deeper documents stop being read (what was read stays); keeps the recursion bounded.
constexpr int kMaxXmlDepth = 512;

// The range test must come first: std::isspace is undefined for values that are neither EOF nor an
// unsigned char.
bool IsSpace(int c) { return c >= 0 && c < 256 && std::isspace(c) != 0; }
bool IsTokenChar(int c) { return c == '<' || c == '>' || c == '='; }

// Little-endian whatever the host order: bytes 01 02 00 00 give 513. Each byte is widened before
// its shift so the top one cannot overflow a signed int.
uint32_t GetU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>((v >> (8 * i)) & 0xFF));
}

// Empty text means the end of input, unless quoted is set, in which case it was a literal "". Is()
// refuses decoded text, so "&lt;" in content remains character data.
struct Token {
  std::string text;
  bool quoted = false;
  bool entity = false;  // a reference was decoded at the first byte
  bool Is(char c) const { return !entity && text.size() == 1 && text[0] == c; }
};

// Yields one of three kinds after skipping white space: a single '<', '>' or '=', a quoted run
// without its quotes, or a bare word that ends before white space or one of those characters.
void GetToken(TGetChar& source, Token& token) {
  token.text.clear();
  token.quoted = false;
  token.entity = false;
  char buf[4];
  int count = 0;
  int c = 0;
  for (;;) {
    c = source.GetUtf8Char(buf, count);
    if (c < 0) return;
    if (!IsSpace(c)) break;
  }
  if (IsTokenChar(c)) {
    token.text.assign(1, static_cast<char>(c));
    return;
  }
  // Inside quotes, white space and markup characters are kept as text. The closing quote is
  // consumed; the end of input also ends the run.
  if (c == '"') {
    token.quoted = true;
    for (;;) {
      c = source.GetUtf8Char(buf, count);
      if (c < 0 || c == '"') break;
      token.text.append(buf, static_cast<size_t>(count));
    }
  } else {
    // The first sequence goes back so that the loop below handles it like the rest of the word.
    source.UngetChars(buf, count);
    for (;;) {
      c = source.GetUtf8Char(buf, count);
      if (c < 0) break;
      if (IsSpace(c) || IsTokenChar(c)) {
        source.UngetChars(buf, count);
        // Splits "a/>" into "a", "/" and ">". The '>' is already back in the source, so the slash
        // goes back after it and is read first. A word that is only "/" must stay, or the next
        // call would return an empty token, which means end of input.
        if (c == '>' && token.text.size() > 1 && token.text.back() == '/') {
          source.UngetChar('/');
          token.text.pop_back();
        }
        break;
      }
      token.text.append(buf, static_cast<size_t>(count));
    }
  }
  XmlDecodeEntities(token.text, token.entity);
}

// After a "<" token: reads one tag. Returns the new child whose content follows, or null.
TXmlNode* ParseElement(TXmlNode* node, TGetChar& source, bool& closed) {
  // For <a x="1"> the name creates the child, x is held in pendingName, "=" switches to kValue,
  // "1" adds the attribute and returns to kAttributeName, and ">" hands the child back for its
  // content.
  enum { kName, kAttributeName, kValue } state = kName;
  TXmlNode* child = nullptr;
  str pendingName;
  bool lastNameSlash = false;
  bool special = false;
  Token token;
  for (;;) {
    GetToken(source, token);
    // An empty token is the end of input, except for a value written as "", which must still be
    // stored.
    if (token.text.empty() && !(token.quoted && state == kValue)) return child;
    if (token.Is('>')) {
      // These tags have no content, so null keeps ParseContent from descending. EndElement is
      // called here on the parent with ">", whereas an end tag calls it on the element being
      // closed, with text such as "/a". Overrides must handle both.
      if (lastNameSlash || special) {
        node->EndElement(str(token.text));
        return nullptr;
      }
      return child;
    }
    switch (state) {
      case kName:
        // The name after the slash is not compared with the open element: an end tag closes the
        // innermost one. Everything up to '>' is discarded.
        if (!token.entity && !token.text.empty() && token.text[0] == '/') {
          closed = true;
          node->EndElement(str(token.text));
          for (;;) {
            GetToken(source, token);
            if (token.text.empty() || token.Is('>')) break;
          }
          return nullptr;
        }
        child = node->AddChild(str(token.text));
        // The prefix test is needed because comment text may touch the marker: "<!--note" arrives
        // as the one word "!--note".
        special = token.text == "?xml" || token.text == "!DOCTYPE" ||
                  token.text.compare(0, 3, "!--") == 0;
        state = kAttributeName;
        break;
      case kAttributeName:
        if (token.Is('=')) {
          state = kValue;
        } else {
          pendingName = str(token.text);
          lastNameSlash = !token.text.empty() && (token.text[0] == '/' || token.text[0] == '?');
        }
        break;
      case kValue:
        // Reaching kValue requires passing kName, so child was set by AddChild. An AddChild
        // override must return a node, as it is used here unchecked.
        child->AddAttribute(pendingName, str(token.text.data(), static_cast<unsigned>(token.text.size())),
                            token.quoted);
        pendingName = str();
        state = kAttributeName;
        break;
    }
  }
}

// Reads a node's content until its closing tag or the end. False when reading must stop.
bool ParseContent(TXmlNode* node, TGetChar& source, int depth) {
  // The node passed to XmlParse has depth 0. The false result travels up through all callers, so
  // no outer level resumes reading in the middle of the skipped element.
  if (depth > kMaxXmlDepth) {
    LogPrintf("XML document nested deeper than %d levels; the rest is not read", kMaxXmlDepth);
    return false;
  }
  Token token;
  for (;;) {
    GetToken(source, token);
    if (token.text.empty()) {
      // A literal "" between tags adds nothing but is not the end of input.
      if (token.quoted) continue;
      return true;
    }
    if (!token.Is('<')) {
      // Called once per token, and AppendText joins with one space, so runs of white space shrink
      // and "x=1" in content is stored as "x = 1".
      node->AppendText(token.text.data(), static_cast<int>(token.text.size()));
      continue;
    }
    bool closed = false;
    TXmlNode* child = ParseElement(node, source, closed);
    if (child != nullptr && !ParseContent(child, source, depth + 1)) return false;
    // The end tag just read belonged to this node, so control returns to the parent's loop.
    if (closed) return true;
  }
}

}  // namespace

// --- Character sources --------------------------------------------------------------------

int TGetChar::GetUtf8Char(char* buffer, int& count) {
  int c = GetChar();
  if (c < 0) {
    count = 0;
    return -1;
  }
  buffer[0] = static_cast<char>(c);
  // The length comes from the lead byte alone; continuation bytes are not checked. With E2 82 and
  // then the end, the buffer holds E2 82 FF and count is 2, so callers append only the two real
  // bytes.
  int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
  count = 1;
  for (int i = 1; i <= extra; ++i) {
    int d = GetChar();
    if (d < 0) {
      // Missing continuation bytes read as 0xFF; they are not counted as consumed.
      for (int k = i; k <= extra; ++k) buffer[k] = static_cast<char>(0xFF);
      return c;
    }
    buffer[i] = static_cast<char>(d);
    count = i + 1;
  }
  return c;
}

void TGetChar::UngetChars(const char* bytes, int count) {
  // Goes from last to first so the bytes come out again in their original order. The cast keeps
  // bytes from 0x80 up from looking like the -1 failure result.
  for (int i = count - 1; i >= 0; --i) {
    if (UngetChar(static_cast<uint8_t>(bytes[i])) < 0) return;
  }
}

TGetCharFile::TGetCharFile(const str& enginePath) : name_(enginePath) {
  file_ = FileOpen(name_, kFileReadBinary);
}

TGetCharFile::~TGetCharFile() { FileClose(file_); }

int TGetCharFile::UngetChar(int c) {
  if (file_ == nullptr || FileTell(file_) <= 0) return -1;
  // Only the position moves; c is not stored. It must therefore be the byte that was just read.
  // The string source has the same rule.
  FileSeek(file_, -1, kSeekCurrent);
  return c;
}

int TGetCharFile::GetChar() { return file_ == nullptr ? -1 : FileGetChar(file_); }

void TGetCharFile::Rewind() {
  if (file_ != nullptr) FileSeek(file_, 0, kSeekStart);
}

// Unlike Rewind, this opens the name again, with a new handle instead of the old one.
void TGetCharFile::Reopen() {
  FileClose(file_);
  file_ = FileOpen(name_, kFileReadBinary);
}

int TGetCharString::UngetChar(int c) {
  if (position_ == 0) return -1;
  --position_;
  return c;
}

int TGetCharString::GetChar() {
  if (position_ >= size_) return -1;
  // Without the cast, a 0xFF byte could be returned as -1 and end the document early.
  return static_cast<uint8_t>(bytes_[position_++]);
}

// --- TXmlNode -----------------------------------------------------------------------------

TXmlNode::TXmlNode() = default;
TXmlNode::TXmlNode(const str& name) : name_(name) {}

// The node owns its children and attributes, so deleting one frees the whole subtree. A child must
// not be listed under two parents.
TXmlNode::~TXmlNode() {
  for (TXmlNode* child : children_) delete child;
  for (TXmlAttribute* a : attributes_) delete a;
}

// The parent owns the result. The pointer survives later additions, because the vector stores
// pointers and not nodes.
TXmlNode* TXmlNode::AddChild(const str& name) {
  auto* child = new TXmlNode(name);
  children_.push_back(child);
  return child;
}

// Does nothing here; it exists for derived classes that need to know when an element ends.
void TXmlNode::EndElement(const str&) {}

void TXmlNode::AppendText(const char* text, int length) {
  if (length < 0) return;
  // textLength_ mirrors the length of text_ and decides on the separator: "a" then "b" gives "a b"
  // and 1 + 1 + 1 = 3.
  if (textLength_ > 0) {
    text_ += ' ';
    ++textLength_;
  }
  text_.Append(text, static_cast<unsigned>(length));
  textLength_ += length;
}

void TXmlNode::AddAttribute(const str& name, const str& value, bool quoted) {
  auto* a = new TXmlAttribute();
  a->name = name;
  a->value = value;
  a->quoted = quoted ? 1 : 0;
  attributes_.push_back(a);
}

TXmlNode* TXmlNode::FindChild(const str& name) const {
  std::string wanted = name.ToStdString();
  for (TXmlNode* child : children_) {
    if (child->name_.ToStdString() == wanted) return child;
  }
  return nullptr;
}

void TXmlNode::ResetChildIterator() { childCursor_ = 0; }

// The cursor lives in the node, so two loops over the same node disturb each other. Children
// appended during a loop are still visited.
bool TXmlNode::NextChild(str& name, TXmlNode*& node) {
  if (childCursor_ >= children_.size()) return false;
  node = children_[childCursor_++];
  name = node->name_;
  return true;
}

void TXmlNode::GetAttribute(str& value, const str& name, bool* quoted) const {
  std::string wanted = name.ToStdString();
  for (const TXmlAttribute* a : attributes_) {
    if (a->name.ToStdString() == wanted) {
      value = a->value;
      if (quoted != nullptr) *quoted = a->quoted != 0;
      return;
    }
  }
  value = str();
}

str TXmlNode::GetAttribute(const str& name) const {
  str value;
  GetAttribute(value, name);
  return value;
}

bool TXmlNode::HasAttribute(const str& name) const {
  std::string wanted = name.ToStdString();
  for (const TXmlAttribute* a : attributes_) {
    if (a->name.ToStdString() == wanted) return true;
  }
  return false;
}

void TXmlNode::ResetAttributeIterator() { attributeCursor_ = 0; }

bool TXmlNode::NextAttribute(str& name, str& value) {
  if (attributeCursor_ >= attributes_.size()) return false;
  const TXmlAttribute* a = attributes_[attributeCursor_++];
  name = a->name;
  value = a->value;
  return true;
}

void TXmlNode::SetAttribute(const str& name, const str& value) {
  std::string wanted = name.ToStdString();
  for (TXmlAttribute* a : attributes_) {
    if (a->name.ToStdString() == wanted) {
      a->value = value;
      a->quoted = 1;
      return;
    }
  }
  AddAttribute(name, value, true);
}

void TXmlNode::SetAttributeInt(const str& name, int value) {
  SetAttribute(name, str::Format("%d", value));
}

void TXmlNode::RemoveChild(TXmlNode* child) {
  if (child == nullptr) return;
  // Matches by pointer among direct children only; a node found nowhere in the list is not
  // deleted.
  auto end = std::remove(children_.begin(), children_.end(), child);
  if (end == children_.end()) return;
  children_.erase(end, children_.end());
  // A cursor left beyond the end would make NextChild skip children appended later.
  childCursor_ = std::min(childCursor_, children_.size());
  delete child;
}

void TXmlNode::LoadFromFile(const str& enginePath) {
  std::vector<uint8_t> bytes;
  TFile file;
  // The trial open separates a file that cannot be opened, which returns silently, from one that
  // reads only in part, which is logged and then parsed as far as it goes.
  if (!file.Open(enginePath, kFileReadBinary)) return;
  file.Close();
  if (!ReadWholeFile(enginePath, bytes)) {
    LogPrintf("XML file %s could not be read completely", enginePath.CStr());
  }
  LoadFromBuffer(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

void TXmlNode::LoadFromString(const char* text) {
  if (text == nullptr) return;
  LoadFromBuffer(text, std::strlen(text));
}

void TXmlNode::LoadFromBuffer(const char* bytes, size_t n) {
  if (bytes == nullptr) return;
  if (n >= 4 && std::memcmp(bytes, "ZXML", 4) == 0) {
    LoadFromZxml(reinterpret_cast<const uint8_t*>(bytes), n);
    return;
  }
  TGetCharString source(bytes, n);
  XmlParse(this, source);
}

bool TXmlNode::LoadFromZxml(const uint8_t* buffer, size_t n) {
  std::vector<uint8_t> plain;
  // Unwrapping into a local buffer first leaves the node untouched on failure. The buffer must
  // outlive the parse, since the source only points into it.
  if (!ZxmlUnwrap(buffer, n, plain)) return false;
  TGetCharString source(reinterpret_cast<const char*>(plain.data()), plain.size());
  XmlParse(this, source);
  return true;
}

str TXmlNode::ToString() {
  str out;
  out.Reserve(sizeHint_);
  int position = 0;
  WriteTo(out, position, 0);
  // The hint only grows, so a repeated call can reserve enough room at the start.
  if (position + 1 > sizeHint_) sizeHint_ = position + 1;
  return out;
}

// Each nesting level adds 4 to the indent; attributes go on their own lines, one step deeper than
// the tag. The reader drops this padding as white space, so it does not end up in the text when
// the output is loaded again.
void TXmlNode::WriteTo(str& out, int& position, int indent) const {
  auto put = [&](const std::string& s) {
    if (!s.empty()) position = out.Write(position, s.data(), static_cast<unsigned>(s.size()));
  };
  std::string pad(static_cast<size_t>(indent), ' ');
  std::string inner(static_cast<size_t>(indent + 4), ' ');
  put(pad + "<" + name_.ToStdString());
  for (const TXmlAttribute* a : attributes_) {
    // An attribute read without quotes is written without them.
    std::string q = a->quoted ? "\"" : "";
    put("\n" + inner + XmlEscape(a->name.CStr()).ToStdString() + "=" + q +
        XmlEscape(a->value.CStr()).ToStdString() + q);
  }
  put(">\n");
  if (!text_.IsEmpty()) put(pad + XmlEscape(text_.CStr()).ToStdString() + "\n");
  for (const TXmlNode* child : children_) child->WriteTo(out, position, indent + 4);
  put(pad + "</" + XmlEscape(name_.CStr()).ToStdString() + ">\n");
}

str XmlEscape(const char* text) {
  if (text == nullptr) return str();
  std::string out;
  for (const char* p = text; *p != 0; ++p) {
    auto c = static_cast<uint8_t>(*p);
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default:
        // UTF-8 text is escaped byte by byte: C3 A9 becomes "&#195;&#169;", which
        // XmlDecodeEntities turns back into the same two bytes. A line break becomes "&#10;" and
        // so is not lost as white space on reading.
        if (c < 32 || c > 127) {
          out += "&#" + std::to_string(c) + ";";
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return str(out);
}

void XmlParse(TXmlNode* node, TGetChar& source) { ParseContent(node, source, 0); }

// --- ZXML ---------------------------------------------------------------------------------

bool ZxmlWrap(const char* text, size_t n, std::vector<uint8_t>& out) {
  out.clear();
  if (n > kZxmlMaxPlainSize) return false;
  // packed goes in as the buffer's capacity, the worst case for n bytes, and comes back as the
  // real length, which is what the header and the copy below use.
  uLongf packed = compressBound(static_cast<uLong>(n));
  std::vector<uint8_t> stream(packed);
  if (compress2(stream.data(), &packed, reinterpret_cast<const Bytef*>(text), static_cast<uLong>(n),
                Z_BEST_COMPRESSION) != Z_OK) {
    return false;
  }
  out.insert(out.end(), {'Z', 'X', 'M', 'L'});
  PutU32(out, static_cast<uint32_t>(packed));
  PutU32(out, static_cast<uint32_t>(n));
  out.insert(out.end(), stream.begin(), stream.begin() + static_cast<long>(packed));
  return true;
}

bool ZxmlUnwrap(const uint8_t* buffer, size_t n, std::vector<uint8_t>& plain) {
  plain.clear();
  if (buffer == nullptr || n < 12 || std::memcmp(buffer, "ZXML", 4) != 0) {
    LogPrintf("ZXML document is damaged (no complete header); read as empty");
    return false;
  }
  uint32_t packed = GetU32(buffer + 4);
  uint32_t plainSize = GetU32(buffer + 8);
  // n is at least 12 here, so the subtraction cannot wrap. Extra bytes after the stream are
  // accepted.
  if (packed > n - 12) {
    LogPrintf("ZXML document is damaged (packed size %u, %zu bytes present); read as empty",
              packed, n - 12);
    return false;
  }
  // zlib cannot expand more than about 1032:1, so a larger plain size is damage; checked
  // before the buffer is allocated.
  if (plainSize > kZxmlMaxPlainSize || plainSize > static_cast<uint64_t>(packed) * 1032u + 64u) {
    // Ten packed bytes, for example, allow at most 10 * 1032 + 64 = 10384 plain bytes. The product
    // is formed in 64 bits because a large packed size would overflow 32.
    LogPrintf("ZXML document is damaged (plain size %u for %u packed bytes); read as empty",
              plainSize, packed);
    return false;
  }
  // A declared size of zero is a valid empty document; the stream is not inflated.
  if (plainSize == 0) return true;
  plain.resize(plainSize);
  uLongf got = plainSize;
  int rc = uncompress(plain.data(), &got, buffer + 12, packed);
  if (rc != Z_OK) {
    LogPrintf("ZXML document is damaged (inflate error %d); read as empty", rc);
    plain.clear();
    return false;
  }
  // got now holds the real output length, which may be below the declared size. A stream that
  // needs more room makes uncompress fail instead.
  plain.resize(got);
  return true;
}

// --- Well-formedness ------------------------------------------------------------------------

namespace {

// Accepting every byte from 0x80 up lets UTF-8 names through without decoding them.
bool IsNameStart(unsigned char c) {
  return std::isalpha(c) != 0 || c == '_' || c == ':' || c >= 0x80;
}

bool IsNameChar(unsigned char c) {
  return IsNameStart(c) || std::isdigit(c) != 0 || c == '-' || c == '.';
}

std::string PlainXmlProblem(const char* text, size_t n) {
  struct Open {
    std::string name;
    int line;
  };
  // Stack of start tags still waiting for their end tag, with the line each began on. In
  // <a><b></a> the top is b when </a> arrives, which is reported as a mismatch.
  std::vector<Open> open;
  int line = 1;
  size_t i = 0;
  // The text is appended after formatting, so a percent sign in it is not read as a format
  // directive.
  auto problem = [](int at, const std::string& what) { return str::Format("line %d: ", at).ToStdString() + what; };
  // Moves i past the text up to and including the end marker; false when the text ends first.
  auto skipPast = [&](const char* marker) {
    size_t m = std::strlen(marker);
    for (; i < n; ++i) {
      if (i + m <= n && std::memcmp(text + i, marker, m) == 0) {
        i += m;
        return true;
      }
      if (text[i] == '\n') ++line;
    }
    return false;
  };
  bool anyElement = false;
  while (i < n) {
    char c = text[i];
    if (c == '\n') ++line;
    // The readers stop at a NUL, as a C text would; other control bytes are no text either.
    if (c == '\0') return problem(line, "a NUL byte; the rest of the file is not read");
    if (static_cast<unsigned char>(c) < 0x20 && c != '\n' && c != '\r' && c != '\t') {
      return problem(line, str::Format("control byte 0x%02x: not a text file", static_cast<unsigned char>(c)).ToStdString());
    }
    if (c != '<') {
      ++i;
      continue;
    }
    // A construct may span lines; problems are reported at the line where it begins.
    int start = line;
    // Comments and CDATA must be tested before the general "<!" case, which would otherwise take
    // them and end at the first '>'.
    if (n - i >= 4 && std::memcmp(text + i, "<!--", 4) == 0) {
      i += 4;
      if (!skipPast("-->")) return problem(start, "comment not closed");
    } else if (n - i >= 9 && std::memcmp(text + i, "<![CDATA[", 9) == 0) {
      i += 9;
      if (!skipPast("]]>")) return problem(start, "CDATA section not closed");
    } else if (n - i >= 2 && text[i + 1] == '?') {
      i += 2;
      if (!skipPast("?>")) return problem(start, "processing instruction not closed");
    } else if (n - i >= 2 && text[i + 1] == '!') {
      // Brackets are counted so that <!DOCTYPE a [<!ELEMENT a ANY>]> ends at the last '>' and not
      // at the inner one.
      int depth = 0;
      for (i += 2; i < n && !(text[i] == '>' && depth == 0); ++i) {
        if (text[i] == '[') ++depth;
        if (text[i] == ']') --depth;
        if (text[i] == '\n') ++line;
      }
      if (i >= n) return problem(start, "declaration not closed");
      ++i;
    } else {
      bool closing = n - i >= 2 && text[i + 1] == '/';
      i += closing ? 2 : 1;
      size_t nameStart = i;
      if (i >= n || !IsNameStart(static_cast<unsigned char>(text[i]))) {
        return problem(start, "'<' does not start a tag");
      }
      while (i < n && IsNameChar(static_cast<unsigned char>(text[i]))) ++i;
      std::string name(text + nameStart, i - nameStart);
      char quote = 0;
      bool selfClosing = false;
      for (; i < n; ++i) {
        char d = text[i];
        if (d == '\n') ++line;
        // Within either kind of quote, '<' and '>' are ordinary characters; only the same quote
        // character ends the value.
        if (quote != 0) {
          if (d == quote) quote = 0;
          continue;
        }
        if (d == '"' || d == '\'') {
          quote = d;
        } else if (d == '<') {
          return problem(start, "tag <" + name + "> not closed");
        } else if (d == '>') {
          // Looks at the byte just before '>', so both <a/> and <a x="1"/> stay off the stack.
          selfClosing = i > 0 && text[i - 1] == '/';
          break;
        }
      }
      if (i >= n) return problem(start, "tag <" + name + "> not closed");
      ++i;
      if (closing) {
        if (open.empty()) return problem(start, "end tag </" + name + "> without a start tag");
        if (open.back().name != name) {
          return problem(start, "end tag </" + name + "> does not match <" + open.back().name + ">");
        }
        open.pop_back();
      } else if (!selfClosing) {
        open.push_back({name, start});
      }
      anyElement = true;
    }
  }
  // Names the innermost open element, the one opened last.
  if (!open.empty()) return problem(open.back().line, "element <" + open.back().name + "> not closed");
  if (!anyElement) return "no element: not an XML document";
  return std::string();
}

}  // namespace

std::string XmlProblem(const char* bytes, size_t n) {
  if (bytes == nullptr || n == 0) return "the file is empty";
  if (n >= 4 && std::memcmp(bytes, "ZXML", 4) == 0) {
    std::vector<uint8_t> plain;
    // Lines reported for a wrapper count in the inflated text, not in the packed file.
    if (!ZxmlUnwrap(reinterpret_cast<const uint8_t*>(bytes), n, plain)) return "not a valid ZXML file";
    return PlainXmlProblem(reinterpret_cast<const char*>(plain.data()), plain.size());
  }
  return PlainXmlProblem(bytes, n);
}
