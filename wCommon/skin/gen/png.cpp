/*
 * Saves an image through libpng one row at a time, keeping the low three bytes of each pixel.
 * libpng reports an error by jumping back to the setjmp call, so one branch cleans up after every
 * failure past that point.
 */
#include "png.h"

#include <png.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace zelq::skingen {

bool WritePng(const art::Image& img, const std::string& path) {
  std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "wb"), &std::fclose);
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  // Built before setjmp, so a jump back skips no constructor or destructor.
  std::vector<png_byte> row(static_cast<size_t>(img.width) * 3);
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info ? &info : nullptr);
    return false;
  }
  png_init_io(png, f.get());
  png_set_IHDR(png, info, img.width, img.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < img.height; ++y) {
    for (int x = 0; x < img.width; ++x) {
      uint32_t v = img.at(x, y);
      // 0x45484d is written as the bytes 45, 48, 4d.
      row[x * 3] = static_cast<png_byte>(v >> 16);
      row[x * 3 + 1] = static_cast<png_byte>(v >> 8);
      row[x * 3 + 2] = static_cast<png_byte>(v);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace zelq::skingen
