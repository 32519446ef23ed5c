/*
 * Keeps parameters in a vector and maps each name to its position there, so a position given by
 * Set holds until Clear or a CopyTo into this object. Load feeds attributes through Set, Save
 * writes them back in name order, and the number getters parse the stored text on each read.
 */
#include "src/gv/gvparams.h"

#include "core/files/xml.h"

// A float 2.5 becomes "2.500000"; after the type change, later calls return the stored text
// unformatted.
const str& GVParamValue::AsText() {
  if (type == kInt) text = str::Format("%d", intValue);
  if (type == kFloat) text = str::Format("%f", static_cast<double>(floatValue));
  type = kText;
  return text;
}

bool GVParams::Load(TXmlNode* element, GVBase* owner) {
  (void)owner;
  if (!element) return false;
  for (size_t i = 0; i < element->AttributeCount(); ++i) {
    const TXmlAttribute* a = element->Attribute(i);
    // Nothing is cleared first: a known name is overwritten, others stay.
    Set(a->name, a->value);
  }
  return true;
}

bool GVParams::Save(TXmlNode* element) {
  if (!element) return false;
  for (auto& entry : names_) element->SetAttribute(entry.first, values_[static_cast<size_t>(entry.second)].AsText());
  return true;
}

GVBase* GVParams::CopyTo(GVBase* target) {
  auto* t = dynamic_cast<GVParams*>(target);
  if (!t) return nullptr;
  t->names_ = names_;
  t->values_ = values_;
  return t;
}

int GVParams::Set(const str& name, const str& text) {
  auto it = names_.find(name);
  if (it == names_.end()) {
    GVParamValue v;
    v.type = GVParamValue::kText;
    v.text = text;
    values_.push_back(v);
    int position = static_cast<int>(values_.size()) - 1;
    names_[name] = position;
    return position;
  }
  GVParamValue& v = values_[static_cast<size_t>(it->second)];
  v.type = GVParamValue::kText;
  v.text = text;
  return it->second;
}

str GVParams::GetText(const str& name) const {
  auto it = names_.find(name);
  if (it == names_.end()) return str();
  // AsText changes its object, so this const method converts a copy.
  GVParamValue v = values_[static_cast<size_t>(it->second)];
  return v.AsText();
}

int GVParams::GetInt(const str& name, int def) const { return Has(name) ? GetText(name).ToInt() : def; }

float GVParams::GetFloat(const str& name, float def) const {
  return Has(name) ? static_cast<float>(GetText(name).ToFloat()) : def;
}
