/*
 * Feeds a document to expat in chunks and routes element events to the handler on top of a stack.
 * Handlers gather text until an element closes, then convert it and store it in a project,
 * property set, float map or string set. A handler that meets a nested structure pushes another
 * handler, and the reader pops that one when the structure closes. The stack holds plain pointers,
 * so handlers must outlive their stay on it. The first document error sets a flag that ends all
 * delivery to handlers, yet Parse still returns kOk.
 */
#include "audio/data/xml_reader.h"

#include <expat.h>
#include <locale.h>

#include <cstdlib>
#include <cstring>

#include "audio/data/message.h"
#include "audio/data/project.h"

namespace Torv {

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Numbers are read in the C locale whatever the program's locale is.
locale_t CLocale() {
  // Created on the first call and kept for the life of the program; callers must not free it.
  static locale_t loc = newlocale(LC_ALL_MASK, "C", locale_t(0));
  return loc;
}

// Conversion stops at the first character that does not fit, and text without a number gives 0.
// "0.5" reads as 0.5 even where the program's locale uses a decimal comma.
double ReadReal(const std::string& s) { return strtod_l(s.c_str(), nullptr, CLocale()); }

// A decimal integer, kept to its low 32 bits.
int32_t ReadDecimal(const std::string& s) {
  // Going through 64 bits keeps the bit pattern of unsigned spellings: "4294967295" becomes -1,
  // "4294967296" becomes 0.
  return int32_t(uint32_t(uint64_t(strtoll_l(s.c_str(), nullptr, 10, CLocale()))));
}

uint32_t ReadUnsigned(const std::string& s, int base) {
  return uint32_t(strtoull_l(s.c_str(), nullptr, base, CLocale()));
}

// Owns one expat parser for a scope. Creation can fail, so check Valid before setting handlers or
// parsing, which pass the handle on unchecked.
class cXmlParser {
 public:
  explicit cXmlParser(cXmlReader* reader) : mParser(XML_ParserCreate(nullptr)) {
    if (mParser) XML_SetUserData(mParser, reader);
  }
  virtual ~cXmlParser() {
    if (mParser) XML_ParserFree(mParser);
  }
  bool Valid() const { return mParser != nullptr; }
  XML_Parser Get() const { return mParser; }
  void SetElementHandlers(XML_StartElementHandler start, XML_EndElementHandler end) {
    XML_SetElementHandler(mParser, start, end);
  }
  void SetCharacterDataHandler(XML_CharacterDataHandler handler) {
    XML_SetCharacterDataHandler(mParser, handler);
  }
  int32_t ParseChunk(const char* data, int length, bool final) {
    // Expat returns an error for malformed input and also after XML_StopParser, so Parse consults
    // mbError to tell the two apart.
    return XML_Parse(mParser, data, length, final ? 1 : 0) == XML_STATUS_ERROR ? -1 : 0;
  }

 private:
  XML_Parser mParser;
};

void XMLCALL OnStartCb(void* user, const XML_Char* name, const XML_Char** attributes) {
  static_cast<cXmlReader*>(user)->OnStart(name, attributes);
}
void XMLCALL OnEndCb(void* user, const XML_Char* name) {
  static_cast<cXmlReader*>(user)->OnEnd(name);
}
void XMLCALL OnCharactersCb(void* user, const XML_Char* text, int length) {
  static_cast<cXmlReader*>(user)->OnCharacters(text, length);
}

}  // namespace

// ---------------------------------------------------------------- text buffer

bool cXmlText::Append(cXmlReader* reader, const char* text, int length) {
  if (length <= 0) return true;
  // With 1990 bytes held, 9 more are kept (1999), while 10 more would reach 2000 and nothing is
  // added.
  if (mText.size() + size_t(length) >= kXmlTextLimit) {
    if (reader) reader->SetDocumentError();
    return false;
  }
  mText.append(text, size_t(length));
  return true;
}

// Trailing white space stays in the value. Text of white space alone, such as indentation between
// tags, gives an empty string.
std::string cXmlText::Trimmed() const {
  size_t i = 0;
  while (i < mText.size() && IsSpace(mText[i])) ++i;
  return mText.substr(i);
}

// ----------------------------------------------------------------- xml reader

