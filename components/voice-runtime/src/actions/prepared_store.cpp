// qv/voice_runtime/actions/prepared_store.cpp - the byte-bounded LRU store and its two key kinds.
#include "qv/voice_runtime/actions/prepared_store.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <string>

#include "qv/voice_runtime/attest/digest.hpp"

namespace qv::voice_runtime {
namespace {

// Appends the low byte first, so a digest does not depend on the host's byte order: 48000 (0xBB80)
// as four bytes is 80 BB 00 00.
template <class Int>
void put_le(std::string& out, Int value, std::size_t bytes = sizeof(Int)) {
  for (std::size_t i = 0; i < bytes; ++i) {
    out.push_back(static_cast<char>(static_cast<std::uint8_t>(value >> (8 * i))));
  }
}

PlanKey sha256(std::string_view bytes) { return parse_hex32(sha256_hex(bytes)).value_or(PlanKey{}); }

}  // namespace

// A hit refreshes the entry's stamp, which moves it to the back of the eviction order in insert.
std::optional<StoredAudio> PreparedStore::get(const PlanKey& key) {
  std::lock_guard lock(mutex_);
  ++stamps_;
  auto it = entries_.find(key);
  if (it == entries_.end()) {
    return std::nullopt;
  }
  it->second.stamp = stamps_;
  return it->second.audio;
}

// Adds or replaces an entry, then evicts the lowest stamps until the total fits. With room for 100
// bytes and two entries of 40, another 40 makes 120, so one goes and 80 remain. Audio larger than
// the whole capacity is refused, and an entry already under that key stays.
void PreparedStore::insert(const PlanKey& key, SharedSamples samples, std::uint32_t rate) {
  const std::uint64_t size = samples ? samples->size() * sizeof(float) : 0;
  if (size > capacity_) {
    return;
  }
  std::lock_guard lock(mutex_);
  ++stamps_;
  // The replaced entry's size comes off first, or bytes_ would count the key twice.
  if (auto old = entries_.find(key); old != entries_.end()) {
    bytes_ -= old->second.audio.samples ? old->second.audio.samples->size() * sizeof(float) : 0;
  }
  entries_[key] = Entry{{std::move(samples), rate}, stamps_};
  bytes_ += size;
  while (bytes_ > capacity_) {
    auto oldest = entries_.end();
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
      if (it->first != key && (oldest == entries_.end() || it->second.stamp < oldest->second.stamp)) {
        oldest = it;
      }
    }
    if (oldest == entries_.end()) {
      break;
    }
    bytes_ -= oldest->second.audio.samples->size() * sizeof(float);
    entries_.erase(oldest);
  }
}

std::uint64_t PreparedStore::bytes() const {
  std::lock_guard lock(mutex_);
  return bytes_;
}

std::size_t PreparedStore::size() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

float sound_volume(float volume) noexcept { return std::isnan(volume) ? 1.0F : std::clamp(volume, 0.0F, 1.0F); }

// The stored samples already have volume and output rate applied, so both belong to the key.
// Clamping first lets volumes 1.5 and 1.0 share an entry, and modification time and size give an
// edited file a new key.
PlanKey sound_cache_key(const voice_audio::SoundFile& sound, std::uint32_t output_rate, float volume) {
  std::string bytes;
  bytes.push_back(static_cast<char>(0xFF));
  bytes += "sound-file/v1";
  bytes.push_back('\0');
  put_le<std::uint64_t>(bytes, sound.path.size());
  bytes += sound.path;
  put_le(bytes, sound.modified_ns, 16);
  put_le<std::uint64_t>(bytes, sound.size);
  put_le(bytes, std::bit_cast<std::uint32_t>(sound_volume(volume)));
  put_le<std::uint32_t>(bytes, output_rate == 0 ? 48000 : output_rate);
  return sha256(bytes);
}

// The length before each field keeps boundaries apart: the fields ab, c and the fields a, bc give
// different bytes.
PlanKey length_prefixed_digest(std::initializer_list<std::string_view> fields) {
  std::string bytes;
  for (std::string_view field : fields) {
    put_le<std::uint64_t>(bytes, field.size());
    bytes += field;
  }
  return sha256(bytes);
}

}  // namespace qv::voice_runtime
