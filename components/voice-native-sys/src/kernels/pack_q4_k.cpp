// qv/voice_native_sys/kernels/pack_q4_k.cpp - Q4_K matrices laid out sixteen rows at a time for
// the products that read them so (see PackedQ4Kx16); done once, when a matrix is set.
#include <cstring>

#include "kernels_impl.hpp"

namespace qv::voice_native_sys {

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
        // Stored bytes 32c .. 32c + 31 hold sub-block 2c in their low nibbles and 2c + 1 in their
        // high ones; four bytes at a time give four values of both.
        for (int c = 0; c < 4; ++c) {
          for (int p = 0; p < 4; ++p) {
            std::uint32_t first;
            std::uint32_t second;
            std::memcpy(&first, in.qs + 32 * c + 4 * p, 4);
            std::memcpy(&second, in.qs + 32 * c + 16 + 4 * p, 4);
            const std::uint32_t low = (first & 0x0f0f0f0fu) | ((second & 0x0f0f0f0fu) << 4);
            const std::uint32_t high = ((first >> 4) & 0x0f0f0f0fu) | (second & 0xf0f0f0f0u);
            std::memcpy(out.qs[2 * c][p] + 4 * r, &low, 4);
            std::memcpy(out.qs[2 * c + 1][p] + 4 * r, &high, 4);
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
