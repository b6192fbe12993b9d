// PNG files of surfaces (libpng).
#include <png.h>

#include <bit>
#include <cstdio>
#include <memory>
#include <vector>

#include "zelq/surface.h"

namespace zelq {
namespace {

// ReadPng relies on this when libpng writes BGRA bytes straight into 32-bit pixels; WritePng takes
// channels out by shifts.
static_assert(std::endian::native == std::endian::little, "surfaces are 0xAARRGGBB in BGRA byte order");

struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

}  // namespace

bool WritePng(const Surface& surface, const std::string& path) {
  // The signs are checked before the cast, which would turn a negative width into a huge size.
  if (surface.width <= 0 || surface.height <= 0 ||
      surface.pixels.size() < static_cast<size_t>(surface.width) * surface.height)
    return false;
  File file(std::fopen(path.c_str(), "wb"));
  if (!file) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    // Serves both failures: no write struct at all, or a write struct without its info.
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  // One buffer of three bytes per pixel, reused for each row.
  std::vector<png_byte> row(static_cast<size_t>(surface.width) * 3);
  // libpng reports errors by longjmp; nothing with a destructor is created
  // between here and the writes.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file.get());
  png_set_IHDR(png, info, static_cast<png_uint_32>(surface.width), static_cast<png_uint_32>(surface.height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < surface.height; ++y) {
    const uint32_t* src = &surface.pixels[static_cast<size_t>(y) * surface.width];
    for (int x = 0; x < surface.width; ++x) {
      // 0xFF102030 is written as the bytes 10 20 30; the alpha is dropped.
      row[3 * x] = static_cast<png_byte>(src[x] >> 16);
      row[3 * x + 1] = static_cast<png_byte>(src[x] >> 8);
      row[3 * x + 2] = static_cast<png_byte>(src[x]);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // Pushes out buffered bytes while an error can still be reported, since FileCloser ignores the
  // result of fclose.
  return std::fflush(file.get()) == 0;
}

// Leaves out untouched unless the whole image has been decoded.
bool ReadPng(const std::string& path, Surface& out) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  // Sizes come from the file: keep them to what a surface may hold.
  if (image.width == 0 || image.height == 0 || image.width > 32768 || image.height > 32768 ||
      static_cast<uint64_t>(image.width) * image.height > (uint64_t{1} << 28)) {
    // An image of 32768 by 32768 passes the side limits but not the area limit, 2^30 pixels
    // against 2^28. Refusing here leaves the read unfinished, so the image must be freed by hand.
    png_image_free(&image);
    return false;
  }
  image.format = PNG_FORMAT_BGRA;  // in memory: 0xAARRGGBB on this machine
  std::vector<uint32_t> pixels(static_cast<size_t>(image.width) * image.height);
  // A row stride of 0 means tightly packed rows, and no background colour is needed because alpha
  // is kept.
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
    png_image_free(&image);
    return false;
  }
  out.width = static_cast<int>(image.width);
  out.height = static_cast<int>(image.height);
  out.pixels = std::move(pixels);
  return true;
}

}  // namespace zelq
