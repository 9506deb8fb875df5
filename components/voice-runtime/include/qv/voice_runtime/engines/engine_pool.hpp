// qv/voice_runtime/engines/engine_pool.hpp - the loaded speech engines, shared by every thread.
//
// `EnginePool` keeps at most `capacity` engines (at least 1) keyed by (language, quality), least
// recently used first. A hit takes only the entries lock, so it never waits for a load; a miss
// takes the load lock for the whole load, evicts before loading (so the old model's memory can go
// first, each eviction logged "voice.runtime.engine_evicted"), loads through the `EngineFactory`
// and appends the new entry. Two threads missing one key load it once. The protected key (the
// reader's engine while an action synthesises) is evicted last. An engine handed out stays usable
// after its eviction until its holder lets go. Each entry keeps the voices its engine made.
//
// Lives on: any thread. Lock order: load lock, then (briefly, one at a time) the factory lock or
// the entries lock; the protected-key lock alone or inside the entries lock.
// Errors: qv::voice_core::VoiceError from the factory, unchanged.
#pragma once

#include "qv/voice_core/error.hpp"
#include "qv/voice_core/lang.hpp"
#include "qv/voice_core/quality.hpp"
#include "qv/voice_engine/tts_engine.hpp"

#include <cstddef>
#include <expected>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace qv::voice_runtime {

struct EngineKey {
  voice_core::Lang lang = voice_core::Lang::Es;
  voice_core::Quality quality = voice_core::Quality::Fast;

  friend bool operator==(const EngineKey&, const EngineKey&) = default;
};

using EngineHandle = std::shared_ptr<voice_engine::TtsEngine>;

// Loads engines: `load` at the configured quality, `load_with` at a given one.
class EngineFactory {
 public:
  virtual ~EngineFactory() = default;
  [[nodiscard]] virtual std::expected<EngineHandle, voice_core::VoiceError> load(voice_core::Lang lang) = 0;
  [[nodiscard]] virtual std::expected<EngineHandle, voice_core::VoiceError> load_with(voice_core::Lang lang,
                                                                                      voice_core::Quality quality) = 0;
};

struct LoadedEngines {
  std::vector<EngineKey> keys;  // oldest first
  std::size_t capacity = 1;
};

class EnginePool {
 public:
  EnginePool(std::shared_ptr<EngineFactory> factory, std::size_t capacity);

  [[nodiscard]] std::expected<EngineHandle, voice_core::VoiceError> get_or_load(voice_core::Lang lang,
                                                                               voice_core::Quality quality);
  // A hit moves the entry to the most recently used end.
  [[nodiscard]] EngineHandle lookup(voice_core::Lang lang, voice_core::Quality quality);
  [[nodiscard]] LoadedEngines loaded() const;
  // The loaded engines, least recently used first.
  [[nodiscard]] std::vector<EngineHandle> engines() const;
  [[nodiscard]] bool is_loaded(voice_core::Lang lang, voice_core::Quality quality) const;
  [[nodiscard]] std::size_t capacity() const { return capacity_; }

  void set_protected_engine(std::optional<EngineKey> key);
  [[nodiscard]] std::optional<EngineKey> protected_engine() const;

  // The voice this pool entry's engine made under `voice_id`; none when the engine is not (or no
  // longer) in the pool or has not made it.
  [[nodiscard]] voice_engine::VoiceHandle cached_voice(const EngineHandle& engine, const std::string& voice_id) const;
  // Keeps a voice with its engine's entry; nothing when the engine has left the pool.
  void cache_voice(const EngineHandle& engine, const std::string& voice_id, voice_engine::VoiceHandle voice);

  // Releases every loaded engine (holders keep theirs until they let go).
  void clear();
  // Releases the loaded engines of one language, every quality.
  void evict_lang(voice_core::Lang lang);

  // A new loader for later misses.
  void set_factory(std::shared_ptr<EngineFactory> factory);

 private:
  struct Entry {
    EngineKey key;
    EngineHandle engine;
    std::map<std::string, voice_engine::VoiceHandle> voices;
  };

  // Entries lock held: removes `count` entries, oldest first, sparing the protected key while
  // another entry remains.
  std::vector<Entry> evict_locked(std::size_t count);
  [[nodiscard]] std::size_t excess_locked() const;

  const std::size_t capacity_;
  std::mutex load_mutex_;
  mutable std::mutex factory_mutex_;
  std::shared_ptr<EngineFactory> factory_;
  mutable std::mutex entries_mutex_;
  std::list<Entry> entries_;  // least recently used first
  mutable std::mutex protected_mutex_;
  std::optional<EngineKey> protected_;
};

}  // namespace qv::voice_runtime
