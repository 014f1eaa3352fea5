// The HTML view's documents and markup: the view record, loading a
// document (a cached page, a text file or the built-in document), the run
// scanner that cuts a text into tags, entities and text, the tag table that
// turns tags into style changes and line breaks, entities, colours and the
// style stack. Nothing here draws; the layout reads the runs and switches.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vendrika {

// A colour word: red in the low byte, then green, then blue.
constexpr int32_t HtmlRgb(int r, int g, int b) { return r | (g << 8) | (b << 16); }
constexpr int32_t kHtmlSilver = HtmlRgb(192, 192, 192);
constexpr int32_t kHtmlBlue = HtmlRgb(0, 0, 255);

// Style attribute bits.
enum : int32_t { HS_BOLD = 1, HS_ITALIC = 2, HS_UNDERLINE = 4, HS_STRIKE = 8, HS_SUB = 16, HS_SUPER = 32 };
constexpr int32_t kHtmlProportional = 0, kHtmlFixed = 1;

struct tHtmlStyle {
  int32_t size = 3;    // size code 1..7
  int32_t face = 0;    // low byte: 0 proportional, 1 fixed pitch
  int32_t colour = 0;  // colour word
  int32_t attrs = 0;   // HS_*
};

// Lives in the arena: capacity and top index, then the entries.
struct tHtmlStyleStack {
  int32_t capacity;
  int32_t top;  // -1 when empty
  tHtmlStyle entries[1];
};

// Failure bits of a view.
enum : int32_t { HV_NODOC = 2, HV_NOSTORE = 4, HV_NOLINES = 8, HV_NOSEGS = 16 };
constexpr uint32_t kHtmlSegmentSize = 52;

// The view record; address words are arena addresses.
struct tHtmlView {
  int32_t Left, Top, Width, Height;
  int32_t DocHeight;
  int32_t ScrollY;
  int32_t SegCount;
  int32_t FirstSeg;
  int32_t BgColor;
  tHtmlStyle BodyStyle;
  int32_t LinkColor;
  uint32_t Store;     // tStore, memory only
  uint32_t Lines;     // tItemList of segment characters
  uint32_t Segments;  // tRecTable of segment records
  uint32_t Text;      // the document, NUL-terminated
  uint32_t TextSize;  // bytes of Text without the NUL
  uint32_t Styles;    // tHtmlStyleStack
  int32_t Failed;     // HV_*
};

// The layout switches, one set for the program (a view is laid out in one call).
struct tHtmlLayout {
  bool PlainMode = false;
  int32_t PendingBreak = -1;  // -1 none, else extra pixels above the due break
  bool InTitle = false;
  bool StyleChanged = false;
  int32_t LineHeight = 0;     // of the current font, kept up to date by the layout
};
tHtmlLayout& HtmlLayout();
void HtmlLayoutReset();

// Loading and freeing. Load answers 0, or -1 when there is no document.
int HtmlViewLoad(tHtmlView* view, const char* key, const char* storename, const char* filename);
void HtmlViewFree(tHtmlView* view);
const char* HtmlViewText(const tHtmlView* view);
// The built-in document shown when a view is given nothing to load.
const char* HtmlBuiltinDocument();

// Style stack.
tHtmlStyleStack* HtmlStyleNew(int32_t capacity, const tHtmlStyle* initial);
void HtmlStyleFree(tHtmlStyleStack* stack);
int HtmlStylePush(tHtmlStyleStack* stack, int32_t size, int32_t face, int32_t colour, int32_t attrs);
int HtmlStylePop(tHtmlStyleStack* stack, tHtmlStyle* out);
// 1 with the top entry copied; 0 for an empty stack (out unchanged).
int HtmlStyleCur(const tHtmlStyleStack* stack, tHtmlStyle* out);

