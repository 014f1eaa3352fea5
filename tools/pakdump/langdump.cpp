/*
 * Turns a binary language description back into the text files it can be built from. pakdumpdir
 * first has the whole image checked, then goes through its tables, collects each file's text in a
 * string stream and writes it to the output folder. The helpers share a read-only Image view of
 * the caller's bytes and find tables through 16-bit offsets in its slots. Contents that have no
 * faithful source form throw Error, which pakdumpdir turns into a false result and a message. The
 * conversion table is read before the operators, as its number of types sets the size of their
 * cells.
 */
#include "tools/pakdump/langdump.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <algorithm>
#include <map>
#include <sstream>

#include "compiler/define.h"
#include "compiler/langdesc.h"
#include "compiler/lexer.h"
#include "runtime/arena.h"
#include "tools/pakgen/grammarword.h"

namespace vendrika {

namespace {

// Thrown by the helpers and caught in pakdumpdir.
struct Error {
  std::string text;
};

// Puts s in double quotes with escapes, bytes outside printable ASCII as two hex digits: byte 233
// becomes \xe9. The loop variable is unsigned so that such bytes do not turn negative.
std::string quote(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"') out += "\\\"";
    else if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else if (c == '\t') out += "\\t";
    else if (c < 32 || c >= 127) {
      char b[8];
      std::snprintf(b, sizeof b, "\\x%02x", c);
      out += b;
    } else out += char(c);
  }
  return out + "\"";
}

// A text that reads back the same without quotes.
std::string plain(const std::string& s) {
  // Quotes are needed for an empty text, blanks at either end, a quote mark, bytes outside
  // printable ASCII, or a '#' after a blank inside the text: "a #b" is quoted, "a#b" is not.
  bool ok = !s.empty() && s.front() != ' ' && s.back() != ' ' && s.find('"') == std::string::npos;
  for (size_t i = 0; ok && i < s.size(); ++i) {
    unsigned char c = uint8_t(s[i]);
    if (c < 32 || c >= 127 || (c == '#' && i > 0 && (s[i - 1] == ' ' || s[i - 1] == '\t'))) ok = false;
  }
  return ok ? s : quote(s);
}

// The keyword whose code is c, or "@c" when no lower-case word gives it back.
std::string keyword(uint32_t c) {
  char buf[8];
  // The name is made with no current session, which is put back right after. Leaving between the
  // two assignments would lose the session.
  tSessionState* keep = cursession;
  cursession = nullptr;
  int n = codename(buf, c);
  cursession = keep;
  std::string w(buf, size_t(n));
  for (char& ch : w) ch = char(ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch);
  // The word is used only if it encodes to c again; otherwise the number is written, so no code is
  // changed by the dump.
  bool ok = !w.empty() && w[0] >= 'a' && w[0] <= 'z' && w.find('\0') == std::string::npos &&
            namecodeof(w.c_str(), int32_t(w.size()), nullptr) == c;
  return ok ? w : "@" + std::to_string(c);
}

// Replaces an existing file. The folder must exist, as a stream does not create it.
void writefile(const std::string& dir, const std::string& name, const std::string& text) {
  std::ofstream out(dir + "/" + name, std::ios::binary);
  out << text;
  if (!out) throw Error{"cannot write " + dir + "/" + name};
}

// A view without ownership: the caller's stream must outlive it. s and n cover the whole stream,
// body and size the part that holds the tables.
struct Image {
  const uint8_t* s;
  size_t n;
  const uint8_t* body;
  size_t size;
  // Some tables store positions counted from the start of the stream; subtracting this gives the
  // offset in the body.
  uint32_t bodypos;
  // The offset of table i from the start of the body; callers take 0 as "no such table".
  int16_t slot(int i) const { return geti16(body + 2 * i); }
};

// A text led by its length byte, so 0 to 255 characters: 2, 'o', 'k' gives "ok".
std::string counted(const uint8_t* p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }

// Collects one class of messages by index. The 6-byte directory entry holds the table's position
// (0 for none) and its highest index.
void messages(const Image& im, const uint8_t* entry, bool secondary, std::map<int, std::string>& out) {
  uint32_t pos = getu32(entry);
  int16_t hi = geti16(entry + 4);
  if (pos == 0) return;
  size_t t = pos - im.bodypos;
  // hi is itself an index, so 0 means one message and a negative value none.
  for (int i = 0; i <= hi; ++i) {
    int16_t rel = geti16(im.body + t + 2 * size_t(i));
    // Offsets count from the start of this table; an index without a text is left out of the map.
    if (rel <= 0) continue;
    // Texts of the secondary tables have one more byte before the length byte.
    const uint8_t* p = im.body + t + size_t(rel) + (secondary ? 1 : 0);
    out[i] = counted(p);
  }
}

// Writes the keyword tree to st and the grammar programs to gr. Both lie in one array of 32-bit
// words: entry starts, tree header, tree keys, tree nodes and programs.
void dumpgrammar(const Image& im, std::ostringstream& st, std::ostringstream& gr) {
  int16_t o = im.slot(LT_GRAMMAR);
  // The number of words stands in the 4 bytes before the table. W counts from 1, so W(1) is the
  // word at o.
  int32_t count = geti32(im.body + o - 4);
  auto W = [&](int64_t i) { return geti32(im.body + o + 4 * size_t(i - 1)); };
  // Word 10 holds the number of entry words, not an entry, which is why the loop over entries
  // skips it. The tree header follows at e + 1.
  int32_t e = W(10);
  int64_t h = int64_t(e) + 1;
  uint32_t H = uint32_t(W(h));
  // Takes octal digit i of the header, the lowest being digit 0. Digits 3, 4, 5 and 8 form the
  // number of tree nodes: 0, 1, 2 and 3 give 64 + 16 + 3 = 83. That many keys follow the header,
  // then as many nodes.
  auto d = [&](int i) { return (H >> (3 * i)) & 7u; };
  uint32_t t = d(3) * 512 + d(4) * 64 + d(5) * 8 + d(8);
  auto K = [&](uint32_t j) { return W(h + j); };
  auto N = [&](uint32_t j) { return uint32_t(W(h + t + j)); };

  // Statements: depth first, children in their stored order.
  std::vector<std::string> path;
  // A node packs its result above bit 13, the index before its first child in bits 6 to 13 and the
  // number of children in bits 0 to 5. Start 4 with 3 children visits nodes 5, 6 and 7. path holds
  // the keywords from the root to the current node.
  auto walk = [&](auto&& self, uint32_t j) -> void {
    uint32_t node = N(j);
    // Zero means no statement ends here. Otherwise the result splits into kind, x and y: 4227 =
    // 4096 + 2 * 64 + 3 gives kind=1 x=2 y=3.
    uint32_t result = node >> 14;
    if (result != 0) {
      st << "statement";
      for (auto& w : path) st << " " << w;
      st << " : kind=" << (result >> 12) << " x=" << ((result >> 6) & 63) << " y=" << (result & 63) << "\n";
    }
    uint32_t start = (node >> 6) & 255, n = node & 63;
    for (uint32_t c = start + 1; c <= start + n; ++c) {
      // Positive keys are keyword codes; others are written as a number in angle brackets, -3 as
      // <3>.
      int32_t k = K(c);
      path.push_back(k > 0 ? keyword(uint32_t(k)) : "<" + std::to_string(-k) + ">");
      self(self, c);
      path.pop_back();
    }
  };
  if (t > 0) walk(walk, 1);

  int16_t one = im.slot(LT_ENTRY1);
  if (one != 0) gr << "entry1 " << one << "\n";
  // Entries in ascending order; each runs to the next one's start.
  std::map<int32_t, int32_t> starts;  // first word index -> entry
  // The stored value is the index before the first word, hence the + 1. The map sorts by start,
  // which the search for each entry's end below relies on.
  for (int32_t i = 1; i <= e; ++i)
    if (i != 10 && W(i) != 0) starts[W(i) + 1] = i;
  for (auto it = starts.begin(); it != starts.end(); ++it) {
    auto next = std::next(it);
    // With starts at 40 and 55 the first entry covers words 40 to 54; the last one runs through
    // word count.
    int32_t end = next == starts.end() ? count + 1 : next->first;
    gr << "\nentry " << it->second << "\n";
    for (int32_t i = it->first; i < end; ++i) {
      // 0 and 1 are the end and next marks, negative words are negated keyword codes. INT32_MIN is
      // kept out because its negation overflows. Whatever has no readable form is written as a
      // plain number, so no word is lost.
      int32_t w = W(i);
      gr << "  ";
      if (w == 0) gr << "end";
      else if (w == 1) gr << "next";
      else if (w < 0 && w != INT32_MIN && keyword(uint32_t(-w))[0] != '@') gr << "key " << keyword(uint32_t(-w));
      else if (w >= 2 && w < kGrammarWordLimit) {
        tGrammarFields f = grammardecode(w);
        gr << kGrammarKinds[f.kind];
        // Fields that are zero are left out of the line.
        if (f.place) gr << " place=" << f.place;
        if (f.f) gr << " f=" << f.f;
        if (f.n) gr << " n=" << f.n;
        if (f.p) gr << " p=" << f.p;
      } else gr << "word " << w;
      gr << "\n";
    }
  }
}

// The index is an operation's place in ops.def, so that list must stay in code order without gaps.
// Gives null for a number outside it.
const char* opname(int op) {
  static const char* names[] = {
#define OP(code, name, length) #name,
#include "lang/ops.def"
#undef OP
  };
  return op >= 0 && op < int(sizeof names / sizeof names[0]) ? names[op] : nullptr;
}

// Records of a counted keyword table: word and value bytes.
std::vector<std::pair<std::string, std::vector<uint8_t>>> keywordrecords(const uint8_t* t, const uint8_t* end) {
  // A record is a length byte counting the whole record, the word with its NUL, then the value
  // bytes. Length 6 with the word "ab" leaves 6 - 1 - 3 = 2 value bytes.
  std::vector<std::pair<std::string, std::vector<uint8_t>>> out;
  size_t count = t[0], at = 1;
  // A zero count byte means that a 16-bit count follows and the records start at byte 3; a
  // negative count is taken as none.
  if (count == 0) {
    count = size_t(geti16(t + 1) < 0 ? 0 : geti16(t + 1));
    at = 3;
  }
  for (size_t r = 0; r < count; ++r) {
    if (t + at >= end) throw Error{"a keyword table runs past the body"};
    size_t len = t[at];
    // The length byte and the word's NUL are part of the record, so 2 is the least.
    if (len < 2 || t + at + len > end) throw Error{"a keyword table record is malformed"};
    std::string w(reinterpret_cast<const char*>(t + at + 1));
    // The word and its NUL must fit inside the record, or the range of value bytes below would run
    // backwards.
    if (w.size() + 2 > len) throw Error{"a keyword table record is malformed"};
    out.push_back({w, std::vector<uint8_t>(t + at + 2 + w.size(), t + at + len)});
    at += len;
  }
  return out;
}

// The values from index from on, as decimal numbers with commas.
std::string bytes(const std::vector<uint8_t>& v, size_t from) {
  std::string s;
  for (size_t i = from; i < v.size(); ++i) s += (s.empty() ? "" : ",") + std::to_string(v[i]);
  return s;
}

// The operation's name, or its number when it has none.
std::string opword(int op) {
  const char* n = opname(op);
  return n ? n : std::to_string(op);
}

void dumptypes(const Image& im, std::ostringstream& ty, std::ostringstream& op, std::ostringstream& fn,
               std::ostringstream& em) {
  const uint8_t* end = im.body + im.size;
  // The number of value types; it stays 0 without a conversion table, and operators are then
  // refused.
  int T = 0;
  if (int16_t o = im.slot(LT_CONVERSIONS); o != 0) {
    const uint8_t* t = im.body + o;
    T = t[0];
    // The table is a count byte, T fallback bytes and T x T cells: 13 bytes for T = 3.
    if (T < 1 || t + 1 + T + T * T > end) throw Error{"the conversion table is malformed"};
    ty << "types " << T << "\n";
    for (int a = 0; a < T; ++a) ty << "fallback " << a << " " << int(t[1 + a]) << "\n";
    for (int a = 0; a < T; ++a)
      for (int b = 0; b < T; ++b) {
        // A type needs no conversion to itself, so the diagonal is not written.
        if (a == b) continue;
        // Cells are stored by row a, then column b. With T = 3, cell (1, 2) is byte 1 + 3 + 3 + 2
        // = 9.
        int c = t[1 + T + a * T + b];
        ty << "cell " << a << " " << b << " " << (c == 0 ? "ok" : c == 255 ? "via" : opword(c)) << "\n";
      }
  }
  for (bool infix : {false, true}) {
    int16_t o = im.slot(infix ? LT_INFIXOPS : LT_PREFIXOPS);
    if (o == 0) continue;
    if (T == 0) throw Error{"operators without a conversion table"};
    const uint8_t* t = im.body + o;
    // The first two bytes give the offset of the cells; the keyword records follow them.
    auto recs = keywordrecords(t + 2, end);
    int rows = 0;
    for (auto& [w, v] : recs) {
      if (v.size() != 4) throw Error{"an operator record does not hold 4 value bytes"};
      op << (infix ? "infix " : "prefix ") << w << " prec=" << int(v[0]) << " arity=" << int(v[1]);
      if (v[2]) op << " extra=" << opword(v[2]);
      op << " row=" << int(v[3]) << "\n";
      // The table does not store its number of rows, so the highest row an operator names sets it.
      rows = std::max(rows, v[3] + 1);
    }
    const uint8_t* cells = t + geti16(t);
    // Each cell takes two bytes. A prefix row has one cell per type, an infix row one for each
    // pair.
    size_t n = infix ? size_t(rows * T * T) : size_t(rows * T);
    if (cells + 2 * n > end) throw Error{"operator cells run past the body"};
    for (size_t i = 0; i < n; ++i) {
      int c0 = cells[2 * i], c1 = cells[2 * i + 1];
      // The pair 255, 0 marks a combination without an operation and is left out.
      if (c0 == 255 && c1 == 0) continue;
      int row, a, b = 0;
      if (infix) {
        // Undoes i = (row * T + right) * T + left. With T = 3, cell 14 is row 1, right 1, left 2,
        // and the left type is written first.
        row = int(i) / (T * T);
        a = int(i) / T % T;  // right
        b = int(i) % T;      // left
        op << "binary " << row << " " << b << " " << a << " ";
      } else {
        row = int(i) / T;
        a = int(i) % T;
        op << "unary " << row << " " << a << " ";
      }
      // A zero first byte asks for a conversion. For infix operators the second byte packs two
      // types, the first in the remainder: with T = 3, 5 is written as "2 1". Pairs that fit
      // neither form are kept as raw bytes.
      if (c0 == 0 && !infix && c1 < T) op << "convert " << c1;
      else if (c0 == 0 && infix && c1 < T * T) op << "convert " << c1 % T << " " << c1 / T;
      else if (c0 != 0 && c0 != 255 && c1 < T) op << opword(c0) << " " << c1;
      else op << "raw " << c0 << " " << c1;
      op << "\n";
    }
  }
  if (int16_t o = im.slot(LT_FUNCTIONS); o != 0) {
    for (auto& [w, v] : keywordrecords(im.body + o, end)) {
      // Three bytes have a fixed meaning; further ones are kept as a list.
      if (v.size() < 3) throw Error{"a function record holds fewer than 3 value bytes"};
      fn << "function " << w << " op=" << opword(v[0]) << " type=" << int(v[1]) << " form=" << int(v[2]);
      if (v.size() > 3) fn << " more=" << bytes(v, 3);
      fn << "\n";
    }
  }
  if (int16_t o = im.slot(LT_EMISSION); o != 0) {
    for (auto& [w, v] : keywordrecords(im.body + o, end)) {
      if (v.size() != 1) throw Error{"an emission record does not hold one value byte"};
      em << "emit " << w << " " << int(v[0]) << "\n";
    }
  }
}


// One template in the notation of templates.txt; end is the body's end.
std::string templatesource(int n, const uint8_t* t, const uint8_t* end) {
  auto bad = [&](const char* what) -> Error {
    return Error{"template " + std::to_string(n) + " cannot be written as source: " + what};
  };
  std::ostringstream o;
  if (t + 2 > end) throw bad("it runs past the body");
  // The offset of the argument table. The pattern starts at byte 2 and needs at least its closing
  // zero, so 3 is the least.
  int a = geti16(t);
  if (a < 3 || t + a >= end) throw bad("its argument table is not behind a pattern");
  o << "\ntemplate " << n << "\n  pattern";
  const uint8_t* p = t + 2;
  const uint8_t* pend = t + a;
  for (;;) {
    if (p >= pend) throw bad("the pattern does not end before the argument table");
    uint8_t op = *p++;
    if (op == 0) break;
    switch (op) {
      case 1: {
        // The length byte counts itself: 5 is followed by four characters. A keyword without
        // characters is refused.
        if (p >= pend || *p < 2 || p + *p > pend) throw bad("a keyword runs past the pattern");
        o << " key:" << std::string(reinterpret_cast<const char*>(p + 1), size_t(*p - 1));
        p += *p;
        break;
      }
      case 2:
        if (p >= pend) throw bad("an argument runs past the pattern");
        o << " arg:" << int(*p++);
        break;
      case 3:
        if (p + 1 >= pend) throw bad("an inline argument runs past the pattern");
        o << " inline:" << int(p[0]) << "/" << int(p[1]);
        p += 2;
        break;
      case 4: o << " |"; break;
      case 5: o << " ("; break;
      case 6: o << " )?"; break;
      case 7: o << " )*"; break;
      case 8: o << " )"; break;
      case 9: o << " )+"; break;
      default: throw bad("unknown pattern operation");
    }
  }
  // The source form has no place for spare bytes here, so they are an error.
  if (p != pend) throw bad("bytes between the pattern's end and the argument table");
  int m = *p++;
  // Room for m pairs of bytes and the two head bytes.
  if (p + 2 * m + 2 > end) throw bad("the arguments run past the body");
  o << "\n  args";
  for (int i = 0; i < m; ++i) o << " " << int(p[2 * i]) << "/" << int(p[2 * i + 1]);
  p += 2 * m;
  o << "\n  head " << int(p[0]) << " " << int(p[1]) << "\n";
  p += 2;
  for (;;) {
    if (p >= end) throw bad("the emission runs past the body");
    // Block 0 ends the template. Blocks 4 and 5 stand alone; the others have a length byte after
    // their kind.
    uint8_t block = *p++;
    if (block == 0) break;
    if (block == 4 || block == 5) {
      o << (block == 4 ? "  else\n" : "  endif\n");
      continue;
    }
    if (p >= end) throw bad("a block runs past the body");
    size_t len = *p++;
    const uint8_t* bend = p + len;
    if (bend > end) throw bad("a block runs past the body");
    if (block == 2 || block == 3) {
      o << (block == 2 ? "  if" : "  elseif");
      while (p < bend) {
        uint8_t c = *p++;
        // In a condition 0 is followed by an argument number, and 1 to 7 stand for the words of
        // the table below. Larger values would be written as "true" and read back as 7, so they
        // are refused.
        if (c == 0) {
          if (p >= bend) throw bad("a condition's argument runs past it");
          o << " has:" << int(*p++);
        } else if (c <= 7) {
          static const char* words[] = {"", "not", "and", "or", "(", ")", "false", "true"};
          o << " " << words[c];
        } else {
          throw bad("a constant true other than 7");
        }
      }
      o << "\n";
      continue;
    }
    if (block != 1 && block != 6 && block != 7) throw bad("unknown emission block");
    o << (block == 1 ? "  items" : block == 6 ? "  consume" : "  keep");
    while (p < bend) {
      uint8_t c = *p++;
      // A nonzero byte is the length of literal bytes; zero announces an item whose kind is in the
      // next byte.
      if (c > 0) {
        if (p + c > bend) throw bad("literal bytes run past their block");
        o << " bytes:";
        for (int i = 0; i < c; ++i) o << (i ? "," : "") << int(p[i]);
        p += c;
        continue;
      }
      if (p >= bend) throw bad("an item runs past its block");
      uint8_t k = *p++;
      if (k == 1 || k == 6) {
        if (p >= bend) throw bad("an item runs past its block");
        o << (k == 1 ? " arg:" : " iface:") << int(*p++);
      } else if (k == 2) o << " repeat";
      else if (k == 3) o << " endrepeat";
      else if (k == 4) o << " defno";
      else if (k == 5) o << " count";
      else if (k >= 7) o << " const:" << int(k - 7);
      else throw bad("unknown item");
    }
    o << "\n";
  }
  return o.str();
}

// Slot 29 as controls.txt (the table has been checked).
std::string controls(const Image& im) {
  const uint8_t* t = im.body + im.slot(LT_CONTROLS);
  const uint8_t* end = im.body + im.size;
  std::ostringstream o;
  o << "# Control types: `type NAME length=N` (the default record length), then\n"
    << "# its settings `setting NAME type=T offset=O [count=C]`.\n";
  int list = geti16(t + 2);
  // A missing list is replaced by an empty vector, so the loop does nothing. The bytes tested here
  // have no place in the source form, hence the error when they are not zero.
  for (auto& [name, v] : list ? keywordrecords(t + list, end) : decltype(keywordrecords(t, end)){}) {
    if (v.size() != 10 || getu16(v.data() + 4) != 0 || getu32(v.data() + 6) != 0)
      throw Error{"control type " + name + " has value bytes pakgen does not write"};
    o << "\ntype " << name << " length=" << getu16(v.data() + 2) << "\n";
    int settings = geti16(v.data());
    if (!settings) continue;
    for (auto& [sname, sv] : keywordrecords(t + settings, end)) {
      o << "setting " << sname << " type=" << geti16(sv.data()) << " offset=" << geti16(sv.data() + 2);
      // A count of 1 is the default and is not written.
      if (sv[4] != 1) o << " count=" << int(sv[4]);
      o << "\n";
    }
  }
  if (int sets = geti16(t + 4)) {
    o << "\n";
    for (auto& [name, v] : keywordrecords(t + sets, end)) {
      const char* op = v.size() == 1 ? opname(v[0]) : nullptr;
      if (!op) throw Error{"operation set " + name + " does not name an operation"};
      o << "opset " << name << " op=" << op << "\n";
    }
  }
  for (int s = 0; s < 4; ++s) {
    // The four set offsets lie at bytes 6, 8, 10 and 12; zero means the set is absent. The text
    // numbers the sets from 1.
    const int set = geti16(t + 6 + 2 * s);
    if (!set) continue;
    o << "\ntemplates set=" << s + 1 << "\n";
    for (int op = 0; op < 256; ++op) {
      // One byte leads the set, then come 256 entries of 14 bytes: operation 2 starts at set + 29.
      const uint8_t* e = t + set + 1 + 14 * op;
      const char* name = opname(op);
      // The name and length kind follow from the operation and are not written to the text. They
      // must therefore match what the operation gives, or the difference would be lost without
      // notice.
      const bool named = name && strncmp(reinterpret_cast<const char*>(e + 1), name, 7) == 0;
      if (name ? !named || e[9] != templatekind(op) : e[1] != 0 || e[9] != 0)
        throw Error{"template set " + std::to_string(s + 1) + " operation " + std::to_string(op) +
                    " has a name or length kind pakgen does not write"};
      const int text = getu16(e + 12);
      // An entry without a text gets no line, so its other values must be zero.
      if (!text) {
        if (e[10] || e[11]) throw Error{"template set entry without a template holds values"};
        continue;
      }
      o << "template " << name << " prec=" << int(e[10]) << " count=" << int(e[11]) << " "
        << quote(std::string(reinterpret_cast<const char*>(t + text + 1), t[text])) << "\n";
    }
    // The family templates are written after the second set only, when the table's first word
    // points to them.
    if (s != 1 || !geti16(t)) continue;
    const uint8_t* f = t + geti16(t) + 2;
    // A 16-bit count leads the list. Each record has 5 bytes and then its text, so a text of 12
    // characters moves f on by 17.
    for (int k = getu16(t + geti16(t)); k > 0; --k, f += 5 + f[4]) {
      if (!opname(f[0])) throw Error{"a family template names no operation"};
      o << "family " << opname(f[0]) << " " << int(f[1]) << " prec=" << int(f[2]) << " count=" << int(f[3]) << " "
        << quote(std::string(reinterpret_cast<const char*>(f + 5), f[4])) << "\n";
    }
  }
  return o.str();
}

}  // namespace

