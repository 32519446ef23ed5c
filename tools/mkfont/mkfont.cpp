// mkfont: converts a TrueType font into an ".mvec" vector font ("MVC4"). Each glyph's outline
// becomes shape commands: left fill 1, then per contour a move and its lines and quadratic
// curves (TrueType outlines are quadratic; cubic segments are split into quadratics).
// With --boxes it makes a synthetic font of box glyphs from a text description instead (test
// fonts with round metrics).
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

void Usage(FILE* out) {
  std::fprintf(out,
               "usage: mkfont [--em UNITS] [--ranges A-B,C,...] <in.ttf> <out.mvec | out.cpp>\n"
               "       mkfont --boxes <glyphs.txt> <out.mvec>\n"
               "Converts the glyphs of the code point ranges (default: printable ASCII,\n"
               "Latin-1, Latin Extended-A and common punctuation) into an MVC4 vector font.\n"
               "UNITS is the em size in font units of the output (default 100); stored\n"
               "coordinates are 1/128 of a unit. An output ending in \".cpp\" is C++ source\n"
               "defining the program's built-in font (BuiltinFontData, BuiltinFontSize).\n"
               "With --boxes each line of glyphs.txt is \"CODE[-LAST] ADVANCE XMIN XMAX TOP BOTTOM\"\n"
               "(font units, y down, \"#\" starts a comment); every glyph is the box XMIN..XMAX by\n"
               "TOP..BOTTOM (none when it has no area).\n");
}

struct Glyph {
  uint32_t code = 0;
  int16_t xmin = 0, xmax = 0, top = 0, bottom = 0, advance = 0;
  std::vector<uint8_t> commands;
};

struct Writer {
  Glyph* glyph;
  double scale;  // output 1/128 units per font unit
  bool any = false;
  double minX = 0, maxX = 0, minY = 0, maxY = 0;
  double curX = 0, curY = 0;

  int16_t Coord(double v) {
    long r = std::lround(v);
    return static_cast<int16_t>(std::clamp<long>(r, -32768, 32767));
  }
  void Point(double fx, double fy) {
    double x = fx * scale, y = -fy * scale;
    if (!any) {
      minX = maxX = x;
      minY = maxY = y;
      any = true;
    }
    minX = std::min(minX, x);
    maxX = std::max(maxX, x);
    minY = std::min(minY, y);
    maxY = std::max(maxY, y);
    int16_t ix = Coord(x), iy = Coord(y);
    glyph->commands.push_back(static_cast<uint8_t>(ix & 0xFF));
    glyph->commands.push_back(static_cast<uint8_t>((ix >> 8) & 0xFF));
    glyph->commands.push_back(static_cast<uint8_t>(iy & 0xFF));
    glyph->commands.push_back(static_cast<uint8_t>((iy >> 8) & 0xFF));
  }
};

int MoveTo(const FT_Vector* to, void* user) {
  Writer* w = static_cast<Writer*>(user);
  w->glyph->commands.push_back(4);
  w->Point(to->x, to->y);
  w->curX = to->x;
  w->curY = to->y;
  return 0;
}
int LineTo(const FT_Vector* to, void* user) {
  Writer* w = static_cast<Writer*>(user);
  w->glyph->commands.push_back(5);
  w->Point(to->x, to->y);
  w->curX = to->x;
  w->curY = to->y;
  return 0;
}
int ConicTo(const FT_Vector* c, const FT_Vector* to, void* user) {
  Writer* w = static_cast<Writer*>(user);
  w->glyph->commands.push_back(6);
  w->Point(c->x, c->y);
  w->Point(to->x, to->y);
  w->curX = to->x;
  w->curY = to->y;
  return 0;
}
// A cubic as two quadratics (split at t = 1/2, each control point from the tangents).
int CubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
  Writer* w = static_cast<Writer*>(user);
  double p0x = w->curX, p0y = w->curY;
  double mx = (p0x + 3 * c1->x + 3 * c2->x + to->x) / 8.0;
  double my = (p0y + 3 * c1->y + 3 * c2->y + to->y) / 8.0;
  double q1x = (p0x + 3 * c1->x) / 4.0;
  double q1y = (p0y + 3 * c1->y) / 4.0;
  double q2x = (3 * c2->x + to->x) / 4.0;
  double q2y = (3 * c2->y + to->y) / 4.0;
  w->glyph->commands.push_back(6);
  w->Point(q1x, q1y);
  w->Point(mx, my);
  w->glyph->commands.push_back(6);
  w->Point(q2x, q2y);
  w->Point(to->x, to->y);
  w->curX = to->x;
  w->curY = to->y;
  return 0;
}

