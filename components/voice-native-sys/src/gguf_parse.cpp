// qv/voice_native_sys/gguf_parse.cpp - walks a GGUF image, checking every count and offset
// against the bytes that are really there before it is used.
#include "gguf_parse_impl.hpp"

#include <bit>
#include <cstring>
#include <limits>
#include <string>

#include <fmt/format.h>

#include "error_impl.hpp"

namespace qv::voice_native_sys {
namespace {

// Turns the raw bytes of a GGUF image into an index without copying names or values. A cursor
// moves forward through header, key/values and tensor descriptors, and the helpers return an error
// as soon as a length, count or type does not hold. The order is fixed by the format: the
// alignment comes from the key/values, and the start of the tensor data is known only once the
// last descriptor has been read, so tensor placement is checked in a final pass. Keys and tensor
// names in the result are views into the input bytes.
static_assert(std::endian::native == std::endian::little, "GGUF values are read in place");

// Also the number of sizes that the ne initialiser in read_tensor_info fills with ones, so the two
// have to change together.
constexpr std::uint32_t kMaxTensorDims = 4;
// Highest id accepted before the cast to ValueType. A new value type needs this bound, value_size
// and value_type_name extended together.
constexpr std::uint32_t kLastValueType = 12;
// Smallest encodings: a key/value is a key length, a type and at least one value byte; a
// tensor descriptor a name length, n_dims, one size, a type and an offset.
constexpr std::size_t kMinKvBytes = 8 + 4 + 1;
// These minimums (13 and 32 bytes) bound the declared counts before memory is reserved for them.
// They must stay lower bounds: a larger figure would refuse valid files.
constexpr std::size_t kMinTensorInfoBytes = 8 + 4 + 8 + 4 + 8;

// Sets limit to the size of the whole image, not to the bytes left at the point of failure; the
// detail text carries the latter.
Error truncated(std::size_t file_size, std::string detail) {
  Error e = make_error(Code::Truncated, std::move(detail));
  e.limit = file_size;
  return e;
}

// Forward-only reader over the image. It keeps pos_ <= bytes_.size(), so remaining() cannot wrap,
// and each advance is checked against remaining() first.
class Cursor {
 public:
  explicit Cursor(std::span<const std::byte> bytes) : bytes_(bytes) {}

  [[nodiscard]] std::size_t pos() const { return pos_; }
  [[nodiscard]] std::size_t remaining() const { return bytes_.size() - pos_; }

  [[nodiscard]] std::expected<void, Error> skip(std::size_t n, std::string_view what) {
    // Compares with what is left instead of testing pos_ + n, which could wrap for a huge n. A
    // failed skip leaves the position unchanged.
    if (n > remaining()) {
      return std::unexpected(truncated(
          bytes_.size(),
          fmt::format("{} at byte {} needs {} bytes, only {} left", what, pos_, n, remaining())));
    }
    pos_ += n;
    return {};
  }

  template <typename T>
  [[nodiscard]] std::expected<T, Error> read(std::string_view what) {
    // The start is saved because skip both checks the range and moves past it; the copy then reads
    // from the old position.
    const std::size_t at = pos_;
    if (auto r = skip(sizeof(T), what); !r) return std::unexpected(r.error());
    T v;
    // Values follow strings of arbitrary length, so they may be unaligned; memcpy avoids a
    // misaligned load.
    std::memcpy(&v, bytes_.data() + at, sizeof(T));
    return v;
  }

  // Reads a 64-bit length and then that many bytes, returned as a view into the image. The view is
  // not null-terminated, and a zero length gives an empty string.
  [[nodiscard]] std::expected<std::string_view, Error> read_string(std::string_view what) {
    auto len = read<std::uint64_t>(what);
    if (!len) return std::unexpected(len.error());
    // The length is compared as 64 bits before it is narrowed to size_t. The position is already
    // past the length here, hence pos_ - 8 in the message to point at its start.
    if (*len > remaining()) {
      return std::unexpected(
          truncated(bytes_.size(), fmt::format("{} at byte {} claims {} bytes, only {} left", what,
                                               pos_ - 8, *len, remaining())));
    }
    const auto* start = reinterpret_cast<const char*>(bytes_.data() + pos_);
    pos_ += static_cast<std::size_t>(*len);
    return std::string_view(start, static_cast<std::size_t>(*len));
  }

