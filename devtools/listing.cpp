// The listing line and the template interpreter.
//
// A fragment on the stack is [i16 n][n characters][i16 n][i16 precedence]:
// the second length lets it be popped from the top. An instruction's
// template pops its operands, builds its text in the line and pushes the
// line back as one fragment, so nested expressions come out in infix order.
#include "devtools/listing.h"

#include <cctype>
#include <cstring>

#include "compiler/dump.h"
#include "compiler/langdesc.h"
#include "compiler/lexer.h"
#include "compiler/modarea.h"
#include "devtools/declwriter.h"
#include "devtools/ifwriter.h"
#include "interp/workarea.h"
#include "runtime/arena.h"

namespace vendrika {

// The one shared state of the writer: operations build text in the line, move it to the fragment
// stack as operands, and the flush writes it out. Once stop is positive, lstputn, lstpush and
// lstflush do no more writing, so a caller may run on to the end of its statement and test stop
// there.
tListingLine lst;

// Clears what one writing run leaves behind. The settings stay as the caller made them: out,
// width, mode, controls, survey, named and the missing tables are not touched, so a survey can
// gather over several resets.
void lstreset() {
  lst.length = 0;
  lst.level = 0;
  lst.fragtop = 0;
  lst.localcount = lst.scopefirst = lst.scopedepth = 0;
  lst.writelocals = false;
  lst.stop = 0;
  lst.badaddr = 0;
  lst.writefailed = false;
  lst.missingop = -1;
  lst.missingmember = -1;
}

// The first positive message wins. A later failure, often only a consequence of the first, does
// not replace it.
void lstfail(int32_t message) {
  if (lst.stop <= 0) lst.stop = message;
}

namespace {

// Without an output file the text is dropped quietly. A short write sets writefailed but not stop,
// so the writing goes on and the caller has to look at that flag itself.
void emit(const char* p, size_t n) {
  if (!lst.out || n == 0) return;
  if (fwrite(p, 1, n, lst.out) != n) lst.writefailed = true;
}

// Lines end in a line feed, as text files do on this platform.
void emitend() { emit("\n", 1); }

// True when the n words from e on lie in the dictionary. The test of curwork comes first, because
// workstate() is only used here when there is a work area.
bool dictok(int32_t e, int32_t n = 1) { return curwork && workstate().dictionary.holds(e, n); }
// A word outside the dictionary reads as 0, which is also the end mark of the chains, so a walk
// over a bad link simply ends.
int32_t dictword(int32_t e) { return dictok(e) ? workstate().dictionary.at(e) : 0; }
int32_t codeword(int32_t i) { return curwork && workstate().codearea.holds(i) ? workstate().codearea.at(i) : 0; }

const uint8_t* controltable() {
  return lst.controls ? lst.controls : langtable(LT_CONTROLS);
}

}  // namespace

// Writes the line without its trailing blanks and empties it. A tab marks a place where the line
// may be broken; it becomes a blank, and a line that reaches the width is split at the last such
// place that fits.
void lstflush() {
  if (lst.stop > 0) {
    lst.length = 0;
    return;
  }
  int32_t len = lst.length;
  while (len > 0 && lst.line[len - 1] == ' ') --len;
  if (len == 0) {
    lst.length = 0;
    emitend();
    return;
  }
  int32_t breaks[kLstBreaks];
  int32_t nbreaks = 0;
  for (int32_t i = 0; i < len; ++i) {
    if (lst.line[i] != '\t') continue;
    lst.line[i] = ' ';
    if (nbreaks == kLstBreaks) {
      // Writing the line whole would lose its layout without saying so.
      lst.length = 0;
      lstfail(kLstTooLong);
      return;
    }
    breaks[nbreaks++] = i;
  }
  const int32_t width = lst.width > 0 ? lst.width : 1;
  int32_t start = 0, k = 0;
  // A piece must stay shorter than width. With width 80 a line of 79 characters goes out whole,
  // while one of 80 is split at the last break less than 80 characters behind start.
  while (len - start >= width) {
    int32_t pick = -1;
    for (int32_t j = k; j < nbreaks; ++j)
      if (breaks[j] - start < width && breaks[j] > start) pick = j;
    // With no usable break the rest goes out in one piece, longer than width, rather than being
    // cut inside a word.
    if (pick < 0) break;
    int32_t last = breaks[pick] - 1;
    while (last >= start && lst.line[last] == ' ') --last;
    emit(lst.line + start, size_t(last + 1 - start));
    emitend();
    // Moving k past the used break makes the loop end even though start may move back below for
    // the indent.
    k = pick + 1;
    start = breaks[pick];
    // The indent of a continuation is laid over text that has already been written, so no room is
    // needed for it. With level 2 and a break at 70, start becomes 64, columns 64 to 69 turn
    // blank, and the blank of the break itself follows. The indent is cut to start, so it can't
    // begin before the buffer.
    if (lst.level > 0) {
      int32_t n = 3 * lst.level;
      if (n > start) n = start;
      start -= n;
      memset(lst.line + start, ' ', size_t(n));
    }
  }
  emit(lst.line + start, size_t(len - start));
  lst.length = 0;
  emitend();
}

// The text helpers above the raw buffer end here, so this is where the room in the line is
// checked. A piece goes in whole or not at all: one that does not fit stops the writing instead of
// being cut.
void lstputn(const char* text, int32_t n) {
  if (lst.stop > 0 || n <= 0) return;
  if (n > kLstLine - lst.length) {
    lstfail(kLstTooLong);
    return;
  }
  memcpy(lst.line + lst.length, text, size_t(n));
  lst.length += n;
}

void lstputs(const char* text) { lstputn(text, int32_t(strlen(text))); }
void lstputc(char c) { lstputn(&c, 1); }
void lstputp(const uint8_t* counted) { lstputn(reinterpret_cast<const char*>(counted + 1), counted[0]); }

void lstputnum(int64_t v) {
  char t[24];
  snprintf(t, sizeof t, "%lld", static_cast<long long>(v));
  lstputs(t);
}

// Starts the line afresh with three blanks for each level; whatever stood in it is lost. A
// negative level counts as 0.
void lstindent(int32_t n) {
  lst.length = 0;
  if (n < 0) n = 0;
  if (3 * n > kLstLine) {
    lstfail(kLstTooLong);
    return;
  }
  memset(lst.line, ' ', size_t(3 * n));
  lst.length = 3 * n;
}

// The packed name of an entry is the word just before it, hence e - 1. Text that can't be resolved
// is written as "***" here and in the other name writers, and the writing goes on.
void lstputname(int32_t e) {
  if (!dictok(e - 1)) {
    lstputs("***");
    return;
  }
  char t[16];
  const int32_t n = codename(t, uint32_t(workstate().dictionary.at(e - 1)));
  lstputn(t, n);
}

namespace {

// The counted text at word index i of a level's name table.
void putnameindex(const tModuleLevel& m, uint32_t i) {
  if (!m.loaded() || int32_t(i) >= m.namewords) {
    lstputs("***");
    return;
  }
  const uint8_t* t = reinterpret_cast<const uint8_t*>(m.nametable() + i);
  // The index counts words, the text counts bytes. In a table of 10 words, index 9 starts at byte
  // 36, so its text may have at most 3 characters behind the count byte.
  if (int32_t(i) * 4 + 1 + t[0] > m.namewords * 4) {
    lstputs("***");
    return;
  }
  lstputp(t);
}

// A resource reference holds the module level above its low 14 bits and the offset in that level's
// name list in them: 0x4003 is level 1, offset 3. Null when the level is out of range or not
// loaded.
const tModuleLevel* levelof(uint32_t ref) {
  const uint32_t l = ref >> 14;
  if (!curmodules || l >= uint32_t(kModuleLevels) || !modulestate().level[l].loaded()) return nullptr;
  return &modulestate().level[l];
}

// The body of resource ref of a class (null when it cannot be found).
const uint8_t* refbody(uint32_t ref, int32_t head, int32_t* length = nullptr) {
  if (!levelof(ref)) return nullptr;
  return resourcebody(ref, head, length);
}

}  // namespace

void lstputsym(uint32_t ref, int32_t head) {
  // The reference is noted before it is resolved, so one that ends up as "***" is in the list too,
  // and one named twice is there twice.
  if (lst.named && (head == kHeadScreens || head == kHeadPulldowns)) lst.named->push_back(ref);
  const tModuleLevel* m = levelof(ref);
  const uint8_t* list = m ? namelist(*m, head) : nullptr;
  if (!list) {
    lstputs("***");
    return;
  }
  const int32_t off = int32_t(ref & 0x3fff);
  const int32_t len = entrylength(*m, head);
  // The name index is a 16-bit value 3 bytes into the entry, so 5 bytes must lie within the list.
  if (off + 5 > len) {
    lstputs("***");
    return;
  }
  putnameindex(*m, getu16(list + off + 3));
}

// Writes the name of element n of a type, counted from 1. The body's first word is the offset of a
// table of 16-bit name indices: with offset 10, element 3 is read at 14.
void lstputelem(uint32_t ref, int32_t n) {
  int32_t len = 0;
  const uint8_t* body = refbody(ref, kHeadTypes, &len);
  if (!body || n < 1 || len < 2) {
    lstputs("***");
    return;
  }
  const int32_t at = geti16(body) + 2 * (n - 1);
  if (at < 0 || at + 2 > len) {
    lstputs("***");
    return;
  }
  putnameindex(*levelof(ref), getu16(body + at));
}

// Writes the qualifier and then the member's name; member 0 gives the qualifier alone. A member of
// kind 1 gets no qualifier. If the member's record can't be read, kind stays 0, so the qualifier
// is still written and "***" stands for the name.
void lstputqual(uint32_t object, int32_t member, bool call) {
  int32_t kind = 0;
  uint32_t name = 0;
  bool named = false;
  if (member) {
    int32_t len = 0;
    const uint8_t* body = refbody(object, kHeadDatasets, &len);
    if (body && member + 12 + 7 <= len) {
      kind = body[member + 12];
      name = getu16(body + member + 12 + 5);
      named = true;
    }
  }
  // A secondobject of 0 means there is none, so it must not match an object reference of 0.
  const bool special = object == lst.thisobject || (lst.secondobject && object == lst.secondobject);
  if (kind != 1) {
    if (lst.mode == 4) {
      if (!special) {
        lstputsym(object, kHeadDatasets);
        lstputs("->");
      } else {
        lstputs("This->");
        // In mode 4 the second object is reached through This, giving "This->Name.", while
        // thisobject itself is just "This->".
        if (object == lst.secondobject && object != lst.thisobject) {
          lstputsym(object, kHeadDatasets);
          lstputc('.');
        }
      }
    } else if (!special) {
      lstputsym(object, kHeadDatasets);
      lstputc('.');
    }
  }
  if (member) {
    if (named) putnameindex(*levelof(object), name);
    else lstputs("***");
  }
  if (lst.mode == 4 && kind != 0 && call && special) lstputs("(This)");
}

bool lstempty() { return lst.fragtop == 0; }

// Each fragment costs 6 bytes besides its text: "a+b" takes 9. The length is stored at both ends,
// and popfrag finds the text by reading backwards from the top.
void lstpush(const char* text, int32_t n, int32_t precedence) {
  if (lst.stop > 0) return;
  if (n > 32767 || lst.fragtop + n + 6 > kLstStack) {
    lstfail(kLstNoRoom);
    return;
  }
  uint8_t* p = lst.frags + lst.fragtop;
  putu16(p, uint16_t(n));
  memmove(p + 2, text, size_t(n));  // an operand popped and pushed again
  putu16(p + 2 + n, uint16_t(n));
  putu16(p + 4 + n, uint16_t(precedence));
  lst.fragtop += n + 6;
}

namespace {

struct tFrag {
  const char* text = nullptr;  // null: absent
  int32_t n = 0;
  int32_t prec = 0;
};

// Takes the top fragment without copying it: the text still points into the stack, so it must be
// used before a push overwrites it. When the stack is empty or the length can't be right, neither
// f nor the stack changes.
bool popfrag(tFrag* f) {
  if (lst.fragtop < 6) return false;
  const uint8_t* top = lst.frags + lst.fragtop;
  const int32_t prec = geti16(top - 2);
  const int32_t n = getu16(top - 4);
  if (n + 6 > lst.fragtop) return false;
  f->text = reinterpret_cast<const char*>(top - 4 - n);
  f->n = n;
  // Precedence 6 counts as 5. Templates get the same mapping from fixprec, so the two sides of a
  // comparison stay on one scale.
  f->prec = prec == 6 ? 5 : prec;
  lst.fragtop -= n + 6;
  return true;
}

}  // namespace

// Appends the fragments from the top down, so the one pushed last is written first, and leaves the
// stack empty.
void lstputstack() {
  // Pops reuse the space, but nothing is pushed while the line is filled.
  tFrag f;
  while (popfrag(&f)) lstputn(f.text, f.n);
}

void lstputaddr(uint32_t ref) {
  // A top digit below 7 is a data address and is looked up by storage range; from 7 on, the low 28
  // bits number a built-in or a dictionary word.
  if ((ref >> 28) < 7) {
    auto contains = [&](int32_t e) {
      const int32_t length = dictword(e + 1), start = dictword(e + 3);
      // The range is half open: start 100 with length 8 covers 100 to 107. The sum is made in 64
      // bits because start plus length could overflow 32.
      return length > 0 && int64_t(ref) >= start && int64_t(ref) < int64_t(start) + length;
    };
    // Chains are bounded by the dictionary's size, so a damaged link ends them.
    const int32_t limit = curwork ? workstate().dictionary.words : 0;
    // One step count serves both chains and the nested one below, so the whole search is bounded,
    // not just each loop.
    int32_t steps = 0;
    for (int32_t e = codeword(11); e > 0 && dictok(e, 5) && steps++ < limit; e = dictword(e)) {
      // A variable kept on disk (a DISK record at e + 4) has its storage
      // in its file: its range is not the data area's.
      if (dictword(e + 4) > 0) continue;
      // This chain is taken to be in order of start, so a variable that begins behind the address
      // ends the walk. The break leaves this loop only; the second group of chains is still
      // searched.
      if (dictword(e + 1) > 0 && dictword(e + 3) > int32_t(ref)) break;
      if (contains(e)) return lstputname(e);
    }
    for (int32_t p = codeword(14); p > 0 && dictok(p, 5) && steps++ < limit; p = dictword(p))
      for (int32_t e = dictword(p + 4); e > 0 && dictok(e, 4) && steps++ < limit; e = dictword(e))
        if (contains(e)) return lstputname(e);
    lstputs("BADADR(");
    lstputnum(ref);
    lstputc(')');
    // An address without an owner does not stop the writing. It is written as a number, and
    // badaddr tells the caller that the text is not usable as it stands.
    lst.badaddr = kLstBadAddr;
    return;
  }
  const int32_t w = int32_t(ref & 0x0fffffff);
  // The clock's names as the compiler reads them.
  static const char* const builtin[] = {"DT", "TIME", "TSTART", "TEND"};
  if (w >= 1 && w <= 4) return lstputs(builtin[w - 1]);
  const int32_t limit = curwork ? workstate().dictionary.words : 0;
  int32_t steps = 0;
  for (int32_t e = codeword(10); e > 0 && dictok(e, 2) && steps++ < limit; e = dictword(e)) {
    // The word must lie behind the entry's first word and within its size plus 7. For entry 200
    // with size 5, words 201 to 211 match; 201 is written ":M" and the others ":?".
    if (e < w && w < e + dictword(e + 1) + 7) {
      lstputname(e);
      lstputs(w == e + 1 ? ":M" : ":?");
      return;
    }
  }
  lstputs("BADADR(");
  lstputnum(ref);
  lstputc(')');
  lst.badaddr = kLstBadAddr;
}

// Finds the interface body whose operation number is opcode. Levels are searched from the highest
// down, so a higher level hides the same number in a lower one. level and length are set only on
// success.
const uint8_t* lstfindsetelem(int32_t opcode, int32_t* level, int32_t* length) {
  if (!curmodules) return nullptr;
  for (int32_t l = kModuleLevels - 1; l >= 0; --l) {
    const tModuleLevel& m = modulestate().level[l];
    const uint8_t* list = m.loaded() ? namelist(m, kHeadInterfaces) : nullptr;
    if (!list) continue;
    const int32_t len = entrylength(m, kHeadInterfaces);
    int32_t count = list[0], at = 1;
    // A count byte of 0 means that the real count follows as a 16-bit value, with the records
    // behind it.
    if (count == 0 && len >= 3) {
      count = geti16(list + 1);
      at = 3;
    }
    for (int32_t i = 0; i < count && at < len; ++i) {
      const int32_t reclen = list[at];
      // A record shorter than 5 bytes can't hold the entry number read below, and one of length 0
      // would keep the walk in place, so either ends this level's list.
      if (reclen < 5 || at + reclen > len) break;
      const int32_t entry = getu16(list + at + reclen - 5);
      // The directory gives the body's offset in the module area.
      const uint32_t boff = entry >= 2 && entry + 6 <= dirlength(m) ? entrybody(m, entry) : 0;
      const int32_t blen = boff ? entrylength(m, entry) : 0;
      // The body must be longer than 5 bytes, because the operation number is its byte 5, and it
      // must end within the filled part of the area.
      const uint8_t* body = blen > 5 && int64_t(boff) + blen <= m.areafill ? m.bytes() + boff : nullptr;
      if (body && body[5] == opcode) {
        *level = l;
        if (length) *length = entrylength(m, entry);
        return body;
      }
      at += reclen;
    }
  }
  return nullptr;
}

namespace {

int32_t fixprec(int32_t p) { return p == 6 ? 5 : p; }

// The family template of member member of the family operation opcode: the
// record [op][member][precedence][count][length][text] of the list at +0 of
// the control-type table, or null.
const uint8_t* familytemplate(const uint8_t* d, int32_t opcode, int32_t member) {
  const int32_t list = d ? getu16(d) : 0;
  if (!list) return nullptr;
  const uint8_t* f = d + list + 2;
  // A record is 5 bytes and its text, so a template of 7 characters puts the next record 12 bytes
  // on.
  for (int32_t k = getu16(d + list); k > 0; --k, f += 5 + f[4])
    if (f[0] == opcode && f[1] == member) return f;
  return nullptr;
}

// An operation without a template: stops the write, or in a survey is
// noted and written "?", its length taken from the operations table.
int32_t untemplated(const uint8_t* ins, int32_t position) {
  const int32_t opcode = ins[0];
  lst.missingop = opcode;
  lst.missingmember = -1;
  // Outside a survey the stop is what counts; the position returned only has to be some number. A
  // survey needs the true length, since it goes on with the next operation.
  if (!lst.survey) {
    lstfail(kLstNoForm);
    return position + 1;
  }
  lst.missing[opcode] = true;
  lstpush("?", 1, 0);
  const int32_t len = oplength(opcode);
  if (opcode == 28) return position + 2 + ins[1];
  // Length 0 in the operations table marks a counted operation: one byte, a 4-byte count and that
  // many words. A count of 3 makes 17 bytes.
  if (len == 0) return position + 5 + 4 * geti32(ins + 1);
  return position + len;
}

// The \c escape: a class and operation name from an offset in the
// description.
void putcontrolop(uint32_t offset) {
  const uint8_t* d = controltable();
  if (!d) return lstputs("***");
  // The operand counts from the description's body; a table given by the
  // caller counts from itself.
  const uint8_t* body = !lst.controls && langdesc.body ? rtptr<uint8_t>(langdesc.body) : d;
  const int32_t x = int32_t(offset) - int32_t(d - body);
  const uint8_t* classes = d + geti16(d + 2);
  const int32_t count = classes[0];
  const uint8_t* pick = nullptr;
  const uint8_t* rec = classes + 1;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t reclen = rec[0];
    if (reclen < 7) break;
    // Takes the last class whose operation list begins at or before x, with the first class as the
    // fallback.
    if (!pick || geti16(rec + reclen - 6) <= x) pick = rec;
    rec += reclen;
  }
  if (!pick) return lstputs("***");
  const char* name = reinterpret_cast<const char*>(pick + 1);
  const int32_t start = lst.length;
  lstputs(name);
  // The class name is written with a capital. The length is compared first because a stopped or
  // full line takes no text, and then there is no new character to change.
  if (lst.length > start) lst.line[start] = char(toupper(static_cast<unsigned char>(lst.line[start])));
  const uint8_t* ops = d + geti16(pick + pick[0] - 6);
  const int32_t nops = ops[0];
  const uint8_t* op = ops + 1;
  const uint8_t* found = nullptr;
  for (int32_t i = 0; i < nops; ++i) {
    const int32_t reclen = op[0];
    if (reclen < 5) break;
    found = op;
    const int32_t here = int32_t(op - d);
    if (x >= here && x < here + reclen) break;
    op += reclen;
  }
  if (!found) return;
  // Mode 2 puts a dot between class and operation. In the other modes an arrow is written only for
  // flag 0; otherwise the operation's name follows directly.
  const int32_t flag = geti16(found + found[0] - 4);
  if (lst.mode == 2) lstputc('.');
  else if (flag == 0) lstputs("->");
  lstputs(reinterpret_cast<const char*>(d + geti16(found + found[0] - 2)));
}

// Ends a statement: shifts the line right by its indent, appends what is left on the stack and
// flushes. Continuation lines get one level more than the statement. With a negative level the
// text stays in the line for the caller.
void putstatementend(int32_t level) {
  if (lst.length > 0 && level > 0) {
    const int32_t n = 3 * level;
    if (lst.length + n > kLstLine) return lstfail(kLstTooLong);
    memmove(lst.line + n, lst.line, size_t(lst.length));
    memset(lst.line, ' ', size_t(n));
    lst.length += n;
  }
  lstputstack();
  if (level >= 0) {
    lst.level = level + 1;
    lstflush();
    lst.level = 0;
  }
}

// Scope bookkeeping of the \Z escape.
void scopeescape(const uint8_t* ins, int32_t opcode) {
  // Operation 100 opens a scope with a counted list of locals and 99 closes it. Another operation
  // only asks that the next opening write its names.
  if (opcode == 100) {
    if (lst.scopedepth == kLstScopes) return lstfail(kLstNoRoom);
    lst.scopes[lst.scopedepth++] = lst.scopefirst;
    lst.scopefirst = lst.localcount;
    const int32_t n = geti32(ins + 1);
    if (n < 0 || n > kLstLocals - lst.localcount) return lstfail(kLstNoRoom);
    for (int32_t i = 0; i < n; ++i) {
      const int32_t v = geti32(ins + 5 + 4 * i);
      lst.locals[lst.localcount++] = v;
      if (lst.writelocals && v > 0) lstputname(v);
    }
    lst.writelocals = false;
  } else if (opcode == 99) {
    // The closing operation holds the distance back to the count of its opening, which tells how
    // many locals to drop: 5 locals and a count of 2 leave 3. If that place is outside the
    // expression or the count doesn't fit, the start of the scope is used instead.
    const int32_t back = geti32(ins + 1);
    const uint8_t* open = ins + 1 - back;
    const int32_t n = open >= lst.exprbase && open < ins ? geti32(open) : 0;
    lst.localcount = n > 0 && n <= lst.localcount ? lst.localcount - n : lst.scopefirst;
    lst.scopefirst = lst.scopedepth > 0 ? lst.scopes[--lst.scopedepth] : 0;
  } else {
    lst.writelocals = true;
  }
}

// A template that goes on in place of another: the operands popped for
// the first go back on the stack, and the new count is popped again.
void restart(tFrag* ops, int32_t* count, int32_t n) {
  // Pushing from operand 1 upwards restores the old order, with the last operand on top, so the
  // new template can pop a different number, reaching deeper if it needs more.
  for (int32_t k = 1; k <= *count; ++k)
    if (ops[k].text) lstpush(ops[k].text, ops[k].n, ops[k].prec);
  *count = n > 10 ? 10 : n;
  for (int32_t k = 1; k <= 10; ++k) ops[k] = tFrag{};
  for (int32_t k = *count; k >= 1; --k)
    if (!popfrag(&ops[k])) break;
}

}  // namespace

