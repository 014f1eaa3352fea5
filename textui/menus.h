// Text-mode menus: packed text lines, the item hit test, the field editor
// that moves a highlight bar over the items of a menu, and the pick list
// that scrolls, chooses or marks lines. Like every interactive piece they
// never wait: each call handles one event from the session's event word,
// sets the resume state when it needs the next one and returns.
//
// Packed lines: a u8 count (0 followed by an i16 count in library blocks),
// then per line a 0 byte (empty) or u8 n, u8 leading blanks, n body bytes,
// u8 n; in a body TAB, count, character stands for a run. Every walk over
// them is bounded by the end of the block it lies in.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "textui/console.h"

namespace vendrika {

// A line unpacked: out[0] the length, then the characters.
constexpr int32_t kUnpackedMax = 255;

// Unpacks the record at rec (which must end before end) into out (256
// bytes); the next record, or nullptr for a record that is cut short, does
// not repeat its length or expands past 255 characters.
const uint8_t* unpackline(const uint8_t* rec, const uint8_t* end, uint8_t* out);
// Reads a list's count (u8, or 0 and an i16); p moves behind it. -1 when
// the count does not fit before end.
int32_t packedcount(const uint8_t*& p, const uint8_t* end);
// Steps over one record; nullptr when it is cut short.
const uint8_t* skipline(const uint8_t* rec, const uint8_t* end);

// Clears win (with its frame) and writes the first min(n, rows) lines at
// its left column, one row each, cut to its width. Returns the position
// behind the last line drawn, nullptr for a malformed record.
const uint8_t* drawtextblock(tTextWin& win, const uint8_t* lines, const uint8_t* end, int32_t n);

// Item layouts. A field table: u8 n (nonzero), n records of u8 column, u8
// row, u8 width, u8 kind (2 never chosen), then 7 bytes (the back link: 1 +
// menu number and item) and the item blocks. A grid: u8 0, u8 column and
// row offset of item 1, u8 item width, u8 items per row.
struct tItemLayout {
  const uint8_t* p = nullptr;
  const uint8_t* end = nullptr;
  bool table() const { return p && p < end && p[0] != 0; }
};

// The item 1..n under the cell (col, row) of win, or 0.
int32_t hittestitem(const tTextWin& win, const tItemLayout& layout, int32_t n, int32_t col, int32_t row);

// The field editor's single instance (per session).
struct tFieldEditor {
  int32_t mode = 0, n = 0;
  int32_t cur = 0, last = 0;
  int32_t hcol = 0, hrow = 0, hwidth = 0, hiattr = 0;
  int32_t dir = 0;
  int32_t blockat = -1;  // offset of the current item's block in the layout, -1 none
};

// Runs the field editor for the session's current event. Modes: 0 and 2
// plain choice, 1 a menu with item blocks (hot keys, descriptions,
// values), 3 choice by digit and function keys, 4 as 0. The first call
// (resume state 0) highlights item sel + 1; later calls handle one event.
// Returns true when the editor has ended: *sel is the choice (0 for End,
// Esc and help, which also set msgno 30 and 31); false while it waits
// (resume state 23).
bool editfields(const tItemLayout& layout, int32_t n, int32_t* sel, int32_t mode, tTextWin& win, tTextWin* descwin);

// The menu screen's single instance (per session): the menu shown, the
// item it started on, and whether it waits in the field editor.
struct tMenuScreen {
  int32_t menu = 0, mode = 0;
  bool waiting = false, fresh = false;
  // The MENU statement running it: its record, the windows it opened (0
  // none) and their records, the loop flag, the text window's cursor.
  int32_t at = 0, menuwin = 0, descwin = 0;
  bool loop = false;
  tTextWin win, desc;
  uint8_t curcol = 0, currow = 0;
  // A menu of fields (kinds 5 to 7): its kind, the field editor's mode,
  // the operands' descriptors and format words (one a field, in order), the
  // field being typed into with its cell, and the text window as its input
  // began.
  int32_t kind = 0, choice = 0, field = 0;
  std::vector<int32_t> ops, formats;
  int32_t fcol = 0, frow = 0, fwidth = 0;
  tTextWin saved;
};

// Runs a compiled menu screen: items are the item data (per menu a word w,
// w words of packed lines, the field table with its item blocks) ending
// before end; state is the menu's window link (words 2 and 3 the place kept
// between runs, word 4 the number of menus, word 4 + k the word position of
// menu k) or nullptr, which allows menu 1 only and chooses by digits. A
// submenu value opens that menu; End there goes back to the item that opened
// it, and End on the top menu starts it again or, with loop, ends with 1 and
// msgno 1. Returns true when it has ended with *result the value chosen (0
// for Esc and help, which leave msgno 30 and 31); false while it waits
// (resume state 26). Data that do not hold together end it with msgno 551.
bool runmenuscreen(tTextWin& win, tTextWin* descwin, uint8_t* items, const uint8_t* end, uint8_t* state,
                   bool loop, int32_t* result);

// One menu of the item data: its packed lines and its field table.
struct tMenuData {
  const uint8_t* text = nullptr;
  const uint8_t* textend = nullptr;
  uint8_t* table = nullptr;
  int32_t n = 0;
};

// Menu m (1 the main menu; a submenu through the window link state) of the
// item data ending before end; false when it does not lie inside.
bool menudata(uint8_t* items, const uint8_t* end, const uint8_t* state, int32_t m, tMenuData& d);

// Operation 136: the menu screen of the definition at menu (an i16 byte
// count, then the item data of one menu) in the console window.
int32_t menuscreenop(uint32_t menu, int32_t count);

// Line sources of the pick list: n < 0 rewinds and gives the number of
// lines, n > 0 makes line n current, n = 0 unpacks the current line into
// the source's text (u8 length, characters) and gives its attribute (0 the
// window's).
struct tLineSource {
  virtual ~tLineSource() = default;
  virtual int32_t line(int32_t n) = 0;
  virtual const uint8_t* text() const = 0;
};

// Lines of a packed list; a malformed record ends the list where it stands.
struct tMenuLineSource : tLineSource {
  const uint8_t* head = nullptr;
  const uint8_t* end = nullptr;
  const uint8_t* first = nullptr;
  const uint8_t* at = nullptr;
  int32_t count = 0, current = 0;
  uint8_t buf[kUnpackedMax + 1] = {};
  tMenuLineSource(const uint8_t* list, const uint8_t* listend) : head(list), end(listend) {}
  int32_t line(int32_t n) override;
  const uint8_t* text() const override { return buf; }
};

// The pick list's single instance (per session).
struct tPickList {
  tTextWin outer;  // the window given, whose last row shows the status
  tTextWin win;    // the window it draws in, less its status row and prompt
  int32_t mode = 0, count = 0, rows = 0;
  int32_t cur = 0, top = 1, hrow = 0;
  int32_t normal = 0, hiattr = 0;
  int32_t textcol = 0, textwidth = 0;
  int32_t allshown = 0;
  // The expression machine calls its pick lists again on every event: the
  // list they built and that they are waiting (1 files, 2 file lines).
  std::vector<uint8_t> lines;
  int32_t waiting = 0;
  // A list of a set's elements: the element of each line and its mark.
  std::vector<int32_t> elements;
  std::vector<uint8_t> marks;
};

// Shows, chooses or marks the lines of src in win. mode < 0 prints them to
// the output line; 0 views; 1 chooses one (aux: the 2-byte remembered
// position, first line shown and highlighted row); 2 marks (aux: one byte
// per line). prompt: a counted text or nullptr. Returns true when the list
// has ended with *result the chosen line (0 none; Esc sets msgno 30); false
// while it waits (resume state 29).
bool picklist(tTextWin& win, int32_t mode, tLineSource& src, const uint8_t* prompt, uint8_t* aux, int32_t* result);

// The dialog's single instance (per session): its window, the library's
// main record and the page shown, the grid of the choice.
struct tDialogState {
  tTextWin win;
  std::vector<uint8_t> main, page;
  uint8_t grid[5] = {};
  int32_t item = 0, selection = 0, count = 0, window = 0;
  std::string file;  // the DIALOG statement's library, kept while it waits
};

// Runs a dialog of the menu library `name` (on unit 6, after the default
// file prefix): its heading with the page names to choose from, then the
// page chosen as a text to scroll, and the choice again, until End or Esc.
// selection > 0 shows that page at once and ends with it. Returns true when
// the dialog has ended (msgno 755 the library not opened, 751 to 754 a
// library that does not hold together); false while it waits (resume state
// 24 choosing, 30 showing a page), to be called again in that state.
bool rundialog(const char* name, int32_t selection);

// The expression machine's pick lists (operations 138 and 139): choose a
// file among those matching a pattern (msgno 2 none, 505 a name past 255
// characters, 1 no choice), view a text file (755 not opened, 506 more
// lines than a list holds). Each shows its list in the current text
// window and waits like the list.
std::string picktexts(const char* pattern);
void pickfilelines(const char* name);

// The elements of a set as a list (operation 127, and SELECT's list
// keyword), each line its label cut to 10 characters under prompt text
// 110: kind 0 prints the members of the selection, 1 views them, 2 chooses
// one (the selection becomes it), 3 marks members and 4 marks among all
// elements, the members marked (Enter makes the marked ones the
// selection; none marked leaves it). No choice is msgno 1.
void pickelements(int32_t set, int32_t kind);

// The names of declared symbols as a list (operation 128): sp the frame on
// the value stack, at the operation's 2 position bytes. Kind 4: the frame
// holds a set entry, a count and candidate entries (shown last first); one
// candidate is taken at once, else one is chosen, opening at the position
// kept in the 2 bytes; the entry becomes the alias of the first (its word
// 1 0, word 2 the candidate); no choice is msgno 1. Kinds 0 and 2 print,
// 1 and 3 view: the count and the entries, or with a count of 0 the
// variables (0, 1) or the sets (2, 3). A line is the name, at most 8
// characters. Returns the bytes of the frame.
int32_t picknames(uint32_t sp, int32_t kind, uint32_t at);

// What fill writes into the output line, which is left as it was.
std::string outlinetext(const std::function<void()>& fill);

// Element e of a set as the element lists show it: its label fitted to 10
// characters (the element number without a label), trailing blanks cut.
std::string elementlabel(int32_t set, int32_t e);

// The value of the operand whose descriptor is at code index desc as the
// text of a field of width characters (at most), formatted as WRITE
// formats it with the format word's decimals byte (0 the value's own
// decimals, d + 1 for d). Empty with msgno when it cannot be read.
std::string fieldvalue(int32_t desc, int32_t format, int32_t width, bool left);

// WRITE MENU (job 36): the menu's lines as pages of the output line, the
// values in its fields; pc on the record's 0 word. SUBSYSTEM (job 51): the
// item of the menu gets a text and can be chosen, or is blanked and cannot.
void writemenustmt();
void setmenuitem();

// The MENU statement at pc (state 0) or waiting in state 21 (a key), 22 (a
// field's reply), 23 (the field choice), 26 (the menu screen) or 33 (a text
// view): true when it has ended, false while it waits.
bool menustmt(int32_t state);

// SELECT of sets by replies (single instance per session): the statement,
// the operand word and the dimension being asked, the set asked for, the
// text window as the question began, and whether a failed reply is asked
// for again on its own row.
struct tSelectData {
  int32_t at = 0, op = 0, dim = 0, set = 0;
  tTextWin saved;
  bool shortprompt = false;
};

// The SELECT statement (job 37) at pc (state 0) or with its reply (state
// 16): each set its operands name, or each set of a variable's dimensions,
// is asked for a selection in turn. True when it has ended.
bool selectstmt(int32_t state);

// Fills the expression machine's hooks of the pick lists and the
// interpreter's hooks of the dialog and the MENU statement.
void menusinstall();

}  // namespace vendrika
