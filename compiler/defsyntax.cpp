/*
 * Compiles the readable definition of a statement's syntax into one byte string. defsyntax drives
 * the work: the pattern is read first and numbers the arguments in order of appearance, then the
 * where:, emissions: and errors: sections look those numbers up. Compiler holds the argument list
 * and output they share, while Reader hands it characters and fetches further lines on request.
 * The result is a 2-byte offset, the pattern, the argument descriptors, the emission part and the
 * error part. A failing step sets the message number and returns false, which ends the
 * compilation.
 */
#include "compiler/defsyntax.h"

#include <cctype>
#include <cstring>

#include "compiler/compstate.h"
#include "compiler/langdesc.h"
#include "compiler/modarea.h"
#include "interp/workarea.h"
#include "runtime/arena.h"

namespace vendrika {

namespace {

struct NameType {
  const char* name;
  int32_t value;
};
const NameType kClasses[] = {{"identifier", 0}, {"set", 1},     {"variable", 2}, {"worksheet", 3},
                             {"procedure", 5},  {"file", 6},    {"control", 9},  {"window", 10},
                             {"indirect", 11},  {"screen", 13}, {"bitmap", 14},  {"dataset", 17}};
const NameType kTypes[] = {{"void", 0}, {"string", 1}, {"integer", 2}, {"short", 3}, {"double", 4},
                           {"code", 5}, {"date", 6},   {"money", 7},   {"logical", 8}, {"handle", 9}};

// Compares exactly, so callers pass the word in lower case. A miss gives -1 because 0 is a real
// value in both tables ("identifier" and "void").
int32_t lookup(const NameType* t, size_t n, const std::string& w) {
  for (size_t i = 0; i < n; ++i)
    if (w == t[i].name) return t[i].value;
  return -1;
}
int32_t classof(const std::string& w) { return lookup(kClasses, std::size(kClasses), w); }
int32_t typeof_(const std::string& w) { return lookup(kTypes, std::size(kTypes), w); }

std::string lower(std::string s) {
  // The cast keeps a negative char from reaching tolower, which the C library does not allow.
  for (char& c : s) c = char(std::tolower(uint8_t(c)));
  return s;
}

// A character reader over the definition's lines.
struct Reader {
  std::string line;
  size_t pos = 0;
  // Points to the caller's function, which has to outlive the reader.
  const tDefLines* more;

  void blanks() {
    while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
  }
  bool atend() {
    blanks();
    return pos >= line.size();
  }
  // Gives 0 at the end of the line without going on to the next one, so item lists and conditions
  // must close on the line they began.
  char peek() {
    blanks();
    return pos < line.size() ? line[pos] : 0;
  }
  // When there is no further line, or the function object is empty, the old line and position stay
  // as they were.
  bool next() {
    std::string l;
    if (!*more || !(*more)(l)) return false;
    // Text with CR LF line ends would otherwise leave a stray character that atend() does not
    // skip.
    if (!l.empty() && l.back() == '\r') l.pop_back();
    line = l;
    pos = 0;
    return true;
  }
  // A word of letters, digits and '_' (as the pattern's words are read).
  std::string word() {
    // A colon belongs to the word, so "where:" comes back whole. For the same reason an argument
    // name needs a blank before ":=".
    blanks();
    size_t a = pos;
    while (pos < line.size() && (std::isalnum(uint8_t(line[pos])) || line[pos] == '_' || line[pos] == ':')) ++pos;
    return line.substr(a, pos - a);
  }
  bool take(char c) {
    if (peek() != c) return false;
    ++pos;
    return true;
  }
  bool take(const char* s) {
    blanks();
    size_t n = std::strlen(s);
    // compare() clips at the end of the line, so a remainder shorter than s is simply unequal.
    if (line.compare(pos, n, s) != 0) return false;
    pos += n;
    return true;
  }
};

struct Compiler {
  Reader r;
  // The argument at index i has the number i + 1, which leaves 0 free to mean "no such argument".
  std::vector<std::string> args;
  std::vector<uint8_t> out;

