/*
 * Opens font files through FreeType, then measures text and draws it into contexts, one byte per
 * character. A font id names a slot that shares a fontimpl: a face at one size with its glyph
 * cache. pfontcreate picks a file by name and style and reuses an open fontimpl through cache(),
 * while pfontstock keeps one id for each stock font. Measuring and drawing both take advances from
 * glyphof(), so their widths agree. Glyphs are rendered on first use, except in the console font,
 * where buildconsole() makes all 256 in advance.
 */
#include "platform/font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

#include "platform/draw.h"
#include "platform/textcase.h"
#include "platform/utf8.h"

namespace vendrika {

namespace {

// Indexed by byte minus 128, for bytes 128 to 159 only; the rest of the upper half maps to itself.
const uint16_t cp1252hi[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
                               0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
                               0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

const uint16_t cp437hi[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4,
    0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5,
    0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC,
    0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569,
    0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518,
    0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6,
    0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

// Arms of the line-drawing characters 179-218: up, down, left, right (1 single, 2 double).
const uint8_t boxarms[40][4] = {
    {1, 1, 0, 0}, {1, 1, 1, 0}, {1, 1, 2, 0}, {2, 2, 1, 0}, {0, 2, 1, 0}, {0, 1, 2, 0}, {2, 2, 2, 0}, {2, 2, 0, 0},
    {0, 2, 2, 0}, {2, 0, 2, 0}, {2, 0, 1, 0}, {1, 0, 2, 0}, {0, 1, 1, 0}, {1, 0, 0, 1}, {1, 0, 1, 1}, {0, 1, 1, 1},
    {1, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 1, 1}, {1, 1, 0, 2}, {2, 2, 0, 1}, {2, 0, 0, 2}, {0, 2, 0, 2}, {2, 0, 2, 2},
    {0, 2, 2, 2}, {2, 2, 0, 2}, {0, 0, 2, 2}, {2, 2, 2, 2}, {1, 0, 2, 2}, {2, 0, 1, 1}, {0, 1, 2, 2}, {0, 2, 1, 1},
    {2, 0, 0, 1}, {1, 0, 0, 2}, {0, 1, 0, 2}, {0, 2, 0, 1}, {2, 2, 1, 1}, {1, 1, 2, 2}, {1, 0, 1, 0}, {0, 1, 0, 1}};

// The baseline lies 9 rows below the top of the 12-row cell, which leaves 3 rows for descenders.
constexpr int kCellW = 8, kCellH = 12, kCellBase = 9;

// left runs from the pen to the first column, top from the baseline up to the first row. alpha
// holds w * h coverage values without padding, and advance moves the pen.
struct glyph {
  int left = 0, top = 0, w = 0, h = 0, advance = 0;
  std::vector<uint8_t> alpha;
};

// Initialised on first use, and a failure is remembered as null, so callers test the result before
// opening a face.
FT_Library ftlib() {
  static FT_Library lib = [] {
    FT_Library l = nullptr;
    if (FT_Init_FreeType(&l)) l = nullptr;
    return l;
  }();
  return lib;
}

// One face at one size, shared by every font of that description.
struct fontimpl {
  std::string file;
  bool console = false;
  bool symbol = false;
  // Null in the console font, whose glyphs are all filled in beforehand. Otherwise owned here and
  // closed by the destructor.
  FT_Face face = nullptr;
  pfontmetrics m;
  bool underline = false, strike = false;
  glyph glyphs[256];
  // Set once a glyph has been tried, whether or not rendering worked.
  bool have[256] = {};
  ~fontimpl() {
    if (face) FT_Done_Face(face);
  }
};

struct fontref {
  std::shared_ptr<fontimpl> impl;
  // Stock fonts ignore pfontfree, which lets pfontstock hand out the same id again and again.
  bool stock = false;
};

std::vector<std::string>& dirs() {
  static std::vector<std::string> d = {"/usr/share/fonts/truetype/liberation2", "/usr/share/fonts/truetype/liberation",
                                       "/usr/share/fonts/truetype/dejavu"};
  return d;
}

// Weak pointers let a face close when its last font id is freed; an expired entry is simply
// reopened and overwritten. The key holds the file found rather than the name asked for, so two
// names that end at one file share it.
std::map<std::tuple<std::string, int, int, bool, bool, bool>, std::weak_ptr<fontimpl>>& cache() {
  static std::map<std::tuple<std::string, int, int, bool, bool, bool>, std::weak_ptr<fontimpl>> c;
  return c;
}

std::vector<fontref>& fonts() {
  static std::vector<fontref> f;
  return f;
}

// The first directory that has the file wins, so the order of dirs() is a priority. An empty
// result means not found.
std::string findfile(const std::string& name) {
  struct stat st;
  for (const std::string& d : dirs()) {
    std::string p = d + "/" + name;
    if (stat(p.c_str(), &st) == 0) return p;
  }
  return {};
}

// Candidate files for a face, best first.
std::vector<std::string> candidates(const std::string& face, bool bold, bool italic) {
  std::string f = lower(face);
  const char* style4[4] = {"-Regular", "-Bold", "-Italic", "-BoldItalic"};
  // Bit 0 is bold and bit 1 italic, matching the order of style4: bold italic is 3.
  int s = (bold ? 1 : 0) + (italic ? 2 : 0);
  std::vector<std::string> out;
  auto lib = [&](const char* fam) { out.push_back(std::string("Liberation") + fam + style4[s] + ".ttf"); };
  // The DejaVu families differ in what they call their slanted files, hence the flag.
  auto dv = [&](const char* fam, bool oblique) {
    const char* ital = oblique ? "Oblique" : "Italic";
    std::string suffix = s == 0 ? "" : s == 1 ? "-Bold" : s == 2 ? std::string("-") + ital : std::string("-Bold") + ital;
    out.push_back(std::string("DejaVu") + fam + suffix + ".ttf");
  };
  if (f == "arial") lib("Sans");
  else if (f == "courier" || f == "courier new") lib("Mono");
  else if (f == "times new roman" || f == "times") lib("Serif");
  else if (f == "ms serif") dv("Serif", false);
  else if (f == "modern") dv("SansMono", true);
  dv("Sans", true);
  // The last two entries drop the style, since some font is better than none. Bold Arial tries
  // LiberationSans-Bold, DejaVuSans-Bold, DejaVuSans and then LiberationSans-Regular.
  out.push_back("DejaVuSans.ttf");
  out.push_back("LiberationSans-Regular.ttf");
  return out;
}

// Line drawing in the cell: a double arm is a band of three pixels whose
// middle line is carved out, which joins double lines at corners and tees;
// a single arm is one line that reaches the rails it meets.
template <class F>
void linedraw(const uint8_t a[4], F px) {
  const int cx = 3, cy = 5, W = kCellW, H = kCellH;
  const int U = a[0], D = a[1], L = a[2], R = a[3];
  bool vdouble = U == 2 || D == 2, hdouble = L == 2 || R == 2;
  bool mask[kCellH][kCellW] = {};
  auto fill = [&](int x0, int y0, int x1, int y1) {
    for (int y = std::max(0, y0); y <= std::min(H - 1, y1); ++y)
      for (int x = std::max(0, x0); x <= std::min(W - 1, x1); ++x) mask[y][x] = true;
  };
  auto clear = [&](int x0, int y0, int x1, int y1) {
    for (int y = std::max(0, y0); y <= std::min(H - 1, y1); ++y)
      for (int x = std::max(0, x0); x <= std::min(W - 1, x1); ++x) mask[y][x] = false;
  };
  // A double arm runs one pixel past the centre when it meets a double arm of the other direction,
  // so that the outer rails close at the corner.
  int hd = hdouble ? 1 : 0, vd = vdouble ? 1 : 0;
  if (U == 2) fill(cx - 1, 0, cx + 1, cy + hd);
  if (D == 2) fill(cx - 1, cy - hd, cx + 1, H - 1);
  if (L == 2) fill(0, cy - 1, cx + vd, cy + 1);
  if (R == 2) fill(cx - vd, cy - 1, W - 1, cy + 1);
  // Carving waits until all the bands are filled, or a later band would close the gap again. For
  // arms down and right, both double, this leaves an outer corner at (2, 4) and an inner one at
  // (4, 6).
  if (U == 2) clear(cx, 0, cx, cy);
  if (D == 2) clear(cx, cy, cx, H - 1);
  if (L == 2) clear(0, cy, cx, cy);
  if (R == 2) clear(cx, cy, W - 1, cy);
  // Single arms.
  if (U == 1) fill(cx, 0, cx, D == 1 ? cy : (L == 2 && R == 2) ? cy - 1 : cy + hd);
  // Single arms come after the carving, which would otherwise cut them at the centre. Where a
  // double line passes straight through, the arm stops at the nearer rail: row 6 for a down arm.
  // At a corner it starts from row 4 and so touches both rails.
  if (D == 1) fill(cx, U == 1 ? cy : (L == 2 && R == 2) ? cy + 1 : cy - hd, cx, H - 1);
  if (L == 1) fill(0, cy, R == 1 ? cx : (U == 2 && D == 2) ? cx - 1 : cx + vd, cy);
  if (R == 1) fill(L == 1 ? cx : (U == 2 && D == 2) ? cx + 1 : cx - vd, cy, W - 1, cy);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x)
      if (mask[y][x]) px(x, y);
}

void buildconsole(fontimpl& f) {
  // Letters come from a monospaced face; line drawing and blocks are drawn.
  std::string file = findfile("DejaVuSansMono.ttf");
  // If neither file is found, letters stay blank, but lines, blocks and shades are still drawn.
  if (file.empty()) file = findfile("LiberationMono-Regular.ttf");
  FT_Face face = nullptr;
  if (!file.empty() && ftlib() && FT_New_Face(ftlib(), file.c_str(), 0, &face) == 0) FT_Set_Pixel_Sizes(face, 0, 11);
  for (int c = 0; c < 256; ++c) {
    glyph& g = f.glyphs[c];
    g.w = kCellW;
    g.h = kCellH;
    g.top = kCellBase;
    g.left = 0;
    g.advance = kCellW;
    g.alpha.assign(kCellW * kCellH, 0);
    auto px = [&](int x, int y) {
      if (x >= 0 && y >= 0 && x < kCellW && y < kCellH) g.alpha[y * kCellW + x] = 255;
    };
    if (c >= 179 && c <= 218) {
      linedraw(boxarms[c - 179], px);
    } else if (c >= 219 && c <= 223) {
      for (int y = 0; y < kCellH; ++y)
        for (int x = 0; x < kCellW; ++x) {
          bool on = c == 219 || (c == 220 && y >= kCellH / 2) || (c == 221 && x < kCellW / 2) ||
                    (c == 222 && x >= kCellW / 2) || (c == 223 && y < kCellH / 2);
          if (on) px(x, y);
        }
    } else if (c >= 176 && c <= 178) {
      for (int y = 0; y < kCellH; ++y)
        for (int x = 0; x < kCellW; ++x) {
          // The three shades light one pixel in four, one in two and three in four.
          bool on = c == 176 ? (x % 2 == 0 && y % 2 == 0) : c == 177 ? ((x + y) % 2 == 0) : !(x % 2 == 1 && y % 2 == 1);
          if (on) px(x, y);
        }
    } else if (face && c > 32) {
      // Bytes up to 32 never get here and keep their blank cell.
      uint32_t u = c < 128 ? uint32_t(c) : cp437hi[c - 128];
      if (FT_Load_Char(face, u, FT_LOAD_RENDER) == 0) {
        FT_GlyphSlot s = face->glyph;
        // FreeType gives advances in 1/64 pixel. The glyph is centred by its advance: at 7 pixels
        // the spare one goes to the right, since (8 - 7) / 2 is 0.
        int adv = int(s->advance.x >> 6);
        int ox = (kCellW - adv) / 2 + s->bitmap_left;
        int oy = kCellBase - s->bitmap_top;
        for (unsigned y = 0; y < s->bitmap.rows; ++y)
          for (unsigned x = 0; x < s->bitmap.width; ++x) {
            int xx = ox + int(x), yy = oy + int(y);
            // Parts that stick out of the cell are cut off, as neighbouring cells must not be
            // touched.
            if (xx >= 0 && yy >= 0 && xx < kCellW && yy < kCellH)
              g.alpha[yy * kCellW + xx] = std::max(g.alpha[yy * kCellW + xx], s->bitmap.buffer[y * s->bitmap.pitch + x]);
          }
      }
    }
    f.have[c] = true;
  }
  if (face) FT_Done_Face(face);
  f.m = {kCellBase, kCellH - kCellBase, kCellH, 0, 0, kCellW, kCellW};
}

std::shared_ptr<fontimpl> openface(const std::string& file, int height, bool symbol) {
  auto f = std::make_shared<fontimpl>();
  f->file = file;
  f->symbol = symbol;
  if (!ftlib() || FT_New_Face(ftlib(), file.c_str(), 0, &f->face)) {
    // A null face keeps the destructor from closing one that was never opened.
    f->face = nullptr;
    return nullptr;
  }
  FT_Face face = f->face;
  int upem = face->units_per_EM ? face->units_per_EM : 2048;
  // FreeType's descender is negative below the baseline, so it is negated to become a depth.
  int asc = face->ascender, desc = -face->descender, avg = 0;
  if (TT_OS2* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2))) {
    // The OS/2 table's Windows ascent and descent take precedence unless both are zero.
    if (os2->usWinAscent + os2->usWinDescent > 0) {
      asc = os2->usWinAscent;
      desc = os2->usWinDescent;
    }
    avg = os2->xAvgCharWidth;
  }
  if (height == 0) height = 16;
  // A positive height is that of the whole cell, a negative one the em size itself, so -13 gives
  // 13 pixels per em. With height 16, 2048 units per em and asc + desc = 2288, em is 14.3 and ppem
  // becomes 14.
  double em = height > 0 ? double(height) * upem / std::max(1, asc + desc) : double(-height);
  int ppem = std::max(1, int(std::lround(em)));
  FT_Set_Pixel_Sizes(face, 0, ppem);
  double scale = double(ppem) / upem;
  pfontmetrics& m = f->m;
  // Scaled from the rounded ppem, so the metrics match the glyphs rendered; the height can
  // therefore differ slightly from the one asked for.
  m.ascent = int(std::lround(asc * scale));
  m.descent = int(std::lround(desc * scale));
  m.height = m.ascent + m.descent;
  m.internal = std::max(0, m.height - ppem);
  TT_HoriHeader* hh = static_cast<TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA));
  m.external = hh ? std::max(0, int(std::lround(hh->Line_Gap * scale))) : 0;
  m.maxwidth = int(std::lround(face->max_advance_width * scale));
  m.avgwidth = avg > 0 ? int(std::lround(avg * scale)) : std::max(1, ppem / 2);
  return f;
}

}  // namespace

