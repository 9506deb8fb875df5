// qv/voice_native_sys/gguf_reader.hpp - reads GGUF files: key/values, tensor index, mapped data.
//
// Byte layout accepted (all integers little-endian, no padding unless stated):
//
//   header       "GGUF" (4 bytes), u32 version (2 or 3), u64 tensor count, u64 key/value count
//   string       u64 byte length, then that many bytes (not NUL-terminated; UTF-8 not checked)
//   key/value    string key, u32 value type, value
//   value types  0 u8, 1 i8, 2 u16, 3 i16, 4 u32, 5 i32, 6 f32, 7 bool (1 byte, nonzero = true),
//                8 string, 9 array, 10 u64, 11 i64, 12 f64
//   array        u32 element type, u64 count, count elements; the element type may be any
//                value type except array (nested arrays are refused: no model uses them, and
//                refusing keeps every array one flat, typed list)
//   tensor info  string name, u32 n_dims (1..4), n_dims x u64 sizes (fastest first),
//                u32 type id (f32 0, f16 1, q8_0 8, q4_K 12, q6_K 14, bf16 30), u64 offset
//   padding      up to the next multiple of the alignment (contents not checked)
//   data         tensor bytes; each tensor starts at data start + its offset
//
// The alignment is "general.alignment" (a u32 power of two) when present, else 32. Every
// tensor offset must be a multiple of it, the first size must be a whole number of the type's
// blocks, and each tensor's bytes must lie inside the file. Keys and tensor names are unique.
// Every count, length, offset and size is checked against the file size and for overflow
// before use, so a malformed file gives an Error, never an out-of-bounds read.
//
// The whole file is mapped read-only; names, strings and tensor bytes are views into the
// mapping and stay valid as long as the GgufFile that gave them.
// Lives on: any thread (immutable after open; getters may be called concurrently).
// Errors: qv::voice_native_sys::Error
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "qv/voice_native_sys/error.hpp"
#include "qv/voice_native_sys/types.hpp"

namespace qv::voice_native_sys {

enum class ValueType : std::uint32_t {
  U8 = 0,
  I8 = 1,
  U16 = 2,
  I16 = 3,
  U32 = 4,
  I32 = 5,
  F32 = 6,
  Bool = 7,
  String = 8,
  Array = 9,
  U64 = 10,
  I64 = 11,
  F64 = 12,
};

// "u32", "array", ...
[[nodiscard]] std::string_view value_type_name(ValueType t);

struct ArrayInfo {
  ValueType element_type;
  std::uint64_t count;
};

struct TensorInfo {
  std::string_view name;
  DType type;
  int n_dims;
  std::array<std::int64_t, 4> ne;  // sizes, fastest first; 1 beyond n_dims
  std::uint64_t offset;            // from the start of the data section
  std::int64_t n_elements;
  std::size_t n_bytes;
};

inline constexpr std::uint32_t kGgufDefaultAlignment = 32;

class GgufFile {
 public:
  // Opens, maps and checks the whole file. Errors: Io, Truncated, BadMagic, BadVersion,
  // BadValueType, NestedArray, DuplicateKey, BadAlignment, BadDims, ShapeOverflow, BadShape,
  // UnknownType, DuplicateTensor, Misaligned, TensorOutOfBounds.
  [[nodiscard]] static std::expected<GgufFile, Error> open(const std::filesystem::path& path);

  GgufFile(GgufFile&&) noexcept;
  GgufFile& operator=(GgufFile&&) noexcept;
  ~GgufFile();

  [[nodiscard]] std::uint32_t version() const;
  [[nodiscard]] std::uint32_t alignment() const;
  [[nodiscard]] std::size_t file_size() const;
  [[nodiscard]] std::size_t data_offset() const;  // from the start of the file

