// qv/tiktok_decoder/gzip.cpp - inflation of one gzip member into a growing, capped buffer: libdeflate
// for a member that fits the buffer at once, zlib's stream for everything else.
#include "qv/tiktok_decoder/gzip.hpp"

#include <algorithm>
#include <climits>
#include <memory>
#include <optional>
#include <string>

#include <fmt/format.h>
#include <libdeflate.h>
#include <zlib.h>

namespace qv::tiktok_decoder {
namespace {

Error gzip_error(std::string detail) { return Error{Code::InvalidGzip, std::move(detail)}; }

// Ends the inflate stream on every path out.
class InflateStream {
 public:
  InflateStream() = default;
  InflateStream(const InflateStream&) = delete;
  InflateStream& operator=(const InflateStream&) = delete;
  ~InflateStream() {
    if (open_) inflateEnd(&stream_);
  }

  [[nodiscard]] bool open() {
    open_ = inflateInit2(&stream_, 16 + MAX_WBITS) == Z_OK;  // 16: gzip wrapper only
    return open_;
  }
  z_stream& get() { return stream_; }

 private:
  z_stream stream_{};
  bool open_ = false;
};

struct FreeDecompressor {
  void operator()(libdeflate_decompressor* decompressor) const { libdeflate_free_decompressor(decompressor); }
};

// libdeflate inflates a whole member several times faster than zlib's stream (its CRC is faster
// too). It is asked only for a member that fits `room` as it is; any failure (the member is bigger,
// corrupt or cut short) gives nullopt, and zlib's stream then gives the result and its error text.
// zlib checks a header CRC and libdeflate skips it, so such a member goes to zlib at once.
std::optional<std::size_t> inflate_whole(ByteView input, std::uint8_t* room, std::size_t room_bytes) {
  constexpr std::uint8_t kHeaderCrcFlag = 0x02;
  if (input.size() > 3 && (input[3] & kHeaderCrcFlag) != 0) return std::nullopt;
  const std::unique_ptr<libdeflate_decompressor, FreeDecompressor> decompressor(libdeflate_alloc_decompressor());
  if (!decompressor) return std::nullopt;
  std::size_t produced = 0;
  const libdeflate_result rc =
      libdeflate_gzip_decompress(decompressor.get(), input.data(), input.size(), room, room_bytes, &produced);
  if (rc != LIBDEFLATE_SUCCESS) return std::nullopt;
  return produced;
}

}  // namespace

bool is_gzip(ByteView bytes) noexcept { return bytes.size() >= 2 && bytes[0] == 0x1F && bytes[1] == 0x8B; }

std::expected<ByteView, Error> inflate_gzip(ByteView input, std::vector<std::uint8_t>& out, std::size_t max_bytes) {
  if (input.size() > UINT_MAX) return std::unexpected(gzip_error("entrada demasiado grande"));
  // One byte past the cap tells "exactly max_bytes" from "more than max_bytes".
  const std::size_t limit = max_bytes + 1;
  if (out.size() < std::min(kInitialInflateBytes, limit)) out.resize(std::min(kInitialInflateBytes, limit));
  if (const auto whole = inflate_whole(input, out.data(), std::min(out.size(), limit)); whole && *whole <= max_bytes) {
    return ByteView(out.data(), *whole);
  }

  InflateStream inflater;
  if (!inflater.open()) return std::unexpected(gzip_error("zlib no se pudo iniciar"));
  z_stream& stream = inflater.get();
  // Bytes of Bytef are not const in zlib's interface; inflate only reads them.
  stream.next_in = const_cast<Bytef*>(input.data());
  stream.avail_in = static_cast<uInt>(input.size());

  std::size_t produced = 0;
  for (;;) {
    if (produced == out.size()) {
      if (out.size() >= limit) break;
      const std::size_t grown = std::min(out.size() * 2, limit);
      out.reserve(grown);  // exactly: a plain resize may take twice that
      out.resize(grown);
    }
    const std::size_t room = std::min<std::size_t>(out.size() - produced, UINT_MAX);
    stream.next_out = out.data() + produced;
    stream.avail_out = static_cast<uInt>(room);
    const int rc = inflate(&stream, Z_NO_FLUSH);
    produced += room - stream.avail_out;
    if (rc == Z_STREAM_END) break;
    if (rc == Z_OK) continue;
    if (rc == Z_BUF_ERROR && stream.avail_in == 0) return std::unexpected(gzip_error("flujo incompleto"));
    if (rc == Z_BUF_ERROR) continue;
    return std::unexpected(gzip_error(stream.msg != nullptr ? std::string(stream.msg) : fmt::format("zlib {}", rc)));
  }
  if (produced > max_bytes) {
    return std::unexpected(gzip_error(fmt::format("más de {} bytes descomprimidos", max_bytes)));
  }
  return ByteView(out.data(), produced);
}

}  // namespace qv::tiktok_decoder