void cXmlReader::PushHandler(cIXmlHandler* handler) {
  mHandlers.push_back(handler);
  // Stays in step with mHandlers: one count per handler of the open elements that belong to it.
  mDepths.push_back(0);
}

bool cXmlReader::PopHandler() {
  if (!mHandlers.empty()) {
    mHandlers.pop_back();
    mDepths.pop_back();
  }
  return mHandlers.empty();
}

void cXmlReader::SetDocumentError(const char* reason) {
  if (mbError) return;
  mbError = true;
  unsigned long line = mParser ? XML_GetCurrentLineNumber(static_cast<XML_Parser>(mParser)) : 0;
  LogLine("VESK: XML document error at line %lu: %s; the rest of the document is skipped", line,
          reason ? reason : "");
}

void cXmlReader::OnStart(const char* name, const char** attributes) {
  if (mbError) return;
  if (cIXmlHandler* h = Current()) h->StartElement(name, attributes);
  // Counted after the handler ran, so an element that pushed a handler counts for the new one. At
  // <PropertySet> the property handler is pushed with 0 and goes to 1 here, while the project
  // reader's count stays as it was.
  if (!mDepths.empty()) ++mDepths.back();
  if (mbError) StopParser();
}

void cXmlReader::OnEnd(const char* name) {
  if (mbError) return;
  // The count drops before delivery. At 0 the element that brought the handler in is closing, so
  // the handler is popped and its parent gets the end event. For
  // <PropertySet><A></A></PropertySet> the count runs 1, 2, 1, 0, and the project reader receives
  // </PropertySet>.
  if (!mDepths.empty() && --mDepths.back() == 0) PopHandler();
  if (cIXmlHandler* h = Current()) h->EndElement(name);
  mTextLength = 0;
  if (mbError) StopParser();
}

void cXmlReader::OnCharacters(const char* text, int length) {
  if (mbError || length <= 0) return;
  // Expat may deliver one text in several calls, so lengths add up until an element ends. Start
  // tags do not reset the sum, so white space before a child counts with the child's text.
  if (mTextLength + size_t(length) >= kXmlTextLimit) {
    SetDocumentError();
    StopParser();
    return;
  }
  if (cIXmlHandler* h = Current()) h->CharacterData(text, length);
  mTextLength += size_t(length);
  if (mbError) StopParser();
}

void cXmlReader::StopParser() {
  // XML_FALSE makes the stop final. Expat may still deliver a few callbacks afterwards, hence the
  // mbError test at the top of each On method.
  if (mParser) XML_StopParser(static_cast<XML_Parser>(mParser), XML_FALSE);
}

int32_t cXmlReader::Parse(cIReader* reader) {
  cXmlParser parser(this);
  if (!parser.Valid() || !reader) return kOk;
  parser.SetElementHandlers(OnStartCb, OnEndCb);
  parser.SetCharacterDataHandler(OnCharactersCb);
  mTextLength = 0;
  mParser = parser.Get();

  char chunk[kXmlTextLimit];
  bool first = true;
  bool stopped = false;
  for (;;) {
    uint32_t got = 0;
    // A failed read ends the input just as an empty one does; the closing call after the loop
    // still runs.
    if (reader->Read(chunk, sizeof chunk, &got) != kOk) break;
    size_t length = std::min<size_t>(got, sizeof chunk);
    // The chunk is cut at its first zero byte, and a chunk that begins with one ends the reading.
    if (const void* zero = std::memchr(chunk, 0, length))
      length = size_t(static_cast<const char*>(zero) - chunk);
    if (length == 0) break;
    const char* data = chunk;
    // A UTF-8 byte order mark is skipped only if all three bytes arrive with the first read.
    if (first && length >= 3 && uint8_t(chunk[0]) == 0xEF && uint8_t(chunk[1]) == 0xBB &&
        uint8_t(chunk[2]) == 0xBF) {
      data += 3;
      length -= 3;
    }
    first = false;
    if (parser.ParseChunk(data, int(length), false) != 0) {
      stopped = true;
      break;
    }
  }
  if (!stopped && !mbError) {
    // Tells expat the input is over; only then do unclosed elements, or a document with no element
    // at all, show up as errors.
    if (parser.ParseChunk("", 0, true) != 0) stopped = true;
  }
  if (stopped && !mbError) {
    mbSyntaxError = true;
    XML_Parser p = parser.Get();
    LogLine("VESK: malformed XML at line %lu: %s", (unsigned long)XML_GetCurrentLineNumber(p),
            XML_ErrorString(XML_GetErrorCode(p)));
  }
  // The expat parser is freed on return, so the pointer must not outlive this call.
  mParser = nullptr;
  return kOk;
}