// Fonts.
int32_t HtmlFontSizeDelta(int32_t size);
struct tHtmlFont {
  int32_t family;  // 4 Courier, 11 Times New Roman
  int32_t height;  // pixels
  int32_t weight;  // weight index: 10 bold, 0 the default
  int32_t style;   // 1 italic, 2 underline, 4 strike-out
};
// Selects the font a style asks for into the current drawing context (the
// canvas's font builder) and answers it; base is the body size code (0
// means 18 pixels).
tHtmlFont HtmlFontFor(int32_t size, int32_t face, int32_t colour, int32_t attrs, int32_t base);

// Runs.
enum : int32_t { HR_TAG = 1, HR_ENTITY = 2, HR_TEXT = 3, HR_END = 4 };
struct tHtmlRun {
  char* start = nullptr;
  int32_t length = 0;
  int32_t type = HR_END;
};
// Scans one run from pos. White space before a run turns into one leading
// blank written into the text, so the text must be writable.
int HtmlScanRun(char* pos, char** run, int32_t* length);
// The scanner with one run of lookahead: Start fills both, Next moves on.
struct tHtmlScan {
  tHtmlRun cur, next;
};
void HtmlTextStart(tHtmlScan* scan, char* text);
void HtmlTextNext(tHtmlScan* scan);

// Tags.
enum : int32_t {
  HT_A = 0, HT_ADDRESS, HT_B, HT_BASE, HT_BASEFONT, HT_BIG, HT_BLINK, HT_BLOCKQUOTE, HT_BODY, HT_BR, HT_CENTER,
  HT_CODE, HT_COMMENT, HT_DD, HT_DL, HT_DT, HT_FONT, HT_FORM, HT_H1, HT_H2, HT_H3, HT_H4, HT_H5, HT_H6, HT_HEAD,
  HT_HR, HT_HTML, HT_I, HT_IMG, HT_INPUT, HT_LI, HT_META, HT_NOFRAMES, HT_OL, HT_OPTION, HT_P, HT_PRE, HT_S,
  HT_SELECT, HT_SMALL, HT_STRIKE, HT_STRONG, HT_SUB, HT_SUP, HT_TABLE, HT_TD, HT_TEXTAREA, HT_TH, HT_TITLE,
  HT_TR, HT_U, HT_UL, HT_WBR, HT_COUNT
};
// Tag number of a tag run ("<...>"); HT_COMMENT for a comment or a tag of
// over 256 characters, -1 for a name not in the table.
int HtmlTagId(const char* text, int32_t length);
// True when the tag run is a closing tag.
bool HtmlTagClosing(const char* text, int32_t length);
void HtmlTag(const char* text, int32_t length, tHtmlView* view);

struct tHtmlAttr {
  const char* pos;  // next character to read
  const char* end;  // end of the attribute text
  const char* name = nullptr;
  int32_t namelen = 0;
  const char* value = nullptr;
  int32_t valuelen = 0;
};
// A cursor over the attributes of a tag run (after its name, before '>').
tHtmlAttr HtmlAttrStart(const char* text, int32_t length);
// 1 name and value, 2 no more attributes, 3 a name without a value.
int HtmlAttrNext(tHtmlAttr* cursor);

// The character code of an entity run, 0 for an unknown name, -1 when the
// run is no entity. Numeric entities give their code point (above 255 they
// have no single-byte character).
int32_t HtmlEntity(const char* text, int32_t length);
int32_t HtmlColor(const char* value, int32_t length);

int HtmlNameFind(const char* const* table, int count, const char* name, int32_t length, int* found);
int StrFieldIs(const char* field, int32_t length, const char* keyword);

// Files. IfsDocRead answers an arena buffer holding the page keyed by key
// in the page store (".ifs" added when the name has none), NUL-terminated,
// or none; *size is the item's size.
char* IfsDocRead(const char* key, const char* storename, uint32_t* size);
uint32_t FileLength(const char* path);
int TextFileSlurp(const char* path, uint32_t capacity, char* buffer);

}  // namespace vendrika
