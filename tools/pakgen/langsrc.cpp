/*
 * Turns a directory of text files that describe a language into one binary stream. The read
 * functions parse the files into a shared Source model and check most rules line by line; their
 * order counts, since operators need the type count read before them. pakbuild then checks what
 * spans several files, and the layout functions append their tables to one Body, noting where each
 * starts in slots or directories at its front. A problem found on the way is thrown as Error and
 * leaves pakbuild as false with a text. The finished stream must also pass langcheckimage and
 * controltablecheck before pakbuild returns true.
 */
#include "tools/pakgen/langsrc.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <tuple>
#include <sstream>

#include "compiler/define.h"
#include "compiler/langdesc.h"
#include "compiler/lexer.h"
#include "runtime/arena.h"
#include "tools/pakgen/grammarword.h"

namespace vendrika {

namespace {

// The index is the position in ops.def, not the code in its first column, so lookups such as
// kOpLengths[op] rely on that file listing its codes from 0 upward without gaps.
constexpr uint8_t kOpLengths[] = {
#define OP(code, name, length) length,
#include "lang/ops.def"
#undef OP
};

// Runs parallel to kOpLengths: both expand the same file, so one index serves both. layoutcontrols
// counts on this when it walks the names up to sizeof kOpLengths.
constexpr const char* kOpNames[] = {
#define OP(code, name, length) #name,
#include "lang/ops.def"
#undef OP
};

// Built on the first call. readmessages uses the set in both directions: a number outside it is
// refused, and a number inside it without a text is an error too.
const std::set<int32_t>& knownmessages() {
  static const std::set<int32_t> s = {
#define MSG(n) n,
#include "lang/messages.def"
#undef MSG
  };
  return s;
}

// Serves the job= key of statements.txt. The code found goes into the six-bit x field of a
// statement, so readstatements checks it against 0 to 63 after the lookup.
const std::map<std::string, int>& jobnames() {
  static const std::map<std::string, int> m = {
#define JOB(code, name) {#name, code},
#include "lang/jobs.def"
#undef JOB
  };
  return m;
}

// Thrown by readers, checks and layout code alike; pakbuild catches it and hands text to its
// caller.
struct Error {
  std::string text;
};

// One source line split into tokens; quoted tokens keep their blanks.
struct Line {
  // The bare file name without its directory, so that a message reads like "types.txt:12: ...".
  std::string file;
  int number = 0;
  // Holds at least one token in lines that come from readlines, which is why the readers use
  // tok[0] without a test.
  std::vector<std::string> tok;
  // Parallel to tok. It is also true for the sel:"text" form, and it tells an empty quoted text
  // from a missing one.
  std::vector<bool> quoted;
  // Kept as typed: quotes are still there and escapes are not decoded.
  std::string rest;  // the text behind the first token, trimmed
  // Being noreturn, it lets callers go on below a failed test as if the test had passed, without
  // an else branch.
  [[noreturn]] void error(const std::string& what) const {
    throw Error{file + ":" + std::to_string(number) + ": " + what};
  }
};

// On entry s[i] is the opening quote; on return i stands behind the closing one, so that readlines
// can go on from there. The result has its escapes decoded: the source text a\x41 between quotes
// gives aA.
std::string unquote(const std::string& s, size_t& i, const Line& l) {
  std::string out;
  ++i;
  while (i < s.size() && s[i] != '"') {
    char c = s[i++];
    if (c == '\\') {
      if (i >= s.size()) l.error("text ends inside an escape");
      char e = s[i++];
      switch (e) {
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case 'x': {
          // Here i already stands behind the x, so both digits must still lie inside the line.
          if (i + 2 > s.size()) l.error("\\x needs two hex digits");
          out += char(std::stoi(s.substr(i, 2), nullptr, 16));
          i += 2;
          break;
        }
        default: l.error(std::string("unknown escape \\") + e);
      }
    } else {
      out += c;
    }
  }
  // The text comes from a single getline, so a quoted text cannot run on into the next line; a
  // line break is written as \n.
  if (i >= s.size()) l.error("closing quote missing");
  ++i;
  return out;
}

// Splits a file into token lines. Blank and comment lines are dropped but still counted, so number
// matches what an editor shows. A missing optional file gives an empty list, and its reader then
// has nothing to do; a missing required file throws.
std::vector<Line> readlines(const std::string& dir, const std::string& name, bool required) {
  std::vector<Line> lines;
  std::ifstream in(dir + "/" + name);
  if (!in) {
    if (required) throw Error{dir + "/" + name + ": cannot be read"};
    return lines;
  }
  std::string s;
  int n = 0;
  while (std::getline(in, s)) {
    ++n;
    Line l;
    l.file = name;
    l.number = n;
    size_t i = 0;
    bool first = true;
    while (i < s.size()) {
      // The carriage return counts as a blank, so files with CRLF line ends read the same.
      if (s[i] == ' ' || s[i] == '\t' || s[i] == '\r') {
        ++i;
        continue;
      }
      // A comment starts only where a token could start; inside an unquoted token, as in a#b, the
      // sign is an ordinary character.
      if (s[i] == '#') break;
      // True just once, at the second token: from then on rest is not empty, because it starts
      // with the non-blank character at i.
      if (!first && l.rest.empty()) {
        size_t e = s.size();
        // The rest of the line, without a trailing comment.
        bool inq = false;
        for (size_t k = i; k < s.size(); ++k) {
          if (s[k] == '"' && (k == 0 || s[k - 1] != '\\')) inq = !inq;
          if (!inq && s[k] == '#' && (s[k - 1] == ' ' || s[k - 1] == '\t')) {
            e = k;
            break;
          }
        }
        while (e > i && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
        l.rest = s.substr(i, e - i);
      }
      first = false;
      size_t eq = i;
      while (eq < s.size() && s[eq] != ' ' && s[eq] != '\t' && s[eq] != '"') ++eq;
      // For a plain quoted token eq equals i and the prefix is empty. For 3:"a b" the prefix is 3:
      // and the token becomes 3:a b. A quote behind other characters, as in ab"cd", ends the first
      // token, and the next round reads cd as a quoted token of its own.
      if (s[i] == '"' || (eq < s.size() && s[eq] == '"' && eq > i && s[eq - 1] == ':')) {
        // "text" or sel:"text"
        std::string prefix = s.substr(i, eq - i);
        size_t q = s[i] == '"' ? i : eq;
        std::string t = unquote(s, q, l);
        l.tok.push_back(prefix + t);
        l.quoted.push_back(true);
        // unquote has moved q behind the closing quote.
        i = q;
      } else {
        l.tok.push_back(s.substr(i, eq - i));
        l.quoted.push_back(false);
        i = eq;
      }
    }
    if (!l.tok.empty()) lines.push_back(l);
  }
  return lines;
}

// Base 0 lets the prefix choose: 0x1f is hexadecimal, and a leading zero means octal, so 010 is 8.
// Text that is no number and values beyond 64 bits both end as an error at the line; callers check
// their own, narrower ranges.
int64_t number(const Line& l, const std::string& s) {
  if (s.empty()) l.error("number expected");
  size_t used = 0;
  long long v = 0;
  try {
    v = std::stoll(s, &used, 0);
  } catch (...) {
    l.error("'" + s + "' is not a number");
  }
  // stoll stops at the first character it cannot use; for 17x it reports 2 used of 3, which is
  // refused here.
  if (used != s.size()) l.error("'" + s + "' is not a number");
  return v;
}

// The text of a message line: a quoted token, else the rest of the line.
std::string linetext(const Line& l) {
  if (l.tok.size() < 2) l.error("text expected");
  if (l.quoted[1]) {
    if (l.tok.size() > 2) l.error("text behind the quoted text");
    return l.tok[1];
  }
  // The raw rest keeps inner runs of blanks and leaves backslashes alone. Text that is empty,
  // starts or ends with blanks, or needs an escape has to be quoted instead.
  return l.rest;
}

// The first character must be a letter: x_1 passes, 1x and _x do not, and neither does the empty
// word.
bool iskeyword(const std::string& w) {
  if (w.empty() || !(w[0] >= 'a' && w[0] <= 'z')) return false;
  for (char c : w)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
  return true;
}

// Gives a code from 1 to 2^31 - 1, either from the spelling or, for @N, directly from the number.
// The range matters because codes are kept in signed words where the sign carries meaning:
// readgrammars stores a key as the negated code, and statement paths use negative values for
// operand classes.
uint32_t keywordcode(const Line& l, const std::string& w) {
  if (!w.empty() && w[0] == '@') {
    int64_t v = number(l, w.substr(1));
    if (v <= 0 || v > 0x7fffffff) l.error("keyword code " + w + " is not between 1 and 2^31 - 1");
    return uint32_t(v);
  }
  if (!iskeyword(w)) l.error("'" + w + "' is not a lower-case keyword");
  uint32_t c = namecodeof(w.c_str(), int32_t(w.size()), nullptr);
  // A zero is taken: as a grammar word it means 'end', and in a statement path it is operand class
  // 0.
  if (c == 0) l.error("keyword '" + w + "' codes as the blank name");
  if (c >= 0x80000000u) l.error("keyword '" + w + "' codes at or above 2^31");
  return c;
}

// ---------------------------------------------------------------- model

struct Statement {
  // Class 0 is stored as plain 0, so the sign alone separates the two: above zero a keyword, zero
  // or below a class.
  std::vector<int64_t> path;  // keyword codes (> 0) or -class
  // Packed as kind, x and y by readstatements. It is not 0 for a statement that was read, because
  // kind is at least 1; buildtree can therefore use 0 for "no statement ends here".
  uint32_t code = 0;
  Line line;
};

struct Grammar {
  int entry = 0;
  // Grows in step with lines and choicename: one index i addresses the word, its source line and
  // its flag, which checkgrammar relies on.
  std::vector<int32_t> words;
  std::vector<int> lines;  // source line of each word
  std::vector<bool> choicename;  // word came from 'name' (for the multiple-of-37 rule)
  Line head;
};

// All that the readers gather, before a byte is laid out. The numbered items sit in ordered maps,
// so the layout code finds the highest number with rbegin and sizes its offset arrays by it.
struct Source {
  // Dictionary, code and data, in this order and in units of 4096 bytes.
  int areas[3] = {0, 0, 0};
  std::map<int32_t, std::string> messages;
  std::map<int32_t, std::string> iostatus;
  struct Text {
    std::vector<std::pair<int, std::string>> variants;
    std::string text;
  };
  std::map<int32_t, Text> texts;
  std::map<int32_t, std::string> prompts;
  std::vector<Statement> statements;
  std::map<int, Grammar> grammars;
  // 0 means that no entry1 line was given; layoutgrammar then takes entry 1 if there is one.
  int entry1 = 0;

  // Value types and conversions.
  int types = 0;
  // One element per type, -1 until its fallback line is read; readtypes leaves none at -1.
  std::vector<int> fallback;
  // 0 for 'ok', 255 for 'via' the fallback, otherwise the converting operation. The cell of a type
  // with itself may be missing and is taken as 0.
  std::map<std::pair<int, int>, int> cells;  // [from][to] -> byte
  // Operators: words with their value bytes, and cells by row.
  struct Operator {
    std::string word;
    // In the order of the table record: precedence, arity, extra operation, row.
    uint8_t value[4];
  };
  std::vector<Operator> prefix, infix;
  // A key that is missing here or in binary means the same as a forbidden cell, {255, 0}.
  std::map<std::tuple<int, int, int>, std::pair<int, int>> unary;   // (row, type, 0)
  // The key has the right type before the left one, while a source line names the left one first.
  std::map<std::tuple<int, int, int>, std::pair<int, int>> binary;  // (row, right, left)
  struct Keyword {
    std::string word;
    // For a function its operation, type and form, then the bytes of more=; for an emission word
    // the bytes of its list.
    std::vector<uint8_t> value;
  };
  std::vector<Keyword> functions, emission;
  // Syntax templates by number, as laid-out bytes.
  struct Template {
    std::vector<uint8_t> bytes;
    // Looked up after the whole file is read, so a template may nest one that stands further down.
    std::vector<int> nested;  // template numbers of kind-7 arguments
    Line head;
  };
  std::map<int, Template> templates;
  // Plot devices: definitions by name, and the device in use.
  std::vector<std::pair<std::string, std::string>> devices;
  // Empty when plot.txt names no current device; layoutplot then writes no device table.
  std::string plotdevice;
  // Control types (slot 29): each with its default record length and its
  // settings (name, preference type, offset, count).
  struct Setting {
    std::string name;
    int type, offset, count;
  };
  struct ControlType {
    std::string name;
    int length;
    std::vector<Setting> settings;
  };
  std::vector<ControlType> controls;
  // The writers' template sets 1 to 4 (+6 to +12 of the table): per
  // operation its precedence, operand count and template text.
  struct WriterTemplate {
    int prec, count;
    std::string text;
  };
  // Indexed by set number minus 1, then by operation.
  std::map<int, WriterTemplate> writer[4];
  // Program-text templates of a family's members (operation, member byte).
  std::map<std::pair<int, int>, WriterTemplate> family;
  // Operation sets of interfaces (+4): name and the family's operation.
  std::vector<std::pair<std::string, int>> opsets;
};

// The one file that must exist. All four settings are needed, in any order; if one is repeated,
// the last line counts.
void readheader(const std::string& dir, Source& src) {
  bool seen[3] = {false, false, false};
  bool version = false;
  for (const Line& l : readlines(dir, "header.txt", true)) {
    if (l.tok.size() != 2) l.error("expected: setting value");
    const std::string& k = l.tok[0];
    int64_t v = number(l, l.tok[1]);
    if (k == "version") {
      if (v != kPakVersion) l.error("version must be " + std::to_string(kPakVersion));
      version = true;
      continue;
    }
    // The same order as areas and as the three size bytes in the stream header.
    int which = k == "dictionary" ? 0 : k == "code" ? 1 : k == "data" ? 2 : -1;
    if (which < 0) l.error("unknown setting '" + k + "'");
    // Sizes below 10 are read differently by different readers; 10 and up
    // mean 4096-byte units to all of them.
    if (v < 10 || v > 255) l.error(k + " size must be 10 to 255 units of 4096 bytes");
    src.areas[which] = int(v);
    seen[which] = true;
  }
  if (!version) throw Error{"header.txt: version missing"};
  for (int i = 0; i < 3; ++i)
    if (!seen[i]) throw Error{std::string("header.txt: ") + (i == 0 ? "dictionary" : i == 1 ? "code" : "data") + " size missing"};
}

// messages.txt may be missing as a file, but then the first message of messages.def is reported as
// having no text. iostatus.txt is truly optional, and gaps in its numbers are allowed.
void readmessages(const std::string& dir, Source& src) {
  for (const Line& l : readlines(dir, "messages.txt", false)) {
    int64_t n = number(l, l.tok[0]);
    tMsgPlace p;
    if (!msgplace(int32_t(n), &p) || n > 32767 + 701) l.error("message " + l.tok[0] + " has no place in the tables");
    if (!knownmessages().count(int32_t(n))) l.error("message " + l.tok[0] + " is not in messages.def");
    if (src.messages.count(int32_t(n))) l.error("message " + l.tok[0] + " given twice");
    std::string t = linetext(l);
    // A secondary message may have one character less than a primary one. layoutmessages also
    // writes one more byte in front of a secondary message's length.
    if (t.size() > (p.secondary ? 198u : 199u)) l.error("message text longer than the reader takes");
    src.messages[int32_t(n)] = t;
  }
  for (int32_t n : knownmessages())
    if (!src.messages.count(n)) throw Error{"messages.txt: message " + std::to_string(n) + " has no text"};
  for (const Line& l : readlines(dir, "iostatus.txt", false)) {
    int64_t n = number(l, l.tok[0]);
    if (n < 1 || n > 1000) l.error("status must be 1 to 1000");
    if (src.iostatus.count(int32_t(n))) l.error("status " + l.tok[0] + " given twice");
    std::string t = linetext(l);
    if (t.size() > 199) l.error("text longer than the reader takes");
    src.iostatus[int32_t(n)] = t;
  }
}

// The last quoted text of a line is the text itself, and those before it are variants: 5 2:"b" "a"
// makes text 5 "a" with the variant "b" for selector 2.
void readtexts(const std::string& dir, Source& src) {
  for (const Line& l : readlines(dir, "texts.txt", false)) {
    int64_t n = number(l, l.tok[0]);
    if (n < 1 || n > 4000) l.error("text number must be 1 to 4000");
    if (src.texts.count(int32_t(n))) l.error("text " + l.tok[0] + " given twice");
    Source::Text t;
    for (size_t i = 1; i < l.tok.size(); ++i) {
      if (!l.quoted[i]) l.error("quoted text expected");
      const std::string& s = l.tok[i];
      // The first colon ends the selector, so a variant may contain further colons. In the last
      // token a colon is plain text, since the position found is not used there.
      size_t colon = s.find(':');
      bool variant = i + 1 < l.tok.size();
      if (variant) {
        if (colon == std::string::npos) l.error("a variant is selector:\"text\"");
        int64_t sel = number(l, s.substr(0, colon));
        // Selector 0 has to stay out: layouttexts writes a 0 byte where a selector would stand to
        // end the list of variants.
        if (sel < 1 || sel > 255) l.error("selector must be 1 to 255");
        std::string v = s.substr(colon + 1);
        // The length is stored in one byte.
        if (v.size() > 255) l.error("text longer than 255 characters");
        t.variants.push_back({int(sel), v});
      } else {
        t.text = s;
      }
    }
    if (l.tok.size() < 2) l.error("text expected");
    if (t.text.size() > 255) l.error("text longer than 255 characters");
    src.texts[int32_t(n)] = t;
  }
  for (const Line& l : readlines(dir, "prompts.txt", false)) {
    int64_t n = number(l, l.tok[0]);
    if (n < 1 || n > 1000) l.error("prompt number must be 1 to 1000");
    if (src.prompts.count(int32_t(n))) l.error("prompt " + l.tok[0] + " given twice");
    if (l.tok.size() != 2 || !l.quoted[1]) l.error("quoted text expected");
    if (l.tok[1].size() > 255) l.error("text longer than 255 characters");
    src.prompts[int32_t(n)] = l.tok[1];
  }
}

// A line is a path of keywords and <class> operands up to a lone ':', then key=value pairs that
// make up the statement code.
void readstatements(const std::string& dir, Source& src) {
  for (const Line& l : readlines(dir, "statements.txt", false)) {
    if (l.tok[0] != "statement") l.error("line must begin with 'statement'");
    Statement st;
    st.line = l;
    size_t i = 1;
    for (; i < l.tok.size() && l.tok[i] != ":"; ++i) {
      const std::string& w = l.tok[i];
      // The empty pair <> is too short for a class; it goes on to keywordcode, which refuses it.
      if (w.size() > 2 && w.front() == '<' && w.back() == '>') {
        int64_t c = number(l, w.substr(1, w.size() - 2));
        if (c < 0 || c > 20) l.error("operand class must be 0 to 20");
        st.path.push_back(-c);
      } else {
        st.path.push_back(keywordcode(l, w));
      }
    }
    if (i >= l.tok.size()) l.error("':' and the statement code expected");
    // A line without kind= keeps -1 and fails the range check below, while x and y may be left out
    // and count as 0.
    int64_t kind = -1, x = 0, y = 0;
    bool template_ = false;
    for (++i; i < l.tok.size(); ++i) {
      const std::string& a = l.tok[i];
      size_t eq = a.find('=');
      if (eq == std::string::npos) l.error("expected key=value, got '" + a + "'");
      std::string k = a.substr(0, eq), v = a.substr(eq + 1);
      if (k == "kind") kind = number(l, v);
      else if (k == "job") {
        auto it = jobnames().find(v);
        if (it == jobnames().end()) l.error("job '" + v + "' is not in jobs.def");
        x = it->second;
      } else if (k == "x") x = number(l, v);
      else if (k == "grammar" || k == "y") y = number(l, v);
      else if (k == "template") {
        // Template N of templates.txt is statement y = N + 1.
        y = number(l, v) + 1;
        // Remembered because y alone does not show whether it came from template= or grammar=, and
        // the keys may come in any order, so the kind can be judged only after the loop.
        template_ = true;
      } else l.error("unknown key '" + k + "'");
    }
    if (kind < 1 || kind > 16) l.error("kind must be 1 to 16");
    if (x < 0 || x > 63) l.error("x (job or definition number) must be 0 to 63");
    if (y < 0 || y > 63) l.error("grammar or template number must be 0 to 63");
    if (template_ && kind != 15) l.error("only kind 15 takes a template");
    // Six bits each for y and x, the kind above them: kind=15 template=3 gives y = 4 and the code
    // 15 * 4096 + 4 = 61444. The range checks before this keep one field from running into the
    // next.
    st.code = uint32_t(kind << 12 | x << 6 | y);
    // Two statements with one path would end on the same node in buildtree, where the later code
    // would silently replace the earlier.
    for (const Statement& o : src.statements)
      if (o.path == st.path) l.error("statement already given at line " + std::to_string(o.line.number));
    src.statements.push_back(st);
  }
}

// The caller has already matched key, which includes the '=', at the start of tok; what follows is
// the number. Values from 0 to max fit the octal digits that grammarencode gives the field.
int64_t fieldvalue(const Line& l, const std::string& tok, const char* key, int64_t max) {
  int64_t v = number(l, tok.substr(std::strlen(key)));
  if (v < 0 || v > max) l.error(std::string(key) + " must be 0 to " + std::to_string(max));
  return v;
}

void readgrammars(const std::string& dir, Source& src) {
  // Points into src.grammars and stays valid while entries are added, because a std::map does not
  // move its elements.
  Grammar* g = nullptr;
  for (const Line& l : readlines(dir, "grammars.txt", false)) {
    const std::string& k = l.tok[0];
    if (k == "entry1") {
      if (l.tok.size() != 2) l.error("entry1 takes one entry number");
      src.entry1 = int(number(l, l.tok[1]));
      continue;
    }
    // Starts a new grammar; the lines that follow add words to it until the next entry line.
    if (k == "entry") {
      if (l.tok.size() != 2) l.error("entry takes one number");
      int64_t e = number(l, l.tok[1]);
      if (e < 1 || e > 4000 || e == 10) l.error("entry must be 1 to 4000 and not 10 (the keyword tree)");
      if (src.grammars.count(int(e))) l.error("entry " + l.tok[1] + " given twice");
      g = &src.grammars[int(e)];
      g->entry = int(e);
      g->head = l;
      continue;
    }
    if (!g) l.error("grammar words before the first 'entry'");
    // The one way words are added, so that the three parallel vectors cannot get out of step.
    auto push = [&](int32_t w, bool name = false) {
      g->words.push_back(w);
      g->lines.push_back(l.number);
      g->choicename.push_back(name);
    };
    if (k == "end" || k == "next") {
      if (l.tok.size() != 1) l.error(k + " takes nothing");
      push(k == "end" ? 0 : 1);
    } else if (k == "key" || k == "name") {
      if (l.tok.size() != 2) l.error(k + " takes one word");
      uint32_t c = keywordcode(l, l.tok[1]);
      // The sign tells the two forms apart: key gives a negative word, name a positive one. Just
      // the positive form is flagged, for the check of choice candidates in checkgrammar.
      push(k == "key" ? -int32_t(c) : int32_t(c), k == "name");
    } else if (k == "class") {
      int64_t c = number(l, l.tok.size() == 2 ? l.tok[1] : "");
      if (c < 1 || c > 20) l.error("class must be 1 to 20");
      // A class is stored as a multiple of 37, so class 3 becomes 111. A name whose code happens
      // to be such a multiple would look the same, which checkgrammar guards against in keyword
      // choices.
      push(int32_t(c * 37));
    } else if (k == "word") {
      if (l.tok.size() != 2) l.error("word takes one number");
      int64_t v = number(l, l.tok[1]);
      if (v < INT32_MIN || v > INT32_MAX) l.error("word out of range");
      // Stored as given, without a flag; checkgrammar judges it like the word of another line.
      push(int32_t(v));
    } else if (k == "text") {
      if (l.tok.size() != 2 || !l.quoted[1]) l.error("text takes one quoted text");
      const std::string& t = l.tok[1];
      // Four characters go into a word, the last word filled up with zeros. "abcde" gives two
      // words, which is the (5 + 3) / 4 = 2 that datawords expects for an echo with n=5. An empty
      // text adds no word.
      for (size_t i = 0; i < t.size(); i += 4) {
        uint8_t b[4] = {0, 0, 0, 0};
        for (size_t j = 0; j < 4 && i + j < t.size(); ++j) b[j] = uint8_t(t[i + j]);
        push(int32_t(getu32(b)));
      }
    } else {
      // The position of the name in kGrammarKinds is the kind digit itself.
      int kind = -1;
      for (int i = 0; i < 8; ++i)
        if (k == kGrammarKinds[i]) kind = i;
      if (kind < 0) l.error("unknown grammar word '" + k + "'");
      tGrammarFields f;
      f.kind = kind;
      for (size_t i = 1; i < l.tok.size(); ++i) {
        const std::string& a = l.tok[i];
        if (a.rfind("place=", 0) == 0) f.place = int(fieldvalue(l, a, "place=", 7));
        else if (a.rfind("f=", 0) == 0) f.f = int(fieldvalue(l, a, "f=", 63));
        else if (a.rfind("n=", 0) == 0) f.n = int(fieldvalue(l, a, "n=", 511));
        else if (a.rfind("p=", 0) == 0) f.p = int(fieldvalue(l, a, "p=", 63));
        else l.error("unknown field '" + a + "'");
      }
      int32_t w = grammarencode(f);
      // 'direct' without fields encodes as 0 and 'direct place=1' as 1, and a reader would take
      // these for 'end' and 'next'.
      if (w < 2) l.error("this instruction encodes as a list word (0 or 1); give it a field");
      push(w);
    }
  }
}


// A name from ops.def is tried first; anything else must be a number from 0 to 226. An empty word
// fails with "number expected", which readkeywords uses to report a missing op=.
int opcode(const Line& l, const std::string& w) {
  static const std::map<std::string, int> ops = {
#define OP(code, name, length) {#name, code},
#include "lang/ops.def"
#undef OP
  };
  auto it = ops.find(w);
  if (it != ops.end()) return it->second;
  int64_t v = number(l, w);
  if (v < 0 || v > 226) l.error("operation " + w + " is not 0 to 226");
  return int(v);
}

// Types count from 0. With no type count set, no number passes.
int typenumber(const Line& l, const std::string& w, int types) {
  int64_t v = number(l, w);
  if (v < 0 || v >= types) l.error("type " + w + " is not below the type count " + std::to_string(types));
  return int(v);
}

// The word of a keyword table record: lower case, no NUL, no blank.
void checkword(const Line& l, const std::string& w, size_t valuebytes) {
  if (w.empty()) l.error("word expected");
  for (char c : w)
    if ((c >= 'A' && c <= 'Z') || c == ' ' || c == 0) l.error("keyword '" + w + "' must be lower case without blanks");
  // The record holds a length byte, the word, a NUL and the value, and its length byte counts
  // itself. A word of 3 letters with 4 value bytes takes 1 + 3 + 1 + 4 = 9.
  if (1 + w.size() + 1 + valuebytes > 255) l.error("keyword record longer than 255 bytes");
}

// key=value arguments from token `from` on.
std::map<std::string, std::string> keyvalues(const Line& l, size_t from) {
  std::map<std::string, std::string> kv;
  for (size_t i = from; i < l.tok.size(); ++i) {
    size_t eq = l.tok[i].find('=');
    if (eq == std::string::npos) l.error("expected key=value, got '" + l.tok[i] + "'");
    // The first '=' splits, so the value may contain more of them. Of a repeated key the last
    // value stays.
    kv[l.tok[i].substr(0, eq)] = l.tok[i].substr(eq + 1);
  }
  return kv;
}

// Both bounds are allowed values. Callers narrow the result to a byte or an int without another
// test, so hi must fit the place where the value ends up.
int64_t need(const Line& l, const std::map<std::string, std::string>& kv, const char* key, int64_t lo, int64_t hi) {
  auto it = kv.find(key);
  if (it == kv.end()) l.error(std::string(key) + "= missing");
  int64_t v = number(l, it->second);
  if (v < lo || v > hi) l.error(std::string(key) + " must be " + std::to_string(lo) + " to " + std::to_string(hi));
  return v;
}

// An empty list gives no bytes and a comma at the end adds none, but an empty item in the middle,
// as in 1,,2, fails in number.
std::vector<uint8_t> bytelist(const Line& l, const std::string& list) {
  std::vector<uint8_t> out;
  size_t at = 0;
  while (at < list.size()) {
    size_t end = list.find(',', at);
    if (end == std::string::npos) end = list.size();
    int64_t v = number(l, list.substr(at, end - at));
    if (v < 0 || v > 255) l.error("byte " + list.substr(at, end - at) + " is not 0 to 255");
    out.push_back(uint8_t(v));
    at = end + 1;
  }
  return out;
}

// Reads the value types and the table of conversions between them. The count must stand first,
// because later lines are checked against it. Without the file src.types stays 0, and no
// conversion table is written.
void readtypes(const std::string& dir, Source& src) {
  auto lines = readlines(dir, "types.txt", false);
  for (const Line& l : lines) {
    const std::string& k = l.tok[0];
    if (k == "types") {
      if (src.types) l.error("types given twice");
      int64_t t = number(l, l.tok.size() == 2 ? l.tok[1] : "");
      if (t < 1 || t > 15) l.error("the type count must be 1 to 15");
      src.types = int(t);
      src.fallback.assign(size_t(t), -1);
      continue;
    }
    if (!src.types) l.error("'types N' must come first");
    if (k == "fallback") {
      if (l.tok.size() != 3) l.error("fallback TYPE NEXT");
      int a = typenumber(l, l.tok[1], src.types);
      if (src.fallback[size_t(a)] >= 0) l.error("fallback of type " + l.tok[1] + " given twice");
      src.fallback[size_t(a)] = typenumber(l, l.tok[2], src.types);
    } else if (k == "cell") {
      if (l.tok.size() != 4) l.error("cell FROM TO ok|via|OPERATION");
      int a = typenumber(l, l.tok[1], src.types), b = typenumber(l, l.tok[2], src.types);
      if (src.cells.count({a, b})) l.error("cell given twice");
      const std::string& v = l.tok[3];
      // The two words become the marker bytes 0 and 255; numbers accepted by opcode end at 226, so
      // none of them can be taken for 255.
      int c = v == "ok" ? 0 : v == "via" ? 255 : opcode(l, v);
      if (a == b && c != 0) l.error("a type converts to itself with 'ok'");
      src.cells[{a, b}] = c;
    } else {
      l.error("unknown line '" + k + "'");
    }
  }
  if (!src.types) return;
  // A complete table is required: T fallbacks and T * (T - 1) cells, since the diagonal may be
  // left out.
  for (int a = 0; a < src.types; ++a) {
    if (src.fallback[size_t(a)] < 0) throw Error{"types.txt: type " + std::to_string(a) + " has no fallback"};
    for (int b = 0; b < src.types; ++b)
      if (a != b && !src.cells.count({a, b}))
        throw Error{"types.txt: cell " + std::to_string(a) + " " + std::to_string(b) + " missing"};
  }
  // A conversion that goes through fallbacks must arrive.
  for (int a = 0; a < src.types; ++a)
    for (int b = 0; b < src.types; ++b) {
      // Follows a conversion the way 'via' describes it: step to the fallback of the present type,
      // then look again. With "cell 0 2 via", "fallback 0 1" and 'ok' in the cells 0 1 and 1 2, x
      // goes from 0 to 1 and the walk ends there.
      int x = a, steps = 0;
      // The lookup with at cannot fail, because the loop above has made sure that the cells off
      // the diagonal exist.
      auto cell = [&](int p, int q) { return p == q ? 0 : src.cells.at({p, q}); };
      while (cell(x, b) == 255) {
        int n = src.fallback[size_t(x)];
        // Three dead ends: a type that is its own fallback, more steps than there are types, which
        // means a ring, and a step to the fallback that would itself need a fallback.
        if (n == x || ++steps > src.types || cell(x, n) == 255)
          throw Error{"types.txt: converting " + std::to_string(a) + " to " + std::to_string(b) +
                      " goes round through the fallbacks without arriving"};
        x = n;
      }
    }
}

// Reads operator words and the type cells they select. A word and its cells are tied by the row
// number alone, so several words may share a row, and cells may come before the word.
void readoperators(const std::string& dir, Source& src) {
  for (const Line& l : readlines(dir, "operators.txt", false)) {
    const std::string& k = l.tok[0];
    if (!src.types) l.error("operators need the types of types.txt");
    if (k == "prefix" || k == "infix") {
      if (l.tok.size() < 2) l.error(k + " WORD prec= arity= row= [extra=]");
      Source::Operator op;
      op.word = l.tok[1];
      checkword(l, op.word, 4);
      auto kv = keyvalues(l, 2);
      op.value[0] = uint8_t(need(l, kv, "prec", 0, 5));
      op.value[1] = uint8_t(need(l, kv, "arity", 0, 255));
      // Without extra= the byte is 0.
      op.value[2] = uint8_t(kv.count("extra") ? opcode(l, kv["extra"]) : 0);
      op.value[3] = uint8_t(need(l, kv, "row", 0, 255));
      for (auto& [key, v] : kv)
        if (key != "prec" && key != "arity" && key != "extra" && key != "row") l.error("unknown key '" + key + "'");
      auto& list = k == "prefix" ? src.prefix : src.infix;
      // Looks through one list only, so the same word may be both a prefix and an infix operator.
      for (auto& o : list)
        if (o.word == op.word) l.error(k + " operator '" + op.word + "' given twice");
      list.push_back(op);
    } else if (k == "unary" || k == "binary") {
      // unary ROW TYPE cell / binary ROW LEFT RIGHT cell, where cell is
      // OPERATION RESULT, forbid, convert TARGET(S), or raw B1 B2.
      bool bin = k == "binary";
      // Index of the first token of the cell: behind ROW TYPE for unary lines, behind ROW LEFT
      // RIGHT for binary ones.
      size_t at = bin ? 4 : 3;
      if (l.tok.size() < at + 1) l.error("operator cell incomplete");
      int64_t row = number(l, l.tok[1]);
      if (row < 0 || row > 255) l.error("row must be 0 to 255");
      // A type position may list several types: 1,2,3.
      auto types = [&](const std::string& list) {
        std::vector<int> out;
        for (uint8_t b : bytelist(l, list)) out.push_back(typenumber(l, std::to_string(b), src.types));
        return out;
      };
      // With lists, one line fills a block of cells: lefts 1,2 and rights 0,1 give the same cell
      // to four pairs.
      std::vector<int> lefts = types(l.tok[2]);
      // The single dummy right type lets the double loop below run once per type for a unary line.
      std::vector<int> rights = bin ? types(l.tok[3]) : std::vector<int>{0};
      const std::string& c = l.tok[at];
      std::pair<int, int> cell;
      size_t want;
      if (c == "forbid") {
        // The same bytes as a missing cell, but the key now exists, so a second line for this cell
        // is refused.
        cell = {255, 0};
        want = at + 1;
      } else if (c == "convert") {
        if (bin) {
          want = at + 3;
          if (l.tok.size() != want) l.error("convert LEFTTARGET RIGHTTARGET");
          // Both targets share one byte, left + T * right. With 4 types, left 1 and right 2 give
          // 9, and 9 % 4 = 1 and 9 / 4 = 2 bring them back. At most 15 types give at most 224,
          // which fits.
          cell = {0, typenumber(l, l.tok[at + 1], src.types) + src.types * typenumber(l, l.tok[at + 2], src.types)};
        } else {
          want = at + 2;
          if (l.tok.size() != want) l.error("convert TARGET");
          cell = {0, typenumber(l, l.tok[at + 1], src.types)};
        }
      } else if (c == "raw") {
        want = at + 3;
        if (l.tok.size() != want) l.error("raw B1 B2");
        auto b = bytelist(l, l.tok[at + 1] + "," + l.tok[at + 2]);
        // The bytes are taken without a look at operation or type. A first byte of 0 still means a
        // conversion and has to pass the walks below.
        cell = {b[0], b[1]};
      } else {
        want = at + 2;
        if (l.tok.size() != want) l.error("OPERATION RESULTTYPE");
        int op = opcode(l, c);
        // Both values are markers in the first byte of a cell, 0 for a conversion and 255 for a
        // refusal, so neither can name an operation.
        if (op == 0 || op == 255) l.error("operation 0 reads as 'convert'");
        cell = {op, typenumber(l, l.tok[at + 1], src.types)};
      }
      if (l.tok.size() != want) l.error("text behind the cell");
      auto& cells = bin ? src.binary : src.unary;
      for (int left : lefts)
        for (int right : rights) {
          // The key follows the order of the stored table, right type before left; for a unary
          // cell the type comes first and the last part is 0.
          auto key = std::make_tuple(int(row), bin ? right : left, bin ? left : 0);
          if (cells.count(key)) l.error("cell given twice");
          cells[key] = cell;
        }
    } else {
      l.error("unknown line '" + k + "'");
    }
  }
  // The highest row used plus one. layoutoperators sizes its cell array in the same way, so a cell
  // in a higher row would be written behind the array; the two loops below refuse it.
  auto rows = [](const std::vector<Source::Operator>& ops) {
    int n = 0;
    for (auto& o : ops) n = std::max(n, o.value[3] + 1);
    return n;
  };
  for (auto& [key, cell] : src.unary)
    if (std::get<0>(key) >= rows(src.prefix)) throw Error{"operators.txt: a unary cell's row has no prefix operator"};
  for (auto& [key, cell] : src.binary)
    if (std::get<0>(key) >= rows(src.infix)) throw Error{"operators.txt: a binary cell's row has no infix operator"};
  // Conversion cells must lead to an operation or a refusal: a cell that
  // changes no type, or a ring of them, would make the compiler loop.
  int T = src.types;
  // A missing cell answers as a refusal, which ends a walk just as an operation does.
  auto unarycell = [&](int row, int t) {
    auto it = src.unary.find({row, t, 0});
    return it == src.unary.end() ? std::make_pair(255, 0) : it->second;
  };
  auto binarycell = [&](int row, int right, int left) {
    auto it = src.binary.find({row, right, left});
    return it == src.binary.end() ? std::make_pair(255, 0) : it->second;
  };
  for (int row = 0; row < rows(src.prefix); ++row)
    for (int t = 0; t < T; ++t) {
      int x = t;
      // Follows one operand type through the conversion cells. A target that is no type, one that
      // changes nothing, or more than T steps without an end makes the row invalid.
      for (int steps = 0;; ++steps) {
        auto c = unarycell(row, x);
        if (c.first != 0) break;
        if (c.second >= T || c.second == x || steps > T)
          throw Error{"operators.txt: unary row " + std::to_string(row) + " type " + std::to_string(t) +
                      " converts without end"};
        x = c.second;
      }
    }
  for (int row = 0; row < rows(src.infix); ++row)
    for (int r = 0; r < T; ++r)
      for (int lt = 0; lt < T; ++lt) {
        // x is the right type and y the left one, the order binarycell takes them in.
        int x = r, y = lt;
        for (int steps = 0;; ++steps) {
          auto c = binarycell(row, x, y);
          if (c.first != 0) break;
          // Unpacks the two targets. A step may change just one side, so only an unchanged pair
          // counts as standing still, and the limit is the T * T pairs there can be.
          int nl = c.second % T, nr = c.second / T;
          if (nr >= T || (nl == y && nr == x) || steps > T * T)
            throw Error{"operators.txt: binary row " + std::to_string(row) + " types " + std::to_string(lt) + " " +
                        std::to_string(r) + " convert without end"};
          x = nr;
          y = nl;
        }
      }
}

// Reads two word lists with free value bytes. A function needs op=, type= and form=, and more=
// adds bytes behind them; neither file has to exist.
void readkeywords(const std::string& dir, Source& src) {
  for (const Line& l : readlines(dir, "functions.txt", false)) {
    if (l.tok[0] != "function" || l.tok.size() < 2) l.error("function WORD op= type= form= [more=B,B...]");
    auto kv = keyvalues(l, 2);
    Source::Keyword f;
    f.word = l.tok[1];
    f.value.push_back(uint8_t(opcode(l, kv.count("op") ? kv["op"] : "")));
    f.value.push_back(uint8_t(need(l, kv, "type", 0, 255)));
    f.value.push_back(uint8_t(need(l, kv, "form", 0, 255)));
    if (kv.count("more")) {
      auto more = bytelist(l, kv["more"]);
      f.value.insert(f.value.end(), more.begin(), more.end());
    }
    for (auto& [key, v] : kv)
      if (key != "op" && key != "type" && key != "form" && key != "more") l.error("unknown key '" + key + "'");
    // Has to wait until the value is complete, because the record length includes the bytes of
    // more=.
    checkword(l, f.word, f.value.size());
    for (auto& o : src.functions)
      if (o.word == f.word) l.error("function '" + f.word + "' given twice");
    src.functions.push_back(f);
  }
  for (const Line& l : readlines(dir, "emission.txt", false)) {
    if (l.tok[0] != "emit" || l.tok.size() != 3) l.error("emit WORD BYTE");
    Source::Keyword e;
    e.word = l.tok[1];
    e.value = bytelist(l, l.tok[2]);
    checkword(l, e.word, 1);
    for (auto& o : src.emission)
      if (o.word == e.word) l.error("emission word '" + e.word + "' given twice");
    src.emission.push_back(e);
  }
}


// One syntax template: pattern, argument descriptors, two head bytes and
// the emission blocks, in the notation of templates.txt.
struct TemplateBuilder {
  Source::Template t;
  // The four parts are gathered apart and joined by finishtemplate, since the stored form begins
  // with an offset that depends on the length of the pattern.
  std::vector<uint8_t> pattern, args, head, emission;
  // Each is set by the first line of its sort, or for args and head by the first emission line,
  // and makes a later line of that sort an error.
  bool haspattern = false, hasargs = false, hashead = false;
  // Open 'if' lines. It lives here because the if, else and endif of one condition stand on lines
  // of their own.
  int ifdepth = 0;
  // Stays 0 when a template has no args line, so that any reference to an argument is then
  // refused.
  int argcount = 0;
  std::vector<int> argrefs;  // argument numbers used, checked against the count
};

// Turns the pattern words into bytes, a code from 1 to 9 followed by its operands, with a 0 at the
// end. The words ( arg:1 )* become 5, 2, 1, 7, 0.
void templatepattern(const Line& l, TemplateBuilder& b) {
  if (b.haspattern) l.error("pattern given twice");
  b.haspattern = true;
  std::vector<char> groups;
  for (size_t i = 1; i < l.tok.size(); ++i) {
    const std::string& w = l.tok[i];
    if (w.rfind("key:", 0) == 0) {
      std::string k = w.substr(4);
      // The stored length is one more than the keyword and must fit a byte, hence 254. key:to
      // becomes 1, 3, 't', 'o'.
      if (k.empty() || k.size() > 254) l.error("keyword length must be 1 to 254");
      for (char c : k)
        if (c >= 'A' && c <= 'Z') l.error("pattern keywords are lower case");
      b.pattern.push_back(1);
      b.pattern.push_back(uint8_t(k.size() + 1));
      b.pattern.insert(b.pattern.end(), k.begin(), k.end());
    } else if (w.rfind("arg:", 0) == 0) {
      int64_t n = number(l, w.substr(4));
      if (n < 1 || n > 255) l.error("argument number must be 1 to 255");
      // Noted, not yet checked: the args line that gives the count may come after the pattern.
      b.argrefs.push_back(int(n));
      b.pattern.push_back(2);
      b.pattern.push_back(uint8_t(n));
    } else if (w.rfind("inline:", 0) == 0) {
      size_t slash = w.find('/');
      if (slash == std::string::npos) l.error("inline:KIND/PARAM");
      int64_t k = number(l, w.substr(7, slash - 7)), p = number(l, w.substr(slash + 1));
      if (k < 0 || k > 255 || p < 0 || p > 255) l.error("inline kind and parameter must be bytes");
      // For kind 7 the parameter is a template number, which readtemplates later looks up; other
      // kinds keep theirs as a plain byte.
      if (k == 7) b.t.nested.push_back(int(p));
      b.pattern.push_back(3);
      b.pattern.push_back(uint8_t(k));
      b.pattern.push_back(uint8_t(p));
    } else if (w == "|") {
      b.pattern.push_back(4);
    } else if (w == "(") {
      // What is pushed is the same for all groups, so the vector acts as a depth counter; the kind
      // of group is told by the closing word.
      groups.push_back('(');
      b.pattern.push_back(5);
    } else if (w == ")?" || w == ")*" || w == ")" || w == ")+") {
      if (groups.empty()) l.error("group closed that was not opened");
      groups.pop_back();
      b.pattern.push_back(w == ")?" ? 6 : w == ")*" ? 7 : w == ")" ? 8 : 9);
    } else {
      l.error("unknown pattern word '" + w + "'");
    }
  }
  if (!groups.empty()) l.error("the pattern ends with groups open");
  // Ends the pattern; an empty pattern line is stored as this byte alone.
  b.pattern.push_back(0);
}

// Two bytes per argument. The position gives the number that arg: and has: refer to, so the first
// descriptor belongs to argument 1.
void templateargs(const Line& l, TemplateBuilder& b) {
  if (b.hasargs) l.error("args given twice");
  b.hasargs = true;
  for (size_t i = 1; i < l.tok.size(); ++i) {
    const std::string& w = l.tok[i];
    size_t slash = w.find('/');
    if (slash == std::string::npos) l.error("an argument is KIND/PARAM");
    int64_t k = number(l, w.substr(0, slash)), p = number(l, w.substr(slash + 1));
    if (k < 0 || k > 255 || p < 0 || p > 255) l.error("argument kind and parameter must be bytes");
    if (k == 7) b.t.nested.push_back(int(p));
    b.args.push_back(uint8_t(k));
    b.args.push_back(uint8_t(p));
  }
  b.argcount = int(l.tok.size() - 1);
  if (b.argcount > 255) l.error("more than 255 arguments");
}

// Builds one emission block: its code, a length byte and the items. An item that begins with a
// byte above 0 is a run of that many literal bytes; one that begins with 0 is followed by a code.
// bytes:9 arg:2 becomes 1, 9, 0, 1, 2.
void templateitems(const Line& l, TemplateBuilder& b, uint8_t block) {
  std::vector<uint8_t> items;
  int repeats = 0;
  for (size_t i = 1; i < l.tok.size(); ++i) {
    const std::string& w = l.tok[i];
    if (w.rfind("bytes:", 0) == 0 || w.rfind("op:", 0) == 0 || w.rfind("word:", 0) == 0) {
      std::vector<uint8_t> lit;
      // The first letter is enough to tell bytes:, op: and word: apart after the test above.
      if (w[0] == 'b') lit = bytelist(l, w.substr(6));
      else if (w[0] == 'o') lit.push_back(uint8_t(opcode(l, w.substr(3))));
      else {
        int64_t v = number(l, w.substr(5));
        // Takes signed and unsigned 32-bit values and stores them low byte first: word:258 gives
        // the run 4, 2, 1, 0, 0.
        if (v < INT32_MIN || v > UINT32_MAX) l.error("word out of range");
        for (int k = 0; k < 4; ++k) lit.push_back(uint8_t(uint64_t(v) >> (8 * k)));
      }
      // A run of length 0 would begin with the byte that marks the coded items.
      if (lit.empty() || lit.size() > 255) l.error("a literal run holds 1 to 255 bytes");
      items.push_back(uint8_t(lit.size()));
      items.insert(items.end(), lit.begin(), lit.end());
    } else if (w.rfind("arg:", 0) == 0) {
      int64_t n = number(l, w.substr(4));
      if (n < 1 || n > 255) l.error("argument number must be 1 to 255");
      b.argrefs.push_back(int(n));
      items.insert(items.end(), {0, 1, uint8_t(n)});
    } else if (w == "repeat") {
      // Counts open repeats. It is local to the line, so a repeat must be closed in the block that
      // opens it.
      ++repeats;
      items.insert(items.end(), {0, 2});
    } else if (w == "endrepeat") {
      if (--repeats < 0) l.error("endrepeat without repeat");
      items.insert(items.end(), {0, 3});
    } else if (w == "defno") {
      items.insert(items.end(), {0, 4});
    } else if (w == "count") {
      items.insert(items.end(), {0, 5});
    } else if (w.rfind("iface:", 0) == 0) {
      int64_t v = number(l, w.substr(6));
      if (v < 0 || v > 255) l.error("iface takes a byte");
      items.insert(items.end(), {0, 6, uint8_t(v)});
    } else if (w.rfind("const:", 0) == 0) {
      int64_t v = number(l, w.substr(6));
      if (v < 0 || v > 248) l.error("const must be 0 to 248");
      // The codes 1 to 6 belong to the items above, so constants start at 7: const:0 is 0, 7 and
      // const:248 is 0, 255, the last that fits.
      items.insert(items.end(), {0, uint8_t(v + 7)});
    } else {
      l.error("unknown emission item '" + w + "'");
    }
  }
  if (repeats != 0) l.error("repeat without endrepeat");
  if (items.size() > 255) l.error("an item block is longer than 255 bytes");
  b.emission.push_back(block);
  b.emission.push_back(uint8_t(items.size()));
  b.emission.insert(b.emission.end(), items.begin(), items.end());
}

// Builds the block of an 'if' or 'elseif' with the same frame as an item block. has:N takes two
// bytes, 0 and N, and the other words one: not has:2 becomes 1, 0, 2.
void templatecondition(const Line& l, TemplateBuilder& b, uint8_t block) {
  std::vector<uint8_t> ops;
  int parens = 0;
  for (size_t i = 1; i < l.tok.size(); ++i) {
    const std::string& w = l.tok[i];
    if (w.rfind("has:", 0) == 0) {
      int64_t n = number(l, w.substr(4));
      if (n < 1 || n > 255) l.error("argument number must be 1 to 255");
      b.argrefs.push_back(int(n));
      ops.insert(ops.end(), {0, uint8_t(n)});
    } else if (w == "not") ops.push_back(1);
    else if (w == "and") ops.push_back(2);
    else if (w == "or") ops.push_back(3);
    else if (w == "(") {
      ++parens;
      ops.push_back(4);
    } else if (w == ")") {
      if (--parens < 0) l.error("')' without '('");
      ops.push_back(5);
    } else if (w == "false") ops.push_back(6);
    else if (w == "true") ops.push_back(7);
    else l.error("unknown condition word '" + w + "'");
  }
  if (parens != 0) l.error("'(' without ')'");
  // A bare 'if' is an error; a condition that is to hold at all times is written as true.
  if (ops.empty()) l.error("condition expected");
  if (ops.size() > 255) l.error("a condition is longer than 255 bytes");
  b.emission.push_back(block);
  b.emission.push_back(uint8_t(ops.size()));
  b.emission.insert(b.emission.end(), ops.begin(), ops.end());
}

// Checks what can be judged only with all lines of a template at hand, then joins the parts:
// offset of the argument count, pattern, argument count, descriptors, two head bytes, emission
// blocks and a closing 0.
void finishtemplate(Source& src, int number, TemplateBuilder& b) {
  const Line& l = b.t.head;
  if (!b.haspattern) l.error("template " + std::to_string(number) + " has no pattern");
  if (b.ifdepth != 0) l.error("template " + std::to_string(number) + ": if without endif");
  for (int n : b.argrefs)
    if (n > b.argcount) l.error("template " + std::to_string(number) + " uses argument " + std::to_string(n) +
                                ", beyond its " + std::to_string(b.argcount) + " arguments");
  std::vector<uint8_t>& out = b.t.bytes;
  // Counts from the start of the template and includes the two offset bytes themselves. A pattern
  // of just key:to has 4 + 1 bytes, so the argument count stands at 7.
  size_t a = 2 + b.pattern.size();
  if (a > 32767) l.error("template too long");
  out.push_back(uint8_t(a));
  out.push_back(uint8_t(a >> 8));
  out.insert(out.end(), b.pattern.begin(), b.pattern.end());
  out.push_back(uint8_t(b.argcount));
  out.insert(out.end(), b.args.begin(), b.args.end());
  out.insert(out.end(), b.head.begin(), b.head.end());
  out.insert(out.end(), b.emission.begin(), b.emission.end());
  // No emission block has the code 0, so this byte marks the end of the list.
  out.push_back(0);
  src.templates[number] = b.t;
}

// A template has no closing line: the next 'template' or the end of the file completes it, so
// finishtemplate is called at both places.
void readtemplates(const std::string& dir, Source& src) {
  std::unique_ptr<TemplateBuilder> b;
  int current = -1;
  for (const Line& l : readlines(dir, "templates.txt", false)) {
    const std::string& k = l.tok[0];
    if (k == "template") {
      if (b) finishtemplate(src, current, *b);
      int64_t n = number(l, l.tok.size() == 2 ? l.tok[1] : "");
      if (n < 0 || n > 2000) l.error("template number must be 0 to 2000");
      if (src.templates.count(int(n))) l.error("template " + l.tok[1] + " given twice");
      current = int(n);
      b = std::make_unique<TemplateBuilder>();
      // Keeps the line of the 'template' word, so that errors found at the end point to the
      // template's start.
      b->t.head = l;
      continue;
    }
    if (!b) l.error("template lines before the first 'template'");
    if (k == "pattern") templatepattern(l, *b);
    else if (k == "args") templateargs(l, *b);
    else if (k == "head") {
      if (b->hashead || l.tok.size() != 3) l.error("head takes two bytes, once");
      b->hashead = true;
      b->head = bytelist(l, l.tok[1] + "," + l.tok[2]);
    } else {
      // The first emission line settles args and head. Setting the flags here makes a later args
      // or head line fail as given twice.
      if (!b->hasargs) b->hasargs = true;  // no args line: none
      if (!b->hashead) {
        b->hashead = true;
        b->head = {0, 0};
      }
      // The numbers are the block codes: 1 items, 2 if, 3 elseif, 4 else, 5 endif, 6 consume, 7
      // keep. Of these else and endif stand alone, without a length byte.
      if (k == "items") templateitems(l, *b, 1);
      else if (k == "consume") templateitems(l, *b, 6);
      else if (k == "keep") templateitems(l, *b, 7);
      else if (k == "if") {
        ++b->ifdepth;
        templatecondition(l, *b, 2);
      } else if (k == "elseif") {
        if (b->ifdepth == 0) l.error("elseif without if");
        templatecondition(l, *b, 3);
      } else if (k == "else" || k == "endif") {
        if (l.tok.size() != 1) l.error(k + " takes nothing");
        if (b->ifdepth == 0) l.error(k + " without if");
        // 'else' and 'elseif' leave the depth as it is; just 'endif' closes a level.
        if (k == "endif") --b->ifdepth;
        b->emission.push_back(k == "else" ? 4 : 5);
      } else {
        l.error("unknown template line '" + k + "'");
      }
    }
  }
  if (b) {
    // A template without emission lines may not have a head yet, and the stored form needs the two
    // bytes.
    if (!b->hashead) b->head = {0, 0};
    finishtemplate(src, current, *b);
  }
  // Runs last so that the order of templates in the file does not matter.
  for (auto& [n, t] : src.templates)
    for (int m : t.nested)
      if (!src.templates.count(m)) t.head.error("template " + std::to_string(n) + " nests template " +
                                                std::to_string(m) + ", which is missing");
}


void readplot(const std::string& dir, Source& src) {
  for (const Line& l : readlines(dir, "plot.txt", false)) {
    const std::string& k = l.tok[0];
    if (k == "device") {
      if (l.tok.size() != 3 || !l.quoted[2]) l.error("device NAME \"body\"");
      // Called for its checks; the code itself is not kept, and layoutplot computes it again from
      // the name.
      keywordcode(l, l.tok[1]);
      // Compares codes and not spellings, because the stored entry holds nothing of the name but
      // its code.
      for (auto& d : src.devices)
        if (namecodeof(d.first.c_str(), int32_t(d.first.size()), nullptr) ==
            namecodeof(l.tok[1].c_str(), int32_t(l.tok[1].size()), nullptr))
          l.error("device '" + l.tok[1] + "' given twice (only six characters count)");
      // The length is written as a 16-bit number.
      if (l.tok[2].size() > 32767) l.error("device body too long");
      src.devices.push_back({l.tok[1], l.tok[2]});
    } else if (k == "current") {
      if (l.tok.size() != 2) l.error("current NAME");
      if (!src.plotdevice.empty()) l.error("current given twice");
      keywordcode(l, l.tok[1]);
      src.plotdevice = l.tok[1];
    } else {
      l.error("unknown line '" + k + "'");
    }
  }
  // Done after the loop, so 'current' may stand before the device it names. It is matched by code,
  // like the test for duplicates.
  if (!src.plotdevice.empty()) {
    uint32_t want = namecodeof(src.plotdevice.c_str(), int32_t(src.plotdevice.size()), nullptr);
    bool found = false;
    for (auto& d : src.devices) found |= namecodeof(d.first.c_str(), int32_t(d.first.size()), nullptr) == want;
    if (!found) throw Error{"plot.txt: the current device '" + src.plotdevice + "' is not defined"};
  }
}

// ---------------------------------------------------------------- checks

// Count n of an instruction, or -1 when it is read from the statement record
// at run time.
int64_t staticcount(const tGrammarFields& f) {
  // The three octal digits of n, the highest first: n = 130 gives 2, 0, 2.
  int d3 = f.n / 64, d4 = (f.n / 8) % 8, d5 = f.n % 8;
  // Kind 4 uses all three digits as one number, 0 to 511; for the other kinds the top digit is a
  // flag, and the count reaches 63.
  if (f.kind == 4) return f.n;
  if (d3 == 2) return -1;
  int64_t n = 8 * d4 + d5;
  // Any other top digit makes the count negative: n = 70 has the digits 1, 0, 6 and gives -6.
  return d3 != 0 ? -n : n;
}

// Words that follow an instruction as its data.
int64_t datawords(const tGrammarFields& f, int64_t n) {
  // The two digits of p. They decide, with the kind, whether data follows and how it is counted.
  int d7 = f.p / 8, d8 = f.p % 8;
  switch (f.kind) {
    case 0:
      // With p = 0 the instruction is followed by n words, with p = 1 by a single word whatever n
      // says, and with p from 2 to 7 by none.
      if (d7 == 0) return d8 == 0 ? n : d8 == 1 ? 1 : 0;
      // Data in pairs: p = 49 has the digits 6 and 1, so with n = 2 there are 2 * (1 + 16) = 34
      // words.
      if (d7 == 6 || d7 == 7) return 2 * (d8 + 8 * n);
      return 0;
    case 3:
    case 4:
      // n counts characters here, four to a word and rounded up, as the 'text' lines are packed.
      return (d8 == 1 || d8 == 2) ? (n + 3) / 4 : 0;
    case 6:
      return n;
    default:
      return 0;
  }
}

struct GrammarInfo {
  std::vector<int> groups;  // entries this grammar runs as groups
};

// Walks one grammar instruction by instruction and skips the data behind each, so that a 0 or a
// keyword inside data is not taken for a list word. On the way it collects the entries run as
// groups, which groupdepth needs afterwards.
void checkgrammar(const Grammar& g, const Source& src, GrammarInfo& info) {
  // An index behind the last word has no source line of its own; the message then names the line
  // of the 'entry'.
  auto err = [&](size_t i, const std::string& what) {
    throw Error{"grammars.txt:" + std::to_string(i < g.lines.size() ? g.lines[i] : g.head.number) +
                ": entry " + std::to_string(g.entry) + ": " + what};
  };
  size_t i = 0;
  bool ended = false;
  while (i < g.words.size()) {
    int32_t w = g.words[i];
    if (w == 0) {
      // The first 0 outside of data ends the grammar, so it must also be its last word.
      if (i + 1 != g.words.size()) err(i + 1, "words behind the grammar's end");
      ended = true;
      break;
    }
    // Keys, which are negative, and 'next', which is 1, are single words without data.
    if (w < 2) {
      ++i;
      continue;
    }
    // What is left is positive and must be an instruction; nine octal digits reach to 2^27 - 1.
    if (w >= kGrammarWordLimit) err(i, "word is neither a keyword nor an instruction");
    tGrammarFields f = grammardecode(w);
    int64_t n = staticcount(f);
    int d7 = f.p / 8, d8 = f.p % 8;
    // The cases in which the count decides how many words follow, or in which following words are
    // expected.
    bool carries = (f.kind == 0 && d7 == 0 && d8 == 0) || (f.kind == 0 && (d7 == 6 || d7 == 7)) ||
                   ((f.kind == 3 || f.kind == 4) && (d8 == 1 || d8 == 2)) || f.kind == 6;
    // With a count known only at run time, this walk could not tell where the next instruction
    // begins.
    if (n < 0 && carries) err(i, "the count of an instruction that carries data must be a fixed number");
    int64_t data = n >= 0 ? datawords(f, n) : 0;
    if (i + 1 + size_t(data) > g.words.size()) err(i, "the instruction's data runs past the grammar");
    // The data words of this kind are candidates, unless the upper digit of p is 2. A candidate
    // written as name @74 would read as class 2; a 'class' line may produce such a word, as its
    // flag is false.
    if (f.kind == 6 && f.p / 8 != 2) {
      for (int64_t k = 1; k <= data; ++k)
        if (g.choicename[i + size_t(k)] && g.words[i + size_t(k)] % 37 == 0)
          err(i + size_t(k), "a keyword choice candidate that is a multiple of 37 reads as a symbol class");
    }
    if (f.kind == 7) {
      // staticcount gives 0 or less when n is 64 or more, so groups can run entries 1 to 63 alone.
      // Entry 10 is refused because it is the keyword tree.
      if (n <= 0 || n == 10 || !src.grammars.count(int(n))) err(i, "group runs entry " + std::to_string(n) + ", which is missing");
      info.groups.push_back(int(n));
    }
    i += 1 + size_t(data);
  }
  if (!ended) err(g.words.size(), "grammar does not end with 'end'");
}

// Returns how many levels of groups hang below an entry: 0 for none, 2 when A runs B and B runs C.
// stack holds the path down to the present entry, so an entry met again on it runs itself, while
// one reached by two separate paths is fine. info must already cover all entries, or at would
// throw.
int groupdepth(int entry, const std::map<int, GrammarInfo>& info, std::vector<int>& stack) {
  if (std::find(stack.begin(), stack.end(), entry) != stack.end())
    throw Error{"grammars.txt: entry " + std::to_string(entry) + " runs itself as a group"};
  stack.push_back(entry);
  int depth = 0;
  for (int e : info.at(entry).groups) depth = std::max(depth, 1 + groupdepth(e, info, stack));
  stack.pop_back();
  return depth;
}

// ---------------------------------------------------------------- layout

// controls.txt: `type NAME length=N`, then its `setting NAME type=T
// offset=O [count=C]` lines. A setting must end inside its record.
void readcontrols(const std::string& dir, Source& src) {
  // The set chosen by the last 'templates' line; 0 until there is one, so that a template without
  // a set is noticed.
  int set = 0;
  for (const Line& l : readlines(dir, "controls.txt", false)) {
    // Line forms are recognised by their first word and the number of tokens; a known word with
    // the wrong number falls through to the last error, which lists the forms.
    if (l.tok[0] == "type" && l.tok.size() >= 2) {
      auto kv = keyvalues(l, 2);
      for (auto& [key, v] : kv)
        if (key != "length") l.error("unknown key '" + key + "'");
      Source::ControlType t{l.tok[1], int(need(l, kv, "length", 0, 32767)), {}};
      // The 10 value bytes that layoutcontrols gives a type's record.
      checkword(l, t.name, 10);
      for (auto& o : src.controls)
        if (o.name == t.name) l.error("control type '" + t.name + "' given twice");
      src.controls.push_back(t);
    } else if (l.tok[0] == "setting" && l.tok.size() >= 2) {
      if (src.controls.empty()) l.error("setting before any type");
      auto kv = keyvalues(l, 2);
      for (auto& [key, v] : kv)
        if (key != "type" && key != "offset" && key != "count") l.error("unknown key '" + key + "'");
      Source::Setting st{l.tok[1], int(need(l, kv, "type", 0, 9)), int(need(l, kv, "offset", 0, 32767)),
                         kv.count("count") ? int(need(l, kv, "count", 1, 255)) : 1};
      checkword(l, st.name, 7);
      // A setting belongs to the nearest type line above it, so the order of lines matters here.
      Source::ControlType& t = src.controls.back();
      for (auto& o : t.settings)
        if (o.name == st.name) l.error("setting '" + st.name + "' given twice");
      // The whole array counts: at offset 8, three values of 4 bytes each need a record of at
      // least 20 bytes.
      if (st.offset + st.count * preferencesize(st.type) > t.length)
        l.error("setting '" + st.name + "' ends beyond its record of " + std::to_string(t.length) + " bytes");
      t.settings.push_back(st);
    } else if (l.tok[0] == "opset" && l.tok.size() == 3) {
      auto kv = keyvalues(l, 2);
      for (auto& [key, v] : kv)
        if (key != "op") l.error("unknown key '" + key + "'");
      if (!kv.count("op")) l.error("opset NAME op=OPERATION");
      const std::string name = kv.at("op");
      const int op = opcode(l, name);
      // An interface's statements call the family through this operation:
      // a family operation takes its member byte and nothing more.
      const std::string opname = kOpNames[op];
      if (kOpLengths[op] != 2 || (opname.rfind("eng", 0) != 0 && opname.rfind("family", 0) != 0))
        l.error("opset " + l.tok[1] + ": " + name + " is not a family operation");
      checkword(l, l.tok[1], 1);
      for (auto& o : src.opsets)
        if (o.first == l.tok[1]) l.error("opset '" + l.tok[1] + "' given twice");
      src.opsets.push_back({l.tok[1], op});
    } else if (l.tok[0] == "templates" && l.tok.size() == 2) {
      auto kv = keyvalues(l, 1);
      for (auto& [key, v] : kv)
        if (key != "set") l.error("unknown key '" + key + "'");
      set = int(need(l, kv, "set", 1, 4));
    } else if (l.tok[0] == "template" && l.tok.size() == 5 && l.quoted[4]) {
      if (!set) l.error("template before any `templates set=N`");
      const int op = opcode(l, l.tok[1]);
      // opcode would also accept a number; comparing with the name again makes sure that the
      // operation was given by its name.
      if (op > 226 || std::string(kOpNames[op]) != l.tok[1]) l.error("template for an unknown operation " + l.tok[1]);
      // A line made up for keyvalues with just the two key=value tokens, because the operation and
      // the quoted text would fail there as arguments without '='.
      auto kv = keyvalues(Line{l.file, l.number, {l.tok[0], l.tok[2], l.tok[3]}, {}, {}}, 1);
      for (auto& [key, v] : kv)
        if (key != "prec" && key != "count") l.error("unknown key '" + key + "'");
      Source::WriterTemplate w{int(need(l, kv, "prec", 0, 7)), int(need(l, kv, "count", 0, 10)), l.tok[4]};
      if (w.text.size() > 255) l.error("a template holds at most 255 characters");
      // emplace leaves an existing element alone and reports false, so the test for a duplicate
      // and the insertion are one step. The same operation may still appear in another set.
      if (!src.writer[set - 1].emplace(op, w).second) l.error("template for " + l.tok[1] + " given twice");
    } else if (l.tok[0] == "family" && l.tok.size() == 6 && l.quoted[5]) {
      // A family operation pops a different number of operands per member:
      // its set-2 template `\F` continues with the member's own template.
      if (set != 2) l.error("family templates belong to `templates set=2`");
      // The family templates are keyed by this operation together with the member byte, so one
      // operation can have up to 256 of them.
      const int op = opcode(l, l.tok[1]);
      if (kOpLengths[op] != 2 || std::string(kOpNames[op]).rfind("eng", 0) != 0)
        l.error("family " + l.tok[1] + ": not a family operation");
      const int64_t member = number(l, l.tok[2]);
      if (member < 0 || member > 255) l.error("family member " + l.tok[2] + " is not a byte");
      auto kv = keyvalues(Line{l.file, l.number, {l.tok[0], l.tok[3], l.tok[4]}, {}, {}}, 1);
      for (auto& [key, v] : kv)
        if (key != "prec" && key != "count") l.error("unknown key '" + key + "'");
      Source::WriterTemplate w{int(need(l, kv, "prec", 0, 7)), int(need(l, kv, "count", 0, 10)), l.tok[5]};
      if (w.text.size() > 255) l.error("a template holds at most 255 characters");
      if (!src.family.emplace(std::make_pair(op, int(member)), w).second)
        l.error("family template for " + l.tok[1] + " " + l.tok[2] + " given twice");
    } else {
      l.error("type NAME length=N | setting NAME type=T offset=O [count=C] | opset NAME op=OPERATION | templates set=N | template OPERATION "
              "prec=P count=C \"TEXT\" | family OPERATION MEMBER prec=P count=C \"TEXT\"");
    }
  }
}

// The body of the stream as it grows. Its first bytes are reserved for 16-bit slots and
// directories, and positions are kept as offsets from its start, not as pointers, because
// appending can move the buffer.
struct Body {
  std::vector<uint8_t> b;
  size_t here() const { return b.size(); }
  void u8(uint8_t v) { b.push_back(v); }
  // Low byte first, as in u32.
  void i16(int v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
  }
  void u32(uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
  }
  void bytes(const std::string& s) { b.insert(b.end(), s.begin(), s.end()); }
  // Pads with zeros to a multiple of a, counted from the start of the body.
  void align(size_t a) {
    while (b.size() % a) b.push_back(0);
  }
  // Slot n is the 16-bit word at byte 2 * n. A slot that is not set keeps the 0 from the start, so
  // a table that was not written has offset 0. The limit makes the order of the layout matter:
  // tables reached through slots must start in the first 32767 bytes.
  void setslot(int slot, size_t off, const char* what) {
    if (off > 32767) throw Error{std::string(what) + " starts beyond byte 32767 of the body"};
    putu16(b.data() + 2 * slot, uint16_t(off));
  }
  // Fills in a place reserved earlier, once the position it refers to is known. What v counts from
  // is the caller's choice: the body, a table or a base.
  void patch16(size_t at, size_t v, const std::string& what) {
    if (v > 32767) throw Error{what + " lies beyond the reach of a 16-bit offset"};
    putu16(b.data() + at, uint16_t(v));
  }
};

// Writes an array of 16-bit offsets for the numbers 1 to the highest, then the texts. Offsets
// count from the start of the array.
void layouttexts(Body& body, const Source& src) {
  if (src.texts.empty()) return;
  size_t t = body.here();
  body.setslot(LT_TEXTS, t, "the interpreter text table");
  int32_t count = src.texts.rbegin()->first;
  body.b.resize(t + 2 * size_t(count));
  // One zero length byte, shared by the numbers without a text, so that their offsets still lead
  // to a readable text.
  size_t empty = body.here();
  body.u8(0);
  for (int32_t n = 1; n <= count; ++n) {
    size_t at = empty;
    auto it = src.texts.find(n);
    if (it != src.texts.end() && (!it->second.text.empty() || !it->second.variants.empty())) {
      at = body.here();
      if (!it->second.variants.empty()) {
        // A text with variants starts with 255; then come selector, length and characters per
        // variant, a 0, and the text itself. Text 5 2:"b" "a" becomes 255, 2, 1, 'b', 0, 1, 'a'.
        body.u8(255);
        for (auto& v : it->second.variants) {
          body.u8(uint8_t(v.first));
          body.u8(uint8_t(v.second.size()));
          body.bytes(v.second);
        }
        body.u8(0);
      }
      body.u8(uint8_t(it->second.text.size()));
      body.bytes(it->second.text);
    }
    body.patch16(t + 2 * size_t(n - 1), at - t, "interpreter text " + std::to_string(n));
  }
}

// Built like the texts, but a count comes before the offsets. Element n thus stands at t + 2 * n
// without subtracting 1, and offsets count from the count word.
void layoutprompts(Body& body, const Source& src) {
  if (src.prompts.empty()) return;
  size_t t = body.here();
  body.setslot(LT_PROMPTS, t, "the prompt table");
  int32_t count = src.prompts.rbegin()->first;
  body.i16(count);
  body.b.resize(t + 2 + 2 * size_t(count));
  size_t empty = body.here();
  body.u8(0);
  for (int32_t n = 1; n <= count; ++n) {
    size_t at = empty;
    auto it = src.prompts.find(n);
    if (it != src.prompts.end() && !it->second.empty()) {
      at = body.here();
      body.u8(uint8_t(it->second.size()));
      body.bytes(it->second);
    }
    body.patch16(t + 2 * size_t(n), at - t, "prompt " + std::to_string(n));
  }
}


void keywordtable(Body& body, const std::vector<std::pair<std::string, std::vector<uint8_t>>>& recs) {
  if (recs.size() >= 1 && recs.size() <= 255) {
    // Up to 255 records are counted in one byte. Otherwise a 0 comes first and a 16-bit count
    // follows, so readers, and layoutcontrols too, must skip 1 or 3 bytes to reach the first
    // record.
    body.u8(uint8_t(recs.size()));
  } else {
    body.u8(0);
    body.i16(int(recs.size()));
  }
  for (auto& [w, v] : recs) {
    // The length byte counts itself, so adding it to a record's position gives the next one. The
    // word ab with one value byte v is stored as 5, 'a', 'b', 0, v.
    body.u8(uint8_t(1 + w.size() + 1 + v.size()));
    body.bytes(w);
    body.u8(0);
    body.b.insert(body.b.end(), v.begin(), v.end());
  }
}


// Templates: slot 10 is their base, slot 30 an i16 array (template n at
// base + element n) behind an i16 count.
void layouttemplates(Body& body, const Source& src) {
  if (src.templates.empty()) return;
  // Template numbers start at 0, so there is one more element than the highest number.
  int count = src.templates.rbegin()->first + 1;
  body.i16(count);
  size_t index = body.here();
  body.setslot(LT_TEMPLATEINDEX, index, "the template index");
  body.b.resize(index + 2 * size_t(count));
  size_t base = body.here();
  body.setslot(LT_TEMPLATES, base, "the templates");
  // A missing number points at an empty template that matches nothing.
  size_t empty = body.here();
  // An argument offset of 2 points straight at the first zero, which is both the end of an empty
  // pattern and an argument count of 0. The zeros behind it serve as head bytes and as the end of
  // the emission blocks.
  body.i16(2);
  body.u8(0);
  body.u8(0);
  body.u8(0);
  body.u8(0);
  body.u8(0);
  for (int n = 0; n < count; ++n) {
    size_t at = empty;
    auto it = src.templates.find(n);
    if (it != src.templates.end()) {
      at = body.here();
      body.b.insert(body.b.end(), it->second.bytes.begin(), it->second.bytes.end());
    }
    // Offsets count from base, not from the index, so all templates together must begin within
    // 32767 bytes of it.
    body.patch16(index + 2 * size_t(n), at - base, "template " + std::to_string(n));
  }
}


// Plot devices: slot 7 heads a chain of 14-byte definition entries (i16
// next entry from the body's start, u32 name code at 2, i16 body length at
// 8, u32 stream position of the body at 10); slot 8 is an 8-byte table whose
// u32 at 4 is the stream position of the 255-byte device record, whose u32
// at 2 is the name code of the definition in use.
void layoutplot(Body& body, const Source& src) {
  if (!src.devices.empty()) {
    std::vector<size_t> entries;
    for (size_t i = 0; i < src.devices.size(); ++i) {
      // The entries are laid down first and the bodies after them, so each entry's position is
      // known when the chain is linked in the second loop.
      entries.push_back(body.here());
      if (i == 0) body.setslot(LT_PLOTLIST, body.here(), "the plot device list");
      // The new bytes are 0; in the last entry the link stays 0, which ends the chain.
      body.b.resize(body.here() + 14);
    }
    for (size_t i = 0; i < src.devices.size(); ++i) {
      auto& [name, text] = src.devices[i];
      size_t e = entries[i];
      if (i + 1 < entries.size()) body.patch16(e, entries[i + 1], "a plot device entry");
      putu32(body.b.data() + e + 2, namecodeof(name.c_str(), int32_t(name.size()), nullptr));
      putu16(body.b.data() + e + 8, uint16_t(text.size()));
      // Must come before the text is appended, as here() is at this moment where the text will
      // start. The position counts from the start of the stream, so it is not bound to 16-bit
      // reach.
      putu32(body.b.data() + e + 10, uint32_t(kGenBodyPos + body.here()));
      body.bytes(text);
    }
  }
  if (!src.plotdevice.empty()) {
    size_t t = body.here();
    body.setslot(LT_PLOTDEVICE, t, "the plot device table");
    body.b.resize(t + 8);
    // The device record follows right behind the table, so its position is the present end of the
    // body.
    putu32(body.b.data() + t + 4, uint32_t(kGenBodyPos + body.here()));
    size_t r = body.here();
    body.b.resize(r + 255);
    putu32(body.b.data() + r + 2, namecodeof(src.plotdevice.c_str(), int32_t(src.plotdevice.size()), nullptr));
  }
}

// Writes the count T, then T fallbacks, then T * T cells row by row with the source type as the
// row. With 3 types the conversion from 1 to 2 is byte 1 + 3 + 1 * 3 + 2 = 9.
void layouttypes(Body& body, const Source& src) {
  if (!src.types) return;
  int T = src.types;
  body.setslot(LT_CONVERSIONS, body.here(), "the conversion table");
  body.u8(uint8_t(T));
  for (int f : src.fallback) body.u8(uint8_t(f));
  for (int a = 0; a < T; ++a)
    for (int b = 0; b < T; ++b) body.u8(uint8_t(a == b ? 0 : src.cells.at({a, b})));
}

// Writes the offset of the cells, the word table, then two bytes per cell. The word records have
// differing lengths, which is why the table starts with an offset to the cells.
void layoutoperators(Body& body, const Source& src, bool infix) {
  const auto& ops = infix ? src.infix : src.prefix;
  if (ops.empty()) return;
  int T = src.types;
  size_t t = body.here();
  body.setslot(infix ? LT_INFIXOPS : LT_PREFIXOPS, t, infix ? "the infix operator table" : "the prefix operator table");
  body.i16(0);
  std::vector<std::pair<std::string, std::vector<uint8_t>>> recs;
  int rows = 0;
  for (auto& o : ops) {
    recs.push_back({o.word, std::vector<uint8_t>(o.value, o.value + 4)});
    rows = std::max(rows, o.value[3] + 1);
  }
  keywordtable(body, recs);
  size_t cells = body.here();
  body.patch16(t, cells - t, "operator cells");
  size_t n = infix ? size_t(rows) * size_t(T) * size_t(T) : size_t(rows) * size_t(T);
  // Starts all cells as refused; cells named in the source then overwrite theirs.
  for (size_t i = 0; i < n; ++i) {
    body.u8(255);
    body.u8(0);
  }
  for (auto& [key, cell] : infix ? src.binary : src.unary) {
    auto [row, a, b] = key;
    // The last part of the key varies fastest. With 4 types, row 1, right type 2 and left type 3
    // give (1 * 4 + 2) * 4 + 3 = 27, so the bytes at 54 and 55 of the cells.
    size_t at = infix ? (size_t(row) * size_t(T) + size_t(a)) * size_t(T) + size_t(b) : size_t(row) * size_t(T) + size_t(a);
    body.b[cells + 2 * at] = uint8_t(cell.first);
    body.b[cells + 2 * at + 1] = uint8_t(cell.second);
  }
}

void layoutkeywords(Body& body, const std::vector<Source::Keyword>& words, int slot, const char* what) {
  // No words, no table: the slot stays 0.
  if (words.empty()) return;
  body.setslot(slot, body.here(), what);
  std::vector<std::pair<std::string, std::vector<uint8_t>>> recs;
  for (auto& w : words) recs.push_back({w.word, w.value});
  keywordtable(body, recs);
}

// Slot 29: i16 family templates, i16 type list, five i16 0 (operation sets and the
// writer's template sets), then the type list (value bytes: i16 setting
// table, i16 default record length, i16 operation list, 4 bytes 0) and each
// type's setting table (value bytes: i16 type, i16 offset, u8 count, i16
// offset of the setting's name). All offsets count from the table's start.
void layoutcontrols(Body& body, const Source& src) {
  // The operation sets, template sets and family templates are parts of this table, so without
  // control types none of them is written.
  if (src.controls.empty()) return;
  size_t t = body.here();
  body.setslot(LT_CONTROLS, t, "the control-type table");
  // Seven 16-bit offsets: family templates at 0, the type list at 2, operation sets at 4 and the
  // four template sets at 6 to 12. A part that is missing keeps 0.
  body.b.resize(t + 14, 0);
  body.patch16(t + 2, body.here() - t, "the control-type list");
  std::vector<std::pair<std::string, std::vector<uint8_t>>> types;
  // Values are zero at first: the setting tables they refer to are laid out behind the list, so
  // their offsets are filled in afterwards.
  for (auto& c : src.controls) types.push_back({c.name, std::vector<uint8_t>(10, 0)});
  size_t list = body.here();
  keywordtable(body, types);
  // Skips the count, which keywordtable writes in one byte or, above 255 records, in three.
  size_t at = list + (src.controls.size() <= 255 ? 1 : 3);
  for (auto& c : src.controls) {
    // The value begins behind the length byte, the name and its NUL.
    size_t value = at + 1 + c.name.size() + 1;
    // Moves on to the next record before the 'continue' below, so that types without settings are
    // stepped over too. The record lengths are final, so walking them while the body grows behind
    // is fine.
    at += body.b[at];
    putu16(body.b.data() + value + 2, uint16_t(c.length));
    if (c.settings.empty()) continue;
    body.patch16(value, body.here() - t, "the settings of " + c.name);
    std::vector<std::pair<std::string, std::vector<uint8_t>>> recs;
    for (auto& st : c.settings) {
      std::vector<uint8_t> v(7, 0);
      putu16(v.data(), uint16_t(st.type));
      putu16(v.data() + 2, uint16_t(st.offset));
      // Bytes 5 and 6 of the value stay 0 here; the name's position is known only after the table
      // is written.
      v[4] = uint8_t(st.count);
      recs.push_back({st.name, v});
    }
    size_t table = body.here();
    keywordtable(body, recs);
    size_t r = table + (recs.size() <= 255 ? 1 : 3);
    for (auto& st : c.settings) {
      size_t v = r + 1 + st.name.size() + 1;
      // The name starts one byte behind the record's start. Its offset counts from t, like the
      // others in this table.
      body.patch16(v + 5, r + 1 - t, "the name of setting " + st.name);
      r += body.b[r];
    }
  }
  if (!src.opsets.empty()) {
    body.patch16(t + 4, body.here() - t, "the operation-set list");
    std::vector<std::pair<std::string, std::vector<uint8_t>>> recs;
    for (auto& [name, op] : src.opsets) recs.push_back({name, {uint8_t(op)}});
    keywordtable(body, recs);
  }
  // Template sets: a byte 0, then 14 bytes per operation 0 to 255 (bytes 1
  // to 8 its name, 9 its length kind, 10 precedence, 11 operand count, i16
  // at 12 the template), then the template texts (u8 length, characters).
  for (int s = 0; s < 4; ++s) {
    if (src.writer[s].empty()) continue;
    const size_t set = body.here();
    body.patch16(t + 6 + 2 * size_t(s), set - t, "template set " + std::to_string(s + 1));
    // Takes 1 + 14 * 256 = 3585 bytes, all zero, so operations without a template have 0 in their
    // template offset.
    body.b.resize(set + 1 + 14 * 256, 0);
    for (int op = 0; op < int(sizeof kOpLengths); ++op) {
      // A raw pointer will do here, since nothing is appended to the body inside this loop.
      uint8_t* e = body.b.data() + set + 1 + 14 * size_t(op);
      // At most 7 characters are copied, so byte 8 of the entry stays 0 and ends the name.
      memcpy(e + 1, kOpNames[op], std::min<size_t>(strlen(kOpNames[op]), 7));
      e[9] = uint8_t(templatekind(op));
    }
    for (auto& [op, w] : src.writer[s]) {
      // Kept as an index and not a pointer, because appending the template texts below can move
      // the buffer.
      const size_t e = set + 1 + 14 * size_t(op);
      body.b[e + 10] = uint8_t(w.prec);
      body.b[e + 11] = uint8_t(w.count);
      body.patch16(e + 12, body.here() - t, std::string("the template of ") + kOpNames[op]);
      body.u8(uint8_t(w.text.size()));
      body.b.insert(body.b.end(), w.text.begin(), w.text.end());
    }
  }
  // Family templates (+0): u16 count, then [u8 operation][u8 member][u8
  // precedence][u8 operand count][u8 length][characters] each.
  if (!src.family.empty()) {
    body.patch16(t, body.here() - t, "the family templates");
    body.u8(uint8_t(src.family.size()));
    body.u8(uint8_t(src.family.size() >> 8));
    for (auto& [key, w] : src.family) {
      // The map is ordered by operation and then member, and the records come out in that order.
      for (int v : {key.first, key.second, w.prec, w.count, int(w.text.size())}) body.u8(uint8_t(v));
      body.b.insert(body.b.end(), w.text.begin(), w.text.end());
    }
  }
}

struct TreeNode {
  int64_t key = 0;
  // 0 when no statement ends at this node. A node may have a result and children as well, when one
  // statement's path is the beginning of another's.
  uint32_t result = 0;
  std::vector<std::unique_ptr<TreeNode>> children;
};

// The keyword tree: K and N arrays, entries laid out breadth first so that
// each node's children are consecutive.
void buildtree(const Source& src, std::vector<int32_t>& K, std::vector<int32_t>& N) {
  // First merges the paths into a tree: the paths a b and a c share the node a and give four
  // entries with the root. Then the tree is numbered level by level and packed into the two
  // arrays.
  TreeNode root;
  for (const Statement& st : src.statements) {
    TreeNode* node = &root;
    for (int64_t key : st.path) {
      TreeNode* next = nullptr;
      // Keys are unique among the children of a node, so at most one can match.
      for (auto& c : node->children)
        if (c->key == key) next = c.get();
      if (!next) {
        node->children.push_back(std::make_unique<TreeNode>());
        next = node->children.back().get();
        next->key = key;
      }
      node = next;
    }
    node->result = st.code;
  }
  // The list grows while it is walked, which gives the breadth-first order; the loop uses an index
  // because push_back may move the elements.
  std::vector<TreeNode*> order = {&root};
  for (size_t i = 0; i < order.size(); ++i)
    for (auto& c : order[i]->children) order.push_back(c.get());
  if (order.size() > 318)
    throw Error{"statements.txt: the keyword tree has " + std::to_string(order.size()) + " entries; at most 318 fit"};
  K.assign(order.size(), 0);
  N.assign(order.size(), 0);
  size_t next = 1;  // entries are numbered from 1; the root is entry 1
  for (size_t i = 0; i < order.size(); ++i) {
    TreeNode* n = order[i];
    K[i] = int32_t(n->key);
    size_t start = next, count = n->children.size();
    // This limit and the next keep the count within 6 bits and the start within 8, the room they
    // have in N.
    if (count > 63) throw Error{"statements.txt: a keyword has more than 63 followers"};
    if (count && start > 255) throw Error{"statements.txt: the keyword tree is too wide (a node's children start beyond entry 256)"};
    // The code sits above bit 13, the start in bits 6 to 13 and the count in bits 0 to 5. start is
    // the zero-based index of the first child: a root with one child stores 1 << 6 | 1 = 65. The
    // highest kind, 16, still leaves the word positive.
    N[i] = int32_t(n->result << 14 | (count ? uint32_t(start) << 6 | uint32_t(count) : 0));
    next += count;
  }
}

// Fills one array of words, numbered from 1: a pointer for each entry number, a head word for the
// keyword tree, the arrays K and N, then the grammars one after another.
void layoutgrammar(Body& body, const Source& src) {
  std::vector<int32_t> K, N;
  if (!src.statements.empty()) buildtree(src, K, N);
  else {
    // Without statements the tree is just a root with no result and no children, so entry 10 still
    // leads to something.
    K = {0};
    N = {0};
  }
  size_t t = K.size();
  if (t > 4095) throw Error{"statements.txt: the keyword tree is too large"};
  // At least 10, because the tree's pointer has its place at 10 whatever the grammars are.
  int maxentry = src.grammars.empty() ? 10 : std::max(10, src.grammars.rbegin()->first);
  std::vector<int32_t> W(size_t(maxentry) + 1 + 2 * t, 0);  // W[1..], stored 0-based
  auto w = [&](size_t i) -> int32_t& { return W[i - 1]; };
  size_t h = size_t(maxentry) + 1;
  // A pointer holds the index just before the first word it leads to; the tree's head word stands
  // at maxentry + 1.
  w(10) = int32_t(maxentry);
  uint32_t off = uint32_t(t);
  // The distance from K to N equals the number of entries. It is split into four octal digits,
  // placed in digits 3, 4, 5 and 8 of the head word: 100 is octal 0144 and gives 0, 1, 4, 4. Four
  // digits reach to 4095, the limit tested above.
  uint32_t d3 = (off >> 9) & 7, d4 = (off >> 6) & 7, d5 = (off >> 3) & 7, d8 = off & 7;
  w(h) = int32_t(d3 << 9 | d4 << 12 | d5 << 15 | d8 << 24);
  for (size_t j = 1; j <= t; ++j) {
    w(h + j) = K[j - 1];
    w(h + t + j) = N[j - 1];
  }
  for (auto& [e, g] : src.grammars) {
    // Taken before the words are added: the present size is the index of the last word so far, so
    // the entry begins one behind it, as with the tree.
    w(size_t(e)) = int32_t(W.size());  // the entry's first word follows this index
    W.insert(W.end(), g.words.begin(), g.words.end());
  }
  // Aligns the count word and so also the array behind it, which the slot points to.
  body.align(4);
  body.u32(uint32_t(W.size()));
  body.setslot(LT_GRAMMAR, body.here(), "the grammar array");
  for (int32_t v : W) body.u32(uint32_t(v));
  int entry1 = src.entry1;
  if (entry1 == 0 && src.grammars.count(1)) entry1 = 1;
  if (entry1 != 0 && (entry1 == 10 || !src.grammars.count(entry1)))
    throw Error{"grammars.txt: entry1 names entry " + std::to_string(entry1) + ", which is missing"};
  // An entry number and not an offset, so it is stored directly and not through setslot. 0 says
  // that there is none.
  putu16(body.b.data() + 2 * LT_ENTRY1, uint16_t(entry1));
}

// One message table: i16 offsets for indexes 0..hi, then the messages.
// Returns the table's position in the stream and its highest index.
std::pair<uint32_t, int> layoutmessages(Body& body, const std::map<int, std::string>& msgs, bool secondary,
                                        const std::string& what) {
  // A category without messages has no table, which the caller records as position 0 and highest
  // index 0.
  if (msgs.empty()) return {0, 0};
  int hi = msgs.rbegin()->first;
  size_t t = body.here();
  // Indexes without a message keep the offset 0, which no message can have, since the offsets
  // themselves stand at the start of the table.
  body.b.resize(t + 2 * size_t(hi + 1));
  for (auto& [i, text] : msgs) {
    body.patch16(t + 2 * size_t(i), body.here() - t, what);
    // The extra byte comes before the length, so a secondary message starts one byte later than a
    // primary one would.
    if (secondary) body.u8(0);
    body.u8(uint8_t(text.size()));
    body.bytes(text);
  }
  return {uint32_t(kGenBodyPos + t), hi};
}

}  // namespace

// Reads the whole directory, checks it, lays out the body and puts the stream header before it.
// The stream is filled before the last two checks, so its content is of use only when the result
// is true. why may be null if the caller does not want the text.
bool pakbuild(const std::string& dir, std::vector<uint8_t>* stream, std::string* why) {
  try {
    Source src;
    readheader(dir, src);
    readmessages(dir, src);
    readtexts(dir, src);
    readstatements(dir, src);
    readgrammars(dir, src);
    readtypes(dir, src);
    // Comes after readtypes, because operator cells name types and are checked against their
    // count.
    readoperators(dir, src);
    readkeywords(dir, src);
    readtemplates(dir, src);
    readplot(dir, src);
    readcontrols(dir, src);

    std::map<int, GrammarInfo> info;
    // Completed for all entries before the depth is measured, since groupdepth follows groups into
    // other entries.
    for (auto& [e, g] : src.grammars) checkgrammar(g, src, info[e]);
    for (auto& [e, g] : src.grammars) {
      std::vector<int> stack;
      // Two levels are still allowed: an entry may run a group that runs another group.
      if (groupdepth(e, info, stack) > 2)
        throw Error{"grammars.txt: entry " + std::to_string(e) + " nests groups more than 2 deep"};
    }
    for (const Statement& st : src.statements) {
      uint32_t kind = st.code >> 12, y = st.code & 63;
      // For these kinds y names a grammar, stored 10 entries higher: grammar 5 is entry 15. y = 0
      // means that there is none and needs no entry.
      if ((kind == 2 || kind == 6 || kind == 13 || kind == 14) && y > 0 && !src.grammars.count(int(y) + 10))
        st.line.error("grammar " + std::to_string(y) + " (entry " + std::to_string(y + 10) + ") is missing");
      // y is the template number plus one, so it is taken back by one for the lookup, and y = 0
      // names no template at all.
      if (kind == 15 && (y == 0 || !src.templates.count(int(y) - 1)))
        st.line.error("template " + std::to_string(int(y) - 1) + " is missing");
    }

    Body body;
    // Reserves the zeroed front part for slots and message directories; setslot writes into it, so
    // this must come before the first table.
    body.b.assign(kPakOffsetTable, 0);
    body.setslot(LT_OPLENGTHS, body.here(), "the operation length table");
    body.b.insert(body.b.end(), std::begin(kOpLengths), std::end(kOpLengths));
    layouttypes(body, src);
    layoutoperators(body, src, false);
    layoutoperators(body, src, true);
    layoutkeywords(body, src.functions, LT_FUNCTIONS, "the function table");
    layoutkeywords(body, src.emission, LT_EMISSION, "the emission keyword table");
    layoutcontrols(body, src);
    layoutprompts(body, src);
    layouttexts(body, src);
    layouttemplates(body, src);
    layoutplot(body, src);
    layoutgrammar(body, src);

    // Message tables, addressed by 32-bit stream positions, come last.
    std::map<int, std::string> primary[5], secondary[5];
    // Sorts the messages by the place that msgplace gives them; readmessages has already refused
    // numbers without a place.
    for (auto& [n, text] : src.messages) {
      tMsgPlace p;
      msgplace(n, &p);
      (p.secondary ? secondary : primary)[p.category][p.index] = text;
    }
    // Status numbers start at 1 and table indexes at 0, so status 1 goes to index 0.
    for (auto& [s, text] : src.iostatus) primary[MC_IOSTATUS][s - 1] = text;
    // A separate block, because the directory of the secondary tables is stored outside the body,
    // while the tables themselves are appended to it.
    uint8_t block[kPakSecondaryRead] = {};
    for (int c = 1; c <= 4; ++c) {
      auto [pos, hi] = layoutmessages(body, primary[c], false, "primary message table " + std::to_string(c));
      // A directory entry takes 6 bytes: the 32-bit position of the table and its highest index in
      // 16 bits.
      putu32(body.b.data() + kPakPrimaryDir + 6 * c, pos);
      putu16(body.b.data() + kPakPrimaryDir + 6 * c + 4, uint16_t(hi));
    }
    for (int c = 1; c <= 4; ++c) {
      auto [pos, hi] = layoutmessages(body, secondary[c], true, "secondary message table " + std::to_string(c));
      putu32(block + kPakSecondaryDir + 6 * c, pos);
      putu16(block + kPakSecondaryDir + 6 * c + 4, uint16_t(hi));
    }

    std::vector<uint8_t>& s = *stream;
    // Discards whatever the caller had in the vector and leaves the part before the body zeroed.
    s.assign(kGenBodyPos, 0);
    putu32(s.data(), kPakVersion);
    // One byte each, which the limit of 255 in readheader allows for.
    for (int i = 0; i < 3; ++i) s[8 + size_t(i)] = uint8_t(src.areas[i]);
    // Position and length of the body; the length is final because nothing is added after the
    // message tables.
    putu32(s.data() + 24, kGenBodyPos);
    putu32(s.data() + 28, uint32_t(body.b.size()));
    putu32(s.data() + kPakSecondaryPtr, kGenSecondaryPos);
    putu32(s.data() + kPakSecondaryPtr + 4, kPakSecondaryRead);
    std::memcpy(s.data() + kGenSecondaryPos, block, sizeof block);
    // Lands exactly at kGenBodyPos, on which the positions of plot bodies and message tables were
    // computed.
    s.insert(s.end(), body.b.begin(), body.b.end());

    std::string detail;
    // Tests the finished bytes and not the model, so a mistake in the layout code also ends as an
    // error and not as a bad stream.
    if (!langcheckimage(s.data(), s.size(), &detail)) throw Error{"the laid-out description fails its own check: " + detail};
    if (!controltablecheck(body.b.data(), body.b.size(), &detail)) throw Error{detail};
    return true;
  } catch (const Error& e) {
    if (why) *why = e.text;
    return false;
  }
}

}  // namespace vendrika
