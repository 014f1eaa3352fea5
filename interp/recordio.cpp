#include "interp/recordio.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "interp/areawords.h"
#include "interp/catalog.h"
#include "interp/evalexpr.h"
#include "interp/operand.h"
#include "interp/readvar.h"
#include "interp/session.h"
#include "interp/workarea.h"
#include "interp/writetext.h"
#include "runtime/fileunit.h"
#include "runtime/outline.h"
#include "runtime/runerror.h"
#include "store/databank.h"

namespace vendrika {

namespace {

int32_t filekind(int32_t def) { return dictword(def + 4); }
int32_t fileunit(int32_t def) { return dictword(def + 10); }

bool isopen(int32_t def) {
  int32_t unit = fileunit(def);
  if (unit < 1 || unit > kUnits || dictword(def + 11) == 0) return false;
  return filekind(def) == kFileExternal || unitkind(unit) != kUnitClosed;
}

// Whether the item list behind the word at `at` holds no item.
bool emptylist(int32_t at) { return codearea().holds(at + 1) && codeword(at + 1) == kItemEnd; }

// pc onto the end item of the item list behind the word at `at`.
void passlist(int32_t at) {
  workstate().pc = at;
  int32_t keep = msg();
  setmsg(0);
  tableio(-1);
  if (keep) setmsg(keep);
}

// The record buffer of a file of records: null (msgno set) when the record
// does not lie in the data area.
int32_t* recordbuffer(int32_t def, int32_t* bytes) {
  int32_t length = dictword(def + 5), at = dictword(def + 7);
  if (length < 4 || at <= 0 || !workstate().dataarea.holds(at, (length + 3) / 4)) {
    setmsg(kMsgRecordFit);
    return nullptr;
  }
  *bytes = length;
  return workstate().dataarea.word(at);
}

tWordIO unitio(int32_t def) { return streamwordio(unitstream(fileunit(def))); }

// The key words of the record buffer for the file's key tree: a key of one
// word is a whole number, a longer one its bytes.
int32_t keytype(int32_t def) {
  int32_t length = dictword(def + 3);
  return length == 4 ? kBankKeyInt : length;
}

bool recordkey(int32_t def, const int32_t* record, uint32_t* key) {
  int32_t type = keytype(def), length = dictword(def + 3), bytes = dictword(def + 5);
  if (length < 1 || length > kBankMaxText || length > bytes - 4) {
    setmsg(kMsgRecordFit);
    return false;
  }
  return bankkey(type, record, size_t(length), key) != 0;
}

// The file's value at a word position, read or written.
// Bank words are data, not addresses: read unsigned, kept signed.
bool readword(tWordIO& io, uint32_t pos, int32_t* v) {
  uint32_t w = 0;
  if (io.read(io.ctx, pos, &w, 1) != 0) return false;
  *v = int32_t(w);
  return true;
}
bool writewords(tWordIO& io, uint32_t pos, const int32_t* v, uint32_t n) {
  return io.write(io.ctx, pos, reinterpret_cast<const uint32_t*>(v), n) == 0;
}

void writerecord(int32_t def) {
  int32_t bytes = 0;
  int32_t* record = recordbuffer(def, &bytes);
  if (!record) return;
  int32_t unit = fileunit(def), pos = dictword(def + 13);
  if (unitseek(unit, pos, SEEK_SET) != pos || unitwritebytes(unit, record, bytes) != bytes) return setmsg(kMsgRecordShort);
  pos += bytes;
  setdictword(def + 13, pos);
  if (pos > dictword(def + 12)) setdictword(def + 12, pos);
}

void readrecord(int32_t def) {
  tWorkState& w = workstate();
  int32_t kind = filekind(def), unit = fileunit(def);
  if (kind == kFileDirect && unitseek(unit, dictword(def + 13), SEEK_SET) < 0) return setmsg(kMsgRecordSeek);
  int32_t r = unitreadnext(def);
  // A whole record, or one value: anything less (the end of the file
  // included) is no record read.
  bool whole = kind == kFileDirect ? r == dictword(def + 5) : r > 0;
  if (whole) return;
  if (w.iostatus == 0) w.iostatus = 22;
  setmsg(kMsgRecordNone);
}

// Whether the item list behind the word at `at` ends a line or a page
// before its end: its lines would go to the output, not to the file.
bool breaksline(int32_t at) {
  for (int32_t i = at + 1, guard = 0; i > 0 && guard < codearea().words && codearea().holds(i); ++guard) {
    int32_t item = codeword(i);
    if (item == kItemEnd) return false;
    if (item == kItemLine || item == kItemPage) return true;
    i = nextlistitem(i);
  }
  return false;
}

// One line of the text file: the item list written into the output line
// and the line appended to the file.
void writetextline(int32_t def, int32_t at) {
  tWorkState& w = workstate();
  tOutState& o = sessionstate().out;
  auto* file = static_cast<FILE*>(unitfile(fileunit(def)));
  if (!file) return setmsg(kMsgRecordNotOpen);
  if (breaksline(at)) return setmsg(kMsgNotAvailable);
  int32_t keepwidth = o.pagewidth, keepjustify = o.justify, keepinput = w.inputmode;
  o.pagewidth = kLineMax / 3;
  o.justify = -1;
  o.linelen = 0;
  w.inputmode = -1;
  w.pc = at;
  tableio(0);
  if (!msg()) {
    int32_t n = std::max(0, o.linelen);
    if (std::fseek(file, 0, SEEK_END) != 0 || std::fwrite(linebuffer(), 1, size_t(n), file) != size_t(n) ||
        std::fputc('\n', file) == EOF || std::fflush(file) != 0)
      setmsg(kMsgRecordShort);
  }
  o.linelen = 0;
  o.pagewidth = keepwidth;
  o.justify = keepjustify;
  w.inputmode = keepinput;
}

// The next line of the text file into the statement line; false at its end
// (722, status 22) or for a line longer than the buffer.
bool nexttextline(FILE* file, int32_t def) {
  tWorkState& w = workstate();
  tSessionState& s = sessionstate();
  if (std::fseek(file, dictword(def + 13), SEEK_SET) != 0 || !std::fgets(s.linebuf, kLineBufSize, file)) {
    w.iostatus = 22;
    setmsg(kMsgRecordTextEnd);
    return false;
  }
  size_t n = std::strlen(s.linebuf);
  if (n > 0 && s.linebuf[n - 1] == '\n') {
    --n;
  } else if (n == size_t(kLineBufSize - 1) && !std::feof(file)) {
    setmsg(kMsgUnitLineLong);
    return false;
  }
  if (n > 0 && s.linebuf[n - 1] == '\r') --n;
  s.linebuf[n] = 0;
  s.lineend = int32_t(n) - 1;
  long at = std::ftell(file);
  setdictword(def + 13, int32_t(std::clamp<long>(at, 0, 0x7fffffff)));
  return true;
}

// The item list read from the next lines of the text file, as many as its
// values need (an empty list passes over one line).
void readtextline(int32_t def, int32_t at) {
  tWorkState& w = workstate();
  auto* file = static_cast<FILE*>(unitfile(fileunit(def)));
  if (!file) return setmsg(kMsgRecordNotOpenRead);
  if (emptylist(at)) {
    nexttextline(file, def);
    return;
  }
  int32_t keepinput = w.inputmode, keepstream = w.instream, keepcont = w.contflag;
  w.inputmode = 2;
  w.pc = at;
  tableio(1);
  for (int32_t guard = 0; guard < kLineBufSize && !msg(); ++guard) {
    int32_t state = exprstate().resumestate;
    if (state != kResumeListLine && state != kResumeListValue) break;
    if (!nexttextline(file, def)) {
      exprstate().resumestate = 0;
      break;
    }
    tableread();
  }
  if (exprstate().resumestate == kResumeListLine || exprstate().resumestate == kResumeListValue) exprstate().resumestate = 0;
  w.inputmode = keepinput;
  w.instream = keepstream;
  w.contflag = keepcont;
}

// The record number or key: the argument behind `at` (a whole number, a
// text or a variable); pc goes onto its last word.
bool selectvalue(int32_t at, int32_t mode, tOperandValue& v) {
  int32_t p = at + 1;
  bool ok = getoperand(&p, mode, v);
  workstate().pc = ok ? p - 1 : at;
  return ok;
}

void selectdirect(int32_t def, const tOperandValue& v) {
  double n = std::floor(v.real - 0.5);
  if (!(n >= 0)) n = 0;
  int64_t offset = int64_t(n) * dictword(def + 5);
  if (n > 0x7ffffffe || offset > dictword(def + 12)) return setmsg(kMsgRecordBeyond);
  setdictword(def + 11, int32_t(n) + 1);
  int64_t pos = unitseek(fileunit(def), offset, SEEK_SET);
  if (pos < 0) return setmsg(kMsgRecordSeek);
  setdictword(def + 13, int32_t(pos));
}

void selectkey(int32_t def, const tOperandValue& v) {
  tWorkState& w = workstate();
  int32_t bytes = 0;
  int32_t* record = recordbuffer(def, &bytes);
  if (!record) return;
  // The key's bytes go to the front of the record, as WRITE finds them.
  int32_t keybytes = bytes / 4 * 4 - 4;
  std::memset(record, 0, size_t(keybytes));
  if (v.kind > 0) std::memcpy(record, v.text.data(), std::min(v.text.size(), size_t(keybytes)));
  else std::memcpy(record, &v.word, 4);
  uint32_t key[kMaxKeyWords] = {};
  if (!recordkey(def, record, key)) return;
  tWordIO io = unitio(def);
  uint32_t found = 0;
  uint32_t r = btreelookup(&io, key, keytype(def), uint32_t(dictword(def + 9)), &found);
  if (r != kBankOk) {
    // A key not there is the message alone; a damaged tree a failed unit.
    if (r != kBankNotFound && r != kBankEmptyTree) w.iostatus = 1;
    return setmsg(kMsgRecordKey);
  }
  int32_t p = int32_t(found);
  if (p < 0) {
    setdictword(def + 11, p);
    setdictword(def + 12, 1);
  } else {
    int32_t count = 0;
    if (!readword(io, uint32_t(p), &count) || count < 2) {
      w.iostatus = 1;
      return setmsg(kMsgRecordKey);
    }
    setdictword(def + 12, count);
    // Reading starts with the first block, which lies behind the header.
    setdictword(def + 11, p + 2);
  }
  setdictword(def + 13, 0);
}

}  // namespace

void dbrecordwrite(int32_t def) {
  tWorkState& w = workstate();
  int32_t bytes = 0;
  int32_t* record = recordbuffer(def, &bytes);
  if (!record) return;
  int32_t block = dictword(def + 6);
  int32_t value = record[bytes / 4 - 1];
  // A block of one word holds no value; a value of 0 or below would read
  // as a list's position.
  if (block < 2) return setmsg(kMsgBlockSize);
  if (value <= 0) return setmsg(kMsgKeyedValue);
  uint32_t key[kMaxKeyWords] = {};
  if (!recordkey(def, record, key)) return;
  int32_t unit = fileunit(def), type = keytype(def);
  tWordIO io = unitio(def);
  uint32_t found = 0;
  uint32_t r = btreelookup(&io, key, type, uint32_t(dictword(def + 9)), &found);
  if (r == kBankNotFound || r == kBankEmptyTree) {
    if (btreeinsertsave(&io, key, type, uint32_t(-value), kKeyedRootWord) != 0) return setmsg(kMsgRecordShort);
    int32_t root = 0;
    if (!readword(io, kKeyedRootWord, &root)) return setmsg(kMsgRecordShort);
    setdictword(def + 9, root);
    return;
  }
  if (r != kBankOk) {
    w.iostatus = int32_t(r);
    return setmsg(kMsgRecordKey);
  }
  int32_t p = int32_t(found);
  if (p < 0) {
    // The second value: a list of a header and one block.
    int32_t q = unitextend(unit, block + 2, 0);
    if (q <= 0) return setmsg(kMsgRecordShort);
    const int32_t list[5] = {2, q + 2, 0, -p, value};
    if (!writewords(io, uint32_t(q), list, 5) || btreereplace(&io, key, type, uint32_t(dictword(def + 9)), uint32_t(q)) != kBankOk)
      return setmsg(kMsgRecordShort);
    return;
  }
  int32_t header[2] = {};
  if (!readword(io, uint32_t(p), &header[0]) || !readword(io, uint32_t(p) + 1, &header[1]) || header[0] < 2 ||
      header[1] <= p)
    return setmsg(kMsgRecordShort);
  int32_t c = header[0] + 1, per = block - 1;
  if ((c - 1) % per == 0) {
    int32_t fresh = unitextend(unit, block, 0);
    if (fresh <= 0 || !writewords(io, uint32_t(header[1]), &fresh, 1)) return setmsg(kMsgRecordShort);
    header[1] = fresh;
  }
  header[0] = c;
  if (!writewords(io, uint32_t(p), header, 2) || !writewords(io, uint32_t(header[1] + (c - 1) % per + 1), &value, 1))
    setmsg(kMsgRecordShort);
}

void dbrecordio() {
  tWorkState& w = workstate();
  tArea& c = w.codearea;
  int32_t at = w.pc;
  if (!c.holds(at, 3)) return setmsg(kErrBeyondLimit);
  int32_t def = c.at(at + 1), form = c.at(at + 2);
  w.pc = at + 2;
  w.iostatus = 0;
  if (!isfiledef(def)) return setmsg(kMsgRecordNoFile);
  if (form == kRecordClear) {
    if (closefiledef(def) != 0) setmsg(kMsgRecordClose);
    return;
  }
  int32_t list = at + 2, kind = filekind(def);
  // A data bank keeps variables, not records.
  bool records = kind == kFileDirect || kind == kFileText || kind == kFileKeyed || kind == kFileExternal;
  if (form != kRecordWrite && form != kRecordRead) {
    // SELECT: its argument first, so that pc lies behind it whatever follows.
    tOperandValue v;
    if (!selectvalue(list, kind == kFileKeyed ? 1 : 2, v)) return;
    if (!records) setmsg(kMsgNotAvailable);
    else if (!isopen(def)) setmsg(kMsgRecordNotOpen);
    else if (kind == kFileDirect) selectdirect(def, v);
    else if (kind == kFileKeyed) selectkey(def, v);
    else setmsg(kMsgNotAvailable);
    return;
  }
  bool open = isopen(def);
  // Items belong to text files; a file of records moves its record.
  if (!records || (kind != kFileText && !emptylist(list))) setmsg(kMsgNotAvailable);
  else if (form == kRecordWrite && !open) setmsg(kMsgRecordNotOpen);
  else if (form == kRecordRead && !open) setmsg(kMsgRecordNotOpenRead);
  else if (form == kRecordWrite && kind == kFileText) writetextline(def, list);
  else if (form == kRecordWrite && kind == kFileKeyed) dbrecordwrite(def);
  else if (form == kRecordWrite) writerecord(def);
  else if (kind == kFileText) readtextline(def, list);
  else readrecord(def);
  passlist(list);
}

}  // namespace vendrika
