/*
 * Turns engine files into fixed-size records, loads the engine groups, and enters engines that the
 * groups file does not list. LoadEngineFile looks for a "[name]" line, gets a number for the name
 * from the name table and stores the record under that same number, so the two tables must stay in
 * step. Record lines come through a Reader, which applies the substitution unless the file is
 * plain. RegisterNewEngines compares the records with the engine list, so both must be filled
 * before it runs.
 */
#include "search/engine.h"

#include <cstring>
#include <string>

#include "runtime/arena.h"
#include "search/uspcstore.h"

namespace vendrika {
namespace {

// The 95 rows cover the characters 32 to 126. An entry of 256 or more cannot equal a byte of a
// line and is left out of the decode map.
const uint16_t kSub[95][80] = {
#include "search/engine_sub.inc"
};

// decode[c][ch] = 32 + r for the row r holding ch in column c, 0 for none;
// encode[c][ch - 32] = the entry of row ch - 32.
struct SubMaps {
  // If a column held the same byte in two rows, the later row would win, so entries below 256 must
  // differ within a column for the mapping to be reversible.
  uint8_t decode[80][256] = {};
  SubMaps() {
    for (int c = 0; c < 80; ++c)
      for (int r = 0; r < 95; ++r)
        if (kSub[r][c] < 256) decode[c][kSub[r][c]] = uint8_t(32 + r);
  }
};
const SubMaps& submaps() {
  // Built on the first call and shared by all later ones.
  static const SubMaps m;
  return m;
}

// Setting bit 0x20 folds upper case to lower, so "HTML" and "Html" match too. LoadEngineFile
// leaves such a line unsubstituted while it looks for a record's start.
bool hashtml(const std::string& s) {
  for (size_t i = 0; i + 4 <= s.size(); ++i)
    if ((s[i] | 0x20) == 'h' && (s[i + 1] | 0x20) == 't' && (s[i + 2] | 0x20) == 'm' && (s[i + 3] | 0x20) == 'l')
      return true;
  return false;
}

struct Reader {
  LineFile& f;
  bool plain;
  bool eof = false;
  // The next line of a record, LF removed and substituted; empty at the end.
  std::string next() {
    // At the end of the file the caller gets an empty line, the same as for a blank one; only eof
    // tells them apart, and readlist depends on it to stop.
    std::string line;
    if (!f.read(line)) {
      eof = true;
      return {};
    }
    if (!plain) EngineSubstitute(line.data());
    return chomp(line);
  }
};

// Keeps a byte for the NUL, so a field of width 100 takes at most 99 characters. A text with a NUL
// inside is refused, as it would read back shorter. Clearing the whole field first leaves no bytes
// of an earlier value behind the new one.
bool puttext(char* rec, uint32_t off, uint32_t width, const std::string& s) {
  if (s.size() > width - 1 || std::memchr(s.data(), 0, s.size())) return false;
  std::memset(rec + off, 0, width);
  std::memcpy(rec + off, s.data(), s.size());
  return true;
}

// The value after the first "=" of a line; false when it has none.
bool eqvalue(const std::string& line, std::string& v) {
  size_t eq = line.find('=');
  if (eq == std::string::npos) return false;
  v = line.substr(eq + 1);
  return true;
}

// The handle goes into the record before the items are read, so closelists can reach the list
// through the record. Any line that begins with END closes the list, which means no item can begin
// so; the end of the file closes it too and counts as success.
int readlist(Reader& r, uint32_t store, char* rec, uint32_t off) {
  uint32_t h = speclistcreate(store);
  ItemList* l = speclist(h);
  if (!l) return -1;
  putu32(rec + off, h);
  while (true) {
    std::string s = r.next();
    if (r.eof || s.compare(0, 3, "END") == 0) return 0;
    if (!l->push_back(s)) return -1;
  }
}

// Zeroing each handle keeps a second call on the same record from closing a list twice.
void closelists(char* rec) {
  for (uint32_t off : {engrec::kListA, engrec::kListB}) {
    if (uint32_t h = getu32(rec + off)) specclose(h);
    putu32(rec + off, 0);
  }
}

// Reads lines 1 to 20 of a record. 1: complete; 0: ended early (valid flag
// cleared, load over); -1: refused.
int readrecord(Reader& r, char* rec, uint32_t store) {
  using namespace engrec;
  std::string v;
  auto textline = [&](uint32_t off, uint32_t w) { return puttext(rec, off, w, r.next()); };
  if (!textline(kName, kNameW) || !textline(kText2, kText2W)) return -1;
  // Line 3: seven tokens after "=".
  if (!eqvalue(r.next(), v)) return 0;
  std::memset(rec + kTokens, 0, kTokenW * kTokenCount);
  size_t pos = 0;
  for (uint32_t t = 0; t < kTokenCount && pos <= v.size(); ++t) {
    size_t comma = v.find(',', pos);
    std::string tok = v.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
    if (tok.size() > kTokenW) return -1;
    // A 10-character token fills its slot; its NUL lands in the next one.
    std::memcpy(rec + kTokens + t * kTokenW, tok.data(), tok.size());
    // In the last slot the NUL of a 10-character token lands at 204 + 60 + 10 = 274, still below
    // kNumber4 at 276. Slots must be filled in ascending order, since each token overwrites the
    // NUL left by a full slot before it.
    rec[kTokens + t * kTokenW + tok.size()] = 0;
    if (comma == std::string::npos) break;
    pos = comma + 1;
  }
  // A line without "=" gives 0 here and the record goes on, while the next line, the URL, ends the
  // record early when it has none.
  putu32(rec + kNumber4, eqvalue(r.next(), v) ? uint32_t(SpecAtoi(v.c_str())) : 0);
  if (!eqvalue(r.next(), v)) return 0;
  if (!puttext(rec, kUrl, kUrlW, v)) return -1;
  r.next();
  if (readlist(r, store, rec, kListA) != 0) return -1;
  r.next();
  if (readlist(r, store, rec, kListB) != 0) return -1;
  // Lines 10 to 20: text, number, category, text, number, text x 5, number.
  struct Field {
    uint32_t off, width;  // width 0: a number
    int fallback;         // -2: the record ends early; else the default
  };
  // The entries stand in file order and each takes exactly one line, so moving one changes which
  // line fills which field.
  static const Field fields[] = {{kText10, kText10W, -2},    {kNumber11, 0, 1},         {kCategory, kCategoryW, 0},
                                 {kText13, kText13W, 0},     {kNumber14, 0, 0},         {kText15, kText15W, -2},
                                 {kText16, kText16W, 0},     {kText17, kText17W, 0},    {kText18, kText18W, 0},
                                 {kText19, kText19W, 0},     {kNumber20, 0, 0}};
  for (const Field& fd : fields) {
    bool has = eqvalue(r.next(), v);
    if (!has && fd.fallback == -2) return 0;
    if (fd.width == 0) {
      putu32(rec + fd.off, uint32_t(has ? SpecAtoi(v.c_str()) : fd.fallback));
    } else {
      // The default applies only when the line has no "=". A category line that ends in "=" gives
      // an empty category, not "General".
      if (!has) v = fd.off == kCategory ? "General" : "";
      if (!puttext(rec, fd.off, fd.width, v)) return -1;
    }
  }
  return 1;
}

bool addgroupmember(GroupTree* tree, const std::string& group, const std::string& member) {
  return tree->add(group, &member);
}

}  // namespace

// Nothing is checked here: row must be 0 to 94 and column 0 to 79.
uint32_t EngineSubTable(int row, int column) { return kSub[row][column]; }

void EngineSubstitute(char* line) {
  const SubMaps& m = submaps();
  // The column follows the position in the whole line, counting characters left unchanged, so a
  // line must be passed from its first character. Position 85 uses column 5.
  for (size_t i = 0; line[i]; ++i) {
    uint8_t d = m.decode[i % 80][uint8_t(line[i])];
    if (d) line[i] = char(d);
  }
}

void EngineUnsubstitute(char* line) {
  for (size_t i = 0; line[i]; ++i) {
    uint8_t ch = uint8_t(line[i]);
    // An "A" (65) at position 81 becomes the entry of row 33, column 1. Characters outside 32 to
    // 126 stay as they are but still advance the column.
    if (ch >= 32 && ch <= 126) line[i] = char(kSub[ch - 32][i % 80]);
  }
}

int LoadEngineFile(LineFile& file, uint32_t records, uint32_t names, uint32_t store, int plain) {
  RecTable* recs = specrecs(records);
  KeyTable* nt = speckeys(names);
  if (!recs || !nt || !store || !file.isopen()) return -1;
  file.rewind();
  Reader r{file, plain != 0};
  std::string line;
  while (file.read(line)) {
    if (!plain && !hashtml(line)) EngineSubstitute(line.data());
    if (line[0] != '[') continue;
    std::string name = chomp(line).substr(1);
    if (!name.empty()) name.pop_back();  // the closing "]"
    if (name.empty() || name.size() >= engrec::kNameW) return -1;
    uint32_t n = nt->put(name);
    if (!n) return -1;
    char rec[engrec::kSize] = {};
    // The old lists are closed before the record is cleared, because the clearing wipes the only
    // handles to them held here.
    if (recs->read(n, rec)) closelists(rec);  // a name met again replaces its record
    std::memset(rec, 0, sizeof rec);
    putu32(rec + engrec::kValid, 1);
    int rc = readrecord(r, rec, store);
    if (rc < 0) return -1;
    if (rc == 0) putu32(rec + engrec::kValid, 0);
    // An incomplete record is written as well, with its valid flag 0. It ends the load with result
    // 0, so engines after it are not read and those before it stay.
    if (!recs->write(n, rec)) return -1;
    if (rc == 0) return 0;
  }
  return 0;
}

// Closes the lists of the records but keeps the records themselves, with zero list handles. It
// stops at the first record that cannot be read or whose name is empty.
void EngineTableClear(uint32_t records) {
  RecTable* recs = specrecs(records);
  if (!recs) return;
  char rec[engrec::kSize];
  for (uint32_t n = 1; n <= recs->count(); ++n) {
    if (!recs->read(n, rec) || rec[0] == 0) break;
    closelists(rec);
    recs->write(n, rec);
  }
}

int LoadEngineGroups(UserSpec spec, const char* path) {
  if (!path || !*path || !UserSpecValid(spec)) return 1012;
  uint32_t* b = rtptr<uint32_t>(spec);
  // The old tables are dropped before the file is opened, so a failure with 1012 does not bring
  // them back.
  for (int f : {US_EngineGroups, US_EngineGroupNames, US_EngineList}) {
    specclose(b[f]);
    b[f] = 0;
  }
  uint32_t store = b[US_Store];
  b[US_EngineList] = speckeyscreate(store, 8);
  b[US_EngineGroupNames] = speckeyscreate(store, 0);
  // The tree is made over the two key tables, so they must exist first.
  b[US_EngineGroups] = spectreecreate(store, b[US_EngineGroupNames], b[US_EngineList]);
  if (!b[US_EngineList] || !b[US_EngineGroupNames] || !b[US_EngineGroups]) return 1012;
  LineFile f;
  if (!f.open(path)) return 1012;
  if (!FindSection(f, "[Engine List]") || ReadKeyedSection(f, b[US_EngineList]) != 0) return 1012;
  if (!FindSection(f, "[Engine Groups]") ||
      ReadGroupSection(f, b[US_EngineGroupNames], b[US_EngineGroups], b[US_EngineList]) != 0)
    return 1012;
  return 0;
}

int RegisterNewEngines(UserSpec spec) {
  RecTable* recs = specrecs(UserSpecGetEngineRecords(spec));
  KeyTable* list = speckeys(UserSpecGetEngineList(spec));
  KeyTable* gnames = speckeys(UserSpecGetEngineGroupNames(spec));
  GroupTree* tree = spectree(UserSpecGetEngineGroups(spec));
  if (!recs || !list || !gnames || !tree) return 1010;
  uint32_t n = list->count(), total = recs->count();
  // The list must hold at least one engine and no more than there are records: 3 listed with 5
  // records passes, 6 listed with 5 does not.
  if (n == 0 || n > total) return 1010;
  // A new engine is one whose name the list lacks, wherever the file puts
  // it: an engine file may list a new engine before the known ones.
  for (uint32_t k = 1; k <= total; ++k) {
    char rec[engrec::kSize];
    if (!recs->read(k, rec)) return 1010;
    std::string name(rec + engrec::kName, strnlen(rec + engrec::kName, engrec::kNameW));
    if (list->find(name)) continue;
    std::string url(rec + engrec::kUrl, strnlen(rec + engrec::kUrl, engrec::kUrlW));
    std::string cat(rec + engrec::kCategory, strnlen(rec + engrec::kCategory, engrec::kCategoryW));
    // Only a new engine needs a URL. Engines entered earlier in the loop stay entered when this
    // returns 1010.
    if (url.empty()) return 1010;
    uint32_t m = list->put(name);
    if (!m) return 1010;
    list->setvalue(m, "1");
    // A new engine joins two groups, the one named by its category and "All".
    if (!addgroupmember(tree, cat, name) || !addgroupmember(tree, "All", name)) return 1010;
  }
  return 0;
}

}  // namespace vendrika
