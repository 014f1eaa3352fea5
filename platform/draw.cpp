/*
 * Draws into window and memory contexts that callers know by small integer ids. get() turns an id
 * into its pdc, and a call with an id that names none does nothing or returns an empty or failure
 * value. Drawing adds the origin ox, oy to go from context to surface coordinates, writes only
 * inside effective, and asks surf() for the pixels afresh. effective is derived from base and
 * clip, so a change to either must be followed by refresh(). Window contexts share the desktop's
 * pixels, so copies within one surface go through a buffer.
 */
#include "platform/draw.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/window.h"

namespace vendrika {

namespace {

// A nonzero win selects the desktop's pixels, 0 the context's own bitmap. ox, oy and base are set
// when the context is made, so a window that moves later is not followed.
struct pdc {
  int win = 0;
  std::vector<uint32_t> own;
  int w = 0, h = 0;  // memory bitmap size
  pregion base;      // surface coordinates: what may be drawn at all
  // Tells an absent clip from an empty one: without a clip base alone limits drawing, while an
  // empty clip lets nothing through.
  bool hasclip = false;
  pregion clip;       // context coordinates
  pregion effective;  // surface coordinates
  uint32_t pen = 0;
  int cx = 0, cy = 0;
  uint32_t fg = 0, bg = 0xFFFFFF;
  bool opaque = true;
  int font = 0;
  int ox = 0, oy = 0;
};

// A null pointer marks a free slot. The slots hold pointers, so a pdc keeps its address while the
// vector grows; pdcsurfaceof hands out a pointer into it.
std::vector<std::unique_ptr<pdc>>& table() {
  static std::vector<std::unique_ptr<pdc>> t;
  return t;
}

// An id is the slot index plus one, which leaves 0 to mean no context.
pdc* get(int dc) {
  auto& t = table();
  if (dc <= 0 || size_t(dc) > t.size()) return nullptr;
  return t[dc - 1].get();
}

// Takes the lowest free slot before growing the table: with ids 1 to 3 in use, freeing 2 makes the
// next context 2 again. An id kept after pdcfree can therefore come to name another context.
int put(std::unique_ptr<pdc> p) {
  auto& t = table();
  for (size_t i = 0; i < t.size(); ++i)
    if (!t[i]) {
      t[i] = std::move(p);
      return int(i + 1);
    }
  t.push_back(std::move(p));
  return int(t.size());
}

// Starts again from base each time, so a clip can be widened or removed later. The clip is shifted
// on a copy, because both regions must be in surface coordinates to be intersected.
void refresh(pdc& d) {
  d.effective = d.base;
  if (d.hasclip) {
    pregion c = d.clip;
    c.offset(d.ox, d.oy);
    d.effective.intersect(c);
  }
}

struct surface {
  uint32_t* px;
  int stride, w, h;
};

surface surf(pdc& d) {
  if (d.win) return {desktoppixels(), desktopwidth(), desktopwidth(), desktopheight()};
  return {d.own.data(), d.w, d.w, d.h};
}

void fillsurface(pdc& d, const prect& r, uint32_t rgb) {
  surface s = surf(d);
  // No bounds test is needed per pixel: effective lies within base, which was cut to the desktop
  // or the bitmap.
  for (const prect& c : d.effective.rects()) {
    prect q = rectand(c, r);
    for (int y = q.top; y < q.bottom; ++y) std::fill_n(s.px + size_t(y) * s.stride + q.left, q.width(), rgb);
  }
}

inline void plot(pdc& d, const surface& s, int x, int y, uint32_t rgb) {
  // x, y in surface coordinates
  if (d.effective.contains(x, y)) s.px[size_t(y) * s.stride + x] = rgb;
}

// Copies a block of source pixels (already read) into the context.
void putblock(pdc& d, int x, int y, int w, int h, const std::vector<uint32_t>& px, const std::vector<uint8_t>* have) {
  // px holds w * h pixels row by row. With a null have all of them are written; otherwise a zero
  // entry leaves the destination pixel as it was.
  surface s = surf(d);
  prect dst{x + d.ox, y + d.oy, x + d.ox + w, y + d.oy + h};
  for (const prect& c : d.effective.rects()) {
    prect q = rectand(c, dst);
    for (int yy = q.top; yy < q.bottom; ++yy)
      for (int xx = q.left; xx < q.right; ++xx) {
        size_t i = size_t(yy - dst.top) * w + (xx - dst.left);
        if (!have || (*have)[i]) s.px[size_t(yy) * s.stride + xx] = px[i];
      }
  }
}

// Reads a block of the source; pixels outside its surface are left out.
void readblock(pdc& d, int sx, int sy, int w, int h, std::vector<uint32_t>& px, std::vector<uint8_t>& have) {
  // have is needed because px starts as 0, which is also black. The clip plays no part in reading.
  surface s = surf(d);
  px.assign(size_t(w) * h, 0);
  have.assign(size_t(w) * h, 0);
  for (int y = 0; y < h; ++y) {
    int yy = sy + y + d.oy;
    if (yy < 0 || yy >= s.h) continue;
    for (int x = 0; x < w; ++x) {
      int xx = sx + x + d.ox;
      if (xx < 0 || xx >= s.w) continue;
      px[size_t(y) * w + x] = s.px[size_t(yy) * s.stride + xx];
      have[size_t(y) * w + x] = 1;
    }
  }
}

}  // namespace

int pdcwindow(int win, bool paint) {
  if (!pwexists(win)) return 0;
  auto d = std::make_unique<pdc>();
  d->win = win;
  prect r = pwscreenrect(win);
  d->ox = r.left;
  d->oy = r.top;
  d->base = pwvisibleregion(win);
  d->base.intersect(prect{0, 0, desktopwidth(), desktopheight()});
  if (paint) {
    // The update region is relative to the window, so it is shifted to the desktop first. It is
    // fetched before pwvalidate acts on it.
    pregion u = pwupdate(win);
    u.offset(r.left, r.top);
    d->base.intersect(u);
    pwvalidate(win);
  }
  refresh(*d);
  return put(std::move(d));
}

int pdcmemory(int w, int h) {
  // The product is taken in 64 bits so that it can't overflow before the test. 8192 x 8192 is
  // exactly 2^26 and passes; 8193 x 8192 returns 0.
  if (w < 0 || h < 0 || int64_t(w) * h > (int64_t(1) << 26)) return 0;
  auto d = std::make_unique<pdc>();
  d->w = w;
  d->h = h;
  d->own.assign(size_t(w) * h, 0);
  d->base.set({0, 0, w, h});
  refresh(*d);
  return put(std::move(d));
}

// Empties the slot without shrinking the table, so other ids keep their meaning.
void pdcfree(int dc) {
  if (get(dc)) table()[dc - 1].reset();
}
bool pdcvalid(int dc) { return get(dc) != nullptr; }
int pdcwindowof(int dc) {
  pdc* d = get(dc);
  return d ? d->win : 0;
}
int pdcwidth(int dc) {
  pdc* d = get(dc);
  if (!d) return 0;
  return d->win ? pwrect(d->win).width() : d->w;
}
int pdcheight(int dc) {
  pdc* d = get(dc);
  if (!d) return 0;
  return d->win ? pwrect(d->win).height() : d->h;
}

void pdcsetpen(int dc, uint32_t rgb) {
  if (pdc* d = get(dc)) d->pen = rgb & 0xFFFFFF;
}
uint32_t pdcpen(int dc) {
  pdc* d = get(dc);
  return d ? d->pen : 0;
}
void pdcsettext(int dc, uint32_t fg, uint32_t bg, bool opaque) {
  if (pdc* d = get(dc)) {
    d->fg = fg & 0xFFFFFF;
    d->bg = bg & 0xFFFFFF;
    d->opaque = opaque;
  }
}
// Leaves the arguments untouched for an invalid id, so callers set them beforehand.
void pdctextstate(int dc, uint32_t& fg, uint32_t& bg, bool& opaque) {
  if (pdc* d = get(dc)) {
    fg = d->fg;
    bg = d->bg;
    opaque = d->opaque;
  }
}
void pdcsetfont(int dc, int font) {
  if (pdc* d = get(dc)) d->font = font;
}
int pdcfont(int dc) {
  pdc* d = get(dc);
  return d ? d->font : 0;
}

void pdcclip(int dc, pclipmode mode, const prect& r) {
  pdc* d = get(dc);
  if (!d) return;
  if (mode == pclipNone) {
    d->hasclip = false;
    d->clip.clear();
  } else {
    pregion cur;
    if (d->hasclip) {
      cur = d->clip;
    } else {
      // base is moved back to context coordinates to stand in for the missing clip, so a first
      // pclipDiff cuts a hole in the drawable area.
      cur = d->base;
      cur.offset(-d->ox, -d->oy);
    }
    pregion add(r);
    switch (mode) {
      case pclipAnd: cur.intersect(add); break;
      case pclipDiff: cur.subtract(add); break;
      case pclipOr: cur.unite(add); break;
      case pclipXor: cur.exclusive(add); break;
      default: cur = add; break;
    }
    d->hasclip = true;
    // The stored clip may reach beyond base, for instance after pclipOr; refresh() cuts it to
    // size.
    d->clip = cur;
  }
  refresh(*d);
}

pregion pdcclipregion(int dc) {
  pdc* d = get(dc);
  if (!d) return {};
  pregion r = d->effective;
  r.offset(-d->ox, -d->oy);
  return r;
}

void pfillrect(int dc, const prect& r, uint32_t rgb) {
  pdc* d = get(dc);
  if (!d || r.empty()) return;
  fillsurface(*d, r.offset(d->ox, d->oy), rgb & 0xFFFFFF);
}

void psetpixel(int dc, int x, int y, uint32_t rgb) {
  pdc* d = get(dc);
  if (!d) return;
  plot(*d, surf(*d), x + d->ox, y + d->oy, rgb & 0xFFFFFF);
}

// The 64-bit result keeps -1 apart from any 32-bit pixel value.
int64_t pgetpixel(int dc, int x, int y) {
  pdc* d = get(dc);
  if (!d) return -1;
  surface s = surf(*d);
  x += d->ox;
  y += d->oy;
  if (x < 0 || y < 0 || x >= s.w || y >= s.h) return -1;
  return s.px[size_t(y) * s.stride + x];
}

void pmoveto(int dc, int x, int y) {
  if (pdc* d = get(dc)) {
    d->cx = x;
    d->cy = y;
  }
}

void plineto(int dc, int x1, int y1) {
  pdc* d = get(dc);
  if (!d) return;
  int x0 = d->cx, y0 = d->cy;
  // The position moves on even when the line is clipped away, so chained calls form a polyline:
  // the next call draws this end point as its start.
  d->cx = x1;
  d->cy = y1;
  surface s = surf(*d);
  int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
  int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
  // From (0, 0) to (3, 1) err starts at 3 - 1 = 2, and the pixels drawn are (0, 0), (1, 0) and (2,
  // 1).
  int err = dx + dy;
  // Bresenham, stopping before the end point.
  for (int guard = 0; guard < 1 << 20; ++guard) {
    if (x0 == x1 && y0 == y1) break;
    plot(*d, s, x0 + d->ox, y0 + d->oy, d->pen);
    int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x0 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y0 += sy;
    }
  }
}