bool ParseRanges(const std::string& text, std::vector<std::pair<uint32_t, uint32_t>>* out) {
  out->clear();
  size_t at = 0;
  while (at < text.size()) {
    size_t comma = text.find(',', at);
    std::string part = text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
    at = comma == std::string::npos ? text.size() : comma + 1;
    if (part.empty()) continue;
    size_t dash = part.find('-');
    char* end = nullptr;
    unsigned long a = std::strtoul(part.c_str(), &end, 0);
    unsigned long b = a;
    if (dash != std::string::npos) b = std::strtoul(part.c_str() + dash + 1, &end, 0);
    if (b < a || b > 0x10FFFF) return false;
    out->push_back({static_cast<uint32_t>(a), static_cast<uint32_t>(b)});
  }
  return !out->empty();
}

void Put16(std::vector<uint8_t>& v, int value) {
  v.push_back(static_cast<uint8_t>(value & 0xFF));
  v.push_back(static_cast<uint8_t>((value >> 8) & 0xFF));
}
void Put32(std::vector<uint8_t>& v, uint32_t value) {
  for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>((value >> (8 * i)) & 0xFF));
}
int16_t Clamp16(double v) {
  return static_cast<int16_t>(std::clamp<long>(std::lround(v), -32768, 32767));
}

// The "MVC4" image of glyphs sorted by code point.
std::vector<uint8_t> FontImage(const std::vector<Glyph>& glyphs, int a, int b, int c) {
  std::vector<uint8_t> out = {'M', 'V', 'C', '4'};
  Put16(out, static_cast<int>(glyphs.size()));
  Put16(out, a);
  Put16(out, b);
  Put16(out, c);
  uint32_t offset = static_cast<uint32_t>(12 + 18 * glyphs.size());
  for (const Glyph& g : glyphs) {
    Put32(out, g.code);
    Put16(out, g.xmin);
    Put16(out, g.xmax);
    Put16(out, g.top);
    Put16(out, g.bottom);
    Put16(out, g.advance);
    Put32(out, offset);
    offset += static_cast<uint32_t>(g.commands.size());
  }
  for (const Glyph& g : glyphs) out.insert(out.end(), g.commands.begin(), g.commands.end());
  return out;
}

bool WriteBytes(const std::string& name, const std::vector<uint8_t>& out) {
  FILE* f = std::fopen(name.c_str(), "wb");
  if (!f || std::fwrite(out.data(), 1, out.size(), f) != out.size() || std::fclose(f) != 0) {
    std::fprintf(stderr, "mkfont: cannot write %s\n", name.c_str());
    return false;
  }
  return true;
}