// ---------------------------------------------------------------- string list

cStringListXmlHandler::cStringListXmlHandler(cXmlReader* reader, cStringSet* target)
    : mReader(reader), mTarget(target) {}

void cStringListXmlHandler::StartElement(const char*, const char**) {}

void cStringListXmlHandler::EndElement(const char* name) {
  if (std::strcmp(name, "String") == 0) {
    if (mTarget) mTarget->mStrings.insert(cString(mText.Trimmed()));
  } else if (std::strcmp(name, "StringList") == 0) {
    mReader->PopHandler();
  }
  mText.Reset();
}

void cStringListXmlHandler::CharacterData(const char* text, int length) {
  mText.Append(mReader, text, length);
}

// ------------------------------------------------------------------ float map

cFloatMapXmlHandler::cFloatMapXmlHandler(cXmlReader* reader, tFloatMap* target)
    : mReader(reader), mTarget(target) {}

void cFloatMapXmlHandler::StartElement(const char*, const char**) {}

// Key and value wait in members until the entry closes, so they may come in either order. A
// repeated key takes the later value.
void cFloatMapXmlHandler::EndElement(const char* name) {
  if (std::strcmp(name, "FloatMapKey") == 0) {
    muKey = ReadUnsigned(mText.Trimmed(), 10);
  } else if (std::strcmp(name, "FloatMapValue") == 0) {
    mfValue = float(ReadReal(mText.Trimmed()));
  } else if (std::strcmp(name, "FloatMapEntry") == 0) {
    if (mTarget) (*mTarget)[muKey] = mfValue;
  } else if (std::strcmp(name, "FloatMap") == 0) {
    mReader->PopHandler();
  }
  mText.Reset();
}

void cFloatMapXmlHandler::CharacterData(const char* text, int length) {
  mText.Append(mReader, text, length);
}

// --------------------------------------------------------------- property set

cXmlPropertyHandler::cXmlPropertyHandler(cXmlReader* reader, cPropertySet* target)
    : mReader(reader), mTarget(target) {}

void cXmlPropertyHandler::StartElement(const char* name, const char**) {
  // Read before the new name is added, since a collection is filed under the element around it: in
  // <A><FloatMap>, the id comes from A.
  std::string outer = mOpen.empty() ? std::string() : mOpen.front();
  mOpen.emplace_back(name);
  if (std::strcmp(name, "Property") == 0) {
    mbInProperty = true;
  } else if (std::strcmp(name, "FloatMap") == 0) {
    auto map = std::make_shared<tFloatMap>();
    mFloatMap = map;
    // Replacing the previous handler leaves no dangling pointer: start events arrive here only
    // when this handler is on top, so the old one is already popped.
    mFloatMapHandler.reset(new cFloatMapXmlHandler(mReader, map.get()));
    mReader->PushHandler(mFloatMapHandler.get());
    uint32_t id = NameId(outer);
    // Filed while still empty and filled as its entries close. The first collection under a name
    // wins, whereas a repeated simple property overwrites the earlier value.
    if (mTarget && !mTarget->Has(id)) (*mTarget)[id] = map;
  } else if (std::strcmp(name, "StringList") == 0) {
    auto set = std::make_shared<cStringSet>();
    mStringSet = set;
    mStringListHandler.reset(new cStringListXmlHandler(mReader, set.get()));
    mReader->PushHandler(mStringListHandler.get());
    uint32_t id = NameId(outer);
    if (mTarget && !mTarget->Has(id)) (*mTarget)[id] = set;
  }
}