  // Key/values, in file order.
  [[nodiscard]] std::size_t kv_count() const;
  [[nodiscard]] std::string_view key_name(std::size_t index) const;  // index < kv_count()
  [[nodiscard]] std::optional<std::size_t> find_key(std::string_view key) const;
  // Errors: MissingKey.
  [[nodiscard]] std::expected<ValueType, Error> key_type(std::string_view key) const;
  // Errors: MissingKey, TypeMismatch (not an array).
  [[nodiscard]] std::expected<ArrayInfo, Error> array_info(std::string_view key) const;

  // Typed getters. Errors: MissingKey; TypeMismatch when the stored type is not exactly the one
  // asked for (no widening or sign conversion).
  [[nodiscard]] std::expected<std::uint8_t, Error> get_u8(std::string_view key) const;
  [[nodiscard]] std::expected<std::int8_t, Error> get_i8(std::string_view key) const;
  [[nodiscard]] std::expected<std::uint16_t, Error> get_u16(std::string_view key) const;
  [[nodiscard]] std::expected<std::int16_t, Error> get_i16(std::string_view key) const;
  [[nodiscard]] std::expected<std::uint32_t, Error> get_u32(std::string_view key) const;
  [[nodiscard]] std::expected<std::int32_t, Error> get_i32(std::string_view key) const;
  [[nodiscard]] std::expected<std::uint64_t, Error> get_u64(std::string_view key) const;
  [[nodiscard]] std::expected<std::int64_t, Error> get_i64(std::string_view key) const;
  [[nodiscard]] std::expected<float, Error> get_f32(std::string_view key) const;
  [[nodiscard]] std::expected<double, Error> get_f64(std::string_view key) const;
  [[nodiscard]] std::expected<bool, Error> get_bool(std::string_view key) const;
  [[nodiscard]] std::expected<std::string_view, Error> get_string(std::string_view key) const;

  // Array getters: the key must be an array of exactly that element type.
  [[nodiscard]] std::expected<std::vector<std::uint8_t>, Error> get_array_u8(
      std::string_view key) const;
  [[nodiscard]] std::expected<std::vector<std::int8_t>, Error> get_array_i8(
      std::string_view key) const;
  [[nodiscard]] std::expected<std::vector<std::uint16_t>, Error> get_array_u16(
      std::string_view key) const;
  [[nodiscard]] std::expected<std::vector<std::int16_t>, Error> get_array_i16(
      std::string_view key) const;
  [[nodiscard]] std::expected<std::vector<std::uint32_t>, Error> get_array_u32(
      std::string_view key) const;
  [[nodiscard]] std::expected<std::vector<std::int32_t>, Error> get_array_i32(
      std::string_view key) const;
  [[nodiscard]] std::expected<std::vector<std::uint64_t>, Error> get_array_u64(
      std::string_view key) const;
  [[nodiscard]] std::expected<std::vector<std::int64_t>, Error> get_array_i64(
      std::string_view key) const;
  [[nodiscard]] std::expected<std::vector<float>, Error> get_array_f32(std::string_view key) const;
  [[nodiscard]] std::expected<std::vector<double>, Error> get_array_f64(std::string_view key) const;
  [[nodiscard]] std::expected<std::vector<bool>, Error> get_array_bool(std::string_view key) const;
  [[nodiscard]] std::expected<std::vector<std::string_view>, Error> get_array_string(
      std::string_view key) const;

  // Tensors, in file order.
  [[nodiscard]] std::span<const TensorInfo> tensors() const;
  [[nodiscard]] const TensorInfo* find_tensor(std::string_view name) const;  // nullptr if absent
  [[nodiscard]] std::span<const std::byte> tensor_data(const TensorInfo& tensor) const;

  // The whole read-only mapping.
  [[nodiscard]] std::span<const std::byte> mapping() const;
  // Asks the kernel to read the whole file ahead and touches every page, so that later reads
  // of tensor data do not fault. Blocks for the time it takes to read the file.
  void prefault() const;

 private:
  struct Impl;
  explicit GgufFile(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace qv::voice_native_sys