void pcircle(int dc, int cx, int cy, int r) {
  pdc* d = get(dc);
  if (!d || r < 0) return;
  surface s = surf(*d);
  cx += d->ox;
  cy += d->oy;
  // Walks one eighth of the circle and mirrors it. With r = 2, err starts at -1: y = 0 gives the
  // four axis points, y = 1 still has x = 2, then x drops to 1 below y = 2 and the loop ends. With
  // r = 0 only the centre is drawn.
  int x = r, y = 0, err = 1 - r;
  while (x >= y) {
    const int pts[8][2] = {{x, y}, {y, x}, {-y, x}, {-x, y}, {-x, -y}, {-y, -x}, {y, -x}, {x, -y}};
    for (auto& p : pts) plot(*d, s, cx + p[0], cy + p[1], d->pen);
    ++y;
    if (err < 0) {
      err += 2 * y + 1;
    } else {
      --x;
      err += 2 * (y - x) + 1;
    }
  }
}

void pblit(int dst, int x, int y, int w, int h, int src, int sx, int sy) {
  pdc* d = get(dst);
  pdc* s = get(src);
  if (!d || !s || w <= 0 || h <= 0) return;
  surface ss = surf(*s), ds = surf(*d);
  prect to{x + d->ox, y + d->oy, x + d->ox + w, y + d->oy + h};
  // Adding offx, offy to a destination surface position gives the source position. If to.left is
  // 110 and the source column is 5, offx is -105, and destination columns below 105 have no
  // source.
  int offx = sx + s->ox - to.left, offy = sy + s->oy - to.top;
  // Only where the source lies on its surface; the rest keeps its pixels.
  to = rectand(to, {-offx, -offy, ss.w - offx, ss.h - offy});
  if (to.empty()) return;
  std::vector<uint32_t> temp;
  const uint32_t* from = ss.px;
  int fstride = ss.stride, fx = offx, fy = offy;
  if (ss.px == ds.px) {
    // Source and destination share a surface: copy the source block first.
    temp.resize(size_t(to.width()) * to.height());
    for (int yy = 0; yy < to.height(); ++yy)
      std::memcpy(&temp[size_t(yy) * to.width()], ss.px + size_t(to.top + yy + offy) * ss.stride + to.left + offx,
                  size_t(to.width()) * 4);
    from = temp.data();
    fstride = to.width();
    // The buffer starts at the block's top left, so to.left, to.top must map to its index 0.
    fx = -to.left;
    fy = -to.top;
  }
  for (const prect& c : d->effective.rects()) {
    prect q = rectand(c, to);
    for (int yy = q.top; yy < q.bottom; ++yy)
      std::memcpy(ds.px + size_t(yy) * ds.stride + q.left, from + size_t(yy + fy) * fstride + q.left + fx,
                  size_t(q.width()) * 4);
  }
}