  bool fail(int32_t n) {
    setmsg(n);
    return false;
  }
  // A name seen before gets its old number again, so a word repeated in the pattern stands for one
  // argument.
  int32_t argno(const std::string& name, bool add) {
    for (size_t i = 0; i < args.size(); ++i)
      if (args[i] == name) return int32_t(i + 1);
    // Numbers and the count are stored in single bytes, hence the limit of 255.
    if (!add || args.size() >= 255) return 0;
    args.push_back(name);
    return int32_t(args.size());
  }
  void keyword(const std::string& text) {
    out.push_back(1);
    // The length byte is one more than the text: "to" becomes 1, 3, 't', 'o'. quoted() stops at
    // 254 characters, so it still fits a byte.
    out.push_back(uint8_t(text.size() + 1));
    for (char c : text) out.push_back(uint8_t(std::tolower(uint8_t(c))));
  }
  // The text up to the closing quote q, with backslash escapes.
  bool quoted(char q, std::string* text) {
    // The caller has already taken the opening quote. The text must close on the same line.
    while (r.pos < r.line.size() && r.line[r.pos] != q) {
      // The character behind a backslash is taken as it is, so an escaped quote does not end the
      // text.
      if (r.line[r.pos] == '\\' && r.pos + 1 < r.line.size()) ++r.pos;
      *text += r.line[r.pos++];
    }
    if (r.pos >= r.line.size()) return false;
    ++r.pos;
    return text->size() < 255;
  }

  // Reads on over as many lines as needed until a '.' outside all groups. Whatever follows that
  // '.' on its line is ignored, because defsyntax then fetches a new line.
  bool pattern() {
    int32_t depth = 0;
    for (;;) {
      r.blanks();
      // A ';' turns the rest of the line into a comment.
      if (r.pos >= r.line.size() || r.line[r.pos] == ';') {
        if (!r.next()) return fail(kErrDefGroupsOpen);
        continue;
      }
      char c = r.line[r.pos++];
      switch (c) {
        case '.':
          if (depth) return fail(kErrDefGroupsOpen);
          out.push_back(0);
          return true;
        case '"': {
          std::string t;
          if (!quoted('"', &t)) return fail(kErrDefPatternWord);
          keyword(t);
          break;
        }
        case '\'': {
          std::string t;
          // A single-quoted word is both a keyword and an argument named after it, so it may not
          // be empty. 'to' as the first argument gives 1, 3, 't', 'o', 2, 1.
          if (!quoted('\'', &t) || t.empty()) return fail(kErrDefPatternWord);
          keyword(t);
          out.push_back(2);
          out.push_back(uint8_t(argno(lower(t), true)));
          break;
        }
        case '|': out.push_back(4); break;
        case '[': case '{': case '(':
          if (++depth > kDefGroupDepth) return fail(kErrDefTooDeep);
          out.push_back(5);
          break;
        case ']': case '}': case ')': {
          if (--depth < 0) return fail(kErrDefNoGroup);
          // The dots must touch the bracket; after a blank, the first one would be read as the end
          // of the pattern. "[x]..." with x as argument 1 gives 5, 2, 1, 7.
          bool dots = r.line.compare(r.pos, 3, "...") == 0;
          if (dots) r.pos += 3;
          if (c == ']') out.push_back(dots ? 7 : 6);
          else if (c == '}') out.push_back(7);
          else out.push_back(dots ? 9 : 8);
          break;
        }
        case '*':
          out.insert(out.end(), {3, 7, 100, 0});
          break;
        default: {
          if (!std::islower(uint8_t(c))) return fail(kErrDefPatternWord);
          // Steps back so that the loop below collects the first letter too. Argument names must
          // begin with a lower-case letter.
          --r.pos;
          std::string w;
          while (r.pos < r.line.size() && (std::isalnum(uint8_t(r.line[r.pos])) || r.line[r.pos] == '_'))
            w += r.line[r.pos++];
          out.push_back(2);
          out.push_back(uint8_t(argno(w, true)));
        }
      }
    }
  }

  // One where: form into the descriptor at d.
  bool where(size_t d) {
    // A descriptor is a kind byte and a 16-bit parameter, low byte first. "nameof date" gives 1,
    // 6, 0 and a plain "integer" gives 5, 2, 0.
    std::string w = lower(r.word());
    int32_t kind, param;
    if (int32_t cls = classof(w); cls >= 0) {
      kind = 6;
      param = cls;
      // What stands in the parentheses replaces the class's own number: "control" gives 6, 9, 0,
      // but "control(300)" gives 6, 44, 1 and "set(integer)" gives 6, 2, 0.
      if (r.take('(')) {
        std::string t = r.word();
        if (!t.empty() && std::isdigit(uint8_t(t[0]))) param = std::atoi(t.c_str());
        else if (typeof_(lower(t)) >= 0) param = typeof_(lower(t));
        else return fail(kErrDefUnknownWord);
        if (!r.take(')')) return fail(kErrDefCondParen);
      }
    } else if (w == "nameof") {
      int32_t t = typeof_(lower(r.word()));
      if (t < 0) return fail(kErrDefUnknownWord);
      kind = 1;
      param = t;
    } else if (typeof_(w) >= 0) {
      kind = 5;
      param = typeof_(w);
    } else if (uint32_t h = curmodules ? findresource(kHeadTypes, w) : 0) {
      // Resource names are tried last, so a class or type word hides a resource of the same name.
      kind = 4;
      param = int32_t(h);
    } else {
      return fail(kErrDefForm);
    }
    out[d] = uint8_t(kind);
    out[d + 1] = uint8_t(param);
    out[d + 2] = uint8_t(param >> 8);
    return true;
  }