uint32_t pcp1252unicode(uint8_t c) { return c >= 128 && c < 160 ? cp1252hi[c - 128] : c; }

uint32_t pcp437unicode(uint8_t c) { return c < 128 ? c : cp437hi[c - 128]; }

namespace {

const glyph& glyphof(fontimpl& f, uint8_t c) {
  glyph& g = f.glyphs[c];
  if (f.have[c]) return g;
  // Marked before rendering, so a glyph that fails is not tried again and stays empty with advance
  // 0.
  f.have[c] = true;
  if (!f.face) return g;
  uint32_t u = c;
  if (!f.symbol) u = pcp1252unicode(c);
  FT_UInt idx = FT_Get_Char_Index(f.face, u);
  // Symbol fonts often place their characters from 0xF000 up, so that range is tried when the
  // plain code has no glyph. Index 0 then draws the face's missing-glyph shape.
  if (!idx && f.symbol) idx = FT_Get_Char_Index(f.face, 0xF000 + c);
  if (FT_Load_Glyph(f.face, idx, FT_LOAD_DEFAULT) || FT_Render_Glyph(f.face->glyph, FT_RENDER_MODE_NORMAL)) return g;
  FT_GlyphSlot s = f.face->glyph;
  // Adding 32 rounds to the nearest pixel: 480/64 is 7.5 and becomes 8.
  g.advance = int((s->advance.x + 32) >> 6);
  g.left = s->bitmap_left;
  g.top = s->bitmap_top;
  g.w = int(s->bitmap.width);
  g.h = int(s->bitmap.rows);
  g.alpha.resize(size_t(g.w) * g.h);
  // Copied row by row, because pitch may be larger than the width.
  for (int y = 0; y < g.h; ++y) std::memcpy(&g.alpha[size_t(y) * g.w], s->bitmap.buffer + y * s->bitmap.pitch, g.w);
  return g;
}

// Gives null for 0, an id out of range or a freed slot. The pointer is good only while some slot
// still shares the fontimpl.
fontimpl* impl(int font) {
  auto& f = fonts();
  if (font <= 0 || size_t(font) > f.size() || !f[font - 1].impl) return nullptr;
  return f[font - 1].impl.get();
}

// Freed slots are used again first, so a freed id can return as another font.
int addfont(std::shared_ptr<fontimpl> p, bool stock) {
  auto& f = fonts();
  for (size_t i = 0; i < f.size(); ++i)
    if (!f[i].impl) {
      f[i] = {std::move(p), stock};
      return int(i + 1);
    }
  f.push_back({std::move(p), stock});
  return int(f.size());
}

// Adding 127 before dividing by 255 rounds to nearest: white over black at a = 128 gives 128 in
// each channel.
inline uint32_t blend(uint32_t dst, uint32_t src, unsigned a) {
  if (a == 255) return src;
  unsigned r = (((src >> 16) & 255) * a + ((dst >> 16) & 255) * (255 - a) + 127) / 255;
  unsigned g = (((src >> 8) & 255) * a + ((dst >> 8) & 255) * (255 - a) + 127) / 255;
  unsigned b = ((src & 255) * a + (dst & 255) * (255 - a) + 127) / 255;
  return (r << 16) | (g << 8) | b;
}

}  // namespace

