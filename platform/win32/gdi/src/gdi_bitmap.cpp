// Bitmap creation: compatible bitmaps, plain bitmaps and DIB sections.
#include <cstring>

#include "gdi_internal.h"
#include "win32/errors.h"

using namespace zelq::gdi;

namespace {

// Keeps a single bitmap below 2^28 pixels (1 GiB): sizes come from callers
// and files.
constexpr int64_t kMaxPixels = int64_t{1} << 28;

// Takes 64-bit sizes so that the product of two int dimensions can't overflow before it is
// compared. It sets the last error itself, so callers just return null.
bool SizeOk(int64_t width, int64_t height) {
  if (width <= 0 || height <= 0 || width * height > kMaxPixels) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  return true;
}

}  // namespace

HBITMAP CreateCompatibleBitmap(HDC hdc, int width, int height) {
  if (!LookupDC(hdc)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // Must come before SizeOk, which rejects zero; negative sizes fall through to it and fail.
  if (width == 0 || height == 0) return DefaultBitmap();
  if (!SizeOk(width, height)) return nullptr;
  return Insert(std::make_shared<Bitmap>(width, height, 32, false, false, NewBitmapFill(), true));
}

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits) {
  if (planes != 1 || (bitsPerPixel != 1 && bitsPerPixel != 32)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (width == 0 || height == 0) return DefaultBitmap();
  if (!SizeOk(width, height)) return nullptr;
  auto bitmap = std::make_shared<Bitmap>(width, height, static_cast<int>(bitsPerPixel), false, false,
                                         bits ? 0 : NewBitmapFill(), !bits);
  if (bits) {
    const auto* bytes = static_cast<const uint8_t*>(bits);
    if (bitsPerPixel == 32) {
      // Reads width * height * 4 bytes from the caller; 32-bit rows have no padding to skip.
      std::memcpy(bitmap->pixels.data(), bytes, bitmap->pixels.size() * sizeof(uint32_t));
    } else {
      // Rows of 1-bit input are padded to 16 bits: a width of 17 gives 2 words, so 4 bytes.
      size_t rowBytes = ((static_cast<size_t>(width) + 15) / 16) * 2;
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
          // The leftmost pixel is the high bit: x = 10 reads bit 5 of byte 1.
          bool set = (bytes[y * rowBytes + x / 8] >> (7 - x % 8)) & 1;
          bitmap->pixels[static_cast<size_t>(y) * width + x] = set ? 0xFFFFFFFFu : 0xFF000000u;
        }
    }
  }
  return Insert(std::move(bitmap));
}

HBITMAP CreateDIBSection(HDC /*hdc*/, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD offset) {
  // Cleared first, so that every failure below leaves the caller a null pointer.
  if (bits) *bits = nullptr;
  if (!info || usage != DIB_RGB_COLORS || section || offset) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const BITMAPINFOHEADER& h = info->bmiHeader;
  // Larger headers pass, since the later versions begin with these same fields.
  if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biPlanes != 1 || h.biBitCount != 32 || h.biCompression != BI_RGB) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Widened before negating, because the lowest LONG has no positive counterpart. A zero height
  // fails in SizeOk here.
  int64_t height = h.biHeight < 0 ? -static_cast<int64_t>(h.biHeight) : h.biHeight;
  if (!SizeOk(h.biWidth, height)) return nullptr;
  auto bitmap = std::make_shared<Bitmap>(h.biWidth, static_cast<int>(height), 32, true, h.biHeight > 0, 0);
  // Points into the bitmap's own pixels, and must be taken before the move below empties the
  // pointer.
  if (bits) *bits = bitmap->pixels.data();
  return Insert(std::move(bitmap));
}
