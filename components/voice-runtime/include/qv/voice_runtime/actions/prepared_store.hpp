// qv/voice_runtime/actions/prepared_store.hpp - audio made once and served again from memory.
//
// Keys are SHA-256 digests: the plan key of a spoken text, or the sound cache key of a sound file
// (its path, size, modification time, volume and the output rate, so a changed file or setting
// misses). The store holds at most 32 MiB of samples and evicts the least recently used entry,
// never the one just inserted; audio larger than the whole store is not kept.
// Lives on: any thread (one mutex).
#pragma once

#include "qv/voice_runtime/actions/action_types.hpp"

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>

namespace qv::voice_runtime {

inline constexpr std::uint64_t kPreparedStoreBytes = 33554432;

struct StoredAudio {
  SharedSamples samples;
  std::uint32_t rate = 0;
};

class PreparedStore {
 public:
  explicit PreparedStore(std::uint64_t capacity_bytes = kPreparedStoreBytes) : capacity_(capacity_bytes) {}

  [[nodiscard]] std::optional<StoredAudio> get(const PlanKey& key);
  void insert(const PlanKey& key, SharedSamples samples, std::uint32_t rate);
  [[nodiscard]] std::uint64_t bytes() const;
  [[nodiscard]] std::size_t size() const;

 private:
  struct Entry {
    StoredAudio audio;
    std::uint64_t stamp = 0;
  };
  mutable std::mutex mutex_;
  std::map<PlanKey, Entry> entries_;
  std::uint64_t stamps_ = 0;
  std::uint64_t bytes_ = 0;
  std::uint64_t capacity_;
};

// A sound action's volume: clamped to 0..1, NaN as 1.
[[nodiscard]] float sound_volume(float volume) noexcept;

// 0xFF, "sound-file/v1", 0x00, the path's length and bytes, the modification time (u128), the
// size, the sound's volume (`sound_volume`) and the output rate (48000 when unknown), numbers
// little-endian, hashed with SHA-256.
[[nodiscard]] PlanKey sound_cache_key(const voice_audio::SoundFile& sound, std::uint32_t output_rate, float volume);

// SHA-256 over fields, each written as its byte length (u64 little-endian) and its bytes.
[[nodiscard]] PlanKey length_prefixed_digest(std::initializer_list<std::string_view> fields);

}  // namespace qv::voice_runtime
