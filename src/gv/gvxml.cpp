/*
 * Finds elements in XML descriptions and converts attributes to numbers and back. A reference is a
 * file name with optional "@" segments: OpenDescriptionMain loads the file into the caller's
 * document and returns its "main", from which FindDescriptionElement walks down one segment at a
 * time. The nodes returned point into that document, which has to outlive them. Setters write a
 * default value as an empty text, and readers turn an empty or missing text into the default they
 * are given, so both sides must use the same default.
 */
#include "src/gv/gvxml.h"

#include <cstdlib>

#include "core/base/debuglog.h"
#include "core/files/xml.h"
#include "src/gv/gvbase.h"

namespace {

str Text(const TXmlNode* element, const str& name) {
  return element ? element->GetAttribute(name) : str();
}

// The first child element of the document that holds a "main".
TXmlNode* MainOf(TXmlNode& doc) {
  // A "main" directly under the document wins; otherwise the search goes one level deeper and no
  // further.
  if (TXmlNode* m = doc.FindChild("main")) return m;
  for (size_t i = 0; i < doc.ChildCount(); ++i)
    if (TXmlNode* m = doc.Child(i)->FindChild("main")) return m;
  return nullptr;
}

}  // namespace

TXmlNode* OpenDescriptionMain(const str& reference, TXmlNode& doc) {
  int at = reference.FindChar('@');
  str file = at < 0 ? reference : reference.Substr(0, at);
  if (file.IsEmpty() || !FileExists(file)) {
    LogPrintf("GV: description %s not found", file.CStr());
    return nullptr;
  }
  doc.LoadFromFile(file);
  TXmlNode* main = MainOf(doc);
  if (!main) LogPrintf("GV: description %s has no \"main\"", file.CStr());
  return main;
}

TXmlNode* FindDescriptionElement(const str& reference, TXmlNode* main) {
  int at = reference.FindChar('@');
  // A reference without "@" means the main element itself, so a null main is simply passed
  // through.
  if (at < 0) return main;
  if (!main) return nullptr;
  TXmlNode* current = main;
  while (at >= 0) {
    // In "a.xml@bed@#2" the first "@" is at 5 and the next at 9, so the segment has 9 - 5 - 1 = 3
    // characters, "bed". The last segment has no follower, and -1 takes the rest.
    int next = reference.FindChar('@', 0, at + 1);
    str segment = reference.Substr(at + 1, next < 0 ? -1 : next - at - 1);
    TXmlNode* objects = current->FindChild("objects");
    TXmlNode* found = nullptr;
    if (objects && segment.Length() > 0 && segment.At(0) == '#') {
      // The number counts the children of "objects" from 0. Text that is not a number reads as 0
      // and so addresses the first child.
      int n = std::atoi(segment.CStr() + 1);
      // A negative index addresses nothing (it would read before the list).
      if (n >= 0) found = objects->Child(static_cast<size_t>(n));
    } else if (objects) {
      // The search stops at the first match, so with duplicate ids the earlier object is found.
      for (size_t i = 0; i < objects->ChildCount() && !found; ++i)
        if (objects->Child(i)->GetAttribute("id") == segment) found = objects->Child(i);
    }
    if (!found) {
      LogPrintf("GV: no object \"%s\" in %s", segment.CStr(), reference.CStr());
      return nullptr;
    }
    current = found;
    at = next;
  }
  return current;
}

// The default stands in only for an empty or missing text. Text such as "a" reads as 0.
int GetIntAttr(const TXmlNode* element, const str& name, int def) {
  str t = Text(element, name);
  return t.IsEmpty() ? def : std::atoi(t.CStr());
}

unsigned GetUIntAttr(const TXmlNode* element, const str& name, unsigned def, int base) {
  str t = Text(element, name);
  return t.IsEmpty() ? def : static_cast<unsigned>(std::strtoul(t.CStr(), nullptr, base));
}

float GetFloatAttr(const TXmlNode* element, const str& name, float def) {
  str t = Text(element, name);
  return t.IsEmpty() ? def : static_cast<float>(std::atof(t.CStr()));
}

bool GetBoolAttr(const TXmlNode* element, const str& name, bool def) {
  str t = Text(element, name);
  return t.IsEmpty() ? def : std::atoi(t.CStr()) != 0;
}

// Both numbers or neither: "3,4" gives 3 and 4, but "3" gives the two defaults, because the comma
// is missing.
void GetIntPairAttr(const TXmlNode* element, const str& name, int* a, int* b, int defA, int defB) {
  str t = Text(element, name);
  int comma = t.FindChar(',');
  if (comma < 0) {
    *a = defA;
    *b = defB;
    return;
  }
  *a = std::atoi(t.CStr());
  *b = std::atoi(t.CStr() + comma + 1);
}

void SetIntAttr(TXmlNode* element, const str& name, int value, int def) {
  if (!element) return;
  element->SetAttribute(name, value == def ? str() : str::Format("%d", value));
}

void SetFloatAttr(TXmlNode* element, const str& name, float value, float def) {
  if (!element) return;
  element->SetAttribute(name, value == def ? str() : str::Format("%g", static_cast<double>(value)));
}

void SetIntPairAttr(TXmlNode* element, const str& name, int a, int b, int defA, int defB) {
  if (!element) return;
  element->SetAttribute(name, a == defA && b == defB ? str() : str::Format("%d,%d", a, b));
}

// A null or empty container, or one that fails to save, ends with the child removed, so no
// outdated or half-written element stays behind. An existing child is reused, not doubled.
void SaveContainerElement(TXmlNode* element, const str& child, GVBase* container, int count) {
  if (!element) return;
  TXmlNode* node = element->FindChild(child);
  if (container && count > 0) {
    if (!node) node = element->AddChild(child);
    if (container->Save(node)) return;
  }
  element->RemoveChild(node);
}
