/*
 * Turns a dataset's stored form back into source text, one listing line at a time. The record is
 * read first, and its base too when it has one, for the name in the DEFINE line; then come the
 * data source, the properties block and the members in order. Properties are decoded from raw
 * bytes checked against the room given, while member types, values and procedure bodies are
 * reached through the session's dictionary. Errors travel back as message numbers, and a line that
 * could not be written shows up in lst.stop.
 */
#include "devtools/dsetwriter.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "compiler/lexer.h"
#include "compiler/modarea.h"
#include "devtools/datasetrec.h"
#include "devtools/declwriter.h"
#include "devtools/jobwriter.h"
#include "devtools/listing.h"
#include "devtools/progwriter.h"
#include "interp/workarea.h"

namespace vendrika {

namespace {

// Gives 0 without a session or for an index outside the dictionary, so a bad link reads the same
// as an absent one.
int32_t dw(int32_t i) { return curwork && workstate().dictionary.holds(i) ? workstate().dictionary.at(i) : 0; }

void line(const std::string& text, int32_t level) {
  lstindent(level);
  lstputs(text.c_str());
  lstflush();
}

// The counted item text at word idx of the level's name table, quoted; with
// underline, its first byte is the hot-key position, marked by '&'.
void putitem(int32_t level, int32_t idx, bool underline) {
  // The bytes 2, S, a, v, e come out as "S&ave". A position of 0 or past the end of the text adds
  // no mark, but its byte is still removed.
  std::string t = nametext(level, idx);
  int32_t hot = 0;
  if (underline && !t.empty()) {
    hot = uint8_t(t[0]);
    t.erase(0, 1);
    if (hot >= 1 && hot <= int32_t(t.size())) t.insert(size_t(hot - 1), 1, '&');
  }
  lstputquoted(t.data(), int32_t(t.size()));
}

// Indexed by property kind; kind 0 has no word because its data type is written as a type symbol
// instead.
const char* const kKindNames[] = {nullptr, "ByteValue", "ShortValue", "LongValue", "BinaryFlag", "Bitmap",
                                  "Executable", "Text", "UnderlinedText", "Variable", "Menu", "Screen"};

}  // namespace

// The returned size moves the caller on to the next value of an array, so it has to match the
// bytes each kind takes up in the defaults.
int32_t writepropvalue(int32_t kind, int32_t extra, const uint8_t* value, int32_t level) {
  switch (kind) {
    case 0:
      lstputelem(uint32_t(extra), value[0]);
      return 1;
    case 1:
      lstputnum(value[0]);
      return 1;
    case 2:
      lstputnum(geti16(value));
      return 2;
    case 3:
      lstputnum(geti32(value));
      return 4;
    case 4:
      // Bit numbers start at 1, so extra 3 tests mask 4. A bit number outside 1 to 15 is written
      // as No.
      lstputs(extra >= 1 && extra <= 15 && (geti16(value) & (1 << (extra - 1))) ? "Yes" : "No");
      return 0;
    case 5:
      if (getu16(value)) lstputsym(getu16(value), kHeadPictures);
      else lstputnum(0);
      return 2;
    case 7:
    case 8:
      putitem(level, geti16(value), kind == 8);
      return 2;
    case 9: {
      // 1 in the high half names a variable by its dictionary entry.
      const uint32_t v = getu32(value);
      if (v >> 16 == 1) lstputname(int32_t(v & 0xffff));
      else lstputqual(v >> 16, int32_t(v & 0xffff), false);
      return 4;
    }
    default:
      // WHEN clauses, menus and screens have no written value yet.
      lstfail(kLstNoForm);
      return 0;
  }
}

int32_t writeproperties(const uint8_t* block, int32_t room, int32_t modlevel, int32_t level) {
  // The fixed head takes nine bytes: the interface offset at 0, the length of the defaults at 2,
  // their offset at 4 and the property count at 8. The property records follow from byte 9.
  if (room < 9) return kGenBadRecord;
  line("DEFINE PROPERTIES", level);
  const int32_t defaults = geti16(block + 4), length = geti16(block + 2);
  std::vector<std::pair<std::string, int32_t>> seen;  // name and offset of each definition
  int32_t highest = -1;
  int32_t p = 9;
  for (int32_t k = 0; k < block[8]; ++k) {
    if (p >= room) return kGenBadRecord;
    const int32_t rl = block[p];
    const size_t n = strnlen(reinterpret_cast<const char*>(block + p + 1), size_t(std::max(rl - 1, 0)));
    // Checked before the fields are read, because they are taken backwards from the record's end:
    // two bytes of extra, then count, offset and type before them.
    if (rl < int32_t(n) + 9 || p + rl > room) return kGenBadRecord;
    const std::string name(reinterpret_cast<const char*>(block + p + 1), n);
    const uint8_t* r = block + p + rl;
    const int32_t type = r[-5], offset = r[-4], count = r[-3], extra = geti16(r - 2);
    // Each kind from 1 up has two types, the odd one carrying an initial value: 5 and 6 are both
    // LongValue, and only 5 has a value to write.
    const int32_t kind = (type + 1) / 2;
    lstindent(level + 1);
    lstputs((name + ", DataType = ").c_str());
    if (kind == 0) lstputsym(uint32_t(extra), kHeadTypes);
    else if (kind <= 11) lstputs(kKindNames[kind]);
    else return kLstNoForm;
    if (count > 1) {
      lstputc('(');
      lstputnum(count);
      lstputc(')');
    } else if (kind == 4 && extra > 0) {
      // A flag's bit number, which its values need to read back.
      lstputc('(');
      lstputnum(extra);
      lstputc(')');
    }
    // Offsets normally rise, so one not above the highest so far reuses earlier storage. With
    // offsets 0, 4, 4 the third property names the second as its base; if no earlier property
    // starts at exactly that offset, no base is written.
    if (offset <= highest) {
      const auto first = std::find_if(seen.begin(), seen.end(), [&](const auto& s) { return s.second == offset; });
      if (first != seen.end()) lstputs((", BaseProperty = " + first->first).c_str());
    } else {
      highest = offset;
    }
    seen.emplace_back(name, offset);
    // A data-type property keeps an even type even with an initial value:
    // its nonzero default byte is that value, and is written so.
    const bool initial = type % 2 || (kind == 0 && defaults > 0 && defaults + offset < room &&
                                      std::any_of(block + defaults + offset, block + defaults + offset + std::max(count, 1),
                                                  [](uint8_t b) { return b != 0; }));
    if (initial) {
      // The values in the default bytes, each where the one before ended.
      if (defaults <= 0 || defaults + offset >= room) return kGenBadRecord;
      lstputs(", InitialValue");
      lstputs(count > 1 ? "[" : kind == 6 ? " " : " = ");
      int32_t at = defaults + offset;
      for (int32_t i = 0; i < std::max(count, 1); ++i) {
        if (i) lstputs(", ");
        // Four bytes must remain whatever the kind, as that is the most writepropvalue reads from
        // the block for one value.
        if (at + 4 > room || at - defaults > length) return kGenBadRecord;
        at += writepropvalue(kind, extra, block + at, modlevel);
      }
      if (count > 1) lstputc(']');
    }
    lstflush();
    p += rl;
  }
  const int32_t exposure = geti16(block);
  if (exposure > 0) {
    if (exposure + 3 > room) return kGenBadRecord;
    lstindent(level + 1);
    lstputs("DEFINE INTERFACE");
    // The interface starts with a name table index, where 0 means it has no name. Its entries
    // follow: a kind byte, a two-byte property offset and, for kind 2, a two-byte index of a
    // second name; a zero kind byte ends the list.
    if (const int32_t idx = geti16(block + exposure)) lstputs((" " + nametext(modlevel, idx)).c_str());
    lstflush();
    for (int32_t at = exposure + 2; at < room && block[at] != 0;) {
      const int32_t kindbyte = block[at];
      if (kindbyte > 2 || at + (kindbyte == 1 ? 3 : 5) > room) return kGenBadRecord;
      // Offsets count from the byte before the first record, so 1 leads to byte 9; anything lower
      // would point into the head.
      const int32_t def = 8 + geti16(block + at + 1);
      if (def < 9 || def >= room) return kGenBadRecord;
      const size_t n = strnlen(reinterpret_cast<const char*>(block + def + 1), size_t(std::max(block[def] - 1, 0)));
      lstindent(level + 2);
      lstputn(reinterpret_cast<const char*>(block + def + 1), int32_t(n));
      if (kindbyte == 2) lstputs((" " + nametext(modlevel, geti16(block + at + 3))).c_str());
      lstflush();
      at += kindbyte == 1 ? 3 : 5;
    }
    line("END Contourex", level + 1);
    line("END PROPERTIES", level);
  } else {
    line("END PROPERTIES", 0);
  }
  return lst.stop;
}

int32_t writedataset(uint32_t handle, std::string* why) {
  auto fail = [&](int32_t n, const std::string& text) {
    if (why) *why = text;
    return n;
  };
  tDataset d;
  if (int32_t m = readdataset(handle, d, why)) return m;
  tDataset base;
  if (d.base)
    if (int32_t m = readdataset(d.base, base, why)) return m;
  line("DEFINE " + (d.base ? base.name : std::string("DATASET")) + " " + d.name, 0);
  if (d.datasource) {
    lstindent(1);
    lstputs("DataSource = ");
    writekeyword("datasource", d.datasource);
    lstflush();
  }
  if (d.hasprops)
    if (int32_t m = writeproperties(d.block, d.blockroom, d.level, 1))
      return fail(m, d.name + ": its properties cannot be written");
  // Procedure bodies are written with this dataset and its base as the current objects; the
  // caller's pair is put back after each body.
  const uint32_t keepthis = lst.thisobject, keepsecond = lst.secondobject;
  for (const tMember& m : d.members) {
    static const char* const words[] = {"VARIABLE ", "PROCEDURE ", "METHOD "};
    if (m.kind > 2) return fail(kGenBadRecord, d.name + ": a member of kind " + std::to_string(m.kind));
    line(std::string("DEFINE ") + words[m.kind] + m.written, 1);
    if (m.kind) {
      lst.fragtop = 0;
      lst.thisobject = handle;
      lst.secondobject = d.base;
      // Each body starts from a fresh writer state. A start position of 0 means there is no body,
      // and only the DEFINE and END lines appear.
      jw = tJobWriter{};
      jw.pos = dw(m.e + 7);
      if (jw.pos > 0) writeblock(1);
      // A statement without a written form does not stop the dataset.
      lst.stop = 0;
      lst.thisobject = keepthis;
      lst.secondobject = keepsecond;
    } else if (const int32_t type = dw(m.e + 5); type > 0 && workstate().dictionary.holds(type, 3)) {
      const int32_t* t = workstate().dictionary.word(type);
      lstindent(2);
      lstputs("DataType = ");
      writetypename(t);
      lstflush();
      const int32_t cell = dw(m.e + 3);
      tArea& data = workstate().dataarea;
      // A positive type word is a text length in bytes, rounded up to whole cells: 10 bytes need
      // 3. The text may fill its length without a terminator, hence the bounded strnlen below.
      if (t[0] >= 1 && data.holds(cell, (t[0] + 3) / 4)) {
        const char* c = reinterpret_cast<const char*>(data.word(cell));
        if (c[0]) {
          lstindent(2);
          lstputs("InitialValue = ");
          lstputquoted(c, int32_t(strnlen(c, size_t(t[0]))));
          lstflush();
        }
      } else if ((t[0] == -1 || t[0] == -7) && data.holds(cell) && data.at(cell)) {
        // A zero value gets no InitialValue line, just as an empty text gets none.
        lstindent(2);
        lstputs("InitialValue = ");
        if (t[0] == -1) lstputnum(data.at(cell));
        else lstputelem(uint32_t(t[2]), data.at(cell));
        lstflush();
      }
    }
    line("END " + m.written, 1);
  }
  return lst.stop ? fail(lst.stop, d.name + ": written up to where a line could not be") : 0;
}

}  // namespace vendrika