// Replaces the directories rather than adding to them. Empty entries are skipped, so "a::b" gives
// a and b, and an empty list leaves no directory at all. Fonts already open keep their face.
void pfontdirs(const std::string& colonlist) {
  std::vector<std::string> d;
  size_t start = 0;
  while (start <= colonlist.size()) {
    size_t end = colonlist.find(':', start);
    if (end == std::string::npos) end = colonlist.size();
    if (end > start) d.push_back(colonlist.substr(start, end - start));
    start = end + 1;
  }
  dirs() = d;
  cache().clear();
}

int pfontcreate(const std::string& face, int height, int weight, bool italic, bool underline, bool strike) {
  if (height < -2000 || height > 2000) return 0;
  bool bold = weight >= 600;
  std::string file;
  for (const std::string& c : candidates(face, bold, italic)) {
    file = findfile(c);
    if (!file.empty()) break;
  }
  if (file.empty()) return 0;
  bool symbol = lower(face) == "symbol";
  // underline and strike belong to the key because they are stored in the shared fontimpl; without
  // them one font's underline would show up in another.
  auto key = std::make_tuple(file, height, symbol ? 1 : 0, false, underline, strike);
  std::shared_ptr<fontimpl> p = cache()[key].lock();
  if (!p) {
    p = openface(file, height, symbol);
    if (!p) return 0;
    p->underline = underline;
    p->strike = strike;
    cache()[key] = p;
  }
  // Each call returns an id of its own, even when the face is shared, so freeing one leaves the
  // others working.
  return addfont(p, false);
}

