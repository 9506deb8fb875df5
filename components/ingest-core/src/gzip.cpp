// qv/ingest_core/gzip.cpp - raw zlib deflate framed by our own gzip header and trailer.
#include "qv/ingest_core/gzip.hpp"

#include <fmt/format.h>
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <string>

namespace qv::ingest_core {
namespace {

constexpr int kRawDeflateWindowBits = -15;  // negative: no zlib or gzip wrapper of zlib's own
constexpr int kMemoryLevel = 8;

Error gzip_error(int rc, const z_stream& stream) {
  return Error{Code::Gzip, stream.msg != nullptr ? std::string(stream.msg) : fmt::format("zlib {}", rc)};
}

// Ends the deflate stream on every path out.
class DeflateStream {
 public:
  DeflateStream() = default;
  DeflateStream(const DeflateStream&) = delete;
  DeflateStream& operator=(const DeflateStream&) = delete;
  ~DeflateStream() {
    if (open_) deflateEnd(&stream_);
  }

  [[nodiscard]] int open() {
    const int rc =
        deflateInit2(&stream_, kGzipLevel, Z_DEFLATED, kRawDeflateWindowBits, kMemoryLevel, Z_DEFAULT_STRATEGY);
    open_ = rc == Z_OK;
    return rc;
  }
  z_stream& get() { return stream_; }

 private:
  z_stream stream_{};
  bool open_ = false;
};

void append_le32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

}  // namespace

std::expected<std::vector<std::uint8_t>, Error> gzip_document(std::string_view json) {
  DeflateStream deflater;
  if (const int rc = deflater.open(); rc != Z_OK) return std::unexpected(gzip_error(rc, deflater.get()));
  z_stream& stream = deflater.get();

  std::vector<std::uint8_t> out;
  out.reserve(json.size() / 4);
  out.assign(kGzipHeader.begin(), kGzipHeader.end());

  // zlib's counters are 32-bit: feed the input in slices, finishing with the last one.
  const auto* next = reinterpret_cast<const Bytef*>(json.data());
  std::size_t left = json.size();
  std::uint32_t crc = static_cast<std::uint32_t>(crc32(0L, Z_NULL, 0));
  for (;;) {
    const std::size_t slice = std::min<std::size_t>(left, UINT_MAX);
    // zlib's interface takes non-const input bytes; deflate only reads them.
    stream.next_in = const_cast<Bytef*>(next);
    stream.avail_in = static_cast<uInt>(slice);
    crc = static_cast<std::uint32_t>(crc32(crc, next, static_cast<uInt>(slice)));
    next += slice;
    left -= slice;
    const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
    int rc = Z_OK;
    do {
      if (out.size() == out.capacity()) out.reserve(std::max<std::size_t>(out.capacity() * 2, 64));
      const std::size_t used = out.size();
      const std::size_t room = std::min<std::size_t>(out.capacity() - used, UINT_MAX);
      out.resize(used + room);
      stream.next_out = out.data() + used;
      stream.avail_out = static_cast<uInt>(room);
      rc = deflate(&stream, flush);
      out.resize(used + room - stream.avail_out);
      if (rc == Z_STREAM_ERROR) return std::unexpected(gzip_error(rc, stream));
    } while (flush == Z_FINISH ? rc != Z_STREAM_END : stream.avail_in != 0);
    if (left == 0) break;
  }
  append_le32(out, crc);
  append_le32(out, static_cast<std::uint32_t>(json.size()));  // the input length modulo 2^32
  return out;
}

}  // namespace qv::ingest_core
