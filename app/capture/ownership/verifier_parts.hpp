// capture/ownership/verifier_parts.hpp - what the ownership verifier and the gift uploads work with.
//
// The local store, the cloud client with the token manager for authenticated requests (which
// also publishes the session the signed-in user's id is read from), and the injected clock whose
// wall time dates the cache rows and the uploads.
//
// Lives on: any thread; copies share the database, the client and the token manager.
#pragma once

#include <optional>
#include <string>

#include "auth/token_manager.hpp"
#include "platform/http/api_client.hpp"
#include "qv/async/clock.hpp"
#include "qv/db/database.hpp"

namespace qv::app::capture {

struct VerifierParts {
  db::Database database;
  platform::http::ApiClient api;
  auth::TokenManager tokens;
  async::Clock* clock = nullptr;  // must outlive every copy

  // The signed-in user's id; nothing while nobody is signed in.
  [[nodiscard]] std::optional<std::string> signed_in_user() const {
    const auth::SessionState state = tokens.session_state();
    const auth::SessionSummary* summary = state.summary();
    if (summary == nullptr) return std::nullopt;
    return summary->user_id;
  }
};

}  // namespace qv::app::capture
