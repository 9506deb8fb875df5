// qv/voice_runtime/catalog/catalog_store.hpp - the catalogue in force, its origin and its source.
//
// One store per runtime. Its record (catalogue handle, origin, ETag, last refresh time and error)
// is behind a short lock; readers copy the handle and keep using the immutable catalogue after a
// swap, and a broken lock makes snapshots fall back to the built-in catalogue. The refresh lock
// keeps refreshes from overlapping; the source slot holds where refreshes fetch from.
// Lives on: any thread (each lock guards only a copy or a swap; the refresh lock one whole refresh).
#pragma once

#include "qv/voice_core/catalog.hpp"
#include "qv/voice_core/catalog_validation.hpp"
#include "qv/voice_core/error.hpp"
#include "qv/voice_runtime/guarded.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace qv::voice_runtime {

class CatalogSource;

using CatalogHandle = std::shared_ptr<const voice_core::Catalog>;

enum class CatalogOrigin : std::uint8_t { Builtin = 0, Cache = 1, Remote = 2 };

// The built-in catalogue as a shared handle (made once per process).
[[nodiscard]] CatalogHandle builtin_catalog();

struct CatalogRecord {
  CatalogHandle catalog = builtin_catalog();
  CatalogOrigin origin = CatalogOrigin::Builtin;
  std::optional<std::string> etag;
  std::optional<std::int64_t> refreshed_at_ms;
  std::optional<voice_core::VoiceError> last_error;
};

class CatalogStore {
 public:
  using NowMs = std::function<std::int64_t()>;

  // `now_ms` gives the wall time of refreshes (Unix milliseconds).
  CatalogStore(std::filesystem::path root, voice_core::CatalogPolicy policy, std::string app_version, CatalogRecord initial,
               NowMs now_ms);

  [[nodiscard]] const std::filesystem::path& root() const { return root_; }
  [[nodiscard]] const voice_core::CatalogPolicy& policy() const { return policy_; }
  [[nodiscard]] const std::string& app_version() const { return app_version_; }
  [[nodiscard]] std::int64_t now_ms() const { return now_ms_(); }

  [[nodiscard]] Guarded<CatalogRecord>& record() { return record_; }
  [[nodiscard]] const Guarded<CatalogRecord>& record() const { return record_; }
  // A copy of the record; the built-in one when the lock is broken.
  [[nodiscard]] CatalogRecord record_snapshot() const;

  void set_source(std::shared_ptr<CatalogSource> source);
  [[nodiscard]] std::shared_ptr<CatalogSource> source() const;

  [[nodiscard]] std::mutex& refresh_lock() { return refresh_lock_; }

 private:
  std::filesystem::path root_;
  voice_core::CatalogPolicy policy_;
  std::string app_version_;
  NowMs now_ms_;
  Guarded<CatalogRecord> record_;
  Guarded<std::shared_ptr<CatalogSource>> source_;
  std::mutex refresh_lock_;  // held across one whole refresh
};

[[nodiscard]] CatalogHandle catalog_snapshot(const CatalogStore& store);

}  // namespace qv::voice_runtime