void cXmlPropertyHandler::EndElement(const char* name) {
  uint32_t id = NameId(name);
  std::string text = mText.Trimmed();
  int32_t type = GetPropertyType(id);
  if (type != 0 && mTarget) {
    tVariant& v = (*mTarget)[id];
    switch (type) {
      case tVariant::kBool:
        // Exactly "false" gives false; empty text, "False" or "false" with a trailing space give
        // true.
        v = text != "false";
        break;
      case tVariant::kInt:
        // Only a lower-case prefix selects hexadecimal. "0xFFFFFFFF" is read as unsigned and
        // becomes -1.
        if (text.compare(0, 2, "0x") == 0) {
          v = int32_t(ReadUnsigned(text.substr(2), 16));
        } else {
          v = ReadDecimal(text);
        }
        break;
      case tVariant::kRaw:
        v = tVariant::Raw(uint32_t(ReadDecimal(text)));
        break;
      case tVariant::kFloat:
        v = float(ReadReal(text));
        break;
      case tVariant::kString:
        v = cString(text);
        break;
      // Types without a text form here leave the entry as it is, including a collection filed at
      // its start tag.
      default:
        break;
    }
  } else if (std::strcmp(name, "Property") == 0) {
    // Filed at the closing tag, so Key and Value may come in either order; the value is stored as
    // a string whatever it looks like.
    if (mTarget) (*mTarget)[NameId(mKey)] = cString(mValue);
    mKey.clear();
    mValue.clear();
    mbInProperty = false;
  } else if (std::strcmp(name, "Value") == 0) {
    mValue = text;
  } else if (std::strcmp(name, "Key") == 0) {
    mKey = text;
  }
  if (!mOpen.empty()) mOpen.pop_front();
  mText.Reset();
}

void cXmlPropertyHandler::CharacterData(const char* text, int length) {
  mText.Append(mReader, text, length);
}

// ------------------------------------------------------------- project reader

cXmlProjectReader::cXmlProjectReader(cXmlReader* reader, cTorvProject* project)
    : mReader(reader), mProject(project) {
  mReader->PushHandler(this);
}

cXmlProjectReader::~cXmlProjectReader() {
  // Deletes only a project created here and not yet handed over; one passed to the constructor
  // stays with the caller.
  if (mbOwnsProject) delete mProject;
}

cTorvProject* cXmlProjectReader::TakeProject() {
  // From here on the caller must delete a project created here. The result is null if no project
  // was given and no Project element was met.
  mbOwnsProject = false;
  return mProject;
}

void cXmlProjectReader::StartElement(const char* name, const char**) {
  if (std::strcmp(name, "PropertySet") == 0) {
    mSet.reset(new cPropertySet());
    mPropertyHandler.reset(new cXmlPropertyHandler(mReader, mSet.get()));
    mReader->PushHandler(mPropertyHandler.get());
  } else if (std::strcmp(name, "Project") == 0) {
    if (!mProject) {
      mProject = new cTorvProject();
      mbOwnsProject = true;
    }
  }
}

void cXmlProjectReader::EndElement(const char* name) {
  if (std::strcmp(name, "Name") == 0) {
    if (mProject) mProject->mName = cString(mText.Trimmed());
  } else if (std::strcmp(name, "PropertySet") == 0) {
    // The property handler is already off the stack here, so the set is complete. Without a
    // project the set is discarded.
    if (mProject && mSet) {
      mProject->AddPropertySet(std::move(mSet));
    }
    mSet.reset();
  } else if (std::strcmp(name, "Project") == 0) {
    // Reached when Project sits inside a wrapper element. As the root, it has already had this
    // handler popped by OnEnd.
    mReader->PopHandler();
  } else if (std::strcmp(name, "QueryDef") == 0 || std::strcmp(name, "Patch") == 0) {
    // wrappers
  } else {
    // Detected at the closing tag, so property sets nested in the unexpected element have been
    // added by then. Elements inside a PropertySet go to the property handler and never get here.
    std::string reason = std::string("unexpected element </") + name + "> in a project";
    mReader->SetDocumentError(reason.c_str());
  }
  mText.Reset();
}

void cXmlProjectReader::CharacterData(const char* text, int length) {
  mText.Append(mReader, text, length);
}

// ------------------------------------------------------------------- helpers

int32_t ParseProjectDocument(cIReader* reader, cTorvProject* project) {
  cXmlReader xml;
  // Must be declared after xml, because its constructor pushes it there. With a null project, the
  // one created while parsing is deleted on return.
  cXmlProjectReader projectReader(&xml, project);
  return xml.Parse(reader);
}

int32_t ParsePropertySetDocument(cIReader* reader, cPropertySet* set) {
  cXmlReader xml;
  cXmlPropertyHandler handler(&xml, set);
  xml.PushHandler(&handler);
  return xml.Parse(reader);
}

}  // namespace Torv