// --boxes: a font of box glyphs from a text description.
int MakeBoxFont(const std::string& in, const std::string& outName) {
  FILE* f = std::fopen(in.c_str(), "r");
  if (!f) {
    std::fprintf(stderr, "mkfont: cannot open %s\n", in.c_str());
    return 1;
  }
  std::vector<Glyph> glyphs;
  char line[512];
  int number = 0;
  while (std::fgets(line, sizeof line, f)) {
    ++number;
    if (char* hash = std::strchr(line, '#')) *hash = 0;
    char range[64];
    double adv, x0, x1, top, bottom;
    int n = std::sscanf(line, "%63s %lf %lf %lf %lf %lf", range, &adv, &x0, &x1, &top, &bottom);
    if (n <= 0) continue;
    std::vector<std::pair<uint32_t, uint32_t>> codes;
    if (n != 6 || !ParseRanges(range, &codes) || codes.size() != 1 || x1 < x0 || bottom < top) {
      std::fprintf(stderr, "mkfont: %s:%d: bad glyph line\n", in.c_str(), number);
      std::fclose(f);
      return 2;
    }
    for (uint32_t code = codes[0].first; code <= codes[0].second; ++code) {
      Glyph g;
      g.code = code;
      g.advance = Clamp16(adv * 128);
      if (x1 > x0 && bottom > top) {
        g.xmin = Clamp16(x0 * 128);
        g.xmax = Clamp16(x1 * 128);
        g.top = Clamp16(top * 128);
        g.bottom = Clamp16(bottom * 128);
        g.commands = {2, 1};
        const int16_t corners[5][2] = {{g.xmin, g.top}, {g.xmax, g.top}, {g.xmax, g.bottom},
                                       {g.xmin, g.bottom}, {g.xmin, g.top}};
        for (int i = 0; i < 5; ++i) {
          g.commands.push_back(i == 0 ? 4 : 5);
          Put16(g.commands, corners[i][0]);
          Put16(g.commands, corners[i][1]);
        }
      }
      g.commands.push_back(8);
      glyphs.push_back(std::move(g));
    }
  }
  std::fclose(f);
  std::sort(glyphs.begin(), glyphs.end(),
            [](const Glyph& a, const Glyph& b) { return a.code < b.code; });
  for (size_t i = 1; i < glyphs.size(); ++i) {
    if (glyphs[i].code == glyphs[i - 1].code) {
      std::fprintf(stderr, "mkfont: %s: code point %u given twice\n", in.c_str(), glyphs[i].code);
      return 2;
    }
  }
  if (glyphs.empty() || glyphs.size() > 65535) {
    std::fprintf(stderr, "mkfont: %zu glyphs\n", glyphs.size());
    return 1;
  }
  int ascent = 0, descent = 0;
  for (const Glyph& g : glyphs) {
    ascent = std::max(ascent, -static_cast<int>(g.top));
    descent = std::max(descent, static_cast<int>(g.bottom));
  }
  if (!WriteBytes(outName, FontImage(glyphs, ascent, descent, ascent + descent))) return 1;
  std::printf("mkfont: %zu glyphs\n", glyphs.size());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  double em = 100.0;
  std::vector<std::pair<uint32_t, uint32_t>> ranges = {
      {0x20, 0x7E}, {0xA0, 0x17F}, {0x2013, 0x2014}, {0x2018, 0x201E}, {0x2020, 0x2022},
      {0x2026, 0x2026}, {0x20AC, 0x20AC}, {0x2122, 0x2122}};
  std::vector<std::string> files;
  bool boxes = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      Usage(stdout);
      return 0;
    } else if (a == "--boxes") {
      boxes = true;
    } else if (a == "--em" && i + 1 < argc) {
      em = std::atof(argv[++i]);
    } else if (a == "--ranges" && i + 1 < argc) {
      if (!ParseRanges(argv[++i], &ranges)) {
        std::fprintf(stderr, "mkfont: bad ranges\n");
        return 2;
      }
    } else {
      files.push_back(a);
    }
  }
  if (files.size() != 2 || !(em > 0 && em <= 200)) {
    Usage(stderr);
    return 2;
  }
  if (boxes) return MakeBoxFont(files[0], files[1]);
  FT_Library lib;
  FT_Face face;
  if (FT_Init_FreeType(&lib) || FT_New_Face(lib, files[0].c_str(), 0, &face)) {
    std::fprintf(stderr, "mkfont: cannot open %s\n", files[0].c_str());
    return 1;
  }
  const double scale = em * 128.0 / face->units_per_EM;
  std::vector<Glyph> glyphs;
  FT_Outline_Funcs funcs = {MoveTo, LineTo, ConicTo, CubicTo, 0, 0};
  for (auto [lo, hi] : ranges) {
    for (uint32_t code = lo; code <= hi; ++code) {
      FT_UInt index = FT_Get_Char_Index(face, code);
      if (index == 0) continue;
      if (FT_Load_Glyph(face, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP)) continue;
      if (face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) continue;
      Glyph g;
      g.code = code;
      g.advance = Clamp16(face->glyph->metrics.horiAdvance * scale);
      Writer w{&g, scale};
      if (face->glyph->outline.n_contours > 0) {
        g.commands.push_back(2);
        g.commands.push_back(1);
        FT_Outline_Decompose(&face->glyph->outline, &funcs, &w);
      }
      if (!w.any) g.commands.clear();  // no outline: command 8 alone
      g.commands.push_back(8);
      if (w.any) {
        g.xmin = Clamp16(w.minX);
        g.xmax = Clamp16(w.maxX);
        g.top = Clamp16(w.minY);
        g.bottom = Clamp16(w.maxY);
      }
      glyphs.push_back(std::move(g));
    }
  }
  std::sort(glyphs.begin(), glyphs.end(),
            [](const Glyph& a, const Glyph& b) { return a.code < b.code; });
  glyphs.erase(std::unique(glyphs.begin(), glyphs.end(),
                           [](const Glyph& a, const Glyph& b) { return a.code == b.code; }),
               glyphs.end());
  if (glyphs.empty() || glyphs.size() > 65535) {
    std::fprintf(stderr, "mkfont: %zu glyphs\n", glyphs.size());
    return 1;
  }
  std::vector<uint8_t> out = FontImage(glyphs, Clamp16(face->ascender * scale),
                                       Clamp16(-face->descender * scale),
                                       Clamp16(face->height * scale));
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
  const std::string& name = files[1];
  bool source = name.size() > 4 && name.compare(name.size() - 4, 4, ".cpp") == 0;
  if (source) {
    // The font as the program's built-in font image.
    std::string text =
        "// The built-in vector font. Generated by tools/mkfont from " + files[0].substr(
            files[0].find_last_of('/') == std::string::npos ? 0 : files[0].find_last_of('/') + 1) +
        "; do not edit.\n#include \"core/gfx/vecfont.h\"\n\nnamespace {\nconst uint8_t kFont[] = {";
    char buf[8];
    for (size_t i = 0; i < out.size(); ++i) {
      if (i % 16 == 0) text += "\n   ";
      std::snprintf(buf, sizeof buf, " %u,", out[i]);
      text += buf;
    }
    text += "\n};\n}  // namespace\n\nconst uint8_t* BuiltinFontData() { return kFont; }\n"
            "size_t BuiltinFontSize() { return sizeof kFont; }\n";
    out.assign(text.begin(), text.end());
  }
  if (!WriteBytes(name, out)) return 1;
  std::printf("mkfont: %zu glyphs, %zu bytes\n", glyphs.size(), out.size());
  return 0;
}
