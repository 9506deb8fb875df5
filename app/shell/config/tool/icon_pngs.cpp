// shell/config/tool/icon_pngs.cpp - build-time writer of the installed icons, drawn as the window icon is.
//
// Usage: qv_icon_pngs_tool <hicolor folder> <icon name> <side>...
// Writes "<hicolor folder>/<side>x<side>/apps/<icon name>.png" for each side: the window icon's
// drawing (shell/config/window_icon.hpp) at that size, as an 8-bit RGBA PNG compressed with zlib.
#include <zlib.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "shell/config/tool/tool_files.hpp"
#include "shell/config/window_icon.hpp"

namespace {

void put_u32(std::string& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xff);
}

// One chunk: length, type, data, and the CRC of type and data.
void put_chunk(std::string& out, const char (&type)[5], const std::string& data) {
  put_u32(out, static_cast<std::uint32_t>(data.size()));
  const std::string typed = std::string(type, 4) + data;
  out += typed;
  put_u32(out, static_cast<std::uint32_t>(
                   crc32(0, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size()))));
}

std::string png(const qv::shell::RgbaImage& image) {
  std::string rows;  // each row: filter type 0 (none), then its RGBA bytes
  const std::size_t stride = static_cast<std::size_t>(image.width) * 4;
  for (int row = 0; row < image.height; ++row) {
    rows += '\0';
    rows.append(reinterpret_cast<const char*>(image.rgba.data()) + static_cast<std::size_t>(row) * stride, stride);
  }
  uLongf packed_size = compressBound(static_cast<uLong>(rows.size()));
  std::string packed(packed_size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packed_size, reinterpret_cast<const Bytef*>(rows.data()),
                static_cast<uLong>(rows.size()), Z_BEST_COMPRESSION) != Z_OK) {
    throw std::runtime_error("zlib no pudo comprimir el icono");
  }
  packed.resize(packed_size);

  std::string header;
  put_u32(header, static_cast<std::uint32_t>(image.width));
  put_u32(header, static_cast<std::uint32_t>(image.height));
  header += std::string("\x08\x06\x00\x00\x00", 5);  // 8 bits, RGBA, deflate, adaptive filters, no interlace
  std::string out("\x89PNG\r\n\x1a\n", 8);
  put_chunk(out, "IHDR", header);
  put_chunk(out, "IDAT", packed);
  put_chunk(out, "IEND", "");
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "uso: qv_icon_pngs_tool <carpeta hicolor> <nombre> <lado>...\n");
    return 2;
  }
  try {
    const std::filesystem::path root = argv[1];
    const std::string name = argv[2];
    for (int i = 3; i < argc; ++i) {
      const int side = std::stoi(argv[i]);
      if (side < 1 || side > 1024) throw std::runtime_error(std::string("lado fuera de rango: ") + argv[i]);
      const std::string size = std::to_string(side) + "x" + std::to_string(side);
      const std::filesystem::path folder = root / size / "apps";
      std::filesystem::create_directories(folder);
      qv::app::shell_config::tool::write_atomically(folder / (name + ".png"),
                                                    png(qv::app::shell_config::window_icon(side)));
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "qv_icon_pngs_tool: %s\n", error.what());
    return 1;
  }
  return 0;
}
