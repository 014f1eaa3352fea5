// SELECT options (job 5): [option][value] pairs ended by a 0 word. Values of
// ON/OFF and keyword options are small integers (ON 1, OFF 0, the keywords
// numbered from 0, EJECT 2); numeric values are 32-bit reals; file names
// and texts are a length and their bytes; option 38 takes two reals, option
// 54 three integers.
#include "interp/selectopt.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "compiler/langdesc.h"
#include "interp/areawords.h"
#include "interp/operand.h"
#include "interp/session.h"
#include "interp/workarea.h"
#include "platform/print.h"
#include "runtime/format.h"
#include "runtime/outline.h"
#include "runtime/rtfile.h"
#include "runtime/runerror.h"
#include "textui/textwin.h"

namespace vendrika {

namespace {

// Words an option's record takes (the option word included); 0 for an
// option this statement does not know.
int32_t optionwords(int32_t opt, int32_t at) {
  switch (opt) {
    case 38: return 3;
    case 54: return 4;
    case 40: case 42: case 55: case 61: case 62: case 63: {
      int32_t n = codeword(at + 1);
      return n < 0 ? 0 : 2 + (n + 3) / 4;
    }
    case 7: case 8: case 9: case 10: case 23: case 30: case 33: case 47: case 48: case 49: case 58:
      return 0;
    default:
      return opt >= 1 && opt <= 63 ? 2 : 0;
  }
}

int32_t realvalue(int32_t word) {
  float f = std::bit_cast<float>(word);
  if (!std::isfinite(f) || std::fabs(f) > 2e9f) return 0;
  return int32_t(std::lround(f));
}

std::string textvalue(int32_t at) {
  int32_t n = codeword(at + 1);
  if (n <= 0 || !codearea().holds(at + 2, (n + 3) / 4)) return {};
  return std::string(reinterpret_cast<const char*>(codearea().word(at + 2)), size_t(n));
}

void setflag(int32_t flag, int32_t on) {
  tNumFormat* f = fmtcurrent();
  if (on) f->flags |= flag;
  else f->flags &= ~flag;
}

// Option 38: entry i (from 1) of the formatter's settings.
bool formatsetting(int32_t i, int32_t v) {
  tNumFormat* f = fmtcurrent();
  int32_t* entries[] = {&f->width, &f->decimals, &f->sigdigits, &f->flags, &f->mantdigits, &f->expdigits,
                        &f->explow, &f->exphigh, &f->datelayout, &f->zerodisplay, &f->missingnames, &f->commaallow};
  if (i < 1 || i > int32_t(std::size(entries))) return false;
  *entries[i - 1] = v;
  return true;
}

void closeoutput() {
  tWorkState& w = workstate();
  if (w.outstream >= 2) outclose(w.outstream);
}

// OUTPUT name: the file last opened this way is appended to, another is
// made afresh; a failure keeps the output as it was.
void outputfile(const std::string& name) {
  tWorkState& w = workstate();
  tFmtState& f = sessionstate().fmt;
  int32_t previous = w.outstream;
  if (name.size() < 2) {
    closeoutput();
    w.outstream = kOutNone;
    return;
  }
  int32_t s = outopenmode(name.c_str(), name == f.outname ? "a" : "w+");
  if (!s) {
    setmsg(kMsgNoOutputFile);
    return;
  }
  if (previous >= 2) outclose(previous);
  w.outstream = s;
  f.outname = name;
}

// The spool file's text as printed pages (PNG files in the print folder).
bool printspool(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  uint32_t dc = printdcnew();
  if (!dc) return false;
  bool ok = printdocstart(dc, "spool");
  int32_t lineh = std::max(1, printdcheight(dc) / (kSpoolPageLines + 2));
  for (size_t at = 0; ok && (at < lines.size() || at == 0); at += kSpoolPageLines) {
    ok = printpagestart(dc);
    for (size_t k = at; ok && k < lines.size() && k < at + kSpoolPageLines; ++k)
      ok = printtextout(dc, lineh, lineh * int32_t(k - at + 1), lines[k]);
    ok = printpageend(dc) && ok;
    if (lines.empty()) break;
  }
  ok = printdocend(dc) && ok;
  printdcfree(dc);
  return ok;
}

void printer(int32_t value) {
  tWorkState& w = workstate();
  tInputState& in = inputstate();
  tFmtState& f = sessionstate().fmt;
  if (value < 0) value = ~in.printmode;
  int32_t before = in.printmode;
  in.printmode = value;
  if (value == 2) {
    if (!f.spoolname.empty()) return;
    std::string name = rtfilename("$.prn");
    int32_t s = name.empty() ? 0 : outopenmode(name.c_str(), "w+");
    if (!s) {
      in.printmode = before;
      setmsg(kMsgNoOutputFile);
      return;
    }
    f.savedstream = w.outstream;
    w.outstream = s;
    f.spoolname = name;
  } else if (value == 0) {
    if (before == 2 && !f.spoolname.empty()) {
      // The spool file is closed and printed; output goes back to where it
      // went before.
      closeoutput();
      w.outstream = f.savedstream;
      std::string name = f.spoolname;
      f.spoolname.clear();
      if (!printspool(name)) setmsg(kMsgSpoolPrint);
    } else if (w.outstream >= 2) {
      closeoutput();
      w.outstream = f.savedstream;
    }
    f.savedstream = 0;
  }
}

void colours(int32_t opt, int32_t v) {
  if (!curconsole) return;
  tConsole& c = activeconsole();
  if (opt == 1) {
    if (v == 0) {
      c.consolewin.attr = 0;
      c.consolewin.frameattr = 0;
      c.consolewin.hiattr = 1;
      c.consolewin.msgattr = 2;
      c.consolewin.msgattr2 = 3;
    }
    return;
  }
  if (c.consolewin.attr == 0) return;
  uint8_t& a = c.curtextwin.attr;
  v &= 7;
  a = opt == 51 ? uint8_t((a & 0xf0) | v) : uint8_t((a & 0x0f) | (v << 4));
}

// COMMENT=n: n status rows below the current window.
void statusrows(int32_t n) {
  if (!curconsole) return;
  tConsole& c = activeconsole();
  tTextWin& t = c.curtextwin;
  if (c.statuscount > 0) {
    t.bottom = uint8_t(std::min(int32_t(t.bottom) + c.statuscount + 1, int32_t(c.consolewin.bottom)));
    t.frame = c.consolewin.frame;
  } else {
    t = c.consolewin;
  }
  winrefresh(t, 1);
  int32_t height = t.bottom - t.top + 1;
  c.statuscount = n > 0 && n < height ? n : 0;
  if (c.statuscount > 0) {
    t.frame = 7;
    t.bottom = uint8_t(t.bottom - c.statuscount - 1);
    winrefresh(t, 1);
  }
}

// Option 54: header word r + 3 of set s := e.
void setentry(int32_t at) {
  // The set as a negated entry, or as the entry SELECT TIME names it by.
  int32_t r = codeword(at + 1), s = std::abs(codeword(at + 2)), e = codeword(at + 3);
  tArea& d = workstate().dictionary;
  if (s <= 0 || r < 1 || r > 4 || !d.holds(s + r + 3) || s + r + 3 >= d.fill) {
    setmsg(kMsgNotASet);
    return;
  }
  if (e < 0) {
    setmsg(kMsgNegativeEntry);
    return;
  }
  d.at(s + r + 3) = e;
}

void apply(int32_t opt, int32_t at) {
  tWorkState& w = workstate();
  tFmtState& f = sessionstate().fmt;
  tInputState& in = inputstate();
  int32_t raw = codeword(at + 1);
  switch (opt) {
    case 1: case 51: case 52: colours(opt, raw); break;
    case 2: setflag(FMT_COMMAS, raw); break;
    case 28: setflag(FMT_PARENS, raw); break;
    case 39: setflag(FMT_EXPFIT, raw); break;
    case 37: fmtcurrent()->missingnames = raw; break;
    case 38:
      if (!formatsetting(realvalue(codeword(at + 1)), realvalue(codeword(at + 2)))) setmsg(kMsgFormatSetting);
      break;
    case 3: selectglobals.pen = realvalue(raw) - 1; break;
    case 4: case 5: case 6: selectglobals.areasizes[opt - 4] = realvalue(raw); break;
    case 13: if (curconsole) activeconsole().ttyquiet = raw != 0; break;
    case 46:
      if (curconsole) {
        scrsize(realvalue(raw) != 0);
        activeconsole().curtextwin = activeconsole().consolewin;
      }
      break;
    case 53: statusrows(realvalue(raw)); break;
    case 24: in.listmode = raw == 2 ? -1 : raw; break;
    case 26: in.listnumbers = raw; break;
    // The words read OFF, ON, EJECT; the page head is written for 0 and a
    // bare page break for -1.
    case 18: f.settings[18] = raw == 2 ? -1 : raw == 1 ? 0 : 1; break;
    case 59: sessionstate().out.pagelength = realvalue(raw); break;
    // The capture path assembles the padded line behind the text in the
    // line buffer: wider pages would not fit.
    case 60: sessionstate().out.pagewidth = std::clamp(realvalue(raw), 1, kMaxPageWidth); break;
    case 40: outputfile(textvalue(at)); break;
    case 42: {
      std::string name = textvalue(at);
      if (in.echostream >= 2) outclose(in.echostream);
      in.echostream = 0;
      if (name.size() >= 2 && !(in.echostream = outopenmode(name.c_str(), "w+"))) setmsg(kMsgNoOutputFile);
      break;
    }
    case 56: printer(raw); break;
    case 50: w.inputmode = raw == 2 ? -1 : raw; break;
    case 32: in.maxquoted = realvalue(raw); break;
    case 55: f.pathprefix = textvalue(at); break;
    case 61: {
      std::string t = textvalue(at);
      std::snprintf(sessionstate().helptopic, sizeof sessionstate().helptopic, "%s", t.c_str());
      break;
    }
    case 62: {
      std::string t = textvalue(at);
      if (t.empty()) {
        f.collate.clear();
      } else {
        f.collate.assign(256, char(1));
        for (size_t k = 0; k < t.size(); ++k) f.collate[uint8_t(t[k])] = char(std::min<size_t>(k + 2, 255));
      }
      break;
    }
    case 63: break;
    case 14: in.debug = raw; break;
    // The expression machine reads its own flag, not the option table.
    case 27:
      f.settings[27] = raw;
      exprstate().matherror = raw == 1;
      break;
    case 45: sessionstate().runmode = realvalue(raw); break;
    case 41:
      if (codearea().holds(9)) codearea().at(9) = realvalue(raw) - 1;
      break;
    case 54: setentry(at); break;
    // Settings read by numbers: the page writer, browse, charts, the
    // compiler's declarations.
    case 16: case 19: case 20: case 21: case 25: case 29: case 34: case 35: case 44: case 57:
      f.settings[opt] = realvalue(raw);
      break;
    default:
      f.settings[opt] = raw;
      break;
  }
}

// The record's 0 word, walking from p (an unknown option counts as a
// pair); fallback when the record runs out of the code area.
int32_t recordend(int32_t p, int32_t fallback) {
  for (int32_t g = 0; g < codearea().words && codearea().holds(p) && codeword(p) != 0; ++g) {
    int32_t k = optionwords(codeword(p), p);
    p += k ? k : 2;
  }
  return codearea().holds(p) ? p : fallback;
}

}  // namespace

void selectoptions() {
  tWorkState& w = workstate();
  int32_t at = w.pc + 1;
  for (int32_t guard = 0; guard < codearea().words; ++guard) {
    if (!codearea().holds(at)) break;
    int32_t opt = codeword(at);
    if (opt == 0) {
      w.pc = at;
      return;
    }
    int32_t n = optionwords(opt, at);
    if (n == 0) {
      // An option this statement does not know: nothing behind it is
      // applied, and the next statement starts behind the record's 0 word.
      std::string m = msgtext(kMsgUnknownOption);
      addtext(m.data(), int32_t(m.size()), 0);
      wrtline();
      w.pc = recordend(at + 2, at);
      return;
    }
    apply(opt, at);
    if (w.msgno) {
      // The rest of the record is passed over with the error.
      w.pc = recordend(at + n, at);
      return;
    }
    at += n;
  }
  setmsg(kErrBeyondLimit);
}

}  // namespace vendrika