void pstretch(int dst, int x, int y, int w, int h, int src, int sx, int sy, int sw, int sh) {
  pdc* d = get(dst);
  pdc* s = get(src);
  if (!d || !s || w <= 0 || h <= 0 || sw <= 0 || sh <= 0) return;
  std::vector<uint32_t> spx;
  std::vector<uint8_t> shave;
  readblock(*s, sx, sy, sw, sh, spx, shave);
  std::vector<uint32_t> px(size_t(w) * h);
  std::vector<uint8_t> have(size_t(w) * h);
  for (int yy = 0; yy < h; ++yy)
    for (int xx = 0; xx < w; ++xx) {
      // Nearest source pixel, rounded down: 3 columns stretched to 6 are read as 0, 0, 1, 1, 2, 2.
      size_t si = size_t(int64_t(yy) * sh / h) * sw + size_t(int64_t(xx) * sw / w);
      px[size_t(yy) * w + xx] = spx[si];
      have[size_t(yy) * w + xx] = shave[si];
    }
  putblock(*d, x, y, w, h, px, &have);
}

void pimage(int dc, int x, int y, int w, int h, const uint32_t* src, int iw, int ih) {
  pdc* d = get(dc);
  if (!d || !src || w <= 0 || h <= 0 || iw <= 0 || ih <= 0) return;
  std::vector<uint32_t> px(size_t(w) * h);
  for (int yy = 0; yy < h; ++yy)
    for (int xx = 0; xx < w; ++xx)
      px[size_t(yy) * w + xx] = src[size_t(int64_t(yy) * ih / h) * iw + size_t(int64_t(xx) * iw / w)] & 0xFFFFFF;
  putblock(*d, x, y, w, h, px, nullptr);
}

