// qv/voice_native_sys/qvtts/position_inputs.cpp - host values of the position, cache-row and
// causal mask inputs of LatentLM graphs.
#include <limits>
#include <vector>

#include "qv/voice_native_sys/types.hpp"
#include "qvtts/blocks_impl.hpp"

namespace qv::voice_native_sys::qvtts {

// Builds the inputs that tell a graph where its n new rows sit in the cache and what each may
// attend to. The float mask is narrowed to F16 in a host buffer before the upload, so the mask
// tensor must be F16.
Status upload_mask(Backend& backend, Tensor& mask, std::span<const float> values) {
  std::vector<std::uint16_t> half(values.size());
  type_traits(DType::F16)->from_float(values.data(), half.data(), static_cast<std::int64_t>(values.size()));
  return backend.tensor_set(mask, half.data(), 0, half.size() * sizeof(std::uint16_t));
}

Status fill_position_inputs(Backend& backend, Tensor* pos, Tensor* idx, Tensor* mask, std::int64_t p, std::int64_t n,
                            std::int64_t n_kv) {
  std::vector<std::int32_t> positions(static_cast<std::size_t>(n));
  std::vector<std::int64_t> rows(static_cast<std::size_t>(n));
  std::vector<float> causal(static_cast<std::size_t>(n * n_kv), 0.0f);
  const float hidden = -std::numeric_limits<float>::infinity();
  for (std::int64_t j = 0; j < n; ++j) {
    positions[static_cast<std::size_t>(j)] = static_cast<std::int32_t>(p + j);
    rows[static_cast<std::size_t>(j)] = p + j;
    // Row j sits at position p + j and sees every column up to itself. With p = 2, n = 2 and n_kv
    // = 4, row 0 hides column 3 and row 1 hides nothing.
    for (std::int64_t k = p + j + 1; k < n_kv; ++k) causal[static_cast<std::size_t>(j * n_kv + k)] = hidden;
  }
  Status s = backend.tensor_set(*pos, positions.data(), 0, positions.size() * sizeof(std::int32_t));
  // A null idx skips this upload; the first failed upload stops the later ones.
  if (s == Status::Success && idx != nullptr)
    s = backend.tensor_set(*idx, rows.data(), 0, rows.size() * sizeof(std::int64_t));
  if (s == Status::Success) s = upload_mask(backend, *mask, causal);
  return s;
}

}  // namespace qv::voice_native_sys::qvtts