  void literal(const uint8_t* b, int n, std::vector<uint8_t>& v) {
    // The length is 1, 2 or 4 here and so never 0, which lets a leading 0 mark the special items
    // that items() writes.
    v.push_back(uint8_t(n));
    v.insert(v.end(), b, b + n);
  }

  // A parenthesised item list into v.
  bool items(std::vector<uint8_t>& v) {
    // The outer parentheses are not written; a nested list is enclosed in 0, 2 and 0, 3 by the
    // recursion below.
    if (!r.take('(')) return fail(kErrDefItemsParen);
    for (;;) {
      char c = r.peek();
      if (c == 0) return fail(kErrDefItemsParen);
      if (c == ')') {
        ++r.pos;
        return true;
      }
      // Commas are mere separators and may be left out or repeated.
      if (c == ',') {
        ++r.pos;
        continue;
      }
      if (c == '(') {
        v.insert(v.end(), {0, 2});
        if (!items(v)) return false;
        v.insert(v.end(), {0, 3});
        continue;
      }
      if (std::isdigit(uint8_t(c)) || c == '-') {
        size_t a = r.pos;
        if (c == '-') ++r.pos;
        while (r.pos < r.line.size() && std::isdigit(uint8_t(r.line[r.pos]))) ++r.pos;
        long n = std::strtol(r.line.substr(a, r.pos - a).c_str(), nullptr, 10);
        uint8_t b[4];
        putu32(b, uint32_t(n));
        // The suffix must follow the digits directly. A plain 7 is stored as length 2 and two
        // bytes, 7L as length 4 and all four.
        if (r.pos < r.line.size() && r.line[r.pos] == 'L') {
          ++r.pos;
          literal(b, 4, v);
        } else {
          literal(b, 2, v);
        }
        continue;
      }
      std::string w = r.word();
      std::string lw = lower(w);
      if (w.empty()) return fail(kErrDefUnknownWord);
      // Argument names are tried before the built-in words, so an argument called "byte" hides
      // byte(...).
      if (int32_t n = argno(w, false)) {
        v.insert(v.end(), {0, 1, uint8_t(n)});
      } else if (lw == "byte") {
        if (!r.take('(')) return fail(kErrDefByteOpen);
        std::string t = r.word();
        if (t.empty() || !std::isdigit(uint8_t(t[0]))) return fail(kErrDefByteInt);
        if (!r.take(')')) return fail(kErrDefByteClose);
        uint8_t b = uint8_t(std::atoi(t.c_str()));
        literal(&b, 1, v);
      } else if (lw == "dc") {
        if (!r.take('(')) return fail(kErrDefDcOpen);
        if (r.pos >= r.line.size()) return fail(kErrDefDcClose);
        // Takes the character right behind the parenthesis, even a blank or ')', and adds a zero
        // byte: dc(A) becomes 2, 65, 0.
        uint8_t b[2] = {uint8_t(r.line[r.pos++]), 0};
        if (!r.take(')')) return fail(kErrDefDcClose);
        literal(b, 2, v);
      } else if (lw == "family") {
        // The interface's family operation (its operation set) and member n.
        if (!r.take('(')) return fail(kErrDefByteOpen);
        std::string t = r.word();
        if (t.empty() || !std::isdigit(uint8_t(t[0])) || std::atoi(t.c_str()) > 255) return fail(kErrDefByteInt);
        if (!r.take(')')) return fail(kErrDefByteClose);
        v.insert(v.end(), {0, 6, uint8_t(std::atoi(t.c_str()))});
      } else if (lw == "jobcode") {
        v.insert(v.end(), {0, 4});
      } else if (lw == "listcount") {
        v.insert(v.end(), {0, 5});
      } else if (typeof_(lw) >= 0) {
        // A type word stands for its number as a two-byte value: "date" becomes 2, 6, 0.
        uint8_t b[2] = {uint8_t(typeof_(lw)), 0};
        literal(b, 2, v);
      } else if (int32_t off = langbody ? tablefind(langtable(9), lw) : 0) {
        uint8_t b = langtable(9)[off];
        literal(&b, 1, v);
      } else {
        return fail(kErrDefUnknownWord);
      }
    }
  }

