// testing/gzip/gunzip.cpp - zlib's inflate over a gzip member, chunk by chunk.
#include "qv/testing/gunzip.hpp"

#include <zlib.h>

#include <array>

namespace qv::testing {

// Inflates through a fixed 64 KiB buffer, checking the size limit after each piece, so the result
// outgrows it by one piece at most.
std::optional<std::string> gunzip(std::string_view gz, std::size_t max_bytes) {
  z_stream stream{};
  // Adding 16 makes zlib expect a gzip header and trailer.
  if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) return std::nullopt;
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gz.data()));
  stream.avail_in = static_cast<uInt>(gz.size());
  std::string out;
  std::array<char, 1 << 16> chunk{};
  int status = Z_OK;
  while (status == Z_OK) {
    stream.next_out = reinterpret_cast<Bytef*>(chunk.data());
    stream.avail_out = static_cast<uInt>(chunk.size());
    // On cut input a call without progress returns Z_BUF_ERROR, which ends the loop.
    status = inflate(&stream, Z_NO_FLUSH);
    out.append(chunk.data(), chunk.size() - stream.avail_out);
    if (out.size() > max_bytes) status = Z_MEM_ERROR;
  }
  inflateEnd(&stream);
  if (status != Z_STREAM_END) return std::nullopt;
  return out;
}

}  // namespace qv::testing
