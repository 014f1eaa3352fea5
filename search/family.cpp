/*
 * Runs numbered operations whose arguments lie packed in memory at a frame address. engsearch
 * reads the items of an operation in order through a Frame, calls the matching service, and stores
 * the result at an address that is itself an item of the frame. Addresses are checked against the
 * region given to engsearchregion, which stays in force for later calls. The outcome of the checks
 * is kept in a shared status that the next call resets, so engsearchstatus must be read before
 * then.
 */
#include "search/family.h"

#include <algorithm>
#include <cstring>

#include "runtime/rtfile.h"
#include "search/databases.h"
#include "search/groupcursor.h"
#include "search/outside.h"
#include "search/query.h"
#include "search/ranking.h"
#include "search/resultsize.h"
#include "search/resultspage.h"
#include "search/services.h"
#include "search/uspc.h"

namespace vendrika {
namespace {

// A size of 0 means that no region is set; the checks then fall back to the runtime's own test of
// an address.
rtregion gdata{0, 0};
int32_t gstatus = 0;

bool inregion(uint32_t addr, uint32_t len) {
  // Compared by subtraction because addr + len could wrap. With addr 0xFFFFFFF0 and len 0x20 the
  // sum would be 0x10, but 0x20 is more than the 0x0F left, so the range is refused.
  if (len > 0xFFFFFFFFu - addr) return false;
  return gdata.size ? gdata.holds(addr, len) : rtvalid(addr, len);
}

// Bytes from addr to the end of the region (0 when addr lies outside).
uint32_t roomfrom(uint32_t addr) {
  // With base 1000 and size 500, address 1400 leaves 100 bytes.
  if (gdata.size) return gdata.holds(addr, 1) ? gdata.base + gdata.size - addr : 0;
  uint32_t n = 0;
  if (rtvalid(addr, 1)) n = arenatop() - addr;
  return n;
}

// A cursor over the packed items. Once a read fails, bad stays set and later reads give 0 or
// nullptr without moving, so an operation can read all its items and test bad once before it calls
// the service.
struct Frame {
  uint32_t pos;
  bool bad = false;

