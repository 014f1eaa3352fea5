// Data banks and their B-tree of 42-word nodes: word 0 the key count, word 1
// 0 for an internal node or the next leaf (-1 for the last), then m key
// slots of k words and m value words.
#include <bit>
#include <cstring>

#include "runtime/arena.h"
#include "runtime/namecode.h"
#include "store/databank.h"
#include "store/storeint.h"

namespace vendrika {

namespace {

constexpr uint32_t kLastLeaf = 0xFFFFFFFFu;
constexpr uint32_t kPad5 = 69343957u;  // 37^5

uint32_t gnode[kNodeWords];

// ---------------------------------------------------------------- word I/O over a stream

int swread(void* ctx, uint32_t pos, uint32_t* w, uint32_t n) {
  auto* s = static_cast<tRecStream*>(ctx);
  if (pos >= (1u << 30) || n > (1u << 28)) return 1;
  if (streamseek(s, 0, int32_t(pos * 4), 0) != pos * 4) return 1;
  if (!streamread(s, w, n * 4)) return 1;
  if constexpr (std::endian::native != std::endian::little)
    for (uint32_t i = 0; i < n; ++i) w[i] = getu32(&w[i]);
  return 0;
}

int swwrite(void* ctx, uint32_t pos, const uint32_t* w, uint32_t n) {
  auto* s = static_cast<tRecStream*>(ctx);
  if (pos >= (1u << 30) || n > (1u << 28)) return 1;
  // Inside the stream the write fetches its own pages: a seek for writing
  // would mark the first one changed even when the words are already there.
  const bool inside = n > 0 && uint64_t(pos) * 4 + uint64_t(n) * 4 <= streamsize(s);
  streamseek(s, 0, int32_t(pos * 4), inside ? 0 : 1);
  if (streampos(s) != pos * 4) return 1;
  // A little-endian host stores words as they are: one stream call moves
  // the whole run.
  if constexpr (std::endian::native == std::endian::little) return streamwrite(s, w, n * 4) ? 0 : 1;
  uint8_t buf[256];
  while (n > 0) {
    uint32_t k = n < 64 ? n : 64;
    for (uint32_t i = 0; i < k; ++i) putu32(buf + 4 * i, w[i]);
    if (!streamwrite(s, buf, k * 4)) return 1;
    w += k;
    n -= k;
  }
  return 0;
}

int swappend(void* ctx, const uint32_t* w, uint32_t n, uint32_t* pos) {
  auto* s = static_cast<tRecStream*>(ctx);
  uint32_t end = (streamsize(s) + 3) / 4;
  *pos = end;
  return swwrite(ctx, end, w, n);
}

}  // namespace

tWordIO streamwordio(tRecStream* s) { return tWordIO{s, swread, swwrite, swappend}; }

uint32_t* btreenode() { return gnode; }

bool bankformatok(uint32_t format) { return format == kBankFormatOld || format == kBankFormat; }

// ---------------------------------------------------------------- keys

uint32_t bankkeywords(int32_t type) {
  if (type == kBankKeyName || type == kBankKeyInt) return 1;
  if (type >= 1 && type <= kBankMaxText) return uint32_t(type - 1) / 4 + 1;
  return 0;
}

uint32_t bankslots(int32_t type) {
  uint32_t k = bankkeywords(type);
  return k ? 40 / (k + 1) : 0;
}

uint32_t namepad(uint32_t code) {
  // Code 0 (a blank name) would never reach the bound.
  for (int i = 0; i < 5 && code != 0 && code < kPad5; ++i) code *= kNameBase;
  return code;
}

uint32_t nameunpad(uint32_t code) {
  while (code != 0 && code % kNameBase == 0) code /= kNameBase;
  return code;
}

uint32_t namecode(const char* name, size_t len) { return nameencode(std::string_view(name, len)); }

uint32_t bankkey(int32_t type, const void* src, size_t len, uint32_t* out) {
  uint32_t k = bankkeywords(type);
  if (!k) return 0;
  if (type == kBankKeyName) {
    out[0] = namepad(*static_cast<const uint32_t*>(src));
    return 1;
  }
  if (type == kBankKeyInt) {
    out[0] = *static_cast<const uint32_t*>(src);
    return 1;
  }
  if (len > uint32_t(type)) return 0;
  uint8_t b[4 * kMaxKeyWords] = {};
  std::memcpy(b, src, len);
  for (uint32_t i = 0; i < k; ++i) out[i] = getu32(b + 4 * i);
  if (out[0] == 0) out[0] = ' ';
  return k;
}

int keycompare(const uint32_t* a, const uint32_t* b, int32_t type) {
  uint32_t k = bankkeywords(type);
  for (uint32_t i = 0; i < k; ++i) {
    int32_t x = int32_t(a[i]), y = int32_t(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

// ---------------------------------------------------------------- nodes

namespace {

struct Shape {
  uint32_t k, m;
  uint32_t* key(uint32_t* n, uint32_t i) const { return n + 2 + i * k; }
  uint32_t& val(uint32_t* n, uint32_t i) const { return n[2 + m * k + i]; }
};

bool isleaf(const uint32_t* n) { return n[1] != 0; }

// Reads and checks a node.
bool readnode(tWordIO* io, uint32_t pos, uint32_t* n, const Shape& sh) {
  if (pos < kBankHeaderWords || io->read(io->ctx, pos, n, kNodeWords) != 0) return false;
  if (n[0] > sh.m) return false;
  if (!isleaf(n) && n[0] == 0) return false;
  if (isleaf(n) && n[1] != kLastLeaf && n[1] < kBankHeaderWords) return false;
  return true;
}

bool writenode(tWordIO* io, uint32_t pos, const uint32_t* n) { return io->write(io->ctx, pos, n, kNodeWords) == 0; }

bool appendnode(tWordIO* io, const uint32_t* n, uint32_t* pos) { return io->append(io->ctx, n, kNodeWords, pos) == 0; }

// Puts (key, value) at index at, shifting the pairs behind it.
void putpair(uint32_t* n, const Shape& sh, uint32_t at, const uint32_t* key, uint32_t value) {
  uint32_t cnt = n[0];
  for (uint32_t i = cnt; i > at; --i) {
    std::memcpy(sh.key(n, i), sh.key(n, i - 1), 4 * sh.k);
    sh.val(n, i) = sh.val(n, i - 1);
  }
  std::memcpy(sh.key(n, at), key, 4 * sh.k);
  sh.val(n, at) = value;
  n[0] = cnt + 1;
}

// Splits a full node in half around the new pair (key, value) at index at:
// the lower half goes to left, the upper half to right. Other words of
// left and right are left as they were.
void splitnode(uint32_t* node, const Shape& sh, uint32_t at, const uint32_t* key, uint32_t value,
               uint32_t* left, uint32_t* right) {
  const uint32_t n = node[0];
  uint32_t all[kNodeWords * 2];
  Shape wide{sh.k, sh.m + 1};
  std::memset(all, 0, sizeof all);
  for (uint32_t i = 0; i < n; ++i) {
    std::memcpy(wide.key(all, i), sh.key(node, i), 4 * sh.k);
    wide.val(all, i) = sh.val(node, i);
  }
  all[0] = n;
  putpair(all, wide, at, key, value);
  const uint32_t h = (n + 1) / 2;
  left[0] = h;
  right[0] = n + 1 - h;
  for (uint32_t i = 0; i < n + 1; ++i) {
    uint32_t* dst = i < h ? left : right;
    uint32_t j = i < h ? i : i - h;
    std::memcpy(sh.key(dst, j), wide.key(all, i), 4 * sh.k);
    sh.val(dst, j) = wide.val(all, i);
  }
}

struct Step {
  uint32_t pos, idx, count;
  int32_t res;
};

// Descends from root to a leaf; the leaf stays in node.
uint32_t descendpath(tWordIO* io, const uint32_t* key, int32_t type, uint32_t root, const Shape& sh, Step* path,
                     uint32_t* depth, uint32_t* node) {
  uint32_t p = root;
  for (uint32_t d = 0; d < kMaxTreeDepth; ++d) {
    if (!readnode(io, p, node, sh)) return kBankBadNode;
    uint32_t cnt = node[0];
    // The last key not above the search key. Key 0 of an internal node
    // stands below every key: a root made by a split holds 0 there, which
    // negative integer keys (or text words with the top bit set) would
    // otherwise sort below.
    int lo = 0, hi = int(cnt) - 1, at = -1;
    if (!isleaf(node)) {
      lo = 1;
      at = 0;
    }
    while (lo <= hi) {
      int mid = (lo + hi) / 2;
      if (keycompare(sh.key(node, uint32_t(mid)), key, type) <= 0) {
        at = mid;
        lo = mid + 1;
      } else {
        hi = mid - 1;
      }
    }
    int32_t res = at < 0 ? -1 : keycompare(key, sh.key(node, uint32_t(at)), type) == 0 ? 0 : 1;
    if (!isleaf(node) && at == 0 && res == 1 && keycompare(key, sh.key(node, 0), type) < 0) res = -1;
    Step s{p, at < 0 ? 0u : uint32_t(at), cnt, res};
    path[d] = s;
    if (isleaf(node)) {
      *depth = d + 1;
      return kBankOk;
    }
    p = sh.val(node, s.idx);
  }
  return kBankBadNode;
}

}  // namespace

uint32_t btreesearch(tWordIO* io, const uint32_t* key, int32_t type, uint32_t* depth, uint32_t* positions,
                     uint32_t* indexes, int32_t* results) {
  Shape sh{bankkeywords(type), bankslots(type)};
  if (!sh.m) return kBankBadKey;
  Step path[kMaxTreeDepth];
  uint32_t d = 0;
  uint32_t r = descendpath(io, key, type, positions[0], sh, path, &d, gnode);
  if (r) return r;
  for (uint32_t i = 0; i < d; ++i) {
    positions[i] = path[i].pos;
    indexes[i] = path[i].idx;
    results[i] = path[i].res;
  }
  *depth = d;
  return kBankOk;
}

uint32_t btreelookup(tWordIO* io, const uint32_t* key, int32_t type, uint32_t root, uint32_t* value) {
  Shape sh{bankkeywords(type), bankslots(type)};
  if (!sh.m) return kBankBadKey;
  if (root == 0) return kBankEmptyTree;
  Step path[kMaxTreeDepth];
  uint32_t d;
  uint32_t r = descendpath(io, key, type, root, sh, path, &d, gnode);
  if (r) return r;
  if (path[d - 1].res != 0) return kBankNotFound;
  *value = sh.val(gnode, path[d - 1].idx);
  return kBankOk;
}

uint32_t btreereplace(tWordIO* io, const uint32_t* key, int32_t type, uint32_t root, uint32_t value) {
  Shape sh{bankkeywords(type), bankslots(type)};
  if (!sh.m) return kBankBadKey;
  if (root == 0) return kBankEmptyTree;
  Step path[kMaxTreeDepth];
  uint32_t d;
  uint32_t r = descendpath(io, key, type, root, sh, path, &d, gnode);
  if (r) return r;
  if (path[d - 1].res != 0) return kBankNotFound;
  sh.val(gnode, path[d - 1].idx) = value;
  return writenode(io, path[d - 1].pos, gnode) ? kBankOk : kBankBadNode;
}

// Insert. A key that goes behind the last key of the last node of a level
// starts a new node (ascending keys fill nodes completely); any other full
// node is split in half, so no insert cascades through the following
// leaves. The file format and its invariants are the same either way.
uint32_t btreeinsert(tWordIO* io, const uint32_t* key, int32_t type, uint32_t* root, uint32_t value) {
  Shape sh{bankkeywords(type), bankslots(type)};
  if (!sh.m) return kBankBadKey;
  uint32_t* node = gnode;
  if (*root == 0) {
    std::memset(node, 0, sizeof gnode);
    node[1] = kLastLeaf;
    putpair(node, sh, 0, key, value);
    uint32_t pos;
    if (!appendnode(io, node, &pos)) return kBankBadNode;
    *root = pos;
    return kBankOk;
  }
  Step path[kMaxTreeDepth];
  uint32_t d;
  uint32_t r = descendpath(io, key, type, *root, sh, path, &d, node);
  if (r) return r;
  Step& lf = path[d - 1];
  if (lf.res == 0) return kBankKeyExists;
  uint32_t at = lf.res < 0 ? 0 : lf.idx + 1;

  // A new first key of a node is copied into the separators above it.
  auto fixfirst = [&](uint32_t level, const uint32_t* k) -> bool {
    uint32_t buf[kNodeWords];
    for (uint32_t L = level; L-- > 0;) {
      if (!readnode(io, path[L].pos, buf, sh)) return false;
      std::memcpy(sh.key(buf, path[L].idx), k, 4 * sh.k);
      if (!writenode(io, path[L].pos, buf)) return false;
      if (path[L].idx != 0) break;
    }
    return true;
  };

  uint32_t sepkey[kMaxKeyWords], seppos = 0;
  uint32_t n = node[0];
  if (n < sh.m) {
    putpair(node, sh, at, key, value);
    if (!writenode(io, lf.pos, node)) return kBankBadNode;
    if (at == 0 && !fixfirst(d - 1, key)) return kBankBadNode;
    return kBankOk;
  }
  uint32_t right[kNodeWords] = {};
  if (node[1] == kLastLeaf && at == n) {
    right[1] = kLastLeaf;
    putpair(right, sh, 0, key, value);
    if (!appendnode(io, right, &seppos)) return kBankBadNode;
    node[1] = seppos;
    if (!writenode(io, lf.pos, node)) return kBankBadNode;
    std::memcpy(sepkey, key, 4 * sh.k);
  } else {
    // Split in half around the new pair.
    uint32_t left[kNodeWords] = {};
    splitnode(node, sh, at, key, value, left, right);
    right[1] = node[1];
    if (!appendnode(io, right, &seppos)) return kBankBadNode;
    left[1] = seppos;
    if (!writenode(io, lf.pos, left)) return kBankBadNode;
    if (at == 0 && !fixfirst(d - 1, key)) return kBankBadNode;
    std::memcpy(sepkey, sh.key(right, 0), 4 * sh.k);
  }

  // Carry the separator up.
  for (uint32_t L = d - 1; L-- > 0;) {
    uint32_t buf[kNodeWords];
    if (!readnode(io, path[L].pos, buf, sh) || isleaf(buf)) return kBankBadNode;
    uint32_t cnt = buf[0], pat = path[L].idx + 1;
    if (cnt < sh.m) {
      putpair(buf, sh, pat, sepkey, seppos);
      return writenode(io, path[L].pos, buf) ? kBankOk : kBankBadNode;
    }
    bool rightmost = pat == cnt;
    for (uint32_t a = 0; a < L && rightmost; ++a) rightmost = path[a].idx + 1 == path[a].count;
    uint32_t nr[kNodeWords] = {};
    uint32_t np;
    if (rightmost) {
      putpair(nr, sh, 0, sepkey, seppos);
      if (!appendnode(io, nr, &np)) return kBankBadNode;
    } else {
      uint32_t left[kNodeWords] = {};
      splitnode(buf, sh, pat, sepkey, seppos, left, nr);
      if (!appendnode(io, nr, &np)) return kBankBadNode;
      if (!writenode(io, path[L].pos, left)) return kBankBadNode;
    }
    std::memcpy(sepkey, sh.key(nr, 0), 4 * sh.k);
    seppos = np;
  }
  // The root split: a new root over the old one, its first key 0.
  uint32_t nroot[kNodeWords] = {};
  nroot[0] = 2;
  sh.val(nroot, 0) = *root;
  std::memcpy(sh.key(nroot, 1), sepkey, 4 * sh.k);
  sh.val(nroot, 1) = seppos;
  uint32_t rp;
  if (!appendnode(io, nroot, &rp)) return kBankBadNode;
  *root = rp;
  return kBankOk;
}

uint32_t btreeinsertsave(tWordIO* io, const uint32_t* key, int32_t type, uint32_t value, uint32_t rootword) {
  uint32_t root;
  if (io->read(io->ctx, rootword, &root, 1) != 0) return kMsgRootUnreadable;
  if (btreeinsert(io, key, type, &root, value) != kBankOk) return kMsgInsertFailed;
  if (io->write(io->ctx, rootword, &root, 1) != 0) return kMsgRootUnwritten;
  return 0;
}

namespace {
// The walk of btreenext: the leaf it stands on and the last key returned.
uint32_t gwalk[kNodeWords];
uint32_t gwalklast[kMaxKeyWords];
}  // namespace

uint32_t btreenext(tWordIO* io, uint32_t* key, int32_t type, uint32_t root, uint32_t* cursor, uint32_t* value) {
  Shape sh{bankkeywords(type), bankslots(type)};
  *value = 0;
  if (!sh.m) return kBankBadKey;
  if (root == 0) return kBankEmptyTree;
  bool first = *cursor == 0;
  if (first) {
    uint32_t p = root;
    uint32_t d = 0;
    for (;; ++d) {
      if (d == kMaxTreeDepth || !readnode(io, p, gwalk, sh)) return kBankBadNode;
      if (isleaf(gwalk)) break;
      p = sh.val(gwalk, 0);
    }
  }
  ++*cursor;
  // Follows the chain past ends (and past empty leaves). Leaves with keys
  // are held to ascending order below; a run of empty leaves that links back
  // into itself is caught by comparing each hop with a mark that moves to
  // hops 1, 2, 4, 8... of the run, so a damaged chain ends within twice its
  // length, however long the file.
  uint32_t mark = 0, hops = 0, span = 1;
  while (*cursor > gwalk[0]) {
    if (gwalk[1] == kLastLeaf) {
      std::memcpy(gnode, gwalk, sizeof gwalk);
      return kBankNotFound;
    }
    const uint32_t next = gwalk[1];
    if (next == mark) return kBankBadNode;
    if (++hops == span) {
      mark = next;
      hops = 0;
      span *= 2;
    }
    if (!readnode(io, next, gwalk, sh) || !isleaf(gwalk)) return kBankBadNode;
    *cursor = 1;
  }
  const uint32_t* k = sh.key(gwalk, *cursor - 1);
  // Keys come in ascending order; anything else is a damaged chain (it could loop).
  if (!first && keycompare(k, gwalklast, type) <= 0) return kBankBadNode;
  std::memcpy(gwalklast, k, 4 * sh.k);
  std::memcpy(key, k, 4 * sh.k);
  if (type == kBankKeyName) key[0] = nameunpad(key[0]);
  *value = sh.val(gwalk, *cursor - 1);
  std::memcpy(gnode, gwalk, sizeof gwalk);
  return kBankOk;
}

// ---------------------------------------------------------------- banks on store files

tBank* bankcreate(const char* name, uint32_t* msg, uint32_t storeflags) {
  tStore* st = storecreate(name, sharedlevel(), storeflags);
  tRecStream* s = st ? streamcreate(st) : nullptr;
  if (!s) {
    if (st) storeclose(st);
    *msg = kMsgBankCreateFailed;
    return nullptr;
  }
  auto* b = new tBank{st, s, streamwordio(s), {2, 0, 0, 0, 0, 0, 0, 0}};
  uint32_t pos;
  if (b->io.append(b->io.ctx, b->header, kBankHeaderWords, &pos) != 0 || pos != 0) {
    bankclose(b);
    *msg = kMsgBankHeaderUnwritten;
    return nullptr;
  }
  *msg = 0;
  return b;
}

tBank* bankopen(const char* name, int readonly, uint32_t* msg) {
  tStore* st = storeopen(name, sharedlevel(), readonly ? kStoreReadOnly : 0);
  tRecStream* s = st ? streamopen(st, kFirstObject) : nullptr;
  if (!s) {
    if (st) storeclose(st);
    *msg = kMsgBankOpenFailed;
    return nullptr;
  }
  auto* b = new tBank{st, s, streamwordio(s), {}};
  // A stream whose format word is not a bank's holds something else.
  if (b->io.read(b->io.ctx, 0, b->header, kBankHeaderWords) != 0 || !bankformatok(b->header[0])) {
    bankclose(b);
    *msg = kMsgBankHeaderUnreadable;
    return nullptr;
  }
  std::memcpy(gnode, b->header, sizeof b->header);
  *msg = 0;
  return b;
}

int bankclose(tBank* b) {
  if (!b) return 0;
  streamclose(b->stream);
  int r = storeclose(b->store);
  delete b;
  return r;
}

}  // namespace vendrika
