// qv/voice_runtime/engines/engine_pool.cpp - LRU entries, one load at a time, protected eviction.
#include "qv/voice_runtime/engines/engine_pool.hpp"

#include <algorithm>
#include <iterator>
#include <utility>

#include "qv/log/log.hpp"

namespace qv::voice_runtime {
namespace {

// Keeps loaded engines in a list ordered from least to most recently used and bounded by
// capacity_. get_or_load answers from the list when it can; otherwise it evicts from the front,
// loads through the factory and appends the result. load_mutex_ is held for the whole load while
// entries_mutex_ is taken only around list work, so hits are still served during a slow load.
// Cached voices live inside their engine's entry and leave the pool with it.
constexpr log::Target kLog{"voice"};

}  // namespace

// A capacity of 0 becomes 1, so the pool can hold the engine it has just loaded.
EnginePool::EnginePool(std::shared_ptr<EngineFactory> factory, std::size_t capacity)
    : capacity_(std::max<std::size_t>(capacity, 1)), factory_(std::move(factory)) {}

EngineHandle EnginePool::lookup(voice_core::Lang lang, voice_core::Quality quality) {
  const EngineKey key{lang, quality};
  std::lock_guard lock(entries_mutex_);
  auto it = std::find_if(entries_.begin(), entries_.end(), [&key](const Entry& e) { return e.key == key; });
  if (it == entries_.end()) {
    return nullptr;
  }
  // Relinks the node at the back without copying it, which makes it the last candidate for
  // eviction.
  entries_.splice(entries_.end(), entries_, it);
  return it->engine;
}

std::size_t EnginePool::excess_locked() const {
  // Counts the entry about to be added: with capacity 2 and 2 entries, after is 3 and one must go;
  // with 1 entry, none.
  const std::size_t after = entries_.size() + 1;
  return after > capacity_ ? after - capacity_ : 0;
}

std::vector<EnginePool::Entry> EnginePool::evict_locked(std::size_t count) {
  // Taken while the caller holds entries_mutex_. The protected accessors take no other lock, so
  // this order cannot deadlock.
  const std::optional<EngineKey> spared = protected_engine();
  std::vector<Entry> removed;
  while (count-- > 0 && !entries_.empty()) {
    auto victim = entries_.begin();
    // The protected engine is passed over while another entry exists. When it is the sole entry it
    // is evicted like the rest, so a pool of capacity 1 can still switch engines.
    if (spared && victim->key == *spared && entries_.size() > 1) {
      ++victim;
    }
    removed.push_back(std::move(*victim));
    entries_.erase(victim);
  }
  return removed;
}

std::expected<EngineHandle, voice_core::VoiceError> EnginePool::get_or_load(voice_core::Lang lang,
                                                                           voice_core::Quality quality) {
  if (EngineHandle hit = lookup(lang, quality)) {
    return hit;
  }
  std::lock_guard load(load_mutex_);
  // Another thread may have loaded this key while we waited for load_mutex_; without this second
  // look it would be loaded twice.
  if (EngineHandle hit = lookup(lang, quality)) {
    return hit;
  }
  std::shared_ptr<EngineFactory> factory;
  {
    std::lock_guard lock(factory_mutex_);
    // The copy keeps this factory alive through the load even if set_factory replaces it
    // meanwhile.
    factory = factory_;
  }
  std::vector<Entry> evicted;
  {
    std::lock_guard lock(entries_mutex_);
    evicted = evict_locked(excess_locked());
  }
  for (const Entry& entry : evicted) {
    kLog.info("voice.runtime.engine_evicted", {{"lang", voice_core::lang_code(entry.key.lang)},
                                               {"quality", voice_core::quality_name(entry.key.quality)}});
  }
  // Drops the pool's handles before the new load starts, outside entries_mutex_. If the load then
  // fails, the evicted entries stay gone.
  evicted.clear();
  auto engine = factory->load_with(lang, quality);
  if (!engine) {
    return std::unexpected(engine.error());
  }
  std::lock_guard lock(entries_mutex_);
  evicted = evict_locked(excess_locked());
  entries_.push_back(Entry{{lang, quality}, *engine, {}});
  return *engine;
}

std::vector<EngineHandle> EnginePool::engines() const {
  std::vector<EngineHandle> out;
  std::lock_guard lock(entries_mutex_);
  for (const Entry& entry : entries_) {
    out.push_back(entry.engine);
  }
  return out;
}

LoadedEngines EnginePool::loaded() const {
  LoadedEngines out;
  out.capacity = capacity_;
  std::lock_guard lock(entries_mutex_);
  for (const Entry& entry : entries_) {
    out.keys.push_back(entry.key);
  }
  return out;
}

bool EnginePool::is_loaded(voice_core::Lang lang, voice_core::Quality quality) const {
  const EngineKey key{lang, quality};
  std::lock_guard lock(entries_mutex_);
  return std::any_of(entries_.begin(), entries_.end(), [&key](const Entry& e) { return e.key == key; });
}

void EnginePool::set_protected_engine(std::optional<EngineKey> key) {
  std::lock_guard lock(protected_mutex_);
  protected_ = key;
}

std::optional<EngineKey> EnginePool::protected_engine() const {
  std::lock_guard lock(protected_mutex_);
  return protected_;
}

voice_engine::VoiceHandle EnginePool::cached_voice(const EngineHandle& engine, const std::string& voice_id) const {
  std::lock_guard lock(entries_mutex_);
  for (const Entry& entry : entries_) {
    // Matches the handle, not the key, so a voice made by an evicted engine is not returned for
    // its successor.
    if (entry.engine == engine) {
      auto it = entry.voices.find(voice_id);
      return it == entry.voices.end() ? nullptr : it->second;
    }
  }
  return nullptr;
}

// When the engine has already left the pool, nothing is stored.
void EnginePool::cache_voice(const EngineHandle& engine, const std::string& voice_id, voice_engine::VoiceHandle voice) {
  std::lock_guard lock(entries_mutex_);
  for (Entry& entry : entries_) {
    if (entry.engine == engine) {
      entry.voices[voice_id] = std::move(voice);
      return;
    }
  }
}

void EnginePool::clear() {
  // Declared outside the locked block so that the entries are destroyed after the mutex is
  // released.
  std::list<Entry> released;
  {
    std::lock_guard lock(entries_mutex_);
    released.swap(entries_);
  }
}

void EnginePool::evict_lang(voice_core::Lang lang) {
  std::list<Entry> released;
  {
    std::lock_guard lock(entries_mutex_);
    for (auto it = entries_.begin(); it != entries_.end();) {
      // Taken before the splice: afterwards the node belongs to released, and its successor would
      // no longer lead to entries_.end().
      const auto next = std::next(it);
      if (it->key.lang == lang) released.splice(released.end(), entries_, it);
      it = next;
    }
  }
}

void EnginePool::set_factory(std::shared_ptr<EngineFactory> factory) {
  std::lock_guard lock(factory_mutex_);
  factory_ = std::move(factory);
}

}  // namespace qv::voice_runtime
