// qv/voice_native_sys/qvtts/voice_state.cpp - voice state files: a little-endian header length,
// a JSON header naming each layer's "offset" and "cache" entries, then the data section.
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <string_view>

#include "qv/json/strict_reader.hpp"
#include "qv/voice_native_sys/qvtts.h"
#include "qvtts/context_impl.hpp"
#include "qvtts/voice_impl.hpp"

namespace qv::voice_native_sys::qvtts {
namespace {

constexpr const char* kStateName = "voice state";

// Builds the number from the highest byte down, so neither the host's byte order nor the alignment
// of p matters. Bytes 2C 01 followed by six zeros give 0x01, then (1 << 8) | 0x2C = 300. The
// caller must have checked that 8 bytes are there.
std::uint64_t read_u64(const std::byte* p) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | static_cast<std::uint64_t>(p[i]);
  return v;
}

// The inverse of read_u64, lowest byte first.
void append_u64(std::string& out, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Null on overflow. The factors come from a file's header, and a wrapped product could pass a size
// check it should fail.
std::optional<std::uint64_t> checked_mul(std::uint64_t a, std::uint64_t b) {
  std::uint64_t r = 0;
  if (__builtin_mul_overflow(a, b, &r)) return std::nullopt;
  return r;
}

struct LayerEntries {
  std::uint64_t offset;  // valid frames
  // Frames each half of the cache has room for; the distance from keys to values depends on this,
  // not on the valid frames.
  std::uint64_t capacity;
  // Points into the caller's data, at the first key; nothing is copied until voice_from_state does
  // so.
  const std::byte* cache;
};

// Layer i's entries when they fit this model's width; the cache must hold 2 x capacity rows.
std::optional<LayerEntries> layer_entries(const json::Value& header, std::span<const std::byte> data, int i,
                                          std::uint64_t dim) {
  const auto offset = read_state_entry(header, data, voice_state_key(i, "offset"), "I64");
  const auto cache = read_state_entry(header, data, voice_state_key(i, "cache"), "F32");
  if (!offset || !cache || offset->bytes.size() < 8) return std::nullopt;
  const auto& s = cache->shape;
  // The shape is [2, 1, capacity, heads, width per head]. Only the product of the last two is held
  // against the model: 8 x 4 and 4 x 8 both pass for a width of 32. An overflowed product is null,
  // which compares unequal to dim and so is refused too.
  if (s.size() != 5 || s[0] != 2 || s[1] != 1 || checked_mul(s[3], s[4]) != dim) return std::nullopt;
  // Two halves of capacity x dim floats: capacity 100 and width 32 need 100 x 32 x 8 = 25600
  // bytes. The entry's range may be longer, not shorter.
  auto bytes = checked_mul(s[2], dim);
  if (bytes) bytes = checked_mul(*bytes, 2 * sizeof(float));
  if (!bytes || *bytes > cache->bytes.size()) return std::nullopt;
  // The offset is returned as read; voice_from_state compares it with the capacity and with the
  // other layers.
  return LayerEntries{read_u64(offset->bytes.data()), s[2], cache->bytes.data()};
}

qvt_voice* voice_from_state(const qvt_context& c, const std::byte* bytes, std::size_t size) {
  if (size < 8) {
    qvt_set_error("voice: %s is too short", kStateName);
    return nullptr;
  }
  const std::uint64_t header_length = read_u64(bytes);
  // The subtraction cannot wrap after the check for 8 bytes, whereas adding 8 to a huge
  // header_length could.
  if (header_length > size - 8) {
    qvt_set_error("voice: %s has a truncated header", kStateName);
    return nullptr;
  }
  const auto header =
      json::read_text<json::Value>(std::string_view(reinterpret_cast<const char*>(bytes + 8), header_length));
  if (!header) {
    qvt_set_error("voice: %s has an invalid header", kStateName);
    return nullptr;
  }
  // Offsets in the header count from the byte after it, so this span is what they index.
  const std::span<const std::byte> data(bytes + 8 + header_length, size - 8 - header_length);
  // Held by a unique_ptr so that each early return below frees a partly filled voice.
  auto voice = std::make_unique<qvt_voice>();
  voice->n_layers = static_cast<std::int32_t>(c.hparams.flow_n_layers);
  voice->dim = static_cast<std::int32_t>(c.hparams.flow_dim);
  voice->n_heads = static_cast<std::int32_t>(c.hparams.flow_n_heads);
  const auto dim = static_cast<std::uint64_t>(voice->dim);
  for (int i = 0; i < voice->n_layers; ++i) {
    const auto layer = layer_entries(*header, data, i, dim);
    if (!layer) {
      qvt_set_error("voice: %s does not match this model (layer %d)", kStateName, i);
      return nullptr;
    }
    // Layer 0 fixes the frame count and the others must repeat it. Its offset must be at least 1,
    // lie within its capacity and fit the 32-bit n_frames. With 50 frames in layer 0, an offset of
    // 49 in layer 1 is refused.
    const bool consistent =
        i == 0 ? layer->offset >= 1 && layer->offset <= layer->capacity &&
                     layer->offset <= static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())
               : layer->offset == static_cast<std::uint64_t>(voice->n_frames) && layer->offset <= layer->capacity;
    if (!consistent) {
      qvt_set_error("voice: %s has an inconsistent offset", kStateName);
      return nullptr;
    }
    // Allocation waits until layer 0 has passed: its frame count is then bounded by a cache that
    // really lies in the data, so a made-up offset cannot ask for a huge buffer.
    if (i == 0) {
      voice->n_frames = static_cast<std::int32_t>(layer->offset);
      const std::size_t total = static_cast<std::size_t>(voice->n_layers) * voice->n_frames * dim;
      voice->keys.resize(total);
      voice->values.resize(total);
    }
    // Counts floats in one layer's keys, not frames.
    const std::size_t rows = static_cast<std::size_t>(voice->n_frames) * dim;
    // memcpy also copes with a cache that does not start on a float boundary in the caller's
    // buffer.
    std::memcpy(voice->keys.data() + static_cast<std::size_t>(i) * rows, layer->cache, rows * sizeof(float));
    // Values begin after the full capacity of keys, unused rows included. With 50 valid frames,
    // capacity 100 and width 32, they start 12800 bytes in, and 6400 bytes are copied from each
    // half.
    std::memcpy(voice->values.data() + static_cast<std::size_t>(i) * rows,
                layer->cache + layer->capacity * dim * sizeof(float), rows * sizeof(float));
  }
  return voice.release();
}

// Describes exactly the bytes save_voice writes; change the two together. A layer takes two 8-byte
// integers plus keys and values at 4 bytes a float: 50 frames of width 32 give 16 + 8 x 1600 =
// 12816 bytes, so layer 1 starts at 12816.
std::string state_header(const qvt_voice& v) {
  const std::size_t layer_bytes = 16 + 8 * static_cast<std::size_t>(v.n_frames) * static_cast<std::size_t>(v.dim);
  std::string header = "{";
  for (int i = 0; i < v.n_layers; ++i) {
    const std::size_t g = static_cast<std::size_t>(i) * layer_bytes;
    char entry[512];
    // The cache is declared with n_frames as its capacity, so a saved file has no unused rows. The
    // "pad" entry is not looked up by voice_from_state.
    std::snprintf(entry, sizeof entry,
                  "%s\"%s\":{\"dtype\":\"I64\",\"shape\":[1],\"data_offsets\":[%zu,%zu]},"
                  "\"%s\":{\"dtype\":\"I64\",\"shape\":[1],\"data_offsets\":[%zu,%zu]},"
                  "\"%s\":{\"dtype\":\"F32\",\"shape\":[2,1,%d,%d,%d],\"data_offsets\":[%zu,%zu]}",
                  i == 0 ? "" : ",", voice_state_key(i, "offset").c_str(), g, g + 8, voice_state_key(i, "pad").c_str(),
                  g + 8, g + 16, voice_state_key(i, "cache").c_str(), v.n_frames, v.n_heads,
                  v.n_heads > 0 ? v.dim / v.n_heads : 0, g + 16, g + layer_bytes);
    header += entry;
  }
  // Spaces after the closing brace are still valid JSON. They round the length up to a multiple of
  // 8, say 301 to 304, so the data section, which follows the 8-byte length, starts on a multiple
  // of 8 as well.
  header += "}";
  while (header.size() % 8 != 0) header.push_back(' ');
  return header;
}

int save_voice(const qvt_voice& v, const char* path) {
  const std::string header = state_header(v);
  std::string head;
  // The stored length includes the padding spaces, since the reader takes the data to start right
  // after that many bytes.
  append_u64(head, header.size());
  head += header;
  std::FILE* f = std::fopen(path, "wb");
  if (f == nullptr) {
    qvt_set_error("voice: cannot write %s", path);
    return QVT_ERR_COMPUTE;
  }
  // After a failed write ok stops the loop, but control still reaches fclose, so the handle is not
  // leaked.
  bool ok = std::fwrite(head.data(), 1, head.size(), f) == head.size();
  const std::size_t rows = static_cast<std::size_t>(v.n_frames) * static_cast<std::size_t>(v.dim);
  for (int i = 0; ok && i < v.n_layers; ++i) {
    std::string counts;
    // The order offset, pad, keys, values is the one the header's ranges promise.
    append_u64(counts, static_cast<std::uint64_t>(v.n_frames));
    append_u64(counts, 0);
    ok = std::fwrite(counts.data(), 1, counts.size(), f) == counts.size() &&
         std::fwrite(v.keys.data() + i * rows, sizeof(float), rows, f) == rows &&
         std::fwrite(v.values.data() + i * rows, sizeof(float), rows, f) == rows;
  }
  // Buffered bytes may reach the disk only on closing, so a full disk can show up here after every
  // fwrite succeeded.
  if (std::fclose(f) != 0) ok = false;
  if (!ok) {
    qvt_set_error("voice: write failed on %s", path);
    return QVT_ERR_COMPUTE;
  }
  return QVT_OK;
}

}  // namespace

