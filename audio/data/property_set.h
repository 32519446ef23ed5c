// Name ids, variant values, property sets, the property type table, the name
// registry and the default property set of the audio library.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>

#include "audio/data/torv_base.h"

namespace Torv {

// Name id of a string: the number after a leading "0x" (hexadecimal, read
// like strtoul, stopping at the first non-digit; values past 32 bits clamp to
// 0xFFFFFFFF), otherwise SuperFastHash of its bytes. The empty string is 0.
uint32_t NameId(const char* name);
uint32_t NameId(const char* data, size_t length);
inline uint32_t NameId(const cString& name) { return NameId(name.data(), name.size()); }
inline uint32_t NameId(const std::string& name) { return NameId(name.data(), name.size()); }

// Shared ownership of collections (float maps, string sets, patches).
template <class T>
using cSharedPtr = std::shared_ptr<T>;

// Ordered set of strings in byte-wise order, each once.
class cStringSet {
 public:
  virtual ~cStringSet() = default;
  std::set<cString> mStrings;
};

// Float map: unsigned key -> float.
using tFloatMap = std::map<uint32_t, float>;

class cPropertySet;

// A small typed value.
class tVariant {
 public:
  enum : int32_t {
    kEmpty = 0,
    kBool = 1,
    kInt = 2,
    kRaw = 3,
    kFloat = 4,
    kString = 5,
    kPropertySet = 6,
    kCollection = 7,
  };

  tVariant() = default;
  tVariant(bool b) { *this = b; }
  tVariant(int32_t i) { *this = i; }
  tVariant(uint32_t i) { *this = int32_t(i); }
  tVariant(float f) { *this = f; }
  tVariant(double d) { *this = float(d); }
  tVariant(const char* s) { *this = s; }
  tVariant(const cString& s) { *this = s; }
  tVariant(cPropertySet* set) { *this = set; }
  tVariant(const cSharedPtr<tFloatMap>& map) { *this = map; }
  tVariant(const cSharedPtr<cStringSet>& set) { *this = set; }
  static tVariant Raw(uint32_t value) {
    tVariant v;
    v.muValue = value;
    v.miType = kRaw;
    return v;
  }

  tVariant& operator=(bool b);
  tVariant& operator=(int32_t i);
  tVariant& operator=(uint32_t i) { return *this = int32_t(i); }
  tVariant& operator=(float f);
  tVariant& operator=(double d) { return *this = float(d); }
  tVariant& operator=(const char* s);
  tVariant& operator=(const cString& s);
  tVariant& operator=(cPropertySet* set);
  tVariant& operator=(const cSharedPtr<tFloatMap>& map);
  tVariant& operator=(const cSharedPtr<cStringSet>& set);

  int32_t GetType() const { return miType; }
  bool IsEmpty() const { return miType == kEmpty; }
  // The 32-bit value field, whatever the type.
  uint32_t GetValue() const { return muValue; }
  int32_t GetInt() const { return int32_t(muValue); }
  bool GetBool() const { return (muValue & 0xFF) != 0; }
  float GetFloat() const;
  // The text (meaningful for strings only).
  const cString& GetString() const { return mText; }
  // For strings the name id of the text, for integers the integer.
  uint32_t GetNameId() const { return muValue; }
  cPropertySet* GetPropertySet() const { return miType == kPropertySet ? mSet : nullptr; }
  cSharedPtr<tFloatMap> GetFloatMap() const;
  cSharedPtr<cStringSet> GetStringSet() const;

  // Equality goes by the type of the left value (see the table in the .cpp).
  bool operator==(const tVariant& other) const;
  bool operator!=(const tVariant& other) const { return !(*this == other); }

 private:
  void Release();

  uint32_t muValue = 0;
  cString mText;
  int32_t miType = kEmpty;
  cPropertySet* mSet = nullptr;                // type 6, not owned
  cSharedPtr<tFloatMap> mFloatMap;             // type 7
  cSharedPtr<cStringSet> mStringSet;           // type 7
};

// A map from property id to value.
class cPropertySet {
 public:
  virtual ~cPropertySet() = default;

  // The value under the id, created empty if absent.
  tVariant& operator[](uint32_t id) { return mProperties[id]; }
  // Inserts under the name's id only when nothing is there yet.
  void Set(const char* name, const tVariant& value);
  void Set(uint32_t id, const tVariant& value);
  // The value under the id, or a shared empty value.
  const tVariant& Find(uint32_t id) const;
  bool Has(uint32_t id) const { return mProperties.count(id) != 0; }
  int32_t GetInt(uint32_t id, int32_t def) const;
  bool GetBool(uint32_t id, bool def) const;
  float GetFloat(uint32_t id, float def) const;

  size_t Size() const { return mProperties.size(); }
  const std::map<uint32_t, tVariant>& Properties() const { return mProperties; }
  std::map<uint32_t, tVariant>& Properties() { return mProperties; }

 private:
  std::map<uint32_t, tVariant> mProperties;
};

// The process-wide name registry (id -> name). No lock: used under the
// library's global lock.
class cUnhasher {
 public:
  // Registers the name under the id; a different name already registered
  // under the id shows "Multiply-defined symbol\n" and stays. Returns the id.
  static uint32_t Register(const char* name, uint32_t id);
  static uint32_t RegisterName(const char* name);
  // The registered name; an empty string for an unregistered id.
  static const cString& Lookup(uint32_t id);
  static bool Contains(uint32_t id);
  static void Clear();
  static size_t Size();
};

// The process-wide property type table (id -> type 1, 2, 4 or 5).
void BuildPropertyTable();
bool IsTypedProperty(uint32_t id);
// The type code, or 0 when the id is not typed.
int32_t GetPropertyType(uint32_t id);
void ClearPropertyTable();
size_t PropertyTableSize();

// True exactly for "Mute", "Volume", "Pan", "Pitch", "SendLevel0".."SendLevel9".
bool IsMixerProperty(uint32_t id);

// Fills the default property set that ends every property lookup.
void FillDefaultPropertySet(cPropertySet& set);

// Ids of names used often by the library.
namespace Ids {
extern const uint32_t Name;        // "Name"
extern const uint32_t PlayerType;  // "PlayerType"
extern const uint32_t QueryDef;    // "QueryDef"
extern const uint32_t ProjectSettings;  // "Project Settings"
extern const uint32_t LoadPriority;     // "LoadPriority"
}  // namespace Ids

}  // namespace Torv
