// Printing: a printer device context holds one page image of 32-bit pixels
// (0x00RRGGBB, white when the page starts) that the drawing code draws on.
// A document is a sequence of pages; each page, when it ends, is written as a
// PNG file into the print folder:
//   <folder>/<document name>-<job>-<page>.png
// (the name with characters other than letters, digits, '-' and '_' made
// '_', the job a number that names no existing file, pages from 1).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vendrika {

// Settings: the print folder (default "print" in the working directory; it is
// made when the first page is written) and the page size in pixels.
void printsetfolder(const std::string& folder);
std::string printfolder();
void printsetpagesize(int width, int height);

// Printer DC handles carry this bit, so they never equal a window's DC.
constexpr uint32_t PRINTDCTAG = 0x40000000u;
bool printisdc(uint32_t dc);

// A new printer DC with the current page size; 0 when none can be had.
uint32_t printdcnew();
bool printdcfree(uint32_t dc);
int printdcwidth(uint32_t dc);
int printdcheight(uint32_t dc);

// Document and page steps; false on a bad DC or out of order (a page start
// without a document, a second document start, an end without a start).
bool printdocstart(uint32_t dc, const std::string& name);
bool printpagestart(uint32_t dc);
// Ends the page and writes its PNG; false when it could not be written.
bool printpageend(uint32_t dc);
bool printdocend(uint32_t dc);
bool printdocopen(uint32_t dc);
bool printpageopen(uint32_t dc);

// The open page's pixels (row-major, stride = width); null without an open page.
uint32_t* printpixels(uint32_t dc, int* width, int* height);

// Text on the open page at (x, y). The drawing layer installs the drawer that
// renders it; the text is recorded either way.
using printtextdrawer = std::function<void(uint32_t* pixels, int width, int height, int x, int y, const std::string&)>;
void printsettextdrawer(printtextdrawer d);
bool printtextout(uint32_t dc, int x, int y, const std::string& text);
// Texts written on the open page, in order.
std::vector<std::string> printpagetexts(uint32_t dc);

// Files written by the last document that ended or is open on dc.
std::vector<std::string> printfiles(uint32_t dc);

}  // namespace vendrika