int pfontstock(int which) {
  static int ids[3] = {0, 0, 0};
  if (which != pfontSystem && which != pfontConsole) return 0;
  // A system font that could not be opened is not remembered as failed, so the next call tries
  // again.
  if (ids[which] && impl(ids[which])) return ids[which];
  std::shared_ptr<fontimpl> p;
  if (which == pfontConsole) {
    p = std::make_shared<fontimpl>();
    p->console = true;
    buildconsole(*p);
  } else {
    for (const char* c : {"DejaVuSans-Bold.ttf", "LiberationSans-Bold.ttf", "DejaVuSans.ttf"}) {
      std::string f = findfile(c);
      if (!f.empty() && (p = openface(f, 16, false))) break;
    }
    if (!p) return 0;
  }
  ids[which] = addfont(p, true);
  return ids[which];
}

void pfontfree(int font) {
  auto& f = fonts();
  // Dropping the reference closes the face once no other id shares it.
  if (impl(font) && !f[font - 1].stock) f[font - 1] = {};
}

bool pfontvalid(int font) { return impl(font) != nullptr; }

std::string pfontfile(int font) {
  fontimpl* f = impl(font);
  return f ? f->file : std::string();
}

pfontmetrics pfontmetricsof(int font) {
  fontimpl* f = impl(font);
  return f ? f->m : pfontmetrics{};
}