 private:
  std::span<const std::byte> bytes_;
  std::size_t pos_ = 0;
};

std::expected<ValueType, Error> read_value_type(Cursor& c, std::string_view key) {
  auto t = c.read<std::uint32_t>("value type");
  if (!t) return std::unexpected(t.error());
  // Ids 0 to 12 pass; 13 and above stop here, so later switches see only named types.
  if (*t > kLastValueType) {
    return std::unexpected(make_error(Code::BadValueType,
                                      fmt::format("key '{}' has value type id {}", key, *t),
                                      std::string(key)));
  }
  return static_cast<ValueType>(*t);
}

// Skips `count` values of type t (not array), checking the total against the file first.
std::expected<void, Error> skip_values(Cursor& c, ValueType t, std::uint64_t count,
                                       std::string_view key, std::size_t file_size) {
  const std::size_t size = value_size(t);
  if (size != 0) {
    // Dividing keeps the product below from overflowing. With 100 bytes left and 8-byte values,
    // 100 / 8 = 12, so a count of 13 is refused and 12 skips 96 bytes.
    if (count > c.remaining() / size) {
      return std::unexpected(truncated(
          file_size, fmt::format("key '{}' claims {} values of {} bytes, only {} bytes left", key,
                                 count, size, c.remaining())));
    }
    return c.skip(static_cast<std::size_t>(count) * size, "values");
  }
  // Strings: each takes at least its 8-byte length.
  if (count > c.remaining() / 8) {
    return std::unexpected(truncated(
        file_size,
        fmt::format("key '{}' claims {} strings, only {} bytes left", key, count, c.remaining())));
  }
  for (std::uint64_t i = 0; i < count; ++i) {
    if (auto s = c.read_string("string value"); !s) return std::unexpected(s.error());
  }
  return {};
}

std::expected<KvEntry, Error> read_kv(Cursor& c, std::size_t file_size) {
  auto key = c.read_string("key");
  if (!key) return std::unexpected(key.error());
  auto type = read_value_type(c, *key);
  if (!type) return std::unexpected(type.error());
  // A scalar is stored as one element of its own type, which lets skip_values treat scalars and
  // arrays alike. Only the array branch replaces the element type and count.
  KvEntry e{*key, *type, *type, 1, 0};
  if (*type == ValueType::Array) {
    auto elem = read_value_type(c, *key);
    if (!elem) return std::unexpected(elem.error());
    // Nested arrays must stop here: value_size gives 0 for them, and skip_values would take them
    // for strings.
    if (*elem == ValueType::Array) {
      return std::unexpected(make_error(Code::NestedArray,
                                        fmt::format("key '{}' is an array of arrays", *key),
                                        std::string(*key)));
    }
    auto count = c.read<std::uint64_t>("array count");
    if (!count) return std::unexpected(count.error());
    e.element_type = *elem;
    e.count = *count;
  }
  // Recorded after the array header and before the values are skipped. The getters read from this
  // position later without checking it again, relying on the skip below having succeeded.
  e.value_pos = c.pos();
  if (auto r = skip_values(c, e.element_type, e.count, *key, file_size); !r) {
    return std::unexpected(r.error());
  }
  return e;
}

// Needs the complete key/value index, since the key may stand anywhere among the entries. Without
// the key the default applies.
std::expected<std::uint32_t, Error> read_alignment(const GgufIndex& index,
                                                   std::span<const std::byte> file) {
  const auto it = index.kv_by_key.find("general.alignment");
  if (it == index.kv_by_key.end()) return kGgufDefaultAlignment;
  const KvEntry& e = index.kvs[it->second];
  if (e.type != ValueType::U32) {
    return std::unexpected(
        make_error(Code::BadAlignment,
                   fmt::format("general.alignment is {}, not u32", value_type_name(e.type)),
                   "general.alignment"));
  }
  std::uint32_t a = 0;
  // Four bytes are known to be there, because read_kv skipped a u32 at this position.
  std::memcpy(&a, file.data() + e.value_pos, sizeof a);
  // Zero has no bit set and is refused too, which keeps the later division and remainder by the
  // alignment defined.
  if (!std::has_single_bit(a)) {
    return std::unexpected(make_error(Code::BadAlignment,
                                      fmt::format("general.alignment {} is not a power of two", a),
                                      "general.alignment"));
  }
  return a;
}

std::expected<TensorInfo, Error> read_tensor_info(Cursor& c) {
  auto name = c.read_string("tensor name");
  if (!name) return std::unexpected(name.error());
  // An owned copy for the errors, which may outlive the image that the name view points into.
  const std::string subject(*name);
  auto n_dims = c.read<std::uint32_t>("tensor dimension count");
  if (!n_dims) return std::unexpected(n_dims.error());
  if (*n_dims == 0 || *n_dims > kMaxTensorDims) {
    return std::unexpected(make_error(
        Code::BadDims,
        fmt::format("tensor '{}' has {} dimensions (1 to 4 allowed)", *name, *n_dims), subject));
  }
  // Unused dimensions stay 1 and the element count starts at 1, so a tensor with fewer than four
  // sizes needs no special case.
  TensorInfo t{*name, DType::F32, static_cast<int>(*n_dims), {1, 1, 1, 1}, 0, 1, 0};
  for (std::uint32_t d = 0; d < *n_dims; ++d) {
    auto size = c.read<std::uint64_t>("tensor size");
    if (!size) return std::unexpected(size.error());
    constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    // Keeps the running product within int64. The zero test guards the division; a size of zero
    // makes the count 0, and later sizes then pass as long as each fits int64 itself.
    if (*size > kMax || (*size != 0 && static_cast<std::uint64_t>(t.n_elements) > kMax / *size)) {
      return std::unexpected(make_error(Code::ShapeOverflow,
                                        fmt::format("tensor '{}': element count overflows", *name),
                                        subject));
    }
    t.ne[d] = static_cast<std::int64_t>(*size);
    t.n_elements *= t.ne[d];
  }
  auto type_id = c.read<std::uint32_t>("tensor type");
  if (!type_id) return std::unexpected(type_id.error());
  // The lookup decides which ids are supported, so it has to precede the cast to DType.
  const TypeTraits* traits = type_traits_by_id(*type_id);
  if (traits == nullptr) {
    return std::unexpected(make_error(
        Code::UnknownType, fmt::format("tensor '{}' has unsupported type id {}", *name, *type_id),
        subject));
  }
  t.type = static_cast<DType>(*type_id);
  // Blocks run along the first dimension and cannot be split: with a block of 32, a first size of
  // 96 gives 3 blocks, while 100 leaves 4 values over and is refused.
  if (t.ne[0] % traits->block_size != 0) {
    return std::unexpected(
        make_error(Code::BadShape,
                   fmt::format("tensor '{}': first size {} is not a multiple of the {} block of {}",
                               *name, t.ne[0], traits->name, traits->block_size),
                   subject));
  }
  // Exact, since the first size is a multiple of the block. Sizes 64 x 10 with a block of 32 give
  // 640 / 32 = 20 blocks.
  const auto blocks = static_cast<std::uint64_t>(t.n_elements / traits->block_size);
  if (blocks > std::numeric_limits<std::size_t>::max() / traits->block_bytes) {
    return std::unexpected(make_error(
        Code::ShapeOverflow, fmt::format("tensor '{}': byte size overflows", *name), subject));
  }
  t.n_bytes = static_cast<std::size_t>(blocks) * traits->block_bytes;
  auto offset = c.read<std::uint64_t>("tensor offset");
  if (!offset) return std::unexpected(offset.error());
  t.offset = *offset;
  return t;
}

// Checks one tensor's alignment and byte range. It needs the final alignment and data_offset in
// the index; tensor offsets count from data_offset, not from the start of the file.
std::expected<void, Error> check_placement(const TensorInfo& t, const GgufIndex& index,
                                           std::size_t file_size) {
  const std::string subject(t.name);
  if (t.offset % index.alignment != 0) {
    return std::unexpected(make_error(Code::Misaligned,
                                      fmt::format("tensor '{}' offset {} is not a multiple of {}",
                                                  t.name, t.offset, index.alignment),
                                      subject));
  }
  const auto max = std::numeric_limits<std::uint64_t>::max();
  // The order matters: the second test adds data_offset and offset, which cannot wrap once the
  // first has passed.
  const bool overflow =
      t.offset > max - index.data_offset || t.n_bytes > max - (index.data_offset + t.offset);
  // When the sum would wrap, both ends are reported as the largest 64-bit value instead of a
  // misleading small one.
  const std::uint64_t begin = overflow ? max : index.data_offset + t.offset;
  const std::uint64_t end = overflow ? max : begin + t.n_bytes;
  // The end is exclusive, so a tensor may finish exactly at the end of the file. Data offset 128,
  // tensor offset 64 and 100 bytes give [192..292), which needs a file of at least 292 bytes.
  if (overflow || end > file_size) {
    Error e = make_error(Code::TensorOutOfBounds,
                         fmt::format("tensor '{}' needs bytes [{}..{}) but file is only {} bytes",
                                     t.name, begin, end, file_size),
                         subject);
    e.begin = begin;
    e.end = end;
    e.limit = file_size;
    return std::unexpected(std::move(e));
  }
  return {};
}

}  // namespace

// The 0 for strings is a signal to skip_values that the elements have to be walked one by one.
std::size_t value_size(ValueType t) {
  switch (t) {
    case ValueType::U8:
    case ValueType::I8:
    case ValueType::Bool: return 1;
    case ValueType::U16:
    case ValueType::I16: return 2;
    case ValueType::U32:
    case ValueType::I32:
    case ValueType::F32: return 4;
    case ValueType::U64:
    case ValueType::I64:
    case ValueType::F64: return 8;
    case ValueType::String:
    case ValueType::Array: return 0;
  }
  return 0;
}

// Returns either a complete index or the first error met; a partly filled index is not handed out.
// The caller must keep the bytes alive as long as the index.
std::expected<GgufIndex, Error> parse_gguf(std::span<const std::byte> file) {
  Cursor c(file);
  GgufIndex index;
  auto magic = c.read<std::uint32_t>("magic");
  if (!magic) return std::unexpected(magic.error());
  // The read above has already established that four bytes exist, so the comparison cannot run
  // past a short file.
  if (std::memcmp(file.data(), "GGUF", 4) != 0) {
    return std::unexpected(make_error(Code::BadMagic, "the file does not start with \"GGUF\""));
  }
  auto version = c.read<std::uint32_t>("version");
  if (!version) return std::unexpected(version.error());
  if (*version != 2 && *version != 3) {
    return std::unexpected(make_error(
        Code::BadVersion, fmt::format("GGUF version {} (only 2 and 3 are read)", *version)));
  }
  index.version = *version;
  auto n_tensors = c.read<std::uint64_t>("tensor count");
  if (!n_tensors) return std::unexpected(n_tensors.error());
  auto n_kv = c.read<std::uint64_t>("key/value count");
  if (!n_kv) return std::unexpected(n_kv.error());

  // Bounds the reserve below by the file size: with 1300 bytes left, at most 100 entries are
  // accepted.
  if (*n_kv > c.remaining() / kMinKvBytes) {
    return std::unexpected(truncated(
        file.size(), fmt::format("{} key/values cannot fit in {} bytes", *n_kv, c.remaining())));
  }
  index.kvs.reserve(static_cast<std::size_t>(*n_kv));
  for (std::uint64_t i = 0; i < *n_kv; ++i) {
    auto kv = read_kv(c, file.size());
    if (!kv) return std::unexpected(kv.error());
    // The map takes the size before push_back, which is the position the entry is about to get.
    // Its key views the image, not the vector element.
    if (!index.kv_by_key.emplace(kv->key, index.kvs.size()).second) {
      return std::unexpected(make_error(Code::DuplicateKey,
                                        fmt::format("key '{}' appears twice", kv->key),
                                        std::string(kv->key)));
    }
    index.kvs.push_back(*kv);
  }
  // Read before the descriptors, but after all key/values, so that it sees the whole set.
  auto alignment = read_alignment(index, file);
  if (!alignment) return std::unexpected(alignment.error());
  index.alignment = *alignment;

  if (*n_tensors > c.remaining() / kMinTensorInfoBytes) {
    return std::unexpected(truncated(
        file.size(),
        fmt::format("{} tensor descriptors cannot fit in {} bytes", *n_tensors, c.remaining())));
  }
  index.tensors.reserve(static_cast<std::size_t>(*n_tensors));
  for (std::uint64_t i = 0; i < *n_tensors; ++i) {
    auto t = read_tensor_info(c);
    if (!t) return std::unexpected(t.error());
    // Same scheme as for keys: the name maps to the position that the push_back below fills.
    if (!index.tensor_by_name.emplace(t->name, index.tensors.size()).second) {
      return std::unexpected(make_error(Code::DuplicateTensor,
                                        fmt::format("tensor '{}' appears twice", t->name),
                                        std::string(t->name)));
    }
    index.tensors.push_back(*t);
  }
  // The header ends inside the file, so rounding it up cannot overflow.
  index.data_offset = (c.pos() + index.alignment - 1) / index.alignment * index.alignment;
  // Runs only now because data_offset depends on where the last descriptor ended.
  for (const TensorInfo& t : index.tensors) {
    if (auto r = check_placement(t, index, file.size()); !r) return std::unexpected(r.error());
  }
  return index;
}

}  // namespace qv::voice_native_sys