// Reader and writer both build their entry names here, which keeps them in step.
std::string voice_state_key(int layer, const char* field) {
  return "transformer.layers." + std::to_string(layer) + ".self_attn/" + field;
}

std::optional<StateEntry> read_state_entry(const json::Value& header, std::span<const std::byte> data,
                                           const std::string& name, const char* dtype) {
  if (!header.is_object()) return std::nullopt;
  const auto found = header.find(name);
  if (found == header.end() || !found->is_object()) return std::nullopt;
  const auto type = found->find("dtype");
  if (type == found->end() || !type->is_string() || type->get_ref<const std::string&>() != dtype) return std::nullopt;
  StateEntry entry;
  // A missing shape is no error here: the entry comes back with an empty one, and the caller
  // checks the shape if it needs it.
  const auto shape = found->find("shape");
  if (shape != found->end() && shape->is_array()) {
    // A 0 for a bad element makes layer_entries or the offset check refuse a cache: it breaks the
    // product with the width, or leaves a capacity no offset of 1 or more fits.
    for (const auto& d : *shape) entry.shape.push_back(d.is_number_unsigned() ? d.get<std::uint64_t>() : 0);
  }
  const auto range = found->find("data_offsets");
  if (range == found->end() || !range->is_array() || range->size() != 2) return std::nullopt;
  const auto& begin = (*range)[0];
  const auto& end = (*range)[1];
  if (!begin.is_number_unsigned() || !end.is_number_unsigned()) return std::nullopt;
  const auto b = begin.get<std::uint64_t>();
  const auto e = end.get<std::uint64_t>();
  // The two tests together also put b inside the data, which subspan requires. In 100 bytes of
  // data, [16, 48] yields 32 bytes and [16, 101] yields null.
  if (b > e || e > data.size()) return std::nullopt;
  entry.bytes = data.subspan(b, e - b);
  return entry;
}

}  // namespace qv::voice_native_sys::qvtts

extern "C" {

// The voice holds its own copies, so the caller may release data once this returns.
qvt_voice* qvt_voice_from_state(qvt_context* ctx, const void* data, size_t n_bytes) {
  if (ctx == nullptr || data == nullptr) {
    qvt_set_error("qvt_voice_from_state: invalid arguments");
    return nullptr;
  }
  try {
    return qv::voice_native_sys::qvtts::voice_from_state(*ctx, static_cast<const std::byte*>(data), n_bytes);
  } catch (const std::bad_alloc&) {
    qvt_set_error("qvt_voice_from_state: out of memory");
    return nullptr;
  }
}

int32_t qvt_voice_save(const qvt_voice* voice, const char* path) {
  if (voice == nullptr || path == nullptr) {
    qvt_set_error("qvt_voice_save: invalid arguments");
    return QVT_ERR_INVALID_ARGUMENT;
  }
  try {
    return qv::voice_native_sys::qvtts::save_voice(*voice, path);
  } catch (const std::bad_alloc&) {
    qvt_set_error("voice: write failed on %s", path);
    return QVT_ERR_COMPUTE;
  }
}

// Null is accepted, as delete ignores it.
void qvt_voice_free(qvt_voice* voice) { delete voice; }

}  // extern "C"
