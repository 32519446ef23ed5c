/*
 * Gives scripts number grouping, printf-style text and truncation. GVFormat parses each
 * conversion, rebuilds its specification and passes snprintf an argument of exactly the type that
 * specification needs, so a script's values cannot mismatch its format. GVLuaPrintf gathers the
 * Lua arguments into GVFormatArg values and leaves the formatting to GVFormat. The two window
 * setters look a name up in the top modal window and do nothing when it is absent or of another
 * kind.
 */
#include "src/gv/gvscriptfuncs.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/script/luabind.h"
#include "core/ui/image.h"
#include "core/ui/modalwindow.h"
#include "core/ui/text.h"
#include "core/ui/windowmanager.h"
#include "lua/lua.h"

str FormatNumberWithSeparator(int value, const str& separator, int groupSize) {
  std::string s = std::to_string(value);
  if (groupSize < 1) return str(s.c_str());
  std::string sep = separator.CStr();
  size_t n = s.size();
  // Working from the right keeps the positions still to come valid: 1234567 in groups of 3 becomes
  // "1234,567" at n = 4, then "1,234,567" at n = 1, where the loop ends.
  while (n > static_cast<size_t>(groupSize)) {
    n -= static_cast<size_t>(groupSize);
    s.insert(n, sep);
  }
  return str(s.c_str());
}

namespace {

constexpr int kMaxWidth = 512;

// A string as a number: its whole text must be one ("0x1A" and " 2.5 " included).
bool StringNumber(const char* s, double* out) {
  char* end = nullptr;
  // strtod skips leading blanks itself, so only trailing ones need the loop below.
  double d = std::strtod(s, &end);
  if (end == s) return false;
  while (*end == ' ' || *end == '\t' || *end == '\n' || *end == '\r') ++end;
  if (*end) return false;
  *out = d;
  return true;
}

double AsNumber(const GVFormatArg* a) {
  if (!a) return 0;
  if (a->isNumber) return a->number;
  double d = 0;
  return StringNumber(a->text.CStr(), &d) ? d : 0;
}

long long AsInteger(const GVFormatArg* a) {
  double d = AsNumber(a);
  if (!(d == d)) return 0;
  // Converting a double outside the range of long long is undefined, so values are clamped just
  // inside it; NaN has already become 0.
  if (d >= 9.2e18) return static_cast<long long>(9.2e18);
  if (d <= -9.2e18) return static_cast<long long>(-9.2e18);
  return static_cast<long long>(d);
}

std::string AsString(const GVFormatArg* a) {
  if (!a) return "";
  if (!a->isNumber) return a->text.CStr();
  char b[64];
  // Lua's own number format: 3 prints as "3", not "3.000000".
  std::snprintf(b, sizeof b, "%.14g", a->number);
  return b;
}

}  // namespace

str GVFormat(const char* format, const std::vector<GVFormatArg>& args) {
  std::string out;
  size_t next = 0;
  // Gives the next value, or null when none are left; the As functions turn null into 0 or "".
  auto take = [&]() -> const GVFormatArg* { return next < args.size() ? &args[next++] : nullptr; };
  const char* p = format ? format : "";
  while (*p && out.size() < kGVFormatLimit) {
    if (*p != '%') {
      out += *p++;
      continue;
    }
    const char* start = p++;
    if (*p == '%') {
      out += '%';
      ++p;
      continue;
    }
    std::string flags;
    while (*p && std::strchr("-+ #0", *p)) flags += *p++;
    // -1 means not given, and the specification then leaves that part out.
    int width = -1, precision = -1;
    if (*p == '*') {
      width = static_cast<int>(AsInteger(take()));
      ++p;
    } else if (*p >= '0' && *p <= '9') {
      width = 0;
      while (*p >= '0' && *p <= '9') width = std::min(kMaxWidth, width * 10 + (*p++ - '0'));
    }
    if (width < 0 && width != -1) {
      flags += '-';
      width = -width;
    }
    if (*p == '.') {
      ++p;
      precision = 0;
      if (*p == '*') {
        precision = static_cast<int>(AsInteger(take()));
        ++p;
      } else {
        while (*p >= '0' && *p <= '9') precision = std::min(kMaxWidth, precision * 10 + (*p++ - '0'));
      }
    }
    // A value taken through '*' has not passed the cap in the digit loops, so it is capped here.
    width = std::min(width, kMaxWidth);
    precision = std::min(precision, kMaxWidth);
    while (*p && std::strchr("hlLjzt", *p)) ++p;  // sizes follow from the conversion
    char conv = *p;
    // The format ended inside a conversion; its text is kept as written, so "tail %" stays "tail
    // %".
    if (!conv) {
      out.append(start, p);
      break;
    }
    ++p;
    std::string spec = "%" + flags;
    if (width >= 0) spec += std::to_string(width);
    if (precision >= 0) spec += "." + std::to_string(precision);
    // Room for the longest number: %f near 1.8e308 with precision 512 takes a sign, 309 digits, a
    // point and 512 decimals, 823 characters in 1424 bytes.
    char buf[kMaxWidth * 2 + 400];
    buf[0] = 0;
    switch (conv) {
      case 'd':
      case 'i':
        // The argument is a long long whatever size the format named, so "%hd" is also printed
        // with "lld".
        std::snprintf(buf, sizeof buf, (spec + "lld").c_str(), AsInteger(take()));
        break;
      case 'o':
      case 'u':
      case 'x':
      case 'X':
        std::snprintf(buf, sizeof buf, (spec + "ll" + conv).c_str(),
                      static_cast<unsigned long long>(AsInteger(take())));
        break;
      case 'c':
        std::snprintf(buf, sizeof buf, (spec + "c").c_str(),
                      static_cast<int>(static_cast<unsigned char>(AsInteger(take()))));
        break;
      case 'e':
      case 'E':
      case 'f':
      case 'F':
      case 'g':
      case 'G':
      case 'a':
      case 'A':
        std::snprintf(buf, sizeof buf, (spec + conv).c_str(), AsNumber(take()));
        break;
      case 's': {
        // Padded and cut by hand because the text may be longer than buf, which stays empty here
        // and adds nothing after the switch.
        std::string s = AsString(take());
        if (precision >= 0 && s.size() > static_cast<size_t>(precision)) s.resize(precision);
        if (width > static_cast<int>(s.size())) {
          std::string pad(static_cast<size_t>(width) - s.size(), ' ');
          s = flags.find('-') != std::string::npos ? s + pad : pad + s;
        }
        out += s;
        break;
      }
      // Neither this case nor the default calls take, so the value stays for the next conversion:
      // "%n%d" with 4 gives "4".
      case 'n':
        break;  // never writes through an argument
      default:
        break;  // unknown: prints nothing
    }
    out += buf;
  }
  // The loop checks the limit only between pieces, and one long "%s" can pass it.
  if (out.size() > kGVFormatLimit) out.resize(kGVFormatLimit);
  return str(out.c_str());
}

