/*
 * Checks that pictures survive being written as PNG and read back. A surface is drawn through a
 * context and written, then decoded twice: by libpng directly, so that the writer is not judged by
 * its own reader, and by ReadPng. A second test feeds both functions input they must refuse.
 */
#include <gtest/gtest.h>
#include <png.h>

#include <fstream>
#include <iterator>
#include <memory>

#include "windows.h"
#include "zelq/surface.h"
#include "zelq_test.h"

namespace {

// Reads in binary mode so that no byte is translated. A file that cannot be opened gives an empty
// string, so callers first assert that the write succeeded.
std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

TEST(Png, ADrawingWrittenAndReadBackShowsWhatWasDrawn) {
  auto surface = std::make_shared<zelq::Surface>();
  surface->Resize(64, 32);
  HDC dc = zelq::CreateSurfaceDC(surface, POINT{0, 0}, RECT{0, 0, 64, 32});
  RECT left{0, 0, 32, 32};
  HBRUSH red = CreateSolidBrush(RGB(200, 10, 20));
  FillRect(dc, &left, red);
  SetPixel(dc, 40, 5, RGB(1, 2, 3));
  SetTextColor(dc, RGB(255, 255, 255));
  SetBkMode(dc, TRANSPARENT);
  TextOutA(dc, 36, 12, "Hi", 2);
  DeleteObject(red);
  DeleteDC(dc);
  surface->at(63, 31) = 0x00445566u;  // alpha is not written

  std::string path = (zelq::testing::Root() / "shot.png").string();
  ASSERT_TRUE(zelq::WritePng(*surface, path));

  // Read with libpng itself: 8-bit RGB, pixel for pixel.
  png_image image{};
  // libpng checks the version before it fills in the rest of the structure.
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str()));
  EXPECT_EQ(image.width, 64u);
  EXPECT_EQ(image.height, 32u);
  // Right after the header is read this is the file's own format, so it shows that no alpha
  // channel was stored.
  EXPECT_EQ(image.format, static_cast<png_uint_32>(PNG_FORMAT_RGB));
  // From here on it is the requested output format, which PNG_IMAGE_SIZE uses: 64 * 32 * 3 = 6144
  // bytes.
  image.format = PNG_FORMAT_RGB;
  std::vector<png_byte> rgb(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
  int mismatches = 0;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 64; ++x) {
      uint32_t p = surface->at(x, y);
      const png_byte* q = &rgb[(y * 64 + x) * 3];
      // Compares red, green and blue and leaves out alpha; a pixel counts once however many
      // channels differ.
      mismatches += q[0] != ((p >> 16) & 0xFF) || q[1] != ((p >> 8) & 0xFF) || q[2] != (p & 0xFF);
    }
  EXPECT_EQ(mismatches, 0);
  EXPECT_EQ(rgb[0], 200);
  const png_byte* dot = &rgb[(5 * 64 + 40) * 3];
  EXPECT_EQ(dot[0] << 16 | dot[1] << 8 | dot[2], 0x010203);
  int white = 0;
  // The area starts at the text position (36, 12). The background there is black, so a red byte
  // above 0x80 can only come from the white text.
  for (int y = 12; y < 24; ++y)
    for (int x = 36; x < 50; ++x) white += rgb[(y * 64 + x) * 3] > 0x80;
  EXPECT_GT(white, 5);  // the text is there

  // The same picture gives the same bytes; our reader gets it back opaque.
  std::string again = (zelq::testing::Root() / "again.png").string();
  ASSERT_TRUE(zelq::WritePng(*surface, again));
  EXPECT_EQ(Bytes(path), Bytes(again));
  zelq::Surface back;
  ASSERT_TRUE(zelq::ReadPng(path, back));
  ASSERT_EQ(back.width, 64);
  // 200, 10, 20 in hexadecimal, with full alpha added by the reader.
  EXPECT_EQ(back.at(0, 0), 0xFFC80A14u);
  EXPECT_EQ(back.at(63, 31), 0xFF445566u);
}

TEST(Png, FailuresAreReported) {
  zelq::Surface empty;
  EXPECT_FALSE(zelq::WritePng(empty, (zelq::testing::Root() / "empty.png").string()));
  zelq::Surface one;
  one.Resize(1, 1);
  EXPECT_FALSE(zelq::WritePng(one, (zelq::testing::Root() / "no" / "such" / "dir.png").string()));
  std::string junk = (zelq::testing::Root() / "junk.png").string();
  // The temporary stream closes at the end of this statement, so the bytes are on disk before
  // ReadPng opens the file.
  std::ofstream(junk) << "not a png";
  zelq::Surface kept;
  kept.Resize(2, 2);
  EXPECT_FALSE(zelq::ReadPng(junk, kept));
  // A failed read leaves the target surface at its previous size.
  EXPECT_EQ(kept.width, 2);
  EXPECT_FALSE(zelq::ReadPng((zelq::testing::Root() / "missing.png").string(), kept));
}