void pscroll(int dc, int dx, int dy, const prect& r) {
  pdc* d = get(dc);
  if (!d || r.empty()) return;
  std::vector<uint32_t> px;
  std::vector<uint8_t> have;
  readblock(*d, r.left, r.top, r.width(), r.height(), px, have);
  surface s = surf(*d);
  prect area = r.offset(d->ox, d->oy);
  // With r 10 wide and dx = 2, only columns 2 to 9 receive pixels, from columns 0 to 7; columns 0
  // and 1 stay.
  prect moved = rectand(area, area.offset(dx, dy));
  for (const prect& c : d->effective.rects()) {
    prect q = rectand(c, moved);
    for (int yy = q.top; yy < q.bottom; ++yy)
      for (int xx = q.left; xx < q.right; ++xx) {
        size_t i = size_t(yy - dy - area.top) * r.width() + (xx - dx - area.left);
        if (have[i]) s.px[size_t(yy) * s.stride + xx] = px[i];
      }
  }
}

// out.clip points into the context: it follows later clip changes and is valid only until the
// context is freed.
bool pdcsurfaceof(int dc, pdcsurface& out) {
  pdc* d = get(dc);
  if (!d) return false;
  surface s = surf(*d);
  out = {s.px, s.stride, s.w, s.h, d->ox, d->oy, &d->effective};
  return true;
}

void pdcforget(int win) {
  // A window context outlives its window only as a context that draws nothing.
  for (auto& p : table())
    if (p && p->win == win) {
      // win stays set, so the id remains valid and still reads the desktop. With base empty, no
      // later clip can bring drawing back.
      p->base.clear();
      refresh(*p);
    }
}

void pdrawreset() { table().clear(); }

}  // namespace vendrika
