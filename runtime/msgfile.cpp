/*
 * Loads two message files into four in-memory sections and answers lookups by message number. The
 * load empties the sections, passes each file through the line reader and parser, then builds an
 * index of number runs for each section. The section counter is shared by both files, so the order
 * in which they are read decides where a line is stored. Lookups go through one checked search,
 * which logs a note and returns null when the number has no line. The log is opened and closed for
 * each note, so it works before a load and after a failed one.
 */
#include "runtime/msgfile.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "runtime/rtstring.h"
#include "runtime/winhooks.h"

namespace vendrika {

namespace {

constexpr int DEV = 1, USER = 2, SOL = 3, HEAD = 4;
constexpr int MAXTEXT = 80;

// Fields that a section does not fill stay 0, the same value the getters return for a missing
// number.
struct msgline {
  int32_t number = 0;
  int32_t user = 0;      // developer: user number; user: solution number
  int32_t cls = 0;       // user: box class
  int32_t heading = 0;   // user: heading number
  std::string text;
};

struct run {
  int32_t first;  // first number of the run
  int32_t pos;    // list position of its line, from 1
};

struct section {
  std::vector<msgline> lines;
  std::vector<run> runs;  // in file order, ending with a sentinel
  bool indexed = false;
};

section sections[5];  // 1..4
// Stays 0 until the first block of comment lines has ended, then names the section that parsed
// lines go to.
int sectioncounter = 0;

const char* const sectionnames[5] = {"", "Developer", "User", "Solution", "Heading"};

// A new run starts wherever a number does not follow its predecessor by one. Lines numbered 1, 2,
// 3, 10, 11 give the runs {1,1} and {10,4}, then the sentinel.
void buildindex(section& s) {
  s.runs.clear();
  int32_t prev = -1;
  for (size_t i = 0; i < s.lines.size(); ++i) {
    int32_t n = s.lines[i].number;
    if (prev == -1 || n != prev + 1) s.runs.push_back({n, int32_t(i + 1)});
    prev = n;
  }
  // The sentinel has position 0, so a search for 2147483647 itself lands on it and is reported as
  // out of range.
  s.runs.push_back({2147483647, 0});
  s.indexed = true;
}

// Finds the last run that starts at or below n and steps forward from its line. With runs {1,1}
// and {10,4}, n = 11 gives position 4 + 11 - 10 = 5. The run starts must ascend, since the scan
// stops at the first larger one. Without an index, n itself is the position.
const msgline* lookup(int sec, int32_t n) {
  section& s = sections[sec];
  int32_t pos = n;
  if (s.indexed) {
    size_t k = 0;
    while (k < s.runs.size() && s.runs[k].first <= n) ++k;
    // The sum is formed in 64 bits because position plus a large n can leave the 32-bit range
    // before the run's first number is taken off.
    if (k > 0) pos = int32_t(int64_t(s.runs[k - 1].pos) + n - s.runs[k - 1].first);
  }
  if (n < 1 || pos < 1 || size_t(pos) > s.lines.size()) {
    std::string what = std::string(sectionnames[sec]) + " number out of range:";
    erratanote(what.c_str(), n, "Returned value:", pos);
    return nullptr;
  }
  const msgline& l = s.lines[size_t(pos) - 1];
  if (l.number != n) {
    erratanote("Input key: ", n, " doesn't match output record: ", l.number);
    return nullptr;
  }
  return &l;
}

// Parses one non-comment line for the current section; false on failure.
bool parseline(const char* line) {
  if (sectioncounter == 0) {
    erratanote("Error file ", 0, "must begin with a comment line.");
    return false;
  }
  if (sectioncounter > 4) {
    erratanote("Error file ", 0, "has the wrong number of error sections.");
    return false;
  }
  section& s = sections[sectioncounter];
  msgline m;
  const char* p = getnum(line, &m.number);
  // If getnum stops at the first non-blank character, it read no number. A line number of 0 is
  // refused as well.
  if (p == skipblanks(line) || m.number == 0) {
    static const char* const names[5] = {"", "Developer error line number", "User error line number",
                                         "Solution line number", "Heading line number"};
    erratanote(names[sectioncounter], int32_t(s.lines.size() + 1), "not found. Instead found:");
    erratanote(line);
    return false;
  }
  if (sectioncounter == DEV) {
    p = getnum(p, &m.user);
  } else if (sectioncounter == USER) {
    p = getnum(p, &m.user);
    p = getnum(p, &m.cls);
    p = getnum(p, &m.heading);
  }
  p = skipblanks(p);
  int l = 0;
  while (p[l] && p[l] != '\r' && p[l] != '\n' && l < MAXTEXT) ++l;
  m.text.assign(p, size_t(l));
  s.lines.push_back(std::move(m));
  return true;
}

// Reads one file; true when it was read to its end without a failure.
bool readfile(FILE* f) {
  char buf[256];
  for (;;) {
    bool incomment = false;
    bool gotline = false;
    bool eof = false;
    while (!gotline) {
      if (!std::fgets(buf, sizeof buf, f)) {
        eof = true;
        break;
      }
      if (buf[0] == '*') {
        incomment = true;
        continue;
      }
      // Counts once per comment block, however many lines the block has, and only when a
      // non-comment line follows it.
      if (incomment) ++sectioncounter;
      incomment = false;
      gotline = true;
      // A line without its line end is the file's last, cut-off line.
      if (!std::strchr(buf, '\n') && std::feof(f)) eof = true;
    }
    // fgets returns null both at the end and on a read error, so the error is tested before eof is
    // taken as success.
    if (std::ferror(f)) {
      erratanote("File read error occurred, ferror = ", std::ferror(f));
      return false;
    }
    if (eof) return true;
    if (!parseline(buf)) return false;
  }
}

}  // namespace

void asctime19(char out[20]) {
  static const char* const days[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const months[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::tm t = clocklocal();
  char tmp[64];
  // The modulo terms keep both name indexes inside their arrays, even for negative values.
  std::snprintf(tmp, sizeof tmp, "%.3s %.3s%3d %.2d:%.2d:%.2d", days[(t.tm_wday % 7 + 7) % 7],
                months[(t.tm_mon % 12 + 12) % 12], t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
  std::memcpy(out, tmp, 19);
  out[19] = 0;
}

// The file name is relative, so the note goes to the directory current at that moment. If the file
// cannot be opened, the note is dropped silently.
void erratanote(const char* text1, int32_t n1, const char* text2, int32_t n2) {
  FILE* f = std::fopen("Errata.txt", "a");
  if (!f) return;
  char ts[20];
  asctime19(ts);
  std::fprintf(f, "%s: %s", ts, text1 ? text1 : "");
  if (n1) std::fprintf(f, " %d", n1);
  if (text2) std::fprintf(f, " %s", text2);
  if (n2) std::fprintf(f, " %d", n2);
  std::fputc('\n', f);
  std::fclose(f);
}

void errfilefree() {
  for (auto& s : sections) {
    s.lines.clear();
    s.runs.clear();
    s.indexed = false;
  }
  sectioncounter = 0;
}

int errfileload() {
  // Start from nothing, so a retry after a failed load reads both files whole.
  errfilefree();
  bool ok = false;
  FILE* f = std::fopen("DevMsg.err", "r");
  if (!f) {
    erratanote("DevMsg.err", 0, " file was not found. It must reside in the application directory.");
  } else {
    ok = readfile(f);
    std::fclose(f);
    if (ok) {
      FILE* g = std::fopen("GLMMsg.err", "r");
      if (!g) {
        erratanote("GLMMsg.err", 0, " file was not found. It must reside in the application directory.");
      } else {
        ok = readfile(g);
        std::fclose(g);
      }
    }
  }
  if (!ok) {
    rtmsgbox("Error File Error", "Check file Errata.txt for more information.", 2);
    return 0;
  }
  for (int s : {DEV, HEAD, SOL, USER}) buildindex(sections[s]);
  return 1;
}

const char* errdevtext(int32_t n) {
  const msgline* l = lookup(DEV, n);
  return l ? l->text.c_str() : nullptr;
}
int32_t errdevuser(int32_t n) {
  const msgline* l = lookup(DEV, n);
  return l ? l->user : 0;
}
const char* errusertext(int32_t u) {
  const msgline* l = lookup(USER, u);
  return l ? l->text.c_str() : nullptr;
}
// For user lines the user field holds the solution number, which is the key for errsoltext.
int32_t errusersol(int32_t u) {
  const msgline* l = lookup(USER, u);
  return l ? l->user : 0;
}
int32_t erruserclass(int32_t u) {
  const msgline* l = lookup(USER, u);
  return l ? l->cls : 0;
}
int32_t errheadingno(int32_t u) {
  const msgline* l = lookup(USER, u);
  return l ? l->heading : 0;
}
const char* errsoltext(int32_t s) {
  const msgline* l = lookup(SOL, s);
  return l ? l->text.c_str() : nullptr;
}
const char* errheading(int32_t h) {
  const msgline* l = lookup(HEAD, h);
  return l ? l->text.c_str() : nullptr;
}

}  // namespace vendrika
