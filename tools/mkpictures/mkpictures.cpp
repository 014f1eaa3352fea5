// mkpictures: draws the pictures the results page shows (Eye.gif,
// Vendrika.gif and QVNRBackground.gif) with the platform layer and writes
// them as GIF files with giflib.
//
//   mkpictures FOLDER     writes the three pictures into FOLDER
#include <gif_lib.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/draw.h"
#include "platform/font.h"

using namespace vendrika;

namespace {

// Hands code back so that main can print and return in one statement; help goes to standard
// output, errors to standard error.
int usage(FILE* to, int code) {
  std::fprintf(to,
               "usage: mkpictures FOLDER\n"
               "\n"
               "Draws the pictures of the results page and writes them into FOLDER:\n"
               "  Eye.gif            86 x 71, the eye beside the name\n"
               "  Vendrika.gif       333 x 112, the name\n"
               "  QVNRBackground.gif 32 x 32, the tile behind the page\n"
               "\n"
               "Options:\n"
               "  --help             prints this text\n"
               "\n"
               "Exits with 0 when all three were written, else 1 (2 for a wrong command line).\n");
  return code;
}

// Fills the ellipse of centre (cx, cy) and half axes a, b.
void fillellipse(int dc, double cx, double cy, double a, double b, uint32_t rgb) {
  // The box is a pixel wider than needed at the far sides, and the test on each pixel's centre (x
  // + 0.5, y + 0.5) decides. The half axes must not be zero, as they are divisors.
  for (int y = int(cy - b); y <= int(cy + b) + 1; ++y)
    for (int x = int(cx - a); x <= int(cx + a) + 1; ++x) {
      double dx = (x + 0.5 - cx) / a, dy = (y + 0.5 - cy) / b;
      if (dx * dx + dy * dy <= 1.0) psetpixel(dc, x, y, rgb);
    }
}

int drawEye() {
  int dc = pdcmemory(86, 71);
  pfillrect(dc, {0, 0, 86, 71}, 0xFFFFFF);
  // The eye's almond: where two large circles overlap.
  for (int y = 0; y < 71; ++y)
    for (int x = 0; x < 86; ++x) {
      // The centres are (43, 55) and (43, 16) with radius 44.5, so the overlap runs from y = 10.5
      // to 60.5 and from x = 3 to 83, around (43, 35.5). Pixels more than 41.5 from either centre
      // form the dark rim, about 3 pixels wide.
      double up = std::hypot(x + 0.5 - 43, y + 0.5 - 55), down = std::hypot(x + 0.5 - 43, y + 0.5 - 16);
      if (up <= 44.5 && down <= 44.5) psetpixel(dc, x, y, (up > 41.5 || down > 41.5) ? 0x1F3A68 : 0xF4F7FC);
    }
  // The order matters: each ellipse paints over the one before it.
  fillellipse(dc, 43, 35.5, 17, 17, 0x2E6DB4);  // the iris
  fillellipse(dc, 43, 35.5, 8, 8, 0x0A0F1E);    // the pupil
  fillellipse(dc, 48, 30, 3, 3, 0xFFFFFF);      // a glint
  return dc;
}

// Returns 0 when either font is missing; the context is then already freed and the caller must not
// free it.
int drawName() {
  int dc = pdcmemory(333, 112);
  // A deep blue band with a lighter rule near its foot.
  pfillrect(dc, {0, 0, 333, 112}, 0x1F3A68);
  pfillrect(dc, {24, 76, 309, 78}, 0x2E6DB4);
  int big = pfontcreate("Arial", -60, 700, false, false, false);
  int small = pfontcreate("Arial", -16, 400, true, false, false);
  if (big) {
    pdcsetfont(dc, big);
    pdcsettext(dc, 0xFFFFFF, 0, false);
    const char* name = "Vendrika";
    // The measured width centres the text: one 233 pixels wide starts at x = 50.
    int w = ptextwidth(big, name, int(std::strlen(name)));
    pdrawtext(dc, (333 - w) / 2, 10, name, int(std::strlen(name)));
  }
  if (small) {
    pdcsetfont(dc, small);
    pdcsettext(dc, 0xF2C94C, 0, false);
    const char* line = "web search agent";
    int w = ptextwidth(small, line, int(std::strlen(line)));
    pdrawtext(dc, (333 - w) / 2, 82, line, int(std::strlen(line)));
  }
  if (big) pfontfree(big);
  if (small) pfontfree(small);
  // The comma expression frees the context and then yields 0.
  return (big && small) ? dc : (pdcfree(dc), 0);
}

int drawBackground() {
  int dc = pdcmemory(32, 32);
  pfillrect(dc, {0, 0, 32, 32}, 0xFFFFFF);
  // Faint diagonals that meet across tiles.
  for (int i = 0; i < 32; ++i) {
    // The lines end in the tile's corners, so (31, 31) runs on into (0, 0) of the next tile. With
    // an even side the two never share a pixel.
    psetpixel(dc, i, i, 0xEEF2F8);
    psetpixel(dc, 31 - i, i, 0xEEF2F8);
  }
  return dc;
}

// The context's pixels as one GIF: its own colours when they are 256 or
// fewer, else the 256 most used, each other pixel taking the nearest.
bool writegif(int dc, const std::string& path) {
  // Without a surface nothing has been created yet, so an existing file at path stays as it is.
  pdcsurface s;
  if (!pdcsurfaceof(dc, s)) return false;
  const int w = s.w, h = s.h;
  // The pixels are copied without the stride's padding, and the top byte is masked off so that it
  // cannot split one colour into two.
  std::vector<uint32_t> px(size_t(w) * size_t(h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) px[size_t(y) * size_t(w) + size_t(x)] = s.px[size_t(y) * size_t(s.stride) + size_t(x)] & 0xFFFFFF;
  // First holds how often each colour occurs, later its place in the colour table.
  std::map<uint32_t, int> index;
  for (uint32_t p : px) ++index[p];
  if (index.size() > 256) {
    std::vector<std::pair<int, uint32_t>> byuse;
    for (auto& [rgb, uses] : index) byuse.push_back({uses, rgb});
    // Sorted by use, most used first; equal counts fall back to the colour value, so the choice is
    // the same on each run.
    std::sort(byuse.begin(), byuse.end(), std::greater<>());
    byuse.resize(256);
    auto distance = [](uint32_t a, uint32_t b) {
      int dr = int(a >> 16 & 255) - int(b >> 16 & 255), dg = int(a >> 8 & 255) - int(b >> 8 & 255),
          db = int(a & 255) - int(b & 255);
      return dr * dr + dg * dg + db * db;
    };
    // Remembers the answer for each colour, so the search through 256 candidates runs once per
    // distinct colour. A kept colour has distance 0 to itself and stays; on equal distances the
    // more used one wins.
    std::map<uint32_t, uint32_t> nearest;
    for (uint32_t& p : px) {
      auto it = nearest.find(p);
      if (it == nearest.end()) {
        uint32_t best = byuse[0].second;
        for (auto& [uses, rgb] : byuse)
          if (distance(p, rgb) < distance(p, best)) best = rgb;
        it = nearest.emplace(p, best).first;
      }
      p = it->second;
    }
    // The dropped colours must leave the index, or it would still hold more than 256 entries.
    index.clear();
    for (auto& [uses, rgb] : byuse) index[rgb] = 0;
  }
  // A GIF colour table has a power of two of entries, at least 2: three colours take a table of 4.
  int colours = 2;
  while (colours < int(index.size())) colours *= 2;
  ColorMapObject* map = GifMakeMapObject(colours, nullptr);
  if (!map) return false;
  int n = 0;
  // The map's order gives each colour its number, and the same number is its place in the table,
  // so pixels and table agree.
  for (auto& [rgb, i] : index) {
    i = n;
    map->Colors[n].Red = GifByteType(rgb >> 16);
    map->Colors[n].Green = GifByteType(rgb >> 8);
    map->Colors[n].Blue = GifByteType(rgb);
    ++n;
  }
  // The entries left over by the rounding up are filled with black; no pixel uses them.
  for (; n < colours; ++n) map->Colors[n] = GifColorType{0, 0, 0};
  int err = 0;
  GifFileType* gif = EGifOpenFileName(path.c_str(), false, &err);
  bool ok = gif != nullptr;
  if (ok) {
    EGifSetGifVersion(gif, true);
    // The screen description with the shared colour table has to precede the image; the image
    // passes no table and so uses the shared one.
    ok = EGifPutScreenDesc(gif, w, h, map->BitsPerPixel, 0, map) == GIF_OK &&
         EGifPutImageDesc(gif, 0, 0, w, h, false, nullptr) == GIF_OK;
    std::vector<GifPixelType> line(static_cast<size_t>(w));
    for (int y = 0; ok && y < h; ++y) {
      for (int x = 0; x < w; ++x) line[size_t(x)] = GifPixelType(index[px[size_t(y) * size_t(w) + size_t(x)]]);
      ok = EGifPutLine(gif, line.data(), w) == GIF_OK;
    }
    // Closing writes the end of the file and frees gif, so it is done after a failed line too, and
    // its own failure counts.
    if (EGifCloseFile(gif, &err) != GIF_OK) ok = false;
  }
  // giflib works with its own copy of the table, so this one is still ours to free.
  GifFreeMapObject(map);
  // Readable by the browser like any page beside it.
  if (ok && chmod(path.c_str(), 0644) != 0) ok = false;
  // A half-written picture is not left behind.
  if (!ok) std::remove(path.c_str());
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) return usage(stdout, 0);
  // A leading '-' is taken for an unknown option, so a folder with such a name has to be given as
  // ./-name.
  if (argc != 2 || argv[1][0] == '-') return usage(stderr, 2);
  const std::string folder = argv[1];
  struct {
    const char* name;
    int (*draw)();
  } pictures[] = {{"Eye.gif", drawEye}, {"Vendrika.gif", drawName}, {"QVNRBackground.gif", drawBackground}};
  // A failed picture sets the status but does not stop the others.
  int rc = 0;
  for (const auto& p : pictures) {
    // The draw function hands over the context; it is freed below whether or not the writing
    // succeeded.
    int dc = p.draw();
    std::string path = folder + "/" + p.name;
    if (!dc) {
      std::fprintf(stderr, "mkpictures: cannot draw %s (no font for its text)\n", p.name);
      rc = 1;
      continue;
    }
    if (!writegif(dc, path)) {
      std::fprintf(stderr, "mkpictures: cannot write %s\n", path.c_str());
      rc = 1;
    }
    pdcfree(dc);
  }
  return rc;
}
