// qv/testing/gguf_writer.hpp - builds GGUF files byte by byte for tests.
//
// Keys of every value type, typed arrays and tensors of every element type, laid out with the
// chosen alignment. Raw entry points (any type id, any payload, any descriptor) let tests build
// malformed files on purpose; build() reports where each section starts so tests can cut or
// patch a file at a chosen place.
// Lives on: the test thread that owns it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "qv/voice_native_sys/types.hpp"

namespace qv::testing {

// GGUF key/value type ids.
inline constexpr std::uint32_t kGgufU8 = 0;
inline constexpr std::uint32_t kGgufI8 = 1;
inline constexpr std::uint32_t kGgufU16 = 2;
inline constexpr std::uint32_t kGgufI16 = 3;
inline constexpr std::uint32_t kGgufU32 = 4;
inline constexpr std::uint32_t kGgufI32 = 5;
inline constexpr std::uint32_t kGgufF32 = 6;
inline constexpr std::uint32_t kGgufBool = 7;
inline constexpr std::uint32_t kGgufString = 8;
inline constexpr std::uint32_t kGgufArray = 9;
inline constexpr std::uint32_t kGgufU64 = 10;
inline constexpr std::uint32_t kGgufI64 = 11;
inline constexpr std::uint32_t kGgufF64 = 12;

// A tensor descriptor and its bytes exactly as they will be written.
struct RawTensor {
  std::string name;
  std::vector<std::uint64_t> dims;  // fastest first; written as given (any count)
  std::uint32_t type_id = 0;
  std::optional<std::uint64_t> offset;  // descriptor offset; default: where the data is placed
  std::vector<std::uint8_t> data;       // placed at the next aligned position of the data section
};

// The bytes of a file and where its parts start.
struct GgufImage {
  std::vector<std::uint8_t> bytes;
  std::vector<std::size_t> kv_starts;           // first byte of each key/value entry
  std::vector<std::size_t> tensor_info_starts;  // first byte of each tensor descriptor
  std::size_t data_offset = 0;                  // first byte of the data section
  std::vector<std::size_t> tensor_data_starts;  // absolute position of each tensor's bytes
};

class GgufWriter {
 public:
  explicit GgufWriter(std::uint32_t version = 3);

  // Alignment of the data section and of every tensor; also written as "general.alignment".
  void set_alignment(std::uint32_t bytes);

  void add_u8(std::string key, std::uint8_t v);
  void add_i8(std::string key, std::int8_t v);
  void add_u16(std::string key, std::uint16_t v);
  void add_i16(std::string key, std::int16_t v);
  void add_u32(std::string key, std::uint32_t v);
  void add_i32(std::string key, std::int32_t v);
  void add_f32(std::string key, float v);
  void add_bool(std::string key, bool v);
  void add_string(std::string key, std::string_view v);
  void add_u64(std::string key, std::uint64_t v);
  void add_i64(std::string key, std::int64_t v);
  void add_f64(std::string key, double v);

  void add_array_u8(std::string key, std::span<const std::uint8_t> v);
  void add_array_i8(std::string key, std::span<const std::int8_t> v);
  void add_array_u16(std::string key, std::span<const std::uint16_t> v);
  void add_array_i16(std::string key, std::span<const std::int16_t> v);
  void add_array_u32(std::string key, std::span<const std::uint32_t> v);
  void add_array_i32(std::string key, std::span<const std::int32_t> v);
  void add_array_f32(std::string key, std::span<const float> v);
  void add_array_bool(std::string key, std::span<const bool> v);
  void add_array_string(std::string key, std::span<const std::string> v);
  void add_array_u64(std::string key, std::span<const std::uint64_t> v);
  void add_array_i64(std::string key, std::span<const std::int64_t> v);
  void add_array_f64(std::string key, std::span<const double> v);

  // A key with any type id followed by the given value bytes, unchecked.
  void add_raw_kv(std::string key, std::uint32_t type_id, std::vector<std::uint8_t> payload);

  // A tensor of the given shape (fastest dimension first) and type; data must have the size of
  // that shape in that type.
  void add_tensor(std::string name, std::vector<std::int64_t> ne, voice_native_sys::DType type,
                  std::vector<std::uint8_t> data);
  // A tensor made from float values, converted with the type's reference quantiser.
  void add_tensor_f32(std::string name, std::vector<std::int64_t> ne, voice_native_sys::DType type,
                      std::span<const float> values);
  void add_raw_tensor(RawTensor tensor);

  [[nodiscard]] GgufImage build() const;
  // Writes build().bytes to path; false when the file cannot be written.
  [[nodiscard]] bool write_file(const std::filesystem::path& path) const;

 private:
  struct Kv {
    std::string key;
    std::uint32_t type_id;
    std::vector<std::uint8_t> payload;
  };
  template <typename T>
  void add_scalar(std::string key, std::uint32_t type_id, T v);
  template <typename T>
  void add_array(std::string key, std::uint32_t elem_type, std::span<const T> v);

  std::uint32_t version_;
  std::uint32_t alignment_ = 32;
  std::vector<Kv> kvs_;
  std::vector<RawTensor> tensors_;
};

// Little-endian encoding helpers for building payloads by hand.
void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v);
void put_u64(std::vector<std::uint8_t>& out, std::uint64_t v);
void put_string(std::vector<std::uint8_t>& out, std::string_view s);

}  // namespace qv::testing