// Writes the source files into outdir, which must exist. On failure it returns false and sets why
// unless that is null; files written before the failure stay.
bool pakdumpdir(const std::vector<uint8_t>& stream, const std::string& outdir, std::string* why) {
  try {
    std::string detail;
    // Must come first: the code below follows offsets and lengths in the image, many without a
    // check of its own.
    if (!langcheckimage(stream.data(), stream.size(), &detail)) throw Error{"not a well-formed description: " + detail};
    Image im{stream.data(), stream.size(), nullptr, 0, 0};
    im.bodypos = getu32(im.s + 24);
    im.body = im.s + im.bodypos;
    im.size = getu32(im.s + 28);
    // Refused before any file is written, as the dump would leave this table out.
    if (im.slot(LT_MENUS) != 0) throw Error{"table " + std::to_string(LT_MENUS) + " has no source form yet"};
    // Unlike the other files, controls.txt is written only when the image has the table.
    if (im.slot(LT_CONTROLS) != 0) {
      if (!controltablecheck(im.body, im.size, &detail)) throw Error{detail};
      writefile(outdir, "controls.txt", controls(im));
    }

    std::ostringstream hd;
    hd << "# The description's header: format version and the work-area sizes\n"
       << "# in units of 4096 bytes (10 to 255).\n"
       << "version " << getu32(im.s) << "\n"
       << "dictionary " << int(im.s[8]) << "\ncode " << int(im.s[9]) << "\ndata " << int(im.s[10]) << "\n";
    writefile(outdir, "header.txt", hd.str());

    std::map<int, std::string> prim[5], sec[5];
    uint32_t spos = getu32(im.s + kPakSecondaryPtr), slen = getu32(im.s + kPakSecondaryPtr + 4);
    for (int c = 1; c <= 4; ++c) {
      messages(im, im.body + kPakPrimaryDir + 6 * c, false, prim[c]);
      // A secondary table may be absent or have a shorter directory, so an entry is read only if
      // all its 6 bytes lie inside.
      if (spos && kPakSecondaryDir + 6u * uint32_t(c) + 6 <= slen)
        messages(im, im.s + spos + kPakSecondaryDir + 6 * c, true, sec[c]);
    }
    // Merges the classes into one list sorted by number. Each base is the number of index 0: index
    // 4 of prim[MC_RUN] is message 505.
    std::map<int, std::string> all;
    for (auto& [i, t] : prim[MC_COMPILE]) all[101 + i] = t;
    for (auto& [i, t] : sec[MC_RUN]) all[301 + i] = t;
    for (auto& [i, t] : prim[MC_RUN]) all[501 + i] = t;
    for (auto& [i, t] : sec[MC_COMPILE]) all[601 + i] = t;
    for (auto& [i, t] : prim[MC_FILE]) all[701 + i] = t;
    std::ostringstream ms;
    ms << "# Message texts by number.\n";
    for (auto& [n, t] : all) ms << n << " " << plain(t) << "\n";
    writefile(outdir, "messages.txt", ms.str());
    std::ostringstream io;
    io << "# Texts of the I/O status values.\n";
    for (auto& [i, t] : prim[MC_IOSTATUS]) io << i + 1 << " " << plain(t) << "\n";
    writefile(outdir, "iostatus.txt", io.str());

    std::ostringstream tx;
    tx << "# Interpreter texts by number.\n";
    if (int16_t t = im.slot(LT_TEXTS); t != 0) {
      const uint8_t* tab = im.body + t;
      // This table stores no count. Its offsets end where the first text begins, so each offset
      // read can lower the limit: when the lowest is 6, the table holds three offsets.
      size_t lowest = im.size - size_t(t);
      size_t count = 0;
      while (2 * count + 2 <= lowest) {
        size_t off = size_t(geti16(tab + 2 * count));
        if (off < lowest) lowest = off;
        ++count;
      }
      for (size_t n = 1; n <= count; ++n) {
        const uint8_t* p = tab + geti16(tab + 2 * (n - 1));
        std::string line = std::to_string(n);
        // 255 leads a list of alternatives, each a number byte, a length byte and its text, closed
        // by a zero. The ordinary text follows them.
        if (*p == 255) {
          ++p;
          while (*p != 0) {
            line += " " + std::to_string(p[0]) + ":" + quote(std::string(reinterpret_cast<const char*>(p + 2), p[1]));
            p += 2 + p[1];
          }
          ++p;
        } else if (p[0] == 0 && n != count) {
          continue;
        }
        tx << line << " " << quote(counted(p)) << "\n";
      }
    }
    writefile(outdir, "texts.txt", tx.str());

    std::ostringstream pr;
    pr << "# Prompts by number.\n";
    if (int16_t t = im.slot(LT_PROMPTS); t != 0) {
      const uint8_t* tab = im.body + t;
      int16_t count = geti16(tab);
      for (int n = 1; n <= count; ++n) {
        // The count takes the first word, so the offset of prompt n is word n.
        const uint8_t* p = tab + geti16(tab + 2 * n);
        // The last prompt is written even when empty, so the count can be rebuilt.
        if (p[0] == 0 && n != count) continue;
        pr << n << " " << quote(counted(p)) << "\n";
      }
    }
    writefile(outdir, "prompts.txt", pr.str());

    std::ostringstream st, gr;
    st << "# Statement keyword tree.\n";
    gr << "# Grammar programs.\n";
    if (im.slot(LT_GRAMMAR) != 0) dumpgrammar(im, st, gr);
    std::ostringstream ty, op, fn, em;
    ty << "# Value types and conversions.\n";
    op << "# Prefix and infix operators and their cells.\n";
    fn << "# Intrinsic functions.\n";
    em << "# Emission keywords.\n";
    dumptypes(im, ty, op, fn, em);
    writefile(outdir, "types.txt", ty.str());
    writefile(outdir, "operators.txt", op.str());
    writefile(outdir, "functions.txt", fn.str());
    writefile(outdir, "emission.txt", em.str());
    std::ostringstream tp;
    tp << "# Syntax templates.\n";
    if (int16_t base = im.slot(LT_TEMPLATES), index = im.slot(LT_TEMPLATEINDEX); base != 0 && index != 0) {
      // The number of templates stands in the two bytes before the index.
      int count = geti16(im.body + index - 2);
      for (int n = 0; n < count; ++n) {
        int16_t rel = geti16(im.body + index + 2 * n);
        if (rel == 0) continue;  // the shared empty template
        tp << templatesource(n, im.body + base + rel, im.body + im.size);
      }
    }
    writefile(outdir, "templates.txt", tp.str());

    std::ostringstream pl;
    pl << "# Plot devices.\n";
    auto inbody = [&](uint32_t pos, size_t n) {
      // The tests go from left to right: pos is compared first so that the unsigned subtraction
      // cannot wrap, and n is compared with what is left so that no sum can overflow.
      if (pos < im.bodypos || pos - im.bodypos > im.size || n > im.size - (pos - im.bodypos))
        throw Error{"a plot device lies outside the body"};
      return im.body + (pos - im.bodypos);
    };
    // The devices form a chain: each 14-byte record starts with the offset of the next, and 0 ends
    // it. guard stops a chain that leads back into itself.
    for (int16_t e = im.slot(LT_PLOTLIST), guard = 0; e != 0; e = geti16(im.body + e)) {
      if (e < 0 || size_t(e) + 14 > im.size || ++guard > 1000) throw Error{"the plot device list is malformed"};
      uint32_t code = getu32(im.body + e + 2);
      int16_t len = geti16(im.body + e + 8);
      if (len < 0) throw Error{"the plot device list is malformed"};
      const uint8_t* p = inbody(getu32(im.body + e + 10), size_t(len));
      pl << "device " << keyword(code) << " " << quote(std::string(reinterpret_cast<const char*>(p), size_t(len))) << "\n";
    }
    if (int16_t t = im.slot(LT_PLOTDEVICE); t != 0) {
      if (size_t(t) + 8 > im.size) throw Error{"the plot device table is malformed"};
      // The device table points to a record of which 255 bytes must lie in the body; the device's
      // code is at byte 2.
      const uint8_t* r = inbody(getu32(im.body + t + 4), 255);
      pl << "current " << keyword(getu32(r + 2)) << "\n";
    }
    writefile(outdir, "plot.txt", pl.str());
    writefile(outdir, "statements.txt", st.str());
    writefile(outdir, "grammars.txt", gr.str());
    return true;
  } catch (const Error& e) {
    if (why) *why = e.text;
    return false;
  }
}

}  // namespace vendrika
