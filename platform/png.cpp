/*
 * Converts between PNG files and 32-bit pixels through libpng. Both functions open the file,
 * create libpng's two structs and set a jump point that libpng returns to on an error; ok becomes
 * true only after the last libpng step, and the structs are freed either way. Writing goes to a
 * temporary file next to the target and renames it at the end, so a failed write leaves an earlier
 * file as it was.
 */
#include "platform/png.h"

#include <png.h>

#include <cstdio>
#include <memory>

namespace vendrika {
namespace {
struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};
}  // namespace

bool pngwrite(const std::string& path, int width, int height, const uint32_t* pixels, int stride) {
  if (width <= 0 || height <= 0 || stride < width) return false;
  std::string tmp = path + ".tmp";
  std::unique_ptr<FILE, FileCloser> f(std::fopen(tmp.c_str(), "wb"));
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // Created before setjmp, so that a jump back does not skip its destructor.
  std::vector<unsigned char> row(size_t(width) * 3);
  volatile bool ok = false;  // survives png's longjmp
  if (png && info && !setjmp(png_jmpbuf(png))) {
    png_init_io(png, f.get());
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
      // The stride counts pixels, not bytes, and may exceed the width; the surplus is not written.
      const uint32_t* src = pixels + size_t(y) * size_t(stride);
      for (int x = 0; x < width; ++x) {
        // The top byte is dropped: 0x00123456 is stored as the bytes 0x12, 0x34, 0x56.
        row[size_t(x) * 3] = uint8_t(src[x] >> 16);
        row[size_t(x) * 3 + 1] = uint8_t(src[x] >> 8);
        row[size_t(x) * 3 + 2] = uint8_t(src[x]);
      }
      png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    ok = true;
  }
  png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
  if (std::fflush(f.get()) != 0) ok = false;
  // release keeps the pointer from closing the file twice. Closing can still report a failed
  // write, so it comes before the rename.
  if (std::fclose(f.release()) != 0) ok = false;
  if (ok && std::rename(tmp.c_str(), path.c_str()) != 0) ok = false;
  if (!ok) std::remove(tmp.c_str());
  return ok;
}

bool pngread(const std::string& path, pngimage& out) {
  std::unique_ptr<FILE, FileCloser> f(std::fopen(path.c_str(), "rb"));
  if (!f) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  volatile bool ok = false;  // survives png's longjmp

  if (png && info && !setjmp(png_jmpbuf(png))) {
    png_init_io(png, f.get());
    png_read_info(png, info);
    // These conversions bring palette, grey, 16-bit and alpha images alike to three bytes per
    // pixel, which the row size test below confirms.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_strip_alpha(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    int w = int(png_get_image_width(png, info));
    int h = int(png_get_image_height(png, info));
    if (png_get_rowbytes(png, info) == size_t(w) * 3 && w > 0 && h > 0 && w <= 1 << 15 && h <= 1 << 15) {
      // out is changed before the image data is read, so its contents count only when the result
      // is true.
      out.width = w;
      out.height = h;
      out.pixels.assign(size_t(w) * size_t(h), 0);
      // Interlaced files need every pass; read whole rows into the image.
      std::vector<unsigned char> all(size_t(w) * 3 * size_t(h));
      std::vector<png_bytep> rows(static_cast<size_t>(h));
      for (int y = 0; y < h; ++y) rows[size_t(y)] = all.data() + size_t(y) * size_t(w) * 3;
      png_read_image(png, rows.data());
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          const unsigned char* p = rows[size_t(y)] + size_t(x) * 3;
          out.pixels[size_t(y) * size_t(w) + size_t(x)] = (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
        }
      ok = true;
    }
  }
  png_destroy_read_struct(png ? &png : nullptr, info ? &info : nullptr, nullptr);
  return ok;
}

}  // namespace vendrika
