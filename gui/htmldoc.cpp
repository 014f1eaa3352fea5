/*
 * Turns HTML or plain text into runs, styles and breaks for a view. HtmlViewLoad fetches the text
 * and makes the view's line and segment storage; HtmlViewFree releases both. HtmlTextStart and
 * HtmlTextNext walk the text with one run of lookahead, HtmlTag takes a tag run and pushes or pops
 * styles on the view's own stack, and HtmlEntity and HtmlColor decode single values. The scanner
 * and the tag code leave pending breaks, plain mode and style changes in one layout record that
 * all views share, so its contents belong to whichever view was handled last.
 */
#include "gui/htmldoc.h"

#include <cstdio>
#include <cstring>

#include "gui/canvas.h"
#include "runtime/arena.h"
#include "runtime/rtfile.h"
#include "store/keyfile.h"
#include "store/store.h"

namespace vendrika {

namespace {

// The single layout state behind HtmlLayout(). HtmlScanRun both reads and writes it, so scanning
// depends on what earlier runs and tags left here.
tHtmlLayout g_layout;

const char kBuiltin[] =
    "<pre>\r\n"
    "Vendrika\r\n"
    "\r\n"
    "No document is loaded in this view.\r\n"
    "</pre>\r\n";

// Must stay sorted for the binary search in HtmlNameFind, and in step with the HT_ numbers,
// because HtmlTagId returns the index found here as the tag's id.
const char* const kTags[HT_COUNT] = {
    "a",      "address",  "b",        "base",   "basefont", "big",    "blink",  "blockquote", "body", "br",
    "center", "code",     "comment",  "dd",     "dl",       "dt",     "font",   "form",       "h1",   "h2",
    "h3",     "h4",       "h5",       "h6",     "head",     "hr",     "html",   "i",          "img",  "input",
    "li",     "meta",     "noframes", "ol",     "option",   "p",      "pre",    "s",          "select",
    "small",  "strike",   "strong",   "sub",    "sup",      "table",  "td",     "textarea",   "th",   "title",
    "tr",     "u",        "ul",       "wbr"};

// Sorted for HtmlNameFind and parallel to kColourValues: a name inserted here needs its value at
// the same index there.
const char* const kColourNames[16] = {"aqua",  "black", "blue", "fuchsia", "gray",   "green",  "lime",  "maroon",
                                      "navy",  "olive", "purple", "red",   "silver", "teal",   "white", "yellow"};
const int32_t kColourValues[16] = {
    HtmlRgb(0, 255, 255),   HtmlRgb(0, 0, 0),     HtmlRgb(0, 0, 255),     HtmlRgb(255, 0, 255),
    HtmlRgb(128, 128, 128), HtmlRgb(0, 128, 0),   HtmlRgb(0, 255, 0),     HtmlRgb(128, 0, 0),
    HtmlRgb(0, 0, 128),     HtmlRgb(128, 128, 0), HtmlRgb(128, 0, 128),   HtmlRgb(255, 0, 0),
    HtmlRgb(192, 192, 192), HtmlRgb(0, 128, 128), HtmlRgb(255, 255, 255), HtmlRgb(255, 255, 0)};

// Sorted, and parallel to kEntityCodes. Here nbsp becomes an ordinary blank (32), and trade gets
// its Windows-1252 code 153 rather than a Unicode number.
const char* const kEntityNames[8] = {"amp", "copy", "gt", "lt", "nbsp", "quot", "reg", "trade"};
const int32_t kEntityCodes[8] = {38, 169, 62, 60, 32, 34, 174, 153};

int lower(int c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }
bool isblank_(char c) { return c == ' '; }
// Leaves out 0, so loops that skip control characters stop at the end of the text.
bool iscontrol(unsigned char c) { return c >= 1 && c <= 31; }
// Control characters that separate words.
bool isspacecontrol(unsigned char c) { return c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
int hexval(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = char(lower(c));
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Compares a field of given length with a lower-case name, ignoring case.
int fieldcmp(const char* field, int32_t length, const char* name) {
  // The field needs no NUL of its own. When one string is a prefix of the other, the shorter sorts
  // first: field "b" against "base" gives -1, field "base" against "b" gives 1.
  for (int32_t i = 0; i < length; ++i) {
    int a = lower((unsigned char)field[i]);
    int b = (unsigned char)name[i];
    if (b == 0) return 1;
    if (a != b) return a < b ? -1 : 1;
  }
  return name[length] == 0 ? 0 : -1;
}

// The view keeps an arena address, with 0 for no stack. The stack routines accept the null this
// yields and do nothing with it.
tHtmlStyleStack* stackof(const tHtmlView* v) { return v && v->Styles ? rtptr<tHtmlStyleStack>(v->Styles) : nullptr; }

// Copies the top style (the default one when the stack is empty).
tHtmlStyle topstyle(const tHtmlView* v) {
  tHtmlStyle s;
  HtmlStyleCur(stackof(v), &s);
  return s;
}

// Raises StyleChanged even when the push was refused because the stack is full.
void pushstyle(tHtmlView* v, const tHtmlStyle& s) {
  HtmlStylePush(stackof(v), s.size, s.face, s.colour, s.attrs);
  g_layout.StyleChanged = true;
}

void popstyle(tHtmlView* v) {
  HtmlStylePop(stackof(v), nullptr);
  g_layout.StyleChanged = true;
}

// Replaces the pending break instead of adding to it, so of several tags in a row the last one
// decides.
void brk(int32_t pixels) { g_layout.PendingBreak = pixels; }

// Reads one digit only, and answers -1 for a non-digit or an index past the value, so a caller's
// range test also covers missing input.
int digitof(const char* v, int32_t n, int32_t i) { return i < n && v[i] >= '0' && v[i] <= '9' ? v[i] - '0' : -1; }

}  // namespace

tHtmlLayout& HtmlLayout() { return g_layout; }
void HtmlLayoutReset() { g_layout = tHtmlLayout(); }

// ---------------------------------------------------------------- style stack

tHtmlStyleStack* HtmlStyleNew(int32_t capacity, const tHtmlStyle* initial) {
  if (capacity < 1) capacity = 1;
  if (capacity > 100000) return nullptr;
  // The entries follow the header in the same block, so one freemem in HtmlStyleFree releases
  // everything.
  size_t bytes = offsetof(tHtmlStyleStack, entries) + sizeof(tHtmlStyle) * size_t(capacity);
  auto* s = static_cast<tHtmlStyleStack*>(getmem(bytes));
  if (!s) return nullptr;
  std::memset(static_cast<void*>(s), 0, bytes);
  s->capacity = capacity;
  // -1 marks an empty stack; an initial style takes entry 0.
  s->top = -1;
  if (initial) {
    s->entries[0] = *initial;
    s->top = 0;
  }
  return s;
}

void HtmlStyleFree(tHtmlStyleStack* stack) {
  if (stack) freemem(stack);
}

int HtmlStylePush(tHtmlStyleStack* stack, int32_t size, int32_t face, int32_t colour, int32_t attrs) {
  if (!stack || stack->top + 1 >= stack->capacity) return 0;
  stack->top++;
  stack->entries[stack->top] = tHtmlStyle{size, face, colour, attrs};
  return 1;
}

int HtmlStylePop(tHtmlStyleStack* stack, tHtmlStyle* out) {
  // Entry 0 is never popped. Surplus closing tags therefore leave the initial style in force and
  // cannot empty the stack.
  if (!stack || stack->top <= 0) return -2;
  if (out) *out = stack->entries[stack->top];
  stack->top--;
  return 1;
}

int HtmlStyleCur(const tHtmlStyleStack* stack, tHtmlStyle* out) {
  if (!stack || stack->top < 0 || !out) return 0;
  *out = stack->entries[stack->top];
  return 1;
}

// ---------------------------------------------------------------- fonts

int32_t HtmlFontSizeDelta(int32_t size) {
  // Pixels to add for sizes 1 to 7, with 3 as the normal size. Index 0 is a filler, and a size
  // outside the range also counts as normal.
  static const int32_t delta[8] = {0, -5, -2, 0, 1, 6, 12, 24};
  return size >= 1 && size <= 7 ? delta[size] : 0;
}

tHtmlFont HtmlFontFor(int32_t size, int32_t face, int32_t, int32_t attrs, int32_t base) {
  tHtmlFont f;
  // A base of 0 stands for 18, so size 5 gives 18 + 6 = 24 and size 1 gives 18 - 5 = 13.
  f.height = (base == 0 ? 18 : base) + HtmlFontSizeDelta(size);
  f.weight = (attrs & HS_BOLD) ? 10 : 0;
  f.style = ((attrs & HS_ITALIC) ? 1 : 0) | ((attrs & HS_UNDERLINE) ? 2 : 0) | ((attrs & HS_STRIKE) ? 4 : 0);
  // Only the low byte of face picks the family; higher bits are ignored.
  f.family = (face & 0xFF) == kHtmlFixed ? 4 : 11;
  GUIsetfont(f.family, f.height, f.weight, f.style);  // nothing happens outside a drawing
  return f;
}

// ---------------------------------------------------------------- names

int StrFieldIs(const char* field, int32_t length, const char* keyword) {
  if (!field || !keyword) return 0;
  // A length of 0 means the field is NUL-terminated and is measured here; any other length is
  // taken as given.
  if (length == 0) length = int32_t(std::strlen(field));
  return fieldcmp(field, length, keyword) == 0 ? 1 : 0;
}

// Binary search, ignoring the case of the name; the table must be sorted and in lower case.
// Answers the index or -1, and found may be null when the index is enough.
int HtmlNameFind(const char* const* table, int count, const char* name, int32_t length, int* found) {
  if (found) *found = 0;
  if (!table || !name || length < 1) return -1;
  int lo = 0, hi = count - 1;
  while (lo <= hi) {
    int mid = (lo + hi) / 2;
    int c = fieldcmp(name, length, table[mid]);
    if (c == 0) {
      if (found) *found = 1;
      return mid;
    }
    if (c < 0)
      hi = mid - 1;
    else
      lo = mid + 1;
  }
  return -1;
}

// ---------------------------------------------------------------- runs

int HtmlScanRun(char* pos, char** run, int32_t* length) {
  *run = pos;
  *length = 0;
  // A null or finished text gives HR_END with length 0, so scanning again at the end is harmless.
  if (!pos || *pos == 0) return HR_END;
  char* p = pos;
  int lineends = 0;
  bool crlflast = false, anycontrol = false, spacecontrol = false;
  while (iscontrol((unsigned char)*p)) {
    anycontrol = true;
    if (isspacecontrol((unsigned char)*p)) spacecontrol = true;
    // Only a CRLF or a doubled line feed is counted. A lone line feed or carriage return falls to
    // the last branch and is skipped uncounted.
    if (p[0] == '\r' && p[1] == '\n') {
      ++lineends;
      crlflast = true;
      p += 2;
    } else if (p[0] == '\n' && p[1] == '\n') {
      ++lineends;
      crlflast = false;
      p += 2;
    } else {
      ++p;
    }
  }
  if (*p == 0) {
    *run = p;
    return HR_END;
  }
  if (g_layout.PlainMode) {
    if (anycontrol) {
      // One is taken off when the last counted pair was a CRLF, as that one merely ends the line.
      // "\r\n\r\n" counts 2 and leaves one LineHeight, a single "\r\n" leaves 0, and "\n\n" counts
      // 1 and keeps it.
      int n = lineends - (crlflast ? 1 : 0);
      g_layout.PendingBreak = (n > 0 ? n : 0) * g_layout.LineHeight;
      g_layout.StyleChanged = true;
    }
  } else {
    bool blanks = false;
    while (isblank_(*p)) {
      ++p;
      blanks = true;
    }
    // White space, line feeds included, turns into one leading blank.
    if ((blanks || lineends > 0 || spacecontrol) && p > pos) {
      // Steps back onto the last skipped character and overwrites it with a blank, so the run
      // begins with exactly one. This changes the caller's text, which must therefore be writable.
      // A blank before '<' or '&' comes out as a text run of its own.
      --p;
      *p = ' ';
    }
  }
  char* s = p;
  *run = s;
  int type;
  if (*s == '&') {
    type = HR_ENTITY;
    ++p;
    while (*p) {
      unsigned char c = (unsigned char)*p;
      ++p;
      // The terminator belongs to the run: "&lt;" has length 4. A bare ampersand as in "&T " ends
      // at the blank, and HtmlEntity then rejects it for want of a ';'.
      if (c == ';' || c == ' ' || c == 127 || iscontrol(c)) break;
    }
  } else if (*s == '<') {
    type = HR_TAG;
    // A comment is matched first because it may contain '>' characters, which would end an
    // ordinary tag. Without its end mark, either kind takes the rest of the text.
    if (std::strncmp(s, "<!--", 4) == 0) {
      char* e = std::strstr(s + 4, "-->");
      p = e ? e + 3 : s + std::strlen(s);
    } else {
      char* e = std::strchr(s, '>');
      p = e ? e + 1 : s + std::strlen(s);
    }
  } else {
    type = HR_TEXT;
    // Takes the first character unconditionally so that a text run is never empty and the scan
    // always advances.
    ++p;
    while (*p && *p != '\r' && *p != '\n' && *p != '<' && *p != '&') ++p;
  }
  *length = int32_t(p - s);
  return type;
}

namespace {
void scanfrom(tHtmlRun& r, char* pos) {
  char* start;
  int32_t len;
  r.type = HtmlScanRun(pos, &start, &len);
  r.start = start;
  r.length = len;
}
}  // namespace

void HtmlTextStart(tHtmlScan* scan, char* text) {
  scanfrom(scan->cur, text);
  // The second run is scanned at once, under the PlainMode in force at that moment, and may
  // already set PendingBreak and StyleChanged for the layout. At the end there is nothing to step
  // over, so the same position is scanned again.
  scanfrom(scan->next, scan->cur.type == HR_END ? scan->cur.start : scan->cur.start + scan->cur.length);
}

void HtmlTextNext(tHtmlScan* scan) {
  scan->cur = scan->next;
  // Once the end is reached cur and next both stay there, so further calls do no harm.
  if (scan->cur.type == HR_END)
    scan->next = scan->cur;
  else
    scanfrom(scan->next, scan->cur.start + scan->cur.length);
}

// ---------------------------------------------------------------- tags

namespace {
// The name of a tag run: after '<', blanks and a '/'.
const char* tagname(const char* text, int32_t length, int32_t* namelen, bool* closing) {
  const char* p = text;
  const char* end = text + length;
  // Blanks are accepted before the slash but not after it: "< /b>" is a closing b, while "</ b>"
  // has an empty name and matches no tag.
  if (p < end && *p == '<') ++p;
  while (p < end && *p == ' ') ++p;
  *closing = false;
  if (p < end && *p == '/') {
    *closing = true;
    ++p;
  }
  const char* n = p;
  while (p < end && *p != ' ' && *p != '>' && *p != '\n' && *p != '\r' && *p != '\t') ++p;
  *namelen = int32_t(p - n);
  return n;
}
}  // namespace

int HtmlTagId(const char* text, int32_t length) {
  if (!text || length < 1) return -1;
  if (length >= 4 && std::strncmp(text, "<!--", 4) == 0) return HT_COMMENT;
  // An overlong tag is classed as a comment, which makes HtmlTag ignore it.
  if (length > 256) return HT_COMMENT;
  int32_t n;
  bool closing;
  const char* name = tagname(text, length, &n, &closing);
  return HtmlNameFind(kTags, HT_COUNT, name, n, nullptr);
}

bool HtmlTagClosing(const char* text, int32_t length) {
  int32_t n;
  bool closing;
  tagname(text, length, &n, &closing);
  return closing;
}

tHtmlAttr HtmlAttrStart(const char* text, int32_t length) {
  int32_t n;
  bool closing;
  const char* name = tagname(text, length, &n, &closing);
  const char* end = text + length;
  // The closing '>' is no part of the last value.
  if (end > name + n && end[-1] == '>') --end;
  // The cursor points into the tag's text and owns nothing, so that text must outlive it.
  tHtmlAttr a{name + n, end};
  return a;
}

// Answers 1 for a name with a value, 3 for a name alone and 2 when nothing is left. For size=+1
// color="red" the calls give size and +1, then color and red, then 2. Names and values are
// unterminated pieces of the tag.
int HtmlAttrNext(tHtmlAttr* c) {
  c->name = c->value = nullptr;
  c->namelen = c->valuelen = 0;
  const char* p = c->pos;
  while (p < c->end && (*p == ' ' || isspacecontrol((unsigned char)*p))) ++p;
  if (p >= c->end) {
    c->pos = p;
    return 2;
  }
  c->name = p;
  while (p < c->end && *p != ' ' && *p != '=' && !isspacecontrol((unsigned char)*p)) ++p;
  c->namelen = int32_t(p - c->name);
  if (p >= c->end || *p != '=') {
    c->pos = p;
    return 3;
  }
  ++p;
  // Inside double quotes blanks belong to the value. The quotes are left out, and a missing
  // closing quote lets the value run to the end of the tag.
  if (p < c->end && *p == '"') {
    ++p;
    c->value = p;
    while (p < c->end && *p != '"') ++p;
    c->valuelen = int32_t(p - c->value);
    if (p < c->end) ++p;
  } else {
    c->value = p;
    while (p < c->end && *p != ' ' && !isspacecontrol((unsigned char)*p)) ++p;
    c->valuelen = int32_t(p - c->value);
  }
  c->pos = p;
  return 1;
}

void HtmlTag(const char* text, int32_t length, tHtmlView* view) {
  if (!text || !view) return;
  int id = HtmlTagId(text, length);
  // Unknown tags and comments leave styles and layout untouched.
  if (id < 0 || id == HT_COMMENT) return;
  bool closing = HtmlTagClosing(text, length);
  // Each opening tag edits this copy of the current style and pushes the result, so styles nest: a
  // b inside an i is both bold and italic. The closing tag just pops, without checking which tag
  // did the push.
  tHtmlStyle s = topstyle(view);
  auto pushwith = [&](auto change) {
    change(s);
    pushstyle(view, s);
  };
  switch (id) {
    case HT_A:
      if (closing) {
        popstyle(view);
        break;
      }
      // An anchor without href stays blue; with one it takes the view's link colour.
      s.colour = kHtmlBlue;
      for (tHtmlAttr a = HtmlAttrStart(text, length);;) {
        int r = HtmlAttrNext(&a);
        if (r != 1) break;
        if (StrFieldIs(a.name, a.namelen, "href")) s.colour = view->LinkColor;
      }
      pushstyle(view, s);
      break;
    case HT_ADDRESS:
      if (closing)
        popstyle(view);
      else
        pushwith([](tHtmlStyle& t) {
          t.face = kHtmlProportional;
          // Assigned, not or-ed, so bold or underline from outside does not carry into an address.
          t.attrs = HS_ITALIC;
        });
      brk(0);
      break;
    case HT_B:
    case HT_STRONG:
      if (closing)
        popstyle(view);
      else
        pushwith([](tHtmlStyle& t) { t.attrs |= HS_BOLD; });
      break;
    case HT_BASEFONT:
      if (closing) {
        popstyle(view);
        break;
      }
      for (tHtmlAttr a = HtmlAttrStart(text, length);;) {
        int r = HtmlAttrNext(&a);
        if (r != 1) break;
        if (!StrFieldIs(a.name, a.namelen, "size")) continue;
        // A sign is skipped and the digit is used as an absolute size.
        int32_t i = (a.valuelen > 0 && (a.value[0] == '+' || a.value[0] == '-')) ? 1 : 0;
        int d = digitof(a.value, a.valuelen, i);
        if (d >= 1 && d <= 7) {
          tHtmlStyle t = topstyle(view);
          t.size = d;
          t.face = kHtmlProportional;
          pushstyle(view, t);
        }
      }
      break;
    case HT_BIG:
      if (closing)
        popstyle(view);
      else
        pushwith([](tHtmlStyle& t) {
          t.size = t.size + 1 > 7 ? 7 : t.size + 1;
          t.attrs |= HS_BOLD;
        });
      break;
    case HT_BLOCKQUOTE:
    case HT_CODE:
      if (closing)
        popstyle(view);
      else
        pushwith([](tHtmlStyle& t) { t.face = kHtmlFixed; });
      break;
    case HT_BODY:
      if (closing) break;
      for (tHtmlAttr a = HtmlAttrStart(text, length);;) {
        int r = HtmlAttrNext(&a);
        if (r == 2) break;
        // An attribute without a value is passed over and the loop goes on; only 2 ends it.
        if (r != 1) continue;
        if (StrFieldIs(a.name, a.namelen, "bgcolor")) {
          view->BgColor = HtmlColor(a.value, a.valuelen);
        } else if (StrFieldIs(a.name, a.namelen, "text")) {
          // Starts from the view's BodyStyle rather than the top of the stack. The closing body
          // tag pops nothing, so this style stays.
          tHtmlStyle t = view->BodyStyle;
          t.colour = HtmlColor(a.value, a.valuelen);
          pushstyle(view, t);
        }
      }
      break;
    case HT_BR:
    case HT_LI:
    case HT_TR:
    case HT_WBR:
      brk(0);
      break;
    case HT_FONT:
      if (closing) {
        popstyle(view);
        break;
      }
      for (tHtmlAttr a = HtmlAttrStart(text, length);;) {
        int r = HtmlAttrNext(&a);
        if (r == 2) break;
        if (r != 1) continue;
        if (StrFieldIs(a.name, a.namelen, "size")) {
          if (a.valuelen >= 1 && (a.value[0] == '-' || a.value[0] == '+')) {
            int d = digitof(a.value, a.valuelen, 1);
            if (d >= 0) {
              int32_t n = a.value[0] == '-' ? s.size - d : s.size + d;
              // Relative sizes are held within 1 to 7: at size 3, "+2" gives 5 and "-4" gives 1.
              // An absolute size outside that range is ignored instead.
              s.size = n < 1 ? 1 : n > 7 ? 7 : n;
            }
          } else {
            int d = digitof(a.value, a.valuelen, 0);
            if (d >= 1 && d <= 7) s.size = d;
          }
        } else if (StrFieldIs(a.name, a.namelen, "color")) {
          if (a.valuelen > 0) s.colour = HtmlColor(a.value, a.valuelen);
        }
      }
      // Pushed exactly once, even if no attribute was usable, so that the closing tag has
      // something to pop.
      pushstyle(view, s);
      break;
    case HT_H1: case HT_H2: case HT_H3: case HT_H4: case HT_H5: case HT_H6: {
      static const int32_t sizes[6] = {6, 5, 4, 3, 22, 2};
      static const int32_t open[6] = {27, 24, 23, 23, 22, 22};
      static const int32_t close[6] = {26, 24, 23, 23, 22, 20};
      int k = id - HT_H1;
      if (closing) {
        popstyle(view);
        brk(close[k]);
      } else {
        s.size = sizes[k];
        s.attrs |= HS_BOLD;
        pushstyle(view, s);
        brk(open[k]);
      }
      break;
    }
    case HT_I:
      if (closing)
        popstyle(view);
      else
        pushwith([](tHtmlStyle& t) { t.attrs |= HS_ITALIC; });
      break;
    case HT_P:
      // Opening and closing p both ask for a gap of one line height.
      brk(g_layout.LineHeight);
      break;
    case HT_PRE:
      if (closing) {
        popstyle(view);
        g_layout.PlainMode = false;
      } else {
        pushwith([](tHtmlStyle& t) { t.face = kHtmlFixed; });
        // From here HtmlScanRun keeps blanks and turns line ends into breaks, until the closing
        // tag switches back.
        g_layout.PlainMode = true;
      }
      brk(0);
      break;
    case HT_S:
    case HT_STRIKE:
      if (closing)
        popstyle(view);
      else
        pushwith([](tHtmlStyle& t) { t.attrs |= HS_STRIKE; });
      break;
    case HT_SMALL:
      if (closing)
        popstyle(view);
      else
        pushwith([](tHtmlStyle& t) {
          // Does not shrink anything of size 2 or below.
          if (t.size > 2) t.size -= 1;
        });
      break;
    case HT_SUB:
      if (closing)
        popstyle(view);
      else
        pushwith([](tHtmlStyle& t) { t.attrs |= HS_SUB; });
      break;
    case HT_SUP:
      if (closing)
        popstyle(view);
      else
        pushwith([](tHtmlStyle& t) { t.attrs |= HS_SUPER; });
      break;
    case HT_TITLE:
      // Only a flag is kept here; the title's text still arrives as ordinary runs.
      g_layout.InTitle = !closing;
      break;
    case HT_U:
      if (closing)
        popstyle(view);
      else
        pushwith([](tHtmlStyle& t) { t.attrs |= HS_UNDERLINE; });
      break;
    default:
      break;
  }
}

// ---------------------------------------------------------------- entities and colours

int32_t HtmlEntity(const char* text, int32_t length) {
  // -1 means the run is not an entity at all, while a well-formed one with an unknown name gives
  // 0. The limit of 10 allows '&', '#', seven digits and ';'.
  if (!text || length < 2 || length > 10 || text[0] != '&' || text[length - 1] != ';') return -1;
  const char* name = text + 1;
  int32_t n = length - 2;
  if (n >= 1 && name[0] == '#') {
    int32_t v = 0;
    // Decimal only, stopping at the first non-digit: "&#65;" gives 65, and "&#xA9;" gives 0.
    for (int32_t i = 1; i < n && name[i] >= '0' && name[i] <= '9'; ++i) v = v * 10 + (name[i] - '0');
    return v;  // at most 7 digits fit the run, so no overflow
  }
  int i = HtmlNameFind(kEntityNames, 8, name, n, nullptr);
  return i < 0 ? 0 : kEntityCodes[i];
}

// A value without '#' is tried as a name first and then read as hex digits, so "fff" works like
// "#fff". Anything without a leading hex digit comes out black.
int32_t HtmlColor(const char* value, int32_t length) {
  if (!value || length < 1) return 0;
  const char* p = value;
  int32_t n = length;
  if (*p == '#') {
    ++p;
    --n;
  } else {
    int i = HtmlNameFind(kColourNames, 16, value, length, nullptr);
    if (i >= 0) return kColourValues[i];
  }
  int digits = 0;
  while (digits < n && digits < 6 && hexval(p[digits]) >= 0) ++digits;
  int h[6] = {0, 0, 0, 0, 0, 0};
  // "#f80" becomes ff8800, that is 255, 136, 0. Four digits are not a short form: "#12ab" is
  // filled up to 12ab00, that is 18, 171, 0.
  if (digits == 3 && (n == 3 || hexval(p[3]) < 0)) {
    // The short form: each digit doubled.
    for (int i = 0; i < 3; ++i) h[2 * i] = h[2 * i + 1] = hexval(p[i]);
  } else {
    // Digits that are missing count as 0; nothing is read past the value.
    for (int i = 0; i < digits; ++i) h[i] = hexval(p[i]);
  }
  return HtmlRgb(h[0] * 16 + h[1], h[2] * 16 + h[3], h[4] * 16 + h[5]);
}

// ---------------------------------------------------------------- files

uint32_t FileLength(const char* path) {
  // 0 covers a missing, empty, unreadable or oversized file alike; a caller that must tell them
  // apart has to open the file itself.
  if (!path) return 0;
  FILE* f = std::fopen(path, "rb");
  if (!f) return 0;
  long n = -1;
  if (std::fseek(f, 0, SEEK_END) == 0) n = std::ftell(f);
  std::fclose(f);
  return n > 0 && n < 0x7FFFFFFF ? uint32_t(n) : 0;
}

int TextFileSlurp(const char* path, uint32_t capacity, char* buffer) {
  if (!path || !buffer || capacity < 1) return -1;
  FILE* f = std::fopen(path, "r");
  if (!f) return -1;
  uint32_t used = 0;
  char piece[255];
  // One byte is kept back for the NUL, so a capacity of 10 takes at most 9 bytes. Longer files are
  // cut without an error, and a capacity of 1 gives an empty text.
  while (used + 1 < capacity && std::fgets(piece, sizeof piece, f)) {
    size_t n = std::strlen(piece);
    if (n > capacity - 1 - used) n = capacity - 1 - used;
    std::memcpy(buffer + used, piece, n);
    used += uint32_t(n);
  }
  buffer[used] = 0;
  return std::fclose(f) == 0 ? 0 : -1;
}

// ---------------------------------------------------------------- the view

// A page store keys its items by name in keyed file 1: {u32 offset, u32 length}.
char* IfsDocRead(const char* key, const char* storename, uint32_t* size) {
  if (size) *size = 0;
  if (!key || !*key || !storename) return nullptr;
  char name[4096];
  if (std::strlen(storename) >= sizeof name) return nullptr;
  std::strcpy(name, storename);
  if (defaultext(name, sizeof name, "ifs") < 0) return nullptr;
  // The search program may be writing the store: never open it for writing.
  tStore* st = storeopen(name, sharedlevel(), kStoreReadOnly);
  if (!st) return nullptr;
  char* doc = nullptr;
  if (tKeyFile* kf = indexopen(st, 1)) {
    const uint8_t* d = keyfilefind(kf, key, int32_t(std::strlen(key)), 0);
    // Both numbers are copied out before the keyed file is closed, and a key that is not found
    // ends up as length 0, which reads nothing.
    uint32_t off = d ? getu32(d) : 0, len = d ? getu32(d + 4) : 0;
    if (len >= 1 && len < 0x7FFFFFFF) {
      // The extra byte holds the NUL that the scanner needs. The block passes to the caller, who
      // must release it with freemem.
      doc = static_cast<char*>(getmem(size_t(len) + 1));
      if (doc && blobread(st, doc, off, len) == 0) {
        freemem(doc);
        doc = nullptr;
      }
      if (doc) {
        doc[len] = 0;
        if (size) *size = len;
      }
    }
    keyfileclose(kf);
  }
  storeclose(st);
  return doc;
}

const char* HtmlBuiltinDocument() { return kBuiltin; }

const char* HtmlViewText(const tHtmlView* view) {
  return view && view->Text ? rtptr<const char>(view->Text) : nullptr;
}

namespace {
bool endstxt(const char* key) {
  size_t n = std::strlen(key);
  // Ignores case and does not ask for a dot before the ending.
  return n >= 3 && StrFieldIs(key + n - 3, 3, "txt");
}

// Copies bytes into a new arena text with its NUL.
uint32_t arenatext(const char* bytes, uint32_t n) {
  char* t = static_cast<char*>(getmem(size_t(n) + 1));
  if (!t) return 0;
  std::memcpy(t, bytes, n);
  t[n] = 0;
  return rtaddr(t);
}
}  // namespace

int HtmlViewLoad(tHtmlView* view, const char* key, const char* storename, const char* filename) {
  if (!view) return -1;
  // The view must not still hold a document: the addresses below are overwritten without being
  // freed, so HtmlViewFree comes first.
  g_layout.PlainMode = false;
  view->Failed = 0;
  view->Text = 0;
  view->TextSize = 0;
  // A file name wins over a key. Without one, key and store name are both needed, and any other
  // combination shows the built-in document.
  if (!filename && key && storename) {
    uint32_t size = 0;
    char* doc = IfsDocRead(key, storename, &size);
    if (!doc || size < 1) {
      if (doc) freemem(doc);
      view->Failed |= HV_NODOC;
    } else {
      view->Text = rtaddr(doc);
      // Measured up to the first NUL, where the scanner stops too, so this can be less than the
      // size read from the store.
      view->TextSize = uint32_t(std::strlen(doc));
      g_layout.PlainMode = endstxt(key);
    }
  } else if (filename) {
    uint32_t size = FileLength(filename);
    char* buf = static_cast<char*>(getmem(size_t(size) + 1));
    if (!buf || TextFileSlurp(filename, size + 1, buf) != 0) {
      if (buf) freemem(buf);
      view->Failed |= HV_NODOC;
    } else {
      view->Text = rtaddr(buf);
      // Can be less than the file's length, since reading in text mode may shorten line ends.
      view->TextSize = uint32_t(std::strlen(buf));
    }
  } else {
    // Copied into the arena because the scanner may write blanks into the text and HtmlViewFree
    // releases it like any other.
    view->Text = arenatext(kBuiltin, uint32_t(sizeof kBuiltin - 1));
    if (!view->Text)
      view->Failed |= HV_NODOC;
    else
      view->TextSize = uint32_t(sizeof kBuiltin - 1);
    g_layout.PlainMode = true;
  }
  view->ScrollY = 1;
  view->FirstSeg = 1;
  view->BgColor = kHtmlSilver;
  // Without a text no store is made, and the link colour and body style are not set.
  if (view->Failed) return -1;
  tStore* st = storecreate(nullptr, sharedlevel(), 0);
  if (!st) {
    // Failures from here on only set bits in Failed while the answer is still 0, so a caller has
    // to look at Failed before using Lines or Segments.
    view->Failed |= HV_NOSTORE;
  } else {
    view->Store = rtaddr(st);
    tItemList* l = listcreate(st, 0);
    if (l)
      view->Lines = rtaddr(l);
    else
      view->Failed |= HV_NOLINES;
    tRecTable* t = rectabnew(st, kHtmlSegmentSize);
    if (t)
      view->Segments = rtaddr(t);
    else
      view->Failed |= HV_NOSEGS;
  }
  view->LinkColor = kHtmlBlue;
  // Size 0 has no delta in HtmlFontSizeDelta and so gives the same height as size 3.
  view->BodyStyle = tHtmlStyle{0, 0, 1, 0};
  return 0;
}

void HtmlViewFree(tHtmlView* view) {
  if (!view) return;
  // The table and the list live in the store, so they are closed before it. The style stack is not
  // released here.
  if (view->Segments) rectabclose(rtptr<tRecTable>(view->Segments));
  if (view->Lines) listclose(rtptr<tItemList>(view->Lines));
  if (view->Store) storeclose(rtptr<tStore>(view->Store));
  if (view->Text) freemem(rtptr<char>(view->Text));
  // Zeroed addresses make a second call harmless and leave the view ready for HtmlViewLoad.
  view->Segments = view->Lines = view->Store = view->Text = 0;
  view->TextSize = 0;
}

}  // namespace vendrika
