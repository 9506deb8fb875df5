// qv/testing/gguf_writer.cpp - GGUF byte layout: header, key/values, tensor descriptors, data.
#include "qv/testing/gguf_writer.hpp"

#include <bit>
#include <cstring>
#include <fstream>

namespace qv::testing {
namespace {

// Builds a GGUF file image in memory and writes it to disk. The add methods encode each value into
// bytes right away and queue it in kvs_ or tensors_, so the caller's buffers are not needed
// afterwards. build() then lays out both queues in call order and records where each entry landed,
// leaving the writer unchanged so that it can run again. The alignment is read only at that point.
// Neither queue is checked for duplicate names or for payloads that disagree with their type, so
// malformed files can be produced as easily as valid ones.
template <typename T>
void put_le(std::vector<std::uint8_t>& out, T v) {
  // The raw memory copy gives little-endian bytes only on a little-endian host, so a build for any
  // other host stops here instead of writing swapped numbers.
  static_assert(std::endian::native == std::endian::little);
  std::uint8_t raw[sizeof(T)];
  std::memcpy(raw, &v, sizeof(T));
  out.insert(out.end(), raw, raw + sizeof(T));
}

// Rounds v up to a multiple of a, which must not be zero. With a = 32, v = 33 gives 64 / 32 * 32 =
// 64, while v = 64 gives 95 / 32 * 32 = 64 and stays put.
std::size_t align_up(std::size_t v, std::size_t a) { return (v + a - 1) / a * a; }

}  // namespace

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v) { put_le(out, v); }
void put_u64(std::vector<std::uint8_t>& out, std::uint64_t v) { put_le(out, v); }

// A string is a 64-bit byte count followed by its bytes, with no terminator. An empty string is
// just the eight count bytes.
void put_string(std::vector<std::uint8_t>& out, std::string_view s) {
  put_u64(out, s.size());
  out.insert(out.end(), s.begin(), s.end());
}

GgufWriter::GgufWriter(std::uint32_t version) : version_(version) {}

// Sets the layout alignment and also records it as a key, since a reader needs the same number to
// find the data section. The value must not be zero because build() divides by it. A second call
// adds a second key.
void GgufWriter::set_alignment(std::uint32_t bytes) {
  alignment_ = bytes;
  add_u32("general.alignment", bytes);
}

// The width of T alone decides how many bytes follow the type id, so each caller has to pair
// type_id with a T of matching size.
template <typename T>
void GgufWriter::add_scalar(std::string key, std::uint32_t type_id, T v) {
  std::vector<std::uint8_t> payload;
  put_le(payload, v);
  kvs_.push_back({std::move(key), type_id, std::move(payload)});
}

// An array payload is the element type, a 64-bit count, then the packed elements; the entry itself
// carries the array type. Two i32 values take 4 + 8 + 2 * 4 = 20 bytes. An empty span still writes
// the type and a zero count.
template <typename T>
void GgufWriter::add_array(std::string key, std::uint32_t elem_type, std::span<const T> v) {
  std::vector<std::uint8_t> payload;
  put_u32(payload, elem_type);
  put_u64(payload, v.size());
  for (const T& e : v) {
    if constexpr (std::is_same_v<T, std::string>) {
      put_string(payload, e);
    } else if constexpr (std::is_same_v<T, bool>) {
      payload.push_back(e ? 1 : 0);
    } else {
      put_le(payload, e);
    }
  }
  kvs_.push_back({std::move(key), kGgufArray, std::move(payload)});
}

