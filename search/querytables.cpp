// The two transition tables of the token scanners, written as rows of
// (state, character set, next value). Values: 1-32 the next state, 0 an
// error, 81-91 the end of an operator token (codes -1 to -11, the character
// not consumed), 99 the end of a plain token (the character not consumed).
#include "search/query.h"

#include <cctype>
#include <cstring>
#include <initializer_list>

namespace vendrika {
namespace {

struct Rule {
  int state;
  const char* set;  // characters; the markers below stand for classes
  int next;
};

// Class markers inside a set (bytes that never occur in a rule literally).
constexpr char kW = '\x01';     // letters, digits and '_': a word is the same on pages and in queries
constexpr char kNul = '\x02';   // NUL
constexpr char kDel = '\x03';   // DEL
constexpr char kE = '\x04';     // query word enders
constexpr char kK = '\x05';     // keyword enders
constexpr char kP = '\x06';     // document: punctuation and white space
constexpr char kQ = '\x07';     // document: P without blank, quote, apostrophe, ')'
constexpr char kPrint = '\x0e';  // every printable character (32..126)
constexpr char kDigit = '\x0f';  // digits
constexpr char kLetter = '\x10';  // letters

// Characters that a set names, with "other" letters excluded later.
void expand(const char* set, bool doc, bool out[128]) {
  auto put = [&](int c) {
    if (c >= 0 && c < 128) out[c] = true;
  };
  for (const char* p = set; *p; ++p) {
    switch (*p) {
      case kW:
        for (int c = 0; c < 128; ++c)
          if (std::isalnum(c) || c == '_') put(c);
        break;
      case kNul: put(0); break;
      case kDel: put(127); break;
      case kE:
        for (char c : std::string_view(" \t\"')-,.")) put(c);
        break;
      case kK:
        if (!doc) {
          for (char c : std::string_view("\t \"(")) put(c);
        } else {  // P without ')' and with '('
          bool p2[128] = {};
          expand("\x06", true, p2);
          for (int c = 0; c < 128; ++c)
            if (p2[c] && c != ')') put(c);
          put('(');
        }
        break;
      case kP:
        put('\t'), put('\n'), put('\r');
        for (int c = 32; c < 127; ++c)
          if (!std::isalnum(c) && c != '_' && c != '(' && c != '*') put(c);
        break;
      case kQ: {
        bool p2[128] = {};
        expand("\x06", true, p2);
        for (int c = 0; c < 128; ++c)
          if (p2[c] && c != ' ' && c != '"' && c != '\'' && c != ')') put(c);
        break;
      }
      case kPrint:
        for (int c = 32; c < 127; ++c) put(c);
        break;
      case kDigit:
        for (int c = '0'; c <= '9'; ++c) put(c);
        break;
      case kLetter:
        for (int c = 0; c < 128; ++c)
          if (std::isalpha(c)) put(c);
        break;
      default: put((unsigned char)*p);
    }
  }
}

// Rules apply in order; a later rule never overwrites an entry set by an
// earlier one, so "other W" is written as W after the specific letters.
void build(uint8_t* tab, int states, int rows, std::initializer_list<Rule> rules, bool doc) {
  std::memset(tab, 0, size_t(states) * rows);
  for (const Rule& r : rules) {
    bool chars[128] = {};
    expand(r.set, doc, chars);
    for (int c = 0; c < rows; ++c) {
      uint8_t& e = tab[size_t(r.state) * rows + c];
      if (chars[c] && e == 0) e = uint8_t(r.next);
    }
  }
}

const char kP5[] = "',-._";  // '_' opens no word, as on pages

struct Tables {
  uint8_t query[kQueryStates * kQueryRows];
  uint8_t doc[kDocStates * kDocRows];
  Tables() {
    const char W[] = {kW, 0}, E[] = {kE, 0}, K[] = {kK, 0}, NDE[] = {kNul, kDel, kE, 0};
    const char P[] = {kP, 0}, Q[] = {kQ, 0}, NP[] = {kNul, kP, 0}, DIG[] = {kDigit, 0};
    const char LET_[] = {kLetter, '_', 0};
    const char K2[] = {kK, 0};
    build(query, kQueryStates, kQueryRows,
          {
              {0, "\x02\x03", 99}, {0, "\"", 24}, {0, kP5, 31}, {0, "(", 26}, {0, ")", 27}, {0, "Aa", 6},
              {0, "Bb", 12}, {0, "Nn", 1}, {0, "Oo", 4}, {0, W, 23},
              {1, "Oo", 2}, {1, "Ee", 9}, {1, W, 28}, {1, kP5, 99},
              {2, "Tt", 3}, {2, W, 29}, {2, E, 99},
              {3, K, 81}, {3, W, 29}, {3, "*", 30}, {3, kP5, 99},
              {4, "Rr", 5}, {4, "Tt", 29}, {4, W, 28}, {4, kP5, 99},
              {5, K, 82}, {5, W, 29}, {5, kP5, 99},
              {6, "Nn", 7}, {6, "Ff", 18}, {6, W, 28}, {6, kP5, 99},
              {7, "Dd", 8}, {7, W, 29}, {7, E, 99},
              {8, K, 83}, {8, W, 29}, {8, "*", 30}, {8, kP5, 99},
              {9, "Aa", 10}, {9, W, 29}, {9, kP5, 99},
              {10, "Rr", 11}, {10, W, 29}, {10, "*", 30}, {10, E, 99},
              {11, K, 84}, {11, W, 29}, {11, "*", 30}, {11, kP5, 99},
              {12, "Ee", 13}, {12, W, 28}, {12, kP5, 99},
              {13, "Ff", 14}, {13, W, 29}, {13, E, 99},
              {14, "Oo", 15}, {14, W, 29}, {14, E, 99}, {14, "*", 30},
              {15, "Rr", 16}, {15, W, 29}, {15, E, 99}, {15, "*", 30},
              {16, "Ee", 17}, {16, W, 29}, {16, E, 99}, {16, "*", 30},
              {17, K, 85}, {17, W, 29}, {17, "*", 30}, {17, kP5, 99},
              {18, "Tt", 19}, {18, W, 29}, {18, kP5, 99},
              {19, "Ee", 20}, {19, W, 29}, {19, "*", 30}, {19, E, 99},
              {20, "Rr", 21}, {20, W, 29}, {20, "*", 30}, {20, E, 99},
              {21, K, 86}, {21, W, 29}, {21, "*", 30}, {21, kP5, 99},
              {23, W, 28}, {23, NDE, 99},
              {28, W, 29}, {28, NDE, 99},
              {29, W, 29}, {29, "*", 30}, {29, NDE, 99},
              {30, "\x02\x03\t \")", 99},
              {24, "\x02\x03\t ')-,._", 99}, {24, W, 99},
              {26, " \t\"'(,-._", 90}, {26, W, 90},
              {27, "\x02\x03 \t)AaBbNnOo", 91},
              {31, "\x02\t \"')-,._", 99}, {31, W, 99},
          },
          false);

    build(doc, kDocStates, kDocRows,
          {
              {0, "\x02", 99}, {0, "Aa", 6}, {0, "Bb", 12}, {0, "Nn", 1}, {0, "Oo", 4}, {0, LET_, 23},
              {0, DIG, 22}, {0, "(", 26}, {0, ")", 27}, {0, "<", 31},
              {1, "Oo", 2}, {1, "Ee", 9}, {1, W, 28},
              {2, "Tt", 3}, {2, W, 29}, {2, P, 99},
              {3, W, 29}, {3, "*", 30}, {3, K2, 81},
              {4, "Rr", 5}, {4, "Tt", 29}, {4, W, 28},
              {5, W, 29}, {5, K2, 82},
              {6, "Nn", 7}, {6, "Ff", 18}, {6, W, 28},
              {7, "Dd", 8}, {7, W, 29}, {7, P, 99},
              {8, W, 29}, {8, "*", 30}, {8, K2, 83},
              {9, "Aa", 10}, {9, W, 29},
              {10, "Rr", 11}, {10, W, 29}, {10, "*", 30}, {10, P, 99},
              {11, W, 29}, {11, "*", 30}, {11, K2, 84},
              {12, "Ee", 13}, {12, W, 28},
              {13, "Ff", 14}, {13, W, 29}, {13, P, 99},
              {14, "Oo", 15}, {14, W, 29}, {14, "*", 30}, {14, P, 99},
              {15, "Rr", 16}, {15, W, 29}, {15, "*", 30}, {15, P, 99},
              {16, "Ee", 17}, {16, W, 29}, {16, "*", 30}, {16, P, 99},
              {17, W, 29}, {17, "*", 30}, {17, K2, 85},
              {18, "Tt", 19}, {18, W, 29},
              {19, "Ee", 20}, {19, W, 29}, {19, "*", 30}, {19, P, 99},
              {20, "Rr", 21}, {20, W, 29}, {20, "*", 30}, {20, P, 99},
              {21, W, 29}, {21, "*", 30}, {21, K2, 86},
              {22, "0123456789.", 22},
              {23, W, 28}, {23, NP, 99},
              {26, " \"'(", 90}, {26, W, 90}, {26, Q, 87},
              {27, "\x02 )AaBbNnOo", 91}, {27, Q, 88},
              {28, W, 29}, {28, NP, 99},
              {29, W, 29}, {29, "*", 30}, {29, NP, 99},
              {30, NP, 99},
              {31, "\x0e", 32},
              {32, "\t\n\r", 32}, {32, "\x0e", 32},
          },
          true);
    // The two rules that exclude characters from a whole class.
    doc[31 * kDocRows + ' '] = 0;
    doc[31 * kDocRows + '<'] = 0;
    doc[32 * kDocRows + '>'] = 0;
    // States 24 and 25 are never entered; their rows end a token.
    for (int s : {24, 25}) {
      bool chars[128] = {};
      expand("\x02\t\n\r\x0e", true, chars);
      for (int c = 0; c < kDocRows; ++c)
        if (chars[c] && c != '"' && c != '\'' && c != '(' && c != '*') doc[s * kDocRows + c] = 99;
    }
  }
};

const Tables& tables() {
  static const Tables t;
  return t;
}

}  // namespace

const uint8_t* QueryTable() { return tables().query; }
const uint8_t* DocumentTable() { return tables().doc; }

}  // namespace vendrika