namespace {
// Counts characters passed to the measuring functions; drawing does not add to it.
uint64_t g_measured = 0;
}  // namespace

uint64_t ptextmeasured() { return g_measured; }

int pcharwidth(int font, uint8_t ch) {
  fontimpl* f = impl(font);
  ++g_measured;
  return f ? glyphof(*f, ch).advance : 0;
}

int ptextwidth(int font, const char* s, int n) {
  fontimpl* f = impl(font);
  if (!f || !s) return 0;
  if (n > 0) g_measured += uint64_t(n);
  int w = 0;
  // The cast matters where char is signed: a byte of 128 or more would otherwise be negative. A
  // count of 0 or less gives width 0.
  for (int i = 0; i < n; ++i) w += glyphof(*f, uint8_t(s[i])).advance;
  return w;
}

void pdrawtext(int dc, int x, int y, const char* s, int n, const prect* clip) {
  pdcsurface sf;
  if (!s || n <= 0 || !pdcsurfaceof(dc, sf)) return;
  fontimpl* f = impl(pdcfont(dc));
  // A context with no valid font selected falls back to the system font.
  if (!f) f = impl(pfontstock(pfontSystem));
  if (!f) return;
  uint32_t fg = 0, bg = 0;
  bool opaque = false;
  pdctextstate(dc, fg, bg, opaque);
  pregion clipped;
  if (clip) {
    clipped = *sf.clip;
    // The extra clip is in context coordinates and only narrows the context's own clip.
    clipped.intersect(clip->offset(sf.ox, sf.oy));
  }
  const pregion& area = clip ? clipped : *sf.clip;
  if (area.empty()) return;
  int width = 0;
  for (int i = 0; i < n; ++i) width += glyphof(*f, uint8_t(s[i])).advance;
  int bx = x + sf.ox, by = y + sf.oy;
  prect box{bx, by, bx + width, by + f->m.height};
  // The background goes down before any glyph, so that blending mixes the text with bg and a glyph
  // that overhangs its neighbour is not painted over.
  if (opaque)
    for (const prect& c : area.rects()) {
      prect q = rectand(c, box);
      for (int yy = q.top; yy < q.bottom; ++yy) std::fill_n(sf.px + size_t(yy) * sf.stride + q.left, q.width(), bg);
    }
  prect bounds = rectand(area.bounds(), box);
  if (bounds.empty()) return;
  int pen = bx;
  int base = by + f->m.ascent;
  bool simple = area.rects().size() == 1;  // then bounds is the whole test
  for (int i = 0; i < n; ++i) {
    const glyph& g = glyphof(*f, uint8_t(s[i]));
    int gx = pen + g.left, gy = base - g.top;
    // The part of the glyph inside the bounds.
    int y0 = std::max(0, bounds.top - gy), y1 = std::min(g.h, bounds.bottom - gy);
    // Only the visible part of the glyph is walked: with gx = 98 and bounds.left = 100, x0 is 2.
    // This also keeps writes on the surface.
    int x0 = std::max(0, bounds.left - gx), x1 = std::min(g.w, bounds.right - gx);
    for (int yy = y0; yy < y1; ++yy) {
      int py = gy + yy;
      const uint8_t* arow = g.alpha.data() + size_t(yy) * g.w;
      uint32_t* drow = sf.px + size_t(py) * sf.stride;
      for (int xx = x0; xx < x1; ++xx) {
        unsigned a = arow[xx];
        // With several clip rectangles the bounding box also covers gaps between them, so each
        // pixel has to be tested.
        if (!a || (!simple && !area.contains(gx + xx, py))) continue;
        drow[gx + xx] = blend(drow[gx + xx], fg, a);
      }
    }
    pen += g.advance;
  }
  auto hline = [&](int yy) {
    if (yy < bounds.top || yy >= bounds.bottom) return;
    for (int xx = std::max(bx, bounds.left); xx < std::min(bx + width, bounds.right); ++xx)
      if (area.contains(xx, yy)) sf.px[size_t(yy) * sf.stride + xx] = fg;
  };
  // At least one row from the baseline even in tiny fonts. A descent of 3 puts the underline 1 row
  // below, and an ascent of 13 puts the strike 4 rows above.
  if (f->underline) hline(base + std::max(1, f->m.descent / 3));
  if (f->strike) hline(base - std::max(1, f->m.ascent / 3));
}

}  // namespace vendrika
