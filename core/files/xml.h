#pragma once
// The engine's small XML document model. One node class serves as element and document:
// loading appends the document's top-level elements as children of the node it is called on.
// The reader is forgiving (it never reports errors; what was read stays); the writer indents
// by four spaces per level and never writes self-closing tags.
//
// "ZXML" wrapper: "ZXML", u32 packed size, u32 plain size (little-endian), then a zlib stream.
// A wrapper whose sizes do not fit the bytes present, or that does not inflate, is an empty
// document (one log line).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/files/file.h"
#include "core/base/str.h"

struct TXmlAttribute {
  str name;
  str value;
  uint8_t quoted = 0;
};

class TXmlNode {
 public:
  TXmlNode();
  explicit TXmlNode(const str& name);
  virtual ~TXmlNode();
  TXmlNode(const TXmlNode&) = delete;
  TXmlNode& operator=(const TXmlNode&) = delete;

  // Parser hooks (a derived class may store documents differently).
  virtual TXmlNode* AddChild(const str& name);
  virtual void EndElement(const str& token);
  // Appends character data; a single space first when the text is not empty.
  virtual void AppendText(const char* text, int length);
  virtual void AddAttribute(const str& name, const str& value, bool quoted);

  str GetName() const { return name_; }
  str GetText() const { return text_; }
  void SetName(const str& name) { name_ = name; }
  void SetText(const str& text) {
    text_ = text;
    textLength_ = text.Length();
  }

  // First child with the name (byte-exact), or null.
  TXmlNode* FindChild(const str& name) const;
  void ResetChildIterator();
  bool NextChild(str& name, TXmlNode*& node);
  size_t ChildCount() const { return children_.size(); }
  TXmlNode* Child(size_t index) const { return index < children_.size() ? children_[index] : nullptr; }

  // Value of the first attribute with the name, empty when none. The flag is written only when
  // the attribute exists.
  void GetAttribute(str& value, const str& name, bool* quoted = nullptr) const;
  str GetAttribute(const str& name) const;
  bool HasAttribute(const str& name) const;
  void ResetAttributeIterator();
  bool NextAttribute(str& name, str& value);
  size_t AttributeCount() const { return attributes_.size(); }
  const TXmlAttribute* Attribute(size_t index) const {
    return index < attributes_.size() ? attributes_[index] : nullptr;
  }
  // Replaces the first attribute's value (and marks it quoted), else appends a quoted one.
  void SetAttribute(const str& name, const str& value);
  void SetAttributeInt(const str& name, int value);
  // Removes every entry of the child and deletes it; null does nothing.
  void RemoveChild(TXmlNode* child);

  // Loading (appends; nothing is cleared first).
  void LoadFromFile(const str& enginePath);
  void LoadFromString(const char* text);
  void LoadFromBuffer(const char* bytes, size_t n);  // plain text or a "ZXML" wrapper
  // Inflates a "ZXML" wrapper of n bytes and parses it. False (node unchanged) when invalid.
  bool LoadFromZxml(const uint8_t* buffer, size_t n);

  // The node and its subtree as text.
  str ToString();
  void WriteTo(str& out, int& position, int indent) const;

 private:
  str text_;
  int textLength_ = 0;
  int sizeHint_ = 4096;
  str name_;
  std::vector<TXmlNode*> children_;
  size_t childCursor_ = 0;
  std::vector<TXmlAttribute*> attributes_;
  size_t attributeCursor_ = 0;
};

// The escaped form the writer uses: & < > " ' as entities, bytes below 32 or above 127 as "&#n;".
str XmlEscape(const char* text);

// Decodes "&#n;" / "&#xn;" references (one byte, the low 8 bits) and the five named entities
// in place; anything else stays. Sets entityAtStart when one was decoded at the first byte.
void XmlDecodeEntities(std::string& text, bool& entityAtStart);

// The character sources of the reader.
class TGetChar {
 public:
  virtual ~TGetChar() = default;
  virtual int UngetChar(int c) = 0;  // -1 when it cannot step back
  virtual int GetChar() = 0;         // 0..255, -1 at the end
  virtual void Rewind() = 0;
  // One UTF-8 sequence into buffer (up to 4 bytes); returns the lead byte, -1 at the end.
  int GetUtf8Char(char* buffer, int& count);
  void UngetChars(const char* bytes, int count);
};

class TGetCharFile : public TGetChar {
 public:
  explicit TGetCharFile(const str& enginePath);
  ~TGetCharFile() override;
  int UngetChar(int c) override;
  int GetChar() override;
  void Rewind() override;
  void Reopen();
  bool IsOpen() const { return file_ != nullptr; }

 private:
  str name_;
  TFile* file_ = nullptr;
};

class TGetCharString : public TGetChar {
 public:
  TGetCharString(const char* bytes, size_t size) : bytes_(bytes), size_(size) {}
  int UngetChar(int c) override;
  int GetChar() override;
  void Rewind() override { position_ = 0; }

 private:
  const char* bytes_;
  size_t position_ = 0;
  size_t size_;
};

// Parses a character source into the node (what loading runs).
void XmlParse(TXmlNode* node, TGetChar& source);

// Builds a "ZXML" wrapper around plain text (zlib compress). False on failure.
bool ZxmlWrap(const char* text, size_t n, std::vector<uint8_t>& out);
// Inflates a "ZXML" wrapper after checking its sizes against n. False when invalid.
bool ZxmlUnwrap(const uint8_t* buffer, size_t n, std::vector<uint8_t>& plain);

// The first place where a document (plain text or a "ZXML" wrapper) is not well formed, as
// "line N: what is wrong"; empty when it is. The reader above reads such a document as far as
// it can; this tells callers that want to say so. An empty file, a damaged wrapper, a file
// without any element and a NUL or control byte are problems too.
std::string XmlProblem(const char* bytes, size_t n);
// Plain sizes above this are refused (a hostile header cannot make us allocate more).
constexpr uint32_t kZxmlMaxPlainSize = 256u * 1024u * 1024u;