void GgufWriter::add_u8(std::string key, std::uint8_t v) { add_scalar(std::move(key), kGgufU8, v); }
void GgufWriter::add_i8(std::string key, std::int8_t v) { add_scalar(std::move(key), kGgufI8, v); }
void GgufWriter::add_u16(std::string key, std::uint16_t v) {
  add_scalar(std::move(key), kGgufU16, v);
}
void GgufWriter::add_i16(std::string key, std::int16_t v) {
  add_scalar(std::move(key), kGgufI16, v);
}
void GgufWriter::add_u32(std::string key, std::uint32_t v) {
  add_scalar(std::move(key), kGgufU32, v);
}
void GgufWriter::add_i32(std::string key, std::int32_t v) {
  add_scalar(std::move(key), kGgufI32, v);
}
void GgufWriter::add_f32(std::string key, float v) { add_scalar(std::move(key), kGgufF32, v); }
// Goes through a uint8_t so that the payload is one byte, 0 or 1, whatever the size of bool on the
// host.
void GgufWriter::add_bool(std::string key, bool v) {
  add_scalar(std::move(key), kGgufBool, static_cast<std::uint8_t>(v ? 1 : 0));
}
void GgufWriter::add_u64(std::string key, std::uint64_t v) {
  add_scalar(std::move(key), kGgufU64, v);
}
void GgufWriter::add_i64(std::string key, std::int64_t v) {
  add_scalar(std::move(key), kGgufI64, v);
}
void GgufWriter::add_f64(std::string key, double v) { add_scalar(std::move(key), kGgufF64, v); }

void GgufWriter::add_string(std::string key, std::string_view v) {
  std::vector<std::uint8_t> payload;
  put_string(payload, v);
  kvs_.push_back({std::move(key), kGgufString, std::move(payload)});
}

void GgufWriter::add_array_u8(std::string key, std::span<const std::uint8_t> v) {
  add_array(std::move(key), kGgufU8, v);
}
void GgufWriter::add_array_i8(std::string key, std::span<const std::int8_t> v) {
  add_array(std::move(key), kGgufI8, v);
}
void GgufWriter::add_array_u16(std::string key, std::span<const std::uint16_t> v) {
  add_array(std::move(key), kGgufU16, v);
}
void GgufWriter::add_array_i16(std::string key, std::span<const std::int16_t> v) {
  add_array(std::move(key), kGgufI16, v);
}
void GgufWriter::add_array_u32(std::string key, std::span<const std::uint32_t> v) {
  add_array(std::move(key), kGgufU32, v);
}
void GgufWriter::add_array_i32(std::string key, std::span<const std::int32_t> v) {
  add_array(std::move(key), kGgufI32, v);
}
void GgufWriter::add_array_f32(std::string key, std::span<const float> v) {
  add_array(std::move(key), kGgufF32, v);
}
void GgufWriter::add_array_bool(std::string key, std::span<const bool> v) {
  add_array(std::move(key), kGgufBool, v);
}
void GgufWriter::add_array_string(std::string key, std::span<const std::string> v) {
  add_array(std::move(key), kGgufString, v);
}
void GgufWriter::add_array_u64(std::string key, std::span<const std::uint64_t> v) {
  add_array(std::move(key), kGgufU64, v);
}
void GgufWriter::add_array_i64(std::string key, std::span<const std::int64_t> v) {
  add_array(std::move(key), kGgufI64, v);
}
void GgufWriter::add_array_f64(std::string key, std::span<const double> v) {
  add_array(std::move(key), kGgufF64, v);
}

// Stores the payload untouched, so a caller can pair a type id with bytes that do not match it.
void GgufWriter::add_raw_kv(std::string key, std::uint32_t type_id,
                            std::vector<std::uint8_t> payload) {
  kvs_.push_back({std::move(key), type_id, std::move(payload)});
}

// Stores already encoded data. Its size is not compared with the shape and type, and a negative
// size wraps in the cast: -1 becomes 2^64 - 1.
void GgufWriter::add_tensor(std::string name, std::vector<std::int64_t> ne,
                            voice_native_sys::DType type, std::vector<std::uint8_t> data) {
  RawTensor t;
  t.name = std::move(name);
  for (std::int64_t d : ne) t.dims.push_back(static_cast<std::uint64_t>(d));
  t.type_id = static_cast<std::uint32_t>(type);
  t.data = std::move(data);
  tensors_.push_back(std::move(t));
}

