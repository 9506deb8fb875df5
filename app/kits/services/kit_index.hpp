// kits/services/kit_index.hpp - the installed web kits the local API serves, by slug.
//
// Only web kits with an entry are held; registering a slug again replaces its folder and entry,
// so of two kits with one slug the one registered last is served. The local API asks `lookup`
// for every request below "/kits/{slug}/".
//
// Lives on: any thread; one read-write lock, held for one insert, removal or lookup.
#pragma once

#include <map>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>

#include "qv/kits_core/installed_kit.hpp"
#include "qv/local_api/kits.hpp"

namespace qv::app::kits {

class KitIndex final : public qv::local_api::KitFilesSource {
 public:
  // Nothing for a kit that is not a web kit or has no entry.
  void register_kit(const kits_core::InstalledKit& kit);
  void remove(std::string_view slug);
  [[nodiscard]] std::optional<qv::local_api::KitLocation> lookup(std::string_view slug) const override;

 private:
  mutable std::shared_mutex mutex_;  // lookups from many local API requests share it
  std::map<std::string, qv::local_api::KitLocation, std::less<>> kits_;
};

}  // namespace qv::app::kits
