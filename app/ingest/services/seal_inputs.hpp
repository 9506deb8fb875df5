// ingest/services/seal_inputs.hpp - what a writer job needs to seal, copied out of the service.
//
// Jobs run on "sqlite-writer" and may outlive the awaiting task, so they hold their own copies
// (shared sources, version and cloud texts) instead of a reference to the service.
//
// Lives on: moved into one writer job.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "ingest/services/ingest_service.hpp"
#include "qv/ingest_store/seal.hpp"

namespace qv::app::ingest {

struct SealInputs {
  std::shared_ptr<ingest_core::IdSource> ids;
  std::shared_ptr<ingest_store::GameSessionSource> game_sessions;
  std::string agent_version;
  std::string cloud_base;

  [[nodiscard]] static SealInputs of(const IngestService& service) {
    return SealInputs{service.ids, service.game_sessions, service.agent_version, service.cloud_base};
  }
  [[nodiscard]] ingest_store::SealContext context(std::int64_t now_ms) const {
    return ingest_store::SealContext(agent_version, *ids, *game_sessions, now_ms);
  }
};

}  // namespace qv::app::ingest
