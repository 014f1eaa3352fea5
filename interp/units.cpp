/*
 * Gathers units records in the session and writes them out as units.tmp. exeaddunit decodes a
 * statement at pc and passes it to addunit, which packs it into bytes and appends it to the list.
 * saveunits turns the list into the file's bytes with unitsfile and empties it.
 */
#include "interp/units.h"

#include <cstdio>

#include "interp/operand.h"
#include "interp/session.h"
#include "interp/workarea.h"
#include "runtime/rtfile.h"

namespace vendrika {

// Words 4, 5, 6 with "BC" become 4 5 6 0 1 2 B C: low bytes, a 0, the text count, then counted
// texts. A refused record leaves the list untouched.
int32_t addunit(const int32_t words[3], const std::vector<std::string>& texts) {
  std::vector<std::string>& list = sessionstate().unitrecords;
  std::string r;
  for (int k = 0; k < 3; ++k) r += char(words[k] & 0xff);
  r += '\0';
  r += char(0);
  for (const std::string& t : texts) {
    if (t.size() > 255 || r.size() + 1 + t.size() > kMaxUnitRecordBytes) return kMsgUnitsLimit;
    r += char(t.size());
    r += t;
    r[4] = char(uint8_t(r[4]) + 1);
  }
  if (texts.size() > 255 || list.size() >= kMaxUnitRecords) return kMsgUnitsLimit;
  list.push_back(std::move(r));
  return 0;
}

void exeaddunit() {
  tWorkState& w = workstate();
  tArea& c = w.codearea;
  int32_t at = w.pc;
  if (!c.holds(at, 4)) {
    setmsg(kErrBeyondLimit);
    return;
  }
  int32_t words[3] = {c.at(at + 1), c.at(at + 2), c.at(at + 3)};
  // Counted texts (length, characters, a 0 word behind them) up to a 0 word.
  std::vector<std::string> texts;
  int32_t i = at + 4;
  for (;;) {
    if (!c.holds(i)) {
      setmsg(kErrBeyondLimit);
      return;
    }
    int32_t len = c.at(i);
    if (len == 0) break;
    // The length is checked first, so the rounding cannot overflow.
    if (len < 0 || len > kLineMax || !c.holds(i + 1, (len + 3) / 4)) {
      setmsg(kErrBeyondLimit);
      return;
    }
    texts.emplace_back(reinterpret_cast<const char*>(c.word(i + 1)), size_t(len));
    i += 2 + (len + 3) / 4;
  }
  // pc ends on the closing 0 word, even when addunit refuses the record.
  w.pc = i;
  if (int32_t bad = addunit(words, texts)) setmsg(bad);
}

std::vector<uint8_t> unitsfile(const std::vector<std::string>& records) {
  std::vector<uint8_t> out{0, uint8_t(records.size())};
  for (const std::string& r : records) {
    // The length byte counts itself.
    out.push_back(uint8_t(r.size() + 1));
    out.insert(out.end(), r.begin(), r.end());
  }
  return out;
}

std::string saveunits() {
  std::vector<std::string>& list = sessionstate().unitrecords;
  std::vector<uint8_t> bytes = unitsfile(list);
  // Cleared before the write, so a failed save loses the records.
  list.clear();
  std::FILE* f = std::fopen(rtfilename("units.tmp"), "w+b");
  bool ok = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  if (f && std::fclose(f) != 0) ok = false;
  if (!ok) {
    setmsg(kMsgUnitsWrite);
    return {};
  }
  return "Funits.tmp";
}

}  // namespace vendrika
