#pragma once
// Free name/value parameters of an object description (the "params" element). Values arrive
// as text and convert on demand.
#include <map>
#include <vector>

#include "core/base/str.h"
#include "src/gv/gvbase.h"

struct GVParamValue {
  enum Type { kNone = 0, kInt = 1, kFloat = 2, kText = 3 };
  int type = kNone;
  int intValue = 0;
  float floatValue = 0;
  str text;
  // The value as text ("%d", "%f"); the value becomes text.
  const str& AsText();
};

class GVParams : public GVBase {
 public:
  GVParams() : GVBase(kGVKindPlain) {}
  GVParams(const GVParams&) = delete;

  bool Load(TXmlNode* element, GVBase* owner) override;
  bool Save(TXmlNode* element) override;
  GVBase* CopyTo(GVBase* target) override;
  // Sets a text value; its position.
  int Set(const str& name, const str& text);
  // The text of a parameter, empty when absent.
  str GetText(const str& name) const;
  // The parameter read as a number (atoi, atof), the default when absent.
  int GetInt(const str& name, int def) const;
  float GetFloat(const str& name, float def) const;
  bool Has(const str& name) const { return names_.count(name) != 0; }
  int GetCount() const { return static_cast<int>(values_.size()); }
  void Clear() {
    names_.clear();
    values_.clear();
  }

 private:
  std::map<str, int> names_;
  std::vector<GVParamValue> values_;
};
