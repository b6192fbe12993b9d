// skingen: draws the skin bitmaps.
//
//   skingen --cpp <file>   writes the C++ source with every bitmap's pixels
//   skingen --png <dir>    writes every bitmap as <id>.png, a contact sheet
//                          and the two panels put together, for review
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "art.h"
#include "emit.h"
#include "sheet.h"
#include "skin/skin_table.h"
#include "zelq/surface.h"

namespace {

int Usage() {
  std::fprintf(stderr, "usage: skingen --cpp <file> | --png <dir>\n");
  return 2;
}

bool WritePng(const zelq::art::Image& image, const std::string& path) {
  return zelq::WritePng(zelq::Surface{image.width, image.height, image.pixels}, path);
}

bool WriteReview(const std::vector<zelq::art::Image>& images, const std::filesystem::path& dir) {
  using namespace zelq::skingen;
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  auto table = zelq::SkinTable();
  for (size_t i = 0; i < table.size(); ++i)
    if (!WritePng(images[i], (dir / (std::to_string(table[i].id) + ".png")).string())) return false;
  return WritePng(ContactSheet(images), (dir / "contact-sheet.png").string()) &&
         WritePng(ConsolePreview(images), (dir / "console-preview.png").string()) &&
         WritePng(TimecodePreview(images), (dir / "timecode-preview.png").string());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return Usage();
  std::vector<zelq::art::Image> images = zelq::art::PaintSkin();
  bool ok;
  if (std::strcmp(argv[1], "--cpp") == 0) {
    ok = zelq::skingen::WriteSkinSource(images, argv[2]);
  } else if (std::strcmp(argv[1], "--png") == 0) {
    ok = WriteReview(images, argv[2]);
  } else {
    return Usage();
  }
  if (!ok) std::fprintf(stderr, "skingen: cannot write %s\n", argv[2]);
  return ok ? 0 : 1;
}
