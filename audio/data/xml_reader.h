// Event-driven XML reading on expat: a reader with a handler stack, and the
// handlers for projects, property sets, float maps and string lists.
//
// Element text is the character data since the previous element end, with
// leading white space removed. Text of 2000 bytes or more, or an unexpected
// element closing on the project reader, is a document error: the rest of the
// document is not processed; what was filed before stays filed. Malformed XML
// stops the parse the same way, silently.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "audio/data/property_set.h"
#include "audio/data/sound_reader.h"
#include "audio/data/torv_base.h"

namespace Torv {

class cTorvProject;
class cXmlReader;

// Longest element text (exclusive).
constexpr size_t kXmlTextLimit = 2000;

class cIXmlHandler {
 public:
  virtual ~cIXmlHandler() = default;
  virtual void StartElement(const char* name, const char** attributes) = 0;
  virtual void EndElement(const char* name) = 0;
  virtual void CharacterData(const char* text, int length) = 0;
};

// A handler's text buffer under the reader's limit.
class cXmlText {
 public:
  // Appends; false (and a document error on the reader) past the limit.
  bool Append(cXmlReader* reader, const char* text, int length);
  // The text with leading white space removed.
  std::string Trimmed() const;
  void Reset() { mText.clear(); }

 private:
  std::string mText;
};

class cXmlReader {
 public:
  cXmlReader() = default;
  virtual ~cXmlReader() = default;

  void PushHandler(cIXmlHandler* handler);  // not owned
  // Removes the top handler; returns whether the stack is now empty.
  bool PopHandler();
  cIXmlHandler* Current() const { return mHandlers.empty() ? nullptr : mHandlers.back(); }

  // Reads the whole document from a reader positioned at its start. Returns 0.
  virtual int32_t Parse(cIReader* reader);

  // Marks the document as in error: no further callbacks are delivered.
  // The reason goes to the library's log with the line number.
  void SetDocumentError(const char* reason = "element text of 2000 bytes or more");
  bool HasDocumentError() const { return mbError; }
  // Whether expat reported malformed XML.
  bool HasSyntaxError() const { return mbSyntaxError; }

  // expat callbacks.
  void OnStart(const char* name, const char** attributes);
  void OnEnd(const char* name);
  void OnCharacters(const char* text, int length);

 private:
  void StopParser();

  std::vector<cIXmlHandler*> mHandlers;  // top last
  std::vector<int> mDepths;
  size_t mTextLength = 0;
  bool mbError = false;
  bool mbSyntaxError = false;
  void* mParser = nullptr;  // the expat parser during Parse
};

// Reads a string list into a string set.
class cStringListXmlHandler : public cIXmlHandler {
 public:
  cStringListXmlHandler(cXmlReader* reader, cStringSet* target);
  void StartElement(const char* name, const char** attributes) override;
  void EndElement(const char* name) override;
  void CharacterData(const char* text, int length) override;

 private:
  cXmlReader* mReader;
  cStringSet* mTarget;
  cXmlText mText;
};

// Reads a float map.
class cFloatMapXmlHandler : public cIXmlHandler {
 public:
  cFloatMapXmlHandler(cXmlReader* reader, tFloatMap* target);
  void StartElement(const char* name, const char** attributes) override;
  void EndElement(const char* name) override;
  void CharacterData(const char* text, int length) override;

 private:
  cXmlReader* mReader;
  tFloatMap* mTarget;
  cXmlText mText;
  uint32_t muKey = 0;
  float mfValue = 0.0f;
};

// Reads the properties of one set. Does not push itself.
class cXmlPropertyHandler : public cIXmlHandler {
 public:
  cXmlPropertyHandler(cXmlReader* reader, cPropertySet* target);
  void StartElement(const char* name, const char** attributes) override;
  void EndElement(const char* name) override;
  void CharacterData(const char* text, int length) override;

 private:
  cXmlReader* mReader;
  cPropertySet* mTarget;
  cAutoPtr<cStringListXmlHandler> mStringListHandler;
  cAutoPtr<cFloatMapXmlHandler> mFloatMapHandler;
  // The collections being filled, kept alive also when the set already held
  // a value under the name (a second collection is read and dropped).
  cSharedPtr<cStringSet> mStringSet;
  cSharedPtr<tFloatMap> mFloatMap;
  std::deque<std::string> mOpen;
  std::string mKey;
  std::string mValue;
  bool mbInProperty = false;
  cXmlText mText;
};

// Reads a project document; pushes itself on the reader.
class cXmlProjectReader : public cIXmlHandler {
 public:
  // With no project, one is created at "Project" (owned by the caller through
  // TakeProject).
  cXmlProjectReader(cXmlReader* reader, cTorvProject* project);
  ~cXmlProjectReader() override;
  void StartElement(const char* name, const char** attributes) override;
  void EndElement(const char* name) override;
  void CharacterData(const char* text, int length) override;
  cTorvProject* GetProject() const { return mProject; }
  cTorvProject* TakeProject();

 private:
  cXmlReader* mReader;
  cTorvProject* mProject;
  bool mbOwnsProject = false;
  cAutoPtr<cPropertySet> mSet;
  cAutoPtr<cXmlPropertyHandler> mPropertyHandler;
  cXmlText mText;
};

// Parses a project document into the project. Returns 0.
int32_t ParseProjectDocument(cIReader* reader, cTorvProject* project);
// Parses a document whose elements are the body of one property set (the
// archive side file). Returns 0.
int32_t ParsePropertySetDocument(cIReader* reader, cPropertySet* set);

}  // namespace Torv