  // Translates symbol by symbol without checking how operators and names alternate. With a as 1
  // and b as 2, "(a & !b)" becomes 0, 1, 2, 1, 0, 2.
  bool condition(std::vector<uint8_t>& v) {
    if (!r.take('(')) return fail(kErrDefCondParen);
    for (int32_t depth = 1;;) {
      char c = r.peek();
      if (c == 0) return fail(kErrDefCondParen);
      ++r.pos;
      if (c == ')') {
        // The outermost ')' ends the condition unwritten, as block() stores the length.
        if (--depth == 0) return true;
        v.push_back(5);
      } else if (c == '(') {
        ++depth;
        v.push_back(4);
      } else if (c == '!') {
        v.push_back(1);
      } else if (c == '&') {
        v.push_back(2);
      } else if (c == '|') {
        v.push_back(3);
      } else {
        --r.pos;
        int32_t n = argno(r.word(), false);
        if (!n) return fail(kErrDefCondWord);
        v.insert(v.end(), {0, uint8_t(n)});
      }
    }
  }

  bool block(uint8_t type, const std::vector<uint8_t>& body, std::vector<uint8_t>& part) {
    // The length of a block is one byte.
    if (body.size() > 255) return fail(kErrDefEmitTail);
    part.push_back(type);
    part.push_back(uint8_t(body.size()));
    part.insert(part.end(), body.begin(), body.end());
    return true;
  }

  // The emission section; *next gets the line that ended it.
  bool emissions(std::vector<uint8_t>& part, std::string* ender) {
    // Is 1 while an if with its items on the same line still lacks its closing 5, otherwise 0.
    // Such an if takes no endif of its own.
    int32_t implied = 0;
    while (r.next()) {
      std::string k = lower(r.word());
      if (k.empty() && r.atend()) continue;
      // Tested after blank lines are skipped, so they do not close the if; an elseif or else keeps
      // it open. With a, b, c as 1, 2, 3, "if (a) emit(b)" followed by "emit(c)" gives 2, 2, 0, 1,
      // then 1, 3, 0, 1, 2, then 5, then 1, 3, 0, 1, 3.
      if (implied && k != "elseif" && k != "else") {
        part.push_back(5);
        --implied;
      }
      if (k == "end" || k == "errors:") {
        *ender = k;
        return true;
      }
      std::vector<uint8_t> body;
      if (k == "emit" || k == "repeat" || k == "ignore") {
        if (!items(body)) return false;
        if (!block(k == "emit" ? 1 : k == "repeat" ? 7 : 6, body, part)) return false;
      } else if (k == "if" || k == "elseif") {
        if (!condition(body)) return false;
        if (!block(k == "if" ? 2 : 3, body, part)) return false;
      } else if (k == "else") {
        part.push_back(4);
      } else if (k == "endif") {
        part.push_back(5);
        continue;
      } else {
        return fail(kErrDefEmitKeyword);
      }
      if (k == "if" || k == "elseif" || k == "else") {
        // Nothing behind the condition means the long form, which stays open until an endif line.
        if (r.atend()) continue;
        // An item block on the same line: the if closes by itself.
        std::string e = lower(r.word());
        std::vector<uint8_t> items_;
        if ((e != "emit" && e != "repeat" && e != "ignore") || !items(items_)) return fail(kErrDefEmitTail);
        if (!block(e == "emit" ? 1 : e == "repeat" ? 7 : 6, items_, part)) return false;
        if (k == "if") ++implied;
      }
      if (!r.atend()) return fail(kErrDefEmitTail);
    }
    return fail(kErrDefSection);
  }

