/*
 * Prints error reports, work-area statistics and word dumps, all assembled in the shared output
 * line and sent off by reportline. errreport first collects the context that its own printing
 * would destroy, then chooses window or devices, fetches the texts, leaves a record in the free
 * part of the code area and prints. With a window it takes two calls: the first draws and returns
 * the save index, the second only restores the screen. ses.errsave tells the two apart, and
 * winwidth tells reportline where lines go.
 */
#include "runtime/runerror.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "compiler/langdesc.h"
#include "compiler/lexer.h"
#include "interp/session.h"
#include "interp/workarea.h"
#include "runtime/fileunit.h"
#include "runtime/format.h"
#include "runtime/ossvc.h"
#include "runtime/outline.h"

namespace vendrika {

namespace {

constexpr int32_t kMsgWords = 52;    // a message of at most 199 characters
constexpr int32_t kExtraMax = 255;   // bytes kept of an extra text

std::string fetched(int32_t n, int32_t category, bool secondary) {
  uint32_t words[kMsgWords + 1] = {};
  // The fetch leaves a byte count in words[0] and the characters from words[1] on; 0 means no such
  // message, and callers test for the empty string.
  int32_t w = secondary ? msgfetchcat(words, n, category) : msgfetch(words, n, category);
  if (w == 0) return {};
  return std::string(reinterpret_cast<const char*>(words + 1), words[0]);
}

int32_t dictword(int32_t i) {
  tArea& d = workstate().dictionary;
  // An index of 0 or one outside the dictionary reads as 0, which the report treats as nothing to
  // show.
  return i > 0 && d.holds(i) ? d.at(i) : 0;
}

void number(int32_t v) {
  fmtcurrent()->commaallow = 200;
  addnumber(double(v), 0, -1);
}

void text(const std::string& s) { addtext(s.data(), int32_t(s.size()), 0); }

constexpr int32_t kMsgDumpArea = 512;
constexpr int32_t kMsgUnitRead = 722;

// While a report is in the error window its lines go there, cut to the
// window's width, instead of to the output devices.
int32_t winwidth = 0;

void reportline() {
  tOutState& o = sessionstate().out;
  int32_t n = o.linelen > 0 ? o.linelen : 0;
  std::string s(linebuffer(), size_t(n));
  tracef("%s", s.c_str());
  if (winwidth <= 0) {
    wrtline();
    return;
  }
  int32_t at = 0;
  // The body runs at least once so that an empty line still takes a row in the window. A line of
  // 100 characters in a window of 40 goes out as 40, 40 and 20.
  do {
    int32_t k = std::min(winwidth, n - at);
    errwinhooks.line(s.data() + at, k);
    at += k;
  } while (at < n);
  // The window path bypasses wrtline, so it has to empty the output line itself.
  o.linelen = 0;
}

bool windowset(const tTextWin& w) { return w.left || w.top || w.right || w.bottom; }

// Line number and column of the token the lexer stands on: the physical
// line of the statement that holds it. 0 for what is not known.
void tokenplace(int32_t* lineno, int32_t* column) {
  tSessionState& s = sessionstate();
  const std::vector<int32_t>& lines = s.input.stmtlines;
  *lineno = 0;
  *column = 0;
  int32_t t = s.tokstart;
  // A token start just behind the last character (lineend + 1) is still accepted, for errors found
  // at the end of the input.
  if (s.lineend < 0 || t < 0 || t > s.lineend + 1) return;
  int32_t start = 0, number = 0;
  for (size_t i = 0; i + 1 < lines.size(); i += 2) {
    if (lines[i] > t) break;
    start = lines[i];
    number = lines[i + 1];
  }
  *lineno = number;
  *column = t - start + 1;
}

// The statement input as the last input field holds it.
std::string lastfield() {
  tSessionState& s = sessionstate();
  if (s.lineend < 0) return {};
  // lineend is the index of the last character, hence the + 1; the text is then cut at the first
  // NUL, if there is one.
  int32_t n = std::min(s.lineend + 1, kExtraMax);
  std::string t(s.linebuf, size_t(n));
  size_t nul = t.find('\0');
  if (nul != std::string::npos) t.resize(nul);
  return t;
}

}  // namespace

void memstats() {
  tWorkState& w = workstate();
  struct Row {
    int32_t text;
    std::initializer_list<int32_t> values;
  } rows[] = {
      {59, {w.dictionary.fill, w.dictionary.words}},
      {60, {w.codearea.fill, w.codearea.words}},
      {61, {w.dataarea.fill, arenafreemark(), w.dataarea.words}},
  };
  // Each row is a message number and the values printed behind it, so a row may have any number of
  // values.
  for (const Row& r : rows) {
    addmsg(r.text, -18);
    for (int32_t v : r.values) {
      fmtcurrent()->commaallow = 200;
      addnumber(double(v), 10, -1);
    }
    reportline();
  }
}

void dumpwords(int32_t area, int32_t type, int32_t start, int32_t count) {
  tWorkState& w = workstate();
  // Refuses areas 3 to 10 and negative arguments before anything is printed. Later failures stop
  // at the word concerned, after the lines before it have gone out.
  if (count < 0 || start < 0 || (area > 2 && area <= 10) || area < 0) {
    setmsg(kMsgDumpArea);
    return;
  }
  int32_t unit = area > 10 ? dictword(area + 10) : 0;
  for (int32_t k = 0; k < count; ++k) {
    int32_t i = start + k, v = 0;
    if (area > 10) {
      if (unitreadwords(unit, &v, 1, i) != 0) {
        setmsg(kMsgUnitRead);
        return;
      }
    } else {
      tArea& a = area == 0 ? w.codearea : area == 1 ? w.dictionary : w.dataarea;
      if (!a.holds(i)) {
        setmsg(kMsgDumpArea);
        return;
      }
      v = a.at(i);
    }
    fmtcurrent()->commaallow = 200;
    addnumber(double(i), 10, -1);
    addnumber(0.0, 3, -2);
    switch (type) {
      // The word is held as an integer; getf32 reads it as a real for types 0 and 3, while the
      // other types use v itself.
      case 0: addnumber(double(getf32(&v)), 15, 0); break;
      case 1:
        fmtcurrent()->commaallow = 200;
        addnumber(double(v), 15, -1);
        break;
      case 2: addnumber(double(uint32_t(v)), 15, -2); break;
      case 3: addnumber(double(getf32(&v)), 15, -3); break;
      default: {
        char b[4];
        std::memcpy(b, &v, 4);
        addtext(b, type < 4 ? type : 4, 15);
        break;
      }
    }
    reportline();
  }
}

const char* errfallback(int32_t n) {
  if (n == kMsgNotAvailable) return "Statement is not available";
  // errreport looks up no message for 600 and 700, the bases of their ranges, so their text comes
  // from here.
  if (n == 600 || n == 700) return "Unknown message";
  return "";
}

int32_t packstr(int32_t* to, const char* from, int32_t n) {
  if (n < 0) n = 0;
  // One length word plus the bytes rounded up, with at least one text word: n = 0 and n = 4 take 2
  // words, n = 5 takes 3.
  int32_t words = n == 0 ? 2 : (n - 1) / 4 + 2;
  // Clearing all the words first provides the zero padding behind the last byte.
  std::memset(to, 0, size_t(words) * 4);
  to[0] = n;
  std::memcpy(to + 1, from, size_t(n));
  return words;
}

int32_t errreport(int32_t keep) {
  tWorkState& w = workstate();
  tSessionState& ses = sessionstate();
  tOutState& o = ses.out;
  tArea& dict = w.dictionary;

  // Second entry, after the key: the screen under the window comes back.
  if (ses.errsave) {
    if (errwinhooks.close && dict.holds(ses.errsave))
      errwinhooks.close(reinterpret_cast<const uint8_t*>(dict.word(ses.errsave)));
    // Cleared even when the screen could not be put back, so the next call starts a new report.
    ses.errsave = 0;
    return 0;
  }

  int32_t n = w.msgno;
  // Slot 0 is the kind (1 for 501 to 699, 2 from 700, else 0) and slot 1 the number. Slots 2, 5, 6
  // and 7 hold code-area indexes of the message, fragment, second message and extra text, 0 when
  // absent. Slots 3 and 4 are line and column below 500, statement start and a procedure's
  // dictionary word from 501. Slot 8 is a dictionary word found through the I/O status.
  int32_t rec[kRunErrorWords] = {};
  std::string msgtext1, msgtext2, extra, fragment;
  rec[1] = n;

  // What the record refers to, taken before the report reuses the line.
  if ((n >= 701 && n <= 709) || n == 730 || n == 731 || n == 746 || n == 779)
    extra.assign(linebuffer(), size_t(o.linelen > 0 ? std::min(o.linelen, kExtraMax) : 0));
  // These numbers quote the statement input instead of the output line.
  if ((n >= 301 && n <= 499) || (n >= 601 && n <= 699)) extra = lastfield();
  int32_t lineno = 0, column = 0;
  if (n >= 101 && n <= 499) {
    // 115 gets no fragment, but its line and column are still worked out.
    if (n != 115) {
      int32_t a = ses.tokstart, b = ses.scanpos;
      if (a >= 0 && a == b && ses.lineend >= 0 && a <= ses.lineend) {
        // The lexer stands at the token's start: take the token in too.
        gettoken();
        b = ses.scanpos;
        // Put back because tokenplace below reads tokstart and must report where the token began.
        ses.tokstart = a;
      }
      if (a >= 0 && b > a && b <= kLineBufSize) fragment.assign(ses.linebuf + a, size_t(b - a));
    }
    tokenplace(&lineno, &column);
  }

  // The error window, when one is set and the dictionary can keep what it
  // covers.
  int32_t saveidx = 0;
  // All four hooks are required, since a window that could be opened but not written or closed
  // would be of no use.
  if (windowset(ses.errwindow) && errwinhooks.savesize && errwinhooks.open && errwinhooks.line && errwinhooks.close) {
    int32_t bytes = errwinhooks.savesize();
    int32_t words = (bytes + 3) / 4;
    // The saved screen lies at the dictionary's fill, which is not advanced, so an entry added
    // there before the second call would overwrite it.
    if (bytes > 0 && dict.fill + words + 1 <= dict.top && dict.holds(dict.fill, words)) {
      saveidx = dict.fill;
      ses.errsave = saveidx;
      errwinhooks.open(reinterpret_cast<uint8_t*>(dict.word(saveidx)));
      // Both edges belong to the window: columns 10 to 49 give 40. At least 1, because reportline
      // takes 0 to mean no window.
      winwidth = std::max(1, ses.errwindow.right - ses.errwindow.left + 1);
    }
  }

  int32_t pw = o.pagewidth;
  if (saveidx) o.pagewidth = kLineMax;  // the window cuts its own lines
  else if (outhooks.windowwidth) o.pagewidth = outhooks.windowwidth();
  o.justify = -1;

  if (n == 31) {
    addmsg(46, 0);
    reportline();
    reportline();
  } else {
    if (n >= 101 && n <= 299) {
      // Each range counts from its own base, so 101 is message 0 of its category and 305 is
      // message 4.
      msgtext1 = fetched(n - 101, MC_COMPILE, false);
    } else if (n >= 301 && n <= 499) {
      msgtext1 = fetched(n - 301, MC_RUN, true);
    } else if (n >= 501 && n <= 599) {
      rec[0] = 1;
      msgtext1 = fetched(n - 501, MC_RUN, false);
      // Here the I/O status leads to a dictionary word printed at the end of the report; from 701
      // on it selects a second message instead.
      if (!msgtext1.empty() && w.iostatus > 0) rec[8] = dictword(w.iostatus - 1);
    } else if (n >= 601 && n <= 699) {
      rec[0] = 1;
      msgtext1 = fetched(n - 601, MC_COMPILE, true);
    } else if (n >= 701) {
      rec[0] = 2;
      msgtext1 = fetched(n - 701, MC_FILE, false);
      if (w.iostatus > 0) msgtext2 = fetched(w.iostatus - 1, MC_IOSTATUS, false);
    } else if (n == 600) {
      rec[0] = 1;
    } else if (n == 700) {
      rec[0] = 2;
    }
    if (msgtext1.empty()) msgtext1 = errfallback(n);
    if (n >= 101 && n <= 499) {
      rec[3] = lineno;
      rec[4] = column;
    }
    if (n >= 501 && w.curproc > 0 && w.stmtstart > 0) {
      rec[3] = w.stmtstart;
      rec[4] = dictword(w.curproc - 1);
    }
    // The record goes at the code fill when the area has room for it and
    // its texts; it is scratch, the fill does not move.
    tArea& c = w.codearea;
    int32_t need = kRunErrorWords + 3 * (kMsgWords + 1) + (kExtraMax + 3) / 4 + 2;
    int32_t at = c.fill;
    bool room = c.holds(at, need) && at + need <= c.top;
    int32_t pos = at + kRunErrorWords;
    auto put = [&](int32_t word, const std::string& t) {
      // Without room the slots stay 0, but the report still prints in full, because printing uses
      // the local strings and not the record.
      if (t.empty() || !room) return;
      rec[word] = pos;
      pos += packstr(c.word(pos), t.data(), int32_t(t.size()));
    };
    put(2, msgtext1);
    put(5, fragment);
    put(6, msgtext2);
    put(7, extra);
    // Copied last, since put has only now filled in the text indexes.
    if (room) std::memcpy(c.word(at), rec, sizeof rec);

    addmsg(rec[0] ? 48 : 47, 0);
    number(n);
    if (rec[0] == 0 && n >= 101 && n <= 499) {
      if (rec[3] > 0) {
        addmsg(49, 0);
        number(rec[3]);
      }
      addmsg(50, 0);
      if (rec[4] > 0) number(rec[4]);
      else addmsg(51, 0);
      reportline();
      if (!fragment.empty()) {
        addmsg(52, 0);
        text(fragment);
      }
    }
    if (rec[0] != 0 && rec[3]) {
      addmsg(53, 0);
      number(rec[3]);
      addmsg(54, 0);
      addnumber(double(uint32_t(rec[4])), 0, -2);
    }
    reportline();
    reportline();
    if (!msgtext1.empty()) {
      addmsg(55, 0);
      text(msgtext1);
    }
    if (!msgtext2.empty()) {
      // Ends the line only when something is on it, so no stray empty line appears.
      if (o.linelen > 0) reportline();
      addmsg(56, 0);
      text(msgtext2);
    }
    if (!extra.empty()) {
      reportline();
      addmsg(57, 0);
      text(extra);
    }
    if (rec[8]) {
      if (o.linelen > 0) reportline();
      addnumber(double(uint32_t(rec[8])), 0, -2);
      addmsg(58, 0);
    }
    reportline();
    reportline();
  }
  o.pagewidth = pw;
  // The window may stay on screen, but lines printed after this report go to the devices again.
  winwidth = 0;
  if (keep == 0) {
    // From 501 on the current procedure and open block are dropped as well; lower numbers leave
    // them in place.
    if (n >= 501) {
      w.curproc = 0;
      w.openblock = 0;
    }
    w.stmtstart = 0;
    w.iostatus = 0;
    w.msgno = 0;
  }
  return saveidx;
}

}  // namespace vendrika
