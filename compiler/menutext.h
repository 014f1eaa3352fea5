// The text pieces of the MENU statement: packing typed lines into the
// records the text-mode menus unpack, the field markers of menu texts, and
// the colour, frame and geometry of a window description.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "textui/console.h"

namespace vendrika {

// A packed record holds at most 255 body bytes, and a text at most 255
// lines and 53 fields (the field list's 216-byte buffer).
constexpr int32_t kPackedMax = 255;
constexpr int32_t kMenuLinesMax = 255;
constexpr int32_t kMenuFieldsMax = 53;

// Messages of the menu texts this system adds.
enum : int32_t {
  kMsgMenuColour = 455,     // a colour that is not in the table
  kMsgMenuLineLong = 456,   // a line longer than a record holds
  kMsgMenuLines = 457,      // more than 255 lines in one text
  kMsgMenuFields = 458,     // more than 53 fields in one text
  kMsgMenuOption = 459,     // a word that is no option of a menu's line
  kMsgMenuKind = 460,       // a MENU form that defines nothing this system has
  kMsgMenuPages = 461,      // more than 70 pages in a library
  kMsgMenuHeading = 462,    // a library's heading and page names pass 1000 bytes
  kMsgMenuPopup = 492,      // "popup" without the names of two windows
  kMsgMenuSubmenus = 493,   // more than 255 submenus in one menu
};

// Appends the record of text[0..n) to out: packed (leading blanks counted,
// trailing ones cut, runs of 3 or more as TAB, count, character) or, with
// unpacked, the line as typed. False (and nothing appended) when the record
// would pass 255 bytes or its line 255 characters.
bool packtextline(std::vector<uint8_t>& out, const char* text, int32_t n, bool unpacked);

struct tMenuField {
  uint8_t col = 0, line = 0, width = 0, kind = 0;
};

// Finds the field markers of one line of a menu text ('\' pairs kind 0, runs
// of '@' kind 1, runs of '~' kind 2), blanks them and appends the fields.
// False when the fields would pass 53.
bool scanfields(char* text, int32_t n, int32_t line, std::vector<tMenuField>& fields);

// A menu library being compiled: the heading block (u8 0, i16 count, the
// lines), the page names, and the page being read.
struct tMenuLibState {
  std::vector<uint8_t> heading, names, page;
  int32_t pages = 0;
  uint32_t pagecode = 0;
  int32_t savedcont = 0;
  // A text statement being read (form 1): its kind and lines.
  int32_t textkind = 0, file = 0;
  std::vector<uint8_t> text;
};

// A menu or window series being defined (MENU forms 2 and up): the entry's
// name and options, the item data built so far, the text being read and the
// item block being read, and the submenus (name code, word position in the
// item data, -1 until a "menu" line gives it; the first is the menu itself).
struct tMenuDefState {
  int32_t kind = 0, savedcont = 0;
  uint32_t name = 0;
  int32_t prompt = 0, justify = 0, windows[2] = {};
  bool unpacked = false;
  std::vector<uint8_t> data;   // whole words
  std::vector<uint8_t> lines;  // the text being read
  std::vector<tMenuField> fields;
  std::vector<uint8_t> blocks;  // item blocks of the current menu
  size_t blockat = 0;           // where the item block being read starts
  std::vector<std::pair<uint32_t, int32_t>> submenus;
};

// True when the statement line is the closing line of a text: "Endtext"
// with an upper-case E and nothing behind it.
bool menuclosingline();

// The defining forms: the statement line and their lines in states 37,
// 39, 40 and 44. False (with msgno) on an error, which ends the definition.
bool menudefine(int32_t kind);
bool menudefline();

// Library files: words 0 and 1 the directory block's offset and length,
// page i's offset, length and name code at words 3i - 1 to 3i + 1, the
// blocks from word 212 on.
constexpr int32_t kLibReserved = 212, kLibPagesMax = 70, kLibHeadingMax = 1000;
constexpr int32_t kLibUnit = 6;

// The MENU statement: the statement line (resume state 0) and each later
// line while the resume state is 37 to 44. The library form writes its
// file on unit 6 (states 41 to 43); the text form (1) reads its lines in
// state 38 and then emits a job-34 record: 34, the kind, the number w of
// words of the lines and the lines (a u8 count, then packed records) padded
// to w words. The forms that define menus and windows are not built yet
// and say so. True when a text statement's record is complete.
bool menucompile();

// Window descriptions on the current statement line, read with the lexer.
// Each returns 0 or the message number of what is wrong.
int32_t parsecolour(uint8_t* attr);
int32_t parseborder(uint8_t* style, uint8_t* frameattr);
// '(' left top right bottom [text colour [frame [highlight [message
// [second message]]]]] ')'; bytes not given are kept from win.
int32_t parsewindowgeom(tTextWin& win);

}  // namespace vendrika
