/*
 * Converts the bytes of an uncompressed 1, 4 or 8 bit BMP into an image body of 4-bit colour
 * numbers. bmpfilebody reads the file and passes the bytes to bmpbody, which tests the headers,
 * maps each palette word to one of the 16 system colours and then translates the pixels through
 * that map. The caller's vector is left alone until the size tests are passed; a pixel value
 * beyond the palette is found later, so on that failure the vector holds a half-filled body.
 */
#include "compiler/bmpfile.h"

#include <cstdio>

#include "runtime/arena.h"

namespace vendrika {

const uint32_t kSystemColours[16] = {
    0x000000, 0x808080, 0x800000, 0x808000, 0x008000, 0x008080, 0x000080, 0x800080,
    0xffffff, 0xc0c0c0, 0xff0000, 0xffff00, 0x00ff00, 0x00ffff, 0x0000ff, 0xff00ff,
};

int64_t colordistance(uint32_t a, uint32_t b) {
  int64_t d0 = int64_t(a & 0xff) - int64_t(b & 0xff);
  int64_t d1 = int64_t(a >> 8 & 0xff) - int64_t(b >> 8 & 0xff);
  int64_t d2 = int64_t(a >> 16) - int64_t(b >> 16);
  return d0 * d0 + d1 * d1 + d2 * d2;
}

namespace {

// The colour number of a palette word: the equal one, else the nearest
// (the first of equal distances).
uint8_t nearest(uint32_t word) {
  // Two 24-bit colours are at most 3 * 255 * 255 = 195075 apart, so for them the first colour
  // tried replaces this start value.
  int64_t best = 200000;
  uint8_t n = 0;
  for (uint8_t k = 0; k < 16; ++k) {
    int64_t d = colordistance(word, kSystemColours[k]);
    if (d == 0) return k;
    if (d < best) {
      best = d;
      n = k;
    }
  }
  return n;
}

}  // namespace

int32_t bmpbody(const std::vector<uint8_t>& f, std::vector<uint8_t>* body) {
  const uint64_t size = f.size();
  if (size < 14 + 40 || f[0] != 'B' || f[1] != 'M') return kMsgBmpBad;
  const uint8_t* p = f.data();
  uint64_t pixels = getu32(p + 10), hsize = getu32(p + 14);
  // Longer headers keep the first 40 bytes' layout; the palette follows the whole header.
  if (hsize < 40 || 14 + hsize > size) return kMsgBmpBad;
  int64_t width = int32_t(getu32(p + 18)), height = int32_t(getu32(p + 22));
  uint32_t planes = getu16(p + 26), bits = getu16(p + 28), compression = getu32(p + 30);
  uint64_t used = getu32(p + 46);
  if (planes != 1 || compression != 0 || (bits != 1 && bits != 4 && bits != 8)) return kMsgBmpBad;
  bool topdown = height < 0;
  if (topdown) height = -height;
  if (width < 1 || width > 65535 || height < 1 || height > 65535) return kMsgBmpBad;
  uint64_t colours = used ? used : 1u << bits;
  if (colours > (1u << bits)) return kMsgBmpBad;
  uint64_t palette = 14 + hsize;
  if (palette + 4 * colours > size) return kMsgBmpBad;
  // File rows are padded to 4 bytes: 5 pixels of 4 bits give (20 + 31) / 32 * 4 = 4.
  uint64_t stride = (uint64_t(width) * bits + 31) / 32 * 4;
  if (pixels >= size || pixels + stride * uint64_t(height) > size) return kMsgBmpBad;
  uint8_t map[256] = {};
  for (uint64_t k = 0; k < colours; ++k) {
    uint32_t word = getu32(p + palette + 4 * k);
    map[k] = nearest(word);
    // A 4-bit file must use the system colours exactly; 1 and 8 bit files get the nearest ones.
    if (bits == 4 && colordistance(word, kSystemColours[map[k]]) != 0) return kMsgBmpColour;
  }
  uint64_t row = (uint64_t(width) + 1) / 2 + 3;
  row = row / 4 * 4;
  uint64_t total = 5 + row * uint64_t(height);
  if (total > 0xffff) return kMsgBmpRoom;  // the directory's length is u16
  // The zeros matter: the pixel loop ORs its halves in and does not write byte 4 or the row
  // padding.
  body->assign(size_t(total), 0);
  uint8_t* b = body->data();
  putu16(b, uint16_t(width));
  putu16(b + 2, uint16_t(height));
  for (int64_t y = 0; y < height; ++y) {
    // Bottom row first in the body, whichever order the file keeps.
    const uint8_t* src = p + pixels + stride * uint64_t(topdown ? height - 1 - y : y);
    uint8_t* dst = b + 5 + row * uint64_t(y);
    for (int64_t x = 0; x < width; ++x) {
      uint32_t v;
      if (bits == 8) v = src[x];
      else if (bits == 4) v = x % 2 ? src[x / 2] & 15 : src[x / 2] >> 4;
      else v = src[x / 8] >> (7 - x % 8) & 1;
      if (v >= colours) return kMsgBmpBad;  // beyond the palette
      dst[x / 2] |= uint8_t(x % 2 ? map[v] : map[v] << 4);
    }
  }
  return 0;
}

int32_t bmpfilebody(const std::string& path, std::vector<uint8_t>* body) {
  FILE* fp = std::fopen(path.c_str(), "rb");
  if (!fp) return kMsgBmpOpen;
  std::vector<uint8_t> f;
  uint8_t buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, fp)) > 0) {
    f.insert(f.end(), buf, buf + n);
    // The loop stops with the first block past the limit, so a huge file is not read to its end.
    if (f.size() > kBmpFileMax) break;
  }
  bool failed = std::ferror(fp) != 0;
  std::fclose(fp);
  if (failed) return kMsgBmpOpen;
  if (f.size() > kBmpFileMax) return kMsgBmpBad;
  return bmpbody(f, body);
}

}  // namespace vendrika
