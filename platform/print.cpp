/*
 * Keeps a table of printer contexts and turns each finished page into a PNG file. A context goes
 * from printdcnew through printdocstart and printpagestart to drawing by printpixels or
 * printtextout, then to printpageend and printdocend; the doc and page flags decide whether a step
 * is allowed. The folder, the page size and the text drawer are shared by all contexts, though a
 * context keeps the page size it was made with.
 */
#include "platform/print.h"

#include <filesystem>
#include <map>
#include <system_error>

#include "platform/png.h"

namespace vendrika {

namespace {

namespace fs = std::filesystem;

// A page is open only within a document, and pixels holds an image only while a page is open.
struct printdc {
  int width = 0, height = 0;
  bool doc = false, page = false;
  std::string name;
  int job = 0;
  int pageno = 0;
  std::vector<uint32_t> pixels;
  std::vector<std::string> texts;
  std::vector<std::string> files;
};

std::string folder = "print";
int pagew = 850, pageh = 1100;  // letter at 100 dots per inch
std::map<uint32_t, printdc> dcs;
uint32_t nextdc = 1;
printtextdrawer drawer;

// The pointer stays good while other contexts come and go, until this one is freed.
printdc* find(uint32_t dc) {
  auto it = dcs.find(dc);
  return it == dcs.end() ? nullptr : &it->second;
}

// Works byte by byte, so "A/b c" becomes "A_b_c" and a character of several bytes becomes several
// underscores. Separators go too, which keeps the name a single part of the path.
std::string safename(const std::string& n) {
  std::string r;
  for (char c : n)
    r += ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_') ? c : '_';
  return r.empty() ? "document" : r;
}

std::string pagefile(const printdc& d, int page) {
  return (fs::path(folder) / (safename(d.name) + "-" + std::to_string(d.job) + "-" + std::to_string(page) + ".png"))
      .string();
}

}  // namespace

void printsetfolder(const std::string& f) { folder = f.empty() ? "print" : f; }
std::string printfolder() { return folder; }
// Sizes outside 1 to 20000 are ignored and leave the setting as it was.
void printsetpagesize(int w, int h) {
  if (w > 0 && h > 0 && w <= 20000 && h <= 20000) pagew = w, pageh = h;
}

bool printisdc(uint32_t dc) { return (dc & PRINTDCTAG) != 0 && find(dc) != nullptr; }

uint32_t printdcnew() {
  // The mask keeps the counter out of the tag bit; the first handle is 0x40000001.
  uint32_t h = PRINTDCTAG | (nextdc++ & 0x3fffffffu);
  printdc& d = dcs[h];
  d.width = pagew;
  d.height = pageh;
  return h;
}

bool printdcfree(uint32_t dc) { return dcs.erase(dc) > 0; }
int printdcwidth(uint32_t dc) {
  printdc* d = find(dc);
  return d ? d->width : 0;
}
int printdcheight(uint32_t dc) {
  printdc* d = find(dc);
  return d ? d->height : 0;
}

bool printdocstart(uint32_t dc, const std::string& name) {
  printdc* d = find(dc);
  if (!d || d->doc) return false;
  d->doc = true;
  d->name = name;
  d->pageno = 0;
  d->files.clear();
  // A job number whose first page names no file yet.
  std::error_code ec;
  // An error while looking counts as no file and ends the search. If pages 1 of jobs 1 and 2
  // exist, this document becomes job 3.
  for (d->job = 1; fs::exists(pagefile(*d, 1), ec); ++d->job) {
  }
  return true;
}

bool printpagestart(uint32_t dc) {
  printdc* d = find(dc);
  if (!d || !d->doc || d->page) return false;
  d->page = true;
  ++d->pageno;
  d->pixels.assign(size_t(d->width) * size_t(d->height), 0x00FFFFFFu);
  d->texts.clear();
  return true;
}

bool printpageend(uint32_t dc) {
  printdc* d = find(dc);
  if (!d || !d->page) return false;
  // Cleared before the write, so the page is over even when its file could not be written.
  d->page = false;
  std::error_code ec;
  // An error here is not looked at, since pngwrite then fails to open its file and reports it.
  fs::create_directories(folder, ec);
  std::string file = pagefile(*d, d->pageno);
  bool ok = pngwrite(file, d->width, d->height, d->pixels.data(), d->width);
  if (ok) d->files.push_back(file);
  d->pixels.clear();
  // clear alone would keep the memory, about 3.7 MB for a page of 850 x 1100.
  d->pixels.shrink_to_fit();
  return ok;
}

// A page still open is ended and written first; the result tells only about that page, and the
// document closes in either case.
bool printdocend(uint32_t dc) {
  printdc* d = find(dc);
  if (!d || !d->doc) return false;
  bool ok = true;
  if (d->page) ok = printpageend(dc);
  d->doc = false;
  return ok;
}

bool printdocopen(uint32_t dc) {
  printdc* d = find(dc);
  return d && d->doc;
}
bool printpageopen(uint32_t dc) {
  printdc* d = find(dc);
  return d && d->page;
}

// The pointer is good until the page ends, which drops the buffer.
uint32_t* printpixels(uint32_t dc, int* width, int* height) {
  printdc* d = find(dc);
  if (!d || !d->page) return nullptr;
  if (width) *width = d->width;
  if (height) *height = d->height;
  return d->pixels.data();
}

void printsettextdrawer(printtextdrawer dr) { drawer = std::move(dr); }

bool printtextout(uint32_t dc, int x, int y, const std::string& text) {
  printdc* d = find(dc);
  if (!d || !d->page) return false;
  d->texts.push_back(text);
  if (drawer) drawer(d->pixels.data(), d->width, d->height, x, y, text);
  return true;
}

// The texts remain after the page has ended, until the next page start clears them.
std::vector<std::string> printpagetexts(uint32_t dc) {
  printdc* d = find(dc);
  return d ? d->texts : std::vector<std::string>();
}

std::vector<std::string> printfiles(uint32_t dc) {
  printdc* d = find(dc);
  return d ? d->files : std::vector<std::string>();
}

}  // namespace vendrika
