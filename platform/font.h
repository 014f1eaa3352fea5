// Fonts through FreeType over the installed font files, and the fixed 8 x 12
// console font whose upper half is code page 437 (line drawing included).
// Text bytes of other fonts are Windows-1252.
#pragma once

#include <cstdint>
#include <string>

#include "platform/region.h"

namespace vendrika {

enum : int { pfontSystem = 1, pfontConsole = 2 };

// A font of a face name at a height (above 0: cell height, below 0: character
// height, 0: the default), weight 0-1000 (0 regular). 0 when no file serves.
int pfontcreate(const std::string& face, int height, int weight, bool italic, bool underline, bool strike);
// The stock fonts (pfontSystem, pfontConsole) are never freed.
int pfontstock(int which);
void pfontfree(int font);
bool pfontvalid(int font);
std::string pfontfile(int font);  // the file behind a font ("" for the drawn console glyphs)

struct pfontmetrics {
  int ascent = 0, descent = 0, height = 0;
  int internal = 0, external = 0;
  int avgwidth = 0, maxwidth = 0;
};
pfontmetrics pfontmetricsof(int font);
int pcharwidth(int font, uint8_t ch);
int ptextwidth(int font, const char* s, int n);
// Bytes measured by ptextwidth and pcharwidth since the start (tests show
// that a layout's work stays linear in its text).
uint64_t ptextmeasured();

// Draws n bytes with the context's font and colours, top left at (x, y);
// clip (context coordinates) limits it further when given.
void pdrawtext(int dc, int x, int y, const char* s, int n, const prect* clip = nullptr);

// The Unicode code point of a Windows-1252 byte.
uint32_t pcp1252unicode(uint8_t c);

// Font files are looked for in these folders, in order (tests may pin one).
void pfontdirs(const std::string& colonlist);

}  // namespace vendrika
