#pragma once
// Object descriptions: reference resolution ("file", "file@id", "file@#n", "file@a@b") and the
// typed attribute readers and writers of every loader of the framework. Missing and empty
// attributes read as the default; numbers follow the C library (atoi, atof, strtoul).
#include "core/base/str.h"

class TXmlNode;

// Loads the file part of reference (before the first "@") into doc; its "main", or null
// (with a log line) when the file is missing or has none.
TXmlNode* OpenDescriptionMain(const str& reference, TXmlNode& doc);
// The element reference addresses below main, or null (with a log line).
TXmlNode* FindDescriptionElement(const str& reference, TXmlNode* main);

int GetIntAttr(const TXmlNode* element, const str& name, int def);
unsigned GetUIntAttr(const TXmlNode* element, const str& name, unsigned def, int base);
float GetFloatAttr(const TXmlNode* element, const str& name, float def);
bool GetBoolAttr(const TXmlNode* element, const str& name, bool def);
// Both defaults unless the text holds a ",".
void GetIntPairAttr(const TXmlNode* element, const str& name, int* a, int* b, int defA, int defB);

// Each writes the empty text when the value equals the default.
void SetIntAttr(TXmlNode* element, const str& name, int value, int def);
void SetFloatAttr(TXmlNode* element, const str& name, float value, float def);
void SetIntPairAttr(TXmlNode* element, const str& name, int a, int b, int defA, int defB);

// Writes a container into the child element `child` of element: made when the container has
// items and writes something, else removed.
class GVBase;
void SaveContainerElement(TXmlNode* element, const str& child, GVBase* container, int count);
