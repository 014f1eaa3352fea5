/*
 * Does set algebra on pixel rectangles, where a region is a plain list of them. Each stored
 * rectangle is non-empty and overlaps no other; the operations here rely on that and keep it.
 * Subtraction is the basis: cut splits one rectangle around another, and both union and
 * exclusive-or are built from such remainders. Touching pieces are not merged again, so a list can
 * grow while its area stays the same.
 */
#include "platform/region.h"

#include <algorithm>

namespace vendrika {

// Rectangles that miss each other would give crossed edges, so the result is set to all zeros
// instead.
prect rectand(const prect& a, const prect& b) {
  prect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  if (r.empty()) return {};
  return r;
}

// An empty operand is skipped so that its coordinates cannot stretch the result; bounds depends on
// this, as it starts from an empty rectangle at the origin.
prect rectbound(const prect& a, const prect& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

prect pregion::bounds() const {
  prect b;
  for (const prect& r : rects_) b = rectbound(b, r);
  return b;
}

bool pregion::contains(int x, int y) const {
  for (const prect& r : rects_)
    if (r.contains(x, y)) return true;
  return false;
}

long pregion::area() const {
  long a = 0;
  // The sum is right only because no pixel lies in two rectangles. Widening before the
  // multiplication avoids int overflow where long is wider.
  for (const prect& r : rects_) a += long(r.width()) * r.height();
  return a;
}

// Pieces of a that lie outside b (at most four).
static void cut(const prect& a, const prect& b, std::vector<prect>& out) {
  prect i = rectand(a, b);
  if (i.empty()) {
    out.push_back(a);
    return;
  }
  // The top and bottom strips take the full width and the side pieces only the rows between, so no
  // two overlap. Cutting 3,3,6,6 from 0,0,10,10 gives 0,0,10,3, then 0,6,10,10, then 0,3,3,6 and
  // 6,3,10,6.
  if (a.top < i.top) out.push_back({a.left, a.top, a.right, i.top});
  if (i.bottom < a.bottom) out.push_back({a.left, i.bottom, a.right, a.bottom});
  if (a.left < i.left) out.push_back({a.left, i.top, i.left, i.bottom});
  if (i.right < a.right) out.push_back({i.right, i.top, a.right, i.bottom});
}

void pregion::subtract(const prect& r) {
  if (r.empty() || rects_.empty()) return;
  std::vector<prect> out;
  out.reserve(rects_.size() + 4);
  for (const prect& a : rects_) cut(a, r, out);
  rects_.swap(out);
}

void pregion::subtract(const pregion& o) {
  for (const prect& r : o.rects_) subtract(r);
}

void pregion::unite(const prect& r) {
  if (r.empty()) return;
  // Only the part not yet covered is appended. With 0,0,10,10 present, adding 5,0,15,10 stores
  // 10,0,15,10 and the area becomes 150.
  pregion add(r);
  add.subtract(*this);
  rects_.insert(rects_.end(), add.rects_.begin(), add.rects_.end());
}

void pregion::unite(const pregion& o) {
  for (const prect& r : o.rects_) unite(r);
}

void pregion::intersect(const prect& r) {
  std::vector<prect> out;
  for (const prect& a : rects_) {
    prect i = rectand(a, r);
    if (!i.empty()) out.push_back(i);
  }
  rects_.swap(out);
}

void pregion::intersect(const pregion& o) {
  std::vector<prect> out;
  // Neither list overlaps itself, so the pairwise intersections cannot overlap either and need no
  // unite.
  for (const prect& a : rects_)
    for (const prect& b : o.rects_) {
      prect i = rectand(a, b);
      if (!i.empty()) out.push_back(i);
    }
  rects_.swap(out);
}

void pregion::exclusive(const pregion& o) {
  // Both differences are taken before rects_ changes; they share no pixel, so they can simply be
  // joined.
  pregion a = *this;
  a.subtract(o);
  pregion b = o;
  b.subtract(*this);
  rects_ = a.rects_;
  rects_.insert(rects_.end(), b.rects_.begin(), b.rects_.end());
}

void pregion::offset(int dx, int dy) {
  for (prect& r : rects_) r = r.offset(dx, dy);
}

}  // namespace vendrika