// Encodes all values as one run of blocks, which matches row-by-row encoding when the first size
// is a whole number of blocks. The type must have traits, as they are dereferenced here;
// write_model() tests this before calling.
void GgufWriter::add_tensor_f32(std::string name, std::vector<std::int64_t> ne,
                                voice_native_sys::DType type, std::span<const float> values) {
  const auto* traits = voice_native_sys::type_traits(type);
  std::vector<std::uint8_t> data(
      voice_native_sys::row_bytes(type, static_cast<std::int64_t>(values.size())));
  traits->from_float(values.data(), data.data(), static_cast<std::int64_t>(values.size()));
  add_tensor(std::move(name), std::move(ne), type, std::move(data));
}

void GgufWriter::add_raw_tensor(RawTensor tensor) { tensors_.push_back(std::move(tensor)); }

GgufImage GgufWriter::build() const {
  GgufImage image;
  auto& out = image.bytes;
  // The magic is four bare bytes without a length prefix. The tensor count comes before the key
  // count, although the keys themselves are written first.
  for (char ch : std::string_view("GGUF")) out.push_back(static_cast<std::uint8_t>(ch));
  put_u32(out, version_);
  put_u64(out, tensors_.size());
  put_u64(out, kvs_.size());
  for (const Kv& kv : kvs_) {
    image.kv_starts.push_back(out.size());
    put_string(out, kv.key);
    put_u32(out, kv.type_id);
    out.insert(out.end(), kv.payload.begin(), kv.payload.end());
  }
  // Data positions relative to the data section, each tensor aligned.
  std::vector<std::size_t> rel;
  // Offsets are computed up front because the descriptors hold them and precede the data. With
  // alignment 32, tensors of 10 and 40 bytes start at 0 and 32, and cursor ends at align_up(72) =
  // 96.
  std::size_t cursor = 0;
  for (const RawTensor& t : tensors_) {
    rel.push_back(cursor);
    cursor = align_up(cursor + t.data.size(), alignment_);
  }
  for (std::size_t i = 0; i < tensors_.size(); ++i) {
    const RawTensor& t = tensors_[i];
    image.tensor_info_starts.push_back(out.size());
    put_string(out, t.name);
    put_u32(out, static_cast<std::uint32_t>(t.dims.size()));
    for (std::uint64_t d : t.dims) put_u64(out, d);
    put_u32(out, t.type_id);
    // An explicit offset changes only what the descriptor claims; the data is still placed at
    // rel[i].
    put_u64(out, t.offset.value_or(rel[i]));
  }
  // A file without tensors ends after its descriptors: it has no data section to pad to.
  image.data_offset = align_up(out.size(), alignment_);
  // data_offset may then lie past the end of the bytes: 100 bytes with alignment 32 report 128.
  if (tensors_.empty()) return image;
  out.resize(image.data_offset, 0);
  for (std::size_t i = 0; i < tensors_.size(); ++i) {
    image.tensor_data_starts.push_back(image.data_offset + rel[i]);
    // Zero-fills the gap after the previous tensor. It cannot cut data off, because rel[i] is at
    // or beyond the previous end.
    out.resize(image.data_offset + rel[i], 0);
    out.insert(out.end(), tensors_[i].data.begin(), tensors_[i].data.end());
  }
  // Pads the last tensor too, so the data section ends on an alignment boundary.
  out.resize(image.data_offset + cursor, 0);
  return image;
}

// Any existing file at the path is truncated on opening, so a failed write can leave a partial
// file behind.
bool GgufWriter::write_file(const std::filesystem::path& path) const {
  const GgufImage image = build();
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  if (!f) return false;
  f.write(reinterpret_cast<const char*>(image.bytes.data()),
          static_cast<std::streamsize>(image.bytes.size()));
  // Closing flushes the buffered bytes, so a late failure such as a full disk shows up only in the
  // stream state tested afterwards.
  f.close();
  return static_cast<bool>(f);
}

}  // namespace qv::testing
