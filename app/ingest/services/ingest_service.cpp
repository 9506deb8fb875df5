// ingest/services/ingest_service.cpp - the session's user and the jobs' error form.
#include "ingest/services/ingest_service.hpp"

#include <utility>

namespace qv::app::ingest {

std::optional<std::string> user_of(const auth::SessionState& state) {
  if (const auth::SessionSummary* summary = state.summary()) return summary->user_id;
  return std::nullopt;
}

db::Error job_error(std::string text) { return db::Error{db::Code::Storage, std::move(text)}; }

}  // namespace qv::app::ingest
