// control/models/cached_config.hpp - one game's configuration as the agent keeps it.
//
// Lives on: any thread (plain values).
#pragma once

#include <cstdint>
#include <string>

#include "qv/json/value.hpp"
#include "qv/text/ids.hpp"

namespace qv::app::control {

struct CachedConfig {
  std::string etag;        // the server's ETag for this copy; empty when it gave none
  std::string fetched_at;  // when this copy was stored, "%Y-%m-%dT%H:%M:%S.%3fZ"
  json::Value document;    // the whole answer body
  text::Uuid game_id;
  std::uint32_t config_version = 0;
  bool is_default = false;
  // Set on a copy handed back because the download failed: the caller sees it may be outdated.
  bool stale = false;
};

// Sent on the configuration-update channel after a new copy was stored.
struct ConfigUpdated {
  text::Uuid game_id;
  std::uint32_t config_version = 0;
};

}  // namespace qv::app::control