// -2.7 gives -2, where floor would give -3.
double GVToInt(double x) { return std::trunc(x); }

namespace {
// The window of that name in the top modal window, at any depth.
TWindow* FindInTopModal(const str& name) {
  TWindowManager* wm = TWindowManager::GetInstance();
  TModalWindow* top = wm ? wm->GetTopModal() : nullptr;
  return top ? top->FindChild(name, -1) : nullptr;
}
}  // namespace

void GVSetImageAlpha(str name, double alpha) {
  TWindow* window = FindInTopModal(name);
  // The kind must be checked before the cast, since any window may carry the name.
  if (window && window->IsKindOf(TImage::GetClassId())) {
    static_cast<TImage*>(window)->SetAlpha(static_cast<float>(alpha));
  }
}

void GVSetUnderlineDistance(str name, int distance) {
  TWindow* window = FindInTopModal(name);
  if (window && window->IsKindOf(TText::GetClassId())) {
    static_cast<TText*>(window)->SetUnderlineDistance(distance);
  }
}

int GVLuaPrintf(lua_State* L) {
  int n = lua_gettop(L);
  const char* format = n >= 1 && lua_tostring(L, 1) ? lua_tostring(L, 1) : "";
  std::string fmt = format;  // the stack strings may move when values convert
  std::vector<GVFormatArg> args;
  for (int i = 2; i <= n; ++i) {
    int t = lua_type(L, i);
    GVFormatArg a;
    if (t == LUA_TNUMBER) {
      a.isNumber = true;
      a.number = lua_tonumber(L, i);
    } else if (t == LUA_TSTRING) {
      const char* s = lua_tostring(L, i);
      double d = 0;
      // A numeric string counts as a number even for "%s", so '1.50' prints as 1.5.
      if (s && StringNumber(s, &d)) {
        a.isNumber = true;
        a.number = d;
      } else {
        a.text = s ? s : "";
      }
    } else {
      // No placeholder is added, so later values move up: '%s%d' with {}, 'b', 3 gives "b3".
      continue;  // other kinds are skipped
    }
    args.push_back(a);
  }
  str r = GVFormat(fmt.c_str(), args);
  lua_pushstring(L, r.CStr());
  return 1;
}

namespace {

str NumberSeparator(int value, str separator, int groupSize) {
  return FormatNumberWithSeparator(value, separator, groupSize);
}

void ScriptDump(const char*) {}

}  // namespace

void BindGVScriptFunctions(lua_State* L) {
  LuaBindFunction(L, "CPP_NumberSeparator", &NumberSeparator);
  // Registered as a raw Lua function because it reads a varying number of arguments from the stack
  // itself.
  lua_register(L, "CPP_Printf", &GVLuaPrintf);
  LuaBindFunction(L, "ToInt", &GVToInt);
  LuaBindFunction(L, "ScriptDump", &ScriptDump);
}
