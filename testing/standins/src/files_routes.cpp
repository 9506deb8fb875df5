// standins/files_routes.cpp - PNG pictures made with zlib, the download page and the release check.
#include "files_routes.hpp"

#include <zlib.h>

#include <cstdint>

namespace qv::testing::standins {
namespace {

// Pictures are encoded by hand into PNG chunks, with zlib supplying the compression and the
// checksums, and are served as fixed replies. disc_png draws the raw rows, packs them and joins
// the chunks in the order PNG requires; numbers go out highest byte first. Each picture is made
// once, when add_file_routes registers it.
void put_u32(std::string& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xFF);
}

// The length counts the data alone, while the checksum covers type and data.
void put_chunk(std::string& out, const char* type, const std::string& data) {
  put_u32(out, static_cast<std::uint32_t>(data.size()));
  const std::string typed = std::string(type, 4) + data;
  out += typed;
  put_u32(out, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(typed.data()), typed.size())));
}

}  // namespace

std::string disc_png(unsigned size, unsigned char red, unsigned char green, unsigned char blue) {
  std::string header;
  put_u32(header, size);
  put_u32(header, size);
  // The explicit length keeps the zero bytes, which would otherwise end the string.
  header += std::string("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB, no interlace
  std::string pixels;
  const double centre = (size - 1) / 2.0;
  const double radius = size / 2.0;
  for (unsigned y = 0; y < size; ++y) {
    pixels += '\0';  // no filter
    for (unsigned x = 0; x < size; ++x) {
      // For size 64 the centre is 31.5 and the radius 32: corner (0,0) gives 1984.5, not below
      // 1024, so it is white.
      const bool inside = (x - centre) * (x - centre) + (y - centre) * (y - centre) < radius * radius;
      pixels += static_cast<char>(inside ? red : 255);
      pixels += static_cast<char>(inside ? green : 255);
      pixels += static_cast<char>(inside ? blue : 255);
    }
  }
  // compressBound gives the largest possible size; compress2 replaces it with the real one, and
  // the resize below cuts the spare bytes.
  uLongf packed_size = compressBound(pixels.size());
  std::string packed(packed_size, '\0');
  compress2(reinterpret_cast<Bytef*>(packed.data()), &packed_size, reinterpret_cast<const Bytef*>(pixels.data()),
            pixels.size(), 9);
  packed.resize(packed_size);
  std::string png("\x89PNG\r\n\x1a\n", 8);
  put_chunk(png, "IHDR", header);
  put_chunk(png, "IDAT", packed);
  put_chunk(png, "IEND", {});
  return png;
}

void add_file_routes(RouteTable& routes) {
  FakeCloud& cloud = routes.cloud();
  cloud.on("GET", "/v1/media/avatars/default.png")
      .reply(200, disc_png(64, 0x9a, 0xa0, 0xa6))
      .header("Content-Type", "image/png");
  // The wildcard gives every gift the same disc.
  cloud.on("GET", "/v1/media/gifts/*").reply(200, disc_png(64, 0xe6, 0x3c, 0x5a)).header("Content-Type", "image/png");
  cloud.on("GET", "/v1/agent/download")
      .reply(200, "<!doctype html><html lang=\"es\"><meta charset=\"utf-8\"><title>Quorvane</title>"
                  "<p>Esta es la nube de demostración: no hay otra versión del agente que descargar.</p></html>")
      .header("Content-Type", "text/html; charset=utf-8");
}

}  // namespace qv::testing::standins