// Writes the operation at position through its template and returns the position of the next one.
// The operands come off the stack and the text goes back on as one fragment, unless the template
// keeps it in the line or level is negative. set 1 picks its own template table; otherwise the
// mode picks it.
int32_t lstexpand(int32_t position, int32_t level, int32_t set) {
  const uint8_t* d = controltable();
  const uint8_t* ins = lst.exprbase + position;
  const int32_t opcode = ins[0];
  const int32_t setslot = set == 1 ? 6 : lst.mode == 2 ? 8 : lst.mode == 3 ? 10 : 12;
  if (!d || geti16(d + setslot) == 0) return untemplated(ins, position);
  // Table entries are 14 bytes behind a leading byte, indexed by operation: byte 9 gives the
  // length, 10 the precedence, 11 the operand count and 12 the template's offset.
  const uint8_t* entry = d + geti16(d + setslot) + 1 + 14 * opcode;
  const int32_t kind = entry[9];
  int32_t prec = fixprec(entry[10]);
  int32_t count = entry[11] > 10 ? 10 : entry[11];
  // The length is the value itself, except that 0 means a byte count follows and 9 a word count.
  // An operation of kind 0 with count 5 takes 7 bytes.
  const int32_t length = kind == 0 ? 2 + ins[1] : kind == 9 ? 5 + 4 * geti32(ins + 1) : kind;
  const int32_t toff = geti16(entry + 12);
  if (toff == 0) return untemplated(ins, position);
  const uint8_t* tpl = d + toff;
  int32_t tlen = tpl[0];
  const char* t = reinterpret_cast<const char*>(tpl + 1);

  std::string alt;  // an interface call's own template
  tFrag ops[11];
  // The last operand is on top, so they are popped from count down to 1. Operands not found stay
  // absent and write nothing.
  for (int32_t i = count; i >= 1; --i)
    if (!popfrag(&ops[i])) break;

  // An aggregate over a set: its loop head (precedence 7) is followed by
  // the element's term, not by the operation that folds it into the
  // running value; a term with an operator stands in parentheses.
  if (count == 2 && ops[1].text && ops[1].prec == 7) {
    lstputn(ops[1].text, ops[1].n);
    lstputc(' ');
    if (ops[2].prec > 0) lstputc('(');
    if (ops[2].text) lstputn(ops[2].text, ops[2].n);
    if (ops[2].prec > 0) lstputc(')');
    prec = 0;
    tlen = 0;
  }
  bool keep = false;
  for (int32_t i = 0; i < tlen && lst.stop <= 0; ++i) {
    const char c = t[i];
    if (c == '%' && i + 1 < tlen) {
      const char x = t[i + 1];
      if (x < '0' || x > '9') {
        lstputc(x);
        ++i;
        continue;
      }
      const int32_t dnum = x - '0';
      const char sel = i + 2 < tlen ? t[i + 2] : 0;
      const tFrag& o = dnum >= 1 && dnum <= 10 ? ops[dnum] : ops[0];
      i += 2;
      if (sel == 'c') {
        // A choice by the operand's first character, as pairs of key and text: "%1ca%AVG%b%SUM%"
        // writes SUM when operand 1 begins with b. Without a matching key nothing is written.
        while (tlen - (i + 1) >= 3 && t[i + 2] == '%') {
          const char key = t[i + 1];
          int32_t j = i + 3;
          const int32_t from = j;
          while (j < tlen && t[j] != '%') ++j;
          if (o.text && o.n > 0 && o.text[0] == key) lstputn(t + from, j - from);
          i = j;
        }
      } else if (sel == 'k') {
        // Looks up a length for the name just written, skipping the line's last character: behind
        // "name[" the name is "name". decltext holds each name, a zero byte and then its digits.
        // The search runs from the end, so the latest declaration wins; an unknown name gets 256.
        int32_t end = lst.length - 1, begin = end;
        while (begin > 0 && (isalnum(static_cast<unsigned char>(lst.line[begin - 1])) || lst.line[begin - 1] == '_'))
          --begin;
        const int32_t n = end - begin;
        int32_t found = -1;
        for (int32_t p = lst.decllength - n - 1; n > 0 && p >= 0; --p)
          if ((p == 0 || lst.decltext[p - 1] == 0) && memcmp(lst.decltext + p, lst.line + begin, size_t(n)) == 0 &&
              lst.decltext[p + n] == 0) {
            found = p + n + 1;
            break;
          }
        if (found < 0) lstputs("256");
        else
          for (int32_t p = found; p < lst.decllength && isdigit(static_cast<unsigned char>(lst.decltext[p])); ++p)
            lstputc(lst.decltext[p]);
      } else if (sel == '?') {
        // An optional operand: left out as the constant 0 or the empty
        // text, otherwise written after the text up to the next '%'.
        int32_t j = i + 1;
        while (j < tlen && t[j] != '%') ++j;
        const bool given = o.text && !(o.n == 1 && o.text[0] == '0') && !(o.n == 2 && o.text[0] == '"' && o.text[1] == '"');
        if (given) {
          lstputn(t + i + 1, j - i - 1);
          lstputn(o.text, o.n);
        }
        i = j;
      } else if (o.text) {
        // Parentheses go round an operand that binds more weakly, and round the last operand also
        // at equal precedence: a-(b-c) keeps them, while (a-b)-c becomes a-b-c. Precedence 0, on
        // either side, means none are needed.
        const bool paren = prec != 0 && o.prec > 0 && (o.prec < prec || (dnum == count && o.prec <= prec));
        if (paren) lstputc('(');
        lstputn(o.text, o.n);
        if (paren) lstputc(')');
      }
      continue;
    }
    if (c != '\\' || i + 1 >= tlen) {
      lstputc(c);
      continue;
    }
    const char e = t[++i];
    switch (e) {
      case '\\': lstputc('\\'); break;
      case '%': lstputc('%'); break;
      case 'C': {
        const uint32_t v = getu32(ins + 1);
        if (lst.mode != 2) lstputsym(v >> 16, kHeadTypes);
        lstputelem(v >> 16, int32_t(v & 0xffff));
        break;
      }
      case 'c': putcontrolop(getu32(ins + 1)); break;
      case 'D': {
        const uint32_t v = getu32(ins + 1);
        lstputqual(v >> 16, int32_t(v & 0xffff), false);
        break;
      }
      case 'F': {
        // A family call: the member byte picks the member's own template,
        // which pops its own operands and goes on in place of this one.
        const uint8_t* f = familytemplate(d, opcode, ins[1]);
        if (!f) {
          if (lst.survey) lst.missingfamily[opcode * 256 + ins[1]] = true;
          untemplated(ins, position);
          // This must follow untemplated, which sets missingmember to -1.
          lst.missingmember = ins[1];
          i = tlen;
          break;
        }
        restart(ops, &count, f[3]);
        prec = fixprec(f[2]);
        t = reinterpret_cast<const char*>(f + 5);
        tlen = f[4];
        // The loop's increment turns this into 0, so the new template is read from its first
        // character.
        i = -1;
        break;
      }
      case 'I': lstputnum(getu32(ins + 1)); break;
      case 'i': lstputnum(length == 2 ? ins[1] : geti16(ins + 1)); break;
      case 'l':
        // Text stays in the line only if this escape is the template's last character; in either
        // case the template ends here.
        keep = i == tlen - 1;
        i = tlen;
        break;
      case 'n': putstatementend(level); break;
      case 'O': {
        const uint32_t v = getu32(ins + 1);
        const uint32_t ref = v >> 16;
        const int32_t code = int32_t(v & 0xffff);
        if (code == 12) lstputsym(ref, kHeadDatasets);
        else if (code == 13) lstputsym(ref, kHeadScreens);
        else if (code == 14) lstputsym(ref, kHeadPictures);
        else if (code == 17 && ref == lst.thisobject) lstputs("This");
        else if (code == 17) lstputsym(ref, kHeadDatasets);
        else if (code == 8) lstputs("***");
        else lstputsym(ref, kHeadPulldowns);
        break;
      }
      // The cast drops the sign extension: 0x8001 must stay level 2, offset 1, and not turn into a
      // huge level.
      case 'o': lstputsym(uint32_t(uint16_t(geti16(ins + 1))), kHeadScreens); break;
      case 'P':
      case 'V': lstputname(geti32(ins + 1)); break;
      case 'p': {
        const uint32_t v = getu32(ins + 1);
        lstputsym(v >> 16, kHeadDatasets);
        const uint8_t* m = vardimension(v >> 16, int32_t(v & 0xffff));
        const tModuleLevel* lv = levelof(v >> 16);
        if (m && lv) putnameindex(*lv, getu16(m));
        else lstputs("***");
        break;
      }
      case 'r': lstputs("return"); break;
      case 'R': lstputreal(getu32(ins + 1)); break;
      case 'S': {
        lstputc('"');
        lstputp(ins + 1);
        lstputc('"');
        break;
      }
      case 'v': lstputaddr(getu32(ins + 1)); break;
      case 'w': lstputc('\t'); break;
      case 'X': {
        int32_t lv = 0, blen = 0;
        const uint8_t* body = lstfindsetelem(opcode, &lv, &blen);
        if (!body) {
          putstatementend(level);
          break;
        }
        // The operation's program-text emission, else the statement that
        // calls it, goes on in place of this template with its operands.
        int32_t n = 0;
        if (!ifcallform(body, blen, lv, ins[1], &alt, &n) || alt.size() > 255) {
          lst.missingop = opcode;
          lst.missingmember = ins[1];
          lstfail(kLstNoForm);
          break;
        }
        restart(ops, &count, n);
        prec = 0;
        // The template now points into alt, which is why alt is declared outside the loop.
        t = alt.data();
        tlen = int32_t(alt.size());
        i = -1;
        break;
      }
      case 'Z': scopeescape(ins, opcode); break;
      case 'z': {
        const int32_t b = ins[1];
        if (b >= lst.localcount) {
          lstputs("***");
          break;
        }
        const int32_t v = lst.locals[b];
        // A positive local is a dictionary entry with a name. Others are written as c and the
        // negated number, so -3 gives c3; the 64-bit negation also holds for the smallest value.
        if (v > 0) lstputname(v);
        else {
          lstputc('c');
          lstputnum(-int64_t(v));
        }
        break;
      }
      case '(':
        // These two escapes join argument lists: after a comma no new parenthesis is opened, and a
        // comma left at the end is replaced by the closing one, so "f(a," ends as "f(a)".
        if (lst.length == 0 || lst.line[lst.length - 1] != ',') lstputc('(');
        break;
      case ')':
        if (lst.length > 0 && lst.line[lst.length - 1] == ',') --lst.length;
        lstputc(')');
        break;
      default: lstputc(e); break;
    }
  }
  if (!keep && lst.length > 0 && level >= 0) {
    lstpush(lst.line, lst.length, prec);
    lst.length = 0;
  }
  return position + length;
}

}  // namespace vendrika
