// qv/shell/brotli_decode.cpp - streaming brotli decoder over a growing string.
#include "brotli_decode.hpp"

#include <memory>

#include <brotli/decode.h>

namespace qv::shell {

std::expected<std::string, Error> brotli_decode(std::span<const std::uint8_t> compressed, std::size_t max_bytes) {
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> state(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!state) {
    return std::unexpected(Error{Code::Io, "brotli: sin memoria"});
  }
  std::string out;
  const std::uint8_t* next_in = compressed.data();
  std::size_t avail_in = compressed.size();
  constexpr std::size_t kChunk = 64 * 1024;
  for (;;) {
    const std::size_t used = out.size();
    out.resize(used + kChunk);
    auto* next_out = reinterpret_cast<std::uint8_t*>(out.data() + used);
    std::size_t avail_out = kChunk;
    const BrotliDecoderResult result =
        BrotliDecoderDecompressStream(state.get(), &avail_in, &next_in, &avail_out, &next_out, nullptr);
    out.resize(used + kChunk - avail_out);
    if (out.size() > max_bytes) {
      return std::unexpected(Error{Code::Io, "brotli: recurso demasiado grande"});
    }
    if (result == BROTLI_DECODER_RESULT_SUCCESS) {
      return out;
    }
    if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
      continue;
    }
    if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT) {
      return std::unexpected(Error{Code::Io, "brotli: flujo truncado"});
    }
    return std::unexpected(
        Error{Code::Io, std::string("brotli: ") + BrotliDecoderErrorString(BrotliDecoderGetErrorCode(state.get()))});
  }
}

}  // namespace qv::shell
