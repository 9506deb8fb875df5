// qv/voice_native_sys/qvtts/voice_impl.hpp - a voice prompt: the keys and values every LatentLM
// layer computed for the prompt's frames, and the pieces of its state-file reader.
// Lives on: any thread; a voice is immutable once made.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "qv/json/value.hpp"

struct qvt_voice {
  std::int32_t n_layers = 0;
  std::int32_t dim = 0;
  std::int32_t n_frames = 0;
  std::vector<float> keys;    // n_layers x n_frames x dim: layer by layer, frame by frame
  std::vector<float> values;  // same order
  std::int32_t n_heads = 0;   // only for the state file's shape
};

namespace qv::voice_native_sys::qvtts {

// "transformer.layers.<layer>.self_attn/<field>".
[[nodiscard]] std::string voice_state_key(int layer, const char* field);

struct StateEntry {
  std::span<const std::byte> bytes;  // from the entry's first byte to its range's end
  std::vector<std::uint64_t> shape;  // a negative or non-integer element counts as 0
};

// The entry `name` of a state header when it is an object with that dtype and a data range
// inside the data section; null otherwise.
[[nodiscard]] std::optional<StateEntry> read_state_entry(const json::Value& header, std::span<const std::byte> data,
                                                         const std::string& name, const char* dtype);

}  // namespace qv::voice_native_sys::qvtts
