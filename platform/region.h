// Rectangles and regions of pixels. A rectangle excludes its right and bottom
// edges; a region is a set of non-overlapping rectangles.
#pragma once

#include <vector>

namespace vendrika {

// Crossed edges count as empty too, so width and height can be negative unless empty is checked
// first. Equality compares the four edges, which means two empty rectangles may still be unequal.
struct prect {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool empty() const { return right <= left || bottom <= top; }
  int width() const { return right - left; }
  int height() const { return bottom - top; }
  bool contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
  prect offset(int dx, int dy) const { return {left + dx, top + dy, right + dx, bottom + dy}; }
  bool operator==(const prect&) const = default;
};

prect rectand(const prect& a, const prect& b);
prect rectbound(const prect& a, const prect& b);

// Empty rectangles are dropped on the way in, so an empty list is the one form of an empty region.
// A loop over rects must not change the region, because it walks the live list.
class pregion {
 public:
  pregion() = default;
  explicit pregion(const prect& r) {
    if (!r.empty()) rects_.push_back(r);
  }
  bool empty() const { return rects_.empty(); }
  const std::vector<prect>& rects() const { return rects_; }
  prect bounds() const;
  bool contains(int x, int y) const;
  long area() const;

  void clear() { rects_.clear(); }
  void set(const prect& r) {
    rects_.clear();
    if (!r.empty()) rects_.push_back(r);
  }
  void unite(const prect& r);
  void unite(const pregion& o);
  void subtract(const prect& r);
  void subtract(const pregion& o);
  void intersect(const prect& r);
  void intersect(const pregion& o);
  void exclusive(const pregion& o);
  void offset(int dx, int dy);

 private:
  // The same pixels can be split in different ways, so unequal lists do not prove unequal regions.
  std::vector<prect> rects_;
};

}  // namespace vendrika
