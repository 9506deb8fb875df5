// qv/voice_native_sys/gguf_reader.cpp - GgufFile: the mapping, its index and the typed getters.
#include "qv/voice_native_sys/gguf_reader.hpp"

#include <cstring>
#include <string>

#include <fmt/format.h>

#include "error_impl.hpp"
#include "gguf_parse_impl.hpp"
#include "mapped_file_impl.hpp"

namespace qv::voice_native_sys {

// Keeps a mapped file together with the index parsed from it, and answers lookups by key or tensor
// name. Both live in one heap object because the index holds views and positions into the mapped
// bytes. Opening parses and checks the image once; the getters then look up an entry, compare its
// stored type exactly and read straight from the mapping without further bounds checks. Strings
// and tensor data are returned as views that depend on the mapping, while numeric arrays are
// copied out.
struct GgufFile::Impl {
  MappedFile map;
  GgufIndex index;
};

namespace {

Error missing(std::string_view key) {
  return make_error(Code::MissingKey, fmt::format("key '{}' not found", key), std::string(key));
}

Error type_mismatch(std::string_view key, std::string_view wanted, std::string_view stored) {
  return make_error(Code::TypeMismatch, fmt::format("key '{}' is {}, not {}", key, stored, wanted),
                    std::string(key));
}

// Text for mismatch messages that names the element type too, such as "array of u32", so that two
// array types can be told apart.
std::string array_type_text(const KvEntry& e) {
  if (e.type != ValueType::Array) return std::string(value_type_name(e.type));
  return fmt::format("array of {}", value_type_name(e.element_type));
}

// Copies the value because its position in the file need not be aligned for T. The caller
// guarantees sizeof(T) readable bytes at p.
template <typename T>
T load(const std::byte* p) {
  T v;
  std::memcpy(&v, p, sizeof(T));
  return v;
}

}  // namespace

std::string_view value_type_name(ValueType t) {
  switch (t) {
    case ValueType::U8: return "u8";
    case ValueType::I8: return "i8";
    case ValueType::U16: return "u16";
    case ValueType::I16: return "i16";
    case ValueType::U32: return "u32";
    case ValueType::I32: return "i32";
    case ValueType::F32: return "f32";
    case ValueType::Bool: return "bool";
    case ValueType::String: return "string";
    case ValueType::Array: return "array";
    case ValueType::U64: return "u64";
    case ValueType::I64: return "i64";
    case ValueType::F64: return "f64";
  }
  // Reached only for a number that matches no enumerator.
  return "unknown";
}

// Maps the file, parses it and moves both results into a new Impl. The index is built before the
// map is moved, so moving a MappedFile has to leave the mapped bytes at the same address.
std::expected<GgufFile, Error> GgufFile::open(const std::filesystem::path& path) {
  auto map = MappedFile::open(path);
  if (!map) return std::unexpected(map.error());
  auto index = parse_gguf(map->bytes());
  if (!index) {
    Error e = index.error();
    // The parser knows nothing of the path, so it is put in front of the detail here.
    e.detail = fmt::format("{}: {}", path.string(), e.detail);
    // A key or tensor name set by the parser is kept as the subject; the path fills in only for
    // errors about the file as a whole, such as a bad magic.
    if (e.subject.empty()) e.subject = path.string();
    return std::unexpected(std::move(e));
  }
  return GgufFile(std::make_unique<Impl>(Impl{std::move(*map), std::move(*index)}));
}

GgufFile::GgufFile(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Moving hands over the Impl pointer, so views and tensor pointers already given out stay valid.
// The source is left without an Impl, and since the getters dereference it untested, it may only
// be assigned to or destroyed.
GgufFile::GgufFile(GgufFile&&) noexcept = default;
GgufFile& GgufFile::operator=(GgufFile&&) noexcept = default;
// Defaulted here, where Impl is a complete type, as unique_ptr needs that to delete it.
GgufFile::~GgufFile() = default;

std::uint32_t GgufFile::version() const { return impl_->index.version; }
std::uint32_t GgufFile::alignment() const { return impl_->index.alignment; }
std::size_t GgufFile::file_size() const { return impl_->map.bytes().size(); }
std::size_t GgufFile::data_offset() const { return impl_->index.data_offset; }

std::size_t GgufFile::kv_count() const { return impl_->index.kvs.size(); }
// The index is not checked; it must be below kv_count() or come from find_key.
std::string_view GgufFile::key_name(std::size_t index) const { return impl_->index.kvs[index].key; }

// Returns the entry's position in file order, the same numbering key_name takes.
std::optional<std::size_t> GgufFile::find_key(std::string_view key) const {
  const auto it = impl_->index.kv_by_key.find(key);
  if (it == impl_->index.kv_by_key.end()) return std::nullopt;
  return it->second;
}

std::expected<ValueType, Error> GgufFile::key_type(std::string_view key) const {
  const auto i = find_key(key);
  if (!i) return std::unexpected(missing(key));
  return impl_->index.kvs[*i].type;
}

// Gives element type and count without reading the elements. Scalars are refused, although their
// entries carry a count of 1.
std::expected<ArrayInfo, Error> GgufFile::array_info(std::string_view key) const {
  const auto i = find_key(key);
  if (!i) return std::unexpected(missing(key));
  const KvEntry& e = impl_->index.kvs[*i];
  if (e.type != ValueType::Array) {
    return std::unexpected(type_mismatch(key, "array", value_type_name(e.type)));
  }
  return ArrayInfo{e.element_type, e.count};
}

namespace {

// Shared body of the scalar getters. There is no conversion between types: a key stored as u32 is
// a mismatch when asked for as u64. T must be as wide as the type in want, because the parser
// checked only that many bytes.
template <typename T>
std::expected<T, Error> scalar(const GgufFile& f, std::span<const std::byte> map,
                               const GgufIndex& index, std::string_view key, ValueType want) {
  const auto i = f.find_key(key);
  if (!i) return std::unexpected(missing(key));
  const KvEntry& e = index.kvs[*i];
  if (e.type != want) {
    return std::unexpected(type_mismatch(key, value_type_name(want), array_type_text(e)));
  }
  return load<T>(map.data() + e.value_pos);
}

// Shared body of the fixed-size array getters, returning an independent copy. Both the array type
// and the element type must match; an empty array gives an empty vector.
template <typename T>
std::expected<std::vector<T>, Error> array(const GgufFile& f, std::span<const std::byte> map,
                                           const GgufIndex& index, std::string_view key,
                                           ValueType want) {
  const auto i = f.find_key(key);
  if (!i) return std::unexpected(missing(key));
  const KvEntry& e = index.kvs[*i];
  if (e.type != ValueType::Array || e.element_type != want) {
    return std::unexpected(
        type_mismatch(key, fmt::format("array of {}", value_type_name(want)), array_type_text(e)));
  }
  // The parser has checked that count elements of this size lie inside the file.
  std::vector<T> out(static_cast<std::size_t>(e.count));
  const std::byte* p = map.data() + e.value_pos;
  for (std::size_t k = 0; k < out.size(); ++k) {
    // vector<bool> packs its elements, and a file byte other than 0 or 1 is no valid bool, so each
    // byte is compared with zero instead of being loaded as T.
    if constexpr (std::is_same_v<T, bool>) {
      out[k] = p[k] != std::byte{0};
    } else {
      out[k] = load<T>(p + k * sizeof(T));
    }
  }
  return out;
}

}  // namespace

// Defines one member per value type. T and VT have to agree in size and kind, which nothing here
// checks.
#define QV_GGUF_SCALAR(fn, T, VT)                                                  \
  std::expected<T, Error> GgufFile::fn(std::string_view key) const {               \
    return scalar<T>(*this, impl_->map.bytes(), impl_->index, key, ValueType::VT); \
  }
#define QV_GGUF_ARRAY(fn, T, VT)                                                  \
  std::expected<std::vector<T>, Error> GgufFile::fn(std::string_view key) const { \
    return array<T>(*this, impl_->map.bytes(), impl_->index, key, ValueType::VT); \
  }

// Bool and string are absent from the scalar list, and string from the array list, because they
// need the handwritten getters below.
QV_GGUF_SCALAR(get_u8, std::uint8_t, U8)
QV_GGUF_SCALAR(get_i8, std::int8_t, I8)
QV_GGUF_SCALAR(get_u16, std::uint16_t, U16)
QV_GGUF_SCALAR(get_i16, std::int16_t, I16)
QV_GGUF_SCALAR(get_u32, std::uint32_t, U32)
QV_GGUF_SCALAR(get_i32, std::int32_t, I32)
QV_GGUF_SCALAR(get_u64, std::uint64_t, U64)
QV_GGUF_SCALAR(get_i64, std::int64_t, I64)
QV_GGUF_SCALAR(get_f32, float, F32)
QV_GGUF_SCALAR(get_f64, double, F64)
QV_GGUF_ARRAY(get_array_u8, std::uint8_t, U8)
QV_GGUF_ARRAY(get_array_i8, std::int8_t, I8)
QV_GGUF_ARRAY(get_array_u16, std::uint16_t, U16)
QV_GGUF_ARRAY(get_array_i16, std::int16_t, I16)
QV_GGUF_ARRAY(get_array_u32, std::uint32_t, U32)
QV_GGUF_ARRAY(get_array_i32, std::int32_t, I32)
QV_GGUF_ARRAY(get_array_u64, std::uint64_t, U64)
QV_GGUF_ARRAY(get_array_i64, std::int64_t, I64)
QV_GGUF_ARRAY(get_array_f32, float, F32)
QV_GGUF_ARRAY(get_array_f64, double, F64)
QV_GGUF_ARRAY(get_array_bool, bool, Bool)

#undef QV_GGUF_SCALAR
#undef QV_GGUF_ARRAY

std::expected<bool, Error> GgufFile::get_bool(std::string_view key) const {
  // Read as a byte, so any non-zero value counts as true without forming an invalid bool.
  auto v = scalar<std::uint8_t>(*this, impl_->map.bytes(), impl_->index, key, ValueType::Bool);
  if (!v) return std::unexpected(v.error());
  return *v != 0;
}

namespace {

// Reads the string at p; the parser has checked that its length and bytes lie in the file.
std::string_view string_at(const std::byte*& p) {
  const auto len = static_cast<std::size_t>(load<std::uint64_t>(p));
  std::string_view s(reinterpret_cast<const char*>(p + 8), len);
  // p is a reference, so this moves the caller's pointer to the next string: a 5-byte string
  // advances it by 13.
  p += 8 + len;
  return s;
}

}  // namespace

// The view points into the mapping, is not null-terminated and must not outlive this file's Impl.
std::expected<std::string_view, Error> GgufFile::get_string(std::string_view key) const {
  const auto i = find_key(key);
  if (!i) return std::unexpected(missing(key));
  const KvEntry& e = impl_->index.kvs[*i];
  if (e.type != ValueType::String) {
    return std::unexpected(type_mismatch(key, "string", array_type_text(e)));
  }
  const std::byte* p = impl_->map.bytes().data() + e.value_pos;
  return string_at(p);
}

// Strings vary in length, so they can be found only by walking from the first one. The vector is
// owned by the caller, but its views still point into the mapping.
std::expected<std::vector<std::string_view>, Error> GgufFile::get_array_string(
    std::string_view key) const {
  const auto i = find_key(key);
  if (!i) return std::unexpected(missing(key));
  const KvEntry& e = impl_->index.kvs[*i];
  if (e.type != ValueType::Array || e.element_type != ValueType::String) {
    return std::unexpected(type_mismatch(key, "array of string", array_type_text(e)));
  }
  std::vector<std::string_view> out;
  out.reserve(static_cast<std::size_t>(e.count));
  const std::byte* p = impl_->map.bytes().data() + e.value_pos;
  // Each call starts where the previous one stopped; the parser walked the same e.count strings,
  // so the last one ends inside the file.
  for (std::uint64_t k = 0; k < e.count; ++k) out.push_back(string_at(p));
  return out;
}

std::span<const TensorInfo> GgufFile::tensors() const { return impl_->index.tensors; }

// Returns nullptr for an unknown name. The pointer refers to the index's own vector and lasts as
// long as the Impl.
const TensorInfo* GgufFile::find_tensor(std::string_view name) const {
  const auto it = impl_->index.tensor_by_name.find(name);
  if (it == impl_->index.tensor_by_name.end()) return nullptr;
  return &impl_->index.tensors[it->second];
}

// The tensor must come from this file: subspan does not check its range, which rests on
// check_placement having passed for these values. The stored offset is relative to the data
// section, hence the addition.
std::span<const std::byte> GgufFile::tensor_data(const TensorInfo& tensor) const {
  return impl_->map.bytes().subspan(
      impl_->index.data_offset + static_cast<std::size_t>(tensor.offset), tensor.n_bytes);
}

std::span<const std::byte> GgufFile::mapping() const { return impl_->map.bytes(); }

void GgufFile::prefault() const { impl_->map.prefault(); }

}  // namespace qv::voice_native_sys
