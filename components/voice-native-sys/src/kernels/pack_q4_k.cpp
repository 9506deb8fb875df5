// qv/voice_native_sys/kernels/pack_q4_k.cpp - Q4_K matrices laid out sixteen rows at a time for
// the products that read them so (see PackedQ4Kx16); done once, when a matrix is set.
#include <cstring>

#include "kernels_impl.hpp"

namespace qv::voice_native_sys {
namespace {

// Quant v (0 .. 255) of a stored block.
std::uint8_t quant(const BlockQ4_K& b, int v) {
  const std::uint8_t byte = b.qs[32 * (v / 64) + v % 32];
  return v % 64 < 32 ? byte & 15 : byte >> 4;
}

}  // namespace

void pack_q4_k_x16(const std::uint8_t* src, std::size_t lda, std::int64_t rows, std::int64_t k, std::uint8_t* dst) {
  const std::int64_t nb = k / kQkK;
  const std::int64_t groups = rows / kPackedRows;
  auto* packed = reinterpret_cast<PackedQ4Kx16*>(dst);
  for (std::int64_t g = 0; g < groups; ++g) {
    for (std::int64_t b = 0; b < nb; ++b) {
      PackedQ4Kx16& out = packed[g * nb + b];
      for (int r = 0; r < kPackedRows; ++r) {
        BlockQ4_K in;
        std::memcpy(&in, src + static_cast<std::size_t>(g * kPackedRows + r) * lda + static_cast<std::size_t>(b) * sizeof in,
                    sizeof in);
        out.d[r] = in.d;
        out.dmin[r] = in.dmin;
        for (int i = 0; i < 12; ++i) out.scales[i][r] = in.scales[i];
        for (int j = 0; j < 8; ++j) {
          for (int p = 0; p < 4; ++p) {
            for (int i = 0; i < 4; ++i) {
              const int v = 32 * j + 4 * p + i;
              out.qs[j][p][4 * r + i] = static_cast<std::uint8_t>(quant(in, v) | (quant(in, v + 16) << 4));
            }
          }
        }
      }
    }
  }
  const std::size_t row = static_cast<std::size_t>(nb) * sizeof(BlockQ4_K);
  const std::size_t done = static_cast<std::size_t>(groups * kPackedRows) * row;
  for (std::int64_t r = groups * kPackedRows; r < rows; ++r) {
    std::memcpy(dst + done + static_cast<std::size_t>(r - groups * kPackedRows) * row,
                src + static_cast<std::size_t>(r) * lda, row);
  }
}

}  // namespace qv::voice_native_sys