  uint32_t word() {
    if (bad || !inregion(pos, 4)) {
      bad = true;
      return 0;
    }
    uint32_t v = getu32(rtptr<char>(pos));
    pos += 4;
    return v;
  }
  // A text item: the address of its first byte, its NUL checked.
  const char* text() {
    // A text is a length word, its bytes and a NUL: 5 characters take 4 + 5 + 1 = 10 bytes, so the
    // word after it may start at any alignment. The range of len bytes is checked first, which
    // keeps pos + len from wrapping in the next test.
    uint32_t len = word();
    if (bad || !inregion(pos, len) || !inregion(pos + len, 1) || rtptr<char>(pos)[len] != 0) {
      bad = true;
      return nullptr;
    }
    // Only the closing byte was tested. A NUL inside the text ends it early for a reader of C
    // strings, while pos still moves by the full length.
    const char* t = rtptr<char>(pos);
    pos += len + 1;
    return t;
  }
};

// A NUL-terminated text of the caller at addr: its text and its capacity
// (its own bytes, NUL included); nullptr when it does not lie in the region.
char* callertext(uint32_t addr, size_t& cap) {
  uint32_t room = roomfrom(addr);
  if (addr == 0 || room == 0) return nullptr;
  char* p = rtptr<char>(addr);
  // The search for the NUL is limited to the room left, so a text that is not terminated within it
  // is refused instead of being read past the end.
  const void* nul = std::memchr(p, 0, room);
  if (!nul) return nullptr;
  // "abc" gives a capacity of 4, whatever free space may follow it.
  cap = size_t(static_cast<const char*>(nul) - p) + 1;
  return p;
}

// The numbers are the operation numbers of engsearch. 2 and 18 give the same field, and a number
// without a case gives 0.
uint32_t getter(int32_t op, UserSpec s) {
  switch (op) {
    case 1: return UserSpecGetFilterDomainList(s);
    case 2:
    case 18: return UserSpecGetUserQueryStrings(s);
    case 3: return UserSpecGetEngineGroupNames(s);
    case 4: return UserSpecGetEngineGroups(s);
    case 5: return UserSpecGetEngineRecords(s);
    case 6: return UserSpecGetEngineList(s);
    case 7: return UserSpecGetFilterGroupNames(s);
    case 8: return UserSpecGetFilterGroups(s);
    case 9: return UserSpecGetFilterValues(s);
    case 10: return UserSpecGetExcludeList(s);
    case 11: return UserSpecGetWeightedTerms(s);
    case 12: return UserSpecGetWeightValues(s);
    case 13: return UserSpecGetLimitValues(s);
    case 14: return UserSpecGetNetworkValues(s);
    case 15: return UserSpecGetNetworkStrings(s);
    case 16: return UserSpecGetApplicationValues(s);
    case 17: return UserSpecGetApplicationStrings(s);
    case 19: return UserSpecGetExcludeGroupNames(s);
    case 20: return UserSpecGetExcludeGroups(s);
    default: return 0;
  }
}

}  // namespace

void engsearchregion(rtregion data) { gdata = data; }
int32_t engsearchstatus() { return gstatus; }

// Returns the address after the last item read, or frame unchanged when the operation is unknown
// or an item is bad. Operation 26 reads two words, so a frame at 1000 gives 1008.
uint32_t engsearch(int32_t op, uint32_t frame) {
  gstatus = 0;
  // An unknown operation reads nothing and leaves the status 0, so the status does not report it.
  const bool known = (op >= 0 && op <= 45) || (op >= 47 && op <= 51);
  if (!known) return frame;
  Frame f{frame};
  bool hasresult = true;
  uint32_t resaddr = 0;
  int32_t result = 0;
  bool call = true;  // false: an argument was refused, the service is not called
  // For a frame that reads well but points to a bad buffer. Unlike a bad frame, it still lets
  // engsearch return the address after the items.
  auto badaddr = [&]() {
    gstatus = kEngBadAddress;
    call = false;
  };

  // The items often come in another order than the service's parameters. Each is read into a
  // variable of its own because C++ does not fix the order in which call arguments are evaluated;
  // reads moved into the call could take the wrong items.
  switch (op) {
    case 0: {
      const char* path = f.text();
      resaddr = f.word();
      if (!f.bad) result = int32_t(LoadUserSpecifications(path));
      break;
    }
    case 21: {
      const char* key = f.text();
      uint32_t table = f.word();
      resaddr = f.word();
      if (!f.bad) result = GetSpecIntValue(table, key);
      break;
    }
    case 22: {
      int32_t size = int32_t(f.word());
      uint32_t buf = f.word();
      const char* key = f.text();
      uint32_t table = f.word();
      resaddr = f.word();
      if (f.bad) break;
      // The whole buffer must lie in the region, not just its start. A size below 1 skips the
      // check and passes a null buffer, so the buffer address is then ignored.
      if (size >= 1 && !inregion(buf, uint32_t(size))) badaddr();
      if (call) result = GetSpecStringValue(table, key, size >= 1 ? rtptr<char>(buf) : nullptr, size);
      break;
    }
    case 23: {
      int32_t value = int32_t(f.word());
      const char* key = f.text();
      uint32_t table = f.word();
      resaddr = f.word();
      if (!f.bad) result = SetSpecIntValue(table, key, value);
      break;
    }
    case 24: {
      const char* value = f.text();
      const char* key = f.text();
      uint32_t table = f.word();
      resaddr = f.word();
      if (!f.bad) result = SetSpecStringValue(table, key, value);
      break;
    }
    case 25: {
      uint32_t spec = f.word();
      const char* path = f.text();
      resaddr = f.word();
      if (!f.bad) result = SaveUserSpecifications(path, spec);
      break;
    }
    case 26: {
      uint32_t spec = f.word();
      resaddr = f.word();
      if (!f.bad) result = UserSpecDestroy(spec);
      break;
    }
    case 27: {
      const char* ext = f.text();
      uint32_t buf = f.word();
      resaddr = f.word();
      if (f.bad) break;
      // cap covers only the path as it stands, and a new extension may be longer, so the limit
      // passed below is the room after buf, at most 4096 bytes.
      size_t cap = 0;
      char* path = callertext(buf, cap);
      if (!path) {
        badaddr();
        break;
      }
      // The rewritten path may not run past the data area.
      result = pathmerge(path, std::min<size_t>(roomfrom(buf), 4096), ext);
      break;
    }
    case 28: {
      const char* extra = f.text();
      uint32_t store = f.word();
      resaddr = f.word();
      if (!f.bad) result = ResultsPageEnd(store, extra);
      break;
    }
    case 29: {
      const char* page = f.text();
      const char* store = f.text();
      resaddr = f.word();
      if (!f.bad) result = int32_t(ResultsPageBegin(page, store));
      break;
    }
    case 30: {
      int32_t score = int32_t(f.word());
      uint32_t store = f.word();
      const char* title = f.text();
      const char* url = f.text();
      resaddr = f.word();
      if (!f.bad) result = ResultsPageItem(url, title, store, score);
      break;
    }
    case 31:
    case 32:
    case 33: {
      uint32_t addr = f.word();
      resaddr = f.word();
      if (f.bad) break;
      size_t cap = 0;
      // Address 0 is allowed and passes a null text with capacity 0; any other address must hold a
      // terminated text.
      char* text = addr ? callertext(addr, cap) : nullptr;
      if (addr && !text) {
        badaddr();
        break;
      }
      result = op == 31 ? QueryTermsFromCall(text, cap) : op == 32 ? QueryTermsCall(text, cap)
                                                                     : QueryNormalizeCall(text, cap);
      break;
    }
    case 34:
    case 35: {
      // The second text is the service's first argument. For 35, SearchDbCopy copies its first
      // name to its second, so the frame holds the target before the source.
      const char* first = f.text();
      const char* second = f.text();
      resaddr = f.word();
      if (!f.bad) result = op == 34 ? RankSearchResults(second, first) : SearchDbCopy(second, first);
      break;
    }
    case 36:
      resaddr = f.word();
      if (!f.bad) result = RelevanceFeedback();
      break;
    case 37:
      resaddr = f.word();
      if (!f.bad) result = ComputeScores();
      break;
    case 38: {
      int32_t groups = int32_t(f.word());
      uint32_t spec = f.word();
      const char* url = f.text();
      resaddr = f.word();
      if (!f.bad) result = UpdateEngineFiles(url, spec, groups);
      break;
    }
    case 39:
      resaddr = f.word();
      if (!f.bad) result = int32_t(ApiLibLoad());
      break;
    case 40:
      // No item is read, so the address returned equals frame although the operation ran.
      ApiLibUnload();
      hasresult = false;
      break;
    case 41: {
      int32_t kind = int32_t(f.word());
      // Declarators are evaluated from left to right, so b is the earlier word.
      uint32_t b = f.word(), a = f.word();
      resaddr = f.word();
      if (!f.bad) result = int32_t(ApiLibGet(a, b, kind));
      break;
    }
    case 42: {
      int32_t kind = int32_t(f.word());
      uint32_t a = f.word();
      resaddr = f.word();
      if (!f.bad) result = int32_t(ApiLibSave(a, kind));
      break;
    }
    case 43: {
      int32_t number = int32_t(f.word());
      const char* arg = f.text();
      resaddr = f.word();
      if (!f.bad) result = int32_t(SearchProcLaunch(arg, number));
      break;
    }
    case 44: {
      const char* path = f.text();
      resaddr = f.word();
      if (!f.bad) result = BrowserOpen(path);
      break;
    }
    case 45: {
      uint32_t h = f.word();
      // The frame of this operation has no result address, so nothing may be stored after it.
      hasresult = false;
      if (!f.bad) ProcessKill(h);
      break;
    }
    case 47: {  // the engine groups as a tree cursor, for an outline
      uint32_t spec = f.word();
      resaddr = f.word();
      if (!f.bad) result = int32_t(EngineGroupsCursor(spec));
      break;
    }
    case 48: {
      uint32_t h = f.word();
      resaddr = f.word();
      if (!f.bad) result = ProcessRunning(h);
      break;
    }
    case 49: {  // one count of the last ranking run, by its name
      const char* name = f.text();
      resaddr = f.word();
      if (!f.bad) result = RankCount(name);
      break;
    }
    case 50: {  // the result database named first made for the search database named second
      const char* first = f.text();
      const char* second = f.text();
      resaddr = f.word();
      // As with 34 and 35, the names change places: the search database comes second in the frame
      // but first in the call.
      if (!f.bad) result = ResultDbPrepare(second, first);
      break;
    }
    case 51: {  // the best pages of a result database put on the open results page
      int32_t count = int32_t(f.word());
      uint32_t store = f.word();
      const char* name = f.text();
      resaddr = f.word();
      if (!f.bad) result = ResultsAddBest(name, store, count);
      break;
    }
    default:  // 1 to 20: the field getters
      if (op >= 1 && op <= 20) {
        // Operations 1 to 20 share one frame: the specification, then the result address.
        uint32_t spec = f.word();
        resaddr = f.word();
        if (!f.bad) result = int32_t(getter(op, spec));
      } else {
        return frame;  // 46, 47: not operations of this family
      }
      break;
  }
  if (f.bad) {
    // The service was not called, since each case tests bad first, and no result is stored.
    gstatus = kEngBadFrame;
    return frame;
  }
  // A result address of 0 discards the result; one outside the data area
  // is refused.
  if (hasresult && call && resaddr != 0) {
    // This check comes after the service has run, so a refused result address loses the result but
    // does not undo what the service did.
    if (inregion(resaddr, 4)) putu32(rtptr<char>(resaddr), uint32_t(result));
    else gstatus = kEngBadAddress;
  }
  return f.pos;
}

}  // namespace vendrika
