// Data-bank layout helpers, the search database and the record of a
// ranking run with its result and link databases.
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "runtime/arena.h"
#include "runtime/ossvc.h"
#include "runtime/rtstring.h"
#include "search/corpus.h"
#include "search/databases.h"
#include "search/queryengine.h"
#include "search/searchlog.h"
#include "search/settings.h"
#include "search/uspcstore.h"
#include "search/termmatrix.h"
#include "search/uspc.h"
#include "store/array.h"
#include "store/databank.h"
#include "store/keyfile.h"
#include "store/store.h"

namespace vendrika {

// ---------------------------------------------------------------- bank layout

namespace {

// Appends a table of five header words plus one word per dimension, then the zeroed elements when
// asked, and enters the name in the bank's tree last, so a failure on the way leaves no name
// pointing at a half-written entry. The header holds the table length, the element count, a zero,
// the element position and the number of dimensions. Sizes {3, 100} give the table 7, 300, 0, 0,
// 2, 3, 100.
bool addentry(tBank* b, const char* name, const std::vector<uint32_t>& sizes, bool elements) {
  if (!b || sizes.empty() || sizes.size() > kArrayTableWords - 5) return false;
  uint64_t count = 1;
  for (uint32_t z : sizes) {
    if (z < 1) return false;
    // Checking after each factor keeps the product within 64 bits: count is at most 2^30 before a
    // multiplication by a 32-bit size.
    count *= z;
    if (count > (1u << 30)) return false;
  }
  std::vector<uint32_t> table = {uint32_t(5 + sizes.size()), uint32_t(count), 0, 0, uint32_t(sizes.size())};
  table.insert(table.end(), sizes.begin(), sizes.end());
  uint32_t tpos = 0, epos = 0;
  if (b->io.append(b->io.ctx, table.data(), uint32_t(table.size()), &tpos) != 0) return false;
  if (elements) {
    // Zeros go out in pieces of at most 4096 words; 10000 elements take pieces of 4096, 4096 and
    // 1808. Only the position of the first piece is kept, so the pieces have to follow one another
    // in the bank.
    std::vector<uint32_t> zeros(std::min<uint64_t>(count, 4096), 0);
    for (uint64_t done = 0; done < count;) {
      uint32_t n = uint32_t(std::min<uint64_t>(zeros.size(), count - done)), pos = 0;
      if (b->io.append(b->io.ctx, zeros.data(), n, &pos) != 0) return false;
      if (done == 0) epos = pos;
      done += n;
    }
    // The element position is known only after the first append, so the fourth table word, written
    // as 0 at first, is patched here. Positions count words, hence tpos + 3.
    if (b->io.write(b->io.ctx, tpos + 3, &epos, 1) != 0) return false;
  }
  uint32_t key = namepad(namecode(name, std::strlen(name)));
  return btreeinsertsave(&b->io, &key, kBankKeyName, tpos, 5) == 0;
}

}  // namespace

// A dimension is a table with one size and no elements; its element position stays 0, and
// DimensionSize reads the size back from the table.
bool BankAddDimension(tBank* b, const char* name, uint32_t size) { return addentry(b, name, {size}, false); }
bool BankAddArray(tBank* b, const char* name, const std::vector<uint32_t>& sizes) {
  return addentry(b, name, sizes, true);
}

// Reads the first size of the named entry, which for a dimension is the only one. A 0 comes back
// for an entry that cannot be opened as well as for one without sizes, so callers test the status.
// A null stream is reported as kArrayOldFormat.
uint32_t DimensionSize(tRecStream* s, const char* name, uint32_t* status) {
  tArray* a = s ? arrayopen(s, name, status) : nullptr;
  if (!s) *status = kArrayOldFormat;
  if (!a) return 0;
  uint32_t n = a->table[4] >= 1 ? uint32_t(a->table[5]) : 0;
  arrayfree(a);
  return n;
}

// The last size in the table is the number of rows, and the product of the others is the row
// length: sizes {3, 100} mean 100 rows of 300 / 100 = 3 words. Both helpers give 0 for a null
// array.
uint32_t ArrayRows(const tArray* a) { return a && a->table[4] >= 1 ? uint32_t(a->table[4 + a->table[4]]) : 0; }
uint32_t ArrayRowWords(const tArray* a) {
  uint32_t rows = ArrayRows(a);
  return rows ? uint32_t(a->table[1]) / rows : 0;
}

// ---------------------------------------------------------------- search database

namespace {

struct SearchDbState {
  tStore* dba = nullptr;
  tRecStream* stream = nullptr;
  tStore* ifs = nullptr;
  tKeyFile* pages = nullptr;
  tKeyFile* terms = nullptr;
  int32_t U = 0, E = 0;
};

// One search database per process: the accessors below all read this state, so opening another one
// replaces it for every caller.
SearchDbState& sdb() {
  static SearchDbState s;
  return s;
}

// An array whose rows hold more than max bytes cannot be read into the
// fixed rows the ranking uses; such a database is refused.
bool rowfits(tRecStream* s, const char* name, uint32_t maxbytes) {
  uint32_t status;
  tArray* a = arrayopen(s, name, &status);
  if (!a) return true;  // a missing array is the ranking's concern
  // Row lengths are in words of four bytes, while the limit is in bytes.
  bool ok = ArrayRowWords(a) * 4 <= maxbytes;
  arrayfree(a);
  return ok;
}

}  // namespace

// Returns 0, or -1 for every kind of failure. A null name is turned down before the database
// already open is closed. A later failure keeps the parts opened so far in the shared state, where
// the next SearchDbOpen or SearchDbClose releases them.
int32_t SearchDbOpen(const char* name) {
  if (!name) return -1;
  SearchDbClose();
  SearchDbState& d = sdb();
  std::string dba = DbFileName(name, "dba"), ifs = DbFileName(name, "ifs");
  // This system only reads a search database.
  if (dba.empty() || !(d.dba = storeopen(dba.c_str(), sharedlevel(), kStoreReadOnly))) return -1;
  if (!(d.stream = streamopen(d.dba, kFirstObject))) return -1;
  uint32_t st = 0;
  int32_t sizes[6];
  const char* dims[6] = {"url", "method", "area", "query", "engines", "term"};
  // All six dimensions must be present, although only the sizes of url and engines are kept.
  for (int i = 0; i < 6; ++i) {
    sizes[i] = int32_t(DimensionSize(d.stream, dims[i], &st));
    if (st) return -1;
  }
  d.U = sizes[0];
  d.E = sizes[4];
  if (!rowfits(d.stream, "urltitle", dbfmt::kTitleRead) || !rowfits(d.stream, "annotations", dbfmt::kAnnotationsRow))
    return -1;
  if (!(d.ifs = storeopen(ifs.c_str(), sharedlevel(), kStoreReadOnly))) return -1;
  if (!(d.pages = indexopen(d.ifs, dbfmt::kPages)) || !(d.terms = indexopen(d.ifs, dbfmt::kTerms))) return -1;
  // URLs are handled in buffers of 1024 bytes.
  for (uint32_t n = 1, count = keyfilecount(d.pages); n <= count; ++n) {
    uint32_t len = 0;
    if (!keyfileget(d.pages, n, &len) || len > dbfmt::kUrlMax) return -1;
  }
  return 0;
}

// Closes the key files before the store they were opened from, and the stream before its store.
// Each handle is tested, so this also clears up after an open that stopped halfway, and the reset
// at the end leaves nothing for a second call to close.
int32_t SearchDbClose() {
  SearchDbState& d = sdb();
  if (d.terms) keyfileclose(d.terms);
  if (d.pages) keyfileclose(d.pages);
  if (d.ifs) storeclose(d.ifs);
  if (d.stream) streamclose(d.stream);
  if (d.dba) storeclose(d.dba);
  d = SearchDbState{};
  return 0;
}

int32_t SearchDbUrlCount() { return sdb().U; }
int32_t SearchDbEngineCount() { return sdb().E; }
tRecStream* SearchDbSet() { return sdb().stream; }
tKeyFile* SearchDbPageStore() { return sdb().pages; }

// Gives the first word of row n of urlsdeleted, with n from 1 to the url count. The array is
// opened and freed again on each call. The result is -1 when no database is open, n is out of
// range, the array is missing or the row cannot be read.
int32_t SearchDbUrlsDeleted(int32_t n) {
  SearchDbState& d = sdb();
  if (!d.stream || n < 1 || n > d.U) return -1;
  uint32_t status;
  tArray* a = arrayopen(d.stream, "urlsdeleted", &status);
  if (!a) return -1;
  std::vector<uint32_t> row(std::max<uint32_t>(ArrayRowWords(a), 1));
  // The url dimension and the rows of this array may differ, so n is checked against the array
  // too. A second argument of 1 reads the row; the writers below pass 0.
  uint32_t rc = uint32_t(n) <= ArrayRows(a) ? arrayrwrow(a, 1, row.data(), uint32_t(n)) : kArrayBeyondLast;
  arrayfree(a);
  return rc == 0 ? int32_t(row[0]) : -1;
}

// ---------------------------------------------------------------- ranking run

RankSession& CurrentRankSession() {
  // The single session that the RankDb and LinkDb functions share. RankDbClose assigns a fresh
  // value to the same object, so references to it stay valid across a close.
  static RankSession r;
  return r;
}

// Turns an array lookup status into the caller's own codes. For "hits", RankDbOpen passes 1010,
// 1013 and 1016: a missing name gives 1010, an old format 1013 and any other failure 1016.
int32_t RankLookupErr(uint32_t status, int32_t notfound, int32_t badheader, int32_t other) {
  if (status == 0) return 0;
  if (status == kArrayNoName) return notfound;
  if (status == kArrayOldFormat) return badheader;
  return other;
}

namespace {

// Clearing the handle along with the free keeps a later close from freeing the same array again.
void release(tArray*& a) {
  arrayfree(a);
  a = nullptr;
}

// Writes the text of a term to its termsfound row (52 bytes, zero-padded);
// ids beyond the array's rows are not written.
void writetermsfound(tArray* tf, uint32_t id, const std::string& text) {
  if (!tf || id < 1 || id > ArrayRows(tf)) return;
  uint32_t words = ArrayRowWords(tf);
  std::vector<uint32_t> row(words, 0);
  // One byte is held back for the terminating NUL, so a row of 52 bytes takes at most 51 bytes of
  // text and a longer term is cut.
  size_t n = std::min<size_t>(text.size(), std::min<size_t>(dbfmt::kTermsFoundRow, words * 4u) - 1);
  std::memcpy(row.data(), text.data(), n);
  arrayrwrow(tf, 0, row.data(), id);
}

// Writes row 1 of an array from the words given (cut or zero-padded).
void writerow1(tArray* a, const std::vector<int32_t>& words) {
  if (!a || ArrayRows(a) < 1) return;
  std::vector<uint32_t> row(ArrayRowWords(a), 0);
  for (size_t i = 0; i < row.size() && i < words.size(); ++i) row[i] = uint32_t(words[i]);
  arrayrwrow(a, 0, row.data(), 1);
}

}  // namespace

// The order of the names must match the parameters of QueryEngineCreateSized, as the sizes are
// passed on by position. An absent or zero dimension means no engine, which RankDbOpen reports as
// 1007.
QueryEngine* QueryEngineCreate(tRecStream* s) {
  uint32_t st = 0;
  int32_t z[6];
  const char* dims[6] = {"url", "method", "query", "area", "level", "term"};
  for (int i = 0; i < 6; ++i) {
    z[i] = int32_t(DimensionSize(s, dims[i], &st));
    if (st || z[i] < 1) return nullptr;
  }
  QueryEngine* e = QueryEngineCreateSized(z[0], z[1], z[2], z[3], z[4], z[5]);
  if (e) e->stream = rtaddr(s);
  return e;
}

namespace {
// The level beneath the cache of a run. RankDbOpen reads it when it creates the cache, so a change
// takes effect with the next open; the setter turns null into the file driver.
const tLevelOps* g_medium = &kFileDriver;

// Opens the result database and its stream; false when either fails.
bool opendba(RankSession& r, const std::string& dba) {
  if ((r.dba = storeopen(dba.c_str(), r.chain, kStoreDirty)) && (r.stream = streamopen(r.dba, kFirstObject)))
    return true;
  // Both handles are closed and cleared on failure because RankDbOpen may call this a second time,
  // and RankDbClose would otherwise close them again.
  if (r.stream) streamclose(r.stream);
  if (r.dba) storeclose(r.dba);
  r.stream = nullptr;
  r.dba = nullptr;
  return false;
}
}  // namespace

void RankDbSetMedium(const tLevelOps* ops) { g_medium = ops ? ops : &kFileDriver; }

// Builds up the session step by step; each failure goes through fail, which closes whatever is
// open and returns the step's own code, dropping the result of the close. The third argument is
// ignored. On success the method chosen by BuildTermMatrix is stored through method, which may be
// null.
int32_t RankDbOpen(const char* name, uint32_t queries, int32_t, int32_t* method) {
  RankDbClose();
  RankSession& r = CurrentRankSession();
  auto fail = [&](int32_t code) {
    RankDbClose();
    return code;
  };
  if (!name) return fail(1002);
  initchartables();
  if (!(r.chain = cachecreate(500, 4096, 1024, g_medium))) return fail(1000);
  if (!(r.chain2 = filestorecreate(500, 1024))) return fail(1000);
  if (!(r.mem2 = storecreate(nullptr, r.chain2, 0))) return fail(1100);
  std::string dba = DbFileName(name, "dba"), ifs = DbFileName(name, "ifs");
  // A file that does not exist ends the run with 1002; only one that exists but will not open is
  // replaced.
  if (!opendba(r, dba)) {
    // A result database that is there but cannot be read (a run that
    // failed to write it back) holds nothing of the user's: it is made
    // afresh, else every later run would fail until it is replaced by hand.
    if (access(dba.c_str(), F_OK) != 0) return fail(1002);
    unlink(dba.c_str());
    ResultShape shape;  // the shape the build gives the program's own
    shape.links = true;
    if (CorpusWriteResultDb(name, shape) != 0 || !opendba(r, dba)) {
      searchlog("The result database " + dba + " cannot be read, and a new one could not be made.");
      return fail(1002);
    }
    searchlog("The result database " + dba + " could not be read and was made afresh.");
  }
  if (!(r.ifs = storecreate(ifs.c_str(), r.chain, kStoreDirty | kStoreLastLevel))) return fail(1003);
  storegather(r.ifs);  // the page texts go in one after another
  if (!(r.pages = indexcreate(r.ifs, dbfmt::kPages, dbfmt::kPageData))) return fail(1004);
  if (!(r.terms = indexcreate(r.ifs, dbfmt::kTerms, 0))) return fail(1005);
  // The lexicon is optional: without it r.lexicon stays null and the run goes on. The same holds
  // for the exclusion list below, whose key file belongs to the settings and is not closed with
  // the session.
  if ((r.lexstore = storeopen("lexicon.ifs", r.chain, kStoreReadOnly)) != nullptr) r.lexicon = indexopen(r.lexstore, dbfmt::kLexiconWords);
  if (KeyTable* ex = speckeys(GetExcludeList())) r.exclusion = ex->keyfile();
  if (!(r.work = storecreate(nullptr, r.chain, kStoreDirty))) return fail(1019);
  if (!(r.worklist = listcreate(r.work, 8))) return fail(1020);
  // Ties each required array to its session slot and its two error codes. The slots point into the
  // session, so when a lookup fails, the arrays opened before it are already where RankDbClose
  // releases them.
  struct Lookup {
    const char* name;
    tArray** slot;
    int32_t notfound, other;
  } lookups[] = {
      {"urlname", &r.urlname, 1008, 1014},        {"urltitle", &r.urltitle, 1009, 1015},
      {"annotation", &r.annotation, 1021, 1022},  {"hits", &r.hits, 1010, 1016},
      {"termsfound", &r.termsfound, 1011, 1017},  {"count", &r.count, 1012, 1018},
      {"finalscore", &r.finalscore, 1043, 1044},  {"mebirmethod", &r.mebir, 1048, 1049},
      {"ebirmethod", &r.ebir, 1050, 1051},        {"booleanmethod", &r.boolean, 1052, 1053},
      {"fuzzymethod", &r.fuzzy, 1054, 1055},      {"vsmmethod", &r.vsm, 1056, 1057},
      {"totalcount", &r.totalcount, 1023, 1024},  {"links", &r.links, 1033, 1034},
      {"termweight", &r.termweight, 1045, 1046},  {"postings", &r.postings, 1039, 1040},
      {"doccount", &r.doccount, 1035, 1036},      {"termcount", &r.termcount, 1037, 1038},
  };
  for (const Lookup& l : lookups) {
    uint32_t status = 0;
    *l.slot = arrayopen(r.stream, l.name, &status);
    if (int32_t rc = RankLookupErr(status, l.notfound, 1013, l.other)) return fail(rc);
    // A null array with a zero status must not pass as success either.
    if (!*l.slot) return fail(l.other);
  }
  if (!(r.engine = QueryEngineCreate(r.stream))) return fail(1007);
  StoreTermIndex index(r.terms);
  tArray* tf = r.termsfound;
  int32_t m = 1;
  // Needs the engine, the term index and the termsfound array from the steps above; the callback
  // stores the text of each term it is given in the row of the term's id.
  if (int32_t rc = BuildTermMatrix(r.engine, &index,
                                   [tf](uint32_t id, const std::string& text) { writetermsfound(tf, id, text); },
                                   queries, &m))
    return fail(rc);
  if (method) *method = m;
  if (int32_t rc = GetMaximumDBSize(&r.maxdbsize)) return fail(rc);
  uint32_t status = 0;
  // The mere presence of this array switches link collection on. It is dropped when the link
  // database cannot be made, since RankDbClose takes a non-null flag as a sign that there are
  // links to flush.
  r.linksdbflag = arrayopen(r.stream, "linksdbflag", &status);
  if (r.linksdbflag && LinkDbCreate() != 0) release(r.linksdbflag);  // the run goes on without links
  int32_t minmem = 0;
  if (int32_t rc = GetURLThresholds(&r.bytethreshold, &r.countthreshold, &minmem)) return fail(rc);
  r.minmemory = uint32_t(minmem);
  r.memlength = 32;
  r.enginecapacity = int32_t(DimensionSize(r.stream, "engine", &status));
  // Unlike the lookups above, a failure here returns the lookup status itself instead of a code of
  // this function.
  if (status) return fail(int32_t(status));
  return 0;
}

// Makes the link database, opens its two arrays and starts the collector with as many places as
// the url dimension has. A failure undoes all of it and clears the handles, so RankDbClose does
// not meet them again; the code returned is the one LinkDbWriteError makes of it.
int32_t LinkDbCreate() {
  RankSession& r = CurrentRankSession();
  auto fail = [&](int32_t code) {
    release(r.linkurlname);
    release(r.linkurlcount);
    if (r.linkstream) streamclose(r.linkstream);
    if (r.linkdba) storeclose(r.linkdba);
    r.linkstream = nullptr;
    r.linkdba = nullptr;
    LinkCollectStop();
    return LinkDbWriteError(code);
  };
  // Each run works on a new copy of the .idb template, so no rows of an earlier run are carried
  // over.
  unlink("VendrikaLink.dba");
  if (!filecopy("VendrikaLink.idb", "VendrikaLink.dba", 0)) return fail(1070);
  // Without an open ranking session there is no cache of its own, and the shared level serves
  // instead.
  if (!(r.linkdba = storeopen("VendrikaLink.dba", r.chain ? r.chain : sharedlevel(), kStoreDirty)) ||
      !(r.linkstream = streamopen(r.linkdba, kFirstObject)))
    return fail(1002);
  uint32_t status = 0;
  r.linkcapacity = int32_t(DimensionSize(r.linkstream, "url", &status));
  if (status) return fail(1077);
  r.linkurlname = arrayopen(r.linkstream, "urlname", &status);
  if (int32_t rc = RankLookupErr(status, 1072, 1013, 1073)) return fail(rc);
  r.linkurlcount = arrayopen(r.linkstream, "urlcount", &status);
  if (int32_t rc = RankLookupErr(status, 1075, 1013, 1074)) return fail(rc);
  if (int32_t rc = LinkCollectStart(r.linkcapacity)) return fail(rc);
  return 0;
}

// Writes the collected links to their arrays, then stops the collector and closes the link
// database. The closing part also runs when the arrays are not open.
void LinkDbFlush() {
  RankSession& r = CurrentRankSession();
  if (r.linkurlname && r.linkurlcount) {
    std::string text;
    uint32_t count = 0;
    // Name and count of a link share a row number, so the shorter array sets the limit and links
    // beyond it are not written.
    uint32_t namewords = ArrayRowWords(r.linkurlname), rows = std::min(ArrayRows(r.linkurlname), ArrayRows(r.linkurlcount));
    std::vector<uint32_t> row(std::max<uint32_t>(namewords, 1));
    std::vector<uint32_t> crow(std::max<uint32_t>(ArrayRowWords(r.linkurlcount), 1));
    for (uint32_t n = 1; n <= rows && LinkGet(n, text, count); ++n) {
      std::fill(row.begin(), row.end(), 0);
      // The text and its NUL within the row.
      size_t room = namewords > 0 ? size_t(namewords) * 4 - 1 : 0;
      std::memcpy(row.data(), text.data(), std::min(text.size(), room));
      arrayrwrow(r.linkurlname, 0, row.data(), n);
      std::fill(crow.begin(), crow.end(), 0);
      crow[0] = count;
      arrayrwrow(r.linkurlcount, 0, crow.data(), n);
    }
  }
  // Comes after the loop, which still reads the links from the collector.
  LinkCollectStop();
  release(r.linkurlname);
  release(r.linkurlcount);
  if (r.linkstream) streamclose(r.linkstream);
  if (r.linkdba) storeclose(r.linkdba);
  r.linkstream = nullptr;
  r.linkdba = nullptr;
}

// Ends a run that went through: the totals live in the engine, which RankDbClose frees, so they
// are written first. Calling RankDbClose alone gives up the run's totals but still closes the
// databases.
int32_t RankDbFinish() {
  RankSession& r = CurrentRankSession();
  if (QueryEngine* e = r.engine) {
    const int32_t cells = e->A * e->T;
    // Only the first A x T counts are written, one block of A words per term; any rows the matrix
    // holds beyond the terms are left out.
    if (e->area) writerow1(r.totalcount, std::vector<int32_t>(e->area->counts.begin(),
                                                              e->area->counts.begin() + std::min<size_t>(size_t(cells), e->area->counts.size())));
    if (e->table) writerow1(r.termweight, e->table->weights);
    writerow1(r.postings, std::vector<int32_t>(e->pagecounts.begin(), e->pagecounts.begin() + e->T));
    writerow1(r.doccount, {e->doc});
    writerow1(r.termcount, {int32_t(r.terms ? keyfilecount(r.terms) : 0)});
  }
  return RankDbClose();
}

// Releases the session from the top down: engine, arrays and key files, then the stores, then the
// caches under them. It copes with a session opened only in part, since RankDbOpen calls it first
// and after each failure. Returns 0, 1003 for the page store or 1002 for the result database.
int32_t RankDbClose() {
  RankSession& r = CurrentRankSession();
  QueryEngineFree(r.engine);
  r.engine = nullptr;
  for (tArray** a : {&r.urlname, &r.urltitle, &r.annotation, &r.hits, &r.termsfound, &r.count, &r.finalscore,
                     &r.mebir, &r.ebir, &r.boolean, &r.fuzzy, &r.vsm})
    release(*a);
  r.exclusion = nullptr;  // borrowed
  if (r.lexicon) keyfileclose(r.lexicon);
  if (r.lexstore) storeclose(r.lexstore);
  if (r.terms) keyfileclose(r.terms);
  if (r.pages) keyfileclose(r.pages);
  for (tArray** a : {&r.totalcount, &r.links, &r.termweight, &r.postings, &r.doccount, &r.termcount}) release(*a);
  // Has to run before the caches are freed, because the link database is normally opened on
  // r.chain and its last rows are written here.
  if (r.linksdbflag || r.linkdba) LinkDbFlush();
  release(r.linksdbflag);
  // A page store or result database that could not be written back (a
  // full disk) is the run's failure, not a success with a damaged file.
  int32_t rc = 0;
  // A failed close does not stop the rest from being released. When both stores fail, 1002
  // replaces 1003, and only that one is logged.
  if (r.ifs && storeclose(r.ifs) != 0) rc = 1003;
  if (r.stream) streamclose(r.stream);
  if (r.dba && storeclose(r.dba) != 0) rc = 1002;
  if (r.worklist) listclose(r.worklist);
  if (r.work) storeclose(r.work);
  if (r.mem2) storeclose(r.mem2);
  // The caches go last: mem2 was created on chain2, and the other stores of the session on chain.
  if (r.chain2) storefree(r.chain2);
  if (r.chain) storefree(r.chain);
  r = RankSession{};
  if (rc != 0) searchlog(rc == 1002 ? "The result database could not be written back." : "The result page store could not be written back.");
  return rc;
}

}  // namespace vendrika
