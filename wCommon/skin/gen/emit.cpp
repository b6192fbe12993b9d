#include "emit.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "skin/skin_table.h"

namespace zelq::skingen {

bool WriteSkinSource(const std::vector<art::Image>& images, const std::string& path) {
  std::string tmp = path + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out << "// Drawn by skingen from the skin table. Do not edit.\n"
           "#include \"skin_data.h\"\n\n"
           "namespace zelq {\nnamespace {\n";
    auto table = SkinTable();
    char buf[16];
    for (size_t i = 0; i < table.size(); ++i) {
      const art::Image& img = images[i];
      out << "\nconst uint32_t kPixels" << table[i].id << "[] = {";
      for (size_t p = 0; p < img.pixels.size(); ++p) {
        std::snprintf(buf, sizeof buf, "%s0x%06x,", p % 10 ? "" : "\n", img.pixels[p]);
        out << buf;
      }
      out << "\n};\n";
    }
    out << "\n}  // namespace\n\nconst SkinImage kSkinImages[] = {\n";
    for (size_t i = 0; i < table.size(); ++i)
      out << "    {" << table[i].id << ", " << images[i].width << ", " << images[i].height << ", kPixels" << table[i].id
          << "},\n";
    out << "};\n\nconst size_t kSkinImageCount = " << table.size() << ";\n\n}  // namespace zelq\n";
    if (!out.flush()) return false;
  }
  std::error_code ec;
  std::filesystem::rename(tmp, path, ec);
  return !ec;
}

}  // namespace zelq::skingen
