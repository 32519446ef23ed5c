#include "core/ui/windowstyle.h"

#include "core/script/luawrap.h"

bool TWindowStyle::Has(const char* key) {
  if (!mTable) return false;
  TLuaStackGuard guard(mTable->GetState());
  return mTable->PushField(key);
}

str TWindowStyle::GetString(const char* key, const str& def) {
  return mTable ? mTable->GetString(key, def) : def;
}

double TWindowStyle::GetNumber(const char* key, double def) {
  return mTable ? mTable->GetNumber(key, def) : def;
}

int TWindowStyle::GetInt(const char* key, int def) {
  return static_cast<int>(GetNumber(key, def));
}

bool TWindowStyle::GetBool(const char* key, bool def) {
  return mTable ? mTable->GetBool(key, def) : def;
}