  bool errors(std::vector<uint8_t>& part) {
    while (r.next()) {
      // Kept as written because argument names are matched with their case, while "end" is
      // accepted in either.
      std::string w = r.word();
      if (lower(w) == "end") return true;
      if (w.empty() && r.atend()) continue;
      int32_t n = argno(w, false);
      if (!n) return fail(kErrDefErrName);
      // Without parentheses both numbers are 0. Inside them a blank, not a comma, separates the
      // two.
      int32_t a = 0, b = 0;
      if (r.take('(')) {
        std::string x = r.word();
        if (x.empty() || !std::isdigit(uint8_t(x[0]))) return fail(kErrDefErrFirst);
        std::string y = r.word();
        if (y.empty() || !std::isdigit(uint8_t(y[0]))) return fail(kErrDefErrSecond);
        if (!r.take(')')) return fail(kErrDefErrClose);
        a = std::atoi(x.c_str());
        b = std::atoi(y.c_str());
      }
      std::string text;
      if (!r.take('"') || !quoted('"', &text)) return fail(kErrDefErrName);
      // For argument 2, the line with (3 5) and the text "bad" gives 2, 3, 5, 3, 'b', 'a', 'd'.
      part.insert(part.end(), {uint8_t(n), uint8_t(a), uint8_t(b), uint8_t(text.size())});
      part.insert(part.end(), text.begin(), text.end());
    }
    return fail(kErrDefSection);
  }
};

void put16(std::vector<uint8_t>& v, size_t at, size_t n) {
  // Writes the low byte first into two bytes that the caller has already reserved.
  v[at] = uint8_t(n);
  v[at + 1] = uint8_t(n >> 8);
}

}  // namespace

bool defsyntax(const std::string& first, const tDefLines& more, tDefSyntax* result) {
  Compiler c;
  c.r.line = first;
  c.r.more = &more;
  // Reserves the offset of the descriptors, known once the pattern has been compiled.
  c.out = {0, 0};
  if (!c.r.atend()) {
    if (!c.pattern()) return false;
  }
  // Without a pattern the offset is 2: the count byte 0 there ends the empty pattern.
  put16(c.out, 0, c.out.size());
  // The argument list is final from here on, since the later sections look names up without adding
  // any.
  size_t desc = c.out.size();
  c.out.push_back(uint8_t(c.args.size()));
  // An argument without a where: line keeps this default: kind 5 with parameter 0, the same as
  // "void".
  for (size_t i = 0; i < c.args.size(); ++i) c.out.insert(c.out.end(), {5, 0, 0});
  std::vector<uint8_t> emission, errs;
  bool haveerrors = false, done = false;
  while (!done) {
    if (!c.r.next()) return c.fail(kErrDefSection);
    std::string k = lower(c.r.word());
    if (k.empty() && c.r.atend()) continue;
    if (k == "end") break;
    if (k == "where:") {
      // Lines while their first word is an argument name.
      for (;;) {
        if (!c.r.next()) return c.fail(kErrDefSection);
        size_t save = c.r.pos;
        std::string w = c.r.word();
        int32_t n = c.args.empty() ? 0 : c.argno(w, false);
        if (!n) {
          // Goes back so that the word is read again below as a section keyword.
          c.r.pos = save;
          break;
        }
        if (!c.r.take(":=")) return c.fail(kErrDefAssign);
        // Skips the count byte and the earlier descriptors: with desc 10, argument 2 is at 10 + 1
        // + 3 = 14.
        if (!c.where(desc + 1 + size_t(n - 1) * 3)) return false;
      }
      // The line that ended the where: section is a section keyword.
      k = lower(c.r.word());
      if (k == "end") break;
    }
    if (k == "emissions:") {
      std::string ender;
      if (!c.emissions(emission, &ender)) return false;
      if (ender == "end") break;
      // The errors: line has been read already, so it is passed on to the next test instead of
      // fetching a line.
      k = ender;
    }
    if (k == "errors:") {
      if (!c.errors(errs)) return false;
      haveerrors = true;
      break;
    }
    if (k != "where:" && k != "emissions:") return c.fail(kErrDefSection);
  }
  // The emission part: its length, the blocks and a 0.
  emission.push_back(0);
  size_t at = c.out.size();
  c.out.insert(c.out.end(), {0, 0});
  c.out.insert(c.out.end(), emission.begin(), emission.end());
  put16(c.out, at, emission.size());
  at = c.out.size();
  c.out.insert(c.out.end(), {0, 0});
  if (haveerrors) {
    c.out.insert(c.out.end(), errs.begin(), errs.end());
    put16(c.out, at, errs.size());
  }
  // The result is touched only after everything has compiled; a failure leaves the caller's object
  // as it was.
  result->bytes = std::move(c.out);
  // The names: a keyword table whose value byte is the argument's number.
  result->names = {uint8_t(c.args.size())};
  for (size_t i = 0; i < c.args.size(); ++i) {
    const std::string& n = c.args[i];
    // The length counts itself, the text, the 0 and the number: "to" as argument 1 becomes 5, 't',
    // 'o', 0, 1.
    result->names.push_back(uint8_t(n.size() + 3));
    result->names.insert(result->names.end(), n.begin(), n.end());
    result->names.push_back(0);
    result->names.push_back(uint8_t(i + 1));
  }
  return true;
}

}  // namespace vendrika
