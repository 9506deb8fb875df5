// qv/voice_native_sys/gguf_parse_impl.hpp - checked parse of a GGUF image into an index.
//
// Internal to the component. The index refers into the bytes it was parsed from: keys, names
// and value positions are only meaningful while those bytes live.
// Lives on: any thread (pure function, immutable result).
// Errors: qv::voice_native_sys::Error
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "qv/voice_native_sys/error.hpp"
#include "qv/voice_native_sys/gguf_reader.hpp"

namespace qv::voice_native_sys {

struct KvEntry {
  std::string_view key;
  ValueType type;
  ValueType element_type;  // arrays only
  std::uint64_t count;     // arrays only
  std::size_t value_pos;   // first byte of the value (for arrays: of the first element)
};

struct GgufIndex {
  std::uint32_t version = 0;
  std::uint32_t alignment = kGgufDefaultAlignment;
  std::size_t data_offset = 0;
  std::vector<KvEntry> kvs;
  std::unordered_map<std::string_view, std::size_t> kv_by_key;
  std::vector<TensorInfo> tensors;
  std::unordered_map<std::string_view, std::size_t> tensor_by_name;
};

// Byte size of one element of a fixed-size value type; 0 for string and array.
[[nodiscard]] std::size_t value_size(ValueType t);

[[nodiscard]] std::expected<GgufIndex, Error> parse_gguf(std::span<const std::byte> file);

}  // namespace qv::voice_native_sys
